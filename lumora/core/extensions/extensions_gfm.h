/*
 * Declares one extension class for each GFM feature, plus the strikethrough delimiter processor
 * and the renderer hooks that two of them register. An extension holds no state of its own; its
 * Setup hands newly created objects to the pipeline builder. Hooks are tied to syntax nodes by the
 * node name they return.
 */
#pragma once

#include "lumora/core/ast/node_names.h"
#include "lumora/core/plugins/extensions_interfaces.h"

namespace Lumora {

class TGfmTableExtension : public IMarkdownExtension {
public:
    void Setup(IMarkdownPipelineBuilder& pipeline) override;
};

class TGfmTaskListExtension : public IMarkdownExtension {
public:
    void Setup(IMarkdownPipelineBuilder& pipeline) override;
};

class TGfmStrikethroughExtension : public IMarkdownExtension {
public:
    void Setup(IMarkdownPipelineBuilder& pipeline) override;
};

class TGfmAutolinkExtension : public IMarkdownExtension {
public:
    void Setup(IMarkdownPipelineBuilder& pipeline) override;
};

class TGfmTagFilterExtension : public IMarkdownExtension {
public:
    void Setup(IMarkdownPipelineBuilder& pipeline) override;
};

class TStrikethroughDelimiterProcessor : public IMarkdownDelimiterProcessor {
public:
    QChar GetDelimiterCharacter() const override { return u'~'; }
    // A single "~" is below this minimum, while "~~" meets it.
    int GetMinimumLength() const override { return 2; }
    QString GetNodeName() const override { return StrikethroughNodeName(); }
};

class TStrikethroughRendererHook : public IMarkdownRendererHook {
public:
    QString GetNodeName() const override { return StrikethroughNodeName(); }
    void RenderEnter(IMarkdownHtmlWriter& writer, const IMarkdownNodePtr& node) override;
    void RenderLeave(IMarkdownHtmlWriter& writer, const IMarkdownNodePtr& node) override;
};

// One class covers both checkbox states: the node name and the markup are given at construction
// and stay unchanged afterwards.
class TTaskCheckboxRendererHook : public IMarkdownRendererHook {
public:
    TTaskCheckboxRendererHook(const QString& nodeName, const QString& inputHtml)
        : FNodeName(nodeName), FInputHtml(inputHtml) {}
    QString GetNodeName() const override { return FNodeName; }
    void RenderEnter(IMarkdownHtmlWriter& writer, const IMarkdownNodePtr& node) override;
    void RenderLeave(IMarkdownHtmlWriter& writer, const IMarkdownNodePtr& node) override;

private:
    QString FNodeName;
    // Complete markup for the checkbox, written as it stands on entering the node.
    QString FInputHtml;
};

} // namespace Lumora
