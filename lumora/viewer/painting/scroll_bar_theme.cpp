/*
 * Gives a scroll bar a fixed dark palette or its inherited one, depending on the luminance of the
 * background behind it. ApplyScrollBarTheme only asks whether ScrollBarThemeName answers an empty
 * string; the name itself never reaches Qt. Nothing is remembered between calls, so a changed
 * background needs a new call.
 */
#include "lumora/viewer/painting/scroll_bar_theme.h"

#include "lumora/core/base/color_luminance.h"

#include <QApplication>
#include <QPalette>
#include <QScrollBar>

namespace Lumora {

namespace {

QPalette DarkScrollBarPalette() {
    QPalette palette;
    const QColor groove(0x2B, 0x2B, 0x2B);
    const QColor handle(0x4D, 0x4D, 0x4D);
    const QColor text(0xE0, 0xE0, 0xE0);
    // setColor changes only the group it names, so all three are filled; otherwise the bar would
    // change colours when its window loses focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, groove);
        palette.setColor(group, QPalette::Base, groove);
        palette.setColor(group, QPalette::Button, handle);
        // lighter(140) multiplies the brightness by 1.4, so the handle's 77 becomes about 108.
        palette.setColor(group, QPalette::Light, handle.lighter(140));
        palette.setColor(group, QPalette::Midlight, handle.lighter(120));
        palette.setColor(group, QPalette::Mid, handle.darker(120));
        palette.setColor(group, QPalette::Dark, groove.darker(130));
        palette.setColor(group, QPalette::Shadow, Qt::black);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Highlight, handle.lighter(160));
    }
    // Must follow the loop, which gives the disabled group the full text colour; darker(180)
    // divides the brightness by 1.8, so 224 becomes about 124.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, text.darker(180));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, text.darker(180));
    return palette;
}

} // namespace

float ColorLuminance(uint32_t color) {
    return float(RelativeLuminanceTenThousandths(color)) / 10000.0f;
}

QString ScrollBarThemeName(uint32_t color) {
    return IsDarkByRelativeLuminance(color) ? QStringLiteral("DarkMode_Explorer") : QString();
}

void ApplyScrollBarTheme(QScrollBar* scrollBar, uint32_t backgroundColor) {
    if (!scrollBar || !scrollBar->styleSheet().isEmpty())
        return;
    if (const auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        if (!application->styleSheet().isEmpty())
            return;
    // A palette without explicit roles clears the bar's own palette, so it follows its parent again.
    scrollBar->setPalette(ScrollBarThemeName(backgroundColor).isEmpty() ? QPalette() : DarkScrollBarPalette());
}

} // namespace Lumora
