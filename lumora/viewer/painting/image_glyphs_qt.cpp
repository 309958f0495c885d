/*
 * Turns a string into flattened glyph polygons and registers that as the glyph outliner.
 * TryOutlineQtText picks one raw font, then walks the text and hands each glyph's path to
 * AppendOutline together with the current pen position. AppendOutline splits the path into
 * contours, and FinishContour drops the degenerate ones. The contours of the whole text share one
 * list, with the pen offset already added to their x.
 */
#include "lumora/viewer/painting/image_glyphs_qt.h"

#include <QFont>
#include <QPainterPath>
#include <QRawFont>
#include <cmath>

namespace Lumora {

namespace {

constexpr int CurvePieces = 6;
// Face names longer than this are cut, as font creation elsewhere in the system does.
constexpr int MaxFaceNameLength = 31;

using TContour = std::vector<TLayoutPointF>;

void FinishContour(TContour& contour, std::vector<TContour>& contours) {
    // Qt closes a subpath by repeating its first point; the contour's closing edge is implied anyway.
    if (contour.size() > 1 && contour.front() == contour.back())
        contour.pop_back();
    // Two points or fewer enclose no area, so such a contour is dropped.
    if (contour.size() > 2)
        contours.push_back(std::move(contour));
    // A moved-from vector has no specified content and a dropped contour still holds its points,
    // so the buffer is emptied in both cases before reuse.
    contour.clear();
}

TLayoutPointF Shifted(const QPointF& point, float penX) {
    return TLayoutPointF{float(point.x()) + penX, float(point.y())};
}

// QRawFont paths already have y downwards with the baseline at 0.
void AppendOutline(const QPainterPath& path, float penX, std::vector<TContour>& contours) {
    TContour contour;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            FinishContour(contour, contours);
            contour.push_back(Shifted(element, penX));
            break;
        case QPainterPath::LineToElement:
            contour.push_back(Shifted(element, penX));
            break;
        case QPainterPath::CurveToElement: {
            // A cubic needs this element and the two after it. A path cut short ends here, losing
            // the open contour but keeping the finished ones.
            if (contour.empty() || i + 2 >= path.elementCount())
                return;
            const TLayoutPointF p0 = contour.back();
            const TLayoutPointF p1 = Shifted(element, penX);
            const TLayoutPointF p2 = Shifted(path.elementAt(i + 1), penX);
            const TLayoutPointF p3 = Shifted(path.elementAt(i + 2), penX);
            // The piece k = 0 would repeat p0, which the contour already holds; k = 6 gives t = 1
            // and lands on p3. At k = 3 the weights are 0.125, 0.375, 0.375 and 0.125.
            for (int k = 1; k <= CurvePieces; ++k) {
                const float t = float(k) / CurvePieces;
                const float u = 1 - t;
                const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                contour.push_back(TLayoutPointF{a * p0.X + b * p1.X + c * p2.X + d * p3.X,
                                                a * p0.Y + b * p1.Y + c * p2.Y + d * p3.Y});
            }
            // Skips the two data elements just used; the loop's own step passes the curve element.
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    FinishContour(contour, contours);
}

} // namespace

bool TryOutlineQtText(const QString& fontFamily, bool bold, bool italic, float size, const QString& text,
                      TMarkdownGlyphRun& run) {
    run = TMarkdownGlyphRun{};
    const int pixelSize = int(std::nearbyint(size));
    if (pixelSize < 1)
        return false;
    // Drawings name Windows fonts as themes do; the process set-up maps them to the same installed ones.
    QFont font(fontFamily.left(MaxFaceNameLength));
    font.setPixelSize(pixelSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return false;
    float penX = 0;
    for (const QChar ch : text) {
        quint32 glyph = 0;
        int count = 1;
        // On entry count is the room in glyph, on return the number of glyphs found.
        if (!raw.glyphIndexesForChars(&ch, 1, &glyph, &count) || count != 1)
            return false;
        QPointF advance;
        if (!raw.advancesForGlyphIndexes(&glyph, &advance, 1))
            return false;
        AppendOutline(raw.pathForGlyph(glyph), penX, run.Contours);
        penX += float(std::nearbyint(advance.x()));
    }
    run.Advance = penX;
    // Text of blanks alone has no contours and so reports false, although Advance is set.
    return !run.Contours.empty();
}

void RegisterQtGlyphOutliner() {
    RegisterGlyphOutliner(&TryOutlineQtText);
}

} // namespace Lumora
