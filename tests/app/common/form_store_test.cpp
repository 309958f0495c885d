/*
 * Checks how a window's rectangle and state are saved to an INI file and brought back on monitors
 * that may have changed in place, density or number. The fixture installs a made-up monitor
 * source, and tests change its list before they place a form, so the results don't depend on the
 * real screens. Restore feeds hand-written INI text to a form, while the later tests save a shown
 * form and read the keys back. The expected rectangles follow from scaling between densities and
 * then fitting into the work area.
 */
#include "app/common/settings/form_store.h"
#include "app/common/settings/ini_file.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_application.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace Vesk;
using Lumora::Testing::EnsureApplication;

namespace {

// Hands out what List holds at the time of the call, so a test can swap the monitors between
// restores without installing a new source.
class TSyntheticMonitors : public IMonitorSource {
public:
    std::vector<TVeskMonitor> Monitors() const override { return List; }
    std::vector<TVeskMonitor> List;
};

// A: primary, 96 dpi, task bar along the top. B: to its right, 144 dpi, task bar along the top too.
TVeskMonitor MonitorA() {
    // The first rectangle is the whole screen, the second the work area: it starts 40 pixels down
    // and is 1040 instead of 1080 high.
    return {"\\\\.\\DISPLAY1", "MON-A", QRect(0, 0, 1920, 1080), QRect(0, 40, 1920, 1040), 96, true};
}

// The density is a parameter so that this monitor can come back at another scale than the one a
// rectangle was saved at.
TVeskMonitor MonitorB(int dpi) {
    return {"\\\\.\\DISPLAY2", "MON-B", QRect(1920, 0, 2560, 1440), QRect(1920, 40, 2560, 1400), dpi, false};
}

class FormStoreTest : public ::testing::Test {
protected:
    // The application must exist before a widget is created, and the source must be in place
    // before a form is placed or restored.
    void SetUp() override {
        EnsureApplication();
        FMonitors = std::make_shared<TSyntheticMonitors>();
        FMonitors->List = {MonitorA(), MonitorB(144)};
        SetMonitorSource(FMonitors);
    }
    void TearDown() override { SetMonitorSource(nullptr); }

    // Restores the INI text into a fresh form that starts at Designed; answers the form's rectangle.
    QRect Restore(const QString& ini, QWidget& form, bool restoreState = true) {
        TIniFile file;
        file.SetText("[Window.Viewer]\n" + ini);
        // The name differs in case from the section header above, so each restore also relies on a
        // section lookup that ignores case.
        RestoreFormPlacement(&form, &file, "window.viewer", restoreState);
        return form.geometry();
    }

    std::shared_ptr<TSyntheticMonitors> FMonitors;
    // Where the table-driven restores put the form first. Getting this rectangle back means the
    // stored placement was rejected.
    const QRect FDesigned{10, 20, 823, 652};
};

// A first window keeps the size it asks for where it fits, and shrinks with its frame into a small work area
// (a 1600 x 1000 screen at 2x scaling) instead of running off it.
TEST_F(FormStoreTest, TheFirstPlacementFitsThePrimaryWorkArea) {
    const struct {
        QRect Work;
        QRect Expected;
    } cases[] = {
        {QRect(0, 40, 1920, 1040), QRect(540, 212, 823, 652)},
        {QRect(0, 0, 800, 500), QRect(0, 0, 784, 456)},
        {QRect(100, 0, 700, 300), QRect(100, 0, 684, 256)},
    };
    for (const auto& c : cases) {
        // In the first case the frame adds 16 to the width and 44 to the height, and the framed
        // window is centred: x is (1920 - 839) / 2 = 540, rounded down, and y is 40 + (1040 - 696)
        // / 2 = 212. An area of 800 x 500 leaves 784 x 456 for the content.
        FMonitors->List = {{"\\\\.\\DISPLAY1", "MON", c.Work, c.Work, 96, true}};
        QWidget form;
        form.setMinimumSize(640, 400);
        PlaceFirstWindow(&form, QSize(823, 652));
        EXPECT_EQ(form.geometry(), c.Expected) << c.Work.width() << "x" << c.Work.height();
        // Before it is shown, the position is the frame's corner.
        const QSize frame(2 * FirstPlacementFrameSide, FirstPlacementFrameTop + FirstPlacementFrameSide);
        EXPECT_TRUE(c.Work.contains(QRect(form.pos(), form.size() + frame)));
        // In the 700 x 300 area the height is 256, below the minimum of 400 set above, so the
        // minimum has to give way or Qt would not let the form get that small.
        EXPECT_LE(form.minimumWidth(), form.width());
        EXPECT_LE(form.minimumHeight(), form.height());
    }
}

TEST_F(FormStoreTest, RestoreMapsTheRectangleToItsMonitor) {
    struct Case {
        const char* Name;
        std::vector<TVeskMonitor> Monitors;
        const char* Ini;
        QRect Expected;
    };
    // In the first case 1200 x 900 at 144 dpi becomes 800 x 600 at 96, and the offset of 300, 150
    // from the saved work area becomes 200, 100, which gives 1920 + 200 and 40 + 100. The ID
    // matches regardless of case. With no work area saved, the position is kept and the size alone
    // is scaled: 400 x 300 at 2000, 100 becomes 600 x 450 at the same corner.
    const Case cases[] = {
        {"saved at 144 dpi, restored at 96: two thirds, offset scaled alike",
         {MonitorA(), MonitorB(96)},
         "Left=2220\nTop=190\nRight=3420\nBottom=1090\nDPI=144\nMonitorID=mon-b\nMonitorDevice=x\nWorkLeft=1920\n"
         "WorkTop=40\nCoordinatesVersion=2\n",
         QRect(2120, 140, 800, 600)},
        {"monitor gone: stored size at the primary's density, centred in its work area",
         {MonitorA(), MonitorB(144)},
         "Left=2220\nTop=190\nRight=3420\nBottom=1090\nDPI=144\nMonitorID=MON-X\nMonitorDevice=\\\\.\\DISPLAY9\n"
         "WorkLeft=1920\nWorkTop=40\nCoordinatesVersion=2\n",
         QRect(560, 260, 800, 600)},
        {"found by device name when there is no ID",
         {MonitorA(), MonitorB(144)},
         "Left=0\nTop=0\nRight=400\nBottom=300\nDPI=96\nMonitorDevice=\\\\.\\display2\nCoordinatesVersion=2\n",
         QRect(1920, 40, 600, 450)},
        {"no identity: the monitor holding the rectangle",
         {MonitorA(), MonitorB(144)},
         "Left=2000\nTop=100\nRight=2400\nBottom=400\nDPI=96\nCoordinatesVersion=2\n",
         QRect(2000, 100, 600, 450)},
        {"50 pixels wide comes back 100 wide",
         {MonitorA()},
         "Left=100\nTop=100\nRight=150\nBottom=400\nMonitorID=MON-A\nWorkLeft=0\nWorkTop=40\nCoordinatesVersion=2\n",
         QRect(100, 100, 100, 300)},
        {"wider than the work area: as wide, flush left",
         {MonitorA()},
         "Left=-50\nTop=100\nRight=2950\nBottom=400\nMonitorID=MON-A\nCoordinatesVersion=2\n",
         QRect(0, 100, 1920, 300)},
        {"no coordinates version: shifted by the work area's offset",
         {MonitorA()},
         "Left=100\nTop=100\nRight=900\nBottom=700\nMonitorID=MON-A\n",
         QRect(100, 140, 800, 600)},
        {"coordinates version 2: not shifted",
         {MonitorA()},
         "Left=100\nTop=100\nRight=900\nBottom=700\nMonitorID=MON-A\nCoordinatesVersion=2\n",
         QRect(100, 100, 800, 600)},
        {"DPI 0 counts as 96",
         {MonitorA(), MonitorB(144)},
         "Left=2000\nTop=100\nRight=2800\nBottom=500\nDPI=0\nMonitorID=MON-B\nCoordinatesVersion=2\n",
         QRect(2000, 100, 1200, 600)},
        {"DPI 1200 counts as 96",
         {MonitorA(), MonitorB(144)},
         "Left=2000\nTop=100\nRight=2800\nBottom=500\nDPI=1200\nMonitorID=MON-B\nCoordinatesVersion=2\n",
         QRect(2000, 100, 1200, 600)},
        {"no Bottom: nothing changes", {MonitorA()}, "Left=100\nTop=100\nRight=900\n", FDesigned},
        {"right of left: nothing changes", {MonitorA()}, "Left=900\nTop=100\nRight=100\nBottom=700\n", FDesigned},
        {"far off: nothing changes", {MonitorA()}, "Left=1000001\nTop=0\nRight=1000100\nBottom=700\n", FDesigned},
        {"no monitors: nothing changes", {}, "Left=100\nTop=100\nRight=900\nBottom=700\n", FDesigned},
    };
    for (const Case& c : cases) {
        FMonitors->List = c.Monitors;
        QWidget form;
        form.setGeometry(FDesigned);
        EXPECT_EQ(Restore(c.Ini, form), c.Expected) << c.Name;
    }
}

TEST_F(FormStoreTest, MinimumSizeIsLoweredToAWorkAreaThatCannotHoldIt) {
    FMonitors->List = {MonitorA()};
    QWidget form;
    form.setMinimumSize(2000, 500);
    // The minimum of 2000 x 500 beats the stored 400 x 300, then the width is cut to 1920. That
    // wide, the left edge must move from 10 to 0, while 50 + 500 still fits and the top stays.
    EXPECT_EQ(Restore("Left=10\nTop=50\nRight=410\nBottom=350\nMonitorID=MON-A\nCoordinatesVersion=2\n", form),
              QRect(0, 50, 1920, 500));
    EXPECT_EQ(form.minimumWidth(), 1920);
    EXPECT_EQ(form.minimumHeight(), 500);
}

TEST_F(FormStoreTest, StoredMaximizedStateIsAppliedOnlyWhenAsked) {
    const QString ini = "Left=100\nTop=100\nRight=900\nBottom=700\nWindowState=2\nMonitorID=MON-A\n"
                        "CoordinatesVersion=2\n";
    QWidget restored;
    EXPECT_EQ(Restore(ini, restored, true), QRect(100, 100, 800, 600));
    EXPECT_TRUE(restored.windowState().testFlag(Qt::WindowMaximized));

    QWidget kept;
    // The stored value 2 stands for maximized, so a form that is still full screen afterwards
    // shows that the stored state was not applied.
    kept.setWindowState(Qt::WindowFullScreen);
    Restore(ini, kept, false);
    EXPECT_EQ(kept.windowState(), Qt::WindowFullScreen);
}

// The size comes first because the position limits depend on it: a width of 300 in an area of 1000
// allows a left edge of 700 at most. The size is raised to at least 100 x 80 and to the given
// minimum, then cut to the work area, which wins when it is smaller, as with 90 x 70.
TEST(FitRectToWorkAreaTest, ClampsSizeThenPosition) {
    struct Case {
        QRect Rect;
        QRect Work;
        int MinWidth, MinHeight;
        QRect Expected;
    };
    const Case cases[] = {
        {QRect(10, 10, 50, 40), QRect(0, 0, 1000, 800), 0, 0, QRect(10, 10, 100, 80)},
        {QRect(10, 10, 50, 40), QRect(0, 0, 1000, 800), 640, 400, QRect(10, 10, 640, 400)},
        {QRect(10, 10, 50, 40), QRect(0, 0, 90, 70), 640, 400, QRect(0, 0, 90, 70)},
        {QRect(900, 700, 300, 200), QRect(0, 0, 1000, 800), 0, 0, QRect(700, 600, 300, 200)},
        {QRect(-500, -500, 300, 200), QRect(100, 50, 1000, 800), 0, 0, QRect(100, 50, 300, 200)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitRectToWorkArea(c.Rect, c.Work, c.MinWidth, c.MinHeight), c.Expected) << c.Rect.x();
}

TEST_F(FormStoreTest, SavedPlacementRestoresTheSameWindow) {
    QWidget form;
    TIniFile ini;
    form.setGeometry(100, 120, 640, 480);
    SaveFormPlacement(&form, &ini, "Window.Viewer");
    EXPECT_TRUE(ini.ReadSections().isEmpty()) << "a form without a window saves nothing";

    form.show();
    form.setGeometry(100, 120, 640, 480);
    SaveFormPlacement(&form, &ini, "Window.Viewer");
    // The lists are compared in order, so a renamed, extra or moved key fails here.
    EXPECT_EQ(ini.ReadSection("Window.Viewer"),
              QStringList({"Left", "Top", "Right", "Bottom", "WindowState", "DPI", "MonitorID", "MonitorDevice",
                           "WorkLeft", "WorkTop", "CoordinatesVersion"}));
    // Right and Bottom are left + width and top + height: 100 + 640 and 120 + 480. QRect::right()
    // would give 739, and the window would come back a pixel narrower.
    EXPECT_EQ(ini.ReadInteger("Window.Viewer", "Right", 0), 740);
    EXPECT_EQ(ini.ReadInteger("Window.Viewer", "Bottom", 0), 600);
    EXPECT_EQ(ini.ReadInteger("Window.Viewer", "WindowState", -1), 0);
    EXPECT_EQ(ini.ReadString("Window.Viewer", "MonitorID", ""), "MON-A");
    EXPECT_EQ(ini.ReadInteger("Window.Viewer", "WorkTop", 0), 40);
    EXPECT_EQ(ini.ReadInteger("Window.Viewer", "CoordinatesVersion", 0), 2);

    QWidget again;
    RestoreFormPlacement(&again, &ini, "Window.Viewer", true);
    EXPECT_EQ(again.geometry(), QRect(100, 120, 640, 480));
    EXPECT_FALSE(again.isMaximized());
}

TEST_F(FormStoreTest, MaximizedWindowSavesItsNormalRectangle) {
    QWidget form;
    form.setGeometry(100, 120, 640, 480);
    form.show();
    form.setWindowState(Qt::WindowMaximized);
    TIniFile ini;
    // The normal rectangle must be saved along with the state, or the restored window would have
    // no earlier size to return to when it leaves the maximized state.
    SaveFormPlacement(&form, &ini, "W");
    EXPECT_EQ(ini.ReadInteger("W", "WindowState", 0), 2);
    EXPECT_EQ(ini.ReadInteger("W", "Left", 0), 100);
    EXPECT_EQ(ini.ReadInteger("W", "Right", 0), 740);

    // Minimized from maximized: restores to maximized, so it is saved as maximized.
    form.setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
    TIniFile minimized;
    SaveFormPlacement(&form, &minimized, "W");
    EXPECT_EQ(minimized.ReadInteger("W", "WindowState", 0), 2);
    EXPECT_EQ(minimized.ReadInteger("W", "Left", 0), 100);

    QWidget restored;
    RestoreFormPlacement(&restored, &ini, "W", true);
    EXPECT_TRUE(restored.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(restored.geometry(), QRect(100, 120, 640, 480));
}

} // namespace
