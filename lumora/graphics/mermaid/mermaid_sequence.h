#pragma once

#include "lumora/graphics/mermaid/mermaid_layout.h"

#include <vector>

namespace Lumora {

struct TMermaidActivationBar {
    int Participant = 0;
    float StartY = 0;
    float EndY = 0;
};

// Draws a sequence diagram: a row of participant boxes with their lifelines, one row per message below them
// (with activation bars, heads and captions), then the notes in their own order below the last message.
class TMermaidSequenceBuilder final : public TMermaidBuilderBase {
public:
    TMermaidSequenceBuilder(const IMermaidSequence& model, const TLayoutRectF& bounds, const TMarkdownTheme& theme,
                            ITextMeasurer& measurer, IExtensionCanvas& canvas);

    // Nothing without participants.
    void Build() override;
    float ContentHeight() const override { return FContentHeight + 20; }

    const std::vector<float>& Centers() const { return FCenters; }
    const std::vector<TMermaidActivationBar>& Bars() const { return FBars; }

private:
    void MeasureColumns();
    void KeepNotesInside();
    void PlaceRows();
    void CollectBars();
    void DrawParticipants();
    void DrawMessages();
    void DrawHead(TMermaidMessageHead head, float x, float y, float direction, uint32_t color);
    void DrawNotes();
    // The left edge and width of a note whose participants are valid.
    void NoteExtent(const IMermaidNote& note, float& left, float& width);
    bool IsParticipant(int index) const;
    QString ParticipantCaption(int index) const;

    const IMermaidSequence& FModel;
    TLayoutRectF FBounds;
    std::vector<TMermaidActivationBar> FBars;
    std::vector<float> FWidths;
    std::vector<float> FCenters;
    std::vector<float> FMessageY;
    std::vector<float> FNoteTop;
    std::vector<float> FNoteHeight;
    float FBoxTop = 0;
    float FBoxBottom = 0;
    float FLifelineBottom = 0;
    float FContentHeight = 0;

    TMarkdownFontStyle FFont;
    float FLineHeight = 0;
};

} // namespace Lumora
