/*
 * Keeps a text in memory as lines without their endings, with caret, selection and undo, and
 * tracks fenced code blocks line by line. Positions are 1-based and clamped to the text when set,
 * which relies on there being at least one line. SetSelText replaces the selection after
 * RecordChange has saved the earlier state, which Undo puts back; an undo block joins several
 * changes into one step. InCodeFence needs only Line and carries a TCodeFenceState through the
 * lines above.
 */
#include "app/editor/commands/edit_buffer.h"

#include "lumora/core/base/char_classes.h"

#include <algorithm>

namespace Vesk {

QStringList SplitBufferLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // The rest is added even when empty: "a\n" gives "a" and "", and an empty text gives one empty
    // line. Clamped and SetSelText depend on a list that is never empty.
    lines.append(text.mid(start));
    return lines;
}

TCodeFenceState TCodeFenceState::After(QStringView line) const {
    qsizetype start = 0;
    // At most three spaces are skipped; a fourth is then no fence character and leaves the state
    // unchanged.
    while (start < 3 && start < line.size() && line[start] == u' ')
        ++start;
    if (start >= line.size() || (line[start] != u'`' && line[start] != u'~'))
        return *this;
    const QChar c = line[start];
    qsizetype end = start;
    while (end < line.size() && line[end] == c)
        ++end;
    const int run = int(end - start);
    if (run < 3)
        return *this;
    const QStringView rest = line.mid(end);
    // A backtick run with another backtick later in the line is inline code and opens nothing;
    // tildes have no such limit.
    if (!Open())
        return c == u'`' && rest.contains(u'`') ? *this : TCodeFenceState{c.unicode(), run};
    const bool blank = std::all_of(rest.begin(), rest.end(), Lumora::IsSpaceOrTab);
    // After "````" a line "```" is too short to close and "~~~~" is the wrong character; "`````"
    // closes, provided only blanks follow.
    return c == Char && run >= Length && blank ? TCodeFenceState{} : *this;
}

bool IEditBuffer::InCodeFence(int line) const {
    TCodeFenceState state;
    // The line itself is not counted, so an opening fence line is still outside and its closing
    // line still inside.
    for (int above = 1; above < line; ++above)
        state = state.After(Line(above));
    return state.Open();
}

TMemoryEditBuffer::TMemoryEditBuffer(const QString& text) : FLines(SplitBufferLines(text)) {}

QString TMemoryEditBuffer::Line(int line) const {
    return line >= 1 && line <= LineCount() ? FLines[line - 1] : QString();
}

TBufferCoord TMemoryEditBuffer::Clamped(const TBufferCoord& coord) const {
    const int line = std::clamp(coord.Line, 1, LineCount());
    // One past the last character is allowed, the position at the line's end: 1 to 4 for "abc".
    return {std::clamp(coord.Char, 1, int(FLines[line - 1].size()) + 1), line};
}

void TMemoryEditBuffer::SetCaretXY(const TBufferCoord& caret) {
    FCaret = FAnchor = Clamped(caret);
}

void TMemoryEditBuffer::SetSelection(const TBufferCoord& anchor, const TBufferCoord& caret) {
    FAnchor = Clamped(anchor);
    FCaret = Clamped(caret);
}

QString TMemoryEditBuffer::SelText() const {
    const TBufferCoord begin = BlockBegin(), end = BlockEnd();
    if (begin.Line == end.Line)
        return FLines[begin.Line - 1].mid(begin.Char - 1, end.Char - begin.Char);
    // Lines are joined with CRLF whatever endings the text came with, as those are not kept.
    QString text = FLines[begin.Line - 1].mid(begin.Char - 1);
    for (int line = begin.Line + 1; line < end.Line; ++line)
        text += QLatin1String("\r\n") + FLines[line - 1];
    return text + QLatin1String("\r\n") + FLines[end.Line - 1].left(end.Char - 1);
}

void TMemoryEditBuffer::SetSelText(const QString& text) {
    // Must come before any change to the lines, because it saves them as they are.
    RecordChange();
    const TBufferCoord begin = BlockBegin(), end = BlockEnd();
    const QString head = FLines[begin.Line - 1].left(begin.Char - 1);
    const QString tail = FLines[end.Line - 1].mid(end.Char - 1);
    QStringList inserted = SplitBufferLines(text);
    // Taken before head and tail are joined on, so that the caret can be put right behind the
    // inserted text.
    const int lastLength = int(inserted.last().size());
    inserted.first().prepend(head);
    inserted.last().append(tail);
    FLines.erase(FLines.begin() + (begin.Line - 1), FLines.begin() + end.Line);
    for (qsizetype i = 0; i < inserted.size(); ++i)
        FLines.insert(begin.Line - 1 + i, inserted[i]);
    const int lastLine = begin.Line + int(inserted.size()) - 1;
    // Head counts only when the insertion stays on one line. Replacing "b" in "abc" by "xy" gives
    // 1 + 2 + 1 = 4, before the "c"; inserting "x\ny" puts the caret at 2 of the following line.
    FCaret = FAnchor = {(inserted.size() == 1 ? int(head.size()) : 0) + lastLength + 1, lastLine};
}

void TMemoryEditBuffer::RecordChange() {
    if (FUndoDepth == 0) {
        FUndo.push_back({FLines, FAnchor, FCaret});
    } else if (!FBlockRecorded) {
        // The block's start is stored at its first change only, so a block that changes nothing
        // leaves no undo step.
        FUndo.push_back(FBlockStart);
        FBlockRecorded = true;
    }
}

void TMemoryEditBuffer::BeginUndoBlock() {
    // A step restores the selection the block started with, also when the block moved it before changing.
    if (FUndoDepth++ == 0) {
        FBlockStart = {FLines, FAnchor, FCaret};
        FBlockRecorded = false;
    }
}

void TMemoryEditBuffer::EndUndoBlock() {
    // Inner blocks merely count down and belong to the outermost one; a surplus call has no
    // effect.
    if (FUndoDepth > 0)
        --FUndoDepth;
}

bool TMemoryEditBuffer::Undo() {
    if (FUndo.empty())
        return false;
    FLines = FUndo.back().Lines;
    FAnchor = FUndo.back().Anchor;
    FCaret = FUndo.back().Caret;
    FUndo.pop_back();
    return true;
}

} // namespace Vesk
