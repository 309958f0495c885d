// Hostile inline shapes: the inline parser's work must grow linearly with the input, the literal text must
// survive, and a whole document of each shape must render on a small stack.
#include "lumora/core/ast/ast.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/core/facade/pipeline.h"
#include "lumora/core/parser/parser_inlines.h"
#include "lumora/core/parser/references.h"
#include "lumora/core/parser/source_map.h"
#include "tests/support/qt_printers.h"
#include "tests/support/small_stack.h"

#include <QMap>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

using namespace Lumora;

namespace {

using Lumora::Testing::OnSmallStack;

using K = TMarkdownNodeKind;

struct THostileShape {
    const char* Name;
    int N; // measured at N and 2N
    std::function<QString(int n)> Make;
    // The concatenated text of all Text nodes; unset when that is the input itself.
    std::function<QString(int n)> PlainText;
    // The other nodes, counted by kind ("Emphasis:2 Strong:1"); unset when there are none.
    std::function<QString(int n)> Kinds;
};

void PrintTo(const THostileShape& shape, std::ostream* out) {
    *out << shape.Name;
}

QString Repeated(const char* piece, int n) {
    return QString::fromUtf8(piece).repeated(n);
}

const TMarkdownPipelineConfiguration& CommonMarkConfiguration() {
    static const IMarkdownPipelinePtr pipeline = TMarkdownPipeline::Create()->UseCommonMark().Build();
    return std::dynamic_pointer_cast<IMarkdownPipelineConfigurationProvider>(pipeline)->GetConfiguration();
}

struct TParse {
    int64_t Work = 0;
    qsizetype Length = 0;
    QString PlainText;
    QString Kinds;
};

TParse ParseShape(const THostileShape& shape, int n) {
    const QString content = shape.Make(n);
    TInlineParser parser(CommonMarkConfiguration());
    TLinkReferenceMap references;
    TMarkdownContentSourceMap sourceMap;
    sourceMap.AddLine(1, 1);
    auto paragraph = MakeNode<TMarkdownAstNode>(K::Paragraph);
    parser.ParseInto(*paragraph, content, references, &sourceMap);

    TParse result;
    result.Work = parser.Work().CharactersScanned + parser.Work().NodesCreated;
    result.Length = content.size();
    QMap<int, int> counts;
    std::vector<IMarkdownNodePtr> stack;
    for (int i = paragraph->ChildCount() - 1; i >= 0; --i)
        stack.push_back(paragraph->GetChild(i));
    while (!stack.empty()) {
        const IMarkdownNodePtr node = stack.back();
        stack.pop_back();
        if (node->GetKind() == K::Text)
            result.PlainText += dynamic_pointer_cast<IMarkdownText>(node)->GetLiteral();
        else
            ++counts[static_cast<int>(node->GetKind())];
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.push_back(node->GetChild(i));
    }
    QStringList kinds;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        kinds << QStringLiteral("%1:%2").arg(MarkdownNodeKindName(static_cast<K>(it.key()))).arg(it.value());
    result.Kinds = kinds.join(u' ');
    return result;
}

const std::vector<THostileShape>& Shapes() {
    static const std::vector<THostileShape> shapes = {
        {"OpenBrackets", 50000, [](int n) { return Repeated("[", n); }, {}, {}},
        {"StarLetter", 50000, [](int n) { return Repeated("*a", n); }, [](int n) { return Repeated("a", n); },
         [](int n) { return QStringLiteral("Emphasis:%1").arg(n / 2); }},
        {"LetterCloseBracket", 50000, [](int n) { return Repeated("a]", n); }, {}, {}},
        {"UnterminatedComments", 20000, [](int n) { return Repeated("<!--", n); }, {}, {}},
        // Every run length from 1 to N (2N at the larger size), none of them closed.
        {"BacktickRuns",
         1500,
         [](int n) {
             QString text;
             for (int length = 1; length <= n; ++length)
                 text += QString(length, u'`') + u'a';
             return text;
         },
         {},
         {}},
        {"NestedBrackets", 50000, [](int n) { return Repeated("[", n) + u'a' + Repeated("]", n); }, {}, {}},
        // Nothing closes until the end, where "***" closes the last "**" and then the last "*".
        {"StarAndDoubleStarOpeners", 50000, [](int n) { return Repeated("*a **a ", n) + QStringLiteral("b***"); },
         [](int n) { return Repeated("*a **a ", n - 1) + QStringLiteral("a a b"); },
         [](int) { return QStringLiteral("Emphasis:1 Strong:1"); }},
        {"UnclosedAngleDestinations", 30000, [](int n) { return Repeated("[a](<b", n); }, {}, {}},
        // Every destination but the last runs to the end with a parenthesis open; the last one closes.
        {"UnclosedDestinationsThenOneParenthesis", 30000, [](int n) { return Repeated("[a](b", n) + u')'; },
         [](int n) { return Repeated("[a](b", n - 1) + u'a'; }, [](int) { return QStringLiteral("Link:1"); }},
        {"ProcessingInstructions", 20000, [](int n) { return Repeated("<?", n); }, {}, {}},
        {"Declarations", 20000, [](int n) { return Repeated("<!X", n); }, {}, {}},
        {"CDataSections", 20000, [](int n) { return Repeated("<![CDATA[", n); }, {}, {}},
        {"UnderscoreLetter", 50000, [](int n) { return Repeated("_a", n); }, {}, {}},
        // Each link deactivates the brackets still open before it.
        {"OpenBracketsThenLinks", 5000, [](int n) { return Repeated("[", n) + Repeated("[a](b)", n); },
         [](int n) { return Repeated("[", n) + Repeated("a", n); },
         [](int n) { return QStringLiteral("Link:%1").arg(n); }},
        // Two long runs around one letter: N/2 nested Strong nodes, each taking two characters from each run.
        {"LongDelimiterRuns", 20000, [](int n) { return Repeated("*", n) + u'a' + Repeated("*", n); },
         [](int) { return QStringLiteral("a"); }, [](int n) { return QStringLiteral("Strong:%1").arg(n / 2); }},
    };
    return shapes;
}

class InlineHostileTest : public testing::TestWithParam<THostileShape> {
protected:
    static int SizeOf(const THostileShape& shape) { return shape.N; }
};

TEST_P(InlineHostileTest, WorkGrowsLinearlyAndTheTextSurvives) {
    const THostileShape& shape = GetParam();
    const int size = SizeOf(shape);
    const TParse small = ParseShape(shape, size);
    const TParse large = ParseShape(shape, 2 * size);

    // Doubling the input may at most a little more than double the work; a shape whose input grows faster
    // than its count (BacktickRuns) is allowed to grow its work as fast as its input.
    const double inputGrowth = static_cast<double>(large.Length) / static_cast<double>(small.Length);
    EXPECT_LE(static_cast<double>(large.Work), 1.25 * inputGrowth * static_cast<double>(small.Work) + 64)
        << "work " << small.Work << " at " << small.Length << " characters, " << large.Work << " at " << large.Length;
    for (const TParse* parse : {&small, &large})
        EXPECT_LE(parse->Work, 8 * parse->Length + 64)
            << "work " << parse->Work << " for " << parse->Length << " characters";

    for (const int n : {size, 2 * size}) {
        const TParse& parse = n == size ? small : large;
        const QString plain = shape.PlainText ? shape.PlainText(n) : shape.Make(n);
        EXPECT_EQ(parse.PlainText.size(), plain.size()) << "n = " << n;
        EXPECT_TRUE(parse.PlainText == plain)
            << "n = " << n << ", text starts " << parse.PlainText.left(60).toStdString();
        EXPECT_EQ(parse.Kinds, shape.Kinds ? shape.Kinds(n) : QString()) << "n = " << n;
    }
}

TEST_P(InlineHostileTest, WholeDocumentRendersOnASmallStack) {
    const THostileShape& shape = GetParam();
    // The leading letter keeps shapes that start with "<" from becoming HTML blocks.
    const QString source = QStringLiteral("x ") + shape.Make(SizeOf(shape));
    QString html;
    OnSmallStack([&] { html = TMarkdown::ToHtml(source, TMarkdownDialect::Gfm); });
    EXPECT_TRUE(html.startsWith(QStringLiteral("<p>x "))) << html.left(60).toStdString();
    EXPECT_TRUE(html.endsWith(QStringLiteral("</p>\n"))) << html.right(60).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shapes, InlineHostileTest, testing::ValuesIn(Shapes()),
                         [](const testing::TestParamInfo<THostileShape>& info) { return info.param.Name; });

} // namespace
