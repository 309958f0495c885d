#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/layout/display/display_list.h"
#include "lumora/layout/display/painter.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/theme/theme.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Lumora {

// What a layout is made with, as its host has it when a layout starts.
struct TMarkdownLayoutInputs {
    float Width = 0;
    const TMarkdownTheme* Theme = nullptr;
    ITextMeasurerPtr Measurer;
    IMarkdownImageSizeProvider* ImageSizes = nullptr;
    IMarkdownExtensionErrorSink* Errors = nullptr;
    IMarkdownDisclosureState* Disclosures = nullptr;
    // The sections toggled now: the blocks closed sections hide are known again for the same document and
    // the same toggles.
    std::vector<int> Toggles;
};

// How the list on show gives way to another layout.
enum class TMarkdownLayoutChange : uint8_t {
    // A provisional layout of a place far down.
    Provisional,
    // The layout of the whole parse in place of the first look.
    WholeParse,
    // The layout from the start in place of a provisional one, the text on show to be kept where it is.
    FromStartKeepingView,
    // The same, as far as it is laid out, for a caller that sets the offset next.
    FromStart
};

// What a layout schedule asks of the one it lays out for.
class IMarkdownLayoutScheduleHost {
public:
    virtual ~IMarkdownLayoutScheduleHost() = default;
    virtual TMarkdownLayoutInputs LayoutInputs() = 0;
    // The worker's document takes the first look's place: it is made ready (its layout processors run)
    // before it is laid out.
    virtual void DocumentAdopted() = 0;
    // Before the list on show gives way to another layout, and after the other is on show.
    virtual void LayoutReplacing(TMarkdownLayoutChange change) = 0;
    virtual void LayoutReplaced(TMarkdownLayoutChange change) = 0;
    // The list to show: the one on show grown, or (fresh) another layout.
    virtual void ShowLayout(IMarkdownDisplayListPtr list, bool fresh) = 0;
};

// The top-level block whose source holds the offset: the last that starts at or before it; -1 before the first.
int TopLevelBlockAt(const IMarkdownDocument& document, int offset);

// Decides what of a document is laid out so far and what comes next: the parse (a long text on a worker
// thread, its beginning parsed on its own for a first look meanwhile), the layout from the start block by
// block up to the blocks it may lay out, the slices that go on with it for a time budget, and a provisional
// layout from a place far down, where a jump or a kept reading place goes before the layout from the start
// gets there, at places estimated from what is laid out. Every step is a call: nothing runs on a timer.
// Whatever list is to be shown goes to the host.
class TMarkdownLayoutSchedule {
public:
    // This much source past what is laid out is laid out at once where something needs it (a jump's target, a
    // selection kept across a layout): a few milliseconds. What lies further is estimated or comes in slices.
    static constexpr int NearLayoutUnits = 64 * 1024;

    explicit TMarkdownLayoutSchedule(IMarkdownLayoutScheduleHost& host);
    // Waits for the worker's parse: it parses with the process's pipelines, and ends before the program can.
    ~TMarkdownLayoutSchedule();
    TMarkdownLayoutSchedule(const TMarkdownLayoutSchedule&) = delete;
    TMarkdownLayoutSchedule& operator=(const TMarkdownLayoutSchedule&) = delete;

    // Off: every layout is done whole.
    bool InSlices() const { return FInSlices; }
    void SetInSlices(bool value) { FInSlices = value; }
    // How long a layout goes on at once after what it must show.
    int64_t ImmediateMilliseconds() const { return FImmediateMilliseconds; }
    void SetImmediateMilliseconds(int64_t value) { FImmediateMilliseconds = value; }
    // In slices, a text at least this long is parsed on a worker thread; 0: never.
    qsizetype BackgroundParseLength() const { return FBackgroundParseLength; }
    void SetBackgroundParseLength(qsizetype value) { FBackgroundParseLength = value; }

    // The document laid out: the whole text's, or its first look's while the worker parses; null while
    // neither is there.
    const IMarkdownDocumentPtr& Document() const { return FDocument; }
    // Counts the documents set, for what is known of one.
    uint64_t DocumentSerial() const { return FDocumentSerial; }

    // Parses the text, or starts its parse on the worker and parses its beginning for the meantime. Nothing is
    // laid out until Start.
    void Parse(const QString& text);
    // Drops the layouts under way, before what they were made with changes.
    void Stop();
    // Starts the layout from the start with the host's inputs, and shows it.
    void Start();
    // Takes over the worker's document when it is there, or waits for it, and lays it out from the start in
    // place of the first look; false when it is not there yet.
    bool TryAdoptParse(bool wait);

    // The list on show holds the whole document.
    bool IsComplete() const { return !FBackgroundParse && !FSession && !FAhead; }
    bool IsProvisional() const { return FAhead != nullptr; }
    bool IsWaitingForParse() const { return FBackgroundParse != nullptr; }
    // A layout is under way.
    bool IsLayingOut() const { return ShownSession() != nullptr; }
    // The first top-level block of the list on show that is laid out: the provisional layout's first, or 0.
    int FirstShownBlock() const { return FAhead ? FAheadFirst : 0; }

    // Lays out the list on show while wanted says so, at least one block a call where wanted does; through
    // the whole parse once the first look ends (waiting for it, or, without waitForParse, leaving the rest to
    // the next slice).
    void LayOutWhile(const std::function<bool()>& wanted, bool waitForParse = true);
    // At least down to bottom, or the whole document.
    void LayOutTo(float bottom, bool waitForParse = true);
    // Through the top-level block, as far as there is one; above a provisional layout, from the start.
    void LayOutThroughBlock(int block);
    // Goes on for about milliseconds, at least one block: behind a provisional layout with the layout from
    // the start, which takes over once it has got as far.
    void LayOutFor(int64_t milliseconds);
    // A slice: LayOutFor with the worker's document taken over once it is there; true while more remains.
    bool Continue(int64_t budgetMilliseconds);
    void Complete();
    // Lays out through block last where first..last lies just past what is laid out, not above a provisional
    // layout.
    void LayOutNear(int first, int last);
    // Lays out through block, provisionally from windowBlock (at windowTop, in a list height high) when the
    // layout from the start does not get there within the immediate time.
    void LayOutReadingPlace(int block, int windowBlock, float windowTop, float height);
    // Lays out through block, provisionally from about pixelsAbove above it when it lies far past what is
    // laid out.
    void LayOutJumpTarget(int block, float pixelsAbove);
    // Lays out the end of the document, provisionally from a little more than two views of viewportHeight
    // above it where the layout from the start does not get there at once.
    void LayOutEnd(float viewportHeight);

    // Shows a provisional layout from the top-level block first on, that block at top, in a list at least
    // height high.
    void ShowProvisionally(int first, float top, float height);
    // Shows the layout from the start in place of the provisional one: laid out down to the view with the text
    // on show kept in place, or, without keepView, only as far as it is, for a caller that sets the offset next
    // (the host keeps the view).
    void EndProvisional(bool keepView);
    // The provisional layout: the top of its first block, whether it is complete, the bottom of what it has
    // laid out; and the bottom of the layout from the start.
    float ProvisionalTop() const;
    bool IsProvisionalComplete() const { return FAhead && FAhead->IsComplete(); }
    float ProvisionalBottom() const { return FAhead ? FAhead->Bottom() : 0; }
    float BottomFromStart() const { return FSession ? FSession->Bottom() : 0; }
    int LaidOutFromStart() const { return FSession ? FSession->LaidOutBlockCount() : 0; }
    int LaidOutProvisionally() const { return FAhead ? FAhead->LaidOutBlockCount() : 0; }

    // The source from the start of block from to that of block to is short enough to lay out at once.
    bool IsNear(int from, int to) const { return BlockSourceStart(to) - BlockSourceStart(from) <= NearLayoutUnits; }
    // Estimates of what is not laid out, straight between the places the layouts on hand have got to (pairs of
    // source offset and height) and on at the rate of the layout from the start: the source offset at which a
    // top-level block starts (the text's end past the last one), the top of a block, the block at an offset,
    // the document's height, and a block about pixels above another (not above what the layout from the start
    // has laid out).
    int BlockSourceStart(int block) const;
    float EstimatedTop(int block) const;
    int EstimatedBlockAt(float offset) const;
    float EstimatedHeight() const;
    int WindowBlockAbove(int block, float pixels) const;

private:
    struct TBackgroundParse;

    // The session whose list is on show.
    TMarkdownLayoutSession* ShownSession() const { return FAhead ? FAhead.get() : FSession.get(); }
    void SetDocument(IMarkdownDocumentPtr document);
    std::unique_ptr<TMarkdownLayoutSession> NewSession(const TMarkdownLayoutInputs& inputs) const;
    // The list on show as far as laid out, to the host.
    void Publish(bool fresh);
    std::vector<std::pair<double, double>> KnownPlaces() const;
    float Padding() const;

    IMarkdownLayoutScheduleHost& FHost;
    bool FInSlices = false;
    int64_t FImmediateMilliseconds = 20;
    qsizetype FBackgroundParseLength = 0;
    qsizetype FTextLength = 0;
    std::shared_ptr<TBackgroundParse> FBackgroundParse;
    IMarkdownDocumentPtr FDocument;
    uint64_t FDocumentSerial = 0;
    // The width and theme of the layouts under way.
    float FWidth = 0;
    const TMarkdownTheme* FTheme = nullptr;
    // The layout from the start, and the blocks it may lay out: fewer than the document has while the document
    // is the first look.
    std::unique_ptr<TMarkdownLayoutSession> FSession;
    int FSessionBlockLimit = 0;
    // The top-level blocks closed sections hide, known for that document and those toggles.
    std::vector<bool> FHiddenBlocks;
    uint64_t FHiddenBlocksSerial = 0;
    std::vector<int> FHiddenBlocksToggles;
    // The provisional layout, from its first laid-out block on, and the estimated height of the document.
    std::unique_ptr<TMarkdownLayoutSession> FAhead;
    int FAheadFirst = 0;
    float FAheadTop = 0;
    float FAheadHeight = 0;
    // The list last shown.
    IMarkdownDisplayListPtr FShown;
};

} // namespace Lumora
