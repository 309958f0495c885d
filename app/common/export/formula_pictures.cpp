/*
 * Turns one formula at a time into HTML that carries its own PNG. The formula is laid out at the
 * size of its surrounding text, drawn on a transparent canvas of double density, cut to its box
 * and ink, and encoded as a base-64 data address. Layout and cropping count in CSS pixels, while
 * the image and its ink bounds count in device pixels, two to one. The measurer is the only thing
 * made on first use and kept for later formulas.
 */
#include "app/common/export/formula_pictures.h"

#include "app/common/export/styled_html.h"
#include "lumora/layout/display/display_list_renderer.h"
#include "lumora/layout/math/math_layout.h"
#include "lumora/viewer/painting/qt_painter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace Vesk {

using namespace Lumora;

namespace {

// The smallest rectangle of pixels that are not fully transparent; empty when all are.
QRect InkBounds(const QImage& image) {
    // The bounds start inverted, so right is still -1 when no pixel has been found. Both corners
    // of the result are inclusive: a single pixel at (3, 4) gives a rectangle one pixel wide and
    // high.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

// The theme is held by reference and read on each call to Html, so it must outlive this object.
TFormulaPictures::TFormulaPictures(const TMarkdownTheme& theme)
    : FTheme(theme), FErrorColor(TMarkdownTheme::CreateLight().MathErrorColor()) {}

TFormulaPictures::~TFormulaPictures() = default;

QString TFormulaPictures::Html(const TMarkdownHtmlRenderer::TMath& math) {
    if (!FMeasurer)
        FMeasurer = TMarkdownQtPainter::CreateMeasurer(96);
    // The sizes the window gives them: a block formula the math font's, an inline one that of its text.
    const float size = math.IsBlock            ? FTheme.MathFont().Size
                       : math.HeadingLevel > 0 ? FTheme.GetHeadingFont(math.HeadingLevel).Size
                                               : FTheme.BaseFont().Size;
    const TMathLayoutOptions options = TMathLayoutOptions::Create(
        TMarkdownFontStyle::Create(FTheme.MathFont().FamilyName, size, false, false), StyledHtmlTextColor,
        TMarkdownTheme::CreateLight().MathErrorColor(), math.IsBlock || math.IsDisplay);
    const IMathLayoutPtr formula = TMathLayouter::Layout(math.Literal, options, *FMeasurer);
    // Ink may reach beyond the formula's box (slanted letters, large operators): it is drawn with room
    // around it, and the picture is cut to the box and the ink together, in whole CSS pixels.
    const int pad = static_cast<int>(std::ceil(size / 2));
    // Rounding each part up on its own puts the baseline on a whole pixel, which the
    // vertical-align below relies on.
    const int ascent = static_cast<int>(std::ceil(formula->GetAscent()));
    const int descent = static_cast<int>(std::ceil(formula->GetDescent()));
    const int width = static_cast<int>(std::ceil(formula->GetWidth()));
    const int canvasWidth = width + 2 * pad;
    const int canvasHeight = ascent + descent + 2 * pad;
    const int baseline = pad + ascent;
    const QString fence = math.IsBlock || math.IsDisplay ? QStringLiteral("$$") : QStringLiteral("$");
    const QString alt = TMarkdownHtmlRenderer::EscapeHtml(math.Literal);
    // Tested before the image is allocated. The factor 4 is the double density in both directions,
    // so a canvas of 2048 x 2048 CSS pixels just reaches the limit of 2^24 and is still drawn. The
    // 64-bit product cannot overflow where an int could.
    if (qint64(canvasWidth) * canvasHeight * 4 > MaxPicturePixels)
        return TMarkdownHtmlRenderer::EscapeHtml(fence + math.Literal + fence);
    std::vector<IDisplayItemPtr> items;
    AppendFormulaItems(*formula, *FMeasurer, items, nullptr, float(pad), float(baseline));
    if (items.empty())
        return {};
    QImage image(2 * canvasWidth, 2 * canvasHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // With this ratio the painter works in CSS pixels while the image holds twice as many each
    // way.
    image.setDevicePixelRatio(2);
    {
        // The block ends both painters before the pixels are read; canvas is declared first
        // because painter draws through it and must go before it.
        QPainter canvas(&image);
        TMarkdownQtPainter painter(&canvas, 96);
        const auto list = std::make_shared<TMarkdownDisplayList>(std::move(items), std::vector<TLayoutBlockInfo>(),
                                                                 float(canvasWidth), float(canvasWidth),
                                                                 float(canvasHeight), std::vector<int>());
        TMarkdownDisplayListRenderer::Render(list, painter,
                                             TLayoutRectF::Create(0, 0, float(canvasWidth), float(canvasHeight)), 0);
    }
    const QRect ink = InkBounds(image);
    if (ink.isEmpty())
        return {};
    // Ink is halved outwards to whole CSS pixels. The right and bottom edges are inclusive, so 2
    // is added: one to step past the last pixel, one to round up. A last inked pixel of 40 or 41
    // gives the edge 21, which is device pixel 42.
    const int left = std::min(pad, ink.left() / 2);
    const int right = std::max(pad + width, (ink.right() + 2) / 2);
    const int top = std::min(baseline - ascent, ink.top() / 2);
    const int bottom = std::max(baseline + descent, (ink.bottom() + 2) / 2);
    QImage picture = image.copy(2 * left, 2 * top, 2 * (right - left), 2 * (bottom - top));
    picture.setDevicePixelRatio(1);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The image has twice the pixels of the width and height written here, so the style scales it
    // down. The vertical-align drops the picture by its part below the baseline: baseline 20 and
    // bottom 25 give -5px, which puts the formula's baseline on that of the text.
    const QString img = QStringLiteral("<img style=\"width:") + QString::number(right - left) +
                        QStringLiteral("px;height:") + QString::number(bottom - top) +
                        QStringLiteral("px;vertical-align:") + QString::number(baseline - bottom) +
                        QStringLiteral("px;\" src=\"data:image/png;base64,") + QString::fromLatin1(png.toBase64()) +
                        QStringLiteral("\" alt=\"") + alt + QStringLiteral("\">");
    if (!math.IsBlock)
        return img;
    // A CSS pixel is 0.75pt, so a block spacing of 16 becomes a lower margin of 12pt.
    return QStringLiteral("<div style=\"text-align:center;margin:0 0 ") + CssNumber(FTheme.BlockSpacing() * 0.75f) +
           QStringLiteral("pt 0;\">") + img + QStringLiteral("</div>");
}

} // namespace Vesk
