/*
 * Switches the program between a dark palette and the desktop's own, and recolours action glyphs
 * to match. ApplyLook is the entry: it sets the application palette from DarkLookPalette, then
 * passes each action's original icon through GlyphForLook. The original icon is kept as a dynamic
 * property on the action, so that switching back and forth starts from the same picture.
 */
#include "app/common/ui/look.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QVariant>

namespace Vesk {

QPalette DarkLookPalette() {
    // The dark source's background (#161B27) and text (#E8F0F5); buttons, edits and bevels a little lighter.
    const QColor window(0x16, 0x1B, 0x27), text(0xE8, 0xF0, 0xF5), raised(0x23, 0x2A, 0x3A), faint(0x80, 0x88, 0x99);
    QPalette palette;
    const std::pair<QPalette::ColorRole, QColor> roles[] = {
        {QPalette::Window, window},
        {QPalette::WindowText, text},
        {QPalette::Base, QColor(0x1E, 0x24, 0x33)},
        {QPalette::AlternateBase, raised},
        {QPalette::Text, text},
        {QPalette::Button, raised},
        {QPalette::ButtonText, text},
        {QPalette::BrightText, Qt::white},
        {QPalette::Light, QColor(0x3A, 0x43, 0x57)},
        {QPalette::Midlight, QColor(0x2C, 0x33, 0x44)},
        {QPalette::Mid, QColor(0x1C, 0x22, 0x30)},
        {QPalette::Dark, QColor(0x0B, 0x0E, 0x14)},
        {QPalette::Shadow, Qt::black},
        {QPalette::Highlight, QColor(0x2F, 0x6F, 0xA8)},
        {QPalette::HighlightedText, Qt::white},
        {QPalette::Link, QColor(0x67, 0xC4, 0xE2)},
        {QPalette::LinkVisited, QColor(0xE8, 0xAD, 0xD3)},
        {QPalette::ToolTipBase, raised},
        {QPalette::ToolTipText, text},
        {QPalette::PlaceholderText, faint},
    };
    // The overload without a colour group sets the role for the active, inactive and disabled
    // groups alike; the disabled exceptions must therefore come after this loop.
    for (const auto& [role, colour] : roles)
        palette.setColor(role, colour);
    // Disabled captions are faint, yet still legible on the dark ground.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, faint);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x2C, 0x33, 0x44));
    return palette;
}

QIcon GlyphForLook(const QIcon& glyph, bool dark) {
    if (!dark || glyph.isNull())
        return glyph;
    QList<QSize> sizes = glyph.availableSizes();
    // An icon that names no sizes of its own is drawn at three common ones.
    if (sizes.isEmpty())
        sizes = {QSize(16, 16), QSize(22, 22), QSize(32, 32)};
    QList<QImage> images;
    double lightness = 0, weight = 0;
    for (const QSize& size : sizes) {
        QImage image = glyph.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Weighted by opacity, so that the transparent surroundings do not count as black.
                // An opaque pixel of lightness 40 and one of 200 average (40 + 200) / 2 = 120,
                // which is not dark.
                lightness += pixel.lightness() * pixel.alphaF();
                weight += pixel.alphaF();
            }
        images << image;
    }
    // Mostly dark (a black or grey outline glyph): too close to the dark ground.
    constexpr double DarkGlyph = 64;
    // A fully transparent glyph has weight 0 and is returned here before the division.
    if (weight == 0 || lightness / weight >= DarkGlyph)
        return glyph;
    QIcon light;
    for (QImage& image : images) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Only the lightness is mirrored: 40 becomes 215, while hue, saturation and
                // opacity stay, so that soft edges remain soft.
                image.setPixelColor(
                    x, y,
                    QColor::fromHsl(pixel.hslHue(), pixel.hslSaturation(), 255 - pixel.lightness(), pixel.alpha()));
            }
        light.addPixmap(QPixmap::fromImage(image));
    }
    return light;
}

void ApplyLook(bool dark, const QList<QAction*>& actions) {
    // An empty palette stands for the desktop's own.
    QApplication::setPalette(dark ? DarkLookPalette() : QPalette());
    static const char* const OwnGlyph = "veskLightLookGlyph";
    for (QAction* action : actions) {
        QVariant own = action->property(OwnGlyph);
        // Recorded at the action's first pass, before its icon is replaced; otherwise a second
        // dark pass would start from the lightened glyph. An action without an icon is recorded
        // too, as a null icon still makes a valid variant.
        if (!own.isValid()) {
            own = QVariant::fromValue(action->icon());
            action->setProperty(OwnGlyph, own);
        }
        action->setIcon(GlyphForLook(own.value<QIcon>(), dark));
    }
}

} // namespace Vesk
