#pragma once

#include "lumora/layout/display/measure_cache.h"
#include "lumora/layout/display/painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;
class QPainterPath;

namespace Lumora {

// The picture of an image source; a null image when it is not (yet) available.
using TMarkdownQtImageResolver = std::function<QImage(const QString& source)>;
// Whether loading an image source failed for good.
using TMarkdownQtBrokenImageQuery = std::function<bool(const QString& source)>;

// Placeholder colours of an image without a picture.
constexpr uint32_t ImagePlaceholderFrameColor = 0xFF9E9E9E;
constexpr uint32_t ImagePlaceholderCrossColor = 0xFFC0392B;

// The painter and text measurer of the system, over a QPainter on any device (QImage, widget, PDF writer,
// printer). Font sizes are pixels at 96 dpi, scaled by PixelsPerInch / 96. Measuring and drawing go through
// the same pixel-sized QFont per font record, so text lands exactly where the layout measured it.
// Belongs to the thread of its QPainter.
class TMarkdownQtPainter final : public IPainter {
public:
    // The QPainter is not owned and must stay active while this painter is used.
    TMarkdownQtPainter(QPainter* canvas, int pixelsPerInch);
    ~TMarkdownQtPainter() override;
    TMarkdownQtPainter(const TMarkdownQtPainter&) = delete;
    TMarkdownQtPainter& operator=(const TMarkdownQtPainter&) = delete;

    // A measurer of its own: a painter on a private 1 x 1 image.
    static std::shared_ptr<TMarkdownQtPainter> CreateMeasurer(int pixelsPerInch = 96);

    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int value);
    const TMarkdownQtImageResolver& ImageResolver() const { return FImageResolver; }
    void SetImageResolver(TMarkdownQtImageResolver value) { FImageResolver = std::move(value); }
    const TMarkdownQtBrokenImageQuery& BrokenImageQuery() const { return FBrokenImageQuery; }
    void SetBrokenImageQuery(TMarkdownQtBrokenImageQuery value) { FBrokenImageQuery = std::move(value); }

    TLayoutSizeF MeasureText(const QString& text, const TMarkdownFontStyle& font) override;
    float LineHeight(const TMarkdownFontStyle& font) override;
    float Baseline(const TMarkdownFontStyle& font) override;
    void DrawTextRun(const TLayoutPointF& topLeft, const QString& text, const TMarkdownFontStyle& font,
                     uint32_t color) override;
    void FillRect(const TLayoutRectF& bounds, uint32_t color) override;
    void DrawRect(const TLayoutRectF& bounds, uint32_t color, float strokeWidth) override;
    void DrawLine(const TLayoutPointF& startPoint, const TLayoutPointF& endPoint, uint32_t color,
                  float strokeWidth) override;
    void DrawImage(const TLayoutRectF& bounds, const QString& source, const TLayoutRectF& sourceRect) override;
    void FillWedge(const TLayoutPointF& center, float outerRadius, float innerRadius, float startAngle,
                   float sweepAngle, uint32_t color) override;
    void DrawWedge(const TLayoutPointF& center, float outerRadius, float innerRadius, float startAngle,
                   float sweepAngle, uint32_t color, float strokeWidth) override;
    void FillPolygon(const std::vector<TLayoutPointF>& points, uint32_t color) override;
    void DrawPolygon(const std::vector<TLayoutPointF>& points, uint32_t color, float strokeWidth) override;
    // Saves the whole QPainter state, the clip included.
    void SaveState() override;
    void SetClip(const TLayoutRectF& bounds) override;
    // Raises EMarkdownError without a matching SaveState.
    void RestoreState() override;

    // The outer arc from startAngle over sweepAngle in steps of at most 1.5 degrees, then the inner arc
    // back (a ring segment) or, without an inner radius, the centre (a pie slice).
    static std::vector<TLayoutPointF> WedgeOutline(const TLayoutPointF& center, float outerRadius, float innerRadius,
                                                   float startAngle, float sweepAngle);
    // "family|pixel size|style bits" (bold 1, italic 2, underline 4, strikeout 8) of the resolved family.
    QString FontKey(const TMarkdownFontStyle& font);
    // The family drawn for a requested one: generic names mapped, unavailable ones replaced by the default.
    QString ResolveFamily(const QString& familyName);

private:
    // The font drawn for a font record: what FontKey spells out.
    struct TResolvedFont {
        QString Family;
        int PixelSize = 0;
        int Styles = 0;
        bool operator==(const TResolvedFont&) const = default;
    };
    struct TResolvedFontHash {
        size_t operator()(const TResolvedFont& font) const;
    };
    struct TFontRequest {
        TMarkdownFontStyle Font;
        int PixelsPerInch = 0;
        bool operator==(const TFontRequest&) const = default;
    };
    struct TFontRequestHash {
        size_t operator()(const TFontRequest& request) const;
    };
    struct TFontEntry {
        QFont Font;
        QFontMetricsF Metrics;
        float LineHeight;
        float Ascent;
    };
    struct TRecentFont {
        TMarkdownFontStyle Font;
        int PixelsPerInch = 0;
        const TFontEntry* Entry = nullptr;
    };

    TResolvedFont Resolve(const TMarkdownFontStyle& font);
    const TFontEntry& FontEntry(const TMarkdownFontStyle& font);
    const TFontEntry& AddFontEntry(const TMarkdownFontStyle& font);
    void ApplyFont(const TMarkdownFontStyle& font);
    void FillPath(const QPainterPath& path, uint32_t color);
    void StrokeContours(const std::vector<std::vector<TLayoutPointF>>& contours, uint32_t color, float strokeWidth);

    QPainter* FCanvas;
    int FPixelsPerInch;
    int FSavedStates = 0;
    QHash<QString, QString> FFamilyCache;
    // Node-based, so that the entry pointers below stay valid while entries are added.
    std::unordered_map<TResolvedFont, TFontEntry, TResolvedFontHash> FFontCache;
    std::unordered_map<TFontRequest, const TFontEntry*, TFontRequestHash> FFontRequests;
    // The last fonts asked for, newest first: layout asks for the fonts of one line over and over, and a line
    // mixes a few of them.
    static constexpr int RecentFontCount = 4;
    TRecentFont FRecentFonts[RecentFontCount];
    std::unique_ptr<TMarkdownMeasureCache> FMeasureCache;
    // Null when the canvas may hold any font.
    const TFontEntry* FAppliedFont = nullptr;
    TMarkdownQtImageResolver FImageResolver;
    TMarkdownQtBrokenImageQuery FBrokenImageQuery;
    // Only for CreateMeasurer; declared last so that the painter ends before its image.
    std::unique_ptr<QImage> FOwnedImage;
    std::unique_ptr<QPainter> FOwnedPainter;
};

} // namespace Lumora
