/*
 * Turns a sequence diagram model into coordinates first and drawing calls second. Columns are
 * measured and moved right if needed, rows are placed from top to bottom, and activation bars are
 * derived from the row positions; after that the participants, messages and notes are drawn. The
 * steps share their results through the fields, FCenters for x and FMessageY, FNoteTop and
 * FLifelineBottom for y, so each relies on those before it. Indexes that come from the model are
 * checked against FCenters before they are used.
 */
#include "lumora/graphics/mermaid/mermaid_sequence.h"

#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"

#include <algorithm>
#include <cmath>

namespace Lumora {

namespace {

constexpr float Margin = 10;
constexpr float MinimumColumn = 60;
constexpr float ColumnPadding = 24;
constexpr float BoxPadding = 16;
constexpr float FirstRowGap = 12;
constexpr float MessageStep = 40;
constexpr float NoteGap = 14;
constexpr float NotePadding = 12;
constexpr float NoteInset = 16;
constexpr float LifelineTail = 16;
constexpr float BarHalfWidth = 5;
constexpr float MessageWidth = 1.5f;
constexpr float HeadLength = 10;
constexpr float HeadHalfWidth = 4;
constexpr float CaptionGap = 5;
constexpr float LoopWidth = 34;
constexpr float LoopHalfHeight = 8;

} // namespace

TMermaidSequenceBuilder::TMermaidSequenceBuilder(const IMermaidSequence& model, const TLayoutRectF& bounds,
                                                 const TMarkdownTheme& theme, ITextMeasurer& measurer,
                                                 IExtensionCanvas& canvas)
    : TMermaidBuilderBase(theme, measurer, canvas), FModel(model), FBounds(bounds), FFont(DiagramFont(theme)) {}

// With no participants nothing is computed or drawn, which also lets the later steps take
// FCenters[0], front and back for granted.
void TMermaidSequenceBuilder::Build() {
    if (FModel.GetParticipantCount() <= 0)
        return;
    FLineHeight = FMeasurer.LineHeight(FFont);
    MeasureColumns();
    // This must come before any drawing, since it can still move all centres.
    KeepNotesInside();
    PlaceRows();
    CollectBars();
    DrawParticipants();
    DrawMessages();
    DrawNotes();
}

// FCenters has one entry per participant once MeasureColumns has run; before that no index is
// valid.
bool TMermaidSequenceBuilder::IsParticipant(int index) const {
    return index >= 0 && index < static_cast<int>(FCenters.size());
}

QString TMermaidSequenceBuilder::ParticipantCaption(int index) const {
    const IMermaidParticipantPtr participant = FModel.GetParticipant(index);
    if (!participant)
        return QString();
    const QString caption = participant->GetCaption();
    return caption.isEmpty() ? participant->GetId() : caption;
}

// Computes the column centres from left to right, first as if the row began at 0. Box widths of 60
// and 74 with a gap of 104 give centres 30 and 30 + 30 + 104 + 37 = 201, and a row width of 238.
void TMermaidSequenceBuilder::MeasureColumns() {
    const int count = FModel.GetParticipantCount();
    FWidths.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        FWidths[static_cast<size_t>(i)] =
            std::max(MeasureText(ParticipantCaption(i), FFont).Width + ColumnPadding, MinimumColumn);
    float widestCaption = 0;
    for (int i = 0; i < FModel.GetMessageCount(); ++i)
        if (const IMermaidMessagePtr message = FModel.GetMessage(i); message && !message->GetCaption().isEmpty())
            widestCaption = std::max(widestCaption, MeasureText(message->GetCaption(), FFont).Width);
    // One gap serves all columns: the widest message caption plus 24, so that it fits even between
    // two neighbours. A caption of 80 gives 104.
    const float gap = std::max(widestCaption + ColumnPadding, MinimumColumn);
    FCenters.resize(static_cast<size_t>(count));
    FCenters[0] = FWidths[0] / 2;
    for (size_t i = 1; i < FCenters.size(); ++i)
        FCenters[i] = FCenters[i - 1] + FWidths[i - 1] / 2 + gap + FWidths[i] / 2;
    // The row is centred, but kept 10 from the left edge.
    const float rowWidth = FCenters.back() + FWidths.back() / 2;
    // A row of 238 in bounds of 300 moves right by 31. In bounds of 200 the centred shift would be
    // -19, so Margin wins and the row may run past the right edge.
    const float shift = std::max((FBounds.Width() - rowWidth) / 2, Margin) + FBounds.Left;
    for (float& centre : FCenters)
        centre += shift;
}

// Works from the current FCenters, so the same note yields a different left edge before and after
// KeepNotesInside. Both indexes must have passed IsParticipant, as they are not checked here.
void TMermaidSequenceBuilder::NoteExtent(const IMermaidNote& note, float& left, float& width) {
    const float from = FCenters[static_cast<size_t>(note.GetFromIndex())];
    const float to = FCenters[static_cast<size_t>(note.GetToIndex())];
    const float textWidth = MeasureText(note.GetText(), FFont).Width;
    width = textWidth + NoteInset;
    const TMermaidNotePlacement placement = note.GetPlacement();
    switch (placement) {
    case TMermaidNotePlacement::LeftOf:
        // The note's right edge ends 16 before the lifeline: with the centre at 100 and a text of
        // 40 the width is 56 and left is 28.
        left = from - NoteInset - width;
        return;
    case TMermaidNotePlacement::RightOf:
        left = from + NoteInset;
        return;
    case TMermaidNotePlacement::Over:
        // The note spans both lifelines plus 8 on either side, or its text if that is wider.
        // Centres 100 and 200 with a text of 40 give a width of 116 and a left edge of 92. The
        // absolute value lets the two participants come in either order.
        width = std::max(std::fabs(to - from) + NoteInset, textWidth + NoteInset);
        left = (from + to) / 2 - width / 2;
        return;
    }
    // Each case above returns, so only a value outside the listed placements gets here.
    throw EMarkdownError(FormatText(QStringLiteral("Unhandled note placement: %d"), {static_cast<int64_t>(placement)}));
}

// Notes left of (or wider than) the first participant and captions of its messages to itself would reach
// past the left edge of the block, where nothing is seen: the whole diagram moves right instead, as far as
// they need.
void TMermaidSequenceBuilder::KeepNotesInside() {
    // The first box alone already lies at least Margin inside, so the diagram moves only if a note
    // or a loop caption reaches further left.
    float leftmost = FCenters.front() - FWidths.front() / 2;
    for (int i = 0; i < FModel.GetNoteCount(); ++i) {
        const IMermaidNotePtr note = FModel.GetNote(i);
        if (!note || !IsParticipant(note->GetFromIndex()) || !IsParticipant(note->GetToIndex()))
            continue;
        float left = 0;
        float width = 0;
        NoteExtent(*note, left, width);
        leftmost = std::min(leftmost, left);
    }
    for (int i = 0; i < FModel.GetMessageCount(); ++i) {
        const IMermaidMessagePtr message = FModel.GetMessage(i);
        if (!message || message->GetCaption().isEmpty() || message->GetSourceIndex() != message->GetTargetIndex() ||
            !IsParticipant(message->GetSourceIndex()))
            continue;
        // A loop caption is centred on the loop, 17 right of the lifeline, and must match the
        // position DrawMessages uses. One 100 wide reaches 33 left of the lifeline.
        const float centre = FCenters[static_cast<size_t>(message->GetSourceIndex())] + LoopWidth / 2;
        leftmost = std::min(leftmost, centre - MeasureText(message->GetCaption(), FFont).Width / 2);
    }
    // If the bounds start at 0 and the leftmost item at -20, every centre moves right by 30 and
    // that item ends up at 10.
    const float shortfall = FBounds.Left + Margin - leftmost;
    if (shortfall > 0)
        for (float& centre : FCenters)
            centre += shortfall;
}

// Walks y downwards once and fixes every row. With bounds at 0 and a line height of 14 the boxes
// span 10 to 40 and y starts at 52; message 0 lands at 92, a note after it takes 106 to 132, and
// message 1 lands at 172.
void TMermaidSequenceBuilder::PlaceRows() {
    FBoxTop = FBounds.Top + Margin;
    FBoxBottom = FBoxTop + FLineHeight + BoxPadding;
    float y = FBoxBottom + FirstRowGap;
    const auto messages = static_cast<size_t>(std::max(FModel.GetMessageCount(), 0));
    const auto notes = static_cast<size_t>(std::max(FModel.GetNoteCount(), 0));
    FMessageY.resize(messages);
    FNoteTop.resize(notes);
    FNoteHeight.resize(notes);
    // Messages and notes take their rows in the order the source writes them: a note stands at its place in
    // time, after the messages written before it.
    size_t note = 0;
    // The extra pass with message == messages places the notes still left, including those whose
    // count exceeds the number of messages.
    for (size_t message = 0; message <= messages; ++message) {
        // A negative count is taken as 0. The note index only moves forward, so notes keep their
        // model order even if a later one has a smaller count.
        for (; note < notes &&
               (message == messages || size_t(std::max(FModel.GetNote(int(note))->GetMessagesBefore(), 0)) <= message);
             ++note) {
            y += NoteGap;
            FNoteTop[note] = y;
            FNoteHeight[note] = FLineHeight + NotePadding;
            y += FNoteHeight[note];
        }
        if (message < messages) {
            y += MessageStep;
            FMessageY[message] = y;
        }
    }
    FLifelineBottom = y + LifelineTail;
    // Measured from the top of the boxes; ContentHeight adds 20, the size of one Margin above and
    // one below.
    FContentHeight = FLifelineBottom - FBoxTop;
}

// Pairs activations with deactivations in message order. It needs the rows from PlaceRows, both
// for the bar ends and for FLifelineBottom.
void TMermaidSequenceBuilder::CollectBars() {
    std::vector<bool> open(FCenters.size(), false);
    std::vector<float> start(FCenters.size(), 0);
    for (size_t i = 0; i < FMessageY.size(); ++i) {
        const IMermaidMessagePtr message = FModel.GetMessage(static_cast<int>(i));
        if (!message)
            continue;
        const float y = FMessageY[i];
        const int target = message->GetTargetIndex();
        // Activation concerns the participant who receives the message, deactivation the one who
        // sends it: a call opens the bar of its target, and the reply sent from there closes it.
        if (message->GetActivate() && IsParticipant(target)) {
            open[static_cast<size_t>(target)] = true;
            start[static_cast<size_t>(target)] = y;
        }
        const int source = message->GetSourceIndex();
        // A deactivation without an open bar is ignored.
        if (message->GetDeactivate() && IsParticipant(source) && open[static_cast<size_t>(source)]) {
            FBars.push_back({source, start[static_cast<size_t>(source)], y});
            open[static_cast<size_t>(source)] = false;
        }
    }
    // Bars never closed run down to the end of the lifeline.
    for (size_t p = 0; p < open.size(); ++p)
        if (open[p])
            FBars.push_back({static_cast<int>(p), start[p], FLifelineBottom});
}

// Later shapes cover earlier ones: the bars must follow the lifelines to lie on top of them.
// DrawMessages runs after this, so its lines stay visible across the bars.
void TMermaidSequenceBuilder::DrawParticipants() {
    for (const float centre : FCenters)
        DrawSolidLine({centre, FBoxBottom}, {centre, FLifelineBottom}, FTheme.ChartGridLineColor(), 1);
    for (size_t i = 0; i < FCenters.size(); ++i) {
        const float centre = FCenters[i];
        const float half = FWidths[i] / 2;
        FillAndStrokeRectangle({centre - half, FBoxTop, centre + half, FBoxBottom}, FTheme.CodeBackgroundColor(),
                               FTheme.ChartTextColor(), 1);
        DrawCentredText(centre, FBoxTop + (FBoxBottom - FBoxTop - FLineHeight) / 2,
                        ParticipantCaption(static_cast<int>(i)), FFont, FTheme.TextColor());
    }
    for (const TMermaidActivationBar& bar : FBars) {
        const float centre = FCenters[static_cast<size_t>(bar.Participant)];
        FillAndStrokeRectangle({centre - BarHalfWidth, bar.StartY, centre + BarHalfWidth, bar.EndY},
                               FTheme.CodeBackgroundColor(), FTheme.ChartTextColor(), 1);
    }
}

void TMermaidSequenceBuilder::DrawMessages() {
    const uint32_t color = FTheme.ChartTextColor();
    for (size_t i = 0; i < FMessageY.size(); ++i) {
        const IMermaidMessagePtr message = FModel.GetMessage(static_cast<int>(i));
        if (!message || !IsParticipant(message->GetSourceIndex()) || !IsParticipant(message->GetTargetIndex()))
            continue;
        const float y = FMessageY[i];
        const bool dashed = message->GetLine() == TMermaidMessageLine::Dashed;
        const bool cross = message->GetHead() == TMermaidMessageHead::Cross;
        const QString caption = message->GetCaption();
        const float x1 = FCenters[static_cast<size_t>(message->GetSourceIndex())];
        // A message to itself is drawn as three sides of a box right of the lifeline. For y = 200
        // it leaves at 192 and comes back at 208.
        if (message->GetSourceIndex() == message->GetTargetIndex()) {
            const float top = y - LoopHalfHeight;
            const float bottom = y + LoopHalfHeight;
            DrawLine({x1, top}, {x1 + LoopWidth, top}, color, MessageWidth, dashed);
            DrawLine({x1 + LoopWidth, top}, {x1 + LoopWidth, bottom}, color, MessageWidth, dashed);
            // The line stops at the base of the head, 10 before the lifeline. A cross is centred
            // on the lifeline, so its line runs all the way.
            DrawLine({x1 + LoopWidth, bottom}, {cross ? x1 : x1 + HeadLength, bottom}, color, MessageWidth, dashed);
            DrawHead(message->GetHead(), x1, bottom, -1, color);
            if (!caption.isEmpty())
                DrawCentredText(x1 + LoopWidth / 2, top - CaptionGap - MeasureText(caption, FFont).Height, caption,
                                FFont, FTheme.TextColor());
            continue;
        }
        const float x2 = FCenters[static_cast<size_t>(message->GetTargetIndex())];
        // Targets to the left get -1, which mirrors the head and the shortened line end: from 300
        // to 100 the line stops at 110.
        const float direction = x1 <= x2 ? 1 : -1;
        DrawLine({x1, y}, {cross ? x2 : x2 - HeadLength * direction, y}, color, MessageWidth, dashed);
        DrawHead(message->GetHead(), x2, y, direction, color);
        if (!caption.isEmpty())
            DrawCentredText((x1 + x2) / 2, y - CaptionGap - MeasureText(caption, FFont).Height, caption, FFont,
                            FTheme.TextColor());
    }
}

// The tip is at x, y, and direction is 1 for a head pointing right and -1 for left. With x = 300
// the base lies at 290 or 310. The cross has no tip and ignores direction.
void TMermaidSequenceBuilder::DrawHead(TMermaidMessageHead head, float x, float y, float direction, uint32_t color) {
    const float base = x - HeadLength * direction;
    switch (head) {
    case TMermaidMessageHead::Arrow:
        FillPolygon({{x, y}, {base, y - HeadHalfWidth}, {base, y + HeadHalfWidth}}, color);
        return;
    case TMermaidMessageHead::Open:
        DrawSolidLine({x, y}, {base, y - HeadHalfWidth}, color, MessageWidth);
        DrawSolidLine({x, y}, {base, y + HeadHalfWidth}, color, MessageWidth);
        return;
    case TMermaidMessageHead::Cross:
        DrawSolidLine({x - HeadHalfWidth, y - HeadHalfWidth}, {x + HeadHalfWidth, y + HeadHalfWidth}, color,
                      MessageWidth);
        DrawSolidLine({x - HeadHalfWidth, y + HeadHalfWidth}, {x + HeadHalfWidth, y - HeadHalfWidth}, color,
                      MessageWidth);
        return;
    }
    // Reached only by a value outside the listed heads, as each case returns.
    throw EMarkdownError(FormatText(QStringLiteral("Unhandled message head: %d"), {static_cast<int64_t>(head)}));
}

void TMermaidSequenceBuilder::DrawNotes() {
    for (size_t i = 0; i < FNoteTop.size(); ++i) {
        const IMermaidNotePtr note = FModel.GetNote(static_cast<int>(i));
        if (!note || !IsParticipant(note->GetFromIndex()) || !IsParticipant(note->GetToIndex()))
            continue;
        float left = 0;
        float width = 0;
        // Computed again rather than stored, so that it follows the final centres.
        NoteExtent(*note, left, width);
        const float top = FNoteTop[i];
        FillAndStrokeRectangle({left, top, left + width, top + FNoteHeight[i]}, FTheme.CodeBackgroundColor(),
                               FTheme.ChartTextColor(), 1);
        // 6 is half of NotePadding, which centres the line in the note's height.
        DrawCentredText(left + width / 2, top + 6, note->GetText(), FFont, FTheme.TextColor());
    }
}

} // namespace Lumora
