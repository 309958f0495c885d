#include "app/common/export/styled_html.h"

#include "app/common/export/document_images.h"
#include "app/common/export/formula_pictures.h"
#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/char_search.h"
#include "lumora/core/base/format.h"
#include "lumora/core/extensions/toc.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/core/output/html_renderer.h"
#include "lumora/core/text/text_unescape.h"
#include "lumora/core/text/url_safety.h"
#include "lumora/layout/html/html_subset.h"
#include "lumora/layout/html/inline_html.h"
#include "lumora/viewer/shared/font_mapping.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <deque>
#include <string_view>
#include <vector>

namespace Vesk {

using namespace Lumora;

namespace {

QString HeadingStyle(const TMarkdownTheme& theme, int level) {
    return FontStyleCss(theme.GetHeadingFont(level)) + QStringLiteral("margin-top:") +
           CssNumber(theme.GetHeadingSpacingAbove(level) * 0.75f) + QStringLiteral("pt;margin-bottom:") +
           CssNumber(theme.GetHeadingSpacingBelow(level) * 0.75f) + QStringLiteral("pt;");
}

// Every opening heading tag written without attributes gets the style of its level.
QString StyledHeadings(const QString& html, const TMarkdownTheme& theme) {
    QString result;
    result.reserve(html.size());
    qsizetype done = 0;
    for (qsizetype at = html.indexOf(QLatin1String("<h")); at >= 0; at = html.indexOf(QLatin1String("<h"), at + 2)) {
        if (at + 3 >= html.size() || html[at + 3] != u'>' || html[at + 2] < u'1' || html[at + 2] > u'6')
            continue;
        const int level = html[at + 2].unicode() - u'0';
        result += QStringView(html).mid(done, at - done);
        result += FormatText(QStringLiteral("<h%d"), {int64_t(level)});
        result += QStringLiteral(" style=\"") + TMarkdownHtmlRenderer::EscapeHtml(HeadingStyle(theme, level)) +
                  QStringLiteral("\">");
        done = at + 4;
    }
    result += QStringView(html).mid(done);
    return result;
}

// Raw HTML written as what the viewer shows of it, never as itself: an HTML block as the HTML of the
// Markdown its supported tags convert to, an inline tag with an effect as the plain element of that effect.
// Closing tags close only what an earlier tag opened.
class TShownRawHtml {
public:
    explicit TShownRawHtml(const TMarkdownTheme& theme) : FTheme(&theme) {}

    QString operator()(const QString& literal, bool isBlock) {
        if (isBlock) {
            const QString markdown = ConvertHtmlSubset(literal);
            // Headings of raw HTML are styled here: they are no headings of the document and take no anchor.
            return markdown.isEmpty()
                       ? QString()
                       : StyledHeadings(TMarkdown::ToHtml(markdown, TMarkdownDialect::Gfm).trimmed(), *FTheme);
        }
        const TInlineHtmlTag tag = TInlineHtmlTag::Parse(literal);
        if (tag.IsComment)
            return {};
        const QString element = ElementOf(tag.Effect());
        if (element.isEmpty())
            return {};
        if (element == u"br")
            return tag.IsClosing ? QString() : QStringLiteral("<br />");
        int& open = FOpenCounts[element];
        if (tag.IsClosing) {
            if (open == 0)
                return {};
            --open;
            return QStringLiteral("</") + element + u'>';
        }
        if (element == u"a") {
            // The same address rule as the window's: a dangerous address makes no link.
            const QString href = TMarkdownUrlSafety::Sanitized(tag.Href);
            if (href.isEmpty())
                return {};
            ++open;
            return QStringLiteral("<a href=\"") + TMarkdownHtmlRenderer::EscapeHtml(href) + QStringLiteral("\">");
        }
        ++open;
        return u'<' + element + u'>';
    }

private:
    static QString ElementOf(TInlineHtmlEffect effect) {
        switch (effect) {
        case TInlineHtmlEffect::Bold:
            return QStringLiteral("strong");
        case TInlineHtmlEffect::Italic:
            return QStringLiteral("em");
        case TInlineHtmlEffect::Code:
            return QStringLiteral("code");
        case TInlineHtmlEffect::Strikethrough:
            return QStringLiteral("del");
        case TInlineHtmlEffect::Underline:
            return QStringLiteral("u");
        case TInlineHtmlEffect::Subscript:
            return QStringLiteral("sub");
        case TInlineHtmlEffect::Superscript:
            return QStringLiteral("sup");
        case TInlineHtmlEffect::Small:
            return QStringLiteral("small");
        case TInlineHtmlEffect::Mark:
            return QStringLiteral("mark");
        case TInlineHtmlEffect::LineBreak:
            return QStringLiteral("br");
        case TInlineHtmlEffect::Link:
            return QStringLiteral("a");
        case TInlineHtmlEffect::Hidden:
            break;
        }
        return {};
    }

    const TMarkdownTheme* FTheme;
    QHash<QString, int> FOpenCounts;
};

// As the regular expressions' \b and \s see it.
bool IsWordUnit(QChar unit) {
    return unit.unicode() < 128 && (unit.isLetterOrNumber() || unit == u'_');
}

bool IsSpaceOrTagEnd(QChar unit) {
    return unit == u'>' || unit == u' ' || (unit >= u'\t' && unit <= u'\r');
}

bool IsOneOf(QChar unit, char16_t lower, char16_t upper) {
    return unit == lower || unit == upper;
}

// The inline styles of the HTML of whole blocks, written in one pass. Every tag they are for starts with
// "<" and ends in the same piece, and nothing written for one tag is looked for by another, so that one pass
// writes what replacing each kind of tag over the whole document in turn would.
class TBlockStyles {
public:
    TBlockStyles(const TMarkdownTheme& theme, TVeskImages& images) : FImages(images) {
        FParagraph = QStringLiteral("<p style=\"margin:0 0 ") + CssNumber(theme.BlockSpacing() * 0.75f) +
                     QStringLiteral("pt 0;\">");
        FCode = QStringLiteral("<code style=\"") +
                TMarkdownHtmlRenderer::EscapeHtml(FontStyleCss(theme.CodeFont(), QStringLiteral("monospace"))) + u'"';
        for (int level = 1; level <= TMarkdownTheme::HeadingLevelCount; ++level)
            FHeadingStyles[level - 1] = QStringLiteral(" style=\"") +
                                        TMarkdownHtmlRenderer::EscapeHtml(HeadingStyle(theme, level)) +
                                        QStringLiteral("\">");
    }

    // Appends html with its styles to out; the headings that have no attributes take their ids from the
    // front of anchors while it has any.
    void Append(QStringView html, std::deque<QString>& anchors, QString& out) {
        qsizetype done = 0;
        const auto copyTo = [&](qsizetype end) {
            out += html.sliced(done, end - done);
            done = end;
        };
        const qsizetype size = html.size();
        // Looked for at every "<" of the document.
        const auto startsWith = [&](qsizetype at, std::u16string_view text) {
            return Lumora::StartsWithText(QStringView(html).sliced(at), text);
        };
        for (qsizetype at = Lumora::FindChar(html, 0, u'<'); at < size;
             at = Lumora::FindChar(html, std::max(at + 1, done), u'<')) {
            const QChar next = at + 1 < size ? html[at + 1] : QChar();
            // The tags below differ in their first letter: one look at it leaves at most two to compare.
            switch (next.unicode()) {
            case u'h':
                if (at + 3 < size && html[at + 2] >= u'1' && html[at + 2] <= u'6' && html[at + 3] == u'>') {
                    const int level = html[at + 2].unicode() - u'0';
                    copyTo(at);
                    out += html.sliced(at, 3);
                    if (!anchors.empty()) {
                        out +=
                            QStringLiteral(" id=\"") + TMarkdownHtmlRenderer::EscapeHtml(anchors.front(), true) + u'"';
                        anchors.pop_front();
                    }
                    out += FHeadingStyles[level - 1];
                    done = at + 4;
                }
                break;
            case u'p':
                if (startsWith(at, u"<p>")) {
                    copyTo(at);
                    out += FParagraph;
                    done = at + 3;
                } else if (startsWith(at, u"<pre>")) {
                    copyTo(at);
                    out += QStringLiteral("<pre style=\"background:#f6f8fa;padding:8pt;white-space:pre-wrap;\">");
                    done = at + 5;
                }
                break;
            case u'c':
                if (startsWith(at, u"<code")) {
                    copyTo(at);
                    out += FCode;
                    done = at + 5;
                }
                break;
            case u't':
                if (startsWith(at, u"<table>")) {
                    copyTo(at);
                    out += QStringLiteral("<table style=\"border-collapse:collapse;max-width:100%;\">");
                    done = at + 7;
                    break;
                }
                [[fallthrough]];
            case u'T':
                if (at + 3 < size && (IsOneOf(html[at + 2], u'h', u'H') || IsOneOf(html[at + 2], u'd', u'D')) &&
                    IsSpaceOrTagEnd(html[at + 3])) {
                    copyTo(at + 3);
                    out += QStringLiteral(" style=\"border:1px solid #d0d7de;padding:4pt 6pt;\"");
                }
                break;
            case u'i':
            case u'I':
                if (at + 4 <= size &&
                    html.sliced(at + 1, 3).compare(QLatin1StringView("img"), Qt::CaseInsensitive) == 0 &&
                    (at + 4 == size || !IsWordUnit(html[at + 4])))
                    AppendImage(html, at, done, out);
                break;
            default:
                break;
            }
        }
        out += html.sliced(done);
    }

private:
    TVeskImages& FImages;
    QString FParagraph;
    QString FCode;
    QString FHeadingStyles[TMarkdownTheme::HeadingLevelCount];

    // The image tag at at: every "<img " gets the style of a picture that fits the page unless it has a style
    // of its own (a formula's), and the last src="..." of the tag its picture as a data address.
    void AppendImage(QStringView html, qsizetype at, qsizetype& done, QString& out) {
        const qsizetype size = html.size();
        if (html.sliced(at).startsWith(QLatin1StringView("<img ")) &&
            !html.sliced(at + 5).startsWith(QLatin1StringView("style="))) {
            out += html.sliced(done, at - done);
            out += QStringLiteral("<img style=\"max-width:100%;height:auto;\" ");
            done = at + 5;
        }
        qsizetype end = html.indexOf(u'>', at);
        if (end < 0)
            end = size;
        qsizetype source = -1;
        for (qsizetype k = html.sliced(0, end).lastIndexOf(QLatin1StringView("src=\""), -1, Qt::CaseInsensitive);
             k > at + 4; k = html.sliced(0, k).lastIndexOf(QLatin1StringView("src=\""), -1, Qt::CaseInsensitive))
            if (!IsWordUnit(html[k - 1]) && k + 5 <= end) {
                source = k + 5;
                break;
            }
        const qsizetype quote = source < 0 ? -1 : html.indexOf(u'"', source);
        if (quote < 0)
            return;
        out += html.sliced(done, source - done);
        done = source;
        // The writer empties addresses its URL rules refuse; there is nothing to load and nothing to warn.
        const QString address = TMarkdownUnescape::DecodeEntities(html.sliced(source, quote - source).toString());
        if (!address.isEmpty()) {
            TMarkdownHtmlRenderer::AppendEscaped(out, FImages.DataUri(address));
            done = quote;
        }
    }
};

} // namespace

void CopyThemeTypography(const TMarkdownTheme& source, TMarkdownTheme& target) {
    target.SetBaseFont(source.BaseFont());
    target.SetCodeFont(source.CodeFont());
    target.SetMathFont(source.MathFont());
    target.SetBlockSpacing(source.BlockSpacing());
    for (int level = 1; level <= TMarkdownTheme::HeadingLevelCount; ++level) {
        target.SetHeadingFont(level, source.GetHeadingFont(level));
        target.SetHeadingSpacingAbove(level, source.GetHeadingSpacingAbove(level));
        target.SetHeadingSpacingBelow(level, source.GetHeadingSpacingBelow(level));
    }
}

QString CssNumber(float value) {
    return QString::number(static_cast<double>(value), 'g', 15);
}

QString FontStyleCss(const TMarkdownFontStyle& font, const QString& genericFamily) {
    const auto quoted = [](QString family) {
        family.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        family.replace(QLatin1Char('\''), QLatin1String("\\27 "));
        return u'\'' + family + u'\'';
    };
    QString families = quoted(font.FamilyName);
    QString generic = genericFamily;
    for (const TFontSubstitution& substitution : FontSubstitutions())
        if (substitution.Family.compare(font.FamilyName, Qt::CaseInsensitive) == 0) {
            families += u',' + quoted(substitution.InstalledFamily);
            generic = substitution.GenericFamily;
            break;
        }
    QString css = QStringLiteral("font-family:") + families + u',' + generic + QStringLiteral(";font-size:") +
                  CssNumber(font.Size * 0.75f) + QStringLiteral("pt;");
    css += font.Bold ? QStringLiteral("font-weight:bold;") : QStringLiteral("font-weight:normal;");
    css += font.Italic ? QStringLiteral("font-style:italic;") : QStringLiteral("font-style:normal;");
    if (font.Underline || font.Strikeout)
        css += QStringLiteral("text-decoration:") + (font.Underline ? QStringLiteral(" underline") : QString()) +
               (font.Strikeout ? QStringLiteral(" line-through") : QString()) + QStringLiteral(";");
    return css;
}

void WriteStyledHtml(const QString& markdown, const QString& documentFileName, const TMarkdownTheme& theme,
                     TVeskImages& images, const TStyledHtmlSink& sink) {
    const QString title = documentFileName.isEmpty() ? QString() : QFileInfo(documentFileName).completeBaseName();
    const QString baseStyle =
        FontStyleCss(theme.BaseFont()) + QStringLiteral("color:#1f2328;background:#ffffff;line-height:1.45;");
    sink(QStringLiteral("<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                        "content=\"width=device-width, initial-scale=1\"><title>") +
         TMarkdownHtmlRenderer::EscapeHtml(title) + QStringLiteral("</title></head><body><!--StartFragment-->") +
         QStringLiteral("<div style=\"") + TMarkdownHtmlRenderer::EscapeHtml(baseStyle) + QStringLiteral("\">"));
    TFormulaPictures formulas(theme);
    TMarkdownTocBuilder anchorNames;
    // Handed out for headings of the pieces so far and not yet written.
    std::deque<QString> anchors;
    TBlockStyles styles(theme, images);
    // One buffer for the pieces' styled HTML.
    QString html;
    // Each piece holds whole blocks, so that every tag the styles look for lies inside one piece.
    TMarkdown::WriteHtmlPieces(
        markdown, TMarkdownDialect::Gfm, TShownRawHtml(theme),
        [&formulas](const TMarkdownHtmlRenderer::TMath& math) { return formulas.Html(math); },
        [&](const IMarkdownDocumentPtr& piece, QString&& rendered) {
            // The headings carry the anchors the table of contents links to.
            for (QString& anchor : TMarkdownToc::HeadingAnchors(piece, anchorNames))
                anchors.push_back(std::move(anchor));
            html.resize(0);
            styles.Append(rendered, anchors, html);
            rendered = QString();
            sink(html);
        });
    sink(QStringLiteral("</div><!--EndFragment--></body></html>"));
}

QString MarkdownToStyledHtml(const QString& markdown, const QString& documentFileName, const TMarkdownTheme& theme,
                             TVeskImages& images) {
    QString html;
    WriteStyledHtml(markdown, documentFileName, theme, images, [&html](QStringView piece) { html += piece; });
    return html;
}

QByteArray MarkdownToStyledHtmlUtf8(const QString& markdown, const QString& documentFileName,
                                    const TMarkdownTheme& theme, TVeskImages& images) {
    QByteArray bytes;
    WriteStyledHtml(markdown, documentFileName, theme, images,
                    [&bytes](QStringView piece) { bytes += piece.toUtf8(); });
    return bytes;
}

} // namespace Vesk
