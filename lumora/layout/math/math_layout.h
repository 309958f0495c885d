#pragma once

#include "lumora/layout/display/display_list.h"
#include "lumora/layout/display/layout_geometry.h"
#include "lumora/layout/display/painter.h"
#include "lumora/layout/math/math_syntax.h"
#include "lumora/layout/overrides/block_overrides.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace Lumora {

struct TMathLayoutOptions {
    // Family and size of the math font; its bold and italic flags are not used.
    TMarkdownFontStyle Font;
    uint32_t TextColor = 0;
    uint32_t ErrorColor = 0;
    bool IsDisplay = false; // a display formula, else an inline one

    static TMathLayoutOptions Create(const TMarkdownFontStyle& font, uint32_t textColor, uint32_t errorColor,
                                     bool isDisplay) {
        return {font, textColor, errorColor, isDisplay};
    }
    bool operator==(const TMathLayoutOptions&) const = default;
};

// A laid-out formula: placed like an inline object, drawn any number of times.
class IMathLayout : public virtual IInterface {
public:
    virtual float GetWidth() const = 0;
    virtual float GetAscent() const = 0;  // above the baseline, positive
    virtual float GetDescent() const = 0; // below the baseline, positive
    virtual void Draw(IExtensionCanvas& canvas, float left, float baseline) const = 0;
};

using IMathLayoutPtr = std::shared_ptr<IMathLayout>;

enum class TMathBoxKind : uint8_t { Group, Glyph, Rule, Polygon };

class TMathBox;
using TMathBoxPtr = std::shared_ptr<TMathBox>;

// A child of a group: its origin lies DX to the right of the parent's and DY below it.
struct TMathPlacement {
    TMathBoxPtr Box;
    float DX = 0;
    float DY = 0;
};

// One box of a formula's layout, immutable once built.
class TMathBox final : public IMathLayout {
public:
    explicit TMathBox(TMathBoxKind kind) : FKind(kind) {}

    float GetWidth() const override { return FWidth; }
    float GetAscent() const override { return FAscent; }
    float GetDescent() const override { return FDescent; }
    void Draw(IExtensionCanvas& canvas, float left, float baseline) const override;

    // Appends a child without changing the measures.
    void Place(TMathBoxPtr child, float dx, float dy);
    // Appends a child and widens the box to hold it.
    void Enclose(TMathBoxPtr child, float dx, float dy);
    // Draws a glyph, rule or polygon; raises for a group.
    [[gnu::noinline]] void DrawLeaf(IExtensionCanvas& canvas, float left, float baseline) const;

    TMathBoxKind FKind;
    float FWidth = 0;
    float FAscent = 0;
    float FDescent = 0;
    QString FText;                         // Glyph
    TMarkdownFontStyle FFont;              // Glyph
    uint32_t FColor = 0;                   // Glyph, Rule, Polygon
    float FFontBaseline = 0;               // Glyph: from the top of the drawn text to its baseline
    TLayoutRectF FRule;                    // Rule, relative to the origin
    std::vector<TLayoutPointF> FPoints;    // Polygon, relative to the origin
    std::vector<TMathPlacement> FChildren; // Group
};

// Builds the boxes of one formula. The node tree is bounded in depth by the parser, so the recursion is too.
class TMathBoxBuilder {
public:
    TMathBoxBuilder(const TMathLayoutOptions& options, ITextMeasurer& measurer);

    TMathBoxPtr BuildRoot(const IMathNodePtr& node);

private:
    using TStyle = int; // 0 display, 1 text, 2 script, 3 script-script

    // Where the next item of a row goes, and the class of the atom before it.
    struct TRowCursor {
        float X = 0;
        bool HasPrevious = false;
        TMathAtomClass Previous = TMathAtomClass::Ordinary;
    };

    float SizeOf(TStyle style) const;
    TMarkdownFontStyle FontOf(TStyle style, TMathFontVariant variant, float scale = 1) const;
    TMathBoxPtr Build(const IMathNodePtr& node, TStyle style, TMathFontVariant inherited);
    TMathBoxPtr Glyph(const QString& text, const TMarkdownFontStyle& font, uint32_t color, float factorScale = 1);
    TMathBoxPtr Symbol(const IMathNode& node, TStyle style, TMathFontVariant inherited);
    // The recursive builders keep few locals; what needs more runs in helpers after the children are built.
    TMathBoxPtr Row(const IMathNode& node, TStyle style, TMathFontVariant inherited);
    [[gnu::noinline]] void PlaceInRow(TMathBox& row, TRowCursor& cursor, TMathBoxPtr box, bool space,
                                      TMathAtomClass atomClass, TStyle style);
    TMathBoxPtr Fraction(const IMathNode& node, TStyle style, TMathFontVariant inherited);
    TMathBoxPtr Script(const IMathNode& node, TStyle style, TMathFontVariant inherited);
    TMathBoxPtr Limits(const IMathNode& node, TStyle style, TMathFontVariant inherited);
    TMathBoxPtr LabelledRelation(const IMathNode& node, TStyle style, TMathFontVariant inherited);
    TMathBoxPtr StretchedArrow(const QString& arrow, float length, TStyle style) const;
    TMathBoxPtr Radical(const IMathNode& node, TStyle style, TMathFontVariant inherited);
    TMathBoxPtr Accent(const IMathNode& node, TStyle style, TMathFontVariant inherited);
    [[gnu::noinline]] void PlaceWideAccent(TMathBox& box, char16_t accent, float baseWidth, float baseAscent,
                                           TStyle style) const;
    TMathBoxPtr Matrix(const IMathNode& node, TStyle style, TStyle cellStyle, TMathFontVariant inherited);
    [[gnu::noinline]] TMathBoxPtr ArrangeMatrix(const IMathNode& node, std::vector<std::vector<TMathBoxPtr>> cells,
                                                TStyle style);
    TMathBoxPtr Framed(TMathBoxPtr body, const QString& left, const QString& right, TStyle style);
    TMathBoxPtr Delimiter(const QString& delimiter, float bodyAscent, float bodyDescent, TStyle style);
    TMathBoxPtr StretchedDelimiter(const QString& delimiter, float ascent, float descent, TStyle style);
    TMathBoxPtr Rule(float width, float top, float bottom) const;
    TMathBoxPtr Segment(const TLayoutPointF& from, const TLayoutPointF& to, float thickness) const;

    TMathLayoutOptions FOptions;
    ITextMeasurer& FMeasurer;
};

// Appends what a laid-out formula draws, as items of role Drawing for node, with its left at left and its
// baseline at baseline. Each glyph run's box is cut to the formula's own box: a math font's lines reach far
// above and below its letters, and the items of a line of text must stay inside it.
void AppendFormulaItems(const IMathLayout& formula, ITextMeasurer& measurer, std::vector<IDisplayItemPtr>& items,
                        const IMarkdownNodePtr& node, float left, float baseline);

class TMathLayouter {
public:
    TMathLayouter() = delete;

    static IMathLayoutPtr Layout(const QString& source, const TMathLayoutOptions& options, ITextMeasurer& measurer);
    static IMathLayoutPtr LayoutNode(const IMathNodePtr& node, const TMathLayoutOptions& options,
                                     ITextMeasurer& measurer);
};

// Letters and digits of a variant as the Unicode mathematical alphanumeric characters.
class TMathGlyphMapper {
public:
    TMathGlyphMapper() = delete;

    static QString Apply(const QString& text, TMathFontVariant variant);
};

// The formulas of one layout run: a text laid out with the same font and options again reuses the first
// layout. The measurer must stay the same for the cache's life.
class TMathLayoutCache {
public:
    IMathLayoutPtr Layout(const QString& source, const TMathLayoutOptions& options, ITextMeasurer& measurer);
    // How many formulas were laid out, not taken from the cache.
    int LayoutCount() const { return FLayoutCount; }

private:
    struct TKey {
        QString Source;
        TMathLayoutOptions Options;
        bool operator==(const TKey&) const = default;
    };
    friend size_t qHash(const TKey& key, size_t seed) {
        return qHashMulti(seed, key.Source, key.Options.Font.FamilyName, key.Options.Font.Size, key.Options.TextColor,
                          key.Options.ErrorColor, key.Options.IsDisplay);
    }

    QHash<TKey, IMathLayoutPtr> FLayouts;
    int FLayoutCount = 0;
};

} // namespace Lumora
