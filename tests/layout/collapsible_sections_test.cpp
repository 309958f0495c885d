#include "tests/support/display_items.h"
#include "tests/support/qt_printers.h"
#include "tests/support/small_stack.h"

#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/collapsible_sections.h"
#include "lumora/layout/engine/layout_engine.h"

#include <gtest/gtest.h>

#include <set>

using namespace Lumora;
using Lumora::Testing::ItemsOf;
using Lumora::Testing::TextRuns;

namespace {

using Lumora::Testing::OnSmallStack;

// Sections whose keys were toggled are in the other state, as in the viewer.
class TToggles : public IMarkdownDisclosureState {
public:
    bool IsDisclosureOpen(int key, bool openByDefault) override {
        Asked.push_back(key);
        return Toggled.count(key) ? !openByDefault : openByDefault;
    }
    std::set<int> Toggled;
    std::vector<int> Asked;
};

IMarkdownDisplayListPtr Layout(const IMarkdownDocumentPtr& document, IMarkdownDisclosureState* state = nullptr) {
    return TMarkdownLayoutEngine::LayoutDocument(document, 600, TMarkdownTheme::CreateLight(),
                                                 std::make_shared<TFixedMetricsMeasurer>(), nullptr, nullptr, state);
}

IMarkdownDocumentPtr Parse(const char* markdown) {
    return TMarkdown::Parse(QString::fromUtf8(markdown), TMarkdownDialect::Gfm);
}

std::vector<QString> Texts(const IMarkdownDisplayList& list) {
    std::vector<QString> texts;
    for (const auto& run : TextRuns(list))
        texts.push_back(run->Text());
    return texts;
}

const char* const Section = "<details>\n<summary>More</summary>\n\nHidden text\n\n</details>\n\nAfter";

TEST(CollapsibleSections, OpeningAndClosingBlocks) {
    struct TCase {
        const char* Html;
        bool Opening;
        bool Closing;
        bool OpenByDefault;
    };
    const TCase cases[] = {
        {"<details>\n<summary>S</summary>", true, false, false},
        {"  <details open>", true, false, true},
        {"<DETAILS OPEN=\"OPEN\">", true, false, true},
        {"<details\nopen>", true, false, true},
        {"<details/>", true, false, false},
        // Only an attribute named open counts, never a value that says open.
        {"<details class=\"open\">", true, false, false},
        {"<details class=\"a open b\">", true, false, false},
        {"<details data-open>", true, false, false},
        {"<details title='x>open'>", true, false, false},
        // Opened and closed in one block: not collapsible.
        {"<details><summary>S</summary>x</details>", false, false, false},
        {"<detailsx>", false, false, false},
        {"</details>", false, true, false},
        {"</DETAILS >", false, true, false},
        {"</details-x>", false, false, false},
    };
    for (const TCase& c : cases) {
        // Each text is one HTML block (a blank line ends it).
        const auto document = TMarkdown::Parse(QString::fromUtf8(c.Html), TMarkdownDialect::Gfm);
        ASSERT_EQ(document->GetChildCount(), 1) << c.Html;
        const IMarkdownNodePtr block = document->GetChild(0);
        EXPECT_EQ(IsDisclosureOpeningBlock(block), c.Opening) << c.Html;
        EXPECT_EQ(IsDisclosureClosingBlock(block), c.Closing) << c.Html;
        EXPECT_EQ(IsDisclosureOpenByDefault(block), c.OpenByDefault) << c.Html;
    }
}

TEST(CollapsibleSections, ClosedSectionHidesItsBlocks) {
    const auto document = Parse(Section);
    ASSERT_EQ(document->GetChildCount(), 4);
    auto list = Layout(document);
    EXPECT_EQ(Texts(*list), (std::vector<QString>{"More", "After"}));
    // The hidden paragraph and the closing block have no items, height or spacing.
    EXPECT_EQ(list->Block(1), TLayoutBlockInfo::Create(2, 0, 36, 0, 0, 0));
    EXPECT_EQ(list->Block(2), TLayoutBlockInfo::Create(2, 0, 36, 0, 0, 0));
    EXPECT_EQ(list->Block(3).Top, 36 + 16);

    const auto disclosures = ItemsOf<IDisplayDisclosure>(*list);
    ASSERT_EQ(disclosures.size(), 1u);
    const auto& disclosure = disclosures[0];
    EXPECT_EQ(disclosure->Key(), 1);
    EXPECT_FALSE(disclosure->IsOpen());
    EXPECT_EQ(disclosure->Bounds(), TLayoutRectF::Create(16, 16, 584, 36));
    // A marker 0.55 of the font size, centred on the first line.
    const TLayoutRectF marker = disclosure->Marker();
    EXPECT_FLOAT_EQ(marker.Left, 16);
    EXPECT_FLOAT_EQ(marker.Top, 21.6f);
    EXPECT_FLOAT_EQ(marker.Width(), 8.8f);
    EXPECT_FLOAT_EQ(marker.Height(), 8.8f);
    // The summary is inset past the marker and converted to bold text.
    const auto summary = TextRuns(*list)[0];
    EXPECT_FLOAT_EQ(summary->Bounds().Left, 16 + 1.2f * 16);
    EXPECT_TRUE(summary->Font().Bold);
}

TEST(CollapsibleSections, StateOpensTheSectionByItsKey) {
    const auto document = Parse(Section);
    TToggles state;
    state.Toggled.insert(1);
    const auto list = Layout(document, &state);
    EXPECT_EQ(Texts(*list), (std::vector<QString>{"More", "Hidden text", "After"}));
    EXPECT_TRUE(ItemsOf<IDisplayDisclosure>(*list)[0]->IsOpen());
    EXPECT_EQ(list->Block(2).ItemCount, 0); // the closing block is never shown
    EXPECT_EQ(state.Asked.front(), 1);

    // Open by default through the attribute, closed by toggling it.
    const auto open = Parse("<details open>\n\nInside\n\n</details>");
    EXPECT_EQ(Texts(*Layout(open)), (std::vector<QString>{"Inside"}));
    TToggles closeIt;
    closeIt.Toggled.insert(1);
    EXPECT_TRUE(Texts(*Layout(open, &closeIt)).empty());
}

TEST(CollapsibleSections, NestedSectionsAndStrayClosingBlocks) {
    // Keys: the outer section opens at 1, the inner one at 22.
    const char* nested = "<details>\n<summary>A</summary>\n\n<details open>\n<summary>B</summary>\n\nInner\n\n"
                         "</details>\n\nOuter\n\n</details>\n\nEnd";
    auto document = Parse(nested);
    EXPECT_EQ(Texts(*Layout(document)), (std::vector<QString>{"A", "End"}));
    TToggles state;
    state.Toggled.insert(1);
    EXPECT_EQ(Texts(*Layout(document, &state)), (std::vector<QString>{"A", "B", "Inner", "Outer", "End"}));

    // A closing block without a section is an ordinary HTML block, which converts to nothing.
    document = Parse("Before\n\n</details>\n\nAfter");
    const auto list = Layout(document);
    EXPECT_EQ(Texts(*list), (std::vector<QString>{"Before", "After"}));
    EXPECT_EQ(list->Block(1).Height, 0);
}

TEST(CollapsibleSections, SectionsInsideContainers) {
    const auto document = Parse("> <details>\n> <summary>S</summary>\n>\n> hidden\n>\n> </details>\n>\n> shown");
    EXPECT_EQ(Texts(*Layout(document)), (std::vector<QString>{"S", "shown"}));
}

TEST(HtmlBlocks, ConvertedOnceAndKeptOnTheNode) {
    const auto document = Parse("<div>\n<b>Bold</b> and <i>more</i>\n</div>");
    const IMarkdownNodePtr block = document->GetChild(0);
    const auto list = Layout(document);
    const auto runs = TextRuns(*list);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(runs[0]->Font().Bold);
    EXPECT_TRUE(runs[2]->Font().Italic);
    std::shared_ptr<IInterface> data;
    ASSERT_TRUE(block->TryGetExtensionData(HtmlSubsetDataKey(), data));
    const auto converted = NodeOfData<IMarkdownDocument>(data);
    ASSERT_TRUE(converted);
    // The text belongs to the converted document, not to the source's HTML block.
    EXPECT_NE(runs[0]->SourceNode(), block);
    EXPECT_EQ(ConvertedHtmlDocument(block), converted);

    // Nothing to show: no items, no height; the cache remembers the empty result.
    const auto empty = Parse("<!-- a comment -->");
    EXPECT_EQ(Layout(empty)->Block(0).Height, 0);
    ASSERT_TRUE(empty->GetChild(0)->TryGetExtensionData(HtmlSubsetDataKey(), data));
    EXPECT_FALSE(data);

    // An opening block that converts to nothing is still one line high with its marker.
    const auto bare = Layout(Parse("<details>\n\nx\n\n</details>"));
    EXPECT_EQ(bare->Block(0).Height, 20);
    EXPECT_EQ(ItemsOf<IDisplayDisclosure>(*bare).size(), 1u);
}

// A block that shows nothing (a comment, an empty quote) lays out as if it were not there: no spacing on
// either side, at the top level and inside quotes and items.
TEST(HtmlBlocks, BlocksThatShowNothingTakeNoRoom) {
    struct TCase {
        const char* With;
        const char* Without;
    };
    const TCase cases[] = {
        {"## Class\n\n<!-- YAML\nadded: v0.1.90\n-->\n\n<!--type=class-->\n\nText", "## Class\n\nText"},
        {"<!-- c -->\n\nText", "Text"},
        {"Text\n\n<!-- c -->", "Text"},
        {"a\n\n>\n\nb", "a\n\nb"},
        {"> a\n>\n> <!-- c -->\n>\n> b", "> a\n>\n> b"},
        {"- a\n\n  <!-- c -->\n\n  b", "- a\n\n  b"},
        // An item of nothing but a comment is an empty item: one line, so that markers do not overlap.
        {"- <!-- c -->\n- b", "-\n- b"},
    };
    for (const TCase& c : cases) {
        const auto with = Layout(Parse(c.With));
        const auto without = Layout(Parse(c.Without));
        const auto runs = TextRuns(*with);
        const auto expected = TextRuns(*without);
        ASSERT_EQ(runs.size(), expected.size()) << c.With;
        for (size_t i = 0; i < runs.size(); ++i)
            EXPECT_EQ(runs[i]->Bounds(), expected[i]->Bounds()) << c.With << " run " << i;
        EXPECT_EQ(with->Height(), without->Height()) << c.With;
    }
}

TEST(HtmlBlocks, DeeplyNestedHtmlLaysOutOnASmallStack) {
    const int depth = 20000;
    const QString html = QStringLiteral("<div>") + QString(QStringLiteral("<blockquote>")).repeated(depth) +
                         QStringLiteral("q") + QString(QStringLiteral("</blockquote>")).repeated(depth) +
                         QStringLiteral("</div>");
    IMarkdownDisplayListPtr list;
    OnSmallStack([&] { list = Layout(TMarkdown::Parse(html, TMarkdownDialect::Gfm)); });
    ASSERT_TRUE(list);
    // One bar per quote and the text.
    EXPECT_EQ(list->ItemCount(), depth + 1);
}

} // namespace
