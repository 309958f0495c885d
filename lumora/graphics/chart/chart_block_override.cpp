/*
 * Connects chart models to the block layout through two registrations. The document processor
 * attaches a model to the code blocks that hold a chart, and the override then claims those
 * blocks, asks TChartLayouter for a height and draws at that height. Both RegisterOverride forms
 * first look for the same name and priority in the registry and end in Register.
 */
#include "lumora/graphics/chart/chart_block_override.h"

#include "lumora/core/base/defines.h"
#include "lumora/graphics/chart/chart_extension.h"
#include "lumora/layout/overrides/layout_document_processors.h"

#include <algorithm>
#include <cmath>

namespace Lumora {

QString TChartBlockOverride::Name() {
    return QStringLiteral("lumora.chart");
}

bool TChartBlockOverride::CanHandle(const IMarkdownNodePtr& node) {
    IChartModelPtr model;
    return TChartExtension::TryGetModel(node, model);
}

float TChartBlockOverride::Layout(const IMarkdownNodePtr& node, ILayoutBlockContext& context, float top) {
    IChartModelPtr model;
    if (!TChartExtension::TryGetModel(node, model))
        return 0;
    // The same width, theme and options go into measuring and drawing, so the returned height is
    // the height drawn.
    const float width = std::max(context.GetWidth(), 0.0f);
    float height = TChartLayouter::PreferredHeight(*model, width, context.GetTheme(), context.GetMeasurer(), FOptions);
    // A height that is not a number, infinite or negative would spoil the position of whatever
    // follows the block.
    if (!std::isfinite(height) || height < 0)
        height = 0;
    // From x = 0: the engine moves the block's items to its own left edge, inside indents and quotes.
    TChartLayouter::Draw(*model, TLayoutRectF{0, top, width, top + height}, context.GetTheme(), context.GetMeasurer(),
                         context.GetCanvas(), FOptions);
    return height;
}

void TChartBlockOverride::RegisterOverride() {
    if (!TLayoutBlockOverrideRegistry::IsRegistered(Name(), Priority))
        Register({});
}

void TChartBlockOverride::RegisterOverride(const TChartLayoutOptions& options) {
    if (TLayoutBlockOverrideRegistry::IsRegistered(Name(), Priority))
        throw EMarkdownError(QStringLiteral("The chart override is already registered; pass the layout options to "
                                            "the first RegisterOverride call, or register a TChartBlockOverride "
                                            "with a higher priority"));
    Register(options);
}

// The two belong together: without the processor no block gets a model, and CanHandle would refuse
// them all.
void TChartBlockOverride::Register(const TChartLayoutOptions& options) {
    TLayoutBlockOverrideRegistry::Register(std::make_shared<TChartBlockOverride>(options), Priority);
    TLayoutDocumentProcessorRegistry::Register(Name(), TChartExtension::CreateDocumentProcessor());
}

} // namespace Lumora
