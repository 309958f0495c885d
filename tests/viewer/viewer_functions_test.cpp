/*
 * Checks the viewer's small helper functions by value: the scroll bar theme chosen from a
 * background colour, and the shared helpers for colours, fonts, font families, addresses and image
 * paths. Most tests pass literal arguments and compare results, often from a table whose loop
 * names the failing row. The resolver functions report success by return value and hand the result
 * back through a reference, so both are compared. Only the tests that build a real scroll bar need
 * the application object first, and only the link test touches real files, in a temporary folder.
 */
#include "lumora/layout/theme/theme.h"
#include "lumora/viewer/painting/scroll_bar_theme.h"
#include "lumora/viewer/shared/viewer_functions.h"

#include "tests/support/test_application.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Lumora {
namespace {

using Testing::EnsureApplication;

// Colours are written as 0xAARRGGBB. The three weights add up to 1, so white reaches the full 255,
// and the second line gets the same result with the alpha byte at zero.
TEST(ScrollBarThemeTest, LuminanceWeighsChannelsAndIgnoresAlpha) {
    EXPECT_FLOAT_EQ(ColorLuminance(0xFFFFFFFF), 255);
    EXPECT_FLOAT_EQ(ColorLuminance(0x00FFFFFF), 255);
    EXPECT_FLOAT_EQ(ColorLuminance(0xFFFF0000), 0.2126f * 255);
    EXPECT_FLOAT_EQ(ColorLuminance(0xFF00FF00), 0.7152f * 255);
    EXPECT_FLOAT_EQ(ColorLuminance(0xFF0000FF), 0.0722f * 255);
}

// The theme follows from luminance alone: below 128 gives the dark name, 128 and above gives a
// null string.
TEST(ScrollBarThemeTest, DarkNameBelowTheMiddleOfTheRange) {
    const QString dark = QStringLiteral("DarkMode_Explorer");
    EXPECT_EQ(ScrollBarThemeName(0xFFFFFFFF), QString());
    EXPECT_EQ(ScrollBarThemeName(TMarkdownTheme::CreateLight().BackgroundColor()), QString());
    EXPECT_EQ(ScrollBarThemeName(TMarkdownTheme::CreateDark().BackgroundColor()), dark);
    // Mid-grey is exactly 128 and so not dark; one step darker is.
    EXPECT_EQ(ScrollBarThemeName(0xFF808080), QString());
    // 0x7F is 127 in each channel, and the weights sum to 1, so the luminance is 127. Pure red
    // below gives 0.2126 * 255, about 54.
    EXPECT_EQ(ScrollBarThemeName(0xFF7F7F7F), dark);
    // Pure red is dark although one channel is full.
    EXPECT_EQ(ScrollBarThemeName(0xFFFF0000), dark);
}

TEST(ScrollBarThemeTest, DarkBackgroundGivesTheBarADarkPaletteAndLightResetsIt) {
    EnsureApplication();
    QScrollBar bar(Qt::Vertical);
    // Read before any theme is applied, while the bar still has no palette of its own, so the
    // reset further down has a colour to be compared with.
    const QColor inherited = bar.palette().color(QPalette::Button);

    ApplyScrollBarTheme(&bar, TMarkdownTheme::CreateDark().BackgroundColor());
    // Qt sets this attribute while a widget carries a palette of its own, which tells an explicit
    // palette from an inherited one.
    EXPECT_TRUE(bar.testAttribute(Qt::WA_SetPalette));
    EXPECT_LT(ColorLuminance(bar.palette().color(QPalette::Button).rgba()), 128);
    EXPECT_LT(ColorLuminance(bar.palette().color(QPalette::Window).rgba()), 128);

    ApplyScrollBarTheme(&bar, TMarkdownTheme::CreateLight().BackgroundColor());
    // Going back to light must remove the bar's palette, not replace it with light colours, or the
    // bar would stop following the palette it inherits.
    EXPECT_FALSE(bar.testAttribute(Qt::WA_SetPalette));
    EXPECT_EQ(bar.palette().color(QPalette::Button), inherited);

    ApplyScrollBarTheme(nullptr, 0xFF000000); // no bar yet: nothing to do
}

TEST(ScrollBarThemeTest, AStyleSheetOnTheBarKeepsItsLook) {
    EnsureApplication();
    QScrollBar bar(Qt::Horizontal);
    bar.setStyleSheet(QStringLiteral("QScrollBar { background: white; }"));
    // Black would give a bar without a style sheet a dark palette, so the unset attribute below
    // shows that the style sheet is what prevents it.
    ApplyScrollBarTheme(&bar, 0xFF000000);
    EXPECT_FALSE(bar.testAttribute(Qt::WA_SetPalette));
}

TEST(ViewerSharedTest, ColourAndFontHelpers) {
    EXPECT_EQ(TMarkdownViewerShared::AlphaOf(0x80FFFFFF), 0x80);
    EXPECT_EQ(TMarkdownViewerShared::AlphaOf(0x00FFFFFF), 0);

    // The last two arguments are bold and italic. Strikeout and underline are set as fields
    // afterwards.
    TMarkdownFontStyle font = TMarkdownFontStyle::Create(QStringLiteral("Georgia"), 16, true, false);
    font.Strikeout = true;
    EXPECT_EQ(TMarkdownViewerShared::FontStylesOf(font), TFontStyles(TFontStyle::Bold | TFontStyle::StrikeOut));
    // Assigning a new style also drops the strikeout set above, which is why the second result
    // holds just italic and underline.
    font = TMarkdownFontStyle::Create(QStringLiteral("Georgia"), 16, false, true);
    font.Underline = true;
    EXPECT_EQ(TMarkdownViewerShared::FontStylesOf(font), TFontStyles(TFontStyle::Italic | TFontStyle::Underline));
}

// Names must match as a whole: case is ignored, but "monospace " with its trailing space is not
// trimmed and fails.
TEST(ViewerSharedTest, GenericFamiliesResolveInAnyCase) {
    const struct {
        const char* Name;
        bool Resolves;
        const char* Family;
    } cases[] = {
        {"monospace", true, "Consolas"},  {"MONOSPACE", true, "Consolas"},
        {"Sans-Serif", true, "Segoe UI"}, {"serif", true, "Georgia"},
        {"math", true, "Cambria Math"},   {"cursive", false, ""},
        {"monospace ", false, ""},        {"", false, ""},
    };
    for (const auto& c : cases) {
        // Seeded with a value no row expects, so a call that leaves its out parameter untouched
        // fails the comparison below, also for names that do not resolve.
        QString resolved = QStringLiteral("stale");
        EXPECT_EQ(TMarkdownViewerShared::TryResolveGenericFamily(QString::fromUtf8(c.Name), resolved), c.Resolves)
            << c.Name;
        EXPECT_EQ(resolved, QString::fromUtf8(c.Family)) << c.Name;
    }
}

TEST(ViewerSharedTest, HttpUrlsInAnyCase) {
    EXPECT_TRUE(TMarkdownViewerShared::IsHttpUrl(QStringLiteral("http://a")));
    EXPECT_TRUE(TMarkdownViewerShared::IsHttpUrl(QStringLiteral("HTTPS://a")));
    EXPECT_FALSE(TMarkdownViewerShared::IsHttpUrl(QStringLiteral("ftp://a")));
    // The scheme needs both slashes, and the leading space in the next case is not skipped.
    EXPECT_FALSE(TMarkdownViewerShared::IsHttpUrl(QStringLiteral("https:/a")));
    EXPECT_FALSE(TMarkdownViewerShared::IsHttpUrl(QStringLiteral(" http://a")));
}

TEST(ViewerSharedTest, ImageSourcesResolveAgainstBaseOrDocumentFolder) {
    const struct {
        const char* Source;
        const char* Base;
        const char* Folder;
        // Limits local results to Folder, or to Base when there is no Folder. With both given
        // Folder decides, so "/elsewhere/a.png" is refused for "/doc".
        bool Restrict;
        bool Ok;
        const char* Url;
    } cases[] = {
        // Addresses are used as written, even with a base or restriction.
        {"https://x/a.png", "/base", "/doc", true, true, "https://x/a.png"},
        // A web base is a plain prefix, and the restriction does not apply to it.
        {"a.png", "https://x/img/", "/doc", true, true, "https://x/img/a.png"},
        {"../a.png", "https://x/img", "", false, true, "https://x/img../a.png"},
        // A local base wins over the document folder; a rooted source keeps its own root.
        {"sub/../a.png", "/base/./img", "/doc", false, true, "/base/img/a.png"},
        {"/abs/a.png", "/base", "", false, true, "/abs/a.png"},
        // The document folder only for relative sources.
        {"img/a.png", "", "/doc/", false, true, "/doc/img/a.png"},
        {"/abs/./a.png", "", "/doc", false, true, "/abs/./a.png"},
        {"a.png", "", "", false, true, "a.png"},
        // The restriction keeps images below the document folder.
        {"img/a.png", "", "/doc", true, true, "/doc/img/a.png"},
        {"../other/a.png", "", "/doc", true, false, ""},
        {"/doc2/a.png", "", "/doc", true, false, ""},
        {"/doc/../etc/a.png", "", "/doc", true, false, ""},
        {"a.png", "/elsewhere", "/doc", true, false, ""},
        {"/Doc/a.png", "", "/doc", true, false, ""},
        // Without a document folder, a local base folder is the one images must stay in.
        {"img/a.png", "/base", "", true, true, "/base/img/a.png"},
        {"../a.png", "/base", "", true, false, ""},
        {"/etc/a.png", "/base", "", true, false, ""},
    };
    for (const auto& c : cases) {
        QString url;
        EXPECT_EQ(TMarkdownViewerShared::TryResolveImageUrl(QString::fromUtf8(c.Source), QString::fromUtf8(c.Base),
                                                            QString::fromUtf8(c.Folder), c.Restrict, url),
                  c.Ok)
            << c.Source << " | " << c.Base << " | " << c.Folder;
        // Compared for refused sources too, so a rejected path must not be left in url.
        EXPECT_EQ(url, QString::fromUtf8(c.Url)) << c.Source << " | " << c.Base << " | " << c.Folder;
    }
}

TEST(ViewerSharedTest, ImageSourceResolutionRejectsPathsTheFileSystemCannotHold) {
    QString url;
    // Joined from pieces because a QString keeps its length and can hold a NUL in the middle,
    // whereas a C string would end there.
    const QString withNul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral(".png");
    EXPECT_FALSE(TMarkdownViewerShared::TryResolveImageUrl(withNul, QString(), QStringLiteral("/doc"), url));
    // The overload without the flag does not restrict.
    EXPECT_TRUE(
        TMarkdownViewerShared::TryResolveImageUrl(QStringLiteral("../a.png"), QString(), QStringLiteral("/doc"), url));
    // "/doc/../a.png" is cleaned to "/a.png", which lies above the document folder and is still
    // accepted here.
    EXPECT_EQ(url, QStringLiteral("/a.png"));
}

// Builds doc with own.png, a link to secret.png beside doc, and a link "up" to the parent. As
// text, "link.png" and "up/secret.png" both lie below doc, so only following the links shows that
// they lead out.
TEST(ViewerSharedTest, ImageRestrictionFollowsLinksOutOfTheFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString doc = root.filePath(QStringLiteral("doc"));
    // The folder must exist before links and files can be created in it. Setup steps use ASSERT,
    // since the checks below mean nothing without them.
    ASSERT_TRUE(QDir().mkpath(doc));
    QFile outside(root.filePath(QStringLiteral("secret.png")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    ASSERT_TRUE(QFile::link(outside.fileName(), doc + QStringLiteral("/link.png")));
    ASSERT_TRUE(QFile::link(root.path(), doc + QStringLiteral("/up")));
    QFile inside(doc + QStringLiteral("/own.png"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();

    QString url;
    EXPECT_TRUE(TMarkdownViewerShared::TryResolveImageUrl(QStringLiteral("own.png"), QString(), doc, true, url));
    EXPECT_FALSE(TMarkdownViewerShared::TryResolveImageUrl(QStringLiteral("link.png"), QString(), doc, true, url));
    EXPECT_FALSE(TMarkdownViewerShared::TryResolveImageUrl(QStringLiteral("up/secret.png"), QString(), doc, true, url));
    // A document folder reached through a link is fine as long as the file lies in it.
    const QString linkedDoc = root.filePath(QStringLiteral("linked-doc"));
    ASSERT_TRUE(QFile::link(doc, linkedDoc));
    EXPECT_TRUE(TMarkdownViewerShared::TryResolveImageUrl(QStringLiteral("own.png"), QString(), linkedDoc, true, url));
    // The address keeps the folder name as it was passed in. Links are followed for the check, not
    // for the result.
    EXPECT_EQ(url, linkedDoc + QStringLiteral("/own.png"));
}

// Both paths are cleaned before they are compared: "/doc/x/../a.png" in "/doc/./" becomes
// "/doc/a.png" in "/doc". The match must end at a folder boundary, which keeps "/docs/a.png" out,
// and the root is a special case because it already ends in the slash.
TEST(ViewerSharedTest, InsideFolderMeansStrictlyBelowIt) {
    const struct {
        const char* Path;
        const char* Folder;
        bool Inside;
    } cases[] = {
        {"/doc/a.png", "/doc", true}, {"/doc/a.png", "/doc/", true},  {"/doc/x/../a.png", "/doc/./", true},
        {"/doc", "/doc", false},      {"/docs/a.png", "/doc", false}, {"/doc/../a.png", "/doc", false},
        {"/a.png", "/", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMarkdownViewerShared::IsInsideFolder(QString::fromUtf8(c.Path), QString::fromUtf8(c.Folder)),
                  c.Inside)
            << c.Path << " in " << c.Folder;
}

} // namespace
} // namespace Lumora
