#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/layout/display/layout_geometry.h"

#include <QHashFunctions>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace Lumora {

struct TMarkdownFontStyle {
    QString FamilyName;
    float Size = 0; // layout units
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strikeout = false;

    static TMarkdownFontStyle Create(const QString& familyName, float size, bool bold, bool italic) {
        return {familyName, size, bold, italic, false, false};
    }
    // Family compared case-sensitively, size exactly. The fields are compared cheapest first, and a family
    // shared with the other style (the usual case: both come from one theme) needs no comparison of text.
    bool SameAs(const TMarkdownFontStyle& other) const {
        return Size == other.Size && Bold == other.Bold && Italic == other.Italic && Underline == other.Underline &&
               Strikeout == other.Strikeout &&
               ((FamilyName.constData() == other.FamilyName.constData() &&
                 FamilyName.size() == other.FamilyName.size()) ||
                FamilyName == other.FamilyName);
    }
    bool operator==(const TMarkdownFontStyle&) const = default;
};

// Agrees with SameAs: 0.0 and -0.0 are the same size although their bits differ.
inline size_t qHash(const TMarkdownFontStyle& font, size_t seed = 0) {
    const float size = font.Size == 0 ? 0.0f : font.Size;
    return qHashMulti(seed, font.FamilyName, size, font.Bold, font.Italic, font.Underline, font.Strikeout);
}

// Colours are ARGB; an alpha byte of 0 means "none".
constexpr bool ColorIsVisible(uint32_t color) {
    return (color >> 24) != 0;
}

enum class TDisplayItemKind : uint8_t { TextRun, Rectangle, Line, Image, Checkbox, Wedge, Polygon, Disclosure };
constexpr int DisplayItemKindCount = 8;

// Drawing runs are painted but not selectable; Source runs are selectable but never painted.
enum class TDisplayTextRunRole : uint8_t { Text, Drawing, Source, Marker };
constexpr int DisplayTextRunRoleCount = 4;

// Ordered by strength: where two joins meet, the larger one wins.
enum class TDisplayTextJoin : uint8_t { None, Adjacent, Space, Tab, HardBreak, LineBreak, BlankLine };
constexpr int DisplayTextJoinCount = 7;

constexpr TDisplayTextJoin StrongerJoin(TDisplayTextJoin a, TDisplayTextJoin b) {
    return a < b ? b : a;
}

// One per top-level child of the document. A block hidden by a closed disclosure keeps its Top and
// FirstItemIndex where it would have started, with no items, no height and no spacing.
struct TLayoutBlockInfo {
    int FirstItemIndex = 0;
    int ItemCount = 0;
    float Top = 0;
    float Height = 0;
    float SpacingAbove = 0;
    float SpacingBelow = 0;

    static TLayoutBlockInfo Create(int firstItemIndex, int itemCount, float top, float height, float spacingAbove,
                                   float spacingBelow) {
        return {firstItemIndex, itemCount, top, height, spacingAbove, spacingBelow};
    }
    bool operator==(const TLayoutBlockInfo&) const = default;
};

// Display items are immutable; the non-virtual Foo() accessors read the matching GetFoo().
class IDisplayItem : public virtual IInterface {
public:
    virtual TDisplayItemKind GetKind() const = 0;
    virtual TLayoutRectF GetBounds() const = 0;
    virtual IMarkdownNodePtr GetNode() const = 0;

    TDisplayItemKind Kind() const { return GetKind(); }
    TLayoutRectF Bounds() const { return GetBounds(); }
    IMarkdownNodePtr Node() const { return GetNode(); }
};

using IDisplayItemPtr = std::shared_ptr<IDisplayItem>;

class IDisplayTextRun : public virtual IDisplayItem {
public:
    virtual QString GetText() const = 0;
    virtual TMarkdownFontStyle GetFont() const = 0;
    virtual uint32_t GetColor() const = 0;
    // Distance from the top of the bounds to the baseline.
    virtual float GetBaseline() const = 0;
    // 0-based offset of the first character within the source node's literal.
    virtual int GetStartOffset() const = 0;
    // The item's node when the run was created without a source node.
    virtual IMarkdownNodePtr GetSourceNode() const = 0;
    virtual TDisplayTextRunRole GetRole() const = 0;
    virtual TDisplayTextJoin GetJoin() const = 0;
    virtual int GetIndentLevel() const = 0;
    virtual std::shared_ptr<IDisplayTextRun> Joined(TDisplayTextJoin join, int indentLevel) const = 0;

    QString Text() const { return GetText(); }
    TMarkdownFontStyle Font() const { return GetFont(); }
    uint32_t Color() const { return GetColor(); }
    float Baseline() const { return GetBaseline(); }
    int StartOffset() const { return GetStartOffset(); }
    IMarkdownNodePtr SourceNode() const { return GetSourceNode(); }
    TDisplayTextRunRole Role() const { return GetRole(); }
    TDisplayTextJoin Join() const { return GetJoin(); }
    int IndentLevel() const { return GetIndentLevel(); }
};

class IDisplayRectangle : public virtual IDisplayItem {
public:
    virtual uint32_t GetFillColor() const = 0;
    virtual uint32_t GetStrokeColor() const = 0;
    virtual float GetStrokeWidth() const = 0;

    uint32_t FillColor() const { return GetFillColor(); }
    uint32_t StrokeColor() const { return GetStrokeColor(); }
    float StrokeWidth() const { return GetStrokeWidth(); }
};

class IDisplayLine : public virtual IDisplayItem {
public:
    virtual TLayoutPointF GetStartPoint() const = 0;
    virtual TLayoutPointF GetEndPoint() const = 0;
    virtual uint32_t GetColor() const = 0;
    virtual float GetStrokeWidth() const = 0;

    TLayoutPointF StartPoint() const { return GetStartPoint(); }
    TLayoutPointF EndPoint() const { return GetEndPoint(); }
    uint32_t Color() const { return GetColor(); }
    float StrokeWidth() const { return GetStrokeWidth(); }
};

// An image slot; the picture itself is resolved by the painter from Source.
class IDisplayImage : public virtual IDisplayItem {
public:
    virtual QString GetSource() const = 0;
    virtual QString GetAltText() const = 0;

    QString Source() const { return GetSource(); }
    QString AltText() const { return GetAltText(); }
};

class IDisplayCheckbox : public virtual IDisplayItem {
public:
    virtual bool GetChecked() const = 0;

    bool Checked() const { return GetChecked(); }
};

// Angles in degrees, 0 along +X, positive towards +Y (clockwise on screen).
class IDisplayWedge : public virtual IDisplayItem {
public:
    virtual TLayoutPointF GetCenter() const = 0;
    virtual float GetOuterRadius() const = 0;
    virtual float GetInnerRadius() const = 0;
    virtual float GetStartAngle() const = 0;
    virtual float GetSweepAngle() const = 0;
    virtual uint32_t GetFillColor() const = 0;
    virtual uint32_t GetStrokeColor() const = 0;
    virtual float GetStrokeWidth() const = 0;

    TLayoutPointF Center() const { return GetCenter(); }
    float OuterRadius() const { return GetOuterRadius(); }
    float InnerRadius() const { return GetInnerRadius(); }
    float StartAngle() const { return GetStartAngle(); }
    float SweepAngle() const { return GetSweepAngle(); }
    uint32_t FillColor() const { return GetFillColor(); }
    uint32_t StrokeColor() const { return GetStrokeColor(); }
    float StrokeWidth() const { return GetStrokeWidth(); }
};

class IDisplayPolygon : public virtual IDisplayItem {
public:
    virtual int GetPointCount() const = 0;
    // 0-based; an index outside 0..count - 1 raises EMarkdownError.
    virtual TLayoutPointF GetPoint(int index) const = 0;
    virtual uint32_t GetFillColor() const = 0;
    virtual uint32_t GetStrokeColor() const = 0;
    virtual float GetStrokeWidth() const = 0;

    int PointCount() const { return GetPointCount(); }
    TLayoutPointF Point(int index) const { return GetPoint(index); }
    uint32_t FillColor() const { return GetFillColor(); }
    uint32_t StrokeColor() const { return GetStrokeColor(); }
    float StrokeWidth() const { return GetStrokeWidth(); }
};

// The toggle of a collapsible section: the bounds cover the section, Marker is the triangle.
class IDisplayDisclosure : public virtual IDisplayItem {
public:
    virtual int GetKey() const = 0;
    virtual bool GetIsOpen() const = 0;
    virtual TLayoutRectF GetMarker() const = 0;
    virtual uint32_t GetColor() const = 0;

    int Key() const { return GetKey(); }
    bool IsOpen() const { return GetIsOpen(); }
    TLayoutRectF Marker() const { return GetMarker(); }
    uint32_t Color() const { return GetColor(); }
};

class IDisplayItemShift : public virtual IInterface {
public:
    // A new item moved by the deltas, every held position included; the item itself is unchanged.
    virtual IDisplayItemPtr Shifted(float deltaX, float deltaY) const = 0;
};

using IDisplayTextRunPtr = std::shared_ptr<IDisplayTextRun>;

// The fields every item holds and IDisplayItem's accessors, beneath the interface I of the item's kind. The
// interfaces are its only dynamic bases: I shares the item's first table pointer with IDisplayItem, and
// IDisplayItemShift adds the second.
template <class I> class TDisplayItem : public virtual I, public virtual IDisplayItemShift {
public:
    TDisplayItemKind GetKind() const override { return FKind; }
    TLayoutRectF GetBounds() const override { return FBounds; }
    IMarkdownNodePtr GetNode() const override { return FNode; }
    // Moves the item and every position it holds, as Shifted does for a copy: for the one making the item
    // while nobody else holds it. An item that holds more positions moves them in a MoveBy of its own.
    void MoveBy(float deltaX, float deltaY) { FBounds = Offset(FBounds, deltaX, deltaY); }

protected:
    TDisplayItem(TDisplayItemKind kind, const TLayoutRectF& bounds, IMarkdownNodePtr node)
        : FNode(std::move(node)), FKind(kind), FBounds(bounds) {}
    TDisplayItem(const TDisplayItem&) = default;

    static TLayoutPointF Offset(const TLayoutPointF& point, float deltaX, float deltaY) {
        return {point.X + deltaX, point.Y + deltaY};
    }
    static TLayoutRectF Offset(const TLayoutRectF& rect, float deltaX, float deltaY) {
        return {rect.Left + deltaX, rect.Top + deltaY, rect.Right + deltaX, rect.Bottom + deltaY};
    }

    // The node first and the bounds last, so that a derived item's first four-byte field fills the end.
    IMarkdownNodePtr FNode;
    TDisplayItemKind FKind;
    // The bytes the bounds' alignment leaves beside the kind: a text run keeps its role, join and indent
    // level there.
    TDisplayTextRunRole FRunRole = TDisplayTextRunRole::Text;
    TDisplayTextJoin FRunJoin = TDisplayTextJoin::None;
    uint8_t FRunIndent = 0;
    TLayoutRectF FBounds;
};

class TDisplayTextRun final : public TDisplayItem<IDisplayTextRun> {
public:
    TDisplayTextRun(const TLayoutRectF& bounds, IMarkdownNodePtr node, QString text, TMarkdownFontStyle font,
                    uint32_t color, float baseline, int startOffset,
                    TDisplayTextRunRole role = TDisplayTextRunRole::Text, IMarkdownNodePtr sourceNode = nullptr);
    TDisplayTextRun(const TDisplayTextRun&) = default;

    QString GetText() const override { return FText; }
    TMarkdownFontStyle GetFont() const override { return *FFont; }
    uint32_t GetColor() const override { return FColor; }
    float GetBaseline() const override { return FBaseline; }
    int GetStartOffset() const override { return FStartOffset; }
    IMarkdownNodePtr GetSourceNode() const override {
        return FOutOfLine && FOutOfLine->SourceNode ? FOutOfLine->SourceNode : FNode;
    }
    TDisplayTextRunRole GetRole() const override { return FRunRole; }
    TDisplayTextJoin GetJoin() const override { return FRunJoin; }
    int GetIndentLevel() const override { return FRunIndent != IndentOutOfLine ? FRunIndent : FOutOfLine->IndentLevel; }
    IDisplayTextRunPtr Joined(TDisplayTextJoin join, int indentLevel) const override;
    IDisplayItemPtr Shifted(float deltaX, float deltaY) const override;
    // What Joined gives, for the one making the run while nobody else holds it: no copy.
    void SetJoin(TDisplayTextJoin join, int indentLevel);

private:
    // What few runs have is held out of line, so that the others pay one pointer: a source node of their own
    // (null: the item's node) and an indent level outside 0 .. IndentOutOfLine - 1.
    struct TOutOfLineFields {
        IMarkdownNodePtr SourceNode;
        int IndentLevel = 0;
    };
    class TOutOfLine {
    public:
        TOutOfLine() = default;
        TOutOfLine(const TOutOfLine& other)
            : FHeld(other.FHeld ? std::make_unique<TOutOfLineFields>(*other.FHeld) : nullptr) {}
        TOutOfLine& operator=(const TOutOfLine&) = delete;

        explicit operator bool() const { return FHeld != nullptr; }
        const TOutOfLineFields* operator->() const { return FHeld.get(); }
        TOutOfLineFields& Held() {
            if (!FHeld)
                FHeld = std::make_unique<TOutOfLineFields>();
            return *FHeld;
        }

    private:
        std::unique_ptr<TOutOfLineFields> FHeld;
    };
    static constexpr uint8_t IndentOutOfLine = 255;

    uint32_t FColor;
    QString FText;
    // A document uses a handful of fonts over many runs: each run points at the one shared record of its font.
    const TMarkdownFontStyle* FFont;
    TOutOfLine FOutOfLine;
    float FBaseline;
    int FStartOffset;
};

class TDisplayRectangle final : public TDisplayItem<IDisplayRectangle> {
public:
    TDisplayRectangle(const TLayoutRectF& bounds, IMarkdownNodePtr node, uint32_t fillColor, uint32_t strokeColor,
                      float strokeWidth);
    TDisplayRectangle(const TDisplayRectangle&) = default;

    uint32_t GetFillColor() const override { return FFillColor; }
    uint32_t GetStrokeColor() const override { return FStrokeColor; }
    float GetStrokeWidth() const override { return FStrokeWidth; }
    IDisplayItemPtr Shifted(float deltaX, float deltaY) const override;

private:
    uint32_t FFillColor;
    uint32_t FStrokeColor;
    float FStrokeWidth;
};

class TDisplayLine final : public TDisplayItem<IDisplayLine> {
public:
    TDisplayLine(const TLayoutRectF& bounds, IMarkdownNodePtr node, const TLayoutPointF& startPoint,
                 const TLayoutPointF& endPoint, uint32_t color, float strokeWidth);
    TDisplayLine(const TDisplayLine&) = default;

    TLayoutPointF GetStartPoint() const override { return FStartPoint; }
    TLayoutPointF GetEndPoint() const override { return FEndPoint; }
    uint32_t GetColor() const override { return FColor; }
    float GetStrokeWidth() const override { return FStrokeWidth; }
    IDisplayItemPtr Shifted(float deltaX, float deltaY) const override;
    void MoveBy(float deltaX, float deltaY);

private:
    TLayoutPointF FStartPoint;
    TLayoutPointF FEndPoint;
    uint32_t FColor;
    float FStrokeWidth;
};

class TDisplayImage final : public TDisplayItem<IDisplayImage> {
public:
    TDisplayImage(const TLayoutRectF& bounds, IMarkdownNodePtr node, const QString& source, const QString& altText);
    TDisplayImage(const TDisplayImage&) = default;

    QString GetSource() const override { return FSource; }
    QString GetAltText() const override { return FAltText; }
    IDisplayItemPtr Shifted(float deltaX, float deltaY) const override;

private:
    QString FSource;
    QString FAltText;
};

class TDisplayCheckbox final : public TDisplayItem<IDisplayCheckbox> {
public:
    TDisplayCheckbox(const TLayoutRectF& bounds, IMarkdownNodePtr node, bool checked);
    TDisplayCheckbox(const TDisplayCheckbox&) = default;

    bool GetChecked() const override { return FChecked; }
    IDisplayItemPtr Shifted(float deltaX, float deltaY) const override;

private:
    bool FChecked;
};

class TDisplayWedge final : public TDisplayItem<IDisplayWedge> {
public:
    TDisplayWedge(const TLayoutRectF& bounds, IMarkdownNodePtr node, const TLayoutPointF& center, float outerRadius,
                  float innerRadius, float startAngle, float sweepAngle, uint32_t fillColor, uint32_t strokeColor,
                  float strokeWidth);
    TDisplayWedge(const TDisplayWedge&) = default;

    TLayoutPointF GetCenter() const override { return FCenter; }
    float GetOuterRadius() const override { return FOuterRadius; }
    float GetInnerRadius() const override { return FInnerRadius; }
    float GetStartAngle() const override { return FStartAngle; }
    float GetSweepAngle() const override { return FSweepAngle; }
    uint32_t GetFillColor() const override { return FFillColor; }
    uint32_t GetStrokeColor() const override { return FStrokeColor; }
    float GetStrokeWidth() const override { return FStrokeWidth; }
    IDisplayItemPtr Shifted(float deltaX, float deltaY) const override;
    void MoveBy(float deltaX, float deltaY);

private:
    TLayoutPointF FCenter;
    float FOuterRadius;
    float FInnerRadius;
    float FStartAngle;
    float FSweepAngle;
    uint32_t FFillColor;
    uint32_t FStrokeColor;
    float FStrokeWidth;
};

class TDisplayPolygon final : public TDisplayItem<IDisplayPolygon> {
public:
    TDisplayPolygon(const TLayoutRectF& bounds, IMarkdownNodePtr node, std::vector<TLayoutPointF> points,
                    uint32_t fillColor, uint32_t strokeColor, float strokeWidth);
    TDisplayPolygon(const TDisplayPolygon&) = default;

    int GetPointCount() const override { return static_cast<int>(FPoints.size()); }
    TLayoutPointF GetPoint(int index) const override;
    uint32_t GetFillColor() const override { return FFillColor; }
    uint32_t GetStrokeColor() const override { return FStrokeColor; }
    float GetStrokeWidth() const override { return FStrokeWidth; }
    IDisplayItemPtr Shifted(float deltaX, float deltaY) const override;
    void MoveBy(float deltaX, float deltaY);

    // All points at once, for callers that know the class (the renderer reads them through the interface).
    const std::vector<TLayoutPointF>& Points() const { return FPoints; }

private:
    std::vector<TLayoutPointF> FPoints;
    uint32_t FFillColor;
    uint32_t FStrokeColor;
    float FStrokeWidth;
};

class TDisplayDisclosure final : public TDisplayItem<IDisplayDisclosure> {
public:
    TDisplayDisclosure(const TLayoutRectF& bounds, IMarkdownNodePtr node, int key, bool isOpen,
                       const TLayoutRectF& marker, uint32_t color);
    TDisplayDisclosure(const TDisplayDisclosure&) = default;

    int GetKey() const override { return FKey; }
    bool GetIsOpen() const override { return FIsOpen; }
    TLayoutRectF GetMarker() const override { return FMarker; }
    uint32_t GetColor() const override { return FColor; }
    IDisplayItemPtr Shifted(float deltaX, float deltaY) const override;
    void MoveBy(float deltaX, float deltaY);

private:
    int FKey;
    bool FIsOpen;
    TLayoutRectF FMarker;
    uint32_t FColor;
};

// The immutable result of a layout. Item order is paint order; the items of one block are contiguous.
class IMarkdownDisplayList : public virtual IInterface {
public:
    virtual int GetItemCount() const = 0;
    // 0-based; an index outside 0..count - 1 raises EMarkdownError.
    virtual IDisplayItemPtr GetItem(int index) const = 0;
    // The available width the list was laid out for.
    virtual float GetWidth() const = 0;
    // The largest Right of the item bounds; may exceed the width.
    virtual float GetContentWidth() const = 0;
    // Includes the content padding at top and bottom.
    virtual float GetHeight() const = 0;
    virtual int GetBlockCount() const = 0;
    virtual TLayoutBlockInfo GetBlock(int index) const = 0;
    // The top-level blocks laid out anew: all of them for a full layout.
    virtual std::vector<int> GetRecomputedBlockIndexes() const = 0;

    int ItemCount() const { return GetItemCount(); }
    IDisplayItemPtr Item(int index) const { return GetItem(index); }
    float Width() const { return GetWidth(); }
    float ContentWidth() const { return GetContentWidth(); }
    float Height() const { return GetHeight(); }
    int BlockCount() const { return GetBlockCount(); }
    TLayoutBlockInfo Block(int index) const { return GetBlock(index); }
    std::vector<int> RecomputedBlockIndexes() const { return GetRecomputedBlockIndexes(); }
};

using IMarkdownDisplayListPtr = std::shared_ptr<IMarkdownDisplayList>;

// The items and block infos of one layout. A layout that goes on in steps shares them with the lists it makes
// on the way, each of which sees its own first part: what a layout appends later is beyond it. A layout that
// leaves the first blocks out has them as empty blocks at one place, without infos of their own.
struct TDisplayListContent {
    std::vector<IDisplayItemPtr> Items;
    std::vector<TLayoutBlockInfo> Blocks;
    int SkippedBlocks = 0;
    float SkippedTop = 0;
};

class TMarkdownDisplayList final : public IMarkdownDisplayList {
public:
    TMarkdownDisplayList(std::vector<IDisplayItemPtr> items, std::vector<TLayoutBlockInfo> blocks, float width,
                         float contentWidth, float height, std::vector<int> recomputedBlockIndexes);
    // The first itemCount items and blockCount blocks of content (the skipped ones counted), every one of those
    // blocks laid out anew.
    TMarkdownDisplayList(std::shared_ptr<const TDisplayListContent> content, int itemCount, int blockCount, float width,
                         float contentWidth, float height);

    int GetItemCount() const override { return FItemCount; }
    IDisplayItemPtr GetItem(int index) const override;
    float GetWidth() const override { return FWidth; }
    float GetContentWidth() const override { return FContentWidth; }
    float GetHeight() const override { return FHeight; }
    int GetBlockCount() const override { return FBlockCount; }
    TLayoutBlockInfo GetBlock(int index) const override;
    std::vector<int> GetRecomputedBlockIndexes() const override;

private:
    std::shared_ptr<const TDisplayListContent> FContent;
    int FItemCount;
    int FBlockCount;
    float FWidth;
    float FContentWidth;
    float FHeight;
    // Empty when every block was laid out anew.
    std::vector<int> FRecomputedBlockIndexes;
    bool FAllRecomputed = false;
};

} // namespace Lumora
