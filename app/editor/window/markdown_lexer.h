#pragma once

#include "app/editor/commands/edit_buffer.h"
#include "app/editor/source/markdown_source_colouring.h"

#include <QColor>
#include <QFont>
#include <QTimer>
#include <Qsci/qscilexercustom.h>
#include <utility>
#include <vector>

namespace Vesk {

// The source control's colouring: the Markdown source colouring run line by line, each line's end state
// kept, so that styling restarts at any line; tokens are styled by their UTF-8 byte lengths.
//
// Style 0 is plain text (the Text attribute); the other attributes of TSynMarkdownSyn take the styles 1
// to 13 in their order.
//
// The control asks for the styles from the first line it has not styled to the end of what it shows, after
// Ctrl+End in a file just opened the whole file. Of such a range only the lines that can be on screen are
// coloured at once; for the lines above, the states are found from their bytes (most lines settle theirs
// without the rules), and their colours follow before they are painted and bit by bit while the window is
// idle.
class TVeskMarkdownLexer : public QsciLexerCustom {
public:
    explicit TVeskMarkdownLexer(QObject* parent = nullptr);

    static int StyleOfAttribute(int attributeIndex);
    static int StyleOfTokenKind(TtkTokenKind kind) { return StyleOfAttribute(TSynMarkdownSyn::AttributeIndexOf(kind)); }

    const char* language() const override { return "Markdown"; }
    QString description(int style) const override;
    void styleText(int start, int end) override;
    void setEditor(QsciScintilla* editor) override;

    // The foreground of an attribute (index as TSynMarkdownSyn::Attribute); the background of every style.
    void SetAttributeColor(int attributeIndex, const QColor& color);
    void SetBackground(const QColor& color);
    // The one font of every style.
    void SetSourceFont(const QFont& font);

    // Calls that set styles in the control; each makes the control drop its laid-out lines.
    int StylingCallCount() const { return FStylingCalls; }

    // Lines run through the colouring's rules to be styled.
    qint64 ColouredLineCount() const { return FColouredLines; }
    // Lines whose states are known but whose colours are still to come.
    int DeferredLineCount() const;

    // True when a fenced code block opened above the 0-based line is open at its start, by the rules of
    // TCodeFenceState; kept for every coloured line, so that Enter needs no walk over the lines above.
    bool InCodeFence(int line);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The states after a line: the colouring's and the fence's.
    struct TLineEnd {
        uint32_t Range = 0;
        TCodeFenceState Fence;
    };
    TLineEnd EndOfLineAbove(int line) const { return line > 0 ? FAfter[size_t(line - 1)] : TLineEnd{}; }

    // Styles the 0-based lines first to last in one call. New lines get their states; deferred lines have
    // them and leave the control's end of styling where it was.
    void StyleLines(int firstLine, int lastLine, bool deferred);
    // The states of the lines from first up to end, without their colours.
    void AddLineStates(int firstLine, int endLine);
    // Forgets the deferred lines from line on, which the control styles anew.
    void KeepDeferredAbove(int line);
    // Styles the deferred lines among first to last.
    void StyleDeferred(int firstLine, int lastLine);
    void StyleDeferredOnScreen();
    void StyleDeferredWhileIdle();

    TSynMarkdownSyn FSyntax;
    int FStylingCalls = 0;
    qint64 FColouredLines = 0;
    // The states after each line, valid for the lines styled since the last change before them: the control
    // styles from the first changed line on.
    std::vector<TLineEnd> FAfter;
    // Ranges of lines (first, end) in order, whose states are known but not their styles.
    std::vector<std::pair<int, int>> FDeferred;
    QTimer FIdleTimer;
};

} // namespace Vesk
