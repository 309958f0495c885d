#include "lumora/core/parser/link_syntax.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/string_slice.h"
#include "lumora/core/parser/html_syntax.h"
#include "lumora/core/text/text_unescape.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace Lumora {

namespace {

constexpr int MaxLabelUnits = 1000;

enum TDelimitedKind : int { AngleDestination, DoubleQuotedTitle, SingleQuotedTitle, ParenthesisedTitle };

bool IsPunctuationAt(const QString& content, qsizetype index) {
    return index < content.size() && TMarkdownUnescape::IsAsciiPunctuation(content[index]);
}

} // namespace

qsizetype MatchUriAutolink(QStringView text, qsizetype at) {
    const qsizetype size = text.size();
    if (at + 1 >= size || text[at] != u'<' || !IsAsciiLetter(text[at + 1]))
        return 0;
    // The scheme: a letter, then 1 to 31 letters, digits, ".", "+" or "-", then ":".
    qsizetype i = at + 2;
    while (i < size && (IsAsciiAlphanumeric(text[i]) || text[i] == u'.' || text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype schemeRest = i - (at + 2);
    if (schemeRest < 1 || schemeRest > 31 || i >= size || text[i] != u':')
        return 0;
    for (++i; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'>')
            return i + 1 - at;
        if (c == u'<' || c <= u' ')
            return 0;
    }
    return 0;
}

qsizetype MatchEmailAutolink(QStringView text, qsizetype at) {
    static constexpr char16_t LocalPunctuation[] = u".!#$%&'*+/=?^_`{|}~-";
    auto isLocal = [](QChar c) {
        return IsAsciiAlphanumeric(c) ||
               std::u16string_view(LocalPunctuation).find(c.unicode()) != std::u16string_view::npos;
    };
    const qsizetype size = text.size();
    if (at >= size || text[at] != u'<')
        return 0;
    qsizetype i = at + 1;
    while (i < size && isLocal(text[i]))
        ++i;
    if (i == at + 1 || i >= size || text[i] != u'@')
        return 0;
    // Labels of 1 to 63 letters, digits and "-", with a letter or digit at both ends, joined by ".".
    for (;;) {
        const qsizetype label = ++i;
        while (i < size && (IsAsciiAlphanumeric(text[i]) || text[i] == u'-'))
            ++i;
        if (i == label || i - label > 63 || text[label] == u'-' || text[i - 1] == u'-' || i >= size)
            return 0;
        if (text[i] == u'>')
            return i + 1 - at;
        if (text[i] != u'.')
            return 0;
    }
}

bool IsAngleAutolinkText(const QString& text) {
    if (HasUnpairedSurrogate(text))
        return false;
    const QString bracketed = u'<' + text + u'>';
    return MatchUriAutolink(bracketed, 0) == bracketed.size() || MatchEmailAutolink(bracketed, 0) == bracketed.size();
}

void TLinkSyntaxScanner::Reset(const QString& content, int startPosition) {
    // FContent keeps a reference to its buffer, so the same buffer and size can only hold the same text:
    // a write through another QString would have detached.
    if (content.constData() != FContent.constData() || content.size() != FContent.size()) {
        FContent = content;
        ForgetScans();
    }
    MoveTo(startPosition);
}

void TLinkSyntaxScanner::Advance(int count) {
    MoveTo(FPosition + count);
}

void TLinkSyntaxScanner::MoveTo(int position) {
    FPosition = std::clamp(position, 1, static_cast<int>(FContent.size()) + 1);
}

QChar TLinkSyntaxScanner::PeekChar() const {
    return Index() < FContent.size() ? FContent.at(Index()) : QChar(0);
}

void TLinkSyntaxScanner::ForgetScans() {
    for (TSpanScan& scan : FDelimitedScans)
        scan = {};
    FRawScan = {};
    FRawIndex = {};
}

bool TLinkSyntaxScanner::TryParseLabel(QString& labelContent, int& consumedLength) {
    labelContent.clear();
    consumedLength = 0;
    if (PeekChar() != u'[')
        return false;
    const qsizetype open = Index();
    const qsizetype n = FContent.size();
    qsizetype i = open + 1;
    int units = 0;
    while (i < n) {
        const QChar c = FContent.at(i);
        ++FCharactersScanned;
        if (c == u']') {
            // Labels are only looked up, normalized into a string of their own: the slice needs no copy.
            labelContent = SharedSlice(FContent, open + 1, i - open - 1);
            consumedLength = static_cast<int>(i - open + 1);
            FPosition = static_cast<int>(i + 2);
            return true;
        }
        if (c == u'[' || units == MaxLabelUnits)
            return false;
        i += c == u'\\' && i + 1 < n ? 2 : 1;
        ++units;
    }
    return false;
}

bool TLinkSyntaxScanner::FitsLabelLength(QStringView label) {
    // A unit is at most two characters: longer and shorter texts need no count.
    if (label.size() <= MaxLabelUnits)
        return true;
    if (label.size() > 2 * MaxLabelUnits)
        return false;
    int units = 0;
    for (qsizetype i = 0; i < label.size(); i += label[i] == u'\\' && i + 1 < label.size() ? 2 : 1)
        ++units;
    return units <= MaxLabelUnits;
}

void TLinkSyntaxScanner::SkipSpacesWithOneNewline() {
    while (IsSpaceOrTab(PeekChar()))
        ++FPosition;
    if (PeekChar() == u'\n') {
        ++FPosition;
        while (IsSpaceOrTab(PeekChar()))
            ++FPosition;
    }
}

bool TLinkSyntaxScanner::ConsumeSpacesToLineEnd() {
    qsizetype i = Index();
    while (i < FContent.size() && IsSpaceOrTab(FContent.at(i)))
        ++i;
    if (i == FContent.size()) {
        FPosition = static_cast<int>(i + 1);
        return true;
    }
    if (FContent.at(i) == u'\n') {
        FPosition = static_cast<int>(i + 2);
        return true;
    }
    return false;
}

// Scans from start, the index after the opener. A delimited scan is reused for any later opener of the same
// kind inside it: an unescaped opener there would have stopped the scan (as its closer, or as a "(" or "<"
// that fails it), so that opener is escaped, the text after it is read exactly as before, and the scan
// stops at the same place with the same outcome.
TLinkSyntaxScanner::TSpanScan TLinkSyntaxScanner::ScanDelimited(qsizetype start, int kind) const {
    const qsizetype n = FContent.size();
    const char16_t closer = kind == AngleDestination
                                ? u'>'
                                : (kind == DoubleQuotedTitle ? u'"' : (kind == SingleQuotedTitle ? u'\'' : u')'));
    qsizetype i = start;
    while (i < n) {
        const QChar c = FContent.at(i);
        if (c == u'\\') {
            // Inside angle brackets a backslash escapes anything but a line break.
            const bool escapes =
                kind == AngleDestination ? i + 1 < n && FContent.at(i + 1) != u'\n' : IsPunctuationAt(FContent, i + 1);
            if (escapes) {
                i += 2;
                continue;
            }
        }
        if (c == closer) {
            FCharactersScanned += i - start;
            return {start, i, true};
        }
        const bool fails = kind == AngleDestination ? c == u'\n' || c == u'<' : kind == ParenthesisedTitle && c == u'(';
        if (fails) {
            FCharactersScanned += i - start;
            return {start, i, false};
        }
        ++i;
    }
    FCharactersScanned += n - start;
    return {start, n, false};
}

bool TLinkSyntaxScanner::TryParseTitle(QString& title) {
    title.clear();
    const QChar c = PeekChar();
    int kind;
    if (c == u'"')
        kind = DoubleQuotedTitle;
    else if (c == u'\'')
        kind = SingleQuotedTitle;
    else if (c == u'(')
        kind = ParenthesisedTitle;
    else
        return false;
    const qsizetype start = Index() + 1;
    TSpanScan& scan = FDelimitedScans[kind];
    if (!scan.Covers(start))
        scan = ScanDelimited(start, kind);
    if (!scan.Ok)
        return false;
    title = FContent.mid(start, scan.Stop - start);
    FPosition = static_cast<int>(scan.Stop + 2);
    return true;
}

bool TLinkSyntaxScanner::TryParseDestination(QString& destination) {
    destination.clear();
    const qsizetype start = Index();
    if (PeekChar() == u'<') {
        const qsizetype inner = start + 1;
        TSpanScan& scan = FDelimitedScans[AngleDestination];
        if (!scan.Covers(inner))
            scan = ScanDelimited(inner, AngleDestination);
        if (!scan.Ok)
            return false;
        destination = FContent.mid(inner, scan.Stop - inner);
        FPosition = static_cast<int>(scan.Stop + 2);
        return true;
    }

    qsizetype stop = start;
    bool ok;
    if (FRawIndex.Start >= 0 && FRawIndex.Start <= start && start <= FRawIndex.End) {
        ok = QueryRawIndex(start, stop);
    } else if (FRawScan.Covers(start)) {
        // A second start inside text already scanned: a plain scan could run over the same text once per
        // start, so index the whole run once instead.
        BuildRawIndex(start);
        ok = QueryRawIndex(start, stop);
    } else {
        FRawScan = ScanRawDestination(start);
        ok = FRawScan.Ok;
        stop = FRawScan.Stop;
    }
    if (!ok)
        return false;
    destination = FContent.mid(start, stop - start);
    FPosition = static_cast<int>(stop + 1);
    return true;
}

TLinkSyntaxScanner::TSpanScan TLinkSyntaxScanner::ScanRawDestination(qsizetype start) const {
    const qsizetype n = FContent.size();
    qsizetype i = start;
    int depth = 0;
    while (i < n && !TMarkdownUnescape::IsMarkdownWhitespace(FContent.at(i))) {
        const QChar c = FContent.at(i);
        if (c == u'\\' && IsPunctuationAt(FContent, i + 1)) {
            i += 2;
            continue;
        }
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            if (depth == 0)
                break;
            --depth;
        }
        ++i;
    }
    FCharactersScanned += i - start;
    // Empty is a destination only directly before ")", as in "[a]()".
    const bool ok = depth == 0 && (i > start || (i < n && FContent.at(i) == u')'));
    return {start, i, ok};
}

// Tokens are read from start once: escapes pair a backslash with the punctuation after it, and a ")" that
// is met at depth d from start is the first place where the depth falls below d. A later start in the run
// reads the same tokens once it is past its first non-backslash character, so its answer is a NextClose
// lookup relative to the depth there.
void TLinkSyntaxScanner::BuildRawIndex(qsizetype start) {
    const qsizetype n = FContent.size();
    qsizetype end = start;
    while (end < n && !TMarkdownUnescape::IsMarkdownWhitespace(FContent.at(end)))
        ++end;
    const qsizetype length = end - start;
    FCharactersScanned += 2 * length;
    FRawIndex.Start = start;
    FRawIndex.End = end;
    std::vector<int>& depthAt = FRawIndex.Depth;
    std::vector<int>& nextClose = FRawIndex.NextClose;
    std::vector<int>& runEnd = FRawIndex.RunEnd;
    depthAt.assign(length + 1, 0);
    nextClose.assign(length + 1, static_cast<int>(end));
    runEnd.assign(length + 1, static_cast<int>(end));
    std::vector<bool> isClose(length, false);

    int depth = 0;
    int minDepth = 0;
    int maxDepth = 0;
    for (qsizetype i = start; i < end;) {
        depthAt[i - start] = depth;
        const QChar c = FContent.at(i);
        if (c == u'\\' && IsPunctuationAt(FContent, i + 1)) {
            depthAt[i + 1 - start] = depth;
            i += 2;
            continue;
        }
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            isClose[i - start] = true;
            --depth;
        }
        minDepth = std::min(minDepth, depth);
        maxDepth = std::max(maxDepth, depth);
        ++i;
    }
    depthAt[length] = depth;

    std::vector<int> closeAtDepth(maxDepth - minDepth + 1, static_cast<int>(end));
    for (qsizetype i = end - 1; i >= start; --i) {
        const qsizetype k = i - start;
        int& closeHere = closeAtDepth[depthAt[k] - minDepth];
        if (isClose[k])
            closeHere = static_cast<int>(i);
        nextClose[k] = closeHere;
        runEnd[k] = FContent.at(i) == u'\\' ? runEnd[k + 1] : static_cast<int>(i);
    }
}

bool TLinkSyntaxScanner::QueryRawIndex(qsizetype start, qsizetype& stop) const {
    const TRawDestinationIndex& index = FRawIndex;
    const qsizetype end = index.End;
    stop = start;
    if (start == end)
        return false; // whitespace or the end right here, and no ")"
    // Up to the first non-backslash the tokens depend on where the backslash run is entered.
    const qsizetype first = index.RunEnd[start - index.Start];
    if (first == end) {
        stop = end;
        return true;
    }
    const bool escaped = (first - start) % 2 == 1 && IsPunctuationAt(FContent, first);
    int depth = 0;
    if (!escaped && FContent.at(first) == u')') {
        stop = first;
        return true;
    }
    if (!escaped && FContent.at(first) == u'(')
        depth = 1;
    const qsizetype next = first + 1;
    qsizetype close = index.NextClose[next - index.Start];
    if (depth == 1 && close < end)
        close = index.NextClose[close + 1 - index.Start];
    if (close < end) {
        stop = close;
        return true;
    }
    stop = end;
    return depth + index.Depth[end - index.Start] - index.Depth[next - index.Start] == 0;
}

} // namespace Lumora
