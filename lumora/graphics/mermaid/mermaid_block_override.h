#pragma once

#include "lumora/layout/overrides/block_overrides.h"

#include <QString>

namespace Lumora {

// Lays out a code block that carries a diagram model as the diagram, in the width the block is given and as
// high as the diagram's content. The programs that show diagrams call RegisterOverride once at start-up.
class TMermaidBlockOverride final : public ILayoutBlockOverride {
public:
    static constexpr int Priority = 100;

    // "lumora.mermaid": the override's name and its document processor's.
    static QString Name();

    QString GetName() const override { return Name(); }
    // Only a node that already carries a model; nothing is parsed here.
    bool CanHandle(const IMarkdownNodePtr& node) override;
    float Layout(const IMarkdownNodePtr& node, ILayoutBlockContext& context, float top) override;

    // Registers the override and the diagram document processor, unless the registry already holds the
    // override (also after the registries were cleared, it registers again).
    static void RegisterOverride();
};

// What the editor calls at start-up, before any text reaches its preview: the chart override and then the
// diagram override, each with its document processor. Calling it again registers nothing more.
void RegisterChartAndDiagramOverrides();

} // namespace Lumora
