#include "lumora/viewer/input/auto_scroll.h"
#include "lumora/viewer/input/qt_auto_scroll.h"

#include "tests/support/test_application.h"

#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace Lumora {
namespace {

TEST(AutoScrollSpeed, DeadZoneAndGrowth) {
    const struct {
        float Distance;
        float Expected;
    } cases[] = {{0, 0}, {12, 0}, {-12, 0}, {48, 7}, {-48, -7}, {24, 2 * std::sqrt(2.0f) - 1}, {108, 26}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(AutoScrollSpeed(c.Distance), c.Expected) << c.Distance;
}

TEST(AutoScrollState, ClickTogglesHoldScrollsUntilRelease) {
    TMarkdownAutoScroll scroll;
    EXPECT_FALSE(scroll.IsActive());
    EXPECT_EQ(scroll.Step(100, 500), 0);

    // A click without moving beyond the dead zone toggles the mode on.
    scroll.Start(100, 100, 1, 1000);
    scroll.PointerMoved(110, 112);
    EXPECT_EQ(scroll.FState, TMarkdownAutoScrollState::Pressed);
    EXPECT_FALSE(scroll.Release());
    EXPECT_EQ(scroll.FState, TMarkdownAutoScrollState::Toggled);
    scroll.PointerMoved(100, 300); // moves no longer change the state
    EXPECT_EQ(scroll.FState, TMarkdownAutoScrollState::Toggled);
    EXPECT_FALSE(scroll.Release());

    // Holding: leaving the dead zone sideways counts too; the release ends it.
    scroll.Start(100, 100, 1, 1000);
    scroll.PointerMoved(113, 100);
    EXPECT_EQ(scroll.FState, TMarkdownAutoScrollState::Holding);
    EXPECT_TRUE(scroll.Release());
    EXPECT_FALSE(scroll.IsActive());
}

TEST(AutoScrollState, StepsByElapsedTimeWithTheCapAndScale) {
    TMarkdownAutoScroll scroll;
    scroll.Start(0, 100, 1, 1000);
    EXPECT_FLOAT_EQ(scroll.Step(1020, 148), 7);  // 48 below: 7 per 20 ms
    EXPECT_FLOAT_EQ(scroll.Step(1060, 52), -14); // 48 above, 40 ms
    EXPECT_FLOAT_EQ(scroll.Step(1060, 148), 0);  // no time passed
    EXPECT_FLOAT_EQ(scroll.Step(3060, 148), 35); // a 2 s stall counts as 100 ms
    EXPECT_FLOAT_EQ(scroll.Step(3080, 110), 0);  // inside the dead zone

    // Twice the pixels per logical pixel: the same logical distance scrolls twice as many pixels.
    scroll.Start(0, 100, 2, 0);
    EXPECT_FLOAT_EQ(scroll.Step(20, 196), 14);
    // A scale below 1 counts as 1.
    scroll.Start(0, 100, 0.5f, 0);
    EXPECT_EQ(scroll.FScale, 1);
}

TEST(AutoScrollState, Direction) {
    TMarkdownAutoScroll scroll;
    scroll.Start(0, 100, 1, 0);
    EXPECT_EQ(scroll.Direction(112), TMarkdownAutoScrollDirection::Both);
    EXPECT_EQ(scroll.Direction(88), TMarkdownAutoScrollDirection::Both);
    EXPECT_EQ(scroll.Direction(113), TMarkdownAutoScrollDirection::Down);
    EXPECT_EQ(scroll.Direction(87), TMarkdownAutoScrollDirection::Up);
}

class RecordingTarget : public IMarkdownAutoScrollTarget {
public:
    bool CanAutoScroll() override { return Scrollable; }
    void AutoScrollBy(float delta) override { Deltas.push_back(delta); }
    void AutoScrollChanged() override { ++Changes; }

    bool Scrollable = true;
    std::vector<float> Deltas;
    int Changes = 0;
};

class QtAutoScrollerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::EnsureApplication();
        Widget = std::make_unique<QWidget>();
        Widget->setAttribute(Qt::WA_DontShowOnScreen);
        Widget->resize(200, 200);
        Widget->show();
        Scroller = std::make_unique<TMarkdownQtAutoScroller>(Widget.get(), &Target);
        Scroller->SetClock([this] { return Now; });
        Scroller->SetPointerSource([this] { return Pointer; });
    }
    void TearDown() override {
        Scroller.reset();
        Widget.reset();
    }

    RecordingTarget Target;
    std::unique_ptr<QWidget> Widget;
    std::unique_ptr<TMarkdownQtAutoScroller> Scroller;
    int64_t Now = 5000;
    QPointF Pointer{50, 50};
};

TEST_F(QtAutoScrollerTest, ToggledModeScrollsOnTicksAndStopsOnAnyPress) {
    EXPECT_FALSE(Scroller->TryHandlePress(Qt::LeftButton, 50, 50));
    ASSERT_TRUE(Scroller->TryHandlePress(Qt::MiddleButton, 50, 50));
    EXPECT_TRUE(Scroller->IsActive());
    EXPECT_TRUE(Scroller->Timer().isActive());
    EXPECT_EQ(Scroller->Timer().interval(), 16);
    EXPECT_EQ(Target.Changes, 1);
    Scroller->HandleMiddleUp();
    ASSERT_TRUE(Scroller->IsActive()); // toggled

    Now += 20;
    Pointer = {50, 90}; // 40 below the origin
    Scroller->Tick();
    ASSERT_EQ(Target.Deltas.size(), 1u);
    EXPECT_FLOAT_EQ(Target.Deltas[0], AutoScrollSpeed(40));
    Now += 16;
    Pointer = {50, 55}; // inside the dead zone: no scroll call at all
    Scroller->Tick();
    EXPECT_EQ(Target.Deltas.size(), 1u);

    // A right press stops it, is consumed, and the menu it would open is suppressed once.
    EXPECT_TRUE(Scroller->TryHandlePress(Qt::RightButton, 50, 50));
    EXPECT_FALSE(Scroller->IsActive());
    EXPECT_FALSE(Scroller->Timer().isActive());
    EXPECT_EQ(Target.Changes, 2);
    EXPECT_TRUE(Scroller->TakeSuppressedMenu());
    EXPECT_FALSE(Scroller->TakeSuppressedMenu());
}

TEST_F(QtAutoScrollerTest, HoldingStopsOnRelease) {
    ASSERT_TRUE(Scroller->TryHandlePress(Qt::MiddleButton, 50, 50));
    Scroller->HandleMove(50, 150);
    Scroller->HandleMiddleUp();
    EXPECT_FALSE(Scroller->IsActive());
    EXPECT_EQ(Target.Changes, 2);
}

TEST_F(QtAutoScrollerTest, MiddlePressIsConsumedEvenWhenNothingCanScroll) {
    Target.Scrollable = false;
    EXPECT_TRUE(Scroller->TryHandlePress(Qt::MiddleButton, 50, 50));
    EXPECT_FALSE(Scroller->IsActive());
    EXPECT_EQ(Target.Changes, 0);
    // Disabled: the middle press is not the scroller's.
    Target.Scrollable = true;
    Scroller->SetEnabled(false);
    EXPECT_FALSE(Scroller->TryHandlePress(Qt::MiddleButton, 50, 50));
}

TEST_F(QtAutoScrollerTest, DisablingStopsARunningScroll) {
    ASSERT_TRUE(Scroller->TryHandlePress(Qt::MiddleButton, 50, 50));
    Scroller->SetEnabled(false);
    EXPECT_FALSE(Scroller->IsActive());
    EXPECT_EQ(Target.Changes, 2);
    // Stopping when idle reports nothing.
    Scroller->Stop();
    EXPECT_EQ(Target.Changes, 2);
}

} // namespace
} // namespace Lumora
