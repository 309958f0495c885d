#pragma once

#include "lumora/core/parser/references.h"
#include "lumora/core/plugins/extensions_interfaces.h"
#include "lumora/core/plugins/incremental_interfaces.h"
#include "lumora/core/plugins/pipeline_configuration.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace Lumora {

class TBlockParser;

// A run of complete top-level blocks whose HTML was rendered once, a run of blocks at a time as they froze,
// with the definitions it holds and the labels it looked up in vain; promoted when later definitions supply
// some of those labels.
class TFrozenSegment {
public:
    TFrozenSegment(const QString& source, const QString& baseHtml, const QStringList& missedLabels,
                   std::unique_ptr<TLinkReferenceMap> definitions);

    const QString& Source() const { return FSource; }
    const QString& BaseHtml() const { return FBaseHtml; }
    const QStringList& MissedLabels() const { return FMissedLabels; }
    const TLinkReferenceMap& Definitions() const { return *FDefinitions; }
    const QString& PromotedHtml() const { return FPromotedHtml; }
    const QStringList& PromotedMissedLabels() const { return FPromotedMissedLabels; }

    // Adds the blocks that follow the source, with the HTML and missed labels they were frozen with.
    void Extend(const QString& source, const QString& html, const QStringList& missedLabels);
    // The map the definitions of added blocks are captured into.
    TLinkReferenceMap& CapturedDefinitions() { return *FDefinitions; }
    void Promote(const QString& html, const QStringList& labels, int version);
    bool HasPromotionFor(int version) const { return FPromotedVersion == version; }

private:
    QString FSource;
    QString FBaseHtml;
    QStringList FMissedLabels;
    std::unique_ptr<TLinkReferenceMap> FDefinitions;
    QString FPromotedHtml;
    QStringList FPromotedMissedLabels;
    int FPromotedVersion = 0;
};

// The text as frozen segments followed by an unfrozen tail: the last block, which may still grow, and any
// incomplete line. ToHtml parses only the tail and serves the segments' cached HTML.
class TStreamingIncrementalParser : public IMarkdownIncrementalParser {
public:
    TStreamingIncrementalParser(const IMarkdownPipelinePtr& pipeline,
                                const TMarkdownPipelineConfiguration& configuration);
    ~TStreamingIncrementalParser() override;

    void Append(const QString& chunk) override;
    void ReplaceRange(int startIndex, int count, const QString& replacement) override;
    QString ToHtml() override;

    // The characters handed to the block parser so far: the measure of the parser's work.
    int64_t ParsedCharacterCount() const { return FParsedCharacters; }
    // The link reference definitions copied from one map into another so far: another measure of the work.
    int64_t CopiedDefinitionCount() const { return FCopiedDefinitions; }
    // The characters of the tail searched for a line end so far.
    int64_t SearchedCharacterCount() const { return FSearchedCharacters; }
    int SegmentCount() const { return static_cast<int>(FSegments.size()); }
    const TFrozenSegment& Segment(int index) const { return *FSegments.at(static_cast<size_t>(index)); }
    const QString& Tail() const { return FTail; }
    // The segments' sources followed by the tail.
    QString Text() const;

private:
    IMarkdownPipelinePtr FPipeline;
    const TMarkdownPipelineConfiguration& FConfiguration;
    TLinkReferenceMap FFrozenReferences;
    std::vector<std::unique_ptr<TFrozenSegment>> FSegments;
    QString FTail;
    // The block structure of the tail's first FAnalyzedCompleteLength characters, read line by line.
    std::unique_ptr<TBlockParser> FLines;
    int FAnalyzedCompleteLength = 0;
    // The tail's first FSearchedLength characters were searched for a line end: none lies past
    // FAnalyzedCompleteLength.
    int FSearchedLength = 0;
    int FGeneration = 0;
    int FRenderedGeneration = -1;
    QString FCachedHtml;
    int FFrozenVersion = 1;
    int64_t FParsedCharacters = 0;
    int64_t FCopiedDefinitions = 0;
    int64_t FSearchedCharacters = 0;

    IMarkdownDocumentPtr ParseWith(const QString& text, TLinkReferenceMap& references);
    void CopyDefinitions(const TLinkReferenceMap& from, TLinkReferenceMap& to);
    QString Render(const IMarkdownDocumentPtr& document) const;
    int TotalLength() const;

    struct TFrozenRender {
        QString Html;
        QStringList MissedLabels;
    };

    void TryFreeze();
    void Freeze(const QString& text, const std::vector<int>& blockStarts);
    void RestartLines();
    void InsertSegments(int at, const QString& text, const std::vector<int>& blockStarts);
    // Parses and renders text with the frozen definitions, adding its own to them and to captured.
    TFrozenRender RenderFrozen(const QString& text, TLinkReferenceMap& captured);
    std::unique_ptr<TFrozenSegment> MakeSegment(const QString& text);
    void ReplaceInSegments(int startIndex, int count, const QString& replacement);
    void ReparseSegments(int first, int end, QString text);
    bool BoundaryHolds(const QString& text, const TFrozenSegment& next, std::vector<int>& blockStarts);
    void ReplaceTail(int first, const QString& text);
    void RebuildFrozenReferences(int segmentCount);
    void CheckFrozenReferences(const TLinkReferenceMap& old);
    void UnfreezeAll();
    void PromoteSegment(TFrozenSegment& segment);
    QString SegmentHtml(TFrozenSegment& segment, TLinkReferenceMap& working);
};

struct TMarkdownIncrementalParser {
    // The pipeline must provide its configuration; it is kept alive by the parser.
    static IMarkdownIncrementalParserPtr CreateParser(const IMarkdownPipelinePtr& pipeline);
};

} // namespace Lumora
