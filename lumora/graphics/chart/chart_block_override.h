#pragma once

#include "lumora/graphics/chart/chart_layout.h"
#include "lumora/layout/overrides/block_overrides.h"

#include <QString>

namespace Lumora {

// Lays out a code block that carries a chart model as the chart, at the width the block is given and as
// high as the chart wants. The programs that show charts call RegisterOverride once at start-up.
class TChartBlockOverride final : public ILayoutBlockOverride {
public:
    static constexpr int Priority = 100;

    TChartBlockOverride() = default;
    explicit TChartBlockOverride(const TChartLayoutOptions& options) : FOptions(options) {}

    // "lumora.chart": the override's name and its document processor's.
    static QString Name();

    QString GetName() const override { return Name(); }
    // Only a node that already carries a model; nothing is parsed here.
    bool CanHandle(const IMarkdownNodePtr& node) override;
    float Layout(const IMarkdownNodePtr& node, ILayoutBlockContext& context, float top) override;

    // Registers the override (default options) and the chart document processor, unless already registered.
    static void RegisterOverride();
    // The same with options; raises EMarkdownError when the override is already registered, since those
    // options would otherwise be silently ignored.
    static void RegisterOverride(const TChartLayoutOptions& options);

private:
    static void Register(const TChartLayoutOptions& options);

    TChartLayoutOptions FOptions;
};

} // namespace Lumora
