#include "lumora/layout/interaction/source_mapping.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/text/text_unescape.h"

#include <algorithm>
#include <cmath>

namespace Lumora {

namespace {

bool IsValidSegment(const TMarkdownSegment& segment, const QString& source) {
    return segment.StartOffset >= 1 && segment.EndOffset >= segment.StartOffset &&
           segment.EndOffset <= source.size() + 1;
}

// 0-based indexes where lines begin: 0 and just after every LF.
std::vector<int> LineStarts(const QString& text) {
    std::vector<int> starts{0};
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == u'\n')
            starts.push_back(i + 1);
    return starts;
}

int LineOfOffset(const std::vector<int>& lineStarts, int offset) {
    const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset - 1);
    return std::max(int(after - lineStarts.begin()) - 1, 0);
}

bool Overlaps(const TMarkdownSegment& a, const TMarkdownSegment& b) {
    return a.StartOffset < b.EndOffset && b.StartOffset < a.EndOffset;
}

// Every table that the selection touches joins it, in document order, with the selection as it grows.
TMarkdownSegment WidenForTables(const IMarkdownNodePtr& root, TMarkdownSegment selection) {
    std::vector<IMarkdownNodePtr> stack{root};
    while (!stack.empty()) {
        IMarkdownNodePtr node = std::move(stack.back());
        stack.pop_back();
        if (node->GetKind() == TMarkdownNodeKind::Table) {
            const TMarkdownSegment table = node->GetSegment();
            if (table.StartOffset > 0 && Overlaps(table, selection)) {
                selection.StartOffset = std::min(selection.StartOffset, table.StartOffset);
                selection.EndOffset = std::max(selection.EndOffset, table.EndOffset);
            }
        }
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.push_back(node->GetChild(i));
    }
    return selection;
}

// Inline syntax whose delimiters a selection end can fall between.
bool HasInlineSyntax(TMarkdownNodeKind kind) {
    switch (kind) {
    case TMarkdownNodeKind::Emphasis:
    case TMarkdownNodeKind::Strong:
    case TMarkdownNodeKind::CodeSpan:
    case TMarkdownNodeKind::Link:
    case TMarkdownNodeKind::Image:
    case TMarkdownNodeKind::Autolink:
    case TMarkdownNodeKind::CustomInline:
    case TMarkdownNodeKind::Math:
        return true;
    default:
        return false;
    }
}

// Moves each end of the selection that falls inside an inline node reaching past the other end out to that
// node's edge, until no emphasis, code, strike-through, link or formula is cut: a selection from a paragraph's
// start to just after bold text takes in the closing marks. A selection wholly inside one node stays as it is.
TMarkdownSegment WidenForInlineSyntax(const IMarkdownNodePtr& root, TMarkdownSegment selection) {
    for (bool changed = true; changed;) {
        changed = false;
        std::vector<IMarkdownNodePtr> stack{root};
        while (!stack.empty()) {
            IMarkdownNodePtr node = std::move(stack.back());
            stack.pop_back();
            const TMarkdownSegment segment = node->GetSegment();
            if (segment.StartOffset > 0 && !Overlaps(segment, selection))
                continue;
            if (segment.StartOffset > 0 && HasInlineSyntax(node->GetKind())) {
                const bool startInside =
                    selection.StartOffset > segment.StartOffset && selection.StartOffset < segment.EndOffset;
                const bool endInside =
                    selection.EndOffset > segment.StartOffset && selection.EndOffset < segment.EndOffset;
                if (startInside && !endInside) {
                    selection.StartOffset = segment.StartOffset;
                    changed = true;
                } else if (endInside && !startInside && selection.StartOffset <= segment.StartOffset) {
                    selection.EndOffset = segment.EndOffset;
                    changed = true;
                }
            }
            for (int i = node->GetChildCount() - 1; i >= 0; --i)
                stack.push_back(node->GetChild(i));
        }
    }
    return selection;
}

bool IsInlineMarkCharacter(QChar ch) {
    return ch == u'*' || ch == u'_' || ch == u'`' || ch == u'~';
}

// Takes in emphasis, code and strike-through marks that enclose the selection on both sides, and the
// syntax of a link or image whose text is exactly the selection. Offsets are 0-based, end exclusive.
void WidenInline(const QString& source, int& start, int& end) {
    const int length = int(source.size());
    for (;;) {
        if (start >= 1 && end < length && IsInlineMarkCharacter(source[start - 1]) &&
            source[end] == source[start - 1]) {
            --start;
            ++end;
            continue;
        }
        if (start >= 1 && end + 1 < length && source[start - 1] == u'[' && source[end] == u']' &&
            source[end + 1] == u'(') {
            const int close = int(source.indexOf(u')', end + 2));
            if (close >= 0) {
                end = close + 1;
                start -= 1;
                if (start >= 1 && source[start - 1] == u'!')
                    --start;
                continue;
            }
        }
        return;
    }
}

// Where the line holding offset ends (0-based, at its LF or the end of the text).
int LineEndAt(const QString& source, int offset) {
    const qsizetype end = source.indexOf(u'\n', offset);
    return end < 0 ? int(source.size()) : int(end);
}

// 0-based start of the line holding offset: just after an LF, or 0.
int LineBeginAt(const QString& source, int offset) {
    while (offset > 0 && source[offset - 1] != u'\n')
        --offset;
    return offset;
}

// Where whole lines from start to the range's last character end (at the LF, before a CR, or at the end of
// the text). A range that ends just after a line break does not take in the next line.
int WholeLinesEnd(const QString& source, int start, int end) {
    if (end > start && source[end - 1] == u'\n')
        --end;
    end = LineEndAt(source, end);
    if (end > start && source[end - 1] == u'\r')
        --end;
    return end;
}

// Whole lines can reach a table that the selection itself did not: one that starts at the line break after the
// last row takes in that row's line. The table then joins in whole, so that no row is copied without its
// header and delimiter row.
void WidenLinesForTables(const QString& source, const IMarkdownNodePtr& document, int& start, int& end) {
    for (;;) {
        const TMarkdownSegment tables = WidenForTables(document, TMarkdownSegment::Create(start + 1, end + 1));
        if (tables.StartOffset - 1 >= start && tables.EndOffset - 1 <= end)
            return;
        if (tables.StartOffset - 1 < start)
            start = LineBeginAt(source, tables.StartOffset - 1);
        if (tables.EndOffset - 1 > end)
            end = WholeLinesEnd(source, start, tables.EndOffset - 1);
    }
}

// The line after a block's range, where its closing fence stands when it has one: its start and end
// (without a CR); false when the range ends the text.
bool LineAfter(const QString& source, int rangeEnd, int& start, int& end) {
    const int length = int(source.size());
    int at = rangeEnd;
    if (at < length && source[at] == u'\r')
        ++at;
    if (at >= length || source[at] != u'\n')
        return false;
    start = at + 1;
    end = LineEndAt(source, start);
    if (end > start && source[end - 1] == u'\r')
        --end;
    return true;
}

bool IsBlockContainer(TMarkdownNodeKind kind) {
    return kind == TMarkdownNodeKind::Document || kind == TMarkdownNodeKind::BlockQuote ||
           kind == TMarkdownNodeKind::List || kind == TMarkdownNodeKind::ListItem;
}

// Visits the blocks, nested ones too, that reach into [from, to] (0-based): a block's reach ends with the line
// after its range, where its closing fence may stand.
template <class TVisit>
void ForBlocksReaching(const QString& source, const IMarkdownNodePtr& root, int from, int to, TVisit visit) {
    std::vector<IMarkdownNodePtr> stack{root};
    while (!stack.empty()) {
        IMarkdownNodePtr node = std::move(stack.back());
        stack.pop_back();
        const TMarkdownSegment segment = node->GetSegment();
        if (node->GetKind() != TMarkdownNodeKind::Document) {
            if (!IsValidSegment(segment, source) || segment.StartOffset - 1 > to)
                continue;
            int lineStart = 0;
            int lineEnd = segment.EndOffset - 1;
            LineAfter(source, segment.EndOffset - 1, lineStart, lineEnd);
            if (lineEnd < from)
                continue;
            visit(node);
        }
        if (IsBlockContainer(node->GetKind()))
            for (int i = node->GetChildCount() - 1; i >= 0; --i)
                stack.push_back(node->GetChild(i));
    }
}

bool IsFencedBlock(const IMarkdownNodePtr& node) {
    if (auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(node))
        return code->GetIsFenced();
    // Only blocks are visited, so a formula here is a display block: between "$$" lines or in a math fence.
    return node->GetKind() == TMarkdownNodeKind::Math;
}

// Whether the line [start, end) closes a block opened by the fence on the line at openingStart: after the
// containers' marks, a run of the fence's character at least as long (two or more for "$$"), then only
// spaces and tabs.
bool IsClosingFenceLine(const QString& source, int openingStart, int start, int end) {
    const int openingEnd = LineEndAt(source, openingStart);
    int at = openingStart;
    while (at < openingEnd && source[at] != u'`' && source[at] != u'~' && source[at] != u'$')
        ++at;
    if (at == openingEnd)
        return false;
    const QChar fence = source[at];
    int length = 0;
    while (at + length < openingEnd && source[at + length] == fence)
        ++length;
    at = start;
    while (at < end && (source[at] == u' ' || source[at] == u'\t' || source[at] == u'>'))
        ++at;
    int run = 0;
    while (at < end && source[at] == fence) {
        ++at;
        ++run;
    }
    while (at < end && IsSpaceOrTab(source[at]))
        ++at;
    return at == end && run >= (fence == u'$' ? 2 : length);
}

// Whole lines [start, end) that take in one fence of a fenced code block or display formula take in its
// other fence too; a range between the fences is left as it is. The line after a block's range is its
// closing fence when it reads as one and no block starts on it (a fence left open ends with its container,
// and the next line then opens a block of its own).
void WidenForFences(const QString& source, const IMarkdownNodePtr& document, int& start, int& end) {
    const int from = start;
    const int to = end;
    ForBlocksReaching(source, document, from, to, [&](const IMarkdownNodePtr& node) {
        if (!IsFencedBlock(node))
            return;
        const TMarkdownSegment segment = node->GetSegment();
        int opening = segment.StartOffset - 1;
        while (opening > 0 && source[opening - 1] != u'\n')
            --opening;
        int closingStart = 0;
        int closingEnd = 0;
        bool closed = LineAfter(source, segment.EndOffset - 1, closingStart, closingEnd) &&
                      IsClosingFenceLine(source, opening, closingStart, closingEnd);
        if (closed)
            ForBlocksReaching(source, document, closingStart, closingEnd, [&](const IMarkdownNodePtr& other) {
                const int otherStart = other->GetSegment().StartOffset - 1;
                closed = closed && !(otherStart >= closingStart && otherStart <= closingEnd);
            });
        const int blockEnd = closed ? closingEnd : segment.EndOffset - 1;
        const bool takesOpening = from <= opening && to > opening;
        const bool takesClosing = closed && from <= closingStart && to >= closingEnd;
        if (takesOpening && to < blockEnd)
            end = std::max(end, blockEnd);
        else if (takesClosing && from > opening)
            start = std::min(start, opening);
    });
}

} // namespace

bool TryMapToSourceOffset(const QString& source, const IMarkdownNodePtr& node, int literalOffset, int& sourceOffset,
                          bool atEnd) {
    sourceOffset = 0;
    if (!node)
        return false;
    const TMarkdownSegment segment = node->GetSegment();
    if (!IsValidSegment(segment, source))
        return false;
    if (node->GetKind() != TMarkdownNodeKind::Text) {
        sourceOffset = atEnd ? segment.EndOffset : segment.StartOffset;
        return true;
    }
    int position = segment.StartOffset; // 1-based
    int consumed = 0;
    while (consumed < literalOffset && position < segment.EndOffset) {
        const QChar ch = source[position - 1];
        if (ch == u'\\' && position + 1 < segment.EndOffset &&
            TMarkdownUnescape::IsAsciiPunctuation(source[position])) {
            position += 2;
            consumed += 1;
            continue;
        }
        if (ch == u'&') {
            int length = 0;
            QString decoded;
            if (TMarkdownUnescape::TryDecodeEntityAt(source, position, length, decoded) &&
                position + length <= segment.EndOffset) {
                position += length;
                consumed += int(decoded.size());
                continue;
            }
        }
        ++position;
        ++consumed;
    }
    sourceOffset = position;
    return true;
}

void TMarkdownSourceLineMap::AddPoint(int sourceLine, float offset) {
    if (!FPoints.empty() && (sourceLine <= FPoints.back().SourceLine || offset <= FPoints.back().Offset))
        return;
    FPoints.push_back({sourceLine, offset});
}

void TMarkdownSourceLineMap::Build(const IMarkdownDocumentPtr& document, const IMarkdownDisplayListPtr& displayList,
                                   const QString& sourceText) {
    FPoints.clear();
    if (!document || !displayList)
        return;
    const std::vector<int> lineStarts = LineStarts(sourceText);
    const int blockCount = std::min(document->GetChildCount(), displayList->BlockCount());
    for (int i = 0; i < blockCount; ++i) {
        const TMarkdownSegment segment = document->GetChild(i)->GetSegment();
        const int first = LineOfOffset(lineStarts, segment.StartOffset);
        const int last = LineOfOffset(lineStarts, std::max(segment.EndOffset - 1, segment.StartOffset));
        const TLayoutBlockInfo block = displayList->Block(i);
        AddPoint(first, block.Top);
        for (int j = block.FirstItemIndex; j < block.FirstItemIndex + block.ItemCount; ++j) {
            const IDisplayItemPtr item = displayList->Item(j);
            IMarkdownNodePtr node = item->Node();
            int offset = 0;
            if (auto run = std::dynamic_pointer_cast<IDisplayTextRun>(item)) {
                node = run->SourceNode();
                offset = run->StartOffset();
            }
            if (!node)
                continue;
            int line = -1;
            if (auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(node)) {
                line = LineOfOffset(lineStarts, node->GetSegment().StartOffset) + (code->GetIsFenced() ? 1 : 0) +
                       int(code->GetLiteral().left(offset).count(u'\n'));
            } else {
                int sourceOffset = 0;
                if (TryMapToSourceOffset(sourceText, node, offset, sourceOffset, false))
                    line = LineOfOffset(lineStarts, sourceOffset);
            }
            if (line >= first && line <= last)
                AddPoint(line, item->Bounds().Top);
        }
    }
    if (FPoints.empty())
        AddPoint(0, 0);
    AddPoint(int(lineStarts.size()), displayList->Height());
}

float TMarkdownSourceLineMap::SourceLineToOffset(int sourceLine) const {
    if (FPoints.empty())
        return 0;
    if (sourceLine <= FPoints.front().SourceLine)
        return FPoints.front().Offset;
    if (sourceLine >= FPoints.back().SourceLine)
        return FPoints.back().Offset;
    const auto next = std::upper_bound(FPoints.begin(), FPoints.end(), sourceLine,
                                       [](int line, const TMappingPoint& point) { return line < point.SourceLine; });
    const TMappingPoint& q = *next;
    const TMappingPoint& p = *(next - 1);
    return p.Offset + float(sourceLine - p.SourceLine) / float(q.SourceLine - p.SourceLine) * (q.Offset - p.Offset);
}

int TMarkdownSourceLineMap::OffsetToSourceLine(float offset) const {
    if (FPoints.empty())
        return 0;
    if (offset <= FPoints.front().Offset)
        return FPoints.front().SourceLine;
    if (offset >= FPoints.back().Offset)
        return FPoints.back().SourceLine;
    const auto next = std::upper_bound(FPoints.begin(), FPoints.end(), offset,
                                       [](float y, const TMappingPoint& point) { return y < point.Offset; });
    const TMappingPoint& q = *next;
    const TMappingPoint& p = *(next - 1);
    return p.SourceLine +
           int(std::floor((offset - p.Offset) / (q.Offset - p.Offset) * float(q.SourceLine - p.SourceLine) + 0.001f));
}

QString NormalizeLineBreaksToCrLf(const QString& text) {
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(u'\n', QStringLiteral("\r\n"));
    return result;
}

QString NormalizeLineBreaksToLf(const QString& text) {
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(u'\r', u'\n');
    return result;
}

QString ExtractSelectedMarkdown(const QString& source, const IMarkdownDocumentPtr& document,
                                const TMarkdownSegment& selection) {
    TMarkdownSegment widened = selection;
    if (document)
        widened = WidenForInlineSyntax(document, WidenForTables(document, widened));
    const int length = int(source.size());
    // 0-based, end exclusive from here on.
    int start = std::clamp(widened.StartOffset - 1, 0, length);
    int end = std::clamp(widened.EndOffset - 1, start, length);
    int trimmedEnd = end;
    while (trimmedEnd > start && (source[trimmedEnd - 1] == u'\n' || source[trimmedEnd - 1] == u'\r'))
        --trimmedEnd;
    if (QStringView(source).mid(start, trimmedEnd - start).contains(u'\n')) {
        start = LineBeginAt(source, start);
        end = WholeLinesEnd(source, start, end);
        if (document) {
            WidenLinesForTables(source, document, start, end);
            WidenForFences(source, document, start, end);
        }
    } else {
        WidenInline(source, start, end);
    }
    return NormalizeLineBreaksToCrLf(source.mid(start, end - start));
}

} // namespace Lumora
