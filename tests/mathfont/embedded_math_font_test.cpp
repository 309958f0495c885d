/*
 * Checks that the embedded math font, once registered, is the family formulas resolve to and the
 * one Qt draws with. The registration is static state shared between tests, so the fixture clears
 * it before and after each one.
 */
#include "lumora/layout/math/math_font.h"
#include "lumora/mathfont/qt_math_font.h"
#include "lumora/viewer/shared/viewer_functions.h"

#include "tests/support/qt_printers.h"
#include "tests/support/test_application.h"

#include <QFont>
#include <QFontInfo>
#include <QRawFont>
#include <gtest/gtest.h>

using namespace Lumora;

namespace {

class EmbeddedMathFont : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt's font classes need a running GUI application, so this comes before any font work.
        Testing::EnsureApplication();
        TMarkdownMathFont::Clear();
    }
    void TearDown() override { TMarkdownMathFont::Clear(); }
};

TEST_F(EmbeddedMathFont, IsTheFamilyThatFormulasAreDrawnWith) {
    RegisterEmbeddedMathFont();
    const QString family = TMarkdownMathFont::ResolvedFamily();
    EXPECT_EQ(family, QStringLiteral("STIX Math"));
    EXPECT_TRUE(TMarkdownMathFont::IsRegistered());
    QString resolved;
    ASSERT_TRUE(TMarkdownViewerShared::TryResolveGenericFamily(QStringLiteral("Math"), resolved));
    EXPECT_EQ(resolved, family);
    // What Qt really draws with, upright and italic, has the glyphs formulas need.
    for (const bool italic : {false, true}) {
        QFont font(resolved);
        font.setPixelSize(16);
        font.setItalic(italic);
        // QFontInfo reports the family Qt matched rather than the one requested, so a silent
        // fallback shows up here.
        EXPECT_EQ(QFontInfo(font).family(), family) << italic;
        const QRawFont raw = QRawFont::fromFont(font);
        // The last two code points lie above U+FFFF and would not fit a single QChar, hence
        // char32_t.
        for (const char32_t codePoint : {U'\u2211', U'\u222B', U'\u27E8', U'\U0001D538', U'\U0001D4B6'})
            EXPECT_TRUE(raw.supportsCharacter(static_cast<uint>(codePoint)))
                << std::hex << static_cast<uint32_t>(codePoint);
    }
}

TEST_F(EmbeddedMathFont, InstallerAnswersTheFamilyOfTheResource) {
    EXPECT_EQ(InstallEmbeddedMathFont(), QStringLiteral("STIX Math"));
}

} // namespace
