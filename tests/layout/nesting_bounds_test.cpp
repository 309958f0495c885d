// A hostile file nests one container 100,000 deep: every stage from parsing to layout and destruction
// must get through it on a small stack, and the tree must keep the nesting it was given.
#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/extensions/toc.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"
#include "tests/support/qt_printers.h"
#include "tests/support/small_stack.h"
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

using namespace Lumora;

namespace {

using Lumora::Testing::OnSmallStack;

constexpr int Depth = 100000;

struct TNestingShape {
    const char* Name;
    std::function<QString(int depth)> Make;
    TMarkdownNodeKind Kind;
    // How many nodes of Kind lie on the deepest path; the nesting a correct parse keeps.
    int ExpectedDepth;
};

void PrintTo(const TNestingShape& shape, std::ostream* out) {
    *out << shape.Name;
}

QString Repeated(const char* piece, int n) {
    return QString::fromUtf8(piece).repeated(n);
}

// The greatest number of nodes of the kind on one root-to-leaf path, walked without recursion.
int DeepestNesting(const IMarkdownNodePtr& root, TMarkdownNodeKind kind) {
    int deepest = 0;
    std::vector<std::pair<IMarkdownNodePtr, int>> stack = {{root, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (node->GetKind() == kind)
            ++depth;
        deepest = std::max(deepest, depth);
        for (int i = 0; i < node->GetChildCount(); ++i)
            stack.push_back({node->GetChild(i), depth});
    }
    return deepest;
}

using K = TMarkdownNodeKind;

const std::vector<TNestingShape>& Shapes() {
    static const std::vector<TNestingShape> shapes = {
        {"BlockQuotes", [](int n) { return Repeated(">", n) + QStringLiteral(" deep\n"); }, K::BlockQuote, Depth},
        {"BulletLists", [](int n) { return Repeated("- ", n) + QStringLiteral("deep\n"); }, K::List, Depth},
        {"OrderedLists", [](int n) { return Repeated("1. ", n) + QStringLiteral("deep\n"); }, K::List, Depth},
        {"QuotesAndLists", [](int n) { return Repeated("> - ", n / 2) + QStringLiteral("deep\n"); }, K::BlockQuote,
         Depth / 2},
        // Each pair of stars opens one Strong around the next.
        {"Strong", [](int n) { return Repeated("**", n) + u'a' + Repeated("**", n); }, K::Strong, Depth},
        {"Emphasis", [](int n) { return Repeated("_a ", n) + u'b' + Repeated(" c_", n); }, K::Emphasis, Depth},
        // Images may hold images; a link inside a link is not a link, so the innermost link wins.
        {"Images", [](int n) { return Repeated("![", n) + u'a' + Repeated("](u)", n); }, K::Image, Depth},
        {"LinksInImages", [](int n) { return Repeated("![[", n / 2) + u'a' + Repeated("](u)](v)", n / 2); }, K::Image,
         Depth / 2},
        {"NestedBrackets", [](int n) { return Repeated("[", n) + u'a' + Repeated("](u)", n); }, K::Link, 1},
        // The layout reads these tags into bold, italic and link runs and keeps a stack of them.
        {"InlineHtml",
         [](int n) { return u'x' + Repeated("<b><i><a href=\"u\">", n / 3) + u'y' + Repeated("</a></i></b>", n / 3); },
         K::InlineHtml, 0},
        {"HtmlBlocks", [](int n) { return Repeated("<div>\n", n) + u'x' + Repeated("\n</div>", n); }, K::HtmlBlock, 1},
    };
    return shapes;
}

class NestingBoundsTest : public testing::TestWithParam<TNestingShape> {};

TEST_P(NestingBoundsTest, EveryStageRunsOnASmallStack) {
    const TNestingShape& shape = GetParam();
    const QString source = shape.Make(Depth);
    OnSmallStack([&] {
        IMarkdownDocumentPtr document = TMarkdown::Parse(source, TMarkdownDialect::Gfm);
        if (shape.ExpectedDepth > 0) {
            EXPECT_EQ(DeepestNesting(document, shape.Kind), shape.ExpectedDepth);
        }
        EXPECT_FALSE(TMarkdown::ToHtml(source, TMarkdownDialect::Gfm).isEmpty());
        EXPECT_FALSE(TMarkdown::ToUnsafeHtml(source, TMarkdownDialect::CommonMark).isEmpty());
        TMarkdown::ToMarkdown(document);
        TMarkdownToc::FromDocument(document);

        const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
        IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(document, 800, TMarkdownTheme(), measurer);
        EXPECT_GT(list->ItemCount(), 0);
        EXPECT_TRUE(std::isfinite(list->Height()));
        // Releasing the tree and the list must not recurse either.
        list.reset();
        document.reset();
    });
}

INSTANTIATE_TEST_SUITE_P(Shapes, NestingBoundsTest, testing::ValuesIn(Shapes()),
                         [](const testing::TestParamInfo<TNestingShape>& info) { return info.param.Name; });

} // namespace
