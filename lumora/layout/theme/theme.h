/*
 * Defines the theme as a plain value that can be copied: fonts, colours and lengths, with the
 * light look as its default state. Most accessors only read or store a member; those taking a
 * level or a kind check it first and throw. The JSON form and the scaling are left to
 * TMarkdownThemeJson, a friend that works on the private members directly. Setters store what they
 * get and notify nobody, so code that has already used a theme has to read it again after a
 * change.
 */
#pragma once

#include "lumora/core/extensions/extensions_alerts.h"
#include "lumora/layout/display/display_list.h"
#include "lumora/layout/highlight/syntax_token.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace Lumora {

// Names the two built-in looks. Loading also picks one of them, by the brightness of the file's
// background, to fill in entries the file lacks.
enum class TMarkdownThemePreset : uint8_t { Light, Dark };

// The visual choices shared by layout, charts, the viewer and export. Lengths and font sizes are pixels
// at 96 dpi; colours are ARGB.
class TMarkdownTheme {
public:
    // Sizes the heading arrays here and in the JSON form, where the number of entries must match
    // exactly. Another value would make theme files saved before the change fail to load.
    static constexpr int HeadingLevelCount = 6;
    // Right only while Caution is the last enumerator and the values run from 0 without gaps.
    static constexpr int AlertKindCount = static_cast<int>(TMarkdownAlertKind::Caution) + 1;

    // The Light values.
    TMarkdownTheme();

    static TMarkdownTheme CreateLight();
    // The Light values with the dark colours; fonts and metrics are shared by both presets.
    static TMarkdownTheme CreateDark();
    static TMarkdownTheme CreatePreset(TMarkdownThemePreset preset);

    // A copy with every font size, heading spacing and block metric multiplied by factor (not rounded).
    TMarkdownTheme Scaled(float factor) const;

    // Compact JSON in a fixed key order, the form of the settings file "Theme.json".
    QString SaveToJson() const;
    // Throws EMarkdownError on a malformed or out-of-range theme and then leaves this theme unchanged.
    void LoadFromJson(const QString& json);

    // Level is 1 to 6; other levels throw EMarkdownError.
    TMarkdownFontStyle GetHeadingFont(int level) const;
    // Replaces the whole style of this one level; the base font and the other levels stay as they
    // are.
    void SetHeadingFont(int level, const TMarkdownFontStyle& value);
    float GetHeadingSpacingAbove(int level) const;
    // Both presets start with 24 above and 16 below for every level.
    void SetHeadingSpacingAbove(int level, float value);
    float GetHeadingSpacingBelow(int level) const;
    void SetHeadingSpacingBelow(int level, float value);

    // A kind outside the enumeration throws EMarkdownError.
    uint32_t GetAlertColor(TMarkdownAlertKind kind) const;
    void SetAlertColor(TMarkdownAlertKind kind, uint32_t value);
    uint32_t GetTokenColor(TSyntaxTokenKind kind) const;
    void SetTokenColor(TSyntaxTokenKind kind, uint32_t value);

    // The font getters return references to members: they are valid as long as the theme lives,
    // and what they show changes with the setter or with LoadFromJson.
    const TMarkdownFontStyle& BaseFont() const { return FBaseFont; }
    void SetBaseFont(const TMarkdownFontStyle& value) { FBaseFont = value; }
    const TMarkdownFontStyle& CodeFont() const { return FCodeFont; }
    void SetCodeFont(const TMarkdownFontStyle& value) { FCodeFont = value; }
    // The default family is the placeholder "math" and not the name of a font to look up.
    const TMarkdownFontStyle& MathFont() const { return FMathFont; }
    void SetMathFont(const TMarkdownFontStyle& value) { FMathFont = value; }

    uint32_t TextColor() const { return FTextColor; }
    // Colour setters take the full ARGB value and add no alpha: 0xFFFF0000 is opaque red, but
    // 0x00FF0000 is fully transparent.
    void SetTextColor(uint32_t value) { FTextColor = value; }
    uint32_t BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(uint32_t value) { FBackgroundColor = value; }
    uint32_t LinkColor() const { return FLinkColor; }
    void SetLinkColor(uint32_t value) { FLinkColor = value; }
    uint32_t CodeTextColor() const { return FCodeTextColor; }
    void SetCodeTextColor(uint32_t value) { FCodeTextColor = value; }
    uint32_t CodeBackgroundColor() const { return FCodeBackgroundColor; }
    void SetCodeBackgroundColor(uint32_t value) { FCodeBackgroundColor = value; }
    // Separate from CodeBackgroundColor, although both presets give the two the same value, so
    // that one can change without the other.
    uint32_t CodeSpanBackgroundColor() const { return FCodeSpanBackgroundColor; }
    void SetCodeSpanBackgroundColor(uint32_t value) { FCodeSpanBackgroundColor = value; }
    uint32_t BlockQuoteBarColor() const { return FBlockQuoteBarColor; }
    void SetBlockQuoteBarColor(uint32_t value) { FBlockQuoteBarColor = value; }
    uint32_t BlockQuoteTextColor() const { return FBlockQuoteTextColor; }
    void SetBlockQuoteTextColor(uint32_t value) { FBlockQuoteTextColor = value; }
    uint32_t TableHeaderBackgroundColor() const { return FTableHeaderBackgroundColor; }
    void SetTableHeaderBackgroundColor(uint32_t value) { FTableHeaderBackgroundColor = value; }
    uint32_t TableBorderColor() const { return FTableBorderColor; }
    void SetTableBorderColor(uint32_t value) { FTableBorderColor = value; }
    uint32_t ThematicBreakColor() const { return FThematicBreakColor; }
    void SetThematicBreakColor(uint32_t value) { FThematicBreakColor = value; }
    uint32_t MathErrorColor() const { return FMathErrorColor; }
    void SetMathErrorColor(uint32_t value) { FMathErrorColor = value; }
    // Translucent in the dark preset, as are the deleted and mark backgrounds, so drawing has to
    // blend these colours with what lies beneath.
    uint32_t DiffInsertedBackgroundColor() const { return FDiffInsertedBackgroundColor; }
    void SetDiffInsertedBackgroundColor(uint32_t value) { FDiffInsertedBackgroundColor = value; }
    uint32_t DiffDeletedBackgroundColor() const { return FDiffDeletedBackgroundColor; }
    void SetDiffDeletedBackgroundColor(uint32_t value) { FDiffDeletedBackgroundColor = value; }
    uint32_t MarkBackgroundColor() const { return FMarkBackgroundColor; }
    void SetMarkBackgroundColor(uint32_t value) { FMarkBackgroundColor = value; }

    float BlockSpacing() const { return FBlockSpacing; }
    // The length setters do not check their value. An infinity or NaN is kept here, but SaveToJson
    // writes it as 0, so it is also 0 in a scaled copy.
    void SetBlockSpacing(float value) { FBlockSpacing = value; }
    float ListIndent() const { return FListIndent; }
    void SetListIndent(float value) { FListIndent = value; }
    float ListMarkerWidth() const { return FListMarkerWidth; }
    void SetListMarkerWidth(float value) { FListMarkerWidth = value; }
    float BlockQuoteBarWidth() const { return FBlockQuoteBarWidth; }
    void SetBlockQuoteBarWidth(float value) { FBlockQuoteBarWidth = value; }
    float BlockQuoteInset() const { return FBlockQuoteInset; }
    void SetBlockQuoteInset(float value) { FBlockQuoteInset = value; }
    float CodePadding() const { return FCodePadding; }
    void SetCodePadding(float value) { FCodePadding = value; }
    float TableCellPadding() const { return FTableCellPadding; }
    void SetTableCellPadding(float value) { FTableCellPadding = value; }
    float TableMinColumnWidth() const { return FTableMinColumnWidth; }
    void SetTableMinColumnWidth(float value) { FTableMinColumnWidth = value; }
    // 0: no upper limit.
    float TableMaxColumnWidth() const { return FTableMaxColumnWidth; }
    void SetTableMaxColumnWidth(float value) { FTableMaxColumnWidth = value; }
    float ImagePlaceholderWidth() const { return FImagePlaceholderWidth; }
    void SetImagePlaceholderWidth(float value) { FImagePlaceholderWidth = value; }
    float ImagePlaceholderHeight() const { return FImagePlaceholderHeight; }
    void SetImagePlaceholderHeight(float value) { FImagePlaceholderHeight = value; }
    float CheckboxSize() const { return FCheckboxSize; }
    void SetCheckboxSize(float value) { FCheckboxSize = value; }
    float ThematicBreakThickness() const { return FThematicBreakThickness; }
    void SetThematicBreakThickness(float value) { FThematicBreakThickness = value; }
    float ThematicBreakSpacing() const { return FThematicBreakSpacing; }
    void SetThematicBreakSpacing(float value) { FThematicBreakSpacing = value; }
    float ContentPadding() const { return FContentPadding; }
    void SetContentPadding(float value) { FContentPadding = value; }

    uint32_t ChartBackgroundColor() const { return FChartBackgroundColor; }
    void SetChartBackgroundColor(uint32_t value) { FChartBackgroundColor = value; }
    uint32_t ChartGridLineColor() const { return FChartGridLineColor; }
    void SetChartGridLineColor(uint32_t value) { FChartGridLineColor = value; }
    uint32_t ChartTextColor() const { return FChartTextColor; }
    void SetChartTextColor(uint32_t value) { FChartTextColor = value; }
    // Can be empty after SetChartPalette with an empty vector. Going through JSON, as Scaled does,
    // then brings back the palette of the matching preset.
    const std::vector<uint32_t>& ChartPalette() const { return FChartPalette; }
    void SetChartPalette(const std::vector<uint32_t>& value) { FChartPalette = value; }

private:
    // Lets the field tables hold pointers to the private members. The struct must stay directly in
    // namespace Lumora: inside the unnamed namespace of theme.cpp it would be a different type
    // without this access.
    friend struct TMarkdownThemeJson;

    // A new member has to be added to the constructor and to both Save and Load. Scaled copies
    // through JSON, so a member missing there would return to its light value in every scaled
    // copy.
    TMarkdownFontStyle FBaseFont;
    TMarkdownFontStyle FCodeFont;
    TMarkdownFontStyle FMathFont;
    // Heading arrays are indexed by level - 1.
    std::array<TMarkdownFontStyle, HeadingLevelCount> FHeadingFonts;
    std::array<float, HeadingLevelCount> FHeadingSpacingsAbove{};
    std::array<float, HeadingLevelCount> FHeadingSpacingsBelow{};
    // The zeros in these declarations do not last: the constructor gives each of these members its
    // light value.
    uint32_t FTextColor = 0;
    uint32_t FBackgroundColor = 0;
    uint32_t FLinkColor = 0;
    uint32_t FCodeTextColor = 0;
    uint32_t FCodeBackgroundColor = 0;
    uint32_t FCodeSpanBackgroundColor = 0;
    uint32_t FBlockQuoteBarColor = 0;
    uint32_t FBlockQuoteTextColor = 0;
    uint32_t FTableHeaderBackgroundColor = 0;
    uint32_t FTableBorderColor = 0;
    uint32_t FThematicBreakColor = 0;
    uint32_t FMathErrorColor = 0;
    uint32_t FDiffInsertedBackgroundColor = 0;
    uint32_t FDiffDeletedBackgroundColor = 0;
    uint32_t FMarkBackgroundColor = 0;
    // Indexed by the numeric value of the alert kind.
    std::array<uint32_t, AlertKindCount> FAlertColors{};
    float FBlockSpacing = 0;
    float FListIndent = 0;
    float FListMarkerWidth = 0;
    float FBlockQuoteBarWidth = 0;
    float FBlockQuoteInset = 0;
    float FCodePadding = 0;
    float FTableCellPadding = 0;
    float FTableMinColumnWidth = 0;
    float FTableMaxColumnWidth = 0;
    float FImagePlaceholderWidth = 0;
    float FImagePlaceholderHeight = 0;
    float FCheckboxSize = 0;
    float FThematicBreakThickness = 0;
    float FThematicBreakSpacing = 0;
    float FContentPadding = 0;
    uint32_t FChartBackgroundColor = 0;
    uint32_t FChartGridLineColor = 0;
    uint32_t FChartTextColor = 0;
    // Free in length, unlike the fixed arrays; both presets supply eight colours.
    std::vector<uint32_t> FChartPalette;
    // One colour per token kind, in the order of the enumeration, which is also the order of the
    // "codeTokenColors" array in the file.
    std::array<uint32_t, SyntaxTokenKindCount> FTokenColors{};
};

} // namespace Lumora
