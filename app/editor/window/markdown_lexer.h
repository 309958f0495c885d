#pragma once

#include "app/editor/commands/edit_buffer.h"
#include "app/editor/source/markdown_source_colouring.h"

#include <QColor>
#include <QFont>
#include <Qsci/qscilexercustom.h>
#include <vector>

namespace Vesk {

// The source control's colouring: the Markdown source colouring run line by line, each line's end state
// kept as the control's line state, so that styling restarts at any line; tokens are styled by their UTF-8
// byte lengths.
//
// Style 0 is plain text (the Text attribute); the other attributes of TSynMarkdownSyn take the styles 1
// to 13 in their order.
class TVeskMarkdownLexer : public QsciLexerCustom {
public:
    explicit TVeskMarkdownLexer(QObject* parent = nullptr);

    static int StyleOfAttribute(int attributeIndex);
    static int StyleOfTokenKind(TtkTokenKind kind) { return StyleOfAttribute(TSynMarkdownSyn::AttributeIndexOf(kind)); }

    const char* language() const override { return "Markdown"; }
    QString description(int style) const override;
    void styleText(int start, int end) override;

    // The foreground of an attribute (index as TSynMarkdownSyn::Attribute); the background of every style.
    void SetAttributeColor(int attributeIndex, const QColor& color);
    void SetBackground(const QColor& color);
    // The one font of every style.
    void SetSourceFont(const QFont& font);

    // Calls that set styles in the control; each makes the control drop its laid-out lines.
    int StylingCallCount() const { return FStylingCalls; }

    // True when a fenced code block opened above the 0-based line is open at its start, by the rules of
    // TCodeFenceState; kept for every coloured line, so that Enter needs no walk over the lines above.
    bool InCodeFence(int line);

private:
    TSynMarkdownSyn FSyntax;
    int FStylingCalls = 0;
    // The fence state after each line, valid for the lines coloured since the last change before them.
    std::vector<TCodeFenceState> FFenceAfter;
};

} // namespace Vesk
