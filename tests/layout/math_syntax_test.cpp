/*
 * Checks the math parser mostly by its printed result: a formula goes through TMathParser::Parse,
 * the tree through DumpMathTree, and the text must equal a literal dump, so a change in the dump
 * format shows up here as much as a change in the parser. Later tests leave that path where a dump
 * would not do. They run deep input on a small stack, walk a tree node by node, compare the
 * scanner's running character count before and after a parse, and query the symbol table directly.
 */
#include "lumora/layout/math/math_dump.h"
#include "lumora/layout/math/math_syntax.h"

#include "tests/support/qt_printers.h"
#include "tests/support/small_stack.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace Lumora;

namespace {

using Lumora::Testing::OnSmallStack;

// The dump starts with the root Row and indents two spaces per level, so comparing it checks
// shape, child order, spacing class, style and flags in one step.
QString Tree(const QString& formula) {
    return DumpMathTree(TMathParser::Parse(formula));
}

struct TTreeCase {
    const char* Formula;
    const char* Dump;
};

void ExpectTrees(std::initializer_list<TTreeCase> cases) {
    // EXPECT_EQ does not stop the test, so the cases after a failing one still run. A failure is
    // reported at this one place whatever the case, and the formula streamed after it tells which
    // case it was.
    for (const TTreeCase& c : cases)
        EXPECT_EQ(Tree(QString::fromUtf8(c.Formula)), QString::fromUtf8(c.Dump)) << c.Formula;
}

// Empty and blank input give a bare Row. A line break at the top level turns the whole formula
// into a one-column Matrix: one row per line, each with a single cell that is itself a Row.
TEST(MathSyntax, RowsLinesAndNumbers) {
    ExpectTrees({
        {"", "Row\n"},
        {" \t ", "Row\n"},
        {"a \\\\ b", R"T(Matrix "" "" Centre
  Row
    Row
      Symbol "a" Ordinary Italic
  Row
    Row
      Symbol "b" Ordinary Italic
)T"},
        // White space is no token, so it does not end a number; a decimal point does.
        {"1 2", "Row\n  Symbol \"12\" Ordinary Upright\n"},
        {"3.14", R"T(Row
  Symbol "3" Ordinary Upright
  Symbol "." Ordinary Upright
  Symbol "14" Ordinary Upright
)T"},
        // A letter outside the Basic Multilingual Plane is one symbol, not two halves.
        {"\U0001D465", "Row\n  Symbol \"\U0001D465\" Ordinary Italic\n"},
    });
}

// The class goes with the character, not with its neighbours: the leading minus is Binary although
// nothing stands before it. The minus and the star are also replaced, by U+2212 and U+2217. Among
// the commands, "large" and "limits" are separate flags: \int has just the first and \liminf just
// the second.
TEST(MathSyntax, CharactersTakeTheirSpacingClasses) {
    ExpectTrees({
        {"-a*b<c,d(e]!~", "Row\n"
                          "  Symbol \"\u2212\" Binary Upright\n"
                          "  Symbol \"a\" Ordinary Italic\n"
                          "  Symbol \"\u2217\" Binary Upright\n"
                          "  Symbol \"b\" Ordinary Italic\n"
                          "  Symbol \"<\" Relation Upright\n"
                          "  Symbol \"c\" Ordinary Italic\n"
                          "  Symbol \",\" Punctuation Upright\n"
                          "  Symbol \"d\" Ordinary Italic\n"
                          "  Symbol \"(\" Opening Upright\n"
                          "  Symbol \"e\" Ordinary Italic\n"
                          "  Symbol \"]\" Closing Upright\n"
                          "  Symbol \"!\" Closing Upright\n"
                          "  Space 0.333\n"},
        {"\\alpha\\Gamma\\leq\\int\\liminf\\langle\\%\\partial", "Row\n"
                                                                 "  Symbol \"\u03B1\" Ordinary Italic\n"
                                                                 "  Symbol \"\u0393\" Ordinary Upright\n"
                                                                 "  Symbol \"\u2264\" Relation Upright\n"
                                                                 "  Symbol \"\u222B\" Operator Upright large\n"
                                                                 "  Symbol \"lim inf\" Operator Upright limits\n"
                                                                 "  Symbol \"\u27E8\" Opening Upright\n"
                                                                 "  Symbol \"%\" Ordinary Upright\n"
                                                                 "  Symbol \"\u2202\" Ordinary Italic\n"},
        // Only \operatorname takes a star into its name.
        {"\\cdot*", "Row\n  Symbol \"\u22C5\" Binary Upright\n  Symbol \"\u2217\" Binary Upright\n"},
    });
}

// A Script has three children in a fixed order: base, superscript, subscript. The order in the
// source does not matter, so x_i^2 prints the 2 before the i. A missing part is an empty Row,
// which keeps the positions stable, and the Script takes its spacing class from its base, as the
// Operator cases show.
TEST(MathSyntax, ScriptsAttachToTheirBase) {
    // A second superscript does not replace the first: in x^2^3 the finished Script for x^2
    // becomes the base of a new one. A prime is a superscript too, so f'' nests in the same way.
    // \limits and \nolimits add no node of their own when they follow an operator; they change the
    // flag on that operator.
    ExpectTrees({
        {"x_i^2", R"T(Row
  Script Ordinary
    Symbol "x" Ordinary Italic
    Symbol "2" Ordinary Upright
    Symbol "i" Ordinary Italic
)T"},
        {"x^2^3", R"T(Row
  Script Ordinary
    Script Ordinary
      Symbol "x" Ordinary Italic
      Symbol "2" Ordinary Upright
      Row
    Symbol "3" Ordinary Upright
    Row
)T"},
        {"^2", R"T(Row
  Script Ordinary
    Row
    Symbol "2" Ordinary Upright
    Row
)T"},
        {"f''", "Row\n"
                "  Script Ordinary\n"
                "    Script Ordinary\n"
                "      Symbol \"f\" Ordinary Italic\n"
                "      Symbol \"\u2032\" Ordinary Upright\n"
                "      Row\n"
                "    Symbol \"\u2032\" Ordinary Upright\n"
                "    Row\n"},
        {"\\operatorname*{argmax}_x", R"T(Row
  Script Operator
    Symbol "argmax" Operator Upright limits
    Row
    Symbol "x" Ordinary Italic
)T"},
        // The last of \limits and \nolimits wins; without a base \limits is an error.
        {"\\sum\\limits\\nolimits_i", "Row\n"
                                      "  Script Operator\n"
                                      "    Symbol \"\u2211\" Operator Upright large\n"
                                      "    Row\n"
                                      "    Symbol \"i\" Ordinary Italic\n"},
        {"\\limits", "Row\n  Symbol \"\\limits\" Ordinary Upright error\n"},
    });
}

// A script's argument is one token: a number after "^" or "_" gives the script its first digit only, and
// the rest of the number stays on the line. Inside braces a number is whole.
TEST(MathSyntax, AScriptTakesOneDigitOfANumber) {
    // White space does not end a number, so in "\int_0^1 2x" the digits 1 and 2 would run together
    // as 12. The script has to split them: 1 becomes the upper limit and 2 stays on the line as a
    // factor of x.
    ExpectTrees({
        {"x^2 3", R"T(Row
  Script Ordinary
    Symbol "x" Ordinary Italic
    Symbol "2" Ordinary Upright
    Row
  Symbol "3" Ordinary Upright
)T"},
        {"a_12", R"T(Row
  Script Ordinary
    Symbol "a" Ordinary Italic
    Row
    Symbol "1" Ordinary Upright
  Symbol "2" Ordinary Upright
)T"},
        {"\\int_0^1 2x\\,dx", "Row\n"
                              "  Script Operator\n"
                              "    Symbol \"\u222B\" Operator Upright large\n"
                              "    Symbol \"1\" Ordinary Upright\n"
                              "    Symbol \"0\" Ordinary Upright\n"
                              "  Symbol \"2\" Ordinary Upright\n"
                              "  Symbol \"x\" Ordinary Italic\n"
                              "  Space 0.1667\n"
                              "  Symbol \"d\" Ordinary Italic\n"
                              "  Symbol \"x\" Ordinary Italic\n"},
        {"\\int\\limits_2^3 3x^2", "Row\n"
                                   "  Script Operator\n"
                                   "    Symbol \"\u222B\" Operator Upright limits large\n"
                                   "    Symbol \"3\" Ordinary Upright\n"
                                   "    Symbol \"2\" Ordinary Upright\n"
                                   "  Symbol \"3\" Ordinary Upright\n"
                                   "  Script Ordinary\n"
                                   "    Symbol \"x\" Ordinary Italic\n"
                                   "    Symbol \"2\" Ordinary Upright\n"
                                   "    Row\n"},
        {"x^{23}", R"T(Row
  Script Ordinary
    Symbol "x" Ordinary Italic
    Row
      Symbol "23" Ordinary Upright
    Row
)T"},
    });
}

// Every command's argument is one token as well: "\frac12" is one half, and the digits after the first
// argument fill the next one or stay on the line.
TEST(MathSyntax, EveryArgumentTakesOneDigitOfANumber) {
    // Digits are handed out one per argument: \tfrac345 puts 3 over 4 and leaves 5 on the line,
    // while \sqrt23 has one required argument, takes the 2 and leaves the 3. The empty Row under
    // Radical is the missing index.
    ExpectTrees({
        {"E=\\frac12 m", R"T(Row
  Symbol "E" Ordinary Italic
  Symbol "=" Relation Upright
  Fraction
    Symbol "1" Ordinary Upright
    Symbol "2" Ordinary Upright
  Symbol "m" Ordinary Italic
)T"},
        {"\\tfrac345", R"T(Row
  Fraction
    Symbol "3" Ordinary Upright
    Symbol "4" Ordinary Upright
  Symbol "5" Ordinary Upright
)T"},
        {"\\binom52", R"T(Row
  Delimited "(" ")"
    Row
      Fraction no rule
        Symbol "5" Ordinary Upright
        Symbol "2" Ordinary Upright
)T"},
        {"\\sqrt23", "Row\n  Radical\n    Symbol \"2\" Ordinary Upright\n    Row\n  Symbol \"3\" Ordinary Upright\n"},
        {"\\hat12", "Row\n  Accent \"\u02C6\"\n    Symbol \"1\" Ordinary Upright\n  Symbol \"2\" Ordinary Upright\n"},
        {"\\mathbf12", "Row\n  Styled Bold\n    Symbol \"1\" Ordinary Upright\n  Symbol \"2\" Ordinary Upright\n"},
        {"\\textcolor{red}12", R"T(Row
  Colored #FFFF0000 Ordinary
    Symbol "1" Ordinary Upright
  Symbol "2" Ordinary Upright
)T"},
        {"\\frac{12}{3}", R"T(Row
  Fraction
    Row
      Symbol "12" Ordinary Upright
    Row
      Symbol "3" Ordinary Upright
)T"},
    });
}

TEST(MathSyntax, FractionsRadicalsDelimitersAndAccents) {
    // A braced argument brings a Row of its own, while a single token stands directly under its
    // parent; compare \frac{a}{b} with \binom n k. Radical lists the radicand first and the index
    // second, the reverse of the source. A \left without its \right closes at the end of the text
    // with an empty delimiter, which prints the same as an explicit "\right.".
    ExpectTrees({
        {"\\frac{a}{b}", R"T(Row
  Fraction
    Row
      Symbol "a" Ordinary Italic
    Row
      Symbol "b" Ordinary Italic
)T"},
        {"\\binom n k", R"T(Row
  Delimited "(" ")"
    Row
      Fraction no rule
        Symbol "n" Ordinary Italic
        Symbol "k" Ordinary Italic
)T"},
        {"\\sqrt[3]{x}", R"T(Row
  Radical
    Row
      Symbol "x" Ordinary Italic
    Row
      Symbol "3" Ordinary Upright
)T"},
        {"\\sqrt x", "Row\n  Radical\n    Symbol \"x\" Ordinary Italic\n    Row\n"},
        // An index that is never closed ends at the end of the text.
        {"\\sqrt[n", "Row\n  Radical\n    Row\n    Row\n      Symbol \"n\" Ordinary Italic\n"},
        {"\\left( x \\right.", "Row\n  Delimited \"(\" \"\"\n    Row\n      Symbol \"x\" Ordinary Italic\n"},
        {"\\left[ x", "Row\n  Delimited \"[\" \"\"\n    Row\n      Symbol \"x\" Ordinary Italic\n"},
        {"\\left\\langle x \\right\\}", "Row\n"
                                        "  Delimited \"\u27E8\" \"}\"\n"
                                        "    Row\n"
                                        "      Symbol \"x\" Ordinary Italic\n"},
        {"\\hat{x}\\vec v\\overline{AB}", "Row\n"
                                          "  Accent \"\u02C6\"\n"
                                          "    Row\n"
                                          "      Symbol \"x\" Ordinary Italic\n"
                                          "  Accent \"\u2192\"\n"
                                          "    Symbol \"v\" Ordinary Italic\n"
                                          "  Accent \"\"\n"
                                          "    Row\n"
                                          "      Symbol \"A\" Ordinary Italic\n"
                                          "      Symbol \"B\" Ordinary Italic\n"},
    });
}

TEST(MathSyntax, TextFontsSpacesAndColours) {
    // \text keeps both of its spaces, which math mode would drop. A font command wraps its
    // argument in Styled and leaves the symbol inside as it was, so R still prints Italic. Colours
    // print alpha first: red is FF alpha, FF red, 00 green, 00 blue. \textcolor colours one
    // argument, \color the rest of the row. With an unknown colour the error node is followed by
    // the content, which is kept uncoloured.
    ExpectTrees({
        {"\\text{a  b}\\textbf{c}", "Row\n  Text \"a  b\" Upright\n  Text \"c\" Bold\n"},
        {"\\mathbb{R}", "Row\n  Styled DoubleStruck\n    Row\n      Symbol \"R\" Ordinary Italic\n"},
        {"\\displaystyle x", "Row\n  Symbol \"x\" Ordinary Italic\n"},
        {"\\,\\:\\;\\!\\ \\quad\\qquad\\space", R"T(Row
  Space 0.1667
  Space 0.2222
  Space 0.2778
  Space -0.1667
  Space 0.333
  Space 1
  Space 2
  Space 0.333
)T"},
        {"\\textcolor{red}{x}", "Row\n  Colored #FFFF0000 Ordinary\n    Row\n      Symbol \"x\" Ordinary Italic\n"},
        {"\\textcolor{nosuch}{x}", R"T(Row
  Row
    Symbol "\textcolor{nosuch}" Ordinary Upright error
    Row
      Symbol "x" Ordinary Italic
)T"},
        {"\\color{blue} x + y", R"T(Row
  Colored #FF0000FF Ordinary
    Row
      Symbol "x" Ordinary Italic
      Symbol "+" Binary Upright
      Symbol "y" Ordinary Italic
)T"},
        {"\\textcolor x", "Row\n  Symbol \"\\textcolor\" Ordinary Upright error\n  Symbol \"x\" Ordinary Italic\n"},
    });
}

TEST(MathSyntax, EnvironmentsBecomeMatrices) {
    // The nesting is Matrix, then a Row per line, then a Row per cell. The environment's name is
    // trimmed, and an \end closes it even under another name, as the aligned case shows. In
    // {|l|p{2cm}@{:}r|} the l and r count; the bars, p and @ are dropped, and the c of 2cm is
    // inside a group, so the result is "lr". An unknown environment leaves an error node and its
    // content is parsed as ordinary input.
    ExpectTrees({
        {"\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}", R"T(Row
  Matrix "(" ")" Centre
    Row
      Row
        Symbol "a" Ordinary Italic
      Row
        Symbol "b" Ordinary Italic
    Row
      Row
        Symbol "c" Ordinary Italic
      Row
        Symbol "d" Ordinary Italic
)T"},
        {"\\begin{cases}1&x\\end{cases}", R"T(Row
  Matrix "{" "" Left
    Row
      Row
        Symbol "1" Ordinary Upright
      Row
        Symbol "x" Ordinary Italic
)T"},
        {"\\begin{ aligned }a&=b\\end{x}", R"T(Row
  Matrix "" "" Alternate
    Row
      Row
        Symbol "a" Ordinary Italic
      Row
        Symbol "=" Relation Upright
        Symbol "b" Ordinary Italic
)T"},
        // The group after an array's name gives its columns (l, c, r); other letters and the contents of
        // groups inside it are no column.
        {"\\begin{array}{cc}1&2\\end{array}", R"T(Row
  Matrix "" "" Centre columns "cc"
    Row
      Row
        Symbol "1" Ordinary Upright
      Row
        Symbol "2" Ordinary Upright
)T"},
        {"\\begin{array}{|l|p{2cm}@{:}r|}a\\end{array}", R"T(Row
  Matrix "" "" Centre columns "lr"
    Row
      Row
        Symbol "a" Ordinary Italic
)T"},
        // Other environments take no column group: it is their first cell's content.
        {"\\begin{matrix}{c}\\end{matrix}", R"T(Row
  Matrix "" "" Centre
    Row
      Row
        Row
          Symbol "c" Ordinary Italic
)T"},
        // A missing \end ends the matrix at the end of the text.
        {"\\begin{Vmatrix}a", "Row\n"
                              "  Matrix \"\u2016\" \"\u2016\" Centre\n"
                              "    Row\n"
                              "      Row\n"
                              "        Symbol \"a\" Ordinary Italic\n"},
        {"\\begin{foo}x", "Row\n  Symbol \"\\begin{foo}\" Ordinary Upright error\n  Symbol \"x\" Ordinary Italic\n"},
        {"\\foo", "Row\n  Symbol \"\\foo\" Ordinary Upright error\n"},
    });
}

TEST(MathSyntax, StrayTerminatorsAreSkipped) {
    // A stray "}" and "&" vanish, a stray \right leaves its delimiter, a stray \end its name.
    ExpectTrees({{"a}b&c\\right)\\end{x}d", R"T(Row
  Symbol "a" Ordinary Italic
  Symbol "b" Ordinary Italic
  Symbol "c" Ordinary Italic
  Symbol ")" Ordinary Upright
  Symbol "d" Ordinary Italic
)T"}});
}

TEST(MathSyntax, ChemistryIsTranslatedAndParsedAgain) {
    // The letters stay Italic symbols inside an Upright Styled node, and the 2 sits in a Row of
    // its own, the shape that braced arguments give. The empty Row before it is the missing
    // superscript.
    ExpectTrees({{"\\ce{H2O}", R"T(Row
  Row
    Script Ordinary
      Styled Upright
        Row
          Symbol "H" Ordinary Italic
      Row
      Row
        Symbol "2" Ordinary Upright
    Styled Upright
      Row
        Symbol "O" Ordinary Italic
)T"}});
}

// Deep input must neither overflow a small stack nor lose the rest of the formula.
TEST(MathSyntax, NestingIsBoundedOnASmallStack) {
    // The results are filled in through the lambda's references and compared after it returns, so
    // parsing and dumping run on the small stack but the expectations do not.
    QString braces;
    QString chemistry;
    OnSmallStack(
        [&] {
            braces = Tree(QString(150, u'{') + u'x' + QString(150, u'}'));
            // Five nested \ce commands: four expand, each adding a Row under the root, and the
            // fifth becomes an error node that holds the command's name without its argument.
            chemistry = Tree(QStringLiteral("\\ce{\\ce{\\ce{\\ce{\\ce{H}}}}}"));
        },
        Testing::FormulaStackBytes);
    // The 101st brace and everything after it become one error node.
    QString expected = QStringLiteral("Row\n");
    // The root Row is at indent 0, and the 100 accepted braces add one Row each, at indents 2 to
    // 200.
    for (int depth = 1; depth <= 100; ++depth)
        expected += QString(2 * depth, u' ') + QStringLiteral("Row\n");
    // The error node is the child of the 100th brace's Row, hence 202 spaces. Its text holds the
    // 50 braces left of 150, the x and all 150 closing braces, so the open groups end at the end
    // of the text.
    expected += QString(202, u' ') + QStringLiteral("Symbol \"") + QString(50, u'{') + u'x' + QString(150, u'}') +
                QStringLiteral("\" Ordinary Upright error\n");
    EXPECT_EQ(braces, expected);
    EXPECT_EQ(chemistry, QStringLiteral(R"T(Row
  Row
    Row
      Row
        Row
          Symbol "\ce" Ordinary Upright error
)T"));
}

// Each prime takes the Script before it as its base, so without a limit the tree would be about as
// deep as the number of primes.
TEST(MathSyntax, StackedScriptsCountAsDepth) {
    // Three thousand primes: each tower of primes stops at the depth limit and a new one starts.
    const IMathNodePtr root = TMathParser::Parse(u'x' + QString(3000, u'\''));
    int primes = 0;
    int deepest = 0;
    // The walk keeps its own stack of nodes and depths, with the root at depth 0, so it does not
    // recurse however deep the tree turns out to be.
    std::vector<std::pair<IMathNodePtr, int>> stack{{root, 0}};
    while (!stack.empty()) {
        // This must be a copy: pop_back destroys the element on the next line, and a reference
        // would dangle.
        auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        if (node->GetKind() == TMathNodeKind::Symbol && node->GetText() == QStringLiteral("\u2032"))
            ++primes;
        for (int i = 0; i < node->GetChildCount(); ++i)
            stack.emplace_back(node->GetChild(i), depth + 1);
    }
    // Reaching the depth limit must not drop input: each prime typed is still a symbol somewhere
    // in the tree.
    EXPECT_EQ(primes, 3000);
    // The bound lies a little above 100 nested levels to leave room for the nodes around and below
    // the towers; it does not fix the exact depth.
    EXPECT_LE(deepest, 110);
}

TEST(MathSyntax, ParseWorkGrowsLinearly) {
    // Characters stepped over by the scanner, for inputs of one size and of twice that size.
    auto work = [](const QString& formula) {
        // The counter runs on from one parse to the next, so the work of a single parse is the
        // difference of two readings. Counting characters instead of time keeps the result
        // independent of the machine's load.
        const int64_t before = TMathScanner::CharactersScanned();
        TMathParser::Parse(formula);
        return TMathScanner::CharactersScanned() - before;
    };
    // Repeated, the pieces build different loads: towers of primes, groups that are never closed,
    // scripts on fractions, chemistry that is translated and parsed again, and delimiters around
    // radicals.
    const QString pieces[] = {QStringLiteral("x'"), QStringLiteral("{"), QStringLiteral("\\frac{a}{b}^2_c "),
                              QStringLiteral("\\ce{[Cu(NH3)4]^2+}"), QStringLiteral("\\left(\\sqrt[3]{x}\\right)")};
    for (const QString& piece : pieces) {
        const int64_t single = work(piece.repeated(400));
        const int64_t twice = work(piece.repeated(800));
        // A counter stuck at zero would satisfy the bound below, since 0 is less than 1000.
        EXPECT_GT(single, 0) << piece.toStdString();
        // Doubling the input may double the work, plus a fixed allowance of 1000. If single is
        // 10000, the bound is 21000, while quadratic growth would come to about 40000.
        EXPECT_LE(twice, 2 * single + 1000) << piece.toStdString();
    }
}

TEST(MathSymbolTable, HoldsEveryNameOnceAndMatchesCase) {
    const std::vector<TMathSymbolEntry>& entries = TMathSymbolTable::Entries();
    // The exact size is pinned, so adding or removing a symbol means changing this number too.
    EXPECT_EQ(entries.size(), 236u);
    QSet<QString> names;
    for (const TMathSymbolEntry& entry : entries) {
        // The check must come before the insert, or each name would find itself. QSet compares
        // case, so names that differ in case alone count as different.
        EXPECT_FALSE(names.contains(entry.Name)) << entry.Name.toStdString();
        names.insert(entry.Name);
    }
    TMathSymbolInfo info;
    // Names are looked up without their backslash. ASSERT ends the test on a miss, so the checks
    // below do not read an info that was not filled in.
    ASSERT_TRUE(TMathSymbolTable::TryFind(QStringLiteral("Rightarrow"), info));
    EXPECT_EQ(info.Text, QStringLiteral("\u21D2"));
    EXPECT_EQ(info.AtomClass, TMathAtomClass::Relation);
    ASSERT_TRUE(TMathSymbolTable::TryFind(QStringLiteral("sum"), info));
    EXPECT_TRUE(info.TakesLimits && info.IsLarge);
    EXPECT_FALSE(TMathSymbolTable::TryFind(QStringLiteral("Alpha"), info));
    // "sum" was found above, so this miss shows that the lookup does not fold case.
    EXPECT_FALSE(TMathSymbolTable::TryFind(QStringLiteral("SUM"), info));
}

TEST(MathNode, ChildIndexOutsideTheChildrenRaises) {
    // The formula gives a Row with one child, so 0 is the only valid index and 1 is the first one
    // past the end. The index is signed, which is why -1 needs a check of its own.
    const IMathNodePtr root = TMathParser::Parse(QStringLiteral("x"));
    EXPECT_NO_THROW(root->GetChild(0));
    EXPECT_THROW(root->GetChild(1), std::out_of_range);
    EXPECT_THROW(root->GetChild(-1), std::out_of_range);
    EXPECT_FALSE(root->IsEmpty());
    // An empty formula still yields a node that can be called, and its Row has no children.
    EXPECT_TRUE(TMathParser::Parse(QString())->IsEmpty());
}

} // namespace
