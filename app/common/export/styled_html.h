#pragma once

#include "lumora/layout/display/display_list.h"
#include "lumora/layout/theme/theme.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <functional>

namespace Vesk {

class TVeskImages;

// Copies the base, code and math fonts, the block spacing and the six heading fonts and spacings; colours
// and every other value of the target stay.
void CopyThemeTypography(const Lumora::TMarkdownTheme& source, Lumora::TMarkdownTheme& target);

// A number as CSS writes it: a point as decimal separator, no grouping, at most 15 significant digits.
QString CssNumber(float value);
// The CSS declarations of a font, its pixel size written in points. The family list names the theme's
// family, the installed family that draws it here, and a generic family of its kind (genericFamily for a
// family this platform does not map).
QString FontStyleCss(const Lumora::TMarkdownFontStyle& font,
                     const QString& genericFamily = QStringLiteral("sans-serif"));

// A complete HTML document of the Markdown with the theme's fonts and spacings as inline styles, fixed
// light colours and the images embedded as data addresses; failed images get an empty src and a warning
// in images. The fragment lies between "<!--StartFragment-->" and "<!--EndFragment-->".
QString MarkdownToStyledHtml(const QString& markdown, const QString& documentFileName,
                             const Lumora::TMarkdownTheme& theme, TVeskImages& images);
// The same document as UTF-8, never held whole as text.
QByteArray MarkdownToStyledHtmlUtf8(const QString& markdown, const QString& documentFileName,
                                    const Lumora::TMarkdownTheme& theme, TVeskImages& images);
// Receives styled HTML piece by piece; a piece never ends inside a surrogate pair.
using TStyledHtmlSink = std::function<void(QStringView html)>;
// The document of MarkdownToStyledHtml handed to sink in pieces as it is made a few blocks at a time, so that
// neither the whole tree nor the whole document is ever held.
void WriteStyledHtml(const QString& markdown, const QString& documentFileName, const Lumora::TMarkdownTheme& theme,
                     TVeskImages& images, const TStyledHtmlSink& sink);

} // namespace Vesk
