#pragma once

#include "lumora/core/output/html_renderer.h"
#include "lumora/layout/theme/theme.h"

#include <QString>
#include <memory>

namespace Lumora {
class TMarkdownQtPainter;
}

namespace Vesk {

// The text colour of styled HTML, whatever the theme.
constexpr uint32_t StyledHtmlTextColor = 0xFF1F2328;

// Formulas of styled HTML as the pictures the window draws of them, in the theme's math font at the size of
// the text around them: PNG pictures at twice their CSS size, so that they stay sharp on screens of double
// density, with their TeX as the text. Each formula is drawn on its own, as the HTML is written.
class TFormulaPictures {
public:
    explicit TFormulaPictures(const Lumora::TMarkdownTheme& theme);
    ~TFormulaPictures();
    TFormulaPictures(const TFormulaPictures&) = delete;
    TFormulaPictures& operator=(const TFormulaPictures&) = delete;

    // The HTML of one formula: an inline picture on the text's baseline, or a block formula's picture
    // centred; nothing for a formula that draws nothing.
    QString Html(const Lumora::TMarkdownHtmlRenderer::TMath& math);

private:
    // Beyond this many pixels a picture would take too much memory; such a formula is written as its TeX.
    static constexpr qint64 MaxPicturePixels = qint64(1) << 24;

    const Lumora::TMarkdownTheme& FTheme;
    // That of the light theme, as the HTML's colours are light whatever the theme.
    const uint32_t FErrorColor;
    // Made for the first formula.
    std::shared_ptr<Lumora::TMarkdownQtPainter> FMeasurer;
};

} // namespace Vesk
