#include "app/common/export/styled_html.h"

#include "app/common/export/document_images.h"
#include "app/common/export/formula_pictures.h"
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
#include <vector>

namespace Vesk {

using namespace Lumora;

namespace {

QString HeadingStyle(const TMarkdownTheme& theme, int level) {
    return FontStyleCss(theme.GetHeadingFont(level)) + QStringLiteral("margin-top:") +
           CssNumber(theme.GetHeadingSpacingAbove(level) * 0.75f) + QStringLiteral("pt;margin-bottom:") +
           CssNumber(theme.GetHeadingSpacingBelow(level) * 0.75f) + QStringLiteral("pt;");
}

// Every opening heading tag written without attributes gets the style of its level and, while anchors last,
// the next of them as its id, in the order of the text.
QString StyledHeadings(const QString& html, const TMarkdownTheme& theme, const std::vector<QString>& anchors = {}) {
    QString result;
    result.reserve(html.size());
    size_t nextAnchor = 0;
    qsizetype done = 0;
    for (qsizetype at = html.indexOf(QLatin1String("<h")); at >= 0; at = html.indexOf(QLatin1String("<h"), at + 2)) {
        if (at + 3 >= html.size() || html[at + 3] != u'>' || html[at + 2] < u'1' || html[at + 2] > u'6')
            continue;
        const int level = html[at + 2].unicode() - u'0';
        result += QStringView(html).mid(done, at - done);
        result += FormatText(QStringLiteral("<h%d"), {int64_t(level)});
        if (nextAnchor < anchors.size())
            result += QStringLiteral(" id=\"") + TMarkdownHtmlRenderer::EscapeHtml(anchors[nextAnchor++], true) + u'"';
        result += QStringLiteral(" style=\"") + TMarkdownHtmlRenderer::EscapeHtml(HeadingStyle(theme, level)) +
                  QStringLiteral("\">");
        done = at + 4;
    }
    result += QStringView(html).mid(done);
    return result;
}

// The anchors of the document's headings in the order the HTML writes them, as the window gives them.
std::vector<QString> HeadingAnchors(const IMarkdownDocumentPtr& document) {
    std::vector<QString> anchors;
    std::vector<IMarkdownTocEntryPtr> stack;
    const IMarkdownTocPtr toc = TMarkdownToc::FromDocument(document);
    for (int i = toc->GetEntryCount() - 1; i >= 0; --i)
        stack.push_back(toc->GetEntry(i));
    while (!stack.empty()) {
        const IMarkdownTocEntryPtr entry = std::move(stack.back());
        stack.pop_back();
        anchors.push_back(entry->GetAnchor());
        for (int i = entry->GetChildCount() - 1; i >= 0; --i)
            stack.push_back(entry->GetChild(i));
    }
    return anchors;
}

void EmbedImages(QString& html, TVeskImages& images) {
    static const QRegularExpression imagePattern(QStringLiteral("<img\\b[^>]*\\bsrc=\"([^\"]*)\""),
                                                 QRegularExpression::CaseInsensitiveOption);
    struct TSourceSpan {
        qsizetype Start;
        qsizetype Length;
        QString Text;
    };
    std::vector<TSourceSpan> spans;
    for (auto it = imagePattern.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        spans.push_back({match.capturedStart(1), match.capturedLength(1), match.captured(1)});
    }
    // Last to first, so that the positions of the earlier matches stay valid.
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        const QString source = TMarkdownUnescape::DecodeEntities(span->Text);
        // The writer empties addresses its URL rules refuse; there is nothing to load and nothing to warn.
        if (source.isEmpty())
            continue;
        html.replace(span->Start, span->Length, TMarkdownHtmlRenderer::EscapeHtml(images.DataUri(source)));
    }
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

QString MarkdownToStyledHtml(const QString& markdown, const QString& documentFileName, const TMarkdownTheme& theme,
                             TVeskImages& images) {
    const QString baseStyle =
        FontStyleCss(theme.BaseFont()) + QStringLiteral("color:#1f2328;background:#ffffff;line-height:1.45;");
    const IMarkdownDocumentPtr document = TMarkdown::Parse(markdown, TMarkdownDialect::Gfm);
    TFormulaPictures formulas(theme);
    // The headings carry the anchors the table of contents links to.
    QString html =
        QStringLiteral("<div style=\"") + TMarkdownHtmlRenderer::EscapeHtml(baseStyle) + QStringLiteral("\">") +
        StyledHeadings(
            TMarkdown::ToHtml(document, TMarkdownDialect::Gfm, TShownRawHtml(theme),
                              [&formulas](const TMarkdownHtmlRenderer::TMath& math) { return formulas.Html(math); }),
            theme, HeadingAnchors(document)) +
        QStringLiteral("</div>");
    html.replace(QStringLiteral("<p>"), QStringLiteral("<p style=\"margin:0 0 ") +
                                            CssNumber(theme.BlockSpacing() * 0.75f) + QStringLiteral("pt 0;\">"));
    html.replace(QStringLiteral("<code"),
                 QStringLiteral("<code style=\"") +
                     TMarkdownHtmlRenderer::EscapeHtml(FontStyleCss(theme.CodeFont(), QStringLiteral("monospace"))) +
                     QStringLiteral("\""));
    html.replace(QStringLiteral("<pre>"),
                 QStringLiteral("<pre style=\"background:#f6f8fa;padding:8pt;white-space:pre-wrap;\">"));
    html.replace(QStringLiteral("<table>"),
                 QStringLiteral("<table style=\"border-collapse:collapse;max-width:100%;\">"));
    static const QRegularExpression cellPattern(QStringLiteral("<(th|td)(?=[\\s>])"),
                                                QRegularExpression::CaseInsensitiveOption);
    html.replace(cellPattern, QStringLiteral("<\\1 style=\"border:1px solid #d0d7de;padding:4pt 6pt;\""));
    EmbedImages(html, images);
    // Formula pictures carry their own size.
    static const QRegularExpression imageOpener(QStringLiteral("<img (?!style=)"));
    html.replace(imageOpener, QStringLiteral("<img style=\"max-width:100%;height:auto;\" "));
    const QString title = documentFileName.isEmpty() ? QString() : QFileInfo(documentFileName).completeBaseName();
    return QStringLiteral("<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                          "content=\"width=device-width, initial-scale=1\"><title>") +
           TMarkdownHtmlRenderer::EscapeHtml(title) + QStringLiteral("</title></head><body><!--StartFragment-->") +
           html + QStringLiteral("<!--EndFragment--></body></html>");
}

} // namespace Vesk
