/*
 * Lays out a parsed formula as a tree of boxes and draws it. TMathBoxBuilder turns nodes into
 * boxes with a width, ascent and descent about a baseline, handing a TeX-like style and an
 * inherited font variant down the tree; parents read their children's sizes and place them at
 * offsets, with y growing downwards. The finished root box is the layout: drawing it adds up the
 * offsets and issues text, rectangles and polygons, which AppendFormulaItems records as display
 * items. TMathLayoutCache keeps layouts by source and options, and TMathGlyphMapper supplies the
 * characters of the special alphabets.
 */
#include "lumora/layout/math/math_layout.h"

#include "lumora/layout/display/display_item_arena.h"
#include "lumora/layout/overrides/extension_canvas.h"

#include "lumora/core/base/format.h"

#include <algorithm>
#include <cmath>

namespace Lumora {

namespace {

using C = TMathAtomClass;
using V = TMathFontVariant;

// Styles run from 0 to 3, with 2 the script style between text and scriptscript. Their order
// matters: SizeOf uses the value as an index, and tests such as style >= 2 or style <= TextStyle
// rely on the script styles coming last.
constexpr int DisplayStyle = 0;
constexpr int TextStyle = 1;
constexpr int ScriptScriptStyle = 3;

// The vector arrow is drawn smaller and closer than the other accents.
constexpr char16_t VectorArrow = 0x2192;
// The accents that have wide forms.
constexpr char16_t WideHat = 0x02C6;
constexpr char16_t WideTilde = 0x02DC;

// A surrogate pair is joined into one code point and an empty text gives 0. A lone surrogate comes
// back as its own unit value.
uint32_t FirstCodePoint(const QString& text) {
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text.isEmpty() ? 0 : text[0].unicode();
}

// Heights of a glyph as multiples of its font size, from the class of its first code point.
void GlyphFactors(const QString& text, float& ascent, float& descent) {
    auto set = [&](float a, float d) {
        ascent = a;
        descent = d;
    };
    if (text.isEmpty())
        return set(0, 0);
    const uint32_t c = FirstCodePoint(text);
    // Digits and capitals, Greek ones included, stand on the baseline without a descender; at size
    // 10 they get an ascent of 6.8.
    if (QChar::isDigit(c) || QChar::isUpper(c))
        return set(0.68f, 0);
    // Letters with an ascender or descender are picked out before the general lower-case test
    // below, which would give them the height of an x.
    switch (c) {
    case 'j':
    case 0x3B2: // beta
    case 0x3B6: // zeta
    case 0x3BE: // xi
        return set(0.7f, 0.21f);
    case 'b':
    case 'd':
    case 'f':
    case 'h':
    case 'i':
    case 'k':
    case 'l':
    case 't':
    case 0x3B4: // delta
    case 0x3B8: // theta
    case 0x3BB: // lambda
        return set(0.7f, 0);
    case 'g':
    case 'p':
    case 'q':
    case 'y':
    case 0x3B3: // gamma
    case 0x3B7: // eta
    case 0x3BC: // mu
    case 0x3C1: // rho
    case 0x3C6: // varphi
    case 0x3C7: // chi
    case 0x3C8: // psi
    case 0x3C2: // varsigma
    case 0x3D5: // phi
        return set(0.46f, 0.21f);
    default:
        break;
    }
    if (QChar::isLower(c))
        return set(0.46f, 0);
    // Brackets, integrals and sums have an ascent that exceeds the descent by half the size, 0.75
    // - 0.25 or 0.85 - 0.35, so their middle lies 0.25 of the size above the baseline. That is the
    // math axis on which fractions, matrices, delimiters and arrows are centred further down.
    switch (c) {
    case '(':
    case ')':
    case '/':
    case '[':
    case '\\':
    case ']':
    case '{':
    case '}':
    case '|':
    case 0x2016:
    case 0x27E8:
    case 0x27E9:
    case 0x230A:
    case 0x230B:
    case 0x2308:
    case 0x2309:
        return set(0.75f, 0.25f);
    case ',':
    case ';':
        return set(0.15f, 0.15f);
    case '.':
        return set(0.12f, 0);
    case 0x222B:
    case 0x222C:
    case 0x222D:
    case 0x222E:
        return set(0.85f, 0.35f);
    case 0x2211:
    case 0x220F:
    case 0x2210:
        return set(0.75f, 0.25f);
    default:
        break;
    }
    // Symbols without a case of their own, such as + and =, share one rough height; what is
    // neither letter case, punctuation nor symbol falls to the last line.
    if (QChar::isPunct(c) || QChar::isSymbol(c))
        return set(0.55f, 0.05f);
    return set(0.68f, 0.05f);
}

// The spacing class an item of a row takes part in the inter-atom spacing with.
TMathAtomClass ItemClass(const IMathNode* node) {
    // Follows wrappers down to the atom they hold: a row of one item and a coloured node pass on
    // the class of their child, so a coloured binary operator is spaced like an uncoloured one. A
    // row of several items, or an empty one, counts as Ordinary.
    for (;;) {
        switch (node->GetKind()) {
        case TMathNodeKind::Row:
            if (node->GetChildCount() != 1)
                return C::Ordinary;
            break;
        case TMathNodeKind::Colored:
            // With no child to look into, the coloured node's own class is used.
            if (node->GetChildCount() < 1)
                return node->GetAtomClass();
            break;
        case TMathNodeKind::Symbol:
        case TMathNodeKind::Fraction:
        case TMathNodeKind::Script:
        case TMathNodeKind::Delimited:
        case TMathNodeKind::Matrix:
            return node->GetAtomClass();
        default:
            return C::Ordinary;
        }
        // The child is kept alive by its parent, which the caller holds.
        node = node->GetChild(0).get();
    }
}

// TeX's spacing between atoms in mu (1/18 em); negative values are dropped in script styles.
float InterAtomMu(TMathAtomClass left, TMathAtomClass right, int style) {
    static const int8_t Table[8][8] = {
        {0, 3, -4, -5, 0, 0, 0, -3},     // Ordinary
        {3, 3, 0, -5, 0, 0, 0, -3},      // Operator
        {-4, -4, 0, 0, -4, 0, 0, -4},    // Binary
        {-5, -5, 0, 0, -5, 0, 0, -5},    // Relation
        {0, 0, 0, 0, 0, 0, 0, 0},        // Opening
        {0, 3, -4, -5, 0, 0, 0, -3},     // Closing
        {-3, -3, 0, -3, -3, -3, -3, -3}, // Punctuation
        {-3, 3, -4, -5, -3, 0, -3, -3},  // Inner
    };
    // The mask keeps both indices inside the table even for a value outside the enumeration.
    const int value = Table[static_cast<int>(left) & 7][static_cast<int>(right) & 7];
    // The sign is a flag, not a direction: Ordinary before Relation is -5, which gives 5 mu in
    // display and text style and 0 in scripts, while the 3 between Ordinary and Operator holds in
    // every style.
    if (value < 0)
        return style >= 2 ? 0.0f : static_cast<float>(-value);
    return static_cast<float>(value);
}

// RowClasses starts with Opening as the previous class, so a binary atom at the start of a row is
// demoted by the same test.
bool DemotesBinaryBefore(TMathAtomClass previous) {
    return previous == C::Binary || previous == C::Operator || previous == C::Relation || previous == C::Opening ||
           previous == C::Punctuation;
}

bool DemotesBinaryAfter(TMathAtomClass next) {
    return next == C::Relation || next == C::Closing || next == C::Punctuation;
}

// Goes one style down at each nesting and stays at the last: 0, 1, 2, 3, 3. The parts of a display
// fraction therefore keep the full letter size, as text style has the same scale.
int FractionPartStyle(int style) {
    return style == DisplayStyle ? TextStyle : (style == TextStyle ? 2 : ScriptScriptStyle);
}

// Display and text style both lead to 2, so a script of a script gets 3 and deeper ones stay
// there.
int ScriptStyleOf(int style) {
    return style <= TextStyle ? 2 : ScriptScriptStyle;
}

// The spacing class of each item of a row, with binary atoms demoted as in TeX where nothing stands on one of
// their sides to operate on.
std::vector<TMathAtomClass> RowClasses(const IMathNode& node) {
    const int count = node.GetChildCount();
    std::vector<TMathAtomClass> classes(static_cast<size_t>(count));
    std::vector<bool> spaces(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const IMathNodePtr item = node.GetChild(i);
        classes[static_cast<size_t>(i)] = ItemClass(item.get());
        spaces[static_cast<size_t>(i)] = item->GetKind() == TMathNodeKind::Space;
    }
    // The class of the next non-space item, before demotion; the end counts as a closing atom.
    std::vector<TMathAtomClass> nextClasses(static_cast<size_t>(count));
    TMathAtomClass next = C::Closing;
    // Walks backwards so that each slot receives the class that follows it. A space gets a slot
    // too, but does not become the next class, so an atom sees past it to its real neighbour.
    for (size_t k = classes.size(); k-- > 0;) {
        nextClasses[k] = next;
        if (!spaces[k])
            next = classes[k];
    }
    TMathAtomClass previous = C::Opening;
    for (size_t k = 0; k < classes.size(); ++k) {
        if (spaces[k])
            continue;
        // In a = -b the minus follows a Relation and becomes Ordinary, so it sits tight against b.
        // In a - b it has an Ordinary on both sides and stays Binary.
        if (classes[k] == C::Binary && (DemotesBinaryBefore(previous) || DemotesBinaryAfter(nextClasses[k])))
            classes[k] = C::Ordinary;
        // The next item sees the demoted class: of two leading minus signs before a letter the
        // first turns Ordinary, which lets the second stay Binary.
        previous = classes[k];
    }
    return classes;
}

TMathBoxPtr NewGroup(float width = 0) {
    auto box = std::make_shared<TMathBox>(TMathBoxKind::Group);
    box->FWidth = width;
    return box;
}

// Sets the builder's text colour for the life of a coloured node.
class TColorScope {
public:
    // FSaved takes the old colour in the initialiser list, before the body overwrites it. The
    // destructor puts it back on an exception too, and nested scopes unwind from the inside out.
    TColorScope(uint32_t& color, uint32_t value) : FColor(color), FSaved(color) { FColor = value; }
    ~TColorScope() { FColor = FSaved; }
    TColorScope(const TColorScope&) = delete;
    TColorScope& operator=(const TColorScope&) = delete;

private:
    uint32_t& FColor;
    uint32_t FSaved;
};

} // namespace

// ---- Boxes ----

void TMathBox::Place(TMathBoxPtr child, float dx, float dy) {
    // Adds a child without growing this box, for parts whose extent is set by hand. The offsets
    // run from this box's origin on the baseline to the child's.
    FChildren.push_back({std::move(child), dx, dy});
}

// Grows the box to hold the child, then places it. Moving a child down by dy takes that much from
// its ascent and adds it to its descent: 5 up and 1 down at dy = 3 counts as 2 up and 4 down. The
// extent does not shrink, and nothing left of the origin is covered, so a negative dx adds no
// width.
void TMathBox::Enclose(TMathBoxPtr child, float dx, float dy) {
    // The child's sizes must be read before the last line moves the pointer away.
    FWidth = std::max(FWidth, dx + child->FWidth);
    FAscent = std::max(FAscent, child->FAscent - dy);
    FDescent = std::max(FDescent, dy + child->FDescent);
    Place(std::move(child), dx, dy);
}

// Offsets add up on the way down, so a leaf receives its absolute position and no box has to store
// where it ends up.
void TMathBox::Draw(IExtensionCanvas& canvas, float left, float baseline) const {
    if (FKind != TMathBoxKind::Group)
        return DrawLeaf(canvas, left, baseline);
    for (const TMathPlacement& child : FChildren)
        child.Box->Draw(canvas, left + child.DX, baseline + child.DY);
}

void TMathBox::DrawLeaf(IExtensionCanvas& canvas, float left, float baseline) const {
    switch (FKind) {
    case TMathBoxKind::Glyph:
        // The canvas places text by its top left corner, so the font's distance from top to
        // baseline is taken off the formula's baseline.
        if (!FText.isEmpty())
            canvas.DrawText(TLayoutPointF::Create(left, baseline - FFontBaseline), FText, FFont, FColor);
        return;
    case TMathBoxKind::Rule:
        canvas.FillRectangle(
            TLayoutRectF::Create(left + FRule.Left, baseline + FRule.Top, left + FRule.Right, baseline + FRule.Bottom),
            FColor);
        return;
    case TMathBoxKind::Polygon: {
        std::vector<TLayoutPointF> points;
        points.reserve(FPoints.size());
        // The stored points stay relative to the box and moved copies go to the canvas, so the
        // same layout can be drawn at several places.
        for (const TLayoutPointF& point : FPoints)
            points.push_back(TLayoutPointF::Create(left + point.X, baseline + point.Y));
        canvas.FillPolygon(points, FColor);
        return;
    }
    default:
        break;
    }
    // Draw handles groups before calling here, so through it this is reached for an unknown kind.
    throw EMathSyntaxError(FormatText(QStringLiteral("Unhandled math box kind: %d"), {static_cast<int64_t>(FKind)}));
}

// ---- Builder ----

TMathBoxBuilder::TMathBoxBuilder(const TMathLayoutOptions& options, ITextMeasurer& measurer)
    : FOptions(options), FMeasurer(measurer) {}

// Display and text style share the full size and differ in spacing and limits instead. A font of
// 20 becomes 14 in style 2 and 10 in style 3. The range check guards the table index.
float TMathBoxBuilder::SizeOf(TStyle style) const {
    static constexpr float Scales[] = {1, 1, 0.7f, 0.5f};
    if (style < 0 || style > ScriptScriptStyle)
        throw EMathSyntaxError(FormatText(QStringLiteral("Unhandled math style: %d"), {int64_t{style}}));
    return FOptions.Font.Size * Scales[style];
}

// Weight and slant alone come from the font. Variants such as Script or Fraktur set neither flag,
// as TMathGlyphMapper changes their characters instead.
TMarkdownFontStyle TMathBoxBuilder::FontOf(TStyle style, TMathFontVariant variant, float scale) const {
    const bool bold = variant == V::Bold || variant == V::BoldItalic;
    const bool italic = variant == V::Italic || variant == V::BoldItalic;
    return TMarkdownFontStyle::Create(FOptions.Font.FamilyName, SizeOf(style) * scale, bold, italic);
}

// The width comes from the measurer, but the heights come from GlyphFactors, as a font's line
// height says little about a single letter. factorScale multiplies the heights on top of the font
// size; Symbol uses it for enlarged operators.
TMathBoxPtr TMathBoxBuilder::Glyph(const QString& text, const TMarkdownFontStyle& font, uint32_t color,
                                   float factorScale) {
    auto box = std::make_shared<TMathBox>(TMathBoxKind::Glyph);
    box->FText = text;
    box->FFont = font;
    box->FColor = color;
    box->FFontBaseline = FMeasurer.Baseline(font);
    box->FWidth = FMeasurer.MeasureText(text, font).Width;
    float ascent = 0;
    float descent = 0;
    GlyphFactors(text, ascent, descent);
    box->FAscent = ascent * factorScale * font.Size;
    box->FDescent = descent * factorScale * font.Size;
    return box;
}

// top and bottom are measured from the baseline, downwards positive. A rule from -3 to 3 has
// ascent 3 and descent 3, and one wholly below the baseline has ascent 0.
TMathBoxPtr TMathBoxBuilder::Rule(float width, float top, float bottom) const {
    auto box = std::make_shared<TMathBox>(TMathBoxKind::Rule);
    box->FRule = TLayoutRectF::Create(0, top, width, bottom);
    box->FColor = FOptions.TextColor;
    box->FWidth = width;
    box->FAscent = std::max(0.0f, -top);
    box->FDescent = std::max(0.0f, bottom);
    return box;
}

// A straight stroke as a polygon of four corners: the line's normal, half the thickness long, is
// added on one side and taken off on the other. From (0,0) to (10,0) with thickness 2 the corners
// are (0,1), (10,1), (10,-1) and (0,-1). The box's extent follows the end points and leaves the
// thickness out, and its ascent is negative for a stroke wholly below the baseline.
TMathBoxPtr TMathBoxBuilder::Segment(const TLayoutPointF& from, const TLayoutPointF& to, float thickness) const {
    const float dx = to.X - from.X;
    const float dy = to.Y - from.Y;
    // The lower bound keeps the divisions below finite when both points coincide.
    const float length = std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
    const float nx = -dy / length * thickness / 2;
    const float ny = dx / length * thickness / 2;
    auto box = std::make_shared<TMathBox>(TMathBoxKind::Polygon);
    box->FPoints = {TLayoutPointF::Create(from.X + nx, from.Y + ny), TLayoutPointF::Create(to.X + nx, to.Y + ny),
                    TLayoutPointF::Create(to.X - nx, to.Y - ny), TLayoutPointF::Create(from.X - nx, from.Y - ny)};
    box->FColor = FOptions.TextColor;
    box->FWidth = std::max(from.X, to.X);
    box->FAscent = -std::min(from.Y, to.Y);
    box->FDescent = std::max(from.Y, to.Y);
    return box;
}

// Starts the walk with Italic as the inherited variant, which Symbol takes to mean that no
// enclosing node asks for another one. A null node gives an empty group.
TMathBoxPtr TMathBoxBuilder::BuildRoot(const IMathNodePtr& node) {
    const TStyle style = FOptions.IsDisplay ? DisplayStyle : TextStyle;
    if (!node)
        return NewGroup();
    // A formula of several lines keeps its own style in every line.
    if (node->GetKind() == TMathNodeKind::Matrix && node->GetLeftDelimiter().isEmpty() &&
        node->GetRightDelimiter().isEmpty())
        return Matrix(*node, style, style, V::Italic);
    return Build(node, style, V::Italic);
}

// The recursive step: it picks the method for the node's kind, and those methods come back here
// for their children with the style each child needs. A null node or a missing child gives an
// empty group rather than null, so callers can read sizes without a test.
TMathBoxPtr TMathBoxBuilder::Build(const IMathNodePtr& node, TStyle style, TMathFontVariant inherited) {
    if (!node)
        return NewGroup();
    const auto child = [&](int index, TStyle childStyle, TMathFontVariant variant) {
        return index < node->GetChildCount() ? Build(node->GetChild(index), childStyle, variant) : NewGroup();
    };
    switch (node->GetKind()) {
    case TMathNodeKind::Row:
        return Row(*node, style, inherited);
    case TMathNodeKind::Symbol:
        return Symbol(*node, style, inherited);
    case TMathNodeKind::Text:
        // Plain text keeps its own variant and skips the glyph mapping, so an enclosing Styled
        // node does not change it.
        return Glyph(node->GetText(), FontOf(style, node->GetVariant()), FOptions.TextColor);
    case TMathNodeKind::Fraction:
        return Fraction(*node, style, inherited);
    case TMathNodeKind::Script:
        return Script(*node, style, inherited);
    case TMathNodeKind::Radical:
        return Radical(*node, style, inherited);
    case TMathNodeKind::Delimited:
        return Framed(child(0, style, inherited), node->GetLeftDelimiter(), node->GetRightDelimiter(), style);
    case TMathNodeKind::Accent:
        return Accent(*node, style, inherited);
    case TMathNodeKind::Space:
        // The width is multiplied by the size of the current style, so a space shrinks along with
        // the script it stands in.
        return NewGroup(SizeOf(style) * node->GetSpaceWidth());
    case TMathNodeKind::Matrix:
        // Cells of a matrix reached from here are set in text style whatever surrounds them, while
        // its gaps and delimiters follow the outer style.
        return Matrix(*node, style, TextStyle, inherited);
    case TMathNodeKind::Styled:
        return child(0, style, node->GetVariant());
    case TMathNodeKind::Colored: {
        // Boxes copy the colour when they are made, so changing the builder's own copy of the
        // options for the length of this call colours the whole subtree. Symbols marked as errors
        // still take ErrorColor.
        const TColorScope scope(FOptions.TextColor, node->GetColor());
        return child(0, style, inherited);
    }
    }
    throw EMathSyntaxError(
        FormatText(QStringLiteral("Unhandled math node kind: %d"), {static_cast<int64_t>(node->GetKind())}));
}

TMathBoxPtr TMathBoxBuilder::Symbol(const IMathNode& node, TStyle style, TMathFontVariant inherited) {
    TMathFontVariant variant = node.GetVariant();
    // An Italic or Upright symbol takes the variant of an enclosing Styled node, so inside Bold
    // both an x and a 1 turn bold. A symbol with another variant of its own keeps it.
    if ((variant == V::Italic || variant == V::Upright) && inherited != V::Italic)
        variant = inherited;
    const QString text = TMathGlyphMapper::Apply(node.GetText(), variant);
    const uint32_t color = node.GetIsError() ? FOptions.ErrorColor : FOptions.TextColor;
    // Outside display style a large operator is drawn at its ordinary size.
    if (!node.GetIsLarge() || style != DisplayStyle)
        return Glyph(text, FontOf(style, variant), color);
    // Enlarged and centred on the math axis.
    constexpr float Enlargement = 1.4f;
    TMathBoxPtr glyph = Glyph(text, FontOf(style, variant, Enlargement), color, Enlargement);
    // The glyph's middle lies (ascent - descent) / 2 above its baseline and is moved to the axis.
    // At size 10 a sum has 0.75 x 1.4 x 14 = 14.7 up and 4.9 down, so dy = 4.9 - 2.5 = 2.4. That
    // leaves 12.3 up and 7.3 down, with the middle 2.5 above the baseline.
    const float dy = (glyph->FAscent - glyph->FDescent) / 2 - 0.25f * SizeOf(style);
    TMathBoxPtr group = NewGroup();
    group->Enclose(std::move(glyph), 0, dy);
    return group;
}

TMathBoxPtr TMathBoxBuilder::Row(const IMathNode& node, TStyle style, TMathFontVariant inherited) {
    // The classes are worked out for the whole row first, since demoting an operator needs the
    // atom after it.
    const std::vector<TMathAtomClass> classes = RowClasses(node);
    TMathBoxPtr row = NewGroup();
    TRowCursor cursor;
    for (int i = 0; i < node.GetChildCount(); ++i) {
        const IMathNodePtr item = node.GetChild(i);
        PlaceInRow(*row, cursor, Build(item, style, inherited), item->GetKind() == TMathNodeKind::Space,
                   classes[static_cast<size_t>(i)], style);
    }
    // The cursor sets the width, not the farthest reach: after an item 10 wide and a space of -2
    // the row is 8 wide, though Enclose has recorded 10.
    row->FWidth = cursor.X;
    return row;
}

// Sets one box at the cursor and moves the cursor on by its width. The position and the last real
// atom are carried from call to call, so the boxes must come in row order.
void TMathBoxBuilder::PlaceInRow(TMathBox& row, TRowCursor& cursor, TMathBoxPtr box, bool space,
                                 TMathAtomClass atomClass, TStyle style) {
    // A space neither takes inter-atom space nor becomes the previous atom.
    if (!space) {
        // The first atom gets no gap before it. At size 18 one mu is one unit, so a binary
        // operator between two letters in text style gets 4 units on each side.
        if (cursor.HasPrevious)
            cursor.X += SizeOf(style) * InterAtomMu(cursor.Previous, atomClass, style) / 18;
        cursor.Previous = atomClass;
        cursor.HasPrevious = true;
    }
    // Read here because the box is moved away in the next call.
    const float width = box->FWidth;
    row.Enclose(std::move(box), cursor.X, 0);
    cursor.X += width;
}

// Stacks the two parts about the math axis. Each is moved by a fixed shift, or further where it
// would otherwise come closer to the rule than the clearance allows. A missing part counts as an
// empty group.
TMathBoxPtr TMathBoxBuilder::Fraction(const IMathNode& node, TStyle style, TMathFontVariant inherited) {
    const float s = SizeOf(style);
    const TStyle partStyle = FractionPartStyle(style);
    TMathBoxPtr numerator = node.GetChildCount() > 0 ? Build(node.GetChild(0), partStyle, inherited) : NewGroup();
    TMathBoxPtr denominator = node.GetChildCount() > 1 ? Build(node.GetChild(1), partStyle, inherited) : NewGroup();
    const float axis = 0.25f * s;
    float rule = 0.06f * s;
    float clearance = (style == DisplayStyle ? 0.18f : 0.06f) * s;
    const float numeratorShift = (style == DisplayStyle ? 0.68f : 0.44f) * s;
    const float denominatorShift = (style == DisplayStyle ? 0.69f : 0.34f) * s;
    // Without a rule, its thickness goes to the clearance on both sides of the axis; in display
    // style at size 10 the clearance grows from 1.8 to 2.4.
    if (!node.GetHasRule()) {
        clearance += rule;
        rule = 0;
    }
    // In display style at size 10 the rule's upper edge lies 2.5 + 0.3 above the baseline. A
    // numerator with descent 2 needs 2.8 + 1.8 + 2 = 6.6, so the fixed 6.8 wins; with descent 3 it
    // needs 7.6 and moves up.
    const float up = std::max(numeratorShift, axis + rule / 2 + clearance + numerator->FDescent);
    // The axis lies above the baseline, so it shortens the way down: a denominator with ascent 8
    // needs 0.3 - 2.5 + 1.8 + 8 = 7.6, more than the fixed 6.9.
    const float down = std::max(denominatorShift, rule / 2 - axis + clearance + denominator->FAscent);
    const float side = 0.1f * s;
    const float width = std::max(numerator->FWidth, denominator->FWidth);
    TMathBoxPtr box = NewGroup();
    const float numeratorX = side + (width - numerator->FWidth) / 2;
    const float denominatorX = side + (width - denominator->FWidth) / 2;
    box->Enclose(std::move(numerator), numeratorX, -up);
    box->Enclose(std::move(denominator), denominatorX, down);
    if (node.GetHasRule())
        box->Enclose(Rule(width + 2 * side, -rule / 2, rule / 2), 0, -axis);
    // Set by hand because without a rule nothing reaches into the padding on the right.
    box->FWidth = width + 2 * side;
    return box;
}

// The children are the base, the superscript and the subscript in that order; with fewer than
// three the base alone is built. A symbol that takes limits goes to LabelledRelation if it is a
// relation and to Limits in display style. In the other cases the scripts stand at the side.
TMathBoxPtr TMathBoxBuilder::Script(const IMathNode& node, TStyle style, TMathFontVariant inherited) {
    if (node.GetChildCount() < 3)
        return node.GetChildCount() > 0 ? Build(node.GetChild(0), style, inherited) : NewGroup();
    const IMathNodePtr base = node.GetChild(0);
    if (base->GetKind() == TMathNodeKind::Symbol && base->GetTakesLimits()) {
        if (base->GetAtomClass() == TMathAtomClass::Relation)
            return LabelledRelation(node, style, inherited);
        if (style == DisplayStyle)
            return Limits(node, style, inherited);
    }
    const float s = SizeOf(style);
    const TStyle scriptStyle = ScriptStyleOf(style);
    TMathBoxPtr box = NewGroup();
    TMathBoxPtr baseBox = Build(base, style, inherited);
    const float baseAscent = baseBox->FAscent;
    const float baseDescent = baseBox->FDescent;
    const float x = baseBox->FWidth + 0.05f * s;
    box->Enclose(std::move(baseBox), 0, 0);
    const IMathNodePtr superscriptNode = node.GetChild(1);
    const IMathNodePtr subscriptNode = node.GetChild(2);
    // An absent script is an empty node, not a missing child. It stays null here so that it adds
    // neither a shift nor a width.
    TMathBoxPtr superscript = superscriptNode->IsEmpty() ? nullptr : Build(superscriptNode, scriptStyle, inherited);
    TMathBoxPtr subscript = subscriptNode->IsEmpty() ? nullptr : Build(subscriptNode, scriptStyle, inherited);
    float up = 0;
    float down = 0;
    if (superscript) {
        // The shifts use the size of the base's style, not that of the script. The superscript
        // follows a tall base to 0.45 of the size below its top, rises by at least 0.36, and keeps
        // its lowest point at least 0.11 above the baseline.
        up = std::max(baseAscent - 0.45f * s, 0.36f * s);
        up = std::max(up, superscript->FDescent + 0.11f * s);
    }
    if (subscript) {
        // The subscript drops 0.225 of the size below a deep base, and its top stays no higher
        // than 0.36 above the baseline.
        down = std::max(baseDescent + 0.225f * s, 0.2f * s);
        down = std::max(down, subscript->FAscent - 0.36f * s);
    }
    if (superscript && subscript) {
        // The gap runs from the superscript's bottom to the subscript's top. For an x with a digit
        // in both places at size 10, up = 3.6, down = 2.25 and the subscript's ascent is 4.76, so
        // the gap is -2.51 + 3.6 = 1.09. The subscript then moves down by 0.91 to make it 2, and
        // the superscript stays where it is.
        const float gap = (down - subscript->FAscent) - (superscript->FDescent - up);
        if (gap < 0.2f * s)
            down += 0.2f * s - gap;
    }
    // Both scripts start at the same x, so the wider one decides the width.
    float scriptWidth = 0;
    if (subscript) {
        scriptWidth = subscript->FWidth;
        box->Enclose(std::move(subscript), x, down);
    }
    if (superscript) {
        scriptWidth = std::max(scriptWidth, superscript->FWidth);
        box->Enclose(std::move(superscript), x, -up);
    }
    box->FWidth = x + scriptWidth + 0.05f * s;
    return box;
}

// Centres the three boxes on a common middle and keeps the limits 0.12 of the size away from the
// base's extent. For a sum reaching 12.3 up at size 10, an upper limit without descent goes to
// -(1.2 + 12.3) = -13.5.
TMathBoxPtr TMathBoxBuilder::Limits(const IMathNode& node, TStyle style, TMathFontVariant inherited) {
    const float s = SizeOf(style);
    const TStyle limitStyle = ScriptStyleOf(style);
    TMathBoxPtr base = Build(node.GetChild(0), style, inherited);
    TMathBoxPtr upper = Build(node.GetChild(1), limitStyle, inherited);
    TMathBoxPtr lower = Build(node.GetChild(2), limitStyle, inherited);
    const float gap = 0.12f * s;
    const float width = std::max({base->FWidth, upper->FWidth, lower->FWidth});
    const float upperY = -(gap + base->FAscent + upper->FDescent);
    const float lowerY = gap + base->FDescent + lower->FAscent;
    TMathBoxPtr box = NewGroup();
    const float baseX = (width - base->FWidth) / 2;
    const float upperX = (width - upper->FWidth) / 2;
    const float lowerX = (width - lower->FWidth) / 2;
    box->Enclose(std::move(base), baseX, 0);
    box->Enclose(std::move(upper), upperX, upperY);
    box->Enclose(std::move(lower), lowerX, lowerY);
    box->FWidth = width;
    return box;
}

// Labels above and below a relation, in every style: a reaction arrow's conditions. A known arrow grows to
// reach a little past the wider label.
TMathBoxPtr TMathBoxBuilder::LabelledRelation(const IMathNode& node, TStyle style, TMathFontVariant inherited) {
    const float s = SizeOf(style);
    const TStyle labelStyle = ScriptStyleOf(style);
    const IMathNodePtr upperNode = node.GetChild(1);
    const IMathNodePtr lowerNode = node.GetChild(2);
    // An absent label becomes an empty group so that its width can enter the maxima below. It is
    // not enclosed later, where the gap would add height for nothing.
    TMathBoxPtr upper = upperNode->IsEmpty() ? NewGroup() : Build(upperNode, labelStyle, inherited);
    TMathBoxPtr lower = lowerNode->IsEmpty() ? NewGroup() : Build(lowerNode, labelStyle, inherited);
    TMathBoxPtr relation = Build(node.GetChild(0), style, inherited);
    // Labels 30 and 12 wide at size 10 ask for an arrow of 35. The relation's own glyph stays if
    // it is at least that wide, or if StretchedArrow returns null for its character.
    const float length = std::max(upper->FWidth, lower->FWidth) + 0.5f * s;
    if (length > relation->FWidth)
        if (TMathBoxPtr stretched = StretchedArrow(node.GetChild(0)->GetText(), length, style))
            relation = std::move(stretched);
    const float gap = 0.1f * s;
    const float width = std::max({relation->FWidth, upper->FWidth, lower->FWidth});
    const float upperY = -(relation->FAscent + gap + upper->FDescent);
    const float lowerY = relation->FDescent + gap + lower->FAscent;
    const float relationX = (width - relation->FWidth) / 2;
    const float upperX = (width - upper->FWidth) / 2;
    const float lowerX = (width - lower->FWidth) / 2;
    TMathBoxPtr box = NewGroup();
    box->Enclose(std::move(relation), relationX, 0);
    if (!upperNode->IsEmpty())
        box->Enclose(std::move(upper), upperX, upperY);
    if (!lowerNode->IsEmpty())
        box->Enclose(std::move(lower), lowerX, lowerY);
    box->FWidth = width;
    return box;
}

// An arrow of the given length drawn as strokes about the math axis; null for a character that is no such
// arrow.
TMathBoxPtr TMathBoxBuilder::StretchedArrow(const QString& arrow, float length, TStyle style) const {
    const float s = SizeOf(style);
    const float axis = -0.25f * s;
    const float t = 0.06f * s;
    const float head = 0.35f * s;
    const float barb = 0.2f * s;
    const uint32_t c = FirstCodePoint(arrow);
    if (arrow.size() != 1 || (c != 0x2192 && c != 0x2190 && c != 0x2194 && c != 0x21CC))
        return nullptr;
    auto point = [](float x, float y) { return TLayoutPointF::Create(x, y); };
    TMathBoxPtr box = NewGroup();
    // The strokes are enclosed at offset 0 because their points are already in the arrow's own
    // coordinates.
    const auto stroke = [&](TLayoutPointF from, TLayoutPointF to) { box->Enclose(Segment(from, to, t), 0, 0); };
    if (c == 0x21CC) {
        // Rightwards harpoon with its barb up over leftwards harpoon with its barb down.
        const float upper = axis - 0.12f * s;
        const float lower = axis + 0.12f * s;
        stroke(point(0, upper), point(length, upper));
        stroke(point(length, upper), point(length - head, upper - barb));
        stroke(point(0, lower), point(length, lower));
        stroke(point(0, lower), point(head, lower + barb));
    } else {
        stroke(point(0, axis), point(length, axis));
        // The right head is skipped for the leftwards arrow and, below, the left head for the
        // rightwards one, so 0x2194 gets both.
        if (c != 0x2190) {
            stroke(point(length, axis), point(length - head, axis - barb));
            stroke(point(length, axis), point(length - head, axis + barb));
        }
        if (c != 0x2192) {
            stroke(point(0, axis), point(head, axis - barb));
            stroke(point(0, axis), point(head, axis + barb));
        }
    }
    // The strokes reach half their thickness beyond the points they join.
    box->FAscent += t / 2;
    box->FDescent = std::max(0.0f, box->FDescent + t / 2);
    box->FWidth = length;
    return box;
}

TMathBoxPtr TMathBoxBuilder::Radical(const IMathNode& node, TStyle style, TMathFontVariant inherited) {
    const float s = SizeOf(style);
    TMathBoxPtr radicand = node.GetChildCount() > 0 ? Build(node.GetChild(0), style, inherited) : NewGroup();
    const IMathNodePtr indexNode = node.GetChildCount() > 1 ? node.GetChild(1) : nullptr;
    // The index is set in the smallest style whatever surrounds the root, and stays null when
    // there is none.
    TMathBoxPtr index = indexNode && !indexNode->IsEmpty() ? Build(indexNode, ScriptScriptStyle, inherited) : nullptr;
    const float thickness = 0.06f * s;
    const float clearance = (style == DisplayStyle ? 0.2f : 0.1f) * s;
    // The top is the upper edge of the rule: above the radicand come the clearance and then the
    // rule's thickness. With ascent 7 at size 10 in text style it is -(1 + 7 + 0.6) = -8.6.
    const float top = -(clearance + radicand->FAscent + thickness);
    const float bottom = thickness + radicand->FDescent;
    const float signWidth = 0.55f * s;
    const float stroke = 0.05f * s;
    // The index may overlap the first 0.4 of the sign's width, and k moves the sign right by what
    // does not fit. At size 10 the sign is 5.5 wide and 2.2 of it may be overlapped: an index 3
    // wide gives k = 0.8, one 2 wide gives 0.
    const float k = index ? std::max(index->FWidth - 0.4f * signWidth, 0.0f) : 0.0f;
    // The sign runs from a, a little below mid-height, down to b at the bottom and up to c. That
    // last point lies in the middle of the rule's thickness, so the stroke runs into the rule.
    const TLayoutPointF a = TLayoutPointF::Create(k, 0.45f * top + 0.55f * bottom);
    const TLayoutPointF b = TLayoutPointF::Create(k + 0.35f * signWidth, bottom);
    const TLayoutPointF c = TLayoutPointF::Create(k + signWidth, top + thickness / 2);
    TMathBoxPtr box = NewGroup();
    box->Enclose(Segment(a, b, stroke), 0, 0);
    box->Enclose(Segment(b, c, 1.3f * stroke), 0, 0);
    const float radicandWidth = radicand->FWidth;
    // The rule is longer than the radicand by the clearance, which the next line splits evenly
    // between both sides.
    box->Enclose(Rule(clearance + radicandWidth, 0, thickness), k + signWidth, top);
    box->Enclose(std::move(radicand), k + signWidth + clearance / 2, 0);
    if (index) {
        // Puts the lowest point of the index 0.55 of the size below the top of the sign, whatever
        // the height of the radicand.
        const float indexY = 0.55f * s + top - index->FDescent;
        box->Enclose(std::move(index), 0, indexY);
    }
    // Leaves a strip as thick as the rule free above it, to keep the rule apart from whatever is
    // set on top.
    box->FAscent += 0.06f * s;
    box->FWidth = k + signWidth + clearance + radicandWidth;
    return box;
}

TMathBoxPtr TMathBoxBuilder::Accent(const IMathNode& node, TStyle style, TMathFontVariant inherited) {
    const float s = SizeOf(style);
    TMathBoxPtr base = node.GetChildCount() > 0 ? Build(node.GetChild(0), style, inherited) : NewGroup();
    const float baseWidth = base->FWidth;
    const float baseAscent = base->FAscent;
    TMathBoxPtr box = NewGroup();
    box->Enclose(std::move(base), 0, 0);
    const QString accent = node.GetText();
    // An empty accent text stands for a line over the base, with 0.12 of the size left between the
    // two.
    if (accent.isEmpty()) {
        const float thickness = 0.06f * s;
        box->Enclose(Rule(baseWidth, 0, thickness), 0, -(thickness + 0.12f * s + baseAscent));
        return box;
    }
    if (node.GetIsLarge() && accent.size() == 1 && (accent[0] == WideHat || accent[0] == WideTilde)) {
        PlaceWideAccent(*box, accent[0].unicode(), baseWidth, baseAscent, style);
        return box;
    }
    const bool vector = accent.size() == 1 && accent[0] == VectorArrow;
    TMathBoxPtr glyph = Glyph(accent, FontOf(style, V::Upright, vector ? 0.6f : 1.0f), FOptions.TextColor);
    // The heights from GlyphFactors are dropped for an accent; the box's ascent is set from f and
    // g below instead.
    glyph->FAscent = 0;
    glyph->FDescent = 0;
    const float e = (vector ? 0.02f : 0.55f) * s;
    const float f = (vector ? 0.3f : 0.75f) * s;
    // g is how far the accent's baseline is lifted, and a base lower than 0.45 of the size counts
    // as that high. Over an x at size 10 an ordinary accent gets 4.6 + 0.5 - 5.5 = -0.4 and the
    // box an ascent of 7.5 - 0.4 = 7.1. The vector arrow gets 4.9 and the box 7.9.
    const float g = std::max(0.45f * s, baseAscent) + 0.05f * s - e;
    const float x = (baseWidth - glyph->FWidth) / 2;
    // Placed, not enclosed: an accent wider than its base sticks out evenly on both sides without
    // widening the formula.
    box->Place(std::move(glyph), x, -g);
    box->FAscent = std::max(box->FAscent, f + g);
    return box;
}

// A wide hat or tilde over the whole base (at least half the size wide), a little above its tallest letter:
// an outline shaped as the wide variants of math fonts are, a chevron whose arms thin towards their feet or
// a wave that tapers to a point at each end, hardly taller for a wider base.
void TMathBoxBuilder::PlaceWideAccent(TMathBox& box, char16_t accent, float baseWidth, float baseAscent,
                                      TStyle style) const {
    const float s = SizeOf(style);
    const float width = std::max(baseWidth, 0.5f * s);
    const float bottom = std::max(0.45f * s, baseAscent) + 0.06f * s;
    auto outline = std::make_shared<TMathBox>(TMathBoxKind::Polygon);
    outline->FColor = FOptions.TextColor;
    outline->FWidth = width;
    // Takes heights above the baseline and turns them into coordinates that grow downwards.
    auto point = [](float x, float heightAbove) { return TLayoutPointF::Create(x, -heightAbove); };
    float top = 0;
    if (accent == WideHat) {
        // The rise of 0.22 of the size is fixed while the feet take 0.11 of the width, so a wide
        // hat gets flatter rather than taller. The corners go up over the blunt tip to the right
        // foot and return along the inner edge.
        top = bottom + 0.22f * s;
        const float apex = 0.05f * s;
        const float foot = 0.11f * width;
        outline->FPoints = {point(0, bottom),     point(width / 2 - apex / 2, top), point(width / 2 + apex / 2, top),
                            point(width, bottom), point(width - foot, bottom),      point(width / 2, top - 0.07f * s),
                            point(foot, bottom)};
    } else {
        const float height = 0.16f * s;
        const float thickness = 0.065f * s;
        // The centre line swings by what the stroke's thickness leaves of the height, 0.0475 of
        // the size to each side, which keeps the wave between bottom and top.
        const float amplitude = (height - thickness) / 2;
        const float middle = bottom + height / 2;
        top = bottom + height;
        constexpr int Steps = 16;
        constexpr float Pi = 3.14159265f;
        std::vector<TLayoutPointF> lower;
        // One full sine period from left to right. The upper edge gets 17 points and the lower one
        // 15, because the edges meet at both ends.
        for (int i = 0; i <= Steps; ++i) {
            const float q = static_cast<float>(i) / Steps;
            const float centre = middle + amplitude * std::sin(2 * Pi * q);
            // At the last step the rounded Pi can make the sine slightly negative; the maximum
            // keeps the root from becoming NaN.
            const float half = thickness / 2 * std::sqrt(std::max(std::sin(Pi * q), 0.0f));
            outline->FPoints.push_back(point(q * width, centre + half));
            if (i > 0 && i < Steps)
                lower.push_back(point(q * width, centre - half));
        }
        // The lower edge is added backwards, so the outline runs round the shape without crossing
        // itself.
        outline->FPoints.insert(outline->FPoints.end(), lower.rbegin(), lower.rend());
    }
    outline->FAscent = top;
    box.FAscent = std::max(box.FAscent, top);
    // The points already hold their full height, so dy is 0. For a base narrower than half the
    // size dx is negative and the accent sticks out evenly.
    box.Place(std::move(outline), (baseWidth - width) / 2, 0);
}

TMathBoxPtr TMathBoxBuilder::Matrix(const IMathNode& node, TStyle style, TStyle cellStyle, TMathFontVariant inherited) {
    const TMathColumnAlignment alignment = node.GetAlignment();
    // Checked before a cell is built, so ArrangeMatrix can treat what is neither Left nor
    // Alternate as centred.
    if (alignment != TMathColumnAlignment::Centre && alignment != TMathColumnAlignment::Left &&
        alignment != TMathColumnAlignment::Alternate)
        throw EMathSyntaxError(
            FormatText(QStringLiteral("Unhandled column alignment: %d"), {static_cast<int64_t>(alignment)}));
    // The cells are built in cellStyle, while ArrangeMatrix works in the outer style. Rows may
    // hold different numbers of cells.
    std::vector<std::vector<TMathBoxPtr>> cells(static_cast<size_t>(node.GetChildCount()));
    for (size_t r = 0; r < cells.size(); ++r) {
        const IMathNodePtr row = node.GetChild(static_cast<int>(r));
        for (int c = 0; c < row->GetChildCount(); ++c)
            cells[r].push_back(Build(row->GetChild(c), cellStyle, inherited));
    }
    return ArrangeMatrix(node, std::move(cells), style);
}

TMathBoxPtr TMathBoxBuilder::ArrangeMatrix(const IMathNode& node, std::vector<std::vector<TMathBoxPtr>> cells,
                                           TStyle style) {
    const TMathColumnAlignment alignment = node.GetAlignment();
    // An array's own column letters; other matrices align all columns alike.
    const QString columnLetters = node.GetText();
    const float s = SizeOf(style);
    const float rowGap = 0.5f * s;
    const float columnGap = 0.9f * s;
    const size_t rowCount = cells.size();
    std::vector<float> columnWidths;
    std::vector<float> rowAscents(rowCount, 0);
    std::vector<float> rowDescents(rowCount, 0);
    // The first pass finds the widest cell of each column and the tallest and deepest cell of each
    // row; cells can be placed once all of these are known. A longer row adds columns as it is
    // met.
    for (size_t r = 0; r < rowCount; ++r) {
        for (size_t c = 0; c < cells[r].size(); ++c) {
            if (columnWidths.size() <= c)
                columnWidths.push_back(0);
            columnWidths[c] = std::max(columnWidths[c], cells[r][c]->FWidth);
            rowAscents[r] = std::max(rowAscents[r], cells[r][c]->FAscent);
            rowDescents[r] = std::max(rowDescents[r], cells[r][c]->FDescent);
        }
    }
    // The test avoids taking one from an unsigned zero when there are no rows.
    float height = rowGap * static_cast<float>(rowCount > 0 ? rowCount - 1 : 0);
    for (size_t r = 0; r < rowCount; ++r)
        height += rowAscents[r] + rowDescents[r];
    TMathBoxPtr body = NewGroup();
    // Centres the whole on the math axis. Two rows of 7 up and 2 down at size 10 make a height of
    // 5 + 18 = 23, so top = -2.5 - 11.5 = -14, and the baselines fall at -7 and 7.
    float top = -0.25f * s - height / 2;
    for (size_t r = 0; r < rowCount; ++r) {
        const float baseline = top + rowAscents[r];
        float x = 0;
        for (size_t c = 0; c < cells[r].size(); ++c) {
            const float extra = columnWidths[c] - cells[r][c]->FWidth;
            float offset = extra / 2;
            // A column letter wins over the alignment, and one other than l or r centres. Columns
            // beyond the letters use the matrix's alignment: Alternate sets columns 0, 2, 4 to the
            // right and 1, 3, 5 to the left, so the cells of a pair face each other across one
            // gap.
            if (c < static_cast<size_t>(columnLetters.size()))
                offset = columnLetters[c] == u'l' ? 0 : columnLetters[c] == u'r' ? extra : offset;
            else if (alignment == TMathColumnAlignment::Left)
                offset = 0;
            else if (alignment == TMathColumnAlignment::Alternate)
                offset = c % 2 == 0 ? extra : 0;
            body->Enclose(std::move(cells[r][c]), x + offset, baseline);
            x += columnWidths[c] + columnGap;
        }
        top += rowAscents[r] + rowDescents[r] + rowGap;
    }
    float width = columnGap * static_cast<float>(columnWidths.empty() ? 0 : columnWidths.size() - 1);
    for (float columnWidth : columnWidths)
        width += columnWidth;
    // Set from the column widths, since Enclose misses free space to the right of a narrower last
    // cell.
    body->FWidth = width;
    return Framed(std::move(body), node.GetLeftDelimiter(), node.GetRightDelimiter(), style);
}

// Sets the body between two delimiters sized from the same extent, so a pair is either stretched
// on both sides or on neither.
TMathBoxPtr TMathBoxBuilder::Framed(TMathBoxPtr body, const QString& left, const QString& right, TStyle style) {
    TMathBoxPtr leftBox = Delimiter(left, body->FAscent, body->FDescent, style);
    TMathBoxPtr rightBox = Delimiter(right, body->FAscent, body->FDescent, style);
    const float leftWidth = leftBox->FWidth;
    const float bodyWidth = body->FWidth;
    const float rightWidth = rightBox->FWidth;
    TMathBoxPtr box = NewGroup();
    box->Enclose(std::move(leftBox), 0, 0);
    box->Enclose(std::move(body), leftWidth, 0);
    box->Enclose(std::move(rightBox), leftWidth + bodyWidth, 0);
    box->FWidth = leftWidth + bodyWidth + rightWidth;
    return box;
}

TMathBoxPtr TMathBoxBuilder::Delimiter(const QString& delimiter, float bodyAscent, float bodyDescent, TStyle style) {
    const float s = SizeOf(style);
    // An absent delimiter still leaves a narrow blank, so the body does not touch its neighbours.
    if (delimiter.isEmpty())
        return NewGroup(0.12f * s);
    // h is the reach needed on each side of the axis to cover the body. With 7 up and 2 down at
    // size 10 both terms are 4.5, and 2h = 9 stays within 10.5, so the ordinary glyph is used.
    // With 14 up and 9 down h is 11.5, and the stretched form reaches exactly 14 up and 9 down.
    const float h = std::max(bodyDescent + 0.25f * s, bodyAscent - 0.25f * s);
    if (2 * h > 1.05f * s)
        return StretchedDelimiter(delimiter, h + 0.25f * s, h - 0.25f * s, style);
    return Glyph(delimiter, FontOf(style, V::Upright), FOptions.TextColor);
}

// Draws the delimiter in a column 0.45 of the size wide. The parts are placed, not enclosed, so
// the box keeps the extent the caller asked for. Width and stroke depend on the size and not on
// the height, so a taller delimiter does not get heavier.
TMathBoxPtr TMathBoxBuilder::StretchedDelimiter(const QString& delimiter, float ascent, float descent, TStyle style) {
    const float s = SizeOf(style);
    const float w = 0.45f * s;
    const float t = 0.075f * s;
    const float top = -ascent;
    const float bottom = descent;
    // With the extent that Delimiter passes this is the math axis, where braces and angle brackets
    // have their point.
    const float mid = (descent - ascent) / 2;
    TMathBoxPtr box = NewGroup(w);
    box->FAscent = ascent;
    box->FDescent = descent;
    auto point = [](float x, float y) { return TLayoutPointF::Create(x, y); };
    // Joins neighbouring points with separate strokes. The pointer to the previous point refers to
    // the argument list, which lives until the call ends.
    auto polyline = [&](std::initializer_list<TLayoutPointF> points) {
        const TLayoutPointF* previous = nullptr;
        for (const TLayoutPointF& p : points) {
            if (previous)
                box->Place(Segment(*previous, p, t), 0, 0);
            previous = &p;
        }
    };
    const uint32_t c = FirstCodePoint(delimiter);
    switch (c) {
    case '(':
    case ')': {
        // A filled crescent: the outer edge from top to bottom, the inner edge back up.
        auto outline = std::make_shared<TMathBox>(TMathBoxKind::Polygon);
        outline->FColor = FOptions.TextColor;
        const bool left = c == '(';
        std::vector<TLayoutPointF> inner;
        for (int i = 0; i <= 12; ++i) {
            const float q = static_cast<float>(i) / 12;
            const float y = q * (ascent + descent) - ascent;
            // A parabola in q: the bulge is w - t at both ends and 0 in the middle, so the left
            // form bends out to x = 0 and the right form mirrors it. The inner edge keeps a
            // horizontal distance of t.
            const float bulge = (2 * q - 1) * (2 * q - 1) * (w - t);
            const float x = left ? bulge : w - bulge;
            outline->FPoints.push_back(point(x, y));
            inner.push_back(point(left ? x + t : x - t, y));
        }
        outline->FPoints.insert(outline->FPoints.end(), inner.rbegin(), inner.rend());
        outline->FWidth = w;
        outline->FAscent = ascent;
        outline->FDescent = descent;
        box->Place(std::move(outline), 0, 0);
        break;
    }
    // Strokes are centred on their points, so the points stay t / 2 inside and the outer edges
    // land on the box's bounds.
    case '[':
        polyline(
            {point(w, top + t / 2), point(t / 2, top + t / 2), point(t / 2, bottom - t / 2), point(w, bottom - t / 2)});
        break;
    case ']':
        polyline({point(0, top + t / 2), point(w - t / 2, top + t / 2), point(w - t / 2, bottom - t / 2),
                  point(0, bottom - t / 2)});
        break;
    case '{':
        polyline({point(w, top), point(w / 2, top + w / 2), point(w / 2, mid - w / 2), point(0, mid),
                  point(w / 2, mid + w / 2), point(w / 2, bottom - w / 2), point(w, bottom)});
        break;
    case '}':
        polyline({point(0, top), point(w / 2, top + w / 2), point(w / 2, mid - w / 2), point(w, mid),
                  point(w / 2, mid + w / 2), point(w / 2, bottom - w / 2), point(0, bottom)});
        break;
    case 0x27E8:
        polyline({point(w, top), point(0, mid), point(w, bottom)});
        break;
    case 0x27E9:
        polyline({point(0, top), point(w, mid), point(0, bottom)});
        break;
    // This and the next three are square brackets with one arm left out; there the upright runs on
    // to the edge of the box.
    case 0x2308:
        polyline({point(w, top + t / 2), point(t / 2, top + t / 2), point(t / 2, bottom)});
        break;
    case 0x230A:
        polyline({point(w, bottom - t / 2), point(t / 2, bottom - t / 2), point(t / 2, top)});
        break;
    case 0x2309:
        polyline({point(0, top + t / 2), point(w - t / 2, top + t / 2), point(w - t / 2, bottom)});
        break;
    case 0x230B:
        polyline({point(0, bottom - t / 2), point(w - t / 2, bottom - t / 2), point(w - t / 2, top)});
        break;
    case '/':
        polyline({point(w, top), point(0, bottom)});
        break;
    case '\\':
        polyline({point(0, top), point(w, bottom)});
        break;
    case 0x2016:
        polyline({point(0.3f * w, top), point(0.3f * w, bottom)});
        polyline({point(0.7f * w, top), point(0.7f * w, bottom)});
        break;
    // A single bar in the middle, for | and for a delimiter without a case of its own.
    default:
        polyline({point(w / 2, top), point(w / 2, bottom)});
        break;
    }
    return box;
}

// ---- Display items ----

namespace {

// Records a formula's drawing as display items, its glyph runs cut to the formula's own box: a math font's
// lines reach far above and below its letters, and the items of a line must not reach into its neighbours.
class TFormulaItemCanvas final : public IExtensionCanvas {
public:
    // Holds references to the measurer, the items and the node, so the canvas must not outlive
    // them. top and bottom are absolute, in the same coordinates as the drawing.
    TFormulaItemCanvas(ITextMeasurer& measurer, std::vector<IDisplayItemPtr>& items, const IMarkdownNodePtr& node,
                       float top, float bottom)
        : FMeasurer(measurer), FItems(items), FNode(node), FTop(top), FBottom(bottom),
          FCanvas(measurer, items, node, TDisplayTextRunRole::Drawing) {}

    TLayoutSizeF MeasureText(const QString& text, const TMarkdownFontStyle& font) override {
        return FMeasurer.MeasureText(text, font);
    }
    void DrawText(const TLayoutPointF& topLeft, const QString& text, const TMarkdownFontStyle& font,
                  uint32_t color) override {
        const TLayoutSizeF size = FMeasurer.MeasureText(text, font);
        const float baseline = topLeft.Y + FMeasurer.Baseline(font);
        // Both edges are held inside the formula's band, and bottom is not allowed above top. For
        // a band from 90 to 110, text at 80 that is 40 high is cut to 90 and 110.
        const float top = std::min(std::max(topLeft.Y, FTop), FBottom);
        const float bottom = std::max(std::min(topLeft.Y + size.Height, FBottom), top);
        // The baseline is handed over relative to the cut top, so the letters stay where they
        // were: with the font's baseline at 25 it lies at 105, which is 15 below the new top of
        // 90.
        FItems.push_back(MakeDisplayItem<TDisplayTextRun>(
            TLayoutRectF::Create(topLeft.X, top, topLeft.X + size.Width, bottom), FNode, text, font, color,
            baseline - top, 0, TDisplayTextRunRole::Drawing));
    }
    // Lines and shapes go to the inner canvas uncut; the band applies to text.
    void DrawLine(const TLayoutPointF& start, const TLayoutPointF& end, uint32_t color, float width) override {
        FCanvas.DrawLine(start, end, color, width);
    }
    void DrawDashedLine(const TLayoutPointF& start, const TLayoutPointF& end, uint32_t color, float width) override {
        FCanvas.DrawDashedLine(start, end, color, width);
    }
    void FillRectangle(const TLayoutRectF& bounds, uint32_t color) override { FCanvas.FillRectangle(bounds, color); }
    void DrawRectangle(const TLayoutRectF& bounds, uint32_t color, float width) override {
        FCanvas.DrawRectangle(bounds, color, width);
    }
    void FillAndStrokeRectangle(const TLayoutRectF& bounds, uint32_t fill, uint32_t stroke, float width) override {
        FCanvas.FillAndStrokeRectangle(bounds, fill, stroke, width);
    }
    void FillPolygon(const std::vector<TLayoutPointF>& points, uint32_t color) override {
        FCanvas.FillPolygon(points, color);
    }
    void DrawPolygon(const std::vector<TLayoutPointF>& points, uint32_t color, float width) override {
        FCanvas.DrawPolygon(points, color, width);
    }
    void FillAndStrokePolygon(const std::vector<TLayoutPointF>& points, uint32_t fill, uint32_t stroke,
                              float width) override {
        FCanvas.FillAndStrokePolygon(points, fill, stroke, width);
    }
    void FillWedge(const TLayoutPointF& center, float outer, float inner, float start, float sweep,
                   uint32_t color) override {
        FCanvas.FillWedge(center, outer, inner, start, sweep, color);
    }
    void DrawWedge(const TLayoutPointF& center, float outer, float inner, float start, float sweep, uint32_t color,
                   float width) override {
        FCanvas.DrawWedge(center, outer, inner, start, sweep, color, width);
    }
    void FillAndStrokeWedge(const TLayoutPointF& center, float outer, float inner, float start, float sweep,
                            uint32_t fill, uint32_t stroke, float width) override {
        FCanvas.FillAndStrokeWedge(center, outer, inner, start, sweep, fill, stroke, width);
    }
    void DrawImage(const TLayoutRectF& bounds, const QString& source, const QString& altText) override {
        FCanvas.DrawImage(bounds, source, altText);
    }
    // State and clip calls are ignored. TMathBox draws with text, rectangles and polygons and
    // makes none of them.
    void SaveState() override {}
    void SetClip(const TLayoutRectF&) override {}
    void RestoreState() override {}

private:
    ITextMeasurer& FMeasurer;
    std::vector<IDisplayItemPtr>& FItems;
    const IMarkdownNodePtr& FNode;
    float FTop;
    float FBottom;
    TDisplayListExtensionCanvas FCanvas;
};

} // namespace

// The formula's ascent and descent about the given baseline form the band to which its text is
// cut.
void AppendFormulaItems(const IMathLayout& formula, ITextMeasurer& measurer, std::vector<IDisplayItemPtr>& items,
                        const IMarkdownNodePtr& node, float left, float baseline) {
    TFormulaItemCanvas canvas(measurer, items, node, baseline - formula.GetAscent(), baseline + formula.GetDescent());
    formula.Draw(canvas, left, baseline);
}

// ---- Layouter ----

IMathLayoutPtr TMathLayouter::Layout(const QString& source, const TMathLayoutOptions& options,
                                     ITextMeasurer& measurer) {
    return LayoutNode(TMathParser::Parse(source), options, measurer);
}

IMathLayoutPtr TMathLayouter::LayoutNode(const IMathNodePtr& node, const TMathLayoutOptions& options,
                                         ITextMeasurer& measurer) {
    // A new builder for each layout, because it changes its copy of the options while it works on
    // coloured nodes.
    TMathBoxBuilder builder(options, measurer);
    return builder.BuildRoot(node);
}

// Returns the stored layout when source and options match. The measurer is not part of the key, so
// a hit keeps the widths of the measurer used at first. If the layout throws, nothing is stored
// and the count stays as it was.
IMathLayoutPtr TMathLayoutCache::Layout(const QString& source, const TMathLayoutOptions& options,
                                        ITextMeasurer& measurer) {
    TKey key{source, options};
    auto found = FLayouts.constFind(key);
    if (found != FLayouts.constEnd())
        return *found;
    IMathLayoutPtr layout = TMathLayouter::Layout(source, options, measurer);
    ++FLayoutCount;
    FLayouts.insert(std::move(key), layout);
    return layout;
}

// ---- Letters ----

namespace {

struct TLetterException {
    char Letter;
    char32_t CodePoint;
};

// One alphabet as the start of its three runs, from which a letter is reached by its distance from
// A, a or 0. The list merely refers to its elements, which live as long as the static it
// initialises in place; copying it out of a temporary would leave it dangling.
struct TAlphabet {
    char32_t Upper;
    char32_t Lower;
    char32_t Digits; // 0: digits stay
    std::initializer_list<TLetterException> Exceptions;
};

// Null for Italic, Upright, Bold and BoldItalic, which keep their characters and are told apart by
// the font's flags where needed.
const TAlphabet* AlphabetOf(TMathFontVariant variant) {
    // The exceptions are letters that Unicode encodes outside the regular run, which has a gap at
    // their place.
    static const TAlphabet DoubleStruck{
        0x1D538,
        0x1D552,
        0x1D7D8,
        {{'C', 0x2102}, {'H', 0x210D}, {'N', 0x2115}, {'P', 0x2119}, {'Q', 0x211A}, {'R', 0x211D}, {'Z', 0x2124}}};
    static const TAlphabet Script{0x1D49C,
                                  0x1D4B6,
                                  0,
                                  {{'B', 0x212C},
                                   {'E', 0x2130},
                                   {'F', 0x2131},
                                   {'H', 0x210B},
                                   {'I', 0x2110},
                                   {'L', 0x2112},
                                   {'M', 0x2133},
                                   {'R', 0x211B},
                                   {'e', 0x212F},
                                   {'g', 0x210A},
                                   {'o', 0x2134}}};
    static const TAlphabet Fraktur{
        0x1D504, 0x1D51E, 0, {{'C', 0x212D}, {'H', 0x210C}, {'I', 0x2111}, {'R', 0x211C}, {'Z', 0x2128}}};
    static const TAlphabet SansSerif{0x1D5A0, 0x1D5BA, 0x1D7E2, {}};
    static const TAlphabet Monospace{0x1D670, 0x1D68A, 0x1D7F6, {}};
    switch (variant) {
    case V::DoubleStruck:
        return &DoubleStruck;
    case V::Script:
        return &Script;
    case V::Fraktur:
        return &Fraktur;
    case V::SansSerif:
        return &SansSerif;
    case V::Monospace:
        return &Monospace;
    default:
        return nullptr;
    }
}

// The exceptions are tried first, since the sum would land on a gap: double-struck B is 0x1D538 +
// 1 = 0x1D539, but C would be 0x1D53A and is 0x2102 instead. Characters other than plain letters
// and digits come back unchanged.
char32_t MapLetter(const TAlphabet& alphabet, char16_t c) {
    for (const TLetterException& exception : alphabet.Exceptions)
        if (exception.Letter == c)
            return exception.CodePoint;
    if (c >= u'A' && c <= u'Z')
        return alphabet.Upper + (c - u'A');
    if (c >= u'a' && c <= u'z')
        return alphabet.Lower + (c - u'a');
    if (c >= u'0' && c <= u'9' && alphabet.Digits != 0)
        return alphabet.Digits + (c - u'0');
    return c;
}

} // namespace

QString TMathGlyphMapper::Apply(const QString& text, TMathFontVariant variant) {
    const TAlphabet* alphabet = AlphabetOf(variant);
    if (!alphabet)
        return text;
    QString result;
    // The letters of the regular runs take two UTF-16 units each, so the result may be twice as
    // long as the text.
    result.reserve(text.size() * 2);
    // Works unit by unit. The halves of a surrogate pair match no range and are copied one after
    // the other, which keeps the pair whole.
    for (const QChar c : text) {
        const char32_t mapped = MapLetter(*alphabet, c.unicode());
        if (mapped == c.unicode())
            result += c;
        else
            result += QString::fromUcs4(&mapped, 1);
    }
    return result;
}

} // namespace Lumora
