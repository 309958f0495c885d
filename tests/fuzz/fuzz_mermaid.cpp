// Diagram texts through the parser and the layout of every diagram kind, with the fixed-metric measurer, and
// the same text as a fenced block through the document processor. The first two bytes give the width, the
// third the theme and where the diagram is drawn; the rest is the text of the block. No height and no drawn
// coordinate may be NaN or infinite.
// fuzz-links: lumora_graphics
// fuzz-max-len: 8192
#include "lumora/core/facade/markdown.h"
#include "lumora/graphics/mermaid/mermaid_extension.h"
#include "lumora/graphics/mermaid/mermaid_layout.h"
#include "lumora/graphics/mermaid/mermaid_parser.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/theme/theme.h"

#include "fuzz_drawing.h"

#include <cstdint>

using namespace Lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LumoraFuzz::TDrawnInput input;
    if (!LumoraFuzz::ReadDrawnInput(data, size, input))
        return 0;

    // As a fenced block in a document, through the document processor.
    const IMarkdownDocumentPtr document = TMarkdown::Parse(
        QStringLiteral("```mermaid\n") + input.Literal + QStringLiteral("\n```\n"), TMarkdownDialect::Gfm);
    TMermaidExtension::Process(document);

    IMermaidModelPtr model;
    if (!TMermaidParser::TryBuild(input.Literal, model))
        return 0;
    if (model->GetNodeCount() > MermaidMaxNodes)
        __builtin_trap();

    const TMarkdownTheme theme = (input.Flags & 1) ? TMarkdownTheme::CreateDark() : TMarkdownTheme::CreateLight();
    TFixedMetricsMeasurer measurer;
    const float left = (input.Flags & 2) ? 37.5f : 0;
    const float height = TMermaidLayouter::PreferredHeight(*model, input.Width, theme, measurer);
    LumoraFuzz::CheckFinite(height);
    if (height < 0)
        __builtin_trap();
    const std::vector<IDisplayItemPtr> items = TMermaidLayouter::BuildDisplayItems(
        *model, {left, 10, left + input.Width, 10 + height}, theme, measurer, nullptr);
    LumoraFuzz::CheckFiniteItems(items);
    return 0;
}
