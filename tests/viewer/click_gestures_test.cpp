/*
 * Turns hand-fed presses and releases into click counts and click kinds, and checks which context
 * menu entries are offered and run. Times and positions are passed in as plain numbers, so the
 * tests need no clock, window or event loop. The counter judges a press against the one before it,
 * the gesture pairs one press in text with one release, and the menu functions work on a small
 * fake model that records what is run on it.
 */
#include "lumora/viewer/input/click_gestures.h"
#include "lumora/viewer/input/context_menu_items.h"

#include <gtest/gtest.h>

namespace Lumora {
namespace {

// Both limits are inclusive: the cases below still count a press exactly 500 later or exactly 2
// away, and start over just beyond.
constexpr uint32_t Interval = 500;
constexpr float Tolerance = 2;

TEST(ClickCounterTest, ThirdPressAfterDoubleClickIsTripleThenCountingRestarts) {
    TMarkdownClickCounter counter;
    // The reported double click gives the 2, and the plain press 200 later completes the triple.
    // After a 3 the next plain press counts as 1, although it is just as close in time and place.
    EXPECT_EQ(counter.RegisterPress(1000, 10, 10, false, Interval, Tolerance), 1);
    EXPECT_EQ(counter.RegisterPress(1200, 10, 10, true, Interval, Tolerance), 2);
    EXPECT_EQ(counter.RegisterPress(1400, 10, 10, false, Interval, Tolerance), 3);
    EXPECT_EQ(counter.RegisterPress(1600, 10, 10, false, Interval, Tolerance), 1);
    // A double click reported right after a triple click is a new double click, not a fourth count.
    EXPECT_EQ(counter.RegisterPress(1700, 10, 10, true, Interval, Tolerance), 2);
}

TEST(ClickCounterTest, TripleClickNeedsTimeAndPlaceWithinLimits) {
    struct Case {
        const char* Name;
        int64_t Delay;
        float Dx, Dy;
        bool ReportedDouble;
        int Expected;
    };
    // Delay and offset are measured from the second press, at time 100 and position (50, 50), so
    // the first case presses at 600. A double click reported by the platform still gives 2 when it
    // comes too late to make a triple.
    const Case cases[] = {
        {"at the interval", Interval, 0, 0, false, 3},
        {"past the interval", Interval + 1, 0, 0, false, 1},
        {"past the interval, platform double", Interval + 1, 0, 0, true, 2},
        {"at the tolerance on both axes", 10, Tolerance, -Tolerance, false, 3},
        {"beyond the tolerance in x", 10, Tolerance + 0.5f, 0, false, 1},
        {"beyond the tolerance in y", 10, 0, -(Tolerance + 0.5f), false, 1},
    };
    for (const Case& c : cases) {
        TMarkdownClickCounter counter;
        counter.RegisterPress(0, 50, 50, false, Interval, Tolerance);
        counter.RegisterPress(100, 50, 50, true, Interval, Tolerance);
        EXPECT_EQ(counter.RegisterPress(100 + c.Delay, 50 + c.Dx, 50 + c.Dy, c.ReportedDouble, Interval, Tolerance),
                  c.Expected)
            << c.Name;
    }
}

TEST(ClickGestureTest, ReleaseNearThePressInTextIsAClickOfItsCount) {
    struct Case {
        int Count;
        float Dx, Dy;
        TMarkdownClickKind Expected;
    };
    // The release tolerance of 4 holds for each axis separately: (4, -4) is about 5.7 away in a
    // straight line and still a click, while 5 on one axis is none. A count of 3 is reported as a
    // plain click.
    const Case cases[] = {
        {1, 0, 0, TMarkdownClickKind::Click}, {2, 4, -4, TMarkdownClickKind::DoubleClick},
        {3, 0, 0, TMarkdownClickKind::Click}, {1, 5, 0, TMarkdownClickKind::None},
        {2, 0, -5, TMarkdownClickKind::None},
    };
    for (const Case& c : cases) {
        TMarkdownClickGesture gesture;
        gesture.PressInText(100, 200, c.Count);
        EXPECT_EQ(gesture.Release(100 + c.Dx, 200 + c.Dy, 4), c.Expected) << c.Count << " " << c.Dx << " " << c.Dy;
    }
}

TEST(ClickGestureTest, OnlyTheReleaseOfAPressInTextCounts) {
    TMarkdownClickGesture gesture;
    EXPECT_EQ(gesture.Release(0, 0, 4), TMarkdownClickKind::None);

    gesture.PressInText(10, 10, 1);
    // The later press replaces the one in text, so even a release at the very same point gives
    // nothing.
    gesture.PressElsewhere();
    EXPECT_EQ(gesture.Release(10, 10, 4), TMarkdownClickKind::None);

    gesture.PressInText(10, 10, 2);
    EXPECT_EQ(gesture.Release(10, 10, 4), TMarkdownClickKind::DoubleClick);
    // The release ends the gesture: a second release without a press is no click.
    EXPECT_EQ(gesture.Release(10, 10, 4), TMarkdownClickKind::None);
}

// The menu functions accept this unrelated type by its method names alone. The tests fill it by
// position, so the order of the first two fields matters.
struct FakeModel {
    bool Selection = false;
    bool SelectableText = false;
    int SelectAllCalls = 0;
    bool HasSelection() const { return Selection; }
    bool HasSelectableText() const { return SelectableText; }
    void SelectAll() { ++SelectAllCalls; }
};

TEST(ContextItemsTest, WithoutSelectionOnlySelectAllIsEnabledAfterASeparator) {
    const FakeModel model{false, true};
    // The second argument decides whether copying as Markdown is offered: three items with true,
    // two with false. An item that cannot be used stays in the list disabled.
    const auto items = BuildContextItems(model, true);
    ASSERT_EQ(items.size(), 3u);

    EXPECT_EQ(items[0].Command, TViewerContextCommand::Copy);
    EXPECT_EQ(items[0].Caption, "Copy");
    EXPECT_FALSE(items[0].Enabled);
    EXPECT_FALSE(items[0].StartsGroup);
    EXPECT_EQ(items[0].ShortCut, QKeySequence(Qt::CTRL | Qt::Key_C));

    EXPECT_EQ(items[1].Command, TViewerContextCommand::CopyAsMarkdown);
    EXPECT_EQ(items[1].Caption, "Copy as Markdown");
    EXPECT_FALSE(items[1].Enabled);
    EXPECT_FALSE(items[1].StartsGroup);
    EXPECT_EQ(items[1].ShortCut, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));

    EXPECT_EQ(items[2].Command, TViewerContextCommand::SelectAll);
    EXPECT_EQ(items[2].Caption, "Select All");
    EXPECT_TRUE(items[2].Enabled);
    EXPECT_TRUE(items[2].StartsGroup);
    EXPECT_EQ(items[2].ShortCut, QKeySequence(Qt::CTRL | Qt::Key_A));
}

TEST(ContextItemsTest, EnablingFollowsSelectionAndTextAndMarkdownCopyIsOptional) {
    const auto withSelection = BuildContextItems(FakeModel{true, true}, false);
    ASSERT_EQ(withSelection.size(), 2u);
    EXPECT_EQ(withSelection[0].Command, TViewerContextCommand::Copy);
    EXPECT_TRUE(withSelection[0].Enabled);
    EXPECT_EQ(withSelection[1].Command, TViewerContextCommand::SelectAll);
    EXPECT_TRUE(withSelection[1].StartsGroup);

    const auto empty = BuildContextItems(FakeModel{false, false}, true);
    ASSERT_EQ(empty.size(), 3u);
    for (const auto& item : empty)
        EXPECT_FALSE(item.Enabled) << item.Caption.toStdString();
}

TEST(ContextItemsTest, OnlySelectAllIsExecutedOnTheModel) {
    FakeModel model{true, true};
    // False tells the caller that nothing was run on the model, which holds for both copy commands
    // even while there is a selection.
    EXPECT_FALSE(ExecuteContextCommand(model, TViewerContextCommand::Copy));
    EXPECT_FALSE(ExecuteContextCommand(model, TViewerContextCommand::CopyAsMarkdown));
    EXPECT_EQ(model.SelectAllCalls, 0);
    EXPECT_TRUE(ExecuteContextCommand(model, TViewerContextCommand::SelectAll));
    EXPECT_EQ(model.SelectAllCalls, 1);
}

} // namespace
} // namespace Lumora
