/*
 * Checks how points, positions and search text map onto laid-out Markdown: a point to a link,
 * disclosure or caret, a caret to an anchor in the source and back, and a needle to its place in a
 * string. Where text is laid out, fixed metrics make pixel positions follow from character counts,
 * and a run is looked up by its exact text so that its bounds supply the points to probe. The
 * disclosure test builds its display list by hand instead, and the search rules need no layout at
 * all.
 */
#include "lumora/core/ast/ast.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/interaction/hit_testing.h"
#include "lumora/layout/interaction/text_anchors.h"
#include "lumora/layout/interaction/text_search.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

// Fixed metrics, light theme: 8 px a character, lines 20 high, content starting at (16, 16).
IMarkdownDisplayListPtr Layout(const IMarkdownDocumentPtr& document, float width = 600) {
    return TMarkdownLayoutEngine::LayoutDocument(document, width, TMarkdownTheme::CreateLight(),
                                                 std::make_shared<TFixedMetricsMeasurer>(), nullptr, nullptr);
}

// Parses anew on each call, so two layouts made this way share no nodes. A test that needs one
// document at several widths parses once and calls the other overload.
IMarkdownDisplayListPtr Layout(const QString& markdown, float width = 600) {
    return Layout(TMarkdown::Parse(markdown, TMarkdownDialect::Gfm), width);
}

// Finds the first run whose whole text equals the given one, or gives -1. Items of other kinds
// fail the cast and are passed over. A run that merely contains the text does not count, so text
// that wraps or changes style midway has to be looked up piece by piece.
int IndexOfRun(const IMarkdownDisplayList& list, const QString& text) {
    for (int i = 0; i < list.ItemCount(); ++i)
        if (auto run = std::dynamic_pointer_cast<IDisplayTextRun>(list.Item(i)); run && run->Text() == text)
            return i;
    return -1;
}

// Gives a default rectangle when no run has the text. A positive width therefore shows that the
// run was found, which a test can assert before it derives points from the edges.
TLayoutRectF BoundsOfRun(const IMarkdownDisplayList& list, const QString& text) {
    const int index = IndexOfRun(list, text);
    return index < 0 ? TLayoutRectF{} : list.Item(index)->Bounds();
}

// Turns a miss into a text that no link in these tests has as its destination, so one string
// comparison covers both outcomes and a failure shows which link was hit.
QString LinkAt(const IMarkdownDisplayListPtr& list, float x, float y) {
    TNodePtr<IMarkdownLink> link;
    if (!TMarkdownHitTester::TryFindLink(list, {x, y}, link))
        return QStringLiteral("(none)");
    return link->GetDestination();
}

// Bounds are half-open: the left edge belongs to the link, the right and bottom edges do not.
// After the three characters of "Go ", the run "here" spans x from 16 + 24 = 40 to 40 + 32 = 72,
// so 71.99 still hits and 72 misses. Adjacent runs thus never both claim a shared edge.
TEST(HitTesterLinks, EdgesOfTheLinkRun) {
    const auto list = Layout("Go [here](http://a.example/) now");
    const TLayoutRectF link = BoundsOfRun(*list, "here");
    ASSERT_GT(link.Width(), 0);
    const float y = link.Top + 1;
    EXPECT_EQ(LinkAt(list, link.Left, y), "http://a.example/");
    EXPECT_EQ(LinkAt(list, link.Right - 0.01f, y), "http://a.example/");
    EXPECT_EQ(LinkAt(list, link.Right, y), "(none)");
    EXPECT_EQ(LinkAt(list, link.Left - 0.01f, y), "(none)");
    EXPECT_EQ(LinkAt(list, link.Left + 1, link.Bottom), "(none)");
}

// Links reached through something other than plain link text: a code span nested in the link,
// where the tester has to get from the item to the enclosing link, and an autolink, whose shown
// text is also its destination.
TEST(HitTesterLinks, CodeSpanBackgroundAndAutolinkCount) {
    const auto list = Layout("[`code`](http://c.example/) and <http://auto.example/>");
    const TLayoutRectF code = BoundsOfRun(*list, "code");
    // The background reaches a little beyond the text; it carries the link too.
    EXPECT_EQ(LinkAt(list, code.Left - 0.5f, code.Top + 1), "http://c.example/");
    const TLayoutRectF autolink = BoundsOfRun(*list, "http://auto.example/");
    EXPECT_EQ(LinkAt(list, autolink.Left + 1, autolink.Top + 1), "http://auto.example/");
}

// Key 7 covers y from 10 to 30 and key 8 from 20 to 40. At y = 25 both contain the point and the
// earlier item wins; at y = 30 the first has just ended, which leaves key 8. The rectangle in
// front covers every probed point but is no disclosure, so it must not stop the search.
TEST(HitTesterDisclosures, FirstDisclosureContainingThePoint) {
    const auto node = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::HtmlBlock);
    std::vector<IDisplayItemPtr> items{
        std::make_shared<TDisplayRectangle>(TLayoutRectF::Create(0, 0, 100, 100), node, 0xFF000000, 0, 0),
        std::make_shared<TDisplayDisclosure>(TLayoutRectF::Create(0, 10, 100, 30), node, 7, false,
                                             TLayoutRectF::Create(0, 10, 10, 20), 0xFF000000),
        std::make_shared<TDisplayDisclosure>(TLayoutRectF::Create(0, 20, 100, 40), node, 8, true,
                                             TLayoutRectF::Create(0, 20, 10, 30), 0xFF000000)};
    const IMarkdownDisplayListPtr list = std::make_shared<TMarkdownDisplayList>(
        std::move(items), std::vector<TLayoutBlockInfo>{}, 100, 100, 100, std::vector<int>{});
    std::shared_ptr<IDisplayDisclosure> found;
    ASSERT_TRUE(TMarkdownHitTester::TryFindDisclosure(list, {50, 25}, found));
    EXPECT_EQ(found->Key(), 7);
    ASSERT_TRUE(TMarkdownHitTester::TryFindDisclosure(list, {50, 30}, found));
    EXPECT_EQ(found->Key(), 8);
    // The bottom edge of key 8 is already outside. A null list on the next line is a plain miss,
    // not an error.
    EXPECT_FALSE(TMarkdownHitTester::TryFindDisclosure(list, {50, 40}, found));
    EXPECT_FALSE(TMarkdownHitTester::TryFindDisclosure(nullptr, {50, 25}, found));
}

TEST(HitTesterTextPosition, NearestCaretWithTiesToTheLeft) {
    const auto list = Layout("abcd");
    TFixedMetricsMeasurer measurer;
    const TLayoutRectF bounds = BoundsOfRun(*list, "abcd");
    const struct {
        float X;
        int Expected;
    } cases[] = {
        {bounds.Left, 0},          // left edge: inside, before the first character
        {bounds.Left + 3.9f, 0},   //
        {bounds.Left + 4, 0},      // exactly between two carets: the smaller index
        {bounds.Left + 4.1f, 1},   //
        {bounds.Left + 28.5f, 4},  // right of the middle of the last character
        {bounds.Right - 0.01f, 4}, //
    };
    for (const auto& c : cases) {
        TMarkdownTextHit hit;
        ASSERT_TRUE(TMarkdownHitTester::TryFindTextPosition(list, {c.X, bounds.Top + 1}, measurer, hit)) << c.X;
        EXPECT_EQ(hit.Run->Text(), "abcd");
        EXPECT_EQ(hit.CharacterIndex, c.Expected) << c.X;
    }
    // Caret 4 can be reached only from inside the run. Its right edge is outside the bounds, so
    // the same place yields no hit at all rather than the nearest caret.
    TMarkdownTextHit hit;
    EXPECT_FALSE(TMarkdownHitTester::TryFindTextPosition(list, {bounds.Right, bounds.Top + 1}, measurer, hit));
}

// An anchor names a place in the source text, not in a layout, so it survives a change of width.
// Both layouts come from one parsed document. "theta" starts at offset 40, so the anchor holds 42;
// in the narrow layout that falls two characters into the run starting with "theta", leaving
// "eta".
TEST(TextAnchors, PositionFollowsTheLiteralAcrossWidths) {
    const QString text = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta");
    const auto document = TMarkdown::Parse(text, TMarkdownDialect::Gfm);
    const auto wide = Layout(document, 600);
    const auto narrow = Layout(document, 120);
    ASSERT_EQ(wide->ItemCount(), 1);
    ASSERT_GT(narrow->ItemCount(), 2);

    const TMarkdownTextAnchors wideAnchors(wide);
    TMarkdownTextAnchor anchor;
    const int theta = int(text.indexOf("theta"));
    ASSERT_TRUE(wideAnchors.TryAnchorOf({0, theta + 2}, anchor));
    EXPECT_EQ(anchor.NodeOrdinal, 0);
    EXPECT_EQ(anchor.NodeKind, TMarkdownNodeKind::Text);
    EXPECT_EQ(anchor.LiteralOffset, theta + 2);

    TMarkdownTextPosition position;
    ASSERT_TRUE(TMarkdownTextAnchors(narrow).TryPositionOf(anchor, position));
    IDisplayTextRunPtr run;
    ASSERT_TRUE(TMarkdownTextAnchors::TrySelectableRun(*narrow, position.ItemIndex, run));
    EXPECT_EQ(run->Text().mid(position.CharacterIndex), "eta");
    EXPECT_TRUE(run->Text().startsWith("theta"));

    // Changed text before the node moves its start: the anchor no longer matches.
    const auto changed = Layout(QStringLiteral("# Head\n\n") + text, 600);
    EXPECT_FALSE(TMarkdownTextAnchors(changed).TryPositionOf(anchor, position));
    // The ordinal is where the search starts: another layout may hold more or fewer run groups before the
    // node, which is then found by its kind and start.
    ASSERT_TRUE(wideAnchors.TryAnchorOf({0, theta + 2}, anchor));
    anchor.NodeOrdinal = 5;
    ASSERT_TRUE(TMarkdownTextAnchors(wide).TryPositionOf(anchor, position));
    EXPECT_EQ(position, TMarkdownTextPosition::Create(0, theta + 2));
    // The start has to match exactly: one character off is enough to fail, even though kind and
    // literal offset still fit.
    anchor.NodeStart += 1;
    EXPECT_FALSE(TMarkdownTextAnchors(wide).TryPositionOf(anchor, position));
}

// Ordinals count source nodes through the whole list and do not restart at a paragraph: "plain "
// is 0, "em" 1, " tail" 2 and "second" 3. The literal offset counts within the node, so it is 1
// for the "t" of " tail".
TEST(TextAnchors, GroupsAreRunsOfOneSourceNode) {
    const auto list = Layout("plain *em* tail\n\nsecond");
    const TMarkdownTextAnchors anchors(list);
    TMarkdownTextAnchor anchor;
    const int tail = IndexOfRun(*list, " tail");
    const int second = IndexOfRun(*list, "second");
    ASSERT_GE(tail, 0);
    ASSERT_TRUE(anchors.TryAnchorOf({tail, 1}, anchor));
    EXPECT_EQ(anchor.NodeOrdinal, 2);
    EXPECT_EQ(anchor.LiteralOffset, 1);
    ASSERT_TRUE(anchors.TryAnchorOf({second, 0}, anchor));
    EXPECT_EQ(anchor.NodeOrdinal, 3);
    // An index that is no run has no anchor.
    EXPECT_FALSE(anchors.TryAnchorOf({list->ItemCount(), 0}, anchor));
}

// Positions are 1-based and 0 means no match. In "concat cat" the whole-word search rejects
// position 4, where "n" precedes it, and goes on to 8. An empty needle matches nothing, so a
// caller looping over matches cannot get stuck on it.
TEST(TextSearch, MatchingRules) {
    const TMarkdownFindOptions plain;
    const auto word = TMarkdownFindOptions::Create(false, true);
    const auto matchCase = TMarkdownFindOptions::Create(true, false);
    const struct {
        const char* Needle;
        const char* Text;
        TMarkdownFindOptions Options;
        int Expected;
    } cases[] = {
        {"cat", "a cat.", word, 3},         // between a space and a full stop
        {"cat", "concat cat", word, 8},     // not inside a longer word
        {"cat", "cat_s", word, 0},          // "_" is a word character
        {"cat", "Cat", plain, 1},           //
        {"cat", "Cat", matchCase, 0},       //
        {"ÄB", "xäb", plain, 2},            // case folding beyond ASCII
        {"long needle", "short", plain, 0}, // longer than the text
        {"", "anything", plain, 0},         //
        {"a", "", plain, 0},                //
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindMatchFrom(QString::fromUtf8(c.Needle), QString::fromUtf8(c.Text), 1, c.Options), c.Expected)
            << c.Needle << " in " << c.Text;
    // Searching from 2 skips the match at 1 and finds the one at 3. A start behind the last
    // character is allowed and finds nothing, so a search can resume after a match at the very
    // end.
    EXPECT_EQ(FindMatchFrom("a", "aXa", 2, plain), 3);
    EXPECT_EQ(FindMatchFrom("a", "aXa", 4, plain), 0);
    // Position 0 lies before the first character, so it is no match even though the text itself
    // fits.
    EXPECT_FALSE(MatchesAt("a", "a", 0, plain));
    EXPECT_TRUE(IsSearchWordCharacter(u'_'));
    EXPECT_TRUE(IsSearchWordCharacter(QChar(0x0663))); // Arabic-Indic digit three
    EXPECT_FALSE(IsSearchWordCharacter(u'-'));
}

} // namespace
