#include "tests/support/display_items.h"
#include "tests/support/error_message.h"
#include "tests/support/qt_printers.h"

#include "lumora/core/base/defines.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/alert_icons.h"
#include "lumora/layout/engine/layout_engine.h"

#include <gtest/gtest.h>

using namespace Lumora;
using Lumora::Testing::ItemsOf;
using Lumora::Testing::TextRuns;

namespace {

// Fixed metrics with the light theme: base 16 px → 8 per character, line 20, baseline 16; padding 16, block
// spacing 16, list indent and marker width 24, checkbox 16, quote inset 16 and bar 4.
IMarkdownDisplayListPtr Layout(const QString& markdown, float width = 600) {
    return TMarkdownLayoutEngine::LayoutDocument(TMarkdown::Parse(markdown, TMarkdownDialect::Gfm), width,
                                                 TMarkdownTheme::CreateLight(),
                                                 std::make_shared<TFixedMetricsMeasurer>());
}

std::vector<IDisplayTextRunPtr> RunsOfRole(const IMarkdownDisplayList& list, TDisplayTextRunRole role) {
    std::vector<IDisplayTextRunPtr> runs;
    for (const auto& run : TextRuns(list))
        if (run->Role() == role)
            runs.push_back(run);
    return runs;
}

TEST(ListLayout, MarkersAndNumbers) {
    struct TCase {
        const char* Markdown;
        std::vector<QString> Markers;
    };
    const TCase cases[] = {
        {"7. a\n8. b\n9. c", {"7.", "8.", "9."}},
        // The number follows the start and the item's place, not what the source wrote.
        {"3. a\n3. b", {"3.", "4."}},
        {"1) a\n2) b", {"1.", "2."}},
        {"- a\n* b", {"\u2022", "\u2022"}},
        {"0. zero", {"0."}},
    };
    for (const TCase& c : cases) {
        const auto markers = RunsOfRole(*Layout(QString::fromUtf8(c.Markdown)), TDisplayTextRunRole::Marker);
        ASSERT_EQ(markers.size(), c.Markers.size()) << c.Markdown;
        for (size_t i = 0; i < markers.size(); ++i) {
            EXPECT_EQ(markers[i]->Text(), c.Markers[i]) << c.Markdown;
            // Left-aligned at the list's edge.
            EXPECT_EQ(markers[i]->Bounds().Left, 16) << c.Markdown;
        }
    }
}

TEST(ListLayout, TaskItemsDrawACheckboxInsteadOfAMarker) {
    const auto list = Layout("- [x] done\n- [ ] open");
    EXPECT_TRUE(RunsOfRole(*list, TDisplayTextRunRole::Marker).empty());
    const auto boxes = ItemsOf<IDisplayCheckbox>(*list);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0]->Checked());
    EXPECT_FALSE(boxes[1]->Checked());
    // Centred on the first line: (20 - 16) / 2 below the item's top.
    EXPECT_EQ(boxes[0]->Bounds(), TLayoutRectF::Create(16, 18, 32, 34));
    EXPECT_EQ(boxes[1]->Bounds().Top, 38);
    // The box belongs to the task marker, which the text leaves out.
    ASSERT_TRUE(boxes[0]->Node());
    EXPECT_EQ(boxes[0]->Node()->GetKind(), TMarkdownNodeKind::CustomInline);
    const auto runs = TextRuns(*list);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]->Text(), "done");
    EXPECT_EQ(runs[0]->Bounds().Left, 16 + 24);
}

// The left and top of every text run, markers included.
using TRunPlaces = std::vector<std::pair<float, float>>;

void ExpectRunPlaces(const char* markdown, const TRunPlaces& places) {
    const auto runs = TextRuns(*Layout(QString::fromUtf8(markdown)));
    ASSERT_EQ(runs.size(), places.size()) << markdown;
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i]->Bounds().Left, places[i].first) << markdown << " run " << i;
        EXPECT_EQ(runs[i]->Bounds().Top, places[i].second) << markdown << " run " << i;
    }
}

TEST(ListLayout, NestingIndentsAndSpacing) {
    struct TCase {
        const char* Markdown;
        TRunPlaces Places;
    };
    const TCase cases[] = {
        // A nested list sits one list indent in, its text one marker width further.
        {"- a\n  - b", {{16, 16}, {40, 16}, {40, 36}, {64, 36}}},
        // A nested list as the item's first child starts on the marker's line.
        {"- - x", {{16, 16}, {40, 16}, {64, 16}}},
        {"1. a\n   1. b\n      - c", {{16, 16}, {40, 16}, {40, 36}, {64, 36}, {64, 56}, {88, 56}}},
        // Tight: no space between items; loose: block spacing between items and between an item's blocks.
        {"- a\n- b", {{16, 16}, {40, 16}, {16, 36}, {40, 36}}},
        {"- a\n\n- b", {{16, 16}, {40, 16}, {16, 52}, {40, 52}}},
        {"- a\n\n  b", {{16, 16}, {40, 16}, {40, 52}}},
        // An empty item is one line high.
        {"-\n- b", {{16, 16}, {16, 36}, {40, 36}}},
    };
    for (const TCase& c : cases)
        ExpectRunPlaces(c.Markdown, c.Places);
}

// A one-digit marker ("9.", 16 wide) leaves 8 before the text at the marker width of 24. Wider markers push
// the whole list's content right, so that every marker keeps that gap and the items stay aligned.
TEST(ListLayout, WideMarkersKeepTheGapOfAOneDigitMarker) {
    struct TCase {
        const char* Markdown;
        TRunPlaces Places;
    };
    const TCase cases[] = {
        {"9. a\n10. b", {{16, 16}, {48, 16}, {16, 36}, {48, 36}}},
        {"99. a\n100. b", {{16, 16}, {56, 16}, {16, 36}, {56, 36}}},
        // The item's later blocks and a nested list move with its text.
        {"10. a\n\n    b", {{16, 16}, {48, 16}, {48, 52}}},
        {"10. - x", {{16, 16}, {48, 16}, {72, 16}}},
        // Lists whose markers fit keep the marker width.
        {"8. a\n9. b", {{16, 16}, {40, 16}, {16, 36}, {40, 36}}},
    };
    for (const TCase& c : cases)
        ExpectRunPlaces(c.Markdown, c.Places);
}

TEST(QuoteLayout, BarBesideTheContentOnly) {
    auto list = Layout("> a\n>\n> b");
    auto bar = std::dynamic_pointer_cast<IDisplayRectangle>(list->Item(0));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->Bounds(), TLayoutRectF::Create(16, 16, 20, 72));
    EXPECT_EQ(bar->FillColor(), TMarkdownTheme::CreateLight().BlockQuoteBarColor());
    const auto runs = TextRuns(*list);
    EXPECT_EQ(runs[0]->Bounds().Left, 32);
    EXPECT_EQ(runs[0]->Color(), TMarkdownTheme::CreateLight().BlockQuoteTextColor());

    // An empty quote has no bar.
    list = Layout(">");
    EXPECT_EQ(list->ItemCount(), 0);

    // Nested quotes have a bar each, the inner one inset.
    list = Layout("> > a");
    const auto bars = ItemsOf<IDisplayRectangle>(*list);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0]->Bounds().Left, 16);
    EXPECT_EQ(bars[1]->Bounds().Left, 32);
}

// A bar is drawn under its quote: it comes right before the quote's first item and after everything before
// the quote, nested, side by side and beside items whose quotes draw no bar.
TEST(QuoteLayout, EachBarComesBeforeItsQuotesItems) {
    struct TCase {
        const char* Markdown;
        // Each item: "|" and the bar's left edge for a bar, the text of a run otherwise.
        const char* Items;
    };
    const TCase cases[] = {
        {"> a\n> > b\n>\n> c\n\nd\n\n> e", "|16 a |32 b c d |16 e"},
        {"> > > a\n> >\n> > b", "|16 |32 |48 a b"},
        {"> a\n>\n> >\n>\n> > b", "|16 a |32 b"},
        {"- > a\n  > > b\n- c", "|40 a |56 b c"},
    };
    for (const TCase& c : cases) {
        const auto list = Layout(QString::fromUtf8(c.Markdown));
        QStringList items;
        for (int i = 0; i < list->ItemCount(); ++i) {
            const IDisplayItemPtr item = list->Item(i);
            if (const auto bar = std::dynamic_pointer_cast<IDisplayRectangle>(item))
                items << QStringLiteral("|") + QString::number(bar->Bounds().Left);
            else if (const auto run = std::dynamic_pointer_cast<IDisplayTextRun>(item);
                     run && run->Role() == TDisplayTextRunRole::Text)
                items << run->Text();
        }
        EXPECT_EQ(items.join(u' '), QString::fromUtf8(c.Items)) << c.Markdown;
    }
}

TEST(AlertLayout, KindsTitlesColoursAndIcons) {
    struct TCase {
        const char* Marker;
        TMarkdownAlertKind Kind;
        const char* Title;
        std::vector<TDisplayItemKind> Icon;
    };
    using K = TDisplayItemKind;
    const TCase cases[] = {
        {"NOTE", TMarkdownAlertKind::Note, "Note", {K::Wedge, K::Wedge, K::Polygon}},
        {"TIP", TMarkdownAlertKind::Tip, "Tip", {K::Wedge, K::Polygon, K::Polygon}},
        {"IMPORTANT", TMarkdownAlertKind::Important, "Important", {K::Polygon, K::Polygon, K::Wedge}},
        {"WARNING", TMarkdownAlertKind::Warning, "Warning", {K::Polygon, K::Polygon, K::Wedge}},
        {"CAUTION", TMarkdownAlertKind::Caution, "Caution", {K::Polygon, K::Polygon, K::Wedge}},
    };
    const TMarkdownTheme theme = TMarkdownTheme::CreateLight();
    for (const TCase& c : cases) {
        const auto list = Layout(QStringLiteral("> [!%1]\n> Body").arg(QLatin1String(c.Marker)));
        const uint32_t color = theme.GetAlertColor(c.Kind);
        // Bar first, then the icon, then the title, then the body.
        ASSERT_EQ(list->ItemCount(), static_cast<int>(c.Icon.size()) + 3) << c.Marker;
        auto bar = std::dynamic_pointer_cast<IDisplayRectangle>(list->Item(0));
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->FillColor(), color);
        EXPECT_EQ(bar->Bounds(), TLayoutRectF::Create(16, 16, 20, 72)) << c.Marker;
        for (size_t i = 0; i < c.Icon.size(); ++i) {
            const IDisplayItemPtr item = list->Item(static_cast<int>(i) + 1);
            EXPECT_EQ(item->Kind(), c.Icon[i]) << c.Marker << " icon item " << i;
            // The icon square: 0.75 of the bold line, centred on it.
            EXPECT_EQ(item->Bounds(), TLayoutRectF::Create(32, 18.5f, 47, 33.5f)) << c.Marker;
        }
        auto title = std::dynamic_pointer_cast<IDisplayTextRun>(list->Item(static_cast<int>(c.Icon.size()) + 1));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->Text(), c.Title);
        EXPECT_EQ(title->Color(), color);
        EXPECT_TRUE(title->Font().Bold);
        EXPECT_EQ(title->Bounds().Left, 32 + 1.5f * 15);
        auto body = std::dynamic_pointer_cast<IDisplayTextRun>(list->Item(list->ItemCount() - 1));
        ASSERT_TRUE(body);
        EXPECT_EQ(body->Color(), theme.TextColor());
        EXPECT_EQ(body->Bounds().Top, 16 + 20 + 16);
    }
}

TEST(AlertLayout, AlertWithoutBodyIsOnlyItsTitleLine) {
    const auto list = Layout("> [!TIP]");
    ASSERT_EQ(list->BlockCount(), 1);
    EXPECT_EQ(list->Block(0).Height, 20);
    auto bar = std::dynamic_pointer_cast<IDisplayRectangle>(list->Item(0));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->Bounds(), TLayoutRectF::Create(16, 16, 20, 36));
}

TEST(AlertLayout, IconPointsFollowTheDesignGrid) {
    // Size 32 doubles the 16-unit grid.
    TAlertIconBuilder builder(100, 200, 32, 0xFF112233, nullptr);
    const auto items = builder.Build(TMarkdownAlertKind::Warning);
    ASSERT_EQ(items.size(), 3u);
    auto outline = std::dynamic_pointer_cast<IDisplayPolygon>(items[0]);
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->PointCount(), 3);
    EXPECT_EQ(outline->Point(0), TLayoutPointF::Create(116, 203.5f));
    EXPECT_EQ(outline->FillColor(), 0u);
    EXPECT_EQ(outline->StrokeWidth(), 3);
    auto dot = std::dynamic_pointer_cast<IDisplayWedge>(items[2]);
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->Center(), TLayoutPointF::Create(116, 223));
    EXPECT_FLOAT_EQ(dot->OuterRadius(), 1.8f);
    EXPECT_EQ(dot->SweepAngle(), 360);

    const auto caution = TAlertIconBuilder(0, 0, 16, 1, nullptr).Build(TMarkdownAlertKind::Caution);
    auto octagon = std::dynamic_pointer_cast<IDisplayPolygon>(caution[0]);
    ASSERT_TRUE(octagon);
    EXPECT_EQ(octagon->PointCount(), 8);

    EXPECT_ERROR_MESSAGE(EMarkdownError, "Unsupported alert kind: 9",
                         TAlertIconBuilder(0, 0, 16, 1, nullptr).Build(static_cast<TMarkdownAlertKind>(9)));
}

} // namespace
