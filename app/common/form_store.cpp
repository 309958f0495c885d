/*
 * Answers the window placement calls without reading or changing a window, a screen or an ini
 * file. Saving and restoring do nothing, monitor lookups come back empty and no rectangle counts
 * as plausible. FitRectToWorkArea returns its rectangle unchanged, whatever the work area.
 */
#include "app/common/form_store.h"

#include "app/common/ini_file.h"

namespace Vesk {

void SetMonitorSource(std::shared_ptr<IMonitorSource>) {}
std::shared_ptr<IMonitorSource> MonitorSource() {
    return nullptr;
}
TMonitorIdentity MonitorIdentity(const std::optional<TVeskMonitor>&) {
    return {};
}
std::optional<TVeskMonitor> PrimaryMonitor() {
    return std::nullopt;
}
std::optional<TVeskMonitor> FindMonitor(const QString&, const QString&) {
    return std::nullopt;
}
std::optional<TVeskMonitor> MonitorFromRect(const QRect&, bool) {
    return std::nullopt;
}
QRect GetRestoredBounds(const QWidget*) {
    return {};
}
bool IsPlausibleRect(const QRect&) {
    return false;
}
QRect FitRectToWorkArea(const QRect& rect, const QRect&, int, int) {
    return rect;
}
void SaveFormPlacement(const QWidget*, TIniFile*, const QString&) {}
void RestoreFormPlacement(QWidget*, const TIniFile*, const QString&, bool) {}

} // namespace Vesk
