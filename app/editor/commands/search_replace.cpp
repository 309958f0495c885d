/*
 * Runs one search or replace step on a snapshot of the buffer's text. The search text becomes a
 * regular expression, its matches are offsets into the snapshot, and these are turned into line
 * and column coordinates for selecting or replacing in the buffer. Replacing everything edits the
 * buffer once, while the other modes pick a single match, forwards or backwards. Offsets and
 * coordinates describe the text before the edit, so they are worked out before the buffer changes.
 */
#include "app/editor/commands/search_replace.h"

#include "app/common/files/errors.h"
#include "app/common/settings/language.h"
#include "app/editor/commands/editor_commands.h"

#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace Vesk {

namespace {

// Offsets into the buffer's text (lines joined by LF) and buffer coordinates.
class TTextPositions {
public:
    explicit TTextPositions(const QString& text) {
        FLineStarts.push_back(0);
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text.at(i) == u'\n')
                FLineStarts.push_back(i + 1);
    }

    qsizetype OffsetOf(const TBufferCoord& coord) const {
        // A line number outside the text is taken as the first or last line, which keeps the index
        // within FLineStarts.
        const size_t line = size_t(std::clamp(coord.Line, 1, int(FLineStarts.size())) - 1);
        return FLineStarts[line] + std::max(coord.Char, 1) - 1;
    }

    TBufferCoord CoordOf(qsizetype offset) const {
        const auto next = std::upper_bound(FLineStarts.begin(), FLineStarts.end(), offset);
        const auto line = size_t(next - FLineStarts.begin()) - 1;
        return {int(offset - FLineStarts[line]) + 1, int(line) + 1};
    }

private:
    std::vector<qsizetype> FLineStarts;
};

QRegularExpression MakeExpression(const QString& search, const TVeskSearchOptions& options) {
    // With this option "^" and "$" match at every line, not just at the ends of the whole text.
    QRegularExpression::PatternOptions patternOptions = QRegularExpression::MultilineOption;
    if (!options.MatchCase)
        patternOptions |= QRegularExpression::CaseInsensitiveOption;
    if (options.Regex)
        patternOptions |= QRegularExpression::UseUnicodePropertiesOption;
    // Plain text is escaped and then takes the same path as a pattern, so "a.b" finds only a real
    // dot.
    QRegularExpression expression(options.Regex ? search : QRegularExpression::escape(search), patternOptions);
    if (!expression.isValid())
        throw EVeskError(LanguageFormat(QStringLiteral("Editor.Messages"), QStringLiteral("InvalidRegex"),
                                        QStringLiteral("Ungültiger regulärer Ausdruck: %0:s (Position %1:d)"),
                                        {Lumora::TFormatArg(expression.errorString()),
                                         Lumora::TFormatArg(int(expression.patternErrorOffset()) + 1)}));
    return expression;
}

// The replacement of one match: plain text as it is; for a regular expression $n and ${n} stand for the
// captured groups and $$ for "$".
QString ExpandReplacement(const QString& replacement, const QRegularExpressionMatch& match, bool regex) {
    if (!regex || !replacement.contains(u'$'))
        return replacement;
    QString result;
    result.reserve(replacement.size());
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement.at(i);
        // A "$" at the very end has nothing after it to name a group and is copied as it is.
        if (c != u'$' || i + 1 >= replacement.size()) {
            result += c;
            continue;
        }
        const QChar next = replacement.at(i + 1);
        if (next == u'$') {
            result += u'$';
            ++i;
        } else if (next.isDigit() && next.unicode() < 0x80) {
            // Just one digit is taken: "$12" is group 1 followed by "2", and group 12 needs
            // "${12}". A group the expression does not have gives empty text.
            result += match.captured(next.digitValue());
            ++i;
        } else if (next == u'{') {
            const qsizetype close = replacement.indexOf(u'}', i + 2);
            bool ok = false;
            const int group = close > i + 2 ? replacement.mid(i + 2, close - i - 2).toInt(&ok) : -1;
            if (ok && group >= 0) {
                result += match.captured(group);
                i = close;
            } else {
                // Copies the "$" alone and lets the loop go on with the "{", so "${x}" comes out
                // unchanged.
                result += c;
            }
        } else {
            result += c;
        }
    }
    return result;
}

// Offsets into the searched text, End being exclusive; Start stays -1 when nothing was found.
struct TFoundMatch {
    qsizetype Start = -1;
    qsizetype End = -1;
    QRegularExpressionMatch Match;
    bool Found() const { return Start >= 0; }
};

// The first match starting at from or later that ends by limit; an empty match exactly at skipEmptyAt does
// not count (the caret already stands there).
TFoundMatch FirstMatch(const QRegularExpression& expression, const QString& text, qsizetype from, qsizetype limit,
                       qsizetype skipEmptyAt) {
    // Starting at an offset instead of cutting the text keeps the part before it visible to "^"
    // and lookbehinds.
    QRegularExpressionMatchIterator matches = expression.globalMatch(text, from);
    while (matches.hasNext()) {
        QRegularExpressionMatch match = matches.next();
        const qsizetype start = match.capturedStart();
        const qsizetype end = match.capturedEnd();
        if (end > limit || start > limit)
            break;
        if (start == end && start == skipEmptyAt)
            continue;
        return {start, end, match};
    }
    return {};
}

// The last match that ends by limit and starts before it (an empty match at limit is where the caret is).
TFoundMatch LastMatch(const QRegularExpression& expression, const QString& text, qsizetype limit) {
    // Matches are walked from the start of the text and the latest one that fits is kept. They do
    // not overlap, so "aa" in "aaa" with limit 3 is found at offset 0, not 1.
    TFoundMatch last;
    QRegularExpressionMatchIterator matches = expression.globalMatch(text);
    while (matches.hasNext()) {
        QRegularExpressionMatch match = matches.next();
        const qsizetype start = match.capturedStart();
        const qsizetype end = match.capturedEnd();
        if (start >= limit || end > limit)
            break;
        last = {start, end, match};
    }
    return last;
}

} // namespace

int SearchReplace(IEditBuffer& buffer, const QString& search, const QString& replacement,
                  const TVeskSearchOptions& options) {
    if (search.isEmpty())
        return 0;
    const QRegularExpression expression = MakeExpression(search, options);
    const QString text = buffer.Text();
    const TTextPositions positions(text);
    const TUndoBlock undo(buffer);

    // Takes precedence over the other options and covers the whole text, whatever the selection
    // is.
    if (options.ReplaceAll) {
        // The text from the first match to the end of the last is built once and replaces that span in one
        // step: one replacement per match would move the rest of the text once per match.
        QString replaced, first;
        qsizetype spanStart = -1, at = 0;
        int count = 0;
        QRegularExpressionMatchIterator matches = expression.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const QString replacementText = ExpandReplacement(replacement, match, options.Regex);
            if (count++ == 0) {
                spanStart = at = match.capturedStart();
                first = replacementText;
            }
            // Copies the unmatched text since the previous match, then the replacement. For
            // "a1b2c" with the digits replaced by "x", the span starts at 1, replaced grows from
            // "x" to "xbx" and at ends at 4, so offsets 1 to 4 are exchanged for "xbx".
            replaced += QStringView(text).mid(at, match.capturedStart() - at);
            replaced += replacementText;
            at = match.capturedEnd();
        }
        if (count == 0)
            return 0;
        const TBufferCoord start = positions.CoordOf(spanStart);
        buffer.SetSelection(start, positions.CoordOf(at));
        buffer.SetSelText(replaced);
        buffer.SetCaretXY(AdvanceCoord(start, first));
        return count;
    }

    const bool selection = buffer.SelAvail();
    const qsizetype selStart = positions.OffsetOf(buffer.BlockBegin());
    const qsizetype selEnd = positions.OffsetOf(buffer.BlockEnd());
    TFoundMatch match;
    // A replace with a selection looks only inside it, even with Backwards, and gives 0 if nothing
    // fits there. LastMatch wants a start below its limit, so size + 1 lets an empty match at the
    // text's end count. The skip offset -1 equals no match start and so turns skipping off; only a
    // forward search from a bare caret needs it.
    if (options.Replace && selection)
        match = FirstMatch(expression, text, selStart, selEnd, -1);
    else if (options.Backwards)
        match = LastMatch(expression, text, options.EntireScope ? text.size() + 1 : selStart);
    else if (options.EntireScope)
        match = FirstMatch(expression, text, 0, text.size(), -1);
    else
        match = FirstMatch(expression, text, selEnd, text.size(), selection ? -1 : selEnd);
    if (!match.Found())
        return 0;
    const TBufferCoord start = positions.CoordOf(match.Start);
    const TBufferCoord end = positions.CoordOf(match.End);
    if (options.Replace) {
        buffer.SetSelection(start, end);
        buffer.SetSelText(ExpandReplacement(replacement, match.Match, options.Regex));
    } else if (options.Backwards) {
        // The ends go in swapped, so the selection runs from the match's end back to its start.
        buffer.SetSelection(end, start);
    } else {
        buffer.SetSelection(start, end);
    }
    return 1;
}

} // namespace Vesk
