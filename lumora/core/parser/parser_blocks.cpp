#include "lumora/core/parser/parser_blocks.h"

#include "lumora/core/ast/node_arena.h"
#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/char_search.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"
#include "lumora/core/base/string_slice.h"
#include "lumora/core/text/text_unescape.h"

#include <algorithm>
#include <bitset>
#include <limits>
#include <typeinfo>

namespace Lumora {

namespace {

using K = TMarkdownNodeKind;

bool IsCodeLike(const TStagingBlock& block) {
    return block.Kind == K::CodeBlock || block.Kind == K::HtmlBlock || block.Kind == K::Table || block.Kind == K::Math;
}

bool IsFencedLeaf(const TStagingBlock& block) {
    return (block.Kind == K::CodeBlock || block.Kind == K::Math) && block.AsCode().IsFenced;
}

bool CanContain(K parent, K child) {
    switch (parent) {
    case K::Document:
    case K::BlockQuote:
    case K::ListItem:
        return child != K::ListItem;
    case K::List:
        return child == K::ListItem;
    default:
        return false;
    }
}

// Drops everything after the line holding the last character other than space and LF.
QString TrimTrailingBlankLines(const QString& text) {
    qsizetype last = text.size() - 1;
    while (last >= 0 && (text[last] == u' ' || text[last] == u'\t' || text[last] == u'\n'))
        --last;
    if (last < 0)
        return {};
    qsizetype lineEnd = text.indexOf(u'\n', last);
    if (lineEnd < 0)
        lineEnd = text.size();
    return text.left(lineEnd);
}

bool IsInlineTrimmed(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

QString WithoutTrailingLineFeeds(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u'\n')
        --end;
    return text.left(end);
}

// The first word of an info string, splitting on spaces and tabs.
QString FirstWord(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && IsSpaceOrTab(text.at(start)))
        ++start;
    qsizetype end = start;
    while (end < text.size() && !IsSpaceOrTab(text.at(end)))
        ++end;
    return text.mid(start, end - start);
}

} // namespace

QString TBlockParserContext::GetLineText() const {
    return FParser.Scanner().Line();
}
int TBlockParserContext::GetIndent() const {
    return FParser.Scanner().Indent();
}
bool TBlockParserContext::GetIsBlankLine() const {
    return FParser.IsBlank();
}

TBlockParser::TBlockParser(const TMarkdownPipelineConfiguration& configuration)
    : FConfiguration(configuration), FContext(*this), FWork(configuration) {
    for (const auto& registration : FConfiguration.BlockParsers())
        if (registration.Parser && registration.Parser->GetName() == QStringLiteral("math"))
            FMathEnabled = true;
    // A blank rest of line (character 0) reaches only the registrations without triggers; range 128 holds the
    // registrations that characters beyond ASCII may reach.
    const auto& registrations = FConfiguration.BlockParsers();
    std::vector<std::bitset<129>> reached(registrations.size());
    for (size_t r = 0; r < registrations.size(); ++r) {
        const QString& triggers = registrations[r].TriggerCharacters;
        if (triggers.isEmpty())
            reached[r].set();
        for (QChar c : triggers)
            reached[r].set(std::min<size_t>(c.unicode(), 128));
    }
    for (size_t c = 0; c <= 128; ++c) {
        FStartRanges[c].first = static_cast<uint16_t>(FStarts.size());
        for (size_t r = 0; r < registrations.size(); ++r)
            if (reached[r].test(c))
                FStarts.push_back(&registrations[r]);
        FStartRanges[c].second = static_cast<uint16_t>(FStarts.size());
    }
}

TBlockParser::~TBlockParser() = default;

TBlockParser::TWorkCounters TBlockParser::Work() const {
    return {FCharactersScanned + FScanner.CharactersScanned(), FBlocksVisited + FWork.FBlocksVisited};
}

IMarkdownDocumentPtr TBlockParser::Parse(const QString& source) {
    FReferenceMap.Clear();
    return Parse(source, FReferenceMap);
}

IMarkdownDocumentPtr TBlockParser::Parse(const QString& source, TLinkReferenceMap& references) {
    ParseBlocks(source, references);
    IMarkdownDocumentPtr document;
    BuildTree(static_cast<int>(source.size()), 0,
              [&document](IMarkdownDocumentPtr built) { document = std::move(built); });
    return document;
}

void TBlockParser::ParseInPieces(const QString& source, int pieceUnits, const TDocumentPieceSink& take) {
    FReferenceMap.Clear();
    ParseBlocks(source, FReferenceMap);
    BuildTree(static_cast<int>(source.size()), std::max(pieceUnits, 1), take);
}

void TBlockParser::ParseBlocks(const QString& source, TLinkReferenceMap& references) {
    // Text without a buffer of its own cannot be shared: slices of it would be copies, one per literal.
    BeginBlocks(references, source.data_ptr().d ? &source : nullptr);
    FRoot->EndOffset = static_cast<int>(source.size()) + 1;

    TLineReader reader(source);
    TSourceLine line;
    while (reader.TryReadLine(line))
        ProcessLine(line);
    while (FTip)
        CloseBlock(FTip);

    // The lines point into the source; nothing may keep them once the parse is over.
    FScanner.Reset(QString());
}

void TBlockParser::BeginLines() {
    FReferenceMap.Clear();
    // The text grows behind the parser: nothing may point into it.
    BeginBlocks(FReferenceMap, nullptr);
}

void TBlockParser::AddLines(const QString& lines, int offset) {
    TLineReader reader(lines);
    TSourceLine line;
    while (reader.TryReadLine(line)) {
        line.StartOffset += offset - 1;
        line.EndOffset += offset - 1;
        ProcessLine(line);
    }
    FScanner.Reset(QString());
}

bool TBlockParser::LastTopLevelBlockMayLeave() const {
    const TStagingBlock* last = FRoot->LastChild();
    return last && last->IsOpen && last->Kind == K::Paragraph && last->AsLeaf().Content.startsWith(u'[');
}

int TBlockParser::TopLevelBlockCount() const {
    return FRoot->LiveChildCount() - (LastTopLevelBlockMayLeave() ? 1 : 0);
}

std::vector<int> TBlockParser::TopLevelBlockStarts() const {
    std::vector<int> starts;
    for (const TStagingBlock* block = FRoot->FirstChild(); block; block = FRoot->ChildAfter(*block))
        if (!block->Removed && !block->HeaderFromParagraph)
            starts.push_back(block->StartOffset);
    if (LastTopLevelBlockMayLeave())
        starts.pop_back();
    return starts;
}

void TBlockParser::BeginBlocks(TLinkReferenceMap& references, const QString* sharedSource) {
    FActiveReferences = &references;
    FSharedSource = sharedSource;
    FLineNumber = 0;
    FOpenBlockMarks = 0;
    FRoot.reset(TStagingBlock::Create(FStagingPool, K::Document));
    FRoot->StartLine = 1;
    FRoot->StartOffset = 1;
    FTip = FRoot.get();
    FOpenBlocks.assign(1, FTip);
    FOldTip = FTip;
    FAllClosed = true;
    FLineStartOffset = FLineEndOffset = FPreviousLineStartOffset = FPreviousLineEndOffset = FSecondLastLineEndOffset =
        0;
}

void TBlockParser::ProcessLine(TSourceLine& line) {
    ++FLineNumber;
    FSecondLastLineEndOffset = FPreviousLineEndOffset;
    FPreviousLineStartOffset = FLineStartOffset;
    FPreviousLineEndOffset = FLineEndOffset;
    FLineStartOffset = line.StartOffset;
    FLineEndOffset = line.EndOffset;
    FThematicBreakScan = {};
    FScanner.Reset(std::move(line.Text));
    FBlank = FScanner.IsBlank();
    FOldTip = FTip;
    FAllClosed = false;

    TStagingBlock* container = FRoot.get();
    for (;;) {
        TStagingBlock* last = container->LastChild();
        if (!last || !last->IsOpen)
            break;
        ++FBlocksVisited;
        FBlank = FScanner.IsBlank();
        const TContinuation result = Continue(*last);
        if (result == TContinuation::Matched) {
            container = last;
            continue;
        }
        if (result == TContinuation::LineConsumed)
            return;
        break;
    }

    FAllClosed = container == FOldTip;
    FLastMatchedContainer = container;
    FStartContainer = container;

    if (!IsCodeLike(*container)) {
        for (;;) {
            FBlank = FScanner.IsBlank();
            const TMarkdownBlockStart start = TryBlockStarts();
            if (start == TMarkdownBlockStart::NoMatch) {
                FScanner.AdvanceNextNonSpace();
                break;
            }
            FStartContainer = FTip;
            if (start == TMarkdownBlockStart::Leaf)
                break;
        }
    }
    AddLineToContainer(FStartContainer);
}

TBlockParser::TContinuation TBlockParser::Continue(TStagingBlock& block) {
    switch (block.Kind) {
    case K::Document:
    case K::List:
        return TContinuation::Matched;
    case K::Paragraph:
        return FBlank ? TContinuation::NotMatched : TContinuation::Matched;
    case K::Heading:
    case K::ThematicBreak:
        return TContinuation::NotMatched;
    case K::BlockQuote:
        if (FScanner.Indent() < 4 && FScanner.NextChar() == u'>') {
            FScanner.AdvanceNextNonSpace();
            FScanner.AdvanceOffset(1, false);
            if (IsSpaceOrTab(FScanner.CharAt(FScanner.Offset())))
                FScanner.AdvanceOffset(1, true);
            return TContinuation::Matched;
        }
        return TContinuation::NotMatched;
    case K::ListItem: {
        if (FBlank) {
            if (!block.HasLiveChildren())
                return TContinuation::NotMatched;
            FScanner.AdvanceNextNonSpace();
            return TContinuation::Matched;
        }
        const TListData& list = block.AsList().ListData;
        const int needed = list.MarkerOffset + list.Padding;
        if (FScanner.Indent() >= needed) {
            FScanner.AdvanceOffset(needed, true);
            return TContinuation::Matched;
        }
        return TContinuation::NotMatched;
    }
    case K::CodeBlock:
    case K::Math:
        if (const TStagingCodeBlock& code = block.AsCode(); code.IsFenced) {
            if (FScanner.Indent() < 4 && FScanner.NextChar() == code.FenceChar) {
                int index = FScanner.NextNonSpaceIndex();
                int run = 0;
                while (FScanner.CharAt(index) == code.FenceChar) {
                    ++index;
                    ++run;
                }
                if (run >= code.FenceLength && FScanner.IsBlankFrom(index)) {
                    CloseBlock(&block);
                    return TContinuation::LineConsumed;
                }
            }
            for (int i = code.FenceOffset; i > 0 && IsSpaceOrTab(FScanner.CharAt(FScanner.Offset())); --i)
                FScanner.AdvanceOffset(1, true);
            return TContinuation::Matched;
        }
        if (FScanner.Indent() >= 4) {
            FScanner.AdvanceOffset(4, true);
            return TContinuation::Matched;
        }
        if (FBlank) {
            FScanner.AdvanceNextNonSpace();
            return TContinuation::Matched;
        }
        return TContinuation::NotMatched;
    case K::HtmlBlock:
        return FBlank && THtmlBlockScanner::EndsAtBlankLine(block.HtmlKind) ? TContinuation::NotMatched
                                                                            : TContinuation::Matched;
    case K::Table:
        return FBlank || EndsTable() ? TContinuation::NotMatched : TContinuation::Matched;
    default:
        break;
    }
    throw EMarkdownError(FormatText("Unhandled continuation result: %d", {static_cast<int64_t>(block.Kind)}));
}

TMarkdownBlockStart TBlockParser::TryBlockStarts() {
    const QChar next = FScanner.IsBlank() ? QChar(0) : FScanner.NextChar();
    for (const TMarkdownBlockParserRegistration* entry : StartsFor(next)) {
        const auto& registration = *entry;
        if (next.unicode() >= 128 && !registration.TriggerCharacters.isEmpty() &&
            !registration.TriggerCharacters.contains(next))
            continue;
        const TMarkdownBlockStart answer = registration.Parser->TryStart(FContext);
        switch (answer) {
        case TMarkdownBlockStart::NoMatch:
            continue;
        case TMarkdownBlockStart::Container:
        case TMarkdownBlockStart::Leaf:
            return answer;
        }
        throw EMarkdownError(FormatText("Unhandled block start: %d", {static_cast<int64_t>(answer)}));
    }
    return TMarkdownBlockStart::NoMatch;
}

void TBlockParser::AddLineToContainer(TStagingBlock* container) {
    if (!FAllClosed && !FBlank && FTip->Kind == K::Paragraph) {
        // Lazy continuation of a paragraph.
        AddLineToTip();
        return;
    }
    CloseUnmatchedBlocks();
    if (FBlank && container->LastChild())
        container->LastChild()->SetLastLineBlank(true);
    const bool lastLineBlank =
        FBlank &&
        !(IsFencedLeaf(*container) || container->Kind == K::BlockQuote ||
          (container->Kind == K::ListItem && !container->HasLiveChildren() && container->StartLine == FLineNumber));
    // The container is the tip here, so the open blocks are exactly the container and its ancestors. The
    // line marks them all at once; a block takes the mark of the last line when it closes. Walking up to
    // the root instead would cost every line of a deep staircase its nesting depth once more.
    if (container != FTip)
        throw EMarkdownError(FormatText("Open block below the container of line %d", {int64_t(FLineNumber)}));
    ++FOpenBlockMarks;
    FOpenBlocksLastLineBlank = lastLineBlank;

    switch (container->Kind) {
    case K::Paragraph:
    case K::CodeBlock:
    case K::Table:
    case K::Math:
        AddLineToTip();
        return;
    case K::HtmlBlock:
        AddLineToTip();
        // No end marker holds a space or tab: a partly consumed tab can stand as it is.
        if (FHtmlScanner.EndsOnSameLine(container->HtmlKind, FScanner.TextFrom(FScanner.Offset())))
            CloseBlock(container);
        return;
    default:
        break;
    }
    if (!FScanner.IsBlank()) {
        AddBlock(K::Paragraph);
        FScanner.AdvanceNextNonSpace();
        AddLineToTip();
    }
}

void TBlockParser::CloseUnmatchedBlocks() {
    if (FAllClosed)
        return;
    // The line's blocks are yet to start: the tip is still the one the line began with.
    while (FOldTip && FOldTip != FLastMatchedContainer) {
        CloseBlock(FOldTip);
        FOldTip = FTip;
    }
    FAllClosed = true;
}

TStagingBlock* TBlockParser::AddBlock(TMarkdownNodeKind kind) {
    while (!CanContain(FTip->Kind, kind))
        CloseBlock(FTip);
    TStagingBlock* block = TStagingBlock::Create(FStagingPool, kind);
    block->StartLine = FLineNumber;
    block->MarksBeforeOpen = FOpenBlockMarks;
    block->StartOffset = FLineStartOffset;
    block->EndOffset = FLineEndOffset;
    FTip->AppendChild(block);
    FOpenBlocks.push_back(block);
    FTip = block;
    return block;
}

void TBlockParser::AddLineToTip() {
    TStagingLeafBlock& tip = FTip->AsLeaf();
    QString& content = tip.Content;
    const bool exact = !FScanner.PartiallyConsumedTab() || FScanner.Offset() > FScanner.Length();
    const int contentStart = static_cast<int>(tip.IsTextDeferred ? DeferredTextSize(tip) : content.size()) + 1;
    const int sourceStart = exact ? FLineStartOffset + FScanner.Offset() - 1 : 0;
    tip.SourceMap.AddLine(FStagingPool, contentStart, sourceStart);
    tip.EndOffset = FLineEndOffset;
    if (exact && ((!tip.IsTextDeferred && TryAppendSourceRun(content, sourceStart)) || TryDeferText(tip, sourceStart)))
        return;
    TextOf(tip);
    // A slice of the source moves to a buffer of its own first: grown in place it would take the capacity
    // of the whole source.
    if (FSharedSource && content.data_ptr().d && content.data_ptr().d == FSharedSource->data_ptr().d)
        content = QString(content.constData(), content.size());
    if (exact) {
        // The rest of the line is a slice of it: appended without a copy of its own.
        if (FScanner.Offset() <= FScanner.Length())
            content += QStringView(FScanner.Line()).mid(FScanner.Offset() - 1);
    } else {
        content += FScanner.RestOfLine();
    }
    content += u'\n';
}

bool TBlockParser::TryDeferText(TStagingLeafBlock& tip, int sourceStart) const {
    // A paragraph's lines under container prefixes are runs of the source that the map tells apart: the
    // text is left there, as KeepText leaves it, and read back when it is needed (TextOf).
    if (!FSharedSource || tip.Kind != K::Paragraph)
        return false;
    QString& text = tip.Content;
    const qsizetype end = FLineEndOffset - 1;
    if (!text.isEmpty() && text.data_ptr().d != FSharedSource->data_ptr().d)
        return false; // text of its own
    const qsizetype start = text.isEmpty() ? sourceStart - 1 : text.constData() - FSharedSource->constData();
    if (end <= start || end > FSharedSource->size())
        return false;
    if (tip.IsTextDeferred) {
        text.data_ptr().size = end - start;
        return true;
    }
    text = SharedSlice(*FSharedSource, start, end - start);
    tip.IsTextDeferred = true;
    return true;
}

QString& TBlockParser::TextOf(TStagingLeafBlock& leaf) const {
    if (leaf.IsTextDeferred) {
        leaf.Content = DeferredText(leaf);
        leaf.IsTextDeferred = false;
    }
    return leaf.Content;
}

QString TBlockParser::LineText(QStringView part) const {
    // The lines are views into the source.
    if (part.isEmpty())
        return {};
    if (!FSharedSource)
        return part.toString();
    return SharedSlice(*FSharedSource, part.data() - FSharedSource->constData(), part.size());
}

bool TBlockParser::TryAppendSourceRun(QString& content, int sourceStart) const {
    // The rest of the current line and its LF, when they stand in the shared source just so: content that
    // grows line by line as one run of the source stays a slice of it, and a block's text is not held twice.
    const int lineFeed = FLineEndOffset;
    if (!FSharedSource || sourceStart <= 0 || sourceStart > lineFeed || lineFeed > FSharedSource->size() ||
        FSharedSource->at(lineFeed - 1) != u'\n')
        return false;
    // The scanner's line is a view of the source; the rest of it must be the very characters at sourceStart.
    if (FScanner.Offset() <= FScanner.Length() &&
        FScanner.Line().constData() + FScanner.Offset() - 1 != FSharedSource->constData() + sourceStart - 1)
        return false;
    const qsizetype length = lineFeed - sourceStart + 1;
    if (content.isEmpty()) {
        content = SharedSlice(*FSharedSource, sourceStart - 1, length);
        return true;
    }
    // Content that ends where the run starts grows over it; a slice of the run would be taken and let go
    // again for every line.
    QString::DataPointer& data = content.data_ptr();
    if (data.d != FSharedSource->data_ptr().d ||
        data.data() + data.size != FSharedSource->data_ptr().data() + sourceStart - 1)
        return false;
    data.size += length;
    return true;
}

void TBlockParser::CloseBlock(TStagingBlock* block) {
    // Blocks close from the tip up.
    if (block != FTip)
        throw EMarkdownError(FormatText("Closing a block above the tip at line %d", {int64_t(FLineNumber)}));
    ++FBlocksVisited;
    block->IsOpen = false;
    if (block->MarksBeforeOpen < FOpenBlockMarks)
        block->LastLineBlank = FOpenBlocksLastLineBlank;
    if (const TStagingBlock* last = block->LastChild(); last && last->EndOffset > block->EndOffset)
        block->EndOffset = last->EndOffset;
    bool remove = false;
    FinalizeBlock(*block, remove);
    const TStagingBlock* last = block->LastChild();
    block->EndsWithBlankLine =
        ((block->Kind == K::List || block->Kind == K::ListItem) && last && last->EndsWithBlankLine) ||
        block->LastLineBlank;
    FOpenBlocks.pop_back();
    TStagingBlock* parent = FOpenBlocks.empty() ? nullptr : FOpenBlocks.back();
    FTip = parent;
    if (remove && parent) {
        parent->RemoveChild(*block);
        block->AsLeaf().Content.clear();
        block->IsTextDeferred = false;
        block->AsLeaf().SourceMap.Clear();
        if (FOldTip == block)
            FOldTip = parent;
        if (FLastMatchedContainer == block)
            FLastMatchedContainer = parent;
    } else if (block->HasText()) {
        KeepText(block->AsLeaf());
    }
}

void TBlockParser::KeepText(TStagingLeafBlock& leaf) const {
    QString& text = leaf.Content;
    if (FSharedSource && text.data_ptr().d == FSharedSource->data_ptr().d)
        return; // a slice of the source
    // Text made of the source's own lines, less what their containers took, is read from the source again
    // when its inlines are parsed: only what marks where the last line ends stays, a slice of the source.
    const std::span<const TLineOrigin> lines = leaf.SourceMap.Origins();
    if (FSharedSource && (leaf.Kind == K::Paragraph || leaf.Kind == K::Heading) && !lines.empty() &&
        lines.front().ContentStart == 1 &&
        std::all_of(lines.begin(), lines.end(), [](const TLineOrigin& origin) { return origin.SourceStart > 0; }) &&
        text.endsWith(u'\n')) {
        const qsizetype start = lines.front().SourceStart - 1;
        const qsizetype end = lines.back().SourceStart - 1 + text.size() - lines.back().ContentStart;
        if (start < end && end <= FSharedSource->size()) {
            text = SharedSlice(*FSharedSource, start, end - start);
            leaf.IsTextDeferred = true;
            return;
        }
    }
    // Other text of its own gives back the room that growing it line by line left over.
    text.squeeze();
}

qsizetype TBlockParser::DeferredTextSize(const TStagingLeafBlock& leaf) const {
    // The text up to the last origin, the last line from it, and an LF.
    const TLineOrigin& last = leaf.SourceMap.Origins().back();
    const qsizetype end = leaf.Content.constData() + leaf.Content.size() - FSharedSource->constData();
    return last.ContentStart - 1 + end - (last.SourceStart - 1) + 1;
}

QString TBlockParser::DeferredText(const TStagingLeafBlock& leaf) const {
    // Each line origin starts a run of the source that the text has as it stands, up to the next origin;
    // the last run ends where the last line does, and the text with an LF after it. The runs' line breaks
    // are LFs in the text: a line holds no CR of its own.
    const std::span<const TLineOrigin> lines = leaf.SourceMap.Origins();
    const auto* source = reinterpret_cast<const char16_t*>(FSharedSource->constData());
    const qsizetype end = leaf.Content.constData() + leaf.Content.size() - FSharedSource->constData();
    QString text(DeferredTextSize(leaf), Qt::Uninitialized);
    auto* const first = reinterpret_cast<char16_t*>(text.data());
    char16_t* out = first;
    for (size_t i = 0; i < lines.size(); ++i) {
        const qsizetype from = lines[i].SourceStart - 1;
        const qsizetype length = i + 1 < lines.size() ? lines[i + 1].ContentStart - lines[i].ContentStart : end - from;
        out = std::copy(source + from, source + from + length, out);
    }
    *out = u'\n';
    for (qsizetype at = FindChar(text, 0, u'\r'); at < text.size(); at = FindChar(text, at + 1, u'\r'))
        first[at] = u'\n';
    return text;
}

void TBlockParser::FinalizeBlock(TStagingBlock& block, bool& removeBlock) {
    switch (block.Kind) {
    case K::Paragraph: {
        TStagingLeafBlock& paragraph = block.AsLeaf();
        StripReferenceDefinitions(paragraph);
        if (paragraph.HadStrippedReferences) {
            bool onlyWhitespace = true;
            for (QChar c : std::as_const(TextOf(paragraph)))
                if (!TMarkdownUnescape::IsMarkdownWhitespace(c)) {
                    onlyWhitespace = false;
                    break;
                }
            removeBlock = onlyWhitespace;
        }
        break;
    }
    case K::CodeBlock:
    case K::Math: {
        // The literal takes the place of the lines it is made of.
        TStagingCodeBlock& code = block.AsCode();
        const QString& content = code.Content;
        QString literal;
        if (code.IsFenced) {
            // Mostly the info string and the literal are the source's own characters: they are taken as views
            // of the lines and shared with the source, with no copy of their own.
            const qsizetype firstBreak = content.indexOf(u'\n');
            const QStringView firstLine = QStringView(content).left(firstBreak < 0 ? content.size() : firstBreak);
            if (code.Kind != K::Math) {
                const QStringView trimmed = TrimmedViewBy(firstLine, [](QChar c) { return IsSpaceOrTab(c); });
                code.InfoString = TMarkdownUnescape::Unescape(trimmed.toString());
                const int at = static_cast<int>(trimmed.data() - content.constData());
                if (QString shared; TryShareSource(code.InfoString, code.SourceMap.SourceOffsetOf(at + 1), shared))
                    code.InfoString = shared;
            }
            if (firstBreak >= 0) {
                QStringView rest = QStringView(content).mid(firstBreak + 1);
                while (code.Kind == K::Math && rest.endsWith(u'\n'))
                    rest.chop(1);
                if (!TryShareSource(rest, code.SourceMap.SourceOffsetOf(static_cast<int>(firstBreak) + 2), literal))
                    literal = rest.toString();
            }
        } else {
            literal = TrimTrailingBlankLines(code.Content) + u'\n';
        }
        code.Content = std::move(literal);
        code.SourceMap.Clear();
        break;
    }
    case K::HtmlBlock: {
        // Blank lines inside a block that only its end marker closes belong to it, also when the end of the
        // document or of its container ends it first. The literal's lines are joined by LF; it ends with one
        // more LF only when its last line is blank, so that the writers keep that line.
        TStagingLeafBlock& html = block.AsLeaf();
        const QString& content = html.Content;
        const bool keepsLastLine = content.endsWith(u"\n\n") || !content.endsWith(u'\n');
        const QStringView view = keepsLastLine ? QStringView(content) : QStringView(content).chopped(1);
        QString literal;
        if (!TryShareSource(view, html.SourceMap.SourceOffsetOf(1), literal))
            literal = keepsLastLine ? content : view.toString();
        html.Content = std::move(literal);
        html.SourceMap.Clear();
        break;
    }
    case K::List: {
        // Any item but the last, or any block of an item but the last block of the last item, that ends
        // with a blank line makes the list loose. Removed blocks (paragraphs of only link reference
        // definitions) still count as blocks here.
        bool loose = false;
        const TStagingBlock* lastItem = block.LastChild();
        for (const TStagingBlock* item = block.FirstChild(); item && !loose; item = block.ChildAfter(*item)) {
            ++FBlocksVisited;
            if (item->EndsWithBlankLine && item != lastItem) {
                loose = true;
                break;
            }
            const TStagingBlock* lastChild = item->LastChild();
            for (const TStagingBlock* child = item->FirstChild(); child; child = item->ChildAfter(*child)) {
                ++FBlocksVisited;
                if (child->EndsWithBlankLine && (item != lastItem || child != lastChild)) {
                    loose = true;
                    break;
                }
            }
        }
        block.AsList().ListData.IsTight = !loose;
        break;
    }
    default:
        break;
    }
}

void TBlockParser::StripReferenceDefinitions(TStagingLeafBlock& block) {
    // Only text that starts with "[" is read back from the source to look for definitions.
    if (block.IsTextDeferred && FSharedSource->at(block.SourceMap.Origins().front().SourceStart - 1) != u'[')
        return;
    TextOf(block);
    int position = 1;
    const int length = static_cast<int>(block.Content.size());
    while (position <= length && block.Content.at(position - 1) == u'[') {
        int consumed = 0;
        if (!FReferenceParser.TryConsumeReference(block.Content, position, *FActiveReferences, consumed) ||
            consumed <= 0)
            break;
        position += consumed;
    }
    if (position == 1)
        return;
    block.HadStrippedReferences = true;
    block.SourceMap.DropLeading(position - 1);
    block.Content = block.Content.mid(position - 1);
}

// --- Block starts ---

TMarkdownBlockStart TBlockParser::TryCoreStart(TCommonMarkBlockKind kind) {
    switch (kind) {
    case TCommonMarkBlockKind::BlockQuote:
        return StartBlockQuote();
    case TCommonMarkBlockKind::AtxHeading:
        return StartAtxHeading();
    case TCommonMarkBlockKind::FencedCode:
        return StartFencedCode();
    case TCommonMarkBlockKind::HtmlBlock:
        return StartHtmlBlock();
    case TCommonMarkBlockKind::SetextHeading:
        return StartSetextHeading();
    case TCommonMarkBlockKind::ThematicBreak:
        return StartThematicBreak();
    case TCommonMarkBlockKind::ListItem:
        return StartListItem();
    case TCommonMarkBlockKind::IndentedCode:
        return StartIndentedCode();
    }
    throw EMarkdownError(FormatText("Unhandled block kind: %d", {static_cast<int64_t>(kind)}));
}

TMarkdownBlockStart TBlockParser::StartBlockQuote() {
    if (FScanner.Indent() >= 4 || FScanner.NextChar() != u'>')
        return TMarkdownBlockStart::NoMatch;
    FScanner.AdvanceNextNonSpace();
    FScanner.AdvanceOffset(1, false);
    if (IsSpaceOrTab(FScanner.CharAt(FScanner.Offset())))
        FScanner.AdvanceOffset(1, true);
    CloseUnmatchedBlocks();
    AddBlock(K::BlockQuote);
    return TMarkdownBlockStart::Container;
}

TMarkdownBlockStart TBlockParser::StartAtxHeading() {
    if (FScanner.Indent() >= 4 || FScanner.NextChar() != u'#')
        return TMarkdownBlockStart::NoMatch;
    int index = FScanner.NextNonSpaceIndex();
    int level = 0;
    while (FScanner.CharAt(index) == u'#') {
        ++index;
        ++level;
    }
    const QChar after = FScanner.CharAt(index);
    if (level > 6 || !(after.isNull() || IsSpaceOrTab(after)))
        return TMarkdownBlockStart::NoMatch;
    int contentStart = index;
    while (IsSpaceOrTab(FScanner.CharAt(contentStart)))
        ++contentStart;
    const auto isSpaceOrTab = [](QChar c) { return IsSpaceOrTab(c); };
    QStringView content = TrimmedViewBy(FScanner.TextFrom(contentStart), isSpaceOrTab);
    // A closing run of '#' counts only when the whole content is '#' or a space or tab precedes it.
    qsizetype runStart = content.size();
    while (runStart > 0 && content[runStart - 1] == u'#')
        --runStart;
    if (runStart < content.size()) {
        if (runStart == 0)
            content = {};
        else if (IsSpaceOrTab(content[runStart - 1]))
            content = TrimmedViewBy(content.left(runStart), isSpaceOrTab);
    }
    CloseUnmatchedBlocks();
    TStagingLeafBlock& heading = AddBlock(K::Heading)->AsLeaf();
    heading.HeadingLevel = static_cast<uint8_t>(level);
    heading.SourceMap.AddLine(FStagingPool, 1, FLineStartOffset + contentStart - 1);
    heading.Content = LineText(content);
    FScanner.AdvanceToLineEnd();
    return TMarkdownBlockStart::Leaf;
}

TMarkdownBlockStart TBlockParser::StartFencedCode() {
    const QChar fence = FScanner.NextChar();
    if (FScanner.Indent() >= 4 || (fence != u'`' && fence != u'~'))
        return TMarkdownBlockStart::NoMatch;
    int index = FScanner.NextNonSpaceIndex();
    int run = 0;
    while (FScanner.CharAt(index) == fence) {
        ++index;
        ++run;
    }
    if (run < 3)
        return TMarkdownBlockStart::NoMatch;
    if (fence == u'`' && FScanner.TextFrom(index).contains(u'`'))
        return TMarkdownBlockStart::NoMatch;
    const int indent = FScanner.Indent();
    CloseUnmatchedBlocks();
    TStagingCodeBlock& code = AddBlock(K::CodeBlock)->AsCode();
    code.IsFenced = true;
    code.FenceChar = fence;
    code.FenceLength = run;
    code.FenceOffset = static_cast<uint8_t>(indent);
    FScanner.AdvanceNextNonSpace();
    FScanner.AdvanceOffset(run, false);
    return TMarkdownBlockStart::Leaf;
}

TMarkdownBlockStart TBlockParser::StartHtmlBlock() {
    if (FScanner.Indent() >= 4 || FScanner.NextChar() != u'<')
        return TMarkdownBlockStart::NoMatch;
    const bool lazyParagraph = !FAllClosed && !FBlank && FTip->Kind == K::Paragraph;
    const bool allowCompleteTag = FStartContainer->Kind != K::Paragraph && !lazyParagraph;
    THtmlBlockKind kind;
    if (!FHtmlScanner.TryMatchStart(FScanner.TextFrom(FScanner.NextNonSpaceIndex()), allowCompleteTag, kind))
        return TMarkdownBlockStart::NoMatch;
    CloseUnmatchedBlocks();
    TStagingBlock* html = AddBlock(K::HtmlBlock);
    html->HtmlKind = kind;
    return TMarkdownBlockStart::Leaf;
}

TMarkdownBlockStart TBlockParser::StartSetextHeading() {
    if (FScanner.Indent() >= 4 || FStartContainer->Kind != K::Paragraph)
        return TMarkdownBlockStart::NoMatch;
    const QChar marker = FScanner.NextChar();
    if (marker != u'=' && marker != u'-')
        return TMarkdownBlockStart::NoMatch;
    int index = FScanner.NextNonSpaceIndex();
    while (FScanner.CharAt(index) == marker)
        ++index;
    if (!FScanner.IsBlankFrom(index))
        return TMarkdownBlockStart::NoMatch;
    CloseUnmatchedBlocks();
    TStagingLeafBlock& paragraph = FStartContainer->AsLeaf();
    StripReferenceDefinitions(paragraph);
    bool empty = true;
    for (QChar c : std::as_const(TextOf(paragraph)))
        if (!TMarkdownUnescape::IsMarkdownWhitespace(c)) {
            empty = false;
            break;
        }
    if (empty)
        return TMarkdownBlockStart::NoMatch;
    paragraph.Kind = K::Heading;
    paragraph.HeadingLevel = marker == u'=' ? 1 : 2;
    FScanner.AdvanceToLineEnd();
    return TMarkdownBlockStart::Leaf;
}

bool TBlockParser::IsThematicBreakAt() {
    const QChar marker = FScanner.NextChar();
    if (FThematicBreakScan.Marker != marker) {
        // Scanned once per line and marker, however many containers ask.
        FThematicBreakScan.Marker = marker;
        FThematicBreakScan.LastForeignIndex = 0;
        for (int i = FScanner.Length(); i >= 1; --i) {
            ++FCharactersScanned;
            const QChar c = FScanner.CharAt(i);
            if (c != marker && !IsSpaceOrTab(c)) {
                FThematicBreakScan.LastForeignIndex = i;
                break;
            }
        }
    }
    if (FThematicBreakScan.LastForeignIndex >= FScanner.NextNonSpaceIndex())
        return false;
    int count = 0;
    for (int i = FScanner.NextNonSpaceIndex(); i <= FScanner.Length() && count < 3; ++i)
        if (FScanner.CharAt(i) == marker)
            ++count;
    return count >= 3;
}

TMarkdownBlockStart TBlockParser::StartThematicBreak() {
    const QChar marker = FScanner.NextChar();
    if (FScanner.Indent() >= 4 || (marker != u'*' && marker != u'-' && marker != u'_') || !IsThematicBreakAt())
        return TMarkdownBlockStart::NoMatch;
    CloseUnmatchedBlocks();
    AddBlock(K::ThematicBreak);
    FScanner.AdvanceToLineEnd();
    return TMarkdownBlockStart::Leaf;
}

bool TBlockParser::ParseListMarker(TListData& data, int& markerWidth) {
    const int start = FScanner.NextNonSpaceIndex();
    const QChar first = FScanner.CharAt(start);
    int after = start;
    if (first == u'*' || first == u'+' || first == u'-') {
        data.IsOrdered = false;
        data.BulletChar = first;
        after = start + 1;
    } else {
        int number = 0;
        int digits = 0;
        while (digits < 10 && FScanner.CharAt(start + digits).unicode() >= u'0' &&
               FScanner.CharAt(start + digits).unicode() <= u'9') {
            // A tenth digit only rejects the marker; adding it to number would overflow int.
            if (digits < 9)
                number = number * 10 + (FScanner.CharAt(start + digits).unicode() - u'0');
            ++digits;
        }
        if (digits == 0 || digits > 9)
            return false;
        const QChar delimiter = FScanner.CharAt(start + digits);
        if (delimiter != u'.' && delimiter != u')')
            return false;
        data.IsOrdered = true;
        data.StartNumber = number;
        data.Delimiter = delimiter;
        after = start + digits + 1;
    }
    const QChar next = FScanner.CharAt(after);
    if (!(next.isNull() || IsSpaceOrTab(next)))
        return false;
    if (FStartContainer->Kind == K::Paragraph) {
        if (FScanner.IsBlankFrom(after))
            return false;
        if (data.IsOrdered && data.StartNumber != 1)
            return false;
    }
    markerWidth = after - start;
    return true;
}

TMarkdownBlockStart TBlockParser::StartListItem() {
    if (FScanner.Indent() >= 4)
        return TMarkdownBlockStart::NoMatch;
    TListData data;
    int markerWidth = 0;
    if (!ParseListMarker(data, markerWidth))
        return TMarkdownBlockStart::NoMatch;
    data.MarkerOffset = static_cast<uint8_t>(FScanner.Indent());
    FScanner.AdvanceNextNonSpace();
    FScanner.AdvanceOffset(markerWidth, true);

    const TLineScannerState afterMarker = FScanner.SaveState();
    const int startColumn = FScanner.Column();
    do {
        FScanner.AdvanceOffset(1, true);
    } while (FScanner.Column() - startColumn < 5 && IsSpaceOrTab(FScanner.CharAt(FScanner.Offset())));
    const bool blankItem = FScanner.Offset() > FScanner.Length();
    const int spaces = FScanner.Column() - startColumn;
    if (spaces >= 5 || spaces < 1 || blankItem) {
        data.Padding = static_cast<uint8_t>(markerWidth + 1);
        FScanner.RestoreState(afterMarker);
        if (IsSpaceOrTab(FScanner.CharAt(FScanner.Offset())))
            FScanner.AdvanceOffset(1, true);
    } else {
        data.Padding = static_cast<uint8_t>(markerWidth + spaces);
    }

    CloseUnmatchedBlocks();
    if (FTip->Kind != K::List || !FTip->AsList().ListData.MatchesKind(data))
        AddBlock(K::List)->AsList().ListData = data;
    AddBlock(K::ListItem)->AsList().ListData = data;
    return TMarkdownBlockStart::Container;
}

TMarkdownBlockStart TBlockParser::StartIndentedCode() {
    if (FScanner.Indent() < 4 || FTip->Kind == K::Paragraph || FBlank)
        return TMarkdownBlockStart::NoMatch;
    FScanner.AdvanceOffset(4, true);
    CloseUnmatchedBlocks();
    AddBlock(K::CodeBlock);
    return TMarkdownBlockStart::Leaf;
}

// --- Tables and math blocks ---

QStringList SplitTableRow(const QString& row) {
    // Cells are cut from the row as they stand; only a cell with an escaped pipe is rebuilt.
    const auto isSpaceOrTab = [](QChar c) { return IsSpaceOrTab(c); };
    const QStringView trimmed = TrimmedViewBy(row, isSpaceOrTab);
    QStringList cells;
    qsizetype i = trimmed.startsWith(u'|') ? 1 : 0;
    qsizetype cellStart = i;
    bool endedByPipe = i == 1;
    bool escapedPipe = false;
    const auto addCell = [&](qsizetype end) {
        const QStringView raw = trimmed.mid(cellStart, end - cellStart);
        if (!escapedPipe) {
            cells.append(TrimmedViewBy(raw, isSpaceOrTab).toString());
            return;
        }
        QString cell;
        cell.reserve(raw.size());
        for (qsizetype at = 0; at < raw.size(); ++at) {
            if (raw[at] == u'\\' && at + 1 < raw.size()) {
                if (raw[at + 1] != u'|')
                    cell += raw[at];
                ++at;
            }
            cell += raw[at];
        }
        cells.append(TrimSpacesAndTabs(cell));
    };
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c == u'\\' && i + 1 < trimmed.size()) {
            escapedPipe = escapedPipe || trimmed[i + 1] == u'|';
            ++i;
            endedByPipe = false;
        } else if (c == u'|') {
            addCell(i);
            cellStart = i + 1;
            escapedPipe = false;
            endedByPipe = true;
        } else {
            endedByPipe = false;
        }
    }
    if (!endedByPipe)
        addCell(trimmed.size());
    return cells;
}

namespace {

bool ParseAlignmentCell(const QString& cell, TMarkdownTableColumnAlignment& alignment) {
    const bool left = cell.startsWith(u':');
    const bool right = cell.size() > 1 && cell.endsWith(u':');
    const qsizetype first = left ? 1 : 0;
    const qsizetype last = cell.size() - (right ? 1 : 0);
    if (last <= first)
        return false;
    for (qsizetype i = first; i < last; ++i)
        if (cell.at(i) != u'-')
            return false;
    using A = TMarkdownTableColumnAlignment;
    alignment = left && right ? A::Center : right ? A::Right : left ? A::Left : A::None;
    return true;
}

} // namespace

bool TBlockParser::IsMathFenceAt() const {
    int index = FScanner.NextNonSpaceIndex();
    int run = 0;
    while (FScanner.CharAt(index) == u'$') {
        ++index;
        ++run;
    }
    return run == 2 && FScanner.IsBlankFrom(index);
}

// A table ends at a line that would start a quote, heading, break, fence, HTML block, math block or list item.
bool TBlockParser::EndsTable() {
    if (FScanner.Indent() >= 4)
        return false;
    const QChar next = FScanner.NextChar();
    const int start = FScanner.NextNonSpaceIndex();
    auto followedByBlank = [this](int index) {
        const QChar c = FScanner.CharAt(index);
        return c.isNull() || IsSpaceOrTab(c);
    };
    if (next == u'>')
        return true;
    if (next == u'#') {
        int index = start;
        while (FScanner.CharAt(index) == u'#')
            ++index;
        if (index - start <= 6 && followedByBlank(index))
            return true;
    }
    if ((next == u'*' || next == u'-' || next == u'_') && IsThematicBreakAt())
        return true;
    if (next == u'`' || next == u'~') {
        int index = start;
        while (FScanner.CharAt(index) == next)
            ++index;
        if (index - start >= 3 && !(next == u'`' && FScanner.TextFrom(index).contains(u'`')))
            return true;
    }
    if (next == u'$' && FMathEnabled && IsMathFenceAt())
        return true;
    // A table is no paragraph: a complete tag alone on its line starts a block after it too.
    if (THtmlBlockKind kind; next == u'<' && FHtmlScanner.TryMatchStart(FScanner.TextFrom(start), true, kind))
        return true;
    if (next == u'*' || next == u'+' || next == u'-')
        return followedByBlank(start + 1);
    int digits = 0;
    while (digits < 10 && FScanner.CharAt(start + digits).unicode() >= u'0' &&
           FScanner.CharAt(start + digits).unicode() <= u'9')
        ++digits;
    const QChar delimiter = FScanner.CharAt(start + digits);
    return digits >= 1 && digits <= 9 && (delimiter == u'.' || delimiter == u')') &&
           followedByBlank(start + digits + 1);
}

TMarkdownBlockStart TBlockParser::TryTableStart() {
    if (FScanner.Indent() >= 4 || FStartContainer->Kind != K::Paragraph)
        return TMarkdownBlockStart::NoMatch;
    TStagingLeafBlock& paragraph = FStartContainer->AsLeaf();
    const QStringList delimiterCells = SplitTableRow(FScanner.TextFrom(FScanner.NextNonSpaceIndex()).toString());
    if (delimiterCells.isEmpty())
        return TMarkdownBlockStart::NoMatch;
    std::vector<TMarkdownTableColumnAlignment> alignments;
    alignments.reserve(static_cast<size_t>(delimiterCells.size()));
    for (const QString& cell : delimiterCells) {
        TMarkdownTableColumnAlignment alignment;
        if (!ParseAlignmentCell(cell, alignment))
            return TMarkdownBlockStart::NoMatch;
        alignments.push_back(alignment);
    }
    // The paragraph's last line is the header row when it has as many cells.
    const QString& content = TextOf(paragraph);
    const qsizetype headerStart = content.size() < 2 ? 0 : content.lastIndexOf(u'\n', content.size() - 2) + 1;
    if (content.size() < 2 ||
        SplitTableRow(content.mid(headerStart, content.size() - 1 - headerStart)).size() != delimiterCells.size())
        return TMarkdownBlockStart::NoMatch;
    CloseUnmatchedBlocks();
    TStagingBlock* parent = FOpenBlocks[FOpenBlocks.size() - 2];
    TStagingTableBlock* table = nullptr;
    if (headerStart == 0) {
        // A table block takes the paragraph's lines and its place as the tip; the paragraph stays behind,
        // empty and removed, as one of only reference definitions would.
        table = TStagingBlock::CreateTable(FStagingPool, std::move(paragraph), std::move(alignments));
        paragraph.IsOpen = false;
        parent->RemoveChild(paragraph);
        FOpenBlocks.pop_back();
    } else {
        // The lines before the header stay a paragraph, which ends with the line before the header's; that
        // line is the one before the delimiter row's, as a paragraph's lines follow each other.
        table = static_cast<TStagingTableBlock*>(TStagingBlock::Create(FStagingPool, K::Table));
        table->Alignments = std::move(alignments);
        table->Content = content.mid(headerStart);
        table->SourceMap.AddLine(FStagingPool, 1,
                                 paragraph.SourceMap.SourceOffsetOf(static_cast<int>(headerStart) + 1));
        table->StartLine = FLineNumber - 1;
        table->HeaderFromParagraph = true;
        table->MarksBeforeOpen = FOpenBlockMarks;
        table->StartOffset = FPreviousLineStartOffset;
        table->EndOffset = FPreviousLineEndOffset;
        paragraph.Content.truncate(headerStart);
        paragraph.SourceMap.DropFrom(static_cast<int>(headerStart) + 1);
        paragraph.EndOffset = FSecondLastLineEndOffset;
        CloseBlock(&paragraph);
    }
    parent->AppendChild(table);
    FOpenBlocks.push_back(table);
    FTip = FOldTip = FLastMatchedContainer = FStartContainer = table;
    FScanner.AdvanceToLineEnd();
    return TMarkdownBlockStart::Leaf;
}

TMarkdownBlockStart TBlockParser::TryMathStart() {
    if (FScanner.Indent() >= 4 || FScanner.NextChar() != u'$' || !IsMathFenceAt())
        return TMarkdownBlockStart::NoMatch;
    const int indent = FScanner.Indent();
    CloseUnmatchedBlocks();
    TStagingCodeBlock& math = AddBlock(K::Math)->AsCode();
    math.IsFenced = true;
    math.FenceChar = u'$';
    math.FenceLength = 2;
    math.FenceOffset = static_cast<uint8_t>(indent);
    FScanner.AdvanceToLineEnd();
    return TMarkdownBlockStart::Leaf;
}

// --- Tree building ---

TBlockParser::TStagedPiece TBlockParser::TakePiece(TStagingBlockChain& topLevel, int pieceUnits, int end) {
    TStagedPiece piece;
    // Top-level blocks one at a time: a piece ends after the block that makes it pieceUnits long.
    while (!topLevel.IsEmpty() && (pieceUnits == 0 || piece.End - piece.Start < pieceUnits)) {
        std::unique_ptr<TStagingBlock> top = topLevel.TakeFirst();
        if (top->Removed || top->StartOffset >= end)
            continue;
        if (piece.Blocks.empty())
            piece.Start = top->StartOffset;
        piece.End = top->EndOffset;
        piece.Blocks.push_back(std::move(top));
    }
    return piece;
}

void TBlockParser::BuildBlock(std::unique_ptr<TStagingBlock> top, TMarkdownAstNode& document, TPieceWork& work) const {
    // The stack takes each staging block over from its parent, so that a block is freed as soon as its
    // node is built and the staging tree and the document never both exist whole.
    using TBuildFrame = TPieceWork::TBuildFrame;
    std::vector<TBuildFrame>& stack = work.FBuildStack;
    stack.push_back({std::move(top), &document});
    while (!stack.empty()) {
        const TBuildFrame frame = std::move(stack.back());
        stack.pop_back();
        ++work.FBlocksVisited;
        TStagingBlock& block = *frame.Block;
        IMarkdownNodePtr node = CreateNode(block);
        auto* astNode = AsAstNode(node);
        astNode->SetSegment(TMarkdownSegment::Create(block.StartOffset, block.EndOffset));
        frame.Parent->AddChild(node);
        if (block.Kind == K::Paragraph) {
            const bool firstInItem = frame.Parent->Kind() == K::ListItem && frame.Parent->ChildCount() == 1;
            ParseInlines(block, *astNode, firstInItem, work);
        } else if (block.Kind == K::Heading) {
            ParseInlines(block, *astNode, false, work);
        } else if (block.Kind == K::Table) {
            BuildTableRows(block, *astNode, work);
        }
        if (block.Kind == K::BlockQuote || block.Kind == K::List || block.Kind == K::ListItem) {
            const int kept = block.LiveChildCount();
            astNode->ReserveChildren(kept);
            // Room first: the taken children are owned by the chain until each has its frame.
            stack.reserve(stack.size() + static_cast<size_t>(kept));
            const size_t first = stack.size();
            for (TStagingBlockChain children = block.TakeChildren(); !children.IsEmpty();)
                if (std::unique_ptr<TStagingBlock> child = children.TakeFirst(); !child->Removed)
                    stack.push_back({std::move(child), astNode});
            // The first child on top.
            std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
        }
    }
}

void TBlockParser::BuildTree(int sourceLength, int pieceUnits, const TDocumentPieceSink& take) {
    TStagingBlockChain topLevel = FRoot->TakeChildren();
    FRoot.reset();
    do {
        TStagedPiece piece = TakePiece(topLevel, pieceUnits, std::numeric_limits<int>::max());
        if (pieceUnits == 0) {
            piece.Start = 1;
            piece.End = sourceLength + 1;
        } else if (piece.Blocks.empty()) {
            continue;
        }
        IMarkdownDocumentPtr document = BuildPiece(piece, FWork);
        if (topLevel.IsEmpty())
            FSharedSource = nullptr;
        take(std::move(document));
    } while (!topLevel.IsEmpty());
}

IMarkdownDocumentPtr TBlockParser::BuildPiece(TStagedPiece& piece, TPieceWork& work) const {
    // The nodes of one document come from one arena: no allocation of their own, and their memory goes
    // back in a few large pieces. Each node holds the arena; this reference is only for the build.
    const std::unique_ptr<TNodeArena, void (*)(TNodeArena*)> arena(TNodeArena::Create(),
                                                                   [](TNodeArena* held) { held->Release(); });
    // The literals cut from the source hold it through the arena, without a reference each.
    if (FSharedSource)
        arena->KeepBuffer(*FSharedSource);
    const TNodeArenaScope scope(arena.get());
    auto document = MakeNode<TMarkdownDocumentNode>();
    document->ReserveChildren(static_cast<int>(piece.Blocks.size()));
    for (std::unique_ptr<TStagingBlock>& top : piece.Blocks)
        BuildBlock(std::move(top), *document, work);
    piece.Blocks.clear();
    document->SetSegment(TMarkdownSegment::Create(piece.Start, piece.End));
    IMarkdownDocumentPtr built = std::move(document);
    for (const auto& processor : FConfiguration.DocumentProcessors())
        processor->Process(built);
    return built;
}

void TBlockParser::BeginRun(const QString& source, TLinkReferenceMap& references) {
    FSource = &source;
    // Text without a buffer of its own cannot be shared: slices of it would be copies, one per literal.
    BeginBlocks(references, source.data_ptr().d ? &source : nullptr);
}

void TBlockParser::ReadRun(int from, int to) {
    TLineReader reader(*FSource, from, to);
    TSourceLine line;
    while (reader.TryReadLine(line))
        ProcessLine(line);
}

bool TBlockParser::LastLineStartsTopLevelHeading(int from) const {
    return FOpenBlocks.size() == 2 && FTip && FTip->Kind == K::Heading && FTip->StartOffset == from + 1 &&
           FTip == FRoot->LastChild() && FLineStartOffset == from + 1;
}

void TBlockParser::EndRun(int end) {
    FRoot->EndOffset = end + 1;
    while (FTip)
        CloseBlock(FTip);
    FScanner.Reset(QString());
}

std::vector<TBlockParser::TStagedPiece> TBlockParser::CutPieces(int pieceUnits, int end) {
    std::vector<TStagedPiece> pieces;
    TStagingBlockChain topLevel = FRoot->TakeChildren();
    FRoot.reset();
    while (!topLevel.IsEmpty())
        if (TStagedPiece piece = TakePiece(topLevel, std::max(pieceUnits, 1), end + 1); !piece.Blocks.empty())
            pieces.push_back(std::move(piece));
    return pieces;
}

void TBlockParser::PrepareBuilds(TLinkReferenceMap& references, int linesBefore) {
    FActiveReferences = &references;
    FLineShift = linesBefore;
}

IMarkdownNodePtr TBlockParser::CreateNode(TStagingBlock& block) const {
    switch (block.Kind) {
    case K::Heading: {
        auto heading = MakeNode<TMarkdownHeadingNode>(block.HeadingLevel);
        heading->SetSourceLine(block.StartLine + FLineShift);
        return heading;
    }
    case K::CodeBlock: {
        const TStagingCodeBlock& code = block.AsCode();
        if (FMathEnabled && code.IsFenced && FirstWord(code.InfoString).compare(u"math", Qt::CaseInsensitive) == 0)
            return MakeNode<TMarkdownMathNode>(WithoutTrailingLineFeeds(code.Content), true);
        return MakeNode<TMarkdownCodeBlockNode>(code.Content, code.InfoString, code.IsFenced);
    }
    case K::List: {
        // A list starts with the item it was made for, and has that item's marker data.
        const TListData& list = block.AsList().ListData;
        return MakeNode<TMarkdownListNode>(list.IsOrdered, list.StartNumber, list.IsTight);
    }
    case K::HtmlBlock:
        return MakeNode<TMarkdownTextNode>(K::HtmlBlock, block.AsLeaf().Content);
    case K::Math:
        return MakeNode<TMarkdownMathNode>(block.AsCode().Content, true);
    default:
        return MakeNode<TMarkdownAstNode>(block.Kind);
    }
}

bool TBlockParser::TryShareSource(QStringView text, int sourceOffset, QString& shared) const {
    // Text that is a run of the source as it stands becomes a slice of the caller's buffer: the literals
    // then keep no copy of their own, and a caller that keeps its source holds the document's text once.
    if (!FSharedSource || sourceOffset <= 0 || text.isEmpty())
        return false;
    const qsizetype at = sourceOffset - 1;
    if (at + text.size() > FSharedSource->size())
        return false;
    // Mostly the text is those very characters already, a slice of the source: nothing to compare.
    const QStringView run = QStringView(*FSharedSource).mid(at, text.size());
    if (run.data() != text.data() && run != text)
        return false;
    shared = SharedSlice(*FSharedSource, at, text.size());
    return true;
}

void TBlockParser::ShareLiteralsWithSource(TMarkdownAstNode& node, const QString& text,
                                           const TMarkdownContentSourceMap& sourceMap, TPieceWork& work) const {
    const void* buffer = text.data_ptr().d;
    if (!FSharedSource || !buffer)
        return;
    std::vector<TMarkdownAstNode*>& stack = work.FShareStack;
    stack.assign(1, &node);
    while (!stack.empty()) {
        TMarkdownAstNode* current = stack.back();
        stack.pop_back();
        for (const IMarkdownNodePtr& child : current->Children())
            if (TMarkdownAstNode* inner = AsAstNode(child))
                stack.push_back(inner);
        TMarkdownTextNode* literalNode = current->AsTextNode();
        if (!literalNode || literalNode->LiteralBuffer() != buffer)
            continue;
        const QStringView literal = literalNode->LiteralView();
        const qsizetype index = literal.data() - text.constData();
        if (index < 0 || index + literal.size() > text.size())
            continue;
        if (QString shared; TryShareSource(literal, sourceMap.SourceOffsetOf(static_cast<int>(index) + 1), shared))
            literalNode->SetLiteral(shared);
    }
}

void TBlockParser::BuildTableRows(TStagingBlock& block, TMarkdownAstNode& table, TPieceWork& work) const {
    const TStagingTableBlock& staged = block.AsTable();
    const auto& alignments = staged.Alignments;
    const QStringList rows = staged.Content.split(u'\n', Qt::SkipEmptyParts);
    work.FInlines.SetTaskListCandidate(false);
    table.ReserveChildren(static_cast<int>(rows.size()));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        auto row = MakeNode<TMarkdownTableRowNode>(r == 0);
        row->ReserveChildren(static_cast<int>(alignments.size()));
        const QStringList cells = SplitTableRow(rows.at(r));
        for (size_t column = 0; column < alignments.size(); ++column) {
            auto cell = MakeNode<TMarkdownTableCellNode>(alignments[column]);
            const qsizetype index = static_cast<qsizetype>(column);
            if (index < cells.size()) {
                const QString& text = cells.at(index);
                qsizetype start = 0;
                qsizetype end = 0;
                TrimmedRange(text, &IsInlineTrimmed, start, end);
                work.FInlines.ParseInto(*cell, SharedSlice(text, start, end - start), *FActiveReferences, nullptr);
            }
            row->AddChild(cell);
        }
        table.AddChild(row);
    }
}

void TBlockParser::ParseInlines(TStagingBlock& block, TMarkdownAstNode& node, bool taskListCandidate,
                                TPieceWork& work) const {
    TStagingLeafBlock& leaf = block.AsLeaf();
    QString& content = leaf.Content;
    TextOf(leaf);
    qsizetype start = 0;
    qsizetype end = 0;
    TrimmedRange(content, &IsInlineTrimmed, start, end);
    leaf.SourceMap.DropLeading(static_cast<int>(start));
    leaf.SourceMap.CopyTo(work.FSourceMap);
    leaf.SourceMap.Clear();
    QString text;
    const bool shared =
        TryShareSource(QStringView(content).mid(start, end - start), work.FSourceMap.SourceOffsetOf(1), text);
    if (!shared) {
        // Literals that cannot share the source share this text: drop the room that growing it line by line
        // left over.
        content.squeeze();
        text = SharedSlice(content, start, end - start);
    }
    work.FInlines.SetTaskListCandidate(taskListCandidate);
    work.FInlines.ParseInto(node, text, *FActiveReferences, &work.FSourceMap);
    if (!shared)
        ShareLiteralsWithSource(node, text, work.FSourceMap, work);
    // Only the literals that share the text keep it from here on.
    content = QString();
}

// --- Starters ---

namespace {

TBlockParser* EngineOf(IMarkdownBlockParserContext& context) {
    // An exact type check: the context is almost always our own, and this runs for every trigger.
    auto* own = typeid(context) == typeid(TBlockParserContext) ? static_cast<TBlockParserContext*>(&context) : nullptr;
    return own ? &own->Parser() : nullptr;
}

} // namespace

TMarkdownBlockStart TCommonMarkBlockStarter::TryStart(IMarkdownBlockParserContext& context) {
    TBlockParser* engine = EngineOf(context);
    return engine ? engine->TryCoreStart(FKind) : TMarkdownBlockStart::NoMatch;
}

TMarkdownBlockStart TGfmTableBlockStarter::TryStart(IMarkdownBlockParserContext& context) {
    TBlockParser* engine = EngineOf(context);
    return engine ? engine->TryTableStart() : TMarkdownBlockStart::NoMatch;
}

TMarkdownBlockStart TMathBlockStarter::TryStart(IMarkdownBlockParserContext& context) {
    TBlockParser* engine = EngineOf(context);
    return engine ? engine->TryMathStart() : TMarkdownBlockStart::NoMatch;
}

} // namespace Lumora
