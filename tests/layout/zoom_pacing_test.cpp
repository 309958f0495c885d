/*
 * Pins down the zoom steps and the rules for when a resized view is laid out again. The zoom tests
 * walk the step table with NextZoomStep and PreviousZoomStep, then probe values between and beyond
 * the steps. The pacer tests pass clock readings as plain numbers, so nothing sleeps: TryReflowNow
 * lets a layout run or leaves it pending, and TryFlush releases the pending one later. The pointer
 * tests check the button rule on plain values, then through a source that stays installed until it
 * is replaced.
 */
#include "lumora/layout/interaction/pointer_state.h"
#include "lumora/layout/interaction/resize_pacing.h"
#include "lumora/layout/interaction/zoom_steps.h"

#include <QtCore/qnamespace.h>

#include <gtest/gtest.h>

#include <vector>

using namespace Lumora;

namespace {

// The first and last entries must equal MinZoomPercent and MaxZoomPercent, because both walks
// start at one end and stop at the other.
const std::vector<int> ExpectedSteps = {25, 33, 50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400, 500};

TEST(ZoomStepsTest, StepsUpAndDownVisitEveryStepInOrderAndStopAtTheEnds) {
    std::vector<int> up = {MinZoomPercent};
    // The cap of 100 entries makes a walk that stalls before the maximum fail the comparison
    // instead of looping forever.
    while (up.back() != MaxZoomPercent && up.size() < 100)
        up.push_back(NextZoomStep(up.back()));
    EXPECT_EQ(up, ExpectedSteps);
    EXPECT_EQ(NextZoomStep(MaxZoomPercent), MaxZoomPercent);

    std::vector<int> down = {MaxZoomPercent};
    // Each lower step goes in at the front, so the downward walk also ends up ascending and can
    // share the expected list.
    while (down.front() != MinZoomPercent && down.size() < 100)
        down.insert(down.begin(), PreviousZoomStep(down.front()));
    EXPECT_EQ(down, ExpectedSteps);
    EXPECT_EQ(PreviousZoomStep(MinZoomPercent), MinZoomPercent);
}

TEST(ZoomStepsTest, ValuesBetweenAndOutsideStepsMoveToTheNeighbouringStep) {
    struct Case {
        int Percent;
        int Next;
        int Previous;
    };
    // 34 lies between 33 and 50, so it goes up to 50 and down to 33. Outside the range both
    // directions give the nearest end: -10 moves to 25 even when stepping down, and 501 steps down
    // to 500, not to 400.
    const Case cases[] = {
        {-10, 25, 25}, {0, 25, 25},     {24, 25, 25},    {26, 33, 25},    {30, 33, 25},    {34, 50, 33},
        {99, 100, 90}, {101, 110, 100}, {111, 125, 110}, {499, 500, 400}, {501, 500, 500}, {600, 500, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Percent);
        EXPECT_EQ(NextZoomStep(c.Percent), c.Next);
        EXPECT_EQ(PreviousZoomStep(c.Percent), c.Previous);
    }
}

TEST(ZoomStepsTest, ClampZoomKeepsTheRangeInclusive) {
    // 137 stays 137: clamping limits the range but does not snap to a step.
    const std::pair<int, int> cases[] = {{-1, 25}, {24, 25}, {25, 25}, {26, 26}, {137, 137}, {500, 500}, {501, 500}};
    for (const auto& [percent, expected] : cases)
        EXPECT_EQ(ClampZoom(percent), expected) << percent;
}

TEST(ZoomStepsTest, ZoomCommandForKey) {
    const std::pair<int, TMarkdownZoomCommand> cases[] = {
        {Qt::Key_0, TMarkdownZoomCommand::Reset},
        {Qt::Key_Plus, TMarkdownZoomCommand::ZoomIn},
        {Qt::Key_Equal, TMarkdownZoomCommand::ZoomIn},
        {Qt::Key_Minus, TMarkdownZoomCommand::ZoomOut},
        {Qt::Key_1, TMarkdownZoomCommand::None},
        {Qt::Key_9, TMarkdownZoomCommand::None},
        {Qt::Key_A, TMarkdownZoomCommand::None},
        {Qt::Key_Asterisk, TMarkdownZoomCommand::None},
        {0, TMarkdownZoomCommand::None},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(ZoomCommandForKey(key), expected) << std::hex << key;
}

TEST(ResizePacerTest, LayoutsUpToFortyMillisecondsReflowAtOnce) {
    const std::pair<int64_t, bool> cases[] = {{0, true}, {40, true}, {41, false}, {5000, false}};
    for (const auto& [layoutTime, now] : cases) {
        // Each case needs a fresh pacer, as a deferred case leaves its pacer waiting.
        TMarkdownResizePacer pacer;
        EXPECT_EQ(pacer.TryReflowNow(1000, layoutTime), now) << layoutTime;
        EXPECT_EQ(pacer.IsWaiting(), !now) << layoutTime;
    }
}

TEST(ResizePacerTest, DeferredReflowRunsOnceAfterThePauseWithTheButtonUp) {
    TMarkdownResizePacer pacer;
    EXPECT_FALSE(pacer.IsWaiting());
    EXPECT_FALSE(pacer.TryFlush(10'000, false)) << "nothing pending";

    ASSERT_FALSE(pacer.TryReflowNow(1000, 41));
    // The pause is 150 ms from the change at 1000, so 1149 is one too early. At 1150 a held button
    // blocks the flush but keeps the reflow pending, and the same time succeeds once the button is
    // up.
    EXPECT_FALSE(pacer.TryFlush(1149, false));
    EXPECT_FALSE(pacer.TryFlush(1150, true)) << "still dragging";
    EXPECT_TRUE(pacer.IsWaiting());
    EXPECT_TRUE(pacer.TryFlush(1150, false));
    EXPECT_FALSE(pacer.IsWaiting());
    EXPECT_FALSE(pacer.TryFlush(1151, false));
}

TEST(ResizePacerTest, EveryChangeRestartsThePause) {
    TMarkdownResizePacer pacer;
    pacer.TryReflowNow(1000, 100);
    pacer.TryReflowNow(1100, 100);
    // 1200 is 200 ms after the first change but only 100 after the second; the reflow falls due at
    // 1100 + 150 = 1250.
    EXPECT_FALSE(pacer.TryFlush(1200, false));
    EXPECT_TRUE(pacer.TryFlush(1250, false));
}

TEST(ResizePacerTest, FastLayoutCancelsThePendingReflow) {
    TMarkdownResizePacer pacer;
    pacer.TryReflowNow(1000, 100);
    EXPECT_TRUE(pacer.TryReflowNow(1050, 10));
    EXPECT_FALSE(pacer.IsWaiting());
    EXPECT_FALSE(pacer.TryFlush(5000, false));
}

TEST(PointerStateTest, PrimaryButtonFollowsSwappedButtons) {
    struct Case {
        TPointerButtons Buttons;
        bool Held;
    };
    const Case cases[] = {
        {{false, false, false}, false}, {{true, false, false}, true}, {{false, true, false}, false},
        {{true, false, true}, false},   {{false, true, true}, true},  {{true, true, true}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPrimaryButtonHeld(c.Buttons), c.Held)
            << c.Buttons.LeftDown << c.Buttons.RightDown << c.Buttons.Swapped;
}

class PointerSourceTest : public ::testing::Test {
protected:
    // The test's source captures a local by reference, so it must not stay installed once the test
    // has returned.
    void TearDown() override { SetPointerButtonsSource({}); }
};

TEST_F(PointerSourceTest, IsPrimaryButtonDownAsksTheInstalledSourceEachTime) {
    EXPECT_FALSE(IsPrimaryButtonDown()) << "no source installed";

    TPointerButtons current{true, false, false};
    SetPointerButtonsSource([&current] { return current; });
    EXPECT_TRUE(IsPrimaryButtonDown());
    current.Swapped = true;
    EXPECT_FALSE(IsPrimaryButtonDown());
    current.RightDown = true;
    EXPECT_TRUE(IsPrimaryButtonDown());

    SetPointerButtonsSource({});
    EXPECT_FALSE(IsPrimaryButtonDown());
}

} // namespace
