/*
 * Checks that a callback tied to a widget's first paint runs a single time, from the event loop,
 * and not at all if the widget is destroyed first. The tests alternate between changing the window
 * and pumping events, and a widget that counts its paints shows whether one came before the
 * callback.
 */
#include "app/common/ui/first_paint.h"
#include "tests/support/test_application.h"

#include <QPaintEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using Lumora::Testing::EnsureApplication;
using Lumora::Testing::ProcessEventsUntil;
using Vesk::RunAfterFirstPaint;

namespace {

// Counts its paints.
class TCountingWidget final : public QWidget {
public:
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++Paints; }
};

TEST(RunAfterFirstPaintTest, RunsOnceAfterTheWindowWasPainted) {
    EnsureApplication();
    TCountingWidget window;
    window.resize(120, 80);
    int runs = 0;
    // Starts at -1 so that "did not run" differs from "ran after zero paints".
    int paintsWhenRun = -1;
    RunAfterFirstPaint(window, [&] {
        ++runs;
        paintsWhenRun = window.Paints;
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "not before the window is shown";

    window.show();
    EXPECT_EQ(runs, 0) << "from the event loop, not from show()";
    ASSERT_TRUE(ProcessEventsUntil([&] { return runs > 0; }));
    EXPECT_GE(paintsWhenRun, 1);

    window.hide();
    window.show();
    window.repaint();
    // The condition is never true, so events are pumped for the whole limit and a second run would
    // have time to show up.
    ProcessEventsUntil([] { return false; }, 100);
    EXPECT_EQ(runs, 1);

    // Asked for a window already on screen, it runs at the next turn of the event loop.
    RunAfterFirstPaint(window, [&] { ++runs; });
    ASSERT_TRUE(ProcessEventsUntil([&] { return runs == 2; }));
}

TEST(RunAfterFirstPaintTest, AWindowGoneBeforeItWasShownNeverRunsIt) {
    EnsureApplication();
    bool ran = false;
    {
        QWidget window;
        RunAfterFirstPaint(window, [&] { ran = true; });
    }
    auto shown = std::make_unique<QWidget>();
    RunAfterFirstPaint(*shown, [&] { ran = true; });
    // Shown but destroyed before events are processed, so the callback is still waiting when its
    // window goes.
    shown->show();
    shown.reset();
    ProcessEventsUntil([] { return false; }, 100);
    EXPECT_FALSE(ran);
}

} // namespace
