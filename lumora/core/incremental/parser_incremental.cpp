#include "lumora/core/incremental/parser_incremental.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"
#include "lumora/core/output/html_renderer.h"
#include "lumora/core/parser/parser_blocks.h"

namespace Lumora {

namespace {

// Frozen text is cut into segments of at least this many characters: fewer segments to serve and check.
constexpr qsizetype kSegmentLength = 4096;

// The length of the text's complete lines when a line break lies at or after from: up to the last LF, or the
// last CR that is not the final character (a CR at the end may still be followed by its LF); 0 when there is
// none there. Each character looked at counts in searched.
int CompleteLength(const QString& text, int from, int64_t& searched) {
    for (qsizetype i = text.size() - 1; i >= from; --i) {
        ++searched;
        const QChar c = text.at(i);
        if (c == u'\n' || (c == u'\r' && i != text.size() - 1))
            return static_cast<int>(i + 1);
    }
    return 0;
}

// A block's start moved back over the blanks before it on its line, so that a cut there keeps the
// block's indentation with it.
int LineStartOf(const QString& text, int offset) {
    while (offset > 1 && offset - 2 < text.size() && IsSpaceOrTab(text.at(offset - 2)))
        --offset;
    return offset;
}

// Chunks join the text as the facade's parse would see it.
QString WithoutNulls(const QString& text) {
    if (!text.contains(QChar(0)))
        return text;
    QString out = text;
    out.replace(QChar(0), QChar(0xFFFD));
    return out;
}

bool DefinesAny(const TLinkReferenceMap& map, const QStringList& labels) {
    for (const QString& label : labels)
        if (map.ContainsNormalizedLabel(label))
            return true;
    return false;
}

// Takes the capture target off the frozen map however the parse ends.
struct TCaptureGuard {
    TLinkReferenceMap& Map;
    ~TCaptureGuard() { Map.SetCaptureTarget(nullptr); }
};

} // namespace

TFrozenSegment::TFrozenSegment(const QString& source, const QString& baseHtml, const QStringList& missedLabels,
                               std::unique_ptr<TLinkReferenceMap> definitions)
    : FSource(source), FBaseHtml(baseHtml), FMissedLabels(missedLabels), FDefinitions(std::move(definitions)) {
    if (!FDefinitions)
        FDefinitions = std::make_unique<TLinkReferenceMap>();
}

void TFrozenSegment::Extend(const QString& source, const QString& html, const QStringList& missedLabels) {
    FSource += source;
    FBaseHtml += html;
    FMissedLabels += missedLabels;
    // The added blocks were rendered with the frozen definitions as they are now: a promotion for the
    // current version stays one with them added; an older one is made again when needed anyway.
    if (FPromotedVersion != 0) {
        FPromotedHtml += html;
        FPromotedMissedLabels += missedLabels;
    }
}

void TFrozenSegment::Promote(const QString& html, const QStringList& labels, int version) {
    FPromotedHtml = html;
    FPromotedMissedLabels = labels;
    FPromotedVersion = version;
}

IMarkdownIncrementalParserPtr TMarkdownIncrementalParser::CreateParser(const IMarkdownPipelinePtr& pipeline) {
    const auto provider = std::dynamic_pointer_cast<IMarkdownPipelineConfigurationProvider>(pipeline);
    if (!provider)
        throw EMarkdownError(QStringLiteral("Incremental parsing requires a pipeline that provides its configuration"));
    return std::make_shared<TStreamingIncrementalParser>(pipeline, provider->GetConfiguration());
}

TStreamingIncrementalParser::TStreamingIncrementalParser(const IMarkdownPipelinePtr& pipeline,
                                                         const TMarkdownPipelineConfiguration& configuration)
    : FPipeline(pipeline), FConfiguration(configuration) {}

TStreamingIncrementalParser::~TStreamingIncrementalParser() = default;

IMarkdownDocumentPtr TStreamingIncrementalParser::ParseWith(const QString& text, TLinkReferenceMap& references) {
    FParsedCharacters += text.size();
    TBlockParser parser(FConfiguration);
    return parser.Parse(text, references);
}

void TStreamingIncrementalParser::CopyDefinitions(const TLinkReferenceMap& from, TLinkReferenceMap& to) {
    FCopiedDefinitions += from.Count();
    from.CopyTo(to);
}

QString TStreamingIncrementalParser::Render(const IMarkdownDocumentPtr& document) const {
    return TMarkdownHtmlRenderer::RenderDocument(document, FConfiguration.RendererOptions(),
                                                 &FConfiguration.RendererHooks());
}

int TStreamingIncrementalParser::TotalLength() const {
    qsizetype total = FTail.size();
    for (const auto& segment : FSegments)
        total += segment->Source().size();
    return static_cast<int>(total);
}

QString TStreamingIncrementalParser::Text() const {
    QString text;
    text.reserve(TotalLength());
    for (const auto& segment : FSegments)
        text += segment->Source();
    return text + FTail;
}

void TStreamingIncrementalParser::Append(const QString& chunk) {
    if (chunk.isEmpty())
        return;
    FTail += WithoutNulls(chunk);
    ++FGeneration;
    TryFreeze();
}

void TStreamingIncrementalParser::TryFreeze() {
    for (;;) {
        // Only the text after the last search is searched: an incomplete line fed in small chunks is not
        // searched again at every append. A CR at the end is searched again, as its LF may follow.
        const int found =
            CompleteLength(FTail, std::max(FAnalyzedCompleteLength, FSearchedLength), FSearchedCharacters);
        FSearchedLength = static_cast<int>(FTail.size()) - (FTail.endsWith(u'\r') ? 1 : 0);
        if (found <= FAnalyzedCompleteLength)
            return;
        const int complete = found;
        // The block structure of the complete lines is read line by line as they come: everything but the
        // last top-level block is final, as a later line can extend or reinterpret only the last one.
        if (!FLines) {
            FLines = std::make_unique<TBlockParser>(FConfiguration);
            FLines->BeginLines();
            FAnalyzedCompleteLength = 0;
        }
        FLines->AddLines(FTail.mid(FAnalyzedCompleteLength, complete - FAnalyzedCompleteLength),
                         FAnalyzedCompleteLength + 1);
        FParsedCharacters += complete - FAnalyzedCompleteLength;
        FAnalyzedCompleteLength = complete;
        if (FLines->TopLevelBlockCount() < 2)
            return;
        std::vector<int> blockStarts = FLines->TopLevelBlockStarts();
        if (blockStarts.empty())
            return;
        for (int& start : blockStarts)
            start = LineStartOf(FTail, start);
        const int freezePoint = blockStarts.back();
        blockStarts.pop_back();
        if (freezePoint <= 1)
            return;

        const int definitionCount = FFrozenReferences.Count();
        Freeze(FTail.left(freezePoint - 1), blockStarts);
        FTail.remove(0, freezePoint - 1);
        if (FFrozenReferences.Count() != definitionCount)
            ++FFrozenVersion;
        // What is left is read again from its start: the blocks from the last one on, seldom more than a line.
        RestartLines();
    }
}

void TStreamingIncrementalParser::Freeze(const QString& text, const std::vector<int>& blockStarts) {
    // A short last segment takes the blocks it needs to reach a segment's length, where a cut would fall had
    // they frozen with it: text streamed a block at a time is not left as a segment per block.
    qsizetype taken = 0;
    if (!FSegments.empty() && FSegments.back()->Source().size() < kSegmentLength) {
        TFrozenSegment& last = *FSegments.back();
        taken = text.size();
        for (const int start : blockStarts)
            if (last.Source().size() + start - 1 >= kSegmentLength) {
                taken = start - 1;
                break;
            }
        const QString blocks = text.left(taken);
        const TFrozenRender render = RenderFrozen(blocks, last.CapturedDefinitions());
        last.Extend(blocks, render.Html, render.MissedLabels);
    }
    std::vector<int> rest;
    for (const int start : blockStarts)
        if (start > taken + 1)
            rest.push_back(static_cast<int>(start - taken));
    InsertSegments(static_cast<int>(FSegments.size()), text.mid(taken), rest);
}

void TStreamingIncrementalParser::RestartLines() {
    FLines.reset();
    FAnalyzedCompleteLength = 0;
    FSearchedLength = 0;
}

void TStreamingIncrementalParser::InsertSegments(int at, const QString& text, const std::vector<int>& blockStarts) {
    if (text.isEmpty())
        return;
    int cut = 1;
    int inserted = 0;
    for (const int start : blockStarts) {
        if (start > text.size())
            break;
        if (start - cut >= kSegmentLength) {
            FSegments.insert(FSegments.begin() + at + inserted, MakeSegment(text.mid(cut - 1, start - cut)));
            ++inserted;
            cut = start;
        }
    }
    FSegments.insert(FSegments.begin() + at + inserted, MakeSegment(text.mid(cut - 1)));
}

TStreamingIncrementalParser::TFrozenRender TStreamingIncrementalParser::RenderFrozen(const QString& text,
                                                                                     TLinkReferenceMap& captured) {
    FFrozenReferences.ClearMissedLabels();
    FFrozenReferences.SetCaptureTarget(&captured);
    const TCaptureGuard guard{FFrozenReferences};
    const QString html = Render(ParseWith(text, FFrozenReferences));
    return {html, FFrozenReferences.MissedLabels()};
}

std::unique_ptr<TFrozenSegment> TStreamingIncrementalParser::MakeSegment(const QString& text) {
    auto definitions = std::make_unique<TLinkReferenceMap>();
    const TFrozenRender render = RenderFrozen(text, *definitions);
    return std::make_unique<TFrozenSegment>(text, render.Html, render.MissedLabels, std::move(definitions));
}

void TStreamingIncrementalParser::ReplaceRange(int startIndex, int count, const QString& replacement) {
    const int total = TotalLength();
    if (startIndex < 1 || startIndex > total + 1 || count < 0 ||
        static_cast<int64_t>(startIndex) + count > static_cast<int64_t>(total) + 1)
        throw EMarkdownError(
            FormatText("ReplaceRange with start index %d and count %d is out of bounds for a source of length %d",
                       {static_cast<int64_t>(startIndex), static_cast<int64_t>(count), static_cast<int64_t>(total)}));
    if (startIndex == total + 1) {
        Append(replacement);
        return;
    }
    if (count == 0 && replacement.isEmpty())
        return;
    ++FGeneration;
    TLinkReferenceMap old;
    CopyDefinitions(FFrozenReferences, old);
    ReplaceInSegments(startIndex, count, WithoutNulls(replacement));
    CheckFrozenReferences(old);
}

void TStreamingIncrementalParser::ReplaceInSegments(int startIndex, int count, const QString& replacement) {
    const int segmentCount = static_cast<int>(FSegments.size());
    std::vector<int> starts(static_cast<size_t>(segmentCount) + 1);
    int position = 1;
    for (int i = 0; i < segmentCount; ++i) {
        starts[static_cast<size_t>(i)] = position;
        position += static_cast<int>(FSegments[static_cast<size_t>(i)]->Source().size());
    }
    starts[static_cast<size_t>(segmentCount)] = position;

    // The block before the edit is parsed again too: the edit may join it with the next one.
    int first = segmentCount == 0 ? 0 : segmentCount - 1;
    if (startIndex < starts[static_cast<size_t>(segmentCount)]) {
        int containing = 0;
        while (containing + 1 < segmentCount && starts[static_cast<size_t>(containing) + 1] <= startIndex)
            ++containing;
        first = std::max(0, containing - 1);
    }
    int end = segmentCount;
    for (int j = first + 1; j < segmentCount; ++j)
        if (starts[static_cast<size_t>(j)] >= startIndex + count) {
            end = j;
            break;
        }
    const bool reachesTail = end == segmentCount;

    QString text;
    for (int i = first; i < end; ++i)
        text += FSegments[static_cast<size_t>(i)]->Source();
    if (reachesTail)
        text += FTail;
    const int firstStart = starts[static_cast<size_t>(std::min(first, segmentCount))];
    text.replace(startIndex - firstStart, count, replacement);

    if (reachesTail)
        ReplaceTail(first, text);
    else
        ReparseSegments(first, end, text);
}

bool TStreamingIncrementalParser::BoundaryHolds(const QString& text, const TFrozenSegment& next,
                                                std::vector<int>& blockStarts) {
    blockStarts.clear();
    const QString joined = text + next.Source();
    TLinkReferenceMap references;
    const IMarkdownDocumentPtr document = ParseWith(joined, references);
    const int boundary = static_cast<int>(text.size()) + 1;
    for (int i = 0; i < document->GetChildCount(); ++i) {
        const int start = LineStartOf(joined, document->GetChild(i)->GetSegment().StartOffset);
        if (start == boundary)
            return true;
        if (start > boundary)
            return false;
        blockStarts.push_back(start);
    }
    return false;
}

void TStreamingIncrementalParser::ReparseSegments(int first, int end, QString text) {
    const int segmentCount = static_cast<int>(FSegments.size());
    std::vector<int> blockStarts;
    bool holds = BoundaryHolds(text, *FSegments[static_cast<size_t>(end)], blockStarts);
    int pulled = 0;
    while (!holds && pulled < 3) {
        text += FSegments[static_cast<size_t>(end)]->Source();
        ++end;
        ++pulled;
        if (end >= segmentCount)
            break;
        holds = BoundaryHolds(text, *FSegments[static_cast<size_t>(end)], blockStarts);
    }
    if (!holds) {
        for (int i = end; i < segmentCount; ++i)
            text += FSegments[static_cast<size_t>(i)]->Source();
        ReplaceTail(first, text + FTail);
        return;
    }
    const auto count = FSegments.size();
    FSegments.erase(FSegments.begin() + first, FSegments.begin() + end);
    RebuildFrozenReferences(first);
    InsertSegments(first, text, blockStarts);
    const int inserted = static_cast<int>(FSegments.size() + static_cast<size_t>(end - first) - count);
    for (size_t i = static_cast<size_t>(first + inserted); i < FSegments.size(); ++i)
        CopyDefinitions(FSegments[i]->Definitions(), FFrozenReferences);
}

void TStreamingIncrementalParser::ReplaceTail(int first, const QString& text) {
    FSegments.erase(FSegments.begin() + std::min<size_t>(static_cast<size_t>(first), FSegments.size()),
                    FSegments.end());
    RebuildFrozenReferences(static_cast<int>(FSegments.size()));
    FTail = text;
    RestartLines();
    TryFreeze();
}

void TStreamingIncrementalParser::RebuildFrozenReferences(int segmentCount) {
    FFrozenReferences.Clear();
    for (int i = 0; i < segmentCount && i < static_cast<int>(FSegments.size()); ++i)
        CopyDefinitions(FSegments[static_cast<size_t>(i)]->Definitions(), FFrozenReferences);
}

void TStreamingIncrementalParser::CheckFrozenReferences(const TLinkReferenceMap& old) {
    if (FFrozenReferences.ContainsAllEntriesOf(old)) {
        if (FFrozenReferences.Count() != old.Count())
            ++FFrozenVersion;
        return;
    }
    // A definition that frozen HTML may have used is gone or changed: nothing frozen can be trusted.
    UnfreezeAll();
}

void TStreamingIncrementalParser::UnfreezeAll() {
    FTail = Text();
    FSegments.clear();
    FFrozenReferences.Clear();
    ++FFrozenVersion;
    RestartLines();
    TryFreeze();
}

void TStreamingIncrementalParser::PromoteSegment(TFrozenSegment& segment) {
    FFrozenReferences.ClearMissedLabels();
    const QString html = Render(ParseWith(segment.Source(), FFrozenReferences));
    segment.Promote(html, FFrozenReferences.MissedLabels(), FFrozenVersion);
}

QString TStreamingIncrementalParser::SegmentHtml(TFrozenSegment& segment, TLinkReferenceMap& working) {
    const QString* html = &segment.BaseHtml();
    const QStringList* missed = &segment.MissedLabels();
    if (DefinesAny(FFrozenReferences, *missed)) {
        if (!segment.HasPromotionFor(FFrozenVersion))
            PromoteSegment(segment);
        html = &segment.PromotedHtml();
        missed = &segment.PromotedMissedLabels();
    }
    if (DefinesAny(working, *missed)) {
        // The tail defines a label this segment misses; that lasts only while the tail does. The working map
        // holds every definition of the text, this segment's among them, so the parse only looks labels up
        // in it: no copy for every such segment.
        return Render(ParseWith(segment.Source(), working));
    }
    return *html;
}

QString TStreamingIncrementalParser::ToHtml() {
    if (FRenderedGeneration == FGeneration)
        return FCachedHtml;
    TLinkReferenceMap working;
    CopyDefinitions(FFrozenReferences, working);
    const QString tailHtml = Render(ParseWith(FTail, working));
    std::vector<QString> parts;
    parts.reserve(FSegments.size());
    qsizetype size = tailHtml.size();
    for (const auto& segment : FSegments) {
        parts.push_back(SegmentHtml(*segment, working));
        size += parts.back().size();
    }
    QString html;
    html.reserve(size);
    for (const QString& part : parts)
        html += part;
    html += tailHtml;
    FCachedHtml = html;
    FRenderedGeneration = FGeneration;
    return FCachedHtml;
}

} // namespace Lumora
