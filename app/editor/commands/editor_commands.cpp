/*
 * Edits Markdown through the IEditBuffer interface alone. A command reads the selection first,
 * works out the new text as a string and writes it back with SetSelText, so coordinates taken
 * before the write must lie at or before the changed text to stay usable after it. Line commands
 * collect their lines with SelectedLines and write them with ReplaceLineRange; inserting commands
 * end in InsertSnippet, which also places the caret. Undo blocks nest, so these helpers can open
 * their own block inside a caller's.
 */
#include "app/editor/commands/editor_commands.h"

#include <QRegularExpression>
#include <QStringList>

namespace Vesk {

namespace {

const QString CursorMarker = QStringLiteral("$CURSOR$");
const QString LineBreak = QStringLiteral("\r\n");

// The leading characters up to code 32 and the rest.
void SplitIndent(const QString& line, QString& indent, QString& rest) {
    // Tabs and control characters count as indent, and a blank line is all indent with an empty
    // rest. indent + rest gives the line back unchanged.
    qsizetype i = 0;
    while (i < line.size() && line[i].unicode() <= 32)
        ++i;
    indent = line.left(i);
    rest = line.mid(i);
}

// GetSelectedLineRange yields at least one line, so the list is never empty and SetHeadingLevel
// can take its first element.
QStringList SelectedLines(const IEditBuffer& buffer, int& first, int& last) {
    GetSelectedLineRange(buffer, first, last);
    QStringList lines;
    for (int line = first; line <= last; ++line)
        lines.append(buffer.Line(line));
    return lines;
}

// A thematic break made of list-marker characters ("- - -", "* * *") also reads as a list item.
bool IsThematicBreak(const QString& line) {
    // The back reference asks for at least two more of the same character: "- - -" matches, "- -"
    // and "-*-" do not.
    static const QRegularExpression rule(QStringLiteral("^[ \\t]*([-*_])(?:[ \\t]*\\1){2,}[ \\t]*$"));
    return rule.match(line).hasMatch();
}

} // namespace

TBufferCoord AdvanceCoord(const TBufferCoord& start, const QString& text) {
    TBufferCoord coord = start;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            coord = {1, coord.Line + 1};
        } else {
            ++coord.Char;
        }
    }
    return coord;
}

// The state at the start of the line counts: a caret on the opening fence line is outside, one on
// the closing fence line still inside.
bool CaretInCodeFence(const IEditBuffer& buffer) {
    return buffer.InCodeFence(buffer.CaretXY().Line);
}

void InsertSnippet(IEditBuffer& buffer, const QString& text) {
    QString inserted = text;
    // Just the first marker is taken out; a later one stays in the text as it is.
    const qsizetype marker = inserted.indexOf(CursorMarker);
    if (marker >= 0)
        inserted.remove(marker, CursorMarker.size());
    // Read before SetSelText, which moves the caret and drops the selection. The replacement
    // starts here, so the coordinate still holds afterwards.
    const TBufferCoord start = buffer.BlockBegin();
    TUndoBlock undo(buffer);
    buffer.SetSelText(inserted);
    if (marker >= 0)
        buffer.SetCaretXY(AdvanceCoord(start, inserted.left(marker)));
}

void ToggleInlineMarkup(IEditBuffer& buffer, const QString& prefix, const QString& suffix) {
    const QString sel = buffer.SelText();
    const TBufferCoord begin = buffer.BlockBegin(), end = buffer.BlockEnd();
    const int prefixLength = int(prefix.size()), suffixLength = int(suffix.size());
    // Looks for the markers just outside the selection. The first test keeps the start index of
    // mid from going negative. With "**" and "b" selected in "a **b** c", begin.Char is 5 and
    // end.Char 6, so the texts at indexes 2 and 5 are compared and both match.
    const bool around = begin.Char > prefixLength && begin.Line <= buffer.LineCount() &&
                        end.Line <= buffer.LineCount() &&
                        buffer.Line(begin.Line).mid(begin.Char - 1 - prefixLength, prefixLength) == prefix &&
                        buffer.Line(end.Line).mid(end.Char - 1, suffixLength) == suffix;
    // The size test keeps prefix and suffix from sharing characters: a lone "*" starts and ends
    // with "*" but is not a wrapped text.
    const bool inside = sel.size() >= prefix.size() + suffix.size() && sel.startsWith(prefix) && sel.endsWith(suffix);
    TUndoBlock undo(buffer);
    if (around) {
        // The selection is widened over both markers and replaced by the bare text, which is then
        // selected again so that the next call can wrap it.
        const TBufferCoord outerBegin{begin.Char - prefixLength, begin.Line};
        buffer.SetSelection(outerBegin, {end.Char + suffixLength, end.Line});
        buffer.SetSelText(sel);
        buffer.SetSelection(outerBegin, AdvanceCoord(outerBegin, sel));
    } else if (inside) {
        const QString inner = sel.mid(prefixLength, sel.size() - prefixLength - suffixLength);
        buffer.SetSelText(inner);
        buffer.SetSelection(begin, AdvanceCoord(begin, inner));
    } else {
        buffer.SetSelText(prefix + sel + suffix);
        // Only the inner text is selected, so the next call finds the markers around it and
        // removes them. With nothing selected this leaves the caret between the two markers.
        const TBufferCoord innerBegin = AdvanceCoord(begin, prefix);
        buffer.SetSelection(innerBegin, AdvanceCoord(innerBegin, sel));
    }
}

void InlineCodeMarkers(const QString& text, QString& prefix, QString& suffix) {
    QString run = QStringLiteral("`");
    while (text.contains(run))
        run += u'`';
    prefix = suffix = run;
    // Without the space the text's own backtick would join the run: "`a" gets two backticks and a
    // space before it, a space and two backticks after it.
    if (text.startsWith(u'`') || text.endsWith(u'`')) {
        prefix += u' ';
        suffix.prepend(u' ');
    }
}

void ToggleInlineCode(IEditBuffer& buffer) {
    QString prefix, suffix;
    // The inner text gives the same markers each time, so a second call with it still selected
    // finds them around it and unwraps.
    InlineCodeMarkers(buffer.SelText(), prefix, suffix);
    ToggleInlineMarkup(buffer, prefix, suffix);
}

void GetSelectedLineRange(const IEditBuffer& buffer, int& first, int& last) {
    const TBufferCoord begin = buffer.BlockBegin(), end = buffer.BlockEnd();
    const int lineCount = std::max(buffer.LineCount(), 1);
    first = begin.Line;
    last = end.Line;
    if (last > first && end.Char == 1)
        --last;
    // The order matters: last is clamped from the corrected first upwards, so the range cannot
    // turn round, and std::clamp needs a lower bound that is not above the upper one.
    first = std::clamp(first, 1, lineCount);
    last = std::clamp(last, first, std::max(lineCount, first));
}

void ReplaceLineRange(IEditBuffer& buffer, int first, int last, const QString& text) {
    TUndoBlock undo(buffer);
    // The end is the place after the last character, so the line break behind the range stays and
    // text needs none at its end. An empty last line gives character 1.
    buffer.SetSelection({1, first}, {int(buffer.Line(last).size()) + 1, last});
    buffer.SetSelText(text);
    buffer.SetCaretXY({1, first});
}

void SetHeadingLevel(IEditBuffer& buffer, int level) {
    // Blanks must follow the run, so "#tag" is text and keeps its "#". The indent goes with the
    // marker: "  ## Title" at level 3 becomes "### Title".
    static const QRegularExpression marker(QStringLiteral("^ {0,3}#{1,6}[ \\t]+"));
    int first, last;
    QStringList lines = SelectedLines(buffer, first, last);
    bool noText = true;
    for (QString& line : lines) {
        line.remove(marker);
        // Tested after the old marker is gone, so a line holding just "## " counts as one without
        // text.
        noText = noText && line.isEmpty();
        if (level > 0)
            line.prepend(QString(level, u'#') + u' ');
    }
    ReplaceLineRange(buffer, first, last, lines.join(LineBreak));
    // A heading made on a line without text is one about to be typed: the caret goes after its marker.
    if (first == last && noText)
        buffer.SetCaretXY({int(lines.constFirst().size()) + 1, first});
}

void ToggleLinePrefix(IEditBuffer& buffer, const QString& prefix) {
    static const QRegularExpression number(QStringLiteral("^\\d+[.)] "));
    // The list or task marker a new list prefix replaces; the task box is captured so that a bullet list
    // keeps it (a task item is a bullet item with a box).
    static const QRegularExpression listMarker(QStringLiteral("^(?:[-+*]|\\d+[.)])\\s+((?:\\[[ xX]\\]\\s+)?)"));
    // A numbered line has the prefix whatever its number, since the command itself writes 1, 2, 3
    // and so on; a comparison with "1. " would find it on the first line only.
    const bool numbered = prefix == QLatin1String("1. ");
    int first, last;
    QStringList lines = SelectedLines(buffer, first, last);
    // The first pass only decides the direction: one line without the prefix makes the second pass
    // add it to all of them.
    bool all = true;
    for (const QString& line : lines) {
        QString indent, rest;
        SplitIndent(line, indent, rest);
        if (!(numbered ? number.match(rest).hasMatch() : rest.startsWith(prefix)))
            all = false;
    }
    int index = 0;
    for (QString& line : lines) {
        QString indent, rest;
        SplitIndent(line, indent, rest);
        if (all) {
            if (numbered)
                rest.remove(number);
            else
                rest.remove(0, prefix.size());
        } else {
            // A list marker is replaced instead of stacked: "* a" becomes "1. a", and "* [x] a"
            // becomes "- [x] a" for a bullet list. A quote encloses the item, so "- a" becomes ">
            // - a".
            if (prefix != QLatin1String("> ")) {
                const QRegularExpressionMatch match = listMarker.match(rest);
                if (match.hasMatch()) {
                    const QString box = prefix == QLatin1String("- ") ? match.captured(1) : QString();
                    rest = box + rest.mid(match.capturedLength());
                }
            }
            // The counter runs over all selected lines, blank and indented ones included.
            rest.prepend(numbered ? QString::number(++index) + QLatin1String(". ") : prefix);
        }
        line = indent + rest;
    }
    ReplaceLineRange(buffer, first, last, lines.join(LineBreak));
}

bool ContinueList(IEditBuffer& buffer) {
    static const QRegularExpression item(QStringLiteral("^(\\s*)([-+*]|\\d+[.)])\\s+(\\[[ xX]\\]\\s+)?(.*)$"));
    if (buffer.SelAvail())
        return false;
    const TBufferCoord caret = buffer.CaretXY();
    const QString line = buffer.Line(caret.Line);
    // Only a caret after the last character continues the list; inside the line Enter is left to
    // the caller.
    if (caret.Char != line.size() + 1 || IsThematicBreak(line))
        return false;
    const QRegularExpressionMatch match = item.match(line);
    // The fence last: the lines above decide it.
    if (!match.hasMatch() || buffer.InCodeFence(caret.Line))
        return false;
    const QString indent = match.captured(1);
    // An item with text gets a successor; one without text ends the list below.
    if (!match.captured(4).trimmed().isEmpty()) {
        QString marker = match.captured(2);
        if (marker[0].isDigit()) {
            bool ok = false;
            // A number past the integer range counts as 0.
            const int value = marker.left(marker.size() - 1).toInt(&ok);
            // The 64-bit sum keeps the largest int from overflowing: 2147483647 is followed by
            // 2147483648. The delimiter is kept, so "9)" leads to "10)".
            marker = QString::number(ok ? qint64(value) + 1 : 1) + marker.back();
        }
        // A task item is followed by an unchecked one, even when its own box is ticked.
        InsertSnippet(buffer, LineBreak + indent + marker + u' ' +
                                  (match.capturedLength(3) > 0 ? QStringLiteral("[ ] ") : QString()));
        return true;
    }
    // The empty item shrinks to its indent and no line is added, so Enter on "  - " leaves two
    // spaces.
    TUndoBlock undo(buffer);
    buffer.SetSelection({1, caret.Line}, {int(line.size()) + 1, caret.Line});
    buffer.SetSelText(indent);
    return true;
}

void InsertCodeBlock(IEditBuffer& buffer, const QString& language) {
    const QString sel = buffer.SelText();
    QString fence = QStringLiteral("```");
    // A run of backticks in the selection could close the block early; a selection holding three
    // gets a fence of four.
    while (sel.contains(fence))
        fence += u'`';
    QString block =
        fence + language.trimmed() + LineBreak + (sel.isEmpty() ? CursorMarker : sel) + LineBreak + fence + LineBreak;
    // The first break ends the current line, the second leaves a blank line before the fence.
    if (buffer.BlockBegin().Char > 1)
        block.prepend(LineBreak + LineBreak);
    InsertSnippet(buffer, block);
}

void InsertHorizontalRule(IEditBuffer& buffer) {
    const TBufferCoord begin = buffer.BlockBegin();
    // The breaks on both sides separate the rule from text before and after it on the caret line.
    QString rule = LineBreak + QStringLiteral("---") + LineBreak;
    // "---" right under a paragraph line would make that paragraph a heading.
    if (!buffer.Line(begin.Line).left(begin.Char - 1).trimmed().isEmpty())
        rule.prepend(LineBreak);
    InsertSnippet(buffer, rule);
}

} // namespace Vesk
