/*
 * Converts Markdown to styled HTML and compares the result with exact pieces of text, from single
 * CSS values up to a document of several megabytes. The StyledHtml fixture gives its tests a
 * temporary folder with one small PNG, and the data URI which that PNG must become in the output.
 * The formula tests read the embedded pictures back out of the HTML with FormulaPictures and count
 * colours in them with PixelsOfColour, so size, baseline and colour are tested on decoded pixels.
 * Every conversion gets a TVeskImages of its own, because that object collects the warnings. The
 * memory test stands outside the fixture and compares the peak growth of the export with that of
 * the plain HTML writer.
 */
#include "app/common/export/document_images.h"
#include "app/common/export/document_text.h"
#include "app/common/export/styled_html.h"
#include "lumora/core/facade/markdown.h"
#include "tests/support/peak_growth.h"
#include "tests/support/png_bytes.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_application.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Lumora;
using namespace Vesk;

namespace {

using Lumora::Testing::EnsureApplication;
using Lumora::Testing::PeakGrowthUnmeasurableReason;
using Lumora::Testing::PngBytes;
using Lumora::Testing::TryMeasurePeakGrowth;
using Lumora::Testing::WriteFile;

// Underline and strikeout are no parameters here; a test that needs them sets the fields on the
// returned style.
TMarkdownFontStyle Font(const QString& family, float size, bool bold = false, bool italic = false) {
    return TMarkdownFontStyle::Create(family, size, bold, italic);
}

TEST(CssHelpers, NumbersAreInvariantAndShortest) {
    // The values are exact in a float, so their texts can be compared digit for digit. 1234567 has
    // seven digits: a format with six significant digits, such as the default of printf's %g,
    // would turn it into 1.23457e+06.
    const struct {
        float Value;
        const char* Text;
    } cases[] = {{12, "12"}, {10.5f, "10.5"}, {0, "0"}, {-3.25f, "-3.25"}, {1234567, "1234567"}, {0.75f, "0.75"}};
    for (const auto& c : cases)
        EXPECT_EQ(CssNumber(c.Value), QLatin1String(c.Text)) << c.Value;
}

TEST(CssHelpers, FontStyleDeclarations) {
    // Sizes are expected in points at three quarters of the style's value: 16 becomes 12pt and 14
    // becomes 10.5pt. With both decorations set, one text-decoration carries underline and
    // line-through; without any, the declaration is left out.
    TMarkdownFontStyle decorated = Font(QStringLiteral("Serif"), 14, true, true);
    decorated.Underline = true;
    decorated.Strikeout = true;
    TMarkdownFontStyle struck = Font(QStringLiteral("Serif"), 14);
    struck.Strikeout = true;
    const struct {
        TMarkdownFontStyle Font;
        const char* Css;
        // Rows that leave this out ask for sans-serif. The consolas and Georgia rows do so too and
        // still expect monospace and serif, so the kind of a mapped family wins over the caller's
        // wish.
        const char* Generic = "sans-serif";
    } cases[] = {
        // A mapped family names what draws it here and the generic family of its kind.
        {Font(QStringLiteral("Segoe UI"), 16),
         "font-family:'Segoe UI','DejaVu Sans',sans-serif;font-size:12pt;font-weight:normal;font-style:normal;"},
        {Font(QStringLiteral("consolas"), 16),
         "font-family:'consolas','DejaVu Sans Mono',monospace;font-size:12pt;font-weight:normal;font-style:normal;"},
        {Font(QStringLiteral("Georgia"), 16),
         "font-family:'Georgia','DejaVu Serif',serif;font-size:12pt;font-weight:normal;font-style:normal;"},
        // Any other family falls back to the generic family the caller names.
        {Font(QStringLiteral("Fira Code"), 16),
         "font-family:'Fira Code',monospace;font-size:12pt;font-weight:normal;font-style:normal;", "monospace"},
        {decorated, "font-family:'Serif',sans-serif;font-size:10.5pt;font-weight:bold;font-style:italic;text-"
                    "decoration: underline "
                    "line-through;"},
        {struck,
         "font-family:'Serif',sans-serif;font-size:10.5pt;font-weight:normal;font-style:normal;text-decoration: "
         "line-through;"},
        // The backslash is doubled before the apostrophe becomes an escape with its own backslash.
        {Font(QStringLiteral("O'Neil\\X"), 16),
         "font-family:'O\\27 Neil\\\\X',sans-serif;font-size:12pt;font-weight:normal;font-style:normal;"},
    };
    // The lower-case "consolas" must be mapped in spite of its case and keep its spelling. In the
    // last row O'Neil\X becomes O\27 Neil\\X, where the space after 27 ends the CSS escape and is
    // no part of the name.
    for (const auto& c : cases)
        EXPECT_EQ(FontStyleCss(c.Font, QLatin1String(c.Generic)), QString::fromUtf8(c.Css));
}

TEST(CssHelpers, TypographyCopyLeavesColoursAndOtherMetrics) {
    // The source is dark and the target light, so a background colour copied along with the fonts
    // would show.
    TMarkdownTheme source = TMarkdownTheme::CreateDark();
    source.SetBaseFont(Font(QStringLiteral("Base"), 20));
    source.SetCodeFont(Font(QStringLiteral("Code"), 11));
    source.SetMathFont(Font(QStringLiteral("Math"), 19));
    source.SetBlockSpacing(33);
    // Levels 6 and 1 are the two ends of the heading range, so a loop over the levels that stops
    // one short or starts one late is noticed.
    source.SetHeadingFont(6, Font(QStringLiteral("H6"), 9));
    source.SetHeadingSpacingAbove(6, 7);
    source.SetHeadingSpacingBelow(1, 8);
    // Cell padding does not count as typography: 99 must not arrive in the target.
    source.SetTableCellPadding(99);
    TMarkdownTheme target = TMarkdownTheme::CreateLight();
    CopyThemeTypography(source, target);
    EXPECT_TRUE(target.BaseFont().SameAs(source.BaseFont()));
    EXPECT_TRUE(target.CodeFont().SameAs(source.CodeFont()));
    EXPECT_TRUE(target.MathFont().SameAs(source.MathFont()));
    EXPECT_EQ(target.BlockSpacing(), 33);
    EXPECT_TRUE(target.GetHeadingFont(6).SameAs(source.GetHeadingFont(6)));
    EXPECT_EQ(target.GetHeadingSpacingAbove(6), 7);
    EXPECT_EQ(target.GetHeadingSpacingBelow(1), 8);
    // Compared with a fresh light theme, because the target was changed by the copy and cannot
    // serve as its own reference.
    EXPECT_EQ(target.BackgroundColor(), TMarkdownTheme::CreateLight().BackgroundColor());
    EXPECT_EQ(target.TableCellPadding(), TMarkdownTheme::CreateLight().TableCellPadding());
}

// Gives each test a new folder that holds dot.png. The tests also use the path of a doc.md in it,
// but that file is not created: the path only says where relative image addresses start. The
// folder is removed when the fixture is destroyed.
class StyledHtml : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so the bodies can rely on the
        // folder and the picture.
        ASSERT_TRUE(FFolder.isValid());
        const QByteArray png = PngBytes(4, 3, Qt::red);
        ASSERT_TRUE(WriteFile(Path(QStringLiteral("dot.png")), png));
        // Built from the same bytes that were written to dot.png, so a match proves that the file
        // is embedded byte for byte and not encoded anew.
        FPngUri = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    }
    QString Path(const QString& name) const { return FFolder.filePath(name); }

    QTemporaryDir FFolder;
    QString FPngUri;
};

TEST_F(StyledHtml, EmbedsEachImageUseAndWarnsOncePerFailingSource) {
    // Six images from four sources: dot.png twice, missing.png twice, one ftp address and one
    // javascript address.
    const QString markdown =
        QStringLiteral("# Title & more\n\n"
                       "![a](dot.png) ![b](dot.png)\n\n"
                       "![m](missing.png) ![m again](missing.png) ![f](ftp://example.com/x.png)\n\n"
                       "![js](javascript:alert(1))\n");
    TVeskImages images(Path(QStringLiteral("doc.md")), false);
    const QString html = MarkdownToStyledHtml(markdown, Path(QStringLiteral("doc.md")), TMarkdownTheme(), images);

    EXPECT_EQ(html.count(QStringLiteral("src=\"") + FPngUri + QLatin1Char('"')), 2);
    // The two uses of missing.png, the ftp address and the javascript address make 4. A failed
    // image keeps its tag with an empty source.
    EXPECT_EQ(html.count(QStringLiteral("src=\"\"")), 4);
    // Two warnings for four failed uses: missing.png is named once although it is used twice, and
    // the javascript address adds none.
    ASSERT_EQ(images.Warnings().size(), 2) << images.Warnings().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(images.Warnings().contains(QStringLiteral("ftp://example.com/x.png: Nicht unterstützte Bildadresse.")));
    // Only the start of this warning is fixed, since the reason after the colon is not part of
    // what is tested.
    EXPECT_TRUE(images.Warnings().filter(QStringLiteral("missing.png: ")).size() == 1);
    // 2 embedded and 4 empty images give 6: the style is written whether or not the picture could
    // be loaded.
    EXPECT_EQ(html.count(QStringLiteral("<img style=\"max-width:100%;height:auto;\" ")), 6);
}

TEST_F(StyledHtml, InlineStylesFramingAndTitle) {
    // The numbers are chosen to show the factor of 0.75 from theme to points: block spacing 8
    // gives 6pt, the heading's size 24 gives 18pt, and its spacing of 20 above and 10 below gives
    // 15pt and 7.5pt.
    TMarkdownTheme theme;
    theme.SetBaseFont(Font(QStringLiteral("Body"), 16));
    theme.SetCodeFont(Font(QStringLiteral("Mono"), 12));
    theme.SetBlockSpacing(8);
    theme.SetHeadingFont(2, Font(QStringLiteral("Head"), 24, true));
    theme.SetHeadingSpacingAbove(2, 20);
    theme.SetHeadingSpacingBelow(2, 10);
    theme.SetTextColor(0xFFFF0000); // colours of the theme never reach the HTML
    const QString markdown =
        QStringLiteral("## Sub\n\nPara `x`\n\n```js\ncode\n```\n\n| A | B |\n|---|---|\n| 1 | 2 |\n");
    TVeskImages images(QString(), false);
    // The title is the file name without its folder and its last suffix, so ".v2" stays, and the
    // angle brackets are escaped. The file need not exist.
    const QString html = MarkdownToStyledHtml(markdown, QStringLiteral("/docs/My <Notes>.v2.md"), theme, images);

    // The StartFragment and EndFragment comments mark the part that a clipboard reader pastes, so
    // they must enclose the styled div and stay inside the body.
    EXPECT_TRUE(html.startsWith(QStringLiteral(
        "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-"
        "width, initial-scale=1\"><title>My &lt;Notes&gt;.v2</title></head><body><!--StartFragment--><div style=\"")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</div><!--EndFragment--></body></html>")));
    const QStringList expected = {
        QStringLiteral("<div style=\"font-family:'Body',sans-serif;font-size:12pt;font-weight:normal;font-style:normal;"
                       "color:#1f2328;background:#ffffff;line-height:1.45;\">"),
        QStringLiteral("<h2 id=\"sub\" style=\"font-family:'Head',sans-serif;font-size:18pt;font-weight:bold;"
                       "font-style:normal;margin-top:15pt;margin-bottom:7.5pt;\">Sub</h2>"),
        QStringLiteral("<p style=\"margin:0 0 6pt 0;\">Para <code style=\"font-family:'Mono',monospace;font-size:9pt;"
                       "font-weight:normal;font-style:normal;\">x</code></p>"),
        QStringLiteral("<pre style=\"background:#f6f8fa;padding:8pt;white-space:pre-wrap;\"><code style=\""
                       "font-family:'Mono',monospace;font-size:9pt;font-weight:normal;font-style:normal;\" "
                       "class=\"language-js\">"),
        QStringLiteral("<table style=\"border-collapse:collapse;max-width:100%;\">"),
        QStringLiteral("<th style=\"border:1px solid #d0d7de;padding:4pt 6pt;\">A</th>"),
        QStringLiteral("<td style=\"border:1px solid #d0d7de;padding:4pt 6pt;\">2</td>"),
    };
    // Each piece is only searched for, so their order in the HTML is not checked here.
    for (const QString& piece : expected)
        EXPECT_TRUE(html.contains(piece)) << piece.toStdString() << "\n in \n" << html.toStdString();
    // The theme's text colour 0xFFFF0000 would be written as #ff0000; it is looked for in either
    // case of the letters.
    EXPECT_FALSE(html.contains(QStringLiteral("#ff0000"), Qt::CaseInsensitive));
}

// Each heading carries the anchor the window gives it, so that links to "#anchor" lead there in the file too;
// a heading of raw HTML is none of the document's and takes none.
TEST_F(StyledHtml, HeadingsCarryTheirAnchorsAsIds) {
    // The link stands before the heading it leads to, and the headings come as top-level ones, in
    // a quote, in raw HTML, in a list and in the underlined form.
    const QString markdown = QStringLiteral(
        "See [the second](#intro-1).\n\n# Intro\n\n## Intro\n\n> ## Quoted *one*\n\n<div>\n<h2>Raw</h2>\n</div>\n\n"
        "- # Listed\n\nLast & more\n-----------\n");
    TVeskImages images(QString(), false);
    const QString html = MarkdownToStyledHtml(markdown, QString(), TMarkdownTheme(), images);
    // Captures the level, the id if there is one, and the text up to the next tag. For "Quoted
    // *one*" that text is "Quoted " with its blank, since the emphasis opens a new tag.
    static const QRegularExpression headingTag(QStringLiteral("<h([1-6])( id=\"[^\"]*\")? style=\"[^\"]*\">([^<]*)"));
    QStringList headings;
    for (auto it = headingTag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        headings << match.captured(1) + match.captured(2) + u' ' + match.captured(3);
    }
    // The second Intro gets -1 to stay unique. In "Last & more" the ampersand drops out and each
    // of the two blanks beside it becomes a hyphen, which gives last--more. The raw heading has an
    // empty second capture, hence "2 Raw".
    EXPECT_EQ(headings, QStringList({QStringLiteral("1 id=\"intro\" Intro"), QStringLiteral("2 id=\"intro-1\" Intro"),
                                     QStringLiteral("2 id=\"quoted-one\" Quoted "), QStringLiteral("2 Raw"),
                                     QStringLiteral("1 id=\"listed\" Listed"),
                                     QStringLiteral("2 id=\"last--more\" Last &amp; more")}))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"#intro-1\">the second</a>")));
}

TEST_F(StyledHtml, NoFileNameGivesAnEmptyTitle) {
    TVeskImages images(QString(), false);
    EXPECT_TRUE(MarkdownToStyledHtml(QStringLiteral("x"), QString(), TMarkdownTheme(), images)
                    .contains(QStringLiteral("<title></title>")));
}

// Raw HTML never passes through, but what the window shows of it does: a block as the HTML of its converted
// content, a tag with an effect as the plain element of that effect, a link only with a safe address.
TEST_F(StyledHtml, RawHtmlIsWrittenAsWhatTheWindowShows) {
    const QString markdown = QStringLiteral(
        "x<sup>2</sup> H<sub>2</sub>O <kbd>Ctrl</kbd> <mark>hi</mark> <b>b</b></i> a<br>b\n\n"
        "<a href=\"https://example.com/?a=1&amp;b\">ok</a> <a href=\"javascript:alert(1)\">bad</a> "
        "<span onclick=\"x()\">plain</span>\n\n"
        "<div>\n<p>Inside <em>the</em> div</p>\n<ul><li>item</li></ul>\n<blockquote>quoted</blockquote>\n</div>\n\n"
        "<details><summary>More</summary>\n\nHidden text\n\n</details>\n\n"
        "<script>alert(1)</script>\n");
    TVeskImages images(QString(), false);
    const QString html = MarkdownToStyledHtml(markdown, QString(), TMarkdownTheme(), images);
    // The pieces leave out what other tests fix, such as the style of a tag: ">Ctrl</code>"
    // accepts any attributes on the code element that stands for kbd. " bad " shows that an unsafe
    // link loses its tag but keeps its text.
    for (const char* piece :
         {"x<sup>2</sup>", "H<sub>2</sub>O", ">Ctrl</code>", "<mark>hi</mark>", "<strong>b</strong>", "a<br />",
          "<a href=\"https://example.com/?a=1&amp;b\">ok</a>", " bad ", " plain", ">Inside <em>the</em> div</p>",
          "<li>item</li>", "<blockquote>", "quoted", "<strong>More</strong>", "Hidden text"})
        EXPECT_TRUE(html.contains(QLatin1String(piece))) << piece << "\n in \n" << html.toStdString();
    // "alert" covers both the content of the script and the javascript address. "<div>" matches
    // only a div without attributes, so the styled div around the whole document does not trip it.
    for (const char* absent : {"<script", "alert", "onclick", "<span", "<div>", "<details", "</i>", "raw HTML omitted"})
        EXPECT_FALSE(html.contains(QLatin1String(absent))) << absent << "\n in \n" << html.toStdString();
}

// A formula picture as the HTML writes it.
struct TFormulaPicture {
    // Taken from the HTML as it stands, with entities left undecoded.
    QString Alt;
    float Width = 0;
    float Height = 0;
    float Depth = 0; // below the baseline
    bool Centred = false;
    QImage Picture;
};

// Reads every img tag back into its parts. It expects formula pictures only: an image with another
// style or source makes the calling test fail here, although the scan goes on and still returns an
// entry for it.
std::vector<TFormulaPicture> FormulaPictures(const QString& html) {
    // The first group matches only when a centring div opens directly before the image; that is
    // how a display formula is told from an inline one.
    static const QRegularExpression tag(QStringLiteral("(<div style=\"text-align:center;[^\"]*\">)?<img ([^>]*)>"));
    static const QRegularExpression attribute(QStringLiteral("(\\w+)=\"([^\"]*)\""));
    // The whole style must consist of these three declarations in this order, because the pattern
    // is anchored at both ends.
    static const QRegularExpression style(
        QStringLiteral("^width:([0-9.]+)px;height:([0-9.]+)px;vertical-align:(-?[0-9.]+)px;$"));
    std::vector<TFormulaPicture> pictures;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        TFormulaPicture picture;
        picture.Centred = match.capturedLength(1) > 0;
        QString source;
        // Attributes are picked by name, so their order in the tag does not matter.
        for (auto a = attribute.globalMatch(match.captured(2)); a.hasNext();) {
            const QRegularExpressionMatch pair = a.next();
            if (pair.captured(1) == u"alt")
                picture.Alt = pair.captured(2);
            else if (pair.captured(1) == u"src")
                source = pair.captured(2);
            else if (pair.captured(1) == u"style") {
                const QRegularExpressionMatch values = style.match(pair.captured(2));
                EXPECT_TRUE(values.hasMatch()) << pair.captured(2).toStdString();
                picture.Width = values.captured(1).toFloat();
                picture.Height = values.captured(2).toFloat();
                // A negative vertical-align lowers the picture, so -3px means that 3px lie below
                // the baseline.
                picture.Depth = -values.captured(3).toFloat();
            }
        }
        const QString prefix = QStringLiteral("data:image/png;base64,");
        EXPECT_TRUE(source.startsWith(prefix)) << source.left(40).toStdString();
        // Data that is no PNG gives a null image, which the calling test has to check before it
        // looks at pixels.
        picture.Picture = QImage::fromData(QByteArray::fromBase64(source.mid(prefix.size()).toLatin1()), "PNG");
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// Pixels whose colour is within a few steps of an opaque ARGB colour, on any coverage.
int PixelsOfColour(const QImage& image, uint32_t color) {
    const QColor wanted = QColor::fromRgba(color);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Adds one for a pixel that passes every test. Pixels with an alpha of 200 or less are
            // left out, which drops the faint edges of glyphs. For a wanted red of 31 the reds
            // from 8 to 54 count.
            count += pixel.alpha() > 200 && std::abs(pixel.red() - wanted.red()) < 24 &&
                     std::abs(pixel.green() - wanted.green()) < 24 && std::abs(pixel.blue() - wanted.blue()) < 24;
        }
    return count;
}

// Formulas are written as the pictures the window draws, at twice their CSS size, with their TeX as the
// text: inline ones on the text's baseline, display ones centred, ones that do not parse in the error
// colour. The plain text keeps the TeX.
TEST_F(StyledHtml, FormulasArePicturesOfWhatTheWindowDraws) {
    // Formulas are drawn with fonts, and Qt needs an application object for that.
    EnsureApplication();
    const QString markdown = QStringLiteral("Inline $x^2$ and $\\frac{a}{b}$ and $a<b$.\n\n"
                                            "$$\n\\sum_{k=1}^{n} k\n$$\n\n"
                                            "Bad $\\nope$.\n\n"
                                            "# Heading $x^2$\n");
    TVeskImages images(QString(), false);
    const QString html = MarkdownToStyledHtml(markdown, QString(), TMarkdownTheme(), images);
    EXPECT_FALSE(html.contains(QStringLiteral("class=\"math\""))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("\\("))) << html.toStdString();
    const std::vector<TFormulaPicture> pictures = FormulaPictures(html);
    // The count must hold before the loop, because the same index is used for the expected texts.
    ASSERT_EQ(pictures.size(), 6u) << html.toStdString();
    // The third text is a&lt;b because the alternative text is compared as it is written in the
    // HTML.
    const QStringList alts = {QStringLiteral("x^2"),    QStringLiteral("\\frac{a}{b}"),
                              QStringLiteral("a&lt;b"), QStringLiteral("\\sum_{k=1}^{n} k"),
                              QStringLiteral("\\nope"), QStringLiteral("x^2")};
    for (size_t i = 0; i < pictures.size(); ++i) {
        const TFormulaPicture& picture = pictures[i];
        SCOPED_TRACE(alts[i].toStdString());
        EXPECT_EQ(picture.Alt, alts[i]);
        ASSERT_FALSE(picture.Picture.isNull());
        EXPECT_EQ(picture.Picture.width(), std::lround(2 * picture.Width));
        EXPECT_EQ(picture.Picture.height(), std::lround(2 * picture.Height));
        // Index 3 is the sum between the double dollars, the one display formula of the document.
        EXPECT_EQ(picture.Centred, i == 3);
        EXPECT_GE(picture.Depth, 0);
        EXPECT_LT(picture.Depth, picture.Height);
        // 0xFF1F2328 is the text colour #1f2328 that the styled HTML uses.
        const int text = PixelsOfColour(picture.Picture, 0xFF1F2328);
        const int errors = PixelsOfColour(picture.Picture, TMarkdownTheme::CreateLight().MathErrorColor());
        // Index 4 is \nope, which does not parse, so the roles swap: it needs more than 10 pixels
        // in the error colour and none in the text colour.
        EXPECT_GT(i == 4 ? errors : text, 10);
        EXPECT_EQ(i == 4 ? text : errors, 0);
    }
    // A fraction reaches below the baseline, a superscript does not; the heading's formula is larger.
    EXPECT_GT(pictures[1].Depth, pictures[0].Depth + 2);
    // Both pictures show x^2, so the difference in height comes from the heading's font alone.
    EXPECT_GT(pictures[5].Height, pictures[0].Height * 1.5f);
    EXPECT_TRUE(MarkdownPlainText(markdown, TMarkdownTheme()).contains(QStringLiteral("$\\frac{a}{b}$")));
}

// A formula too large for a picture of sensible size is written as its TeX, as the plain text has it.
TEST_F(StyledHtml, AFormulaTooLargeForAPictureIsItsTeX) {
    EnsureApplication();
    const QString text = QStringLiteral("Wide $") + QString(40000, u'x') + QStringLiteral("$ end.");
    TVeskImages images(QString(), false);
    const QString html = MarkdownToStyledHtml(text, QString(), TMarkdownTheme(), images);
    EXPECT_TRUE(FormulaPictures(html).empty());
    // The text has no character that HTML escapes, so it can be searched for unchanged, dollars
    // included.
    EXPECT_TRUE(html.contains(text));
}

// Tags with attributes of their own keep them behind the style; look-alikes of styled tags stay as they are.
TEST_F(StyledHtml, StylesGoBeforeTheAttributesOfTheirTags) {
    const QString cell = QStringLiteral(" style=\"border:1px solid #d0d7de;padding:4pt 6pt;\"");
    // Ends before the closing quote of the source, so that each case can add the attributes it
    // expects behind it.
    const QString picture = QStringLiteral("<img style=\"max-width:100%;height:auto;\" src=\"") + FPngUri;
    const struct {
        const char* Markdown;
        QStringList Expected;
    } cases[] = {
        {"| A | B |\n|:-:|--:|\n| 1 | 2 |\n",
         {QStringLiteral("<thead>\n<tr>\n<th") + cell + QStringLiteral(" align=\"center\">A</th>"),
          QStringLiteral("<tbody>\n<tr>\n<td") + cell + QStringLiteral(" align=\"center\">1</td>\n<td") + cell +
              QStringLiteral(" align=\"right\">2</td>")}},
        {"![a *b*](dot.png \"The title\")\n", {picture + QStringLiteral("\" alt=\"a b\" title=\"The title\" />")}},
        {"[![a](dot.png)](other.md) `<img src=\"x\">`\n",
         {QStringLiteral("<a href=\"other.md\">") + picture + QStringLiteral("\" alt=\"a\" /></a>"),
          QStringLiteral("&lt;img src=&quot;x&quot;&gt;</code>")}},
    };
    // The last case puts an img tag into a code span: it must come out as escaped text, without a
    // style.
    for (const auto& c : cases) {
        TVeskImages images(Path(QStringLiteral("doc.md")), false);
        const QString html = MarkdownToStyledHtml(QString::fromUtf8(c.Markdown), Path(QStringLiteral("doc.md")),
                                                  TMarkdownTheme(), images);
        for (const QString& piece : c.Expected)
            EXPECT_TRUE(html.contains(piece)) << piece.toStdString() << "\n in \n" << html.toStdString();
        EXPECT_TRUE(images.Warnings().isEmpty()) << images.Warnings().join(u'\n').toStdString();
    }
}

// A long document is written a few blocks at a time, and what runs through the whole document still does:
// anchors stay unique, a raw tag closes what a tag far before it opened, images are embedded to the end.
TEST_F(StyledHtml, ALongDocumentIsWrittenInPiecesAsOne) {
    // The run of 2000 letters makes each block long, so that 200 of them exceed 400,000 characters
    // and cannot fit into one small piece.
    const QString block = QStringLiteral("# Same\n\nSome *text* with `code` and [a link](#same).\n\n") +
                          QString(2000, u'w') + QStringLiteral("\n\n");
    constexpr int Repeats = 200;
    QString markdown = QStringLiteral("<b>opened\n\n![first](dot.png)\n\n");
    for (int i = 0; i < Repeats; ++i)
        markdown += block;
    markdown += QStringLiteral("closed</b>\n\n![last](dot.png)\n");

    TVeskImages images(Path(QStringLiteral("doc.md")), false);
    QString html;
    int pieces = 0;
    qsizetype largest = 0;
    // The pieces are joined as they arrive. The document's path is left empty here and dot.png is
    // still found, because the folder comes from the path given to TVeskImages.
    WriteStyledHtml(markdown, QString(), TMarkdownTheme(), images, [&](QStringView piece) {
        html += piece;
        ++pieces;
        largest = std::max(largest, piece.size());
    });
    EXPECT_GT(pieces, 4);
    // A writer that collected nearly everything and sent it at the end would also call back
    // several times, so the size of the largest piece is limited as well.
    EXPECT_LT(largest, html.size() / 4);

    static const QRegularExpression id(QStringLiteral("<h1 id=\"([^\"]*)\""));
    QStringList ids;
    for (auto it = id.globalMatch(html); it.hasNext();)
        ids << it.next().captured(1);
    ASSERT_EQ(ids.size(), Repeats);
    // The anchors run same, same-1 and so on up to same-199; a counter that started again with a
    // new piece would repeat one.
    for (int i = 0; i < Repeats; ++i)
        ASSERT_EQ(ids[i], i == 0 ? QStringLiteral("same") : QStringLiteral("same-") + QString::number(i));
    // The paragraph closes while the strong element stays open; its end tag follows only in the
    // last paragraph, hundreds of blocks later.
    EXPECT_TRUE(html.contains(QStringLiteral("<strong>opened</p>")));
    EXPECT_TRUE(html.contains(QStringLiteral("closed</strong></p>"))) << html.right(2000).toStdString();
    EXPECT_EQ(html.count(QStringLiteral("src=\"") + FPngUri + u'"'), 2);
    EXPECT_TRUE(html.endsWith(QStringLiteral("</div><!--EndFragment--></body></html>")));
    TVeskImages again(Path(QStringLiteral("doc.md")), false);
    // The function that returns a single string must give the same text as the joined pieces. It
    // gets a TVeskImages of its own.
    EXPECT_EQ(html, MarkdownToStyledHtml(markdown, QString(), TMarkdownTheme(), again));
}

// Neither the tree of the whole document nor its whole HTML is ever held: the export of a large document
// needs about the memory of its plain HTML.
TEST(StyledHtmlMemory, ALargeDocumentIsExportedInAboutTheMemoryOfItsPlainHtml) {
    if (const char* reason = PeakGrowthUnmeasurableReason())
        GTEST_SKIP() << reason;
    const QString block = QStringLiteral(
        "## Section\n\nA paragraph with *emphasis*, **strong**, `code` and a [link](https://example.com/x).\n\n"
        "- item one\n- item two with `code`\n\n```js\nconst x = 1;\n```\n\n| A | B |\n|---|---|\n| 1 | 2 |\n\n");
    QString markdown;
    // Four Mi characters of two bytes each, so the source alone is 8 MiB and a copy of it would
    // stand out in the measurement.
    while (markdown.size() < 4 * 1024 * 1024)
        markdown += block;
    int64_t growth = 0;
    std::string error;
    ASSERT_TRUE(TryMeasurePeakGrowth(
        [&] {
            TVeskImages images(QString(), false);
            qsizetype written = 0;
            WriteStyledHtml(markdown, QString(), TMarkdownTheme(), images,
                            [&written](QStringView piece) { written += piece.size(); });
            // A writer that stopped early would need little memory and look good, so output
            // shorter than the Markdown counts as an error.
            if (written < markdown.size())
                throw std::runtime_error("too little HTML");
        },
        growth, error))
        << error;
    // The plain HTML of the same text, written as it is made: the tree of the whole would take several
    // times as much.
    int64_t htmlGrowth = 0;
    ASSERT_TRUE(TryMeasurePeakGrowth(
        [&] { TMarkdown::WriteHtml(QString(markdown), TMarkdownDialect::Gfm, false, [](QStringView) {}); }, htmlGrowth,
        error))
        << error;
    // The limit is one and a half times the plain writer's growth: if that needs 40 MB, the styled
    // export may need up to 60 MB.
    EXPECT_LE(growth, htmlGrowth + htmlGrowth / 2) << growth << " bytes against " << htmlGrowth;
}

} // namespace
