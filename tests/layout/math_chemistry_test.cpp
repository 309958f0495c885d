#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/math/math_chemistry.h"
#include "lumora/layout/math/math_dump.h"
#include "lumora/layout/math/math_syntax.h"

#include "tests/support/peak_growth.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

struct TChemistryCase {
    const char* Source;
    const char* TeX;
};

TEST(MathChemistry, TranslatesFormulasAndEquations) {
    const TChemistryCase cases[] = {
        {"H2O", R"(\mathrm{H}_{2}\mathrm{O})"},
        {"2H2 + O2 -> 2H2O", R"(2\,\mathrm{H}_{2}+\mathrm{O}_{2}\rightarrow2\,\mathrm{H}_{2}\mathrm{O})"},
        {"Na+", R"(\mathrm{Na}^{+})"},
        {"SO4^2-", R"(\mathrm{S}\mathrm{O}_{4}^{2-})"},
        {"OH-(aq)", R"(\mathrm{O}\mathrm{H}^{-}\,\text{(aq)})"},
        {"H2O(l)", R"(\mathrm{H}_{2}\mathrm{O}\,\text{(l)})"},
        {"(OH)2", R"({(\mathrm{O}\mathrm{H})}_{2})"},
        {"C=C", R"(\mathrm{C}\text{=}\mathrm{C})"},
        {"C-C", R"(\mathrm{C}\text{-}\mathrm{C})"},
        {"N#N", "\\mathrm{N}\u2261\\mathrm{N}"},
        {"CuSO4*5H2O", R"(\mathrm{Cu}\mathrm{S}\mathrm{O}_{4}\cdot5\,\mathrm{H}_{2}\mathrm{O})"},
        {"CuSO4.5H2O", R"(\mathrm{Cu}\mathrm{S}\mathrm{O}_{4}\cdot5\,\mathrm{H}_{2}\mathrm{O})"},
        {"A <=> B", R"(\mathrm{A}\rightleftharpoons\mathrm{B})"},
        {"[Cu(NH3)4]^2+", R"({[\mathrm{Cu}{(\mathrm{N}\mathrm{H}_{3})}_{4}]}^{2+})"},
        {"0.5O2", R"(0.5\,\mathrm{O}_{2})"},
        {"A^", R"(\mathrm{A})"},
        {"^2", R"({}^{2})"},
        // Arrows in the order they are tried, and a script ended by an arrow.
        {"A <-> B <- C", R"(\mathrm{A}\leftrightarrow\mathrm{B}\leftarrow\mathrm{C})"},
        {"A^2->B", R"(\mathrm{A}^{2}\rightarrow\mathrm{B})"},
        // A state needs exactly its word inside the parentheses; blanks around it are trimmed.
        {"NaCl( aq )", R"(\mathrm{Na}\mathrm{Cl}\,\text{(aq)})"},
        {"X(aqu)", R"(\mathrm{X}{(\mathrm{a}\mathrm{q}\mathrm{u})})"},
        {"X(g", R"(\mathrm{X}\,\text{(g)})"},
        // Letters in a script become upright, commands in it stay.
        {"e^{x\\alpha}", R"(\mathrm{e}^{\mathrm{x}\alpha})"},
        // A command is copied with its group, unchanged.
        {"\\frac{1}{2}H2", R"(\frac{1}{2}\mathrm{H}_{2})"},
        {"\\alpha* X", R"(\alpha*\mathrm{X})"},
        // A minus after a base that does not start a species is a charge, one that does is a bond.
        {"Cl- + e-", R"(\mathrm{Cl}^{-}+\mathrm{e}^{-})"},
        {"H-(CH2)", R"(\mathrm{H}\text{-}{(\mathrm{C}\mathrm{H}_{2})})"},
        {"H-(aq)", R"(\mathrm{H}^{-}\,\text{(aq)})"},
        // Unbalanced brackets end at the end of the text; other characters are copied.
        {"[Fe(CN)6", R"({[\mathrm{Fe}{(\mathrm{C}\mathrm{N})}_{6}]})"},
        {"a ! ?", R"(\mathrm{a}!?)"},
        {"", ""},
        // Brackets right after an arrow are its labels, above and then below, written as chemistry; a
        // bracket after a blank is a species.
        {"Hg^2+ ->[I-] HgI2", R"(\mathrm{Hg}^{2+}\xrightarrow{\mathrm{I}^{-}}\mathrm{Hg}\mathrm{I}_{2})"},
        {"A <=>[+ 2OH-][+ 2H+] B",
         R"(\mathrm{A}\xrightleftharpoons[{+2\,\mathrm{H}^{+}}]{+2\,\mathrm{O}\mathrm{H}^{-}}\mathrm{B})"},
        {"A <->[][heat] B <-[x] C",
         R"(\mathrm{A}\xleftrightarrow[{\mathrm{h}\mathrm{e}\mathrm{a}\mathrm{t}}]{}\mathrm{B})"
         R"(\xleftarrow{\mathrm{x}}\mathrm{C})"},
        {"A ->[] B -> [C]", R"(\mathrm{A}\rightarrow\mathrm{B}\rightarrow{[\mathrm{C}]})"},
        // A lone v or ^ after a blank is a precipitate or a gas; elsewhere they keep their meaning.
        {"Ba^2+ + SO4^2- -> BaSO4 v",
         R"(\mathrm{Ba}^{2+}+\mathrm{S}\mathrm{O}_{4}^{2-}\rightarrow\mathrm{Ba}\mathrm{S}\mathrm{O}_{4}\downarrow)"},
        {"CO2 ^ + H2O v", R"(\mathrm{C}\mathrm{O}_{2}\uparrow+\mathrm{H}_{2}\mathrm{O}\downarrow)"},
        {"v + vx V2O5 A^ x ^2",
         R"(\mathrm{v}+\mathrm{v}\mathrm{x}\mathrm{V}_{2}\mathrm{O}_{5}\mathrm{A}\mathrm{x}{}^{2})"},
    };
    for (const TChemistryCase& c : cases)
        EXPECT_EQ(TMathChemistry::ToTeX(QString::fromUtf8(c.Source)), QString::fromUtf8(c.TeX)) << c.Source;
}

// Braces in an arrow's label hold text, kept with its blanks; a lone small letter before a species is its
// stoichiometric number, set apart from it as a digit is.
TEST(MathChemistry, LabelTextAndLetterNumbersKeepTheirSpaces) {
    const TChemistryCase cases[] = {
        {"A ->[{text above}][{text below}] B",
         R"(\mathrm{A}\xrightarrow[{\text{text below}}]{\text{text above}}\mathrm{B})"},
        {"A ->[H2O {at 25 C}] B", R"(\mathrm{A}\xrightarrow{\mathrm{H}_{2}\mathrm{O}\text{at 25 C}}\mathrm{B})"},
        {"x Na(NH4)HPO4 -> x H2O",
         R"(\mathit{x}\,\mathrm{Na}{(\mathrm{N}\mathrm{H}_{4})}\mathrm{H}\mathrm{P}\mathrm{O}_{4}\rightarrow)"
         R"(\mathit{x}\,\mathrm{H}_{2}\mathrm{O})"},
        // A letter after a base, before no species, or glued to the next letter stays a species.
        {"H2O x", R"(\mathrm{H}_{2}\mathrm{O}\mathrm{x})"},
        {"x + y", R"(\mathrm{x}+\mathrm{y})"},
        {"xA", R"(\mathrm{x}\mathrm{A})"},
    };
    for (const TChemistryCase& c : cases)
        EXPECT_EQ(TMathChemistry::ToTeX(QString::fromUtf8(c.Source)), QString::fromUtf8(c.TeX)) << c.Source;
    // The label's text reaches the formula as one text node.
    EXPECT_TRUE(DumpMathTree(TMathParser::Parse(QStringLiteral("\\ce{A ->[{text above}] B}")))
                    .contains(QStringLiteral("Text \"text above\" Upright")));
}

TEST(MathChemistry, CutsNestingBeyondThirtyTwoGroups) {
    const QString source = QString(40, u'{') + QStringLiteral("H") + QString(40, u'}');
    // 32 groups are translated; the 33rd stands for everything inside it.
    const QString expected = QString(33, u'{') + QStringLiteral("\\ldots") + QString(33, u'}');
    EXPECT_EQ(TMathChemistry::ToTeX(source), expected);
    EXPECT_EQ(TMathChemistry::ToTeX(QString(32, u'(') + QStringLiteral("H") + QString(32, u')')),
              QStringLiteral("{(").repeated(32) + QStringLiteral("\\mathrm{H}") + QStringLiteral(")}").repeated(32));
}

// A chemistry formula is set up to a length far above any real one; longer ones are the error node of
// "\\ce", so that their memory stays bounded.
TEST(MathChemistry, FormulasBeyondTheirLengthBoundAreErrors) {
    const QString longest(TMathTreeParser::MaxChemistryLength, u'H');
    EXPECT_TRUE(DumpMathTree(TMathParser::Parse(QStringLiteral("\\ce{") + longest + u'}'))
                    .startsWith(QStringLiteral("Row\n  Row\n    Styled Upright\n")));
    EXPECT_EQ(DumpMathTree(TMathParser::Parse(QStringLiteral("\\ce{") + longest + QStringLiteral("H}x"))),
              QStringLiteral("Row\n  Symbol \"\\ce\" Ordinary Upright error\n  Symbol \"x\" Ordinary Italic\n"));
}

// Laying out a document of one chemistry formula of a megabyte: at most 50 bytes of memory a byte.
TEST(MathChemistry, AFormulaOfAMegabyteTakesAtMostFiftyBytesAByte) {
    if (const char* reason = Testing::PeakGrowthUnmeasurableReason())
        GTEST_SKIP() << reason;
    const QString piece = QStringLiteral("2H2 + O2 -> 2H2O ");
    const qsizetype size = 1 << 20;
    const QString document =
        QStringLiteral("$$\\ce{") + piece.repeated(size / piece.size() + 1).left(size) + QStringLiteral("}$$\n");
    int64_t growth = 0;
    std::string error;
    ASSERT_TRUE(Testing::TryMeasurePeakGrowth(
        [&document] {
            TMarkdownLayoutEngine::LayoutDocument(TMarkdown::Parse(document, TMarkdownDialect::Gfm), 800,
                                                  TMarkdownTheme::CreateLight(),
                                                  std::make_shared<TFixedMetricsMeasurer>(), nullptr);
        },
        growth, error))
        << error;
    EXPECT_LE(growth, 50 * size) << growth / size << " bytes a byte";
}

} // namespace
