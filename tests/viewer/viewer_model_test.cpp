/*
 * Drives a viewer model through viewport, text, streaming, zoom, image and disclosure changes, and
 * checks what it lays out and what it keeps. GoogleTest builds a new fixture for each test, so
 * layout counts start at zero. Most tests set the viewport first and the text second, which makes
 * the text trigger the first layout. They then read the results from the current display list
 * through the fixture's helpers. Scroll offset, zoom, toggles, image states and pending text live
 * in the model and outlast a single display list, so many tests check which change resets which of
 * them.
 */
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/overrides/block_overrides.h"
#include "lumora/layout/overrides/layout_document_processors.h"
#include "lumora/layout/theme/theme.h"
#include "lumora/viewer/model/viewer_model.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace Lumora;

namespace {

// Fixed metrics with the light theme: 8 px per character, lines 20 high, padding 16, block spacing 16, so
// n one-line paragraphs are 16 + 20n + 16(n - 1) + 16 high.
class ViewerModelTest : public ::testing::Test {
protected:
    // The model receives a pointer to this theme, so the theme is declared first: members are
    // built in this order and destroyed in reverse.
    TMarkdownTheme FTheme = TMarkdownTheme::CreateLight();
    TMarkdownViewerModel FModel{&FTheme, std::make_shared<TFixedMetricsMeasurer>()};

    static QString Paragraphs(int count) {
        QStringList parts;
        for (int i = 0; i < count; ++i)
            parts << QStringLiteral("Line %1").arg(i);
        return parts.join(QStringLiteral("\n\n"));
    }

    // Filters the current display list by item type and keeps its order. Before the first layout
    // there is no list and the result is empty. Since a layout replaces the list, call this again
    // after every change instead of reusing an older result.
    template <class T> std::vector<std::shared_ptr<T>> Items() const {
        std::vector<std::shared_ptr<T>> items;
        const auto& list = FModel.DisplayList();
        for (int i = 0; list && i < list->ItemCount(); ++i)
            if (auto item = std::dynamic_pointer_cast<T>(list->Item(i)))
                items.push_back(item);
        return items;
    }

    // Matches by prefix because wrapping can cut a paragraph into several runs. The first match in
    // list order wins, and null means there was none, so callers assert on it before using the
    // run.
    IDisplayTextRunPtr RunStartingWith(const QString& prefix) const {
        for (const auto& run : Items<IDisplayTextRun>())
            if (run->Text().startsWith(prefix))
                return run;
        return nullptr;
    }
};

// --- When layouts happen ---

TEST_F(ViewerModelTest, NothingIsLaidOutUntilAPositiveWidthAndSomeTextExist) {
    FModel.SetViewport(600, 400);
    EXPECT_EQ(FModel.LayoutCount(), 0) << "no text yet";

    // With a width of 0 the text is stored but not laid out, and a negative width counts the same
    // way. The later call with width 600 then makes the first layout from the stored text.
    FModel.SetViewport(0, 400);
    FModel.SetText(QStringLiteral("Hello"));
    FModel.SetViewport(-5, 400);
    EXPECT_EQ(FModel.LayoutCount(), 0);
    EXPECT_EQ(FModel.DisplayList(), nullptr);

    FModel.SetViewport(600, 400);
    EXPECT_EQ(FModel.LayoutCount(), 1);
    ASSERT_NE(FModel.DisplayList(), nullptr);
    EXPECT_EQ(FModel.DisplayList()->Width(), 600);
}

TEST_F(ViewerModelTest, OnlyARealWidthChangeLaysOutAgain) {
    FModel.SetViewport(600, 400);
    FModel.SetText(Paragraphs(3));
    ASSERT_EQ(FModel.LayoutCount(), 1);
    const auto first = FModel.DisplayList();

    FModel.SetViewport(600, 100);        // height only
    FModel.SetViewport(600.00001f, 100); // within float tolerance
    EXPECT_EQ(FModel.LayoutCount(), 1);
    EXPECT_EQ(FModel.DisplayList(), first);
    EXPECT_EQ(FModel.ViewportHeight(), 100);

    // Half a pixel is beyond the tolerance that absorbed the 0.00001 above, so this counts as a
    // new width.
    FModel.SetViewport(600.5f, 100);
    EXPECT_EQ(FModel.LayoutCount(), 2);
    EXPECT_NE(FModel.DisplayList(), first) << "every layout makes a new list";

    // Passing the same theme pointer again still lays out, as does a plain refresh: 2 + 1 + 1 = 4.
    FModel.ApplyTheme(&FTheme);
    FModel.RefreshLayout();
    EXPECT_EQ(FModel.LayoutCount(), 4);
}

// The text is there but no viewport was ever set, so none of the three calls has a width to lay
// out with. The zoom is stored all the same for the layout to come.
TEST_F(ViewerModelTest, RefreshAndThemeChangeDoNotLayOutBeforeTheFirstLayout) {
    FModel.SetText(QStringLiteral("Hello"));
    FModel.ApplyTheme(&FTheme);
    FModel.RefreshLayout();
    FModel.SetZoom(200);
    EXPECT_EQ(FModel.LayoutCount(), 0);
    EXPECT_EQ(FModel.Zoom(), 200);
}

// --- Scrolling ---

TEST_F(ViewerModelTest, ScrollOffsetIsClampedWhenWrittenNotWhenTheLayoutChanges) {
    FModel.SetScrollOffset(-10);
    EXPECT_EQ(FModel.ScrollOffset(), 0);
    // The upper bound comes from the document height, which is unknown until a display list
    // exists.
    FModel.SetScrollOffset(1e9f);
    EXPECT_EQ(FModel.ScrollOffset(), 1e9f) << "without a display list only the lower bound applies";

    FModel.SetViewport(600, 100);
    FModel.SetText(Paragraphs(10));
    ASSERT_EQ(FModel.DisplayList()->Height(), 376);
    EXPECT_EQ(FModel.ScrollOffset(), 1e9f) << "a layout does not re-clamp";

    FModel.SetScrollOffset(1e9f);
    // The largest offset is the document height less the viewport height: 376 - 100 = 276.
    EXPECT_EQ(FModel.ScrollOffset(), 276);
    EXPECT_TRUE(FModel.IsScrolledToBottom());

    // A taller viewport changes the clamp of the next write, without a layout.
    FModel.SetViewport(600, 200);
    EXPECT_EQ(FModel.ScrollOffset(), 276);
    FModel.SetScrollOffset(1e9f);
    // With 200 px in view the limit drops to 376 - 200 = 176, but the old 276 stays until this
    // write.
    EXPECT_EQ(FModel.ScrollOffset(), 176);
    EXPECT_EQ(FModel.LayoutCount(), 1);

    FModel.SetViewport(600, 1000);
    // Here the limit would be 376 - 1000, which is negative, so it is held at 0 and even a small
    // offset is pulled back.
    FModel.SetScrollOffset(50);
    EXPECT_EQ(FModel.ScrollOffset(), 0) << "document shorter than the viewport";
}

TEST_F(ViewerModelTest, BottomIsJudgedWithHalfAPixelOfSlack) {
    FModel.SetViewport(600, 100);
    FModel.SetText(Paragraphs(10)); // 376 high, last page starts at 276
    // The threshold is 276 - 0.5 = 275.5, so 275.6 counts as the bottom and 275.4 below does not.
    FModel.SetScrollOffset(275.6f);
    EXPECT_TRUE(FModel.IsScrolledToBottom());
    FModel.SetScrollOffset(275.4f);
    EXPECT_FALSE(FModel.IsScrolledToBottom());
}

// --- Streaming ---

TEST_F(ViewerModelTest, AppendsAreFlushedTogetherOnceTheFirstIsOldEnough) {
    FModel.SetViewport(600, 400);
    // An empty append neither marks the model dirty nor starts the flush clock. If it did, the
    // flush at 5000 would succeed.
    FModel.AppendMarkdown(QString(), 1000);
    EXPECT_FALSE(FModel.IsDirty());
    EXPECT_FALSE(FModel.TryFlush(5000));

    FModel.AppendMarkdown(QStringLiteral("Hello"), 1000);
    // The second append joins the batch without restarting its clock. The age at 1099 is therefore
    // 99, one short of the default interval of 100, although this piece is only 49 old.
    FModel.AppendMarkdown(QStringLiteral(" world"), 1050);
    EXPECT_TRUE(FModel.IsDirty());
    EXPECT_EQ(FModel.PendingText(), "Hello world");
    EXPECT_EQ(FModel.FullText(), "Hello world");
    EXPECT_EQ(FModel.LayoutCount(), 0) << "pending text is never laid out on its own";

    EXPECT_FALSE(FModel.TryFlush(900)) << "a clock running backwards never flushes";
    EXPECT_FALSE(FModel.TryFlush(1099)) << "age is measured from the first pending append";
    EXPECT_TRUE(FModel.TryFlush(1100));
    EXPECT_EQ(FModel.Text(), "Hello world");
    EXPECT_EQ(FModel.PendingText(), "");
    EXPECT_FALSE(FModel.IsDirty());
    EXPECT_EQ(FModel.LayoutCount(), 1);
    // Nothing is pending after a flush, so elapsed time alone does not cause another layout.
    EXPECT_FALSE(FModel.TryFlush(2000));

    // The next batch starts its own clock and the flush re-parses everything.
    FModel.SetFlushIntervalMilliseconds(0);
    // With an interval of 0 an age of 0 is enough, so the batch can be flushed at the very time it
    // was appended. The leading blank line makes it a second block after "Hello world".
    FModel.AppendMarkdown(QStringLiteral("\n\nSecond"), 3000);
    EXPECT_TRUE(FModel.TryFlush(3000));
    EXPECT_EQ(FModel.DisplayList()->BlockCount(), 2);
}

TEST_F(ViewerModelTest, AutoFollowIsJudgedBeforeTheNewTextIsLaidOut) {
    FModel.SetViewport(600, 100);
    FModel.SetText(Paragraphs(10));
    // Puts the view at the old bottom, 276, which is what the flush below judges.
    FModel.SetScrollOffset(1e9f);

    FModel.AppendMarkdown(QStringLiteral("\n\nMore"), 0);
    // The new paragraph adds 20 + 16 = 36 px, moving the bottom from 276 to 312 while the offset
    // stays at 276. Judged after the layout, the view would seem to have left the bottom and
    // following would stop.
    ASSERT_TRUE(FModel.TryFlush(100));
    EXPECT_TRUE(FModel.ShouldAutoFollow());
    EXPECT_FALSE(FModel.IsScrolledToBottom()) << "the new text lies below the old bottom";

    // The reader has scrolled away before this batch, so the next flush must not pull the view
    // down.
    FModel.SetScrollOffset(0);
    FModel.AppendMarkdown(QStringLiteral("\n\nEven more"), 200);
    ASSERT_TRUE(FModel.TryFlush(300));
    EXPECT_FALSE(FModel.ShouldAutoFollow());
}

TEST_F(ViewerModelTest, SettingTheTextDropsPendingTextAndToggles) {
    FModel.SetViewport(600, 400);
    FModel.AppendMarkdown(QStringLiteral("streamed"), 0);
    // Key 3 needs no matching section in the text: the toggle is remembered by number alone.
    FModel.ToggleDisclosure(3);
    FModel.SetText(QStringLiteral("Fresh"));
    EXPECT_EQ(FModel.FullText(), "Fresh");
    EXPECT_FALSE(FModel.IsDirty());
    EXPECT_FALSE(FModel.TryFlush(1000));
    // The default comes back unflipped, which shows that the toggle from before the new text is
    // gone.
    EXPECT_TRUE(FModel.IsDisclosureOpen(3, true));
}

// --- Zoom ---

TEST_F(ViewerModelTest, ZoomIsClampedAndAnUnchangedZoomDoesNothing) {
    FModel.SetViewport(600, 400);
    FModel.SetText(QStringLiteral("Hello"));
    // Pairs a requested zoom with the one expected to be stored, for limits of 25 and 500. The
    // last pair leaves the zoom at 150, which the unchanged-zoom check below relies on.
    struct TCase {
        int Value;
        int Stored;
    };
    for (const TCase& c : {TCase{10, 25}, TCase{900, 500}, TCase{150, 150}}) {
        FModel.SetZoom(c.Value);
        EXPECT_EQ(FModel.Zoom(), c.Stored) << c.Value;
    }
    const int count = FModel.LayoutCount();
    FModel.SetZoom(150);
    EXPECT_EQ(FModel.LayoutCount(), count);
}

TEST_F(ViewerModelTest, ZoomLaysOutWithTheScaledThemeAndBack) {
    FModel.SetViewport(600, 400);
    FModel.SetText(QStringLiteral("Hello"));
    FModel.SetZoom(200);
    ASSERT_EQ(Items<IDisplayTextRun>().size(), 1u);
    // The body font of 16 doubles to 32. The fixed metrics advance half the font size per
    // character, so the five letters take 5 * 16 = 80 px.
    EXPECT_EQ(Items<IDisplayTextRun>()[0]->Font().Size, 32);
    EXPECT_EQ(Items<IDisplayTextRun>()[0]->Bounds().Width(), 5 * 16);
    // Zoom scales from the unscaled theme and not from the last result, so 100 gives exactly 16
    // again.
    FModel.SetZoom(100);
    EXPECT_EQ(Items<IDisplayTextRun>()[0]->Font().Size, 16);
}

TEST_F(ViewerModelTest, ZoomKeepsTheLineUnderTheTopEdgeAtTheScaledDistance) {
    // 21 characters per line at 100 % (four words), fewer at 200 %, so the paragraph re-wraps.
    FModel.SetViewport(200, 50);
    FModel.SetText(QStringLiteral("Intro\n\naaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm "
                                  "nnnn oooo pppp qqqq rrrr ssss tttt uuuu vvvv wwww xxxx"));
    const auto line = RunStartingWith(QStringLiteral("eeee"));
    ASSERT_NE(line, nullptr);
    // The offset counts characters within the paragraph, not within the source: "aaaa bbbb cccc
    // dddd " is 20 long, and "Intro" before it does not count.
    ASSERT_EQ(line->StartOffset(), 20);
    // The view starts 6 px inside the line. At 200 % the same spot lies 12 px below the line's new
    // top.
    const float original = line->Bounds().Top + 6;
    FModel.SetScrollOffset(original);

    FModel.SetZoom(200);
    // The wider letters leave fewer words per line, yet "eeee" still begins one, so the prefix
    // finds the same text. The old run stays readable through its shared pointer although the list
    // has been replaced.
    const auto zoomed = RunStartingWith(QStringLiteral("eeee"));
    ASSERT_NE(zoomed, nullptr);
    EXPECT_NE(zoomed->Text(), line->Text()) << "the fixture must re-wrap";
    EXPECT_FLOAT_EQ(FModel.ScrollOffset(), zoomed->Bounds().Top + 12);

    // The way back must land on the starting offset, so that repeated zooming does not make the
    // view drift.
    FModel.SetZoom(100);
    EXPECT_FLOAT_EQ(FModel.ScrollOffset(), original);
}

TEST_F(ViewerModelTest, ZoomAnchorsOnTheFirstRunReachingBelowTheOffset) {
    FModel.SetViewport(600, 50);
    FModel.SetText(Paragraphs(10));
    // Line 3 spans 124..144; an offset in the gap after it anchors on line 4 (160..180) with a negative
    // distance, which must scale too.
    FModel.SetScrollOffset(150);
    FModel.SetZoom(200);
    const auto line = RunStartingWith(QStringLiteral("Line 4"));
    ASSERT_NE(line, nullptr);
    EXPECT_FLOAT_EQ(FModel.ScrollOffset(), line->Bounds().Top - 20);
}

// Soft line breaks show as a run of their own only inside a line, so layouts at other widths or zooms hold
// other numbers of runs before the same text; the view must still find its line, also below list markers.
TEST_F(ViewerModelTest, WidthAndZoomChangesKeepTheTextUnderTheTopEdge) {
    // Each item has three source lines, so it holds two soft breaks. Whether these fall inside a
    // laid-out line or at its end depends on the width.
    QStringList parts;
    for (int i = 0; i < 40; ++i)
        parts << QStringLiteral("- item %1 alpha\n  beta gamma delta\n  epsilon zeta eta theta iota").arg(i);
    FModel.SetViewport(600, 200);
    FModel.SetText(parts.join(QStringLiteral("\n\n")));
    // Returns the number of the first item whose opening run reaches below the offset, or -1 if
    // there is none. The number is the second word, so "item 23 alpha" gives 23. Runs that
    // continue an item are passed over, so a view that had slipped past an item's first line would
    // report the next item and fail the test.
    auto paragraphOfFirstVisibleText = [this] {
        for (const auto& run : Items<IDisplayTextRun>())
            if (run->Role() == TDisplayTextRunRole::Text && run->Bounds().Bottom > FModel.ScrollOffset() &&
                run->Text().startsWith(QStringLiteral("item ")))
                return run->Text().section(u' ', 1, 1).toInt();
        return -1;
    };
    for (int target : {7, 23, 30}) {
        // Each round goes back to the same width and zoom before it picks its line, so no target
        // inherits the position or layout of the one before.
        FModel.SetViewport(600, 200);
        FModel.SetZoom(100);
        // The space after the number keeps the match to the whole number.
        const auto line = RunStartingWith(QStringLiteral("item %1 ").arg(target));
        ASSERT_NE(line, nullptr);
        FModel.SetScrollOffset(line->Bounds().Top + 3);
        FModel.SetViewport(170, 200);
        const auto narrow = RunStartingWith(QStringLiteral("item %1 ").arg(target));
        ASSERT_NE(narrow, nullptr);
        EXPECT_FLOAT_EQ(FModel.ScrollOffset(), narrow->Bounds().Top + 3) << "after narrowing, item " << target;
        FModel.SetZoom(150);
        // After narrowing the exact offset was compared. From here on the checks ask only which
        // item is at the top.
        EXPECT_EQ(paragraphOfFirstVisibleText(), target) << "after zooming, item " << target;
        FModel.SetViewport(600, 200);
        EXPECT_EQ(paragraphOfFirstVisibleText(), target) << "after widening, item " << target;
    }
}

// --- Images ---

TEST_F(ViewerModelTest, ImageSlotsAreRegisteredOncePerSourceInOrderOfAppearance) {
    EXPECT_EQ(FModel.ImageSlotState(QStringLiteral("one.png")), TMarkdownImageSlotState::Unknown);
    FModel.SetViewport(600, 400);
    // Four pictures name three sources: "two.png" repeats and keeps its first place, while
    // "one.png" and "One.png" differ by case and count as two.
    FModel.SetText(QStringLiteral("![b](two.png) ![a](one.png) ![c](two.png) ![d](One.png)"));
    EXPECT_EQ(FModel.PendingImageSources(), (std::vector<QString>{"two.png", "one.png", "One.png"}));
    // The layout itself moves a source from unknown to requested, with no call from the test.
    EXPECT_EQ(FModel.ImageSlotState(QStringLiteral("one.png")), TMarkdownImageSlotState::Requested);
    EXPECT_EQ(FModel.ImageSlotState(QStringLiteral("other.png")), TMarkdownImageSlotState::Unknown);
}

TEST_F(ViewerModelTest, TheFirstArrivalWinsAndLoadedIsFinal) {
    FModel.SetViewport(600, 400);
    FModel.SetText(QStringLiteral("![a](one.png)\n\n![b](two.png)"));
    // Taken after the text's own layout, so the checks below count only layouts caused by image
    // notices.
    const int layouts = FModel.LayoutCount();
    ASSERT_EQ(Items<IDisplayImage>()[0]->Bounds().Width(), 120) << "placeholder before loading";

    // The real size replaces the 120 px placeholder, which can move everything after it, hence one
    // new layout.
    FModel.NotifyImageArrived(QStringLiteral("one.png"), TLayoutSizeF::Create(40, 30));
    EXPECT_EQ(FModel.LayoutCount(), layouts + 1);
    EXPECT_EQ(FModel.ImageSlotState(QStringLiteral("one.png")), TMarkdownImageSlotState::Loaded);
    EXPECT_EQ(Items<IDisplayImage>()[0]->Bounds().Width(), 40);
    EXPECT_EQ(Items<IDisplayImage>()[0]->Bounds().Height(), 30);

    // None of these four calls has an effect. The first two concern a source that is already
    // loaded, the last two a source the text never mentioned, which must not gain a slot this way.
    FModel.NotifyImageArrived(QStringLiteral("one.png"), TLayoutSizeF::Create(50, 50));
    FModel.NotifyImageFailed(QStringLiteral("one.png"));
    FModel.NotifyImageArrived(QStringLiteral("never.png"), TLayoutSizeF::Create(50, 50));
    FModel.NotifyImageFailed(QStringLiteral("never.png"));
    EXPECT_EQ(FModel.LayoutCount(), layouts + 1);
    EXPECT_EQ(FModel.ImageSlotState(QStringLiteral("one.png")), TMarkdownImageSlotState::Loaded);
    EXPECT_EQ(FModel.ImageSlotState(QStringLiteral("never.png")), TMarkdownImageSlotState::Unknown);
    EXPECT_EQ(Items<IDisplayImage>()[0]->Bounds().Width(), 40);

    // A failure changes only the placeholder's look; a later arrival still loads.
    FModel.NotifyImageFailed(QStringLiteral("two.png"));
    EXPECT_EQ(FModel.ImageSlotState(QStringLiteral("two.png")), TMarkdownImageSlotState::Failed);
    EXPECT_EQ(FModel.LayoutCount(), layouts + 1);
    // Neither source is waiting now: one is loaded and the other has failed, and a failed source
    // is not listed as pending.
    EXPECT_TRUE(FModel.PendingImageSources().empty());
    FModel.NotifyImageArrived(QStringLiteral("two.png"), TLayoutSizeF::Create(20, 10));
    EXPECT_EQ(FModel.ImageSlotState(QStringLiteral("two.png")), TMarkdownImageSlotState::Loaded);
    EXPECT_EQ(FModel.LayoutCount(), layouts + 2);
}

TEST_F(ViewerModelTest, LoadedSizesScaleWithZoomAndOutliveTheText) {
    FModel.SetViewport(600, 400);
    FModel.SetText(QStringLiteral("![a](one.png)"));
    FModel.NotifyImageArrived(QStringLiteral("one.png"), TLayoutSizeF::Create(40, 30));
    // The reported size is kept unscaled and multiplied at layout, so 40 x 30 becomes 80 x 60
    // here.
    FModel.SetZoom(200);
    EXPECT_EQ(Items<IDisplayImage>()[0]->Bounds().Width(), 80);
    EXPECT_EQ(Items<IDisplayImage>()[0]->Bounds().Height(), 60);

    FModel.SetText(QStringLiteral("No pictures"));
    // The new text shows no picture, yet the slot survives. When the source returns below, it is
    // drawn at its known size at once and not requested again.
    EXPECT_EQ(FModel.ImageSlotState(QStringLiteral("one.png")), TMarkdownImageSlotState::Loaded);
    FModel.SetZoom(100);
    FModel.SetText(QStringLiteral("Again ![a](one.png)"));
    EXPECT_TRUE(FModel.PendingImageSources().empty());
    EXPECT_EQ(Items<IDisplayImage>()[0]->Bounds().Width(), 40);
}

// --- Collapsible sections ---

TEST_F(ViewerModelTest, ToggledSectionsFlipTheirDefaultAndToggleBack) {
    FModel.SetViewport(600, 400);
    FModel.SetText(QStringLiteral("Hello"));
    // A toggle is stored as "differs from the default", not as open or closed, so the same key
    // gives opposite answers for the two defaults. The second toggle removes the mark, leaving the
    // next round a clean start.
    for (bool openByDefault : {true, false}) {
        EXPECT_EQ(FModel.IsDisclosureOpen(5, openByDefault), openByDefault);
        FModel.ToggleDisclosure(5);
        EXPECT_EQ(FModel.IsDisclosureOpen(5, openByDefault), !openByDefault);
        EXPECT_EQ(FModel.IsDisclosureOpen(6, openByDefault), openByDefault) << "other keys keep their default";
        FModel.ToggleDisclosure(5);
        EXPECT_EQ(FModel.IsDisclosureOpen(5, openByDefault), openByDefault);
    }
    // One layout for the text and two toggles in each of the two rounds: 1 + 2 * 2 = 5.
    EXPECT_EQ(FModel.LayoutCount(), 5) << "each toggle lays out";
}

TEST_F(ViewerModelTest, NoDisclosureIsFoundWithoutOne) {
    // Starts at -1 so that the reset to 0 on a miss can be seen. The first look-up runs without a
    // display list, the second with one that has no section.
    int key = -1;
    EXPECT_FALSE(FModel.TryGetDisclosureAt(TLayoutPointF::Create(20, 20), key));
    EXPECT_EQ(key, 0);
    FModel.SetViewport(600, 400);
    FModel.SetText(QStringLiteral("Hello"));
    key = -1;
    EXPECT_FALSE(FModel.TryGetDisclosureAt(TLayoutPointF::Create(20, 20), key));
    EXPECT_EQ(key, 0);
}

// --- Code blocks ---

class TChartOverride final : public ILayoutBlockOverride {
public:
    QString GetName() const override { return QStringLiteral("test.chart"); }
    // The cast gives null for any other kind of node, so those are declined along with code blocks
    // whose info string is not exactly "chart".
    bool CanHandle(const IMarkdownNodePtr& node) override {
        auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(node);
        return code && code->GetInfoString() == QLatin1String("chart");
    }
    // The returned 40 is the height the block takes up and matches the rectangle drawn from top to
    // top + 40. A smaller value would let the next block overlap the drawing.
    float Layout(const IMarkdownNodePtr&, ILayoutBlockContext& context, float top) override {
        context.GetCanvas().FillRectangle(TLayoutRectF::Create(0, top, 100, top + 40), 0xFF000000);
        return 40;
    }
};

TEST_F(ViewerModelTest, CodeBlockRegionsCoverPlainCodeBlocksOnly) {
    // The override must be registered before the text is set, since that call does the layout that
    // consults it.
    TScopedBlockOverride scope(std::make_shared<TChartOverride>(), 100);
    FModel.SetViewport(600, 400);
    // Three code blocks: one taken over by the override, one fenced with an empty last line, and
    // one made by indentation. The first must not appear among the regions.
    FModel.SetText(QStringLiteral("```chart\ndata\n```\n\n```\nline 1\nline 2\n\n```\n\n    indented"));
    const auto regions = FModel.CodeBlockRegions();
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].Text, "line 1\nline 2\n") << "only one final line feed goes";
    EXPECT_EQ(regions[1].Text, "indented");

    TMarkdownCodeBlockRegion region;
    const TLayoutRectF rect = regions[0].Rect;
    EXPECT_TRUE(FModel.TryGetCodeBlockAt(TLayoutPointF::Create(rect.Left + 1, rect.Top + 1), region));
    EXPECT_EQ(region, regions[0]);
    EXPECT_FALSE(FModel.TryGetCodeBlockAt(TLayoutPointF::Create(rect.Left + 1, rect.Bottom), region))
        << "the bottom edge is outside";
    EXPECT_FALSE(FModel.TryGetCodeBlockAt(TLayoutPointF::Create(50, 20), region)) << "on the chart";
    // A miss also resets the region, so a caller cannot go on using the block from an earlier hit.
    EXPECT_EQ(region, TMarkdownCodeBlockRegion{});
}

// --- Anchors ---

TEST_F(ViewerModelTest, AnchorOffsetIsTheTopOfTheHeadingsText) {
    float offset = -1;
    EXPECT_FALSE(FModel.TryGetAnchorOffset(QStringLiteral("intro"), offset));
    EXPECT_EQ(offset, 0);

    FModel.SetViewport(600, 400);
    // The layout derives the anchors from the heading texts: "Two Words" becomes "two-words", in
    // lower case with a hyphen for the space.
    FModel.SetText(QStringLiteral("# Intro\n\nBody\n\n## Two Words\n\nMore\n\n## Café\n"));
    const auto heading = RunStartingWith(QStringLiteral("Two Words"));
    ASSERT_NE(heading, nullptr);
    struct TCase {
        const char* Anchor;
        bool Found;
    };
    // Leading number signs are dropped and percent escapes decoded before the comparison, so
    // "##two%2Dwords" turns into "two-words". The comparison keeps case, and "%20" becomes a
    // space, which does not equal the hyphen.
    for (const TCase& c : {TCase{"##two%2Dwords", true}, TCase{"two-words", true}, TCase{"#Two-Words", false},
                           TCase{"two%20words", false}, TCase{"missing", false}}) {
        offset = -1;
        EXPECT_EQ(FModel.TryGetAnchorOffset(QString::fromUtf8(c.Anchor), offset), c.Found) << c.Anchor;
        EXPECT_EQ(offset, c.Found ? heading->Bounds().Top : 0) << c.Anchor;
    }
    // Escapes decode as UTF-8.
    EXPECT_TRUE(FModel.TryGetAnchorOffset(QStringLiteral("#caf%C3%A9"), offset));
    EXPECT_EQ(offset, RunStartingWith(QStringLiteral("Caf"))->Bounds().Top);
}

// --- Extension errors ---

class TRaisingProcessor final : public IMarkdownDocumentProcessor {
public:
    void Process(const IMarkdownDocumentPtr&) override { throw std::runtime_error("processor broke"); }
};

class TCountingProcessor final : public IMarkdownDocumentProcessor {
public:
    int Runs = 0;
    void Process(const IMarkdownDocumentPtr&) override { ++Runs; }
};

// A layout of the same text (zoom, width, theme) keeps its document, and the models the processors attached.
TEST_F(ViewerModelTest, ProcessorsRunOncePerDocumentAndAgainWhenTheRegistryChanges) {
    // The test keeps its own shared pointer so that it can read the counter while the registry
    // uses the same object.
    const auto counting = std::make_shared<TCountingProcessor>();
    TScopedLayoutDocumentProcessor scope(QStringLiteral("test.counting"), counting);
    FModel.SetViewport(600, 400);
    FModel.SetText(QStringLiteral("Hello"));
    // Holding the document keeps it alive, so an equal pointer later means the same document and
    // not a new one at a reused address.
    const IMarkdownDocumentPtr document = FModel.Document();
    FModel.SetZoom(150);
    FModel.SetViewport(300, 400);
    FModel.RefreshLayout();
    // One layout each for the text, the zoom, the width and the refresh, all sharing a single run
    // of the processor.
    EXPECT_EQ(FModel.LayoutCount(), 4);
    EXPECT_EQ(FModel.Document(), document);
    EXPECT_EQ(counting->Runs, 1);
    {
        // Lives only in this inner block, so both its arrival and its removal change the registry.
        // Each change makes the next layout run the processors again.
        TScopedLayoutDocumentProcessor other(QStringLiteral("test.other"), std::make_shared<TCountingProcessor>());
        FModel.RefreshLayout();
        EXPECT_EQ(counting->Runs, 2) << "a processor registered since";
    }
    FModel.RefreshLayout();
    EXPECT_EQ(counting->Runs, 3) << "a processor removed since";
    // Setting identical text still counts as a new text, so the processors run on it again.
    FModel.SetText(QStringLiteral("Hello"));
    EXPECT_EQ(counting->Runs, 4) << "a new text";
}

TEST_F(ViewerModelTest, FailingProcessorsAreReportedAndTheLayoutGoesOn) {
    TScopedLayoutDocumentProcessor scope(QStringLiteral("test.broken"), std::make_shared<TRaisingProcessor>());
    FModel.SetViewport(600, 400);
    FModel.SetText(QStringLiteral("Hello")); // unassigned event: ignored
    // The exception stops neither the layout nor the caller, even with no handler set to receive
    // it.
    EXPECT_EQ(FModel.LayoutCount(), 1);

    std::vector<QString> reports;
    FModel.SetOnExtensionError([&](void* sender, const QString& extension, const std::exception& error) {
        EXPECT_EQ(sender, &FModel);
        reports.push_back(extension + ": " + QString::fromUtf8(error.what()));
    });
    // The text has not changed, yet the failing processor runs again and is reported once, under
    // the name it was registered with. The earlier failure, from before the handler was set, is
    // not delivered late.
    FModel.RefreshLayout();
    EXPECT_EQ(reports, (std::vector<QString>{"test.broken: processor broke"}));
    EXPECT_EQ(FModel.LayoutCount(), 2);
}

} // namespace
