/*
 * Stores a window's normal rectangle, maximized flag and monitor in an ini section and later puts
 * the window back, also when the screens have changed since. SaveFormPlacement and ApplyPlacement
 * share the keys below, so a change to one side needs the other. Restoring picks a monitor, scales
 * and shifts the stored rectangle, then fits it into the work area. Screen lookups go through one
 * shared IMonitorSource that SetMonitorSource can replace. PlaceFirstWindow needs no stored values
 * and centers a window on the primary monitor.
 */
#include "app/common/settings/form_store.h"

#include "app/common/settings/ini_file.h"
#include "lumora/core/base/debug_log.h"
#include "lumora/core/base/mul_div.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace Vesk {

using Lumora::MulDiv;

namespace {

const QString KeyLeft = QStringLiteral("Left");
const QString KeyTop = QStringLiteral("Top");
const QString KeyRight = QStringLiteral("Right");
const QString KeyBottom = QStringLiteral("Bottom");
const QString KeyWindowState = QStringLiteral("WindowState");
const QString KeyDpi = QStringLiteral("DPI");
const QString KeyMonitorId = QStringLiteral("MonitorID");
const QString KeyMonitorDevice = QStringLiteral("MonitorDevice");
const QString KeyWorkLeft = QStringLiteral("WorkLeft");
const QString KeyWorkTop = QStringLiteral("WorkTop");
const QString KeyCoordinatesVersion = QStringLiteral("CoordinatesVersion");

// Version 2 marks edges in screen coordinates; a file without the key is read as version 1.
constexpr int CoordinatesVersion = 2;
constexpr int WindowStateMaximized = 2;
constexpr int DefaultDpi = 96;

// The application's screens. Qt geometry is in device-independent pixels and Qt scales them itself,
// so every screen counts as 96 pixels per inch here; scaling by the real density would scale twice.
class TQtMonitorSource : public IMonitorSource {
public:
    // Without a running QGuiApplication the list is empty, which the lookups below report as no
    // monitor.
    std::vector<TVeskMonitor> Monitors() const override {
        std::vector<TVeskMonitor> monitors;
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return monitors;
        const QScreen* primary = QGuiApplication::primaryScreen();
        for (const QScreen* screen : QGuiApplication::screens()) {
            TVeskMonitor monitor;
            monitor.DeviceName = screen->name();
            const QStringList id = {screen->manufacturer(), screen->model(), screen->serialNumber()};
            // Tested without the separators: three empty parts joined with them would give "||",
            // and all screens without data would then share that ID.
            if (!id.join(QString()).trimmed().isEmpty())
                monitor.DeviceID = id.join(u'|');
            monitor.Bounds = screen->geometry();
            monitor.WorkArea = screen->availableGeometry();
            monitor.PixelsPerInch = DefaultDpi;
            monitor.Primary = screen == primary;
            monitors.push_back(monitor);
        }
        return monitors;
    }
};

std::mutex& SourceMutex() {
    static std::mutex mutex;
    return mutex;
}

// Callers must hold SourceMutex while they use the returned reference.
std::shared_ptr<IMonitorSource>& SourceSlot() {
    static std::shared_ptr<IMonitorSource> source;
    return source;
}

// Windows rectangles have exclusive right and bottom edges.
int64_t RightOf(const QRect& rect) {
    // QRect::right() would give one less: x 100 and width 800 end at 900 here, at 899 there.
    return int64_t(rect.x()) + rect.width();
}

int64_t BottomOf(const QRect& rect) {
    return int64_t(rect.y()) + rect.height();
}

// Takes 64-bit edges so that the subtractions cannot overflow on any int read from a file. An
// empty or reversed rectangle fails, since width and height must be at least 1.
bool PlausibleEdges(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const int64_t width = right - left;
    const int64_t height = bottom - top;
    return std::abs(left) <= 1000000 && std::abs(top) <= 1000000 && width > 0 && width <= 100000 && height > 0 &&
           height <= 100000;
}

// Squared gap between two rectangles, 0 when they touch or overlap. Gaps of 100 across and 50 down
// give 10000 + 2500 = 12500; no root is needed just to compare.
int64_t Distance(const QRect& a, const QRect& b) {
    const int64_t dx = std::max<int64_t>({0, int64_t(b.x()) - RightOf(a), int64_t(a.x()) - RightOf(b)});
    const int64_t dy = std::max<int64_t>({0, int64_t(b.y()) - BottomOf(a), int64_t(a.y()) - BottomOf(b)});
    return dx * dx + dy * dy;
}

int64_t Overlap(const QRect& a, const QRect& b) {
    const int64_t w = std::min(RightOf(a), RightOf(b)) - std::max<int64_t>(a.x(), b.x());
    const int64_t h = std::min(BottomOf(a), BottomOf(b)) - std::max<int64_t>(a.y(), b.y());
    // Both sides are tested, because two negative values would multiply to a positive area.
    return w > 0 && h > 0 ? w * h : 0;
}

void ApplyPlacement(QWidget* form, const TIniFile& ini, const QString& section, bool restoreState) {
    if (!ini.ValueExists(section, KeyLeft) || !ini.ValueExists(section, KeyTop) ||
        !ini.ValueExists(section, KeyRight) || !ini.ValueExists(section, KeyBottom))
        return;
    int left = ini.ReadInteger(section, KeyLeft, 0);
    int top = ini.ReadInteger(section, KeyTop, 0);
    const int right = ini.ReadInteger(section, KeyRight, 0);
    const int bottom = ini.ReadInteger(section, KeyBottom, 0);
    // Must come before the int subtractions below, which these bounds keep from overflowing.
    if (!PlausibleEdges(left, top, right, bottom))
        return;
    const int storedWidth = right - left;
    const int storedHeight = bottom - top;

    const int windowState = ini.ReadInteger(section, KeyWindowState, 0);
    // Values outside 48 to 960 count as 96, which also keeps a zero divisor out of MulDiv.
    int dpi = ini.ReadInteger(section, KeyDpi, DefaultDpi);
    if (dpi < 48 || dpi > 960)
        dpi = DefaultDpi;

    const QString monitorId = ini.ReadString(section, KeyMonitorId, QString());
    const QString monitorDevice = ini.ReadString(section, KeyMonitorDevice, QString());
    // A file that names a monitor is matched by that name alone. If that monitor is gone, the
    // rectangle is not used to find another one; the window goes to the primary monitor. Only a
    // file without a name is matched by overlap.
    std::optional<TVeskMonitor> monitor;
    if (!monitorId.isEmpty() || !monitorDevice.isEmpty())
        monitor = FindMonitor(monitorId, monitorDevice);
    else
        monitor = MonitorFromRect(QRect(left, top, storedWidth, storedHeight), false);
    bool fellBack = false;
    if (!monitor) {
        monitor = PrimaryMonitor();
        fellBack = true;
    }
    if (!monitor || monitor->WorkArea.isEmpty())
        return;
    const QRect work = monitor->WorkArea;
    int target = monitor->PixelsPerInch;
    if (target <= 0)
        target = form->logicalDpiX() > 0 ? form->logicalDpiX() : DefaultDpi;

    // Older files stored the rectangle relative to the work area's corner.
    if (ini.ReadInteger(section, KeyCoordinatesVersion, 1) < CoordinatesVersion) {
        // With the monitor at 0 and its work area starting at 60, a stored left of 100 becomes
        // 160.
        left += work.x() - monitor->Bounds.x();
        top += work.y() - monitor->Bounds.y();
    }
    // A width of 1200 saved at 144 DPI becomes 1200 * 96 / 144 = 800 on a target of 96.
    const int width = MulDiv(storedWidth, target, dpi);
    const int height = MulDiv(storedHeight, target, dpi);
    if (fellBack) {
        // The stored position belongs to another monitor, so the window is centered. The min keeps
        // the offset from going negative when the window is wider than the work area.
        left = work.x() + (work.width() - std::min(width, work.width())) / 2;
        top = work.y() + (work.height() - std::min(height, work.height())) / 2;
    } else if (ini.ValueExists(section, KeyWorkLeft) && ini.ValueExists(section, KeyWorkTop)) {
        // Keeps the distance to the work area's corner even if the monitor or a taskbar has moved.
        // Left 210 with WorkLeft 60 at 144 DPI is a distance of 150, scaled to 100 and added to
        // the present corner.
        left = work.x() + MulDiv(left - ini.ReadInteger(section, KeyWorkLeft, 0), target, dpi);
        top = work.y() + MulDiv(top - ini.ReadInteger(section, KeyWorkTop, 0), target, dpi);
    }

    const Qt::WindowStates formerState = form->windowState();
    // The normal state comes first so that the geometry below applies to the normal window, not to
    // a maximized one.
    form->setWindowState(Qt::WindowNoState);
    // Qt rescales widgets to the screen's density itself, so there is nothing to rescale here.
    if (work.width() < form->minimumWidth())
        form->setMinimumWidth(work.width());
    // Qt does not size a widget below its minimum, so a minimum larger than the work area would
    // undo the fitting.
    if (work.height() < form->minimumHeight())
        form->setMinimumHeight(work.height());
    form->setGeometry(
        FitRectToWorkArea(QRect(left, top, width, height), work, form->minimumWidth(), form->minimumHeight()));
    // Without restoreState the window keeps the state it had before the call; with it, only the
    // maximized state is brought back.
    if (!restoreState)
        form->setWindowState(formerState);
    else if (windowState == WindowStateMaximized)
        form->setWindowState(Qt::WindowMaximized);
}

} // namespace

// Passing null makes the next MonitorSource call create the Qt source again.
void SetMonitorSource(std::shared_ptr<IMonitorSource> source) {
    std::lock_guard lock(SourceMutex());
    SourceSlot() = std::move(source);
}

std::shared_ptr<IMonitorSource> MonitorSource() {
    std::lock_guard lock(SourceMutex());
    if (!SourceSlot())
        SourceSlot() = std::make_shared<TQtMonitorSource>();
    // Returns a shared copy, so a source in use stays alive when another thread replaces it.
    return SourceSlot();
}

TMonitorIdentity MonitorIdentity(const std::optional<TVeskMonitor>& monitor) {
    if (!monitor)
        return {};
    return {monitor->DeviceName, monitor->DeviceID};
}

std::optional<TVeskMonitor> PrimaryMonitor() {
    const std::vector<TVeskMonitor> monitors = MonitorSource()->Monitors();
    for (const TVeskMonitor& monitor : monitors)
        if (monitor.Primary)
            return monitor;
    // If no screen is marked as primary, the first one stands in.
    if (!monitors.empty())
        return monitors.front();
    return std::nullopt;
}

// A given ID decides alone: the name is compared only when the ID is empty, not when the ID has no
// match.
std::optional<TVeskMonitor> FindMonitor(const QString& deviceID, const QString& deviceName) {
    const std::vector<TVeskMonitor> monitors = MonitorSource()->Monitors();
    if (!deviceID.isEmpty()) {
        for (const TVeskMonitor& monitor : monitors)
            if (monitor.DeviceID.compare(deviceID, Qt::CaseInsensitive) == 0)
                return monitor;
    } else if (!deviceName.isEmpty()) {
        for (const TVeskMonitor& monitor : monitors)
            if (monitor.DeviceName.compare(deviceName, Qt::CaseInsensitive) == 0)
                return monitor;
    }
    return std::nullopt;
}

// Picks the monitor with the largest shared area; on a tie the earlier one stays. Without any
// overlap the result is empty, unless nearest asks for the closest monitor.
std::optional<TVeskMonitor> MonitorFromRect(const QRect& rect, bool nearest) {
    const std::vector<TVeskMonitor> monitors = MonitorSource()->Monitors();
    const TVeskMonitor* best = nullptr;
    int64_t bestOverlap = 0;
    for (const TVeskMonitor& monitor : monitors) {
        const int64_t overlap = Overlap(rect, monitor.Bounds);
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = &monitor;
        }
    }
    if (!best && nearest) {
        int64_t bestDistance = std::numeric_limits<int64_t>::max();
        for (const TVeskMonitor& monitor : monitors) {
            const int64_t distance = Distance(rect, monitor.Bounds);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = &monitor;
            }
        }
    }
    if (!best)
        return std::nullopt;
    // Copies the entry, since best points into the local list.
    return *best;
}

QRect GetRestoredBounds(const QWidget* form) {
    if (form->isMinimized() || form->isMaximized() || form->isFullScreen()) {
        // Qt keeps the normal rectangle in screen coordinates already.
        const QRect normal = form->normalGeometry();
        // An invalid normal rectangle falls through to the current geometry.
        if (normal.isValid())
            return normal;
    }
    return form->geometry();
}

bool IsPlausibleRect(const QRect& rect) {
    return PlausibleEdges(rect.x(), rect.y(), RightOf(rect), BottomOf(rect));
}

// Size is settled before position, because the position limits depend on it. In a work area from 0
// to 1920, a window at 1800 with width 400 moves to 1520. The floor of 100 by 80 gives way to a
// smaller work area, which also keeps each lower clamp limit at or below the upper one.
QRect FitRectToWorkArea(const QRect& rect, const QRect& workArea, int minWidth, int minHeight) {
    const int minimumWidth = std::max(minWidth, 100);
    const int minimumHeight = std::max(minHeight, 80);
    const int width = std::clamp(rect.width(), std::min(workArea.width(), minimumWidth), workArea.width());
    const int height = std::clamp(rect.height(), std::min(workArea.height(), minimumHeight), workArea.height());
    const int left = std::clamp(rect.x(), workArea.x(), workArea.x() + workArea.width() - width);
    const int top = std::clamp(rect.y(), workArea.y(), workArea.y() + workArea.height() - height);
    return QRect(left, top, width, height);
}

void PlaceFirstWindow(QWidget* form, const QSize& clientSize) {
    const std::optional<TVeskMonitor> monitor = PrimaryMonitor();
    if (!form || !monitor || monitor->WorkArea.isEmpty())
        return;
    const QRect work = monitor->WorkArea;
    // Sets aside room for the window frame, since the size given is that of the client area only.
    const QRect room = work.adjusted(FirstPlacementFrameSide, FirstPlacementFrameTop, -FirstPlacementFrameSide,
                                     -FirstPlacementFrameSide);
    if (room.width() <= 0 || room.height() <= 0)
        return;
    const QSize size = clientSize.boundedTo(room.size());
    // Lowered before the resize, or a larger minimum would override the reduced size.
    form->setMinimumSize(form->minimumSize().boundedTo(size));
    form->resize(size);
    // move() places the frame's corner.
    const int frameWidth = size.width() + 2 * FirstPlacementFrameSide;
    const int frameHeight = size.height() + FirstPlacementFrameTop + FirstPlacementFrameSide;
    form->move(work.x() + (work.width() - frameWidth) / 2, work.y() + (work.height() - frameHeight) / 2);
}

// Writes nothing for a window that has no native handle yet or whose rectangle is implausible, so
// earlier values stay. The values go into ini only; UpdateFile is not called here.
void SaveFormPlacement(const QWidget* form, TIniFile* ini, const QString& section) {
    if (!form || !ini || !form->windowHandle())
        return;
    const QRect bounds = GetRestoredBounds(form);
    if (!IsPlausibleRect(bounds))
        return;
    // Looks at the current geometry, not the normal one, as a maximized window may fill a
    // different screen.
    const std::optional<TVeskMonitor> monitor = MonitorFromRect(form->geometry(), true);
    if (!monitor)
        return;
    // Qt keeps the maximized flag while a window that was maximized is minimized.
    const bool maximized = form->windowState().testFlag(Qt::WindowMaximized);
    const int dpi = monitor->PixelsPerInch > 0 ? monitor->PixelsPerInch : form->logicalDpiX();
    const TMonitorIdentity identity = MonitorIdentity(monitor);
    ini->WriteInteger(section, KeyLeft, bounds.x());
    ini->WriteInteger(section, KeyTop, bounds.y());
    ini->WriteInteger(section, KeyRight, int(RightOf(bounds)));
    ini->WriteInteger(section, KeyBottom, int(BottomOf(bounds)));
    ini->WriteInteger(section, KeyWindowState, maximized ? WindowStateMaximized : 0);
    ini->WriteInteger(section, KeyDpi, dpi);
    ini->WriteString(section, KeyMonitorId, identity.DeviceID);
    ini->WriteString(section, KeyMonitorDevice, identity.DeviceName);
    ini->WriteInteger(section, KeyWorkLeft, monitor->WorkArea.x());
    ini->WriteInteger(section, KeyWorkTop, monitor->WorkArea.y());
    ini->WriteInteger(section, KeyCoordinatesVersion, CoordinatesVersion);
}

// A failure is logged and not passed on, so a bad section cannot keep the window from opening;
// changes made before the failure remain.
void RestoreFormPlacement(QWidget* form, const TIniFile* ini, const QString& section, bool restoreState) {
    if (!form || !ini)
        return;
    try {
        ApplyPlacement(form, *ini, section, restoreState);
    } catch (const std::exception& e) {
        Lumora::DebugLog(QStringLiteral("FormStore"), QString::fromUtf8(e.what()));
    }
}

} // namespace Vesk
