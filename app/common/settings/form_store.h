#pragma once

#include <QRect>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace Vesk {

class TIniFile;

// One monitor as the window placement sees it. Geometry in device-independent pixels.
struct TVeskMonitor {
    QString DeviceName;
    QString DeviceID;
    QRect Bounds;
    QRect WorkArea;
    int PixelsPerInch = 96; // 0: the monitor reports none
    bool Primary = false;
};

// Where monitors come from; the default asks the running application's screens.
class IMonitorSource {
public:
    virtual ~IMonitorSource() = default;
    virtual std::vector<TVeskMonitor> Monitors() const = 0;
};

// Replaces the monitor source (nullptr: back to the application's screens).
void SetMonitorSource(std::shared_ptr<IMonitorSource> source);
std::shared_ptr<IMonitorSource> MonitorSource();

struct TMonitorIdentity {
    QString DeviceName;
    QString DeviceID;
};

// Both empty for a missing monitor.
TMonitorIdentity MonitorIdentity(const std::optional<TVeskMonitor>& monitor);
// The primary monitor, else the first, else none.
std::optional<TVeskMonitor> PrimaryMonitor();
// By device ID (case-insensitive) when DeviceID is not empty, else by device name when that is not empty.
std::optional<TVeskMonitor> FindMonitor(const QString& deviceID, const QString& deviceName);
// The monitor that shares most area with Rect, else (Nearest) the one closest to it, else none.
std::optional<TVeskMonitor> MonitorFromRect(const QRect& rect, bool nearest);

// The window's normal-state rectangle in screen coordinates.
QRect GetRestoredBounds(const QWidget* form);
bool IsPlausibleRect(const QRect& rect);
QRect FitRectToWorkArea(const QRect& rect, const QRect& workArea, int minWidth, int minHeight);

// Room kept around a first window for the frame the window manager adds; before the window is shown its
// frame is not known.
inline constexpr int FirstPlacementFrameSide = 8;
inline constexpr int FirstPlacementFrameTop = 36;
// The placement of a window that has none stored: the client size it asks for, shrunk so that it and its
// frame fit the primary monitor's work area, centred on it. The minimum size shrinks with it on a small
// screen. Nothing changes without a monitor.
void PlaceFirstWindow(QWidget* form, const QSize& clientSize);

// Writes the placement keys of Form into Section.
void SaveFormPlacement(const QWidget* form, TIniFile* ini, const QString& section);
// Applies a stored placement to Form before it is shown; errors go to the debugger output.
void RestoreFormPlacement(QWidget* form, const TIniFile* ini, const QString& section, bool restoreState);

} // namespace Vesk
