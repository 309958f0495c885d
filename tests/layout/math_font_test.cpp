/*
 * Checks which source settles the math font's family: a registered family comes before an
 * installer, and the system font is used when neither supplies one.
 */
#include "lumora/layout/math/math_font.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

// The font's state is static and outlives a test, so it is cleared on both sides of each one;
// otherwise a family registered here would leak into later tests.
class MathFont : public ::testing::Test {
protected:
    void SetUp() override { TMarkdownMathFont::Clear(); }
    void TearDown() override { TMarkdownMathFont::Clear(); }
};

TEST_F(MathFont, FallsBackToTheSystemMathFont) {
    EXPECT_EQ(TMarkdownMathFont::ResolvedFamily(), QStringLiteral("Cambria Math"));
    EXPECT_FALSE(TMarkdownMathFont::IsRegistered());
}

TEST_F(MathFont, InstallerRunsOncePerRegistration) {
    int calls = 0;
    TMarkdownMathFont::RegisterInstaller([&calls] {
        ++calls;
        return QString();
    });
    EXPECT_EQ(TMarkdownMathFont::ResolvedFamily(), QStringLiteral("Cambria Math"));
    TMarkdownMathFont::EnsureInstalled();
    EXPECT_EQ(TMarkdownMathFont::ResolvedFamily(), QStringLiteral("Cambria Math"));
    // Three calls that could each have run the installer leave the count at one, so a failed
    // attempt is not repeated.
    EXPECT_EQ(calls, 1);
    // A new installer after a failed attempt gets its own attempt.
    TMarkdownMathFont::RegisterInstaller([&calls] {
        ++calls;
        return QStringLiteral("Own Math");
    });
    EXPECT_EQ(TMarkdownMathFont::ResolvedFamily(), QStringLiteral("Own Math"));
    EXPECT_TRUE(TMarkdownMathFont::IsRegistered());
    EXPECT_EQ(calls, 2);
}

TEST_F(MathFont, RegisteredFamilyMakesTheInstallerUnnecessary) {
    bool called = false;
    // The family is set before the installer is registered, and the later registration must not
    // displace it.
    TMarkdownMathFont::RegisterFamily(QStringLiteral("Given Math"));
    TMarkdownMathFont::RegisterInstaller([&called] {
        called = true;
        return QStringLiteral("Other");
    });
    EXPECT_EQ(TMarkdownMathFont::ResolvedFamily(), QStringLiteral("Given Math"));
    EXPECT_FALSE(called);
}

} // namespace
