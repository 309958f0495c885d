/*
 * Flips the caller's flag before each callback, on entry and on exit, so the callback already
 * reads the new state; after an inner guard ends it still reads busy.
 */
#include "app/common/document/busy_guard.h"

#include <QApplication>

namespace Vesk {

TVeskBusyGuard::TVeskBusyGuard(bool& busy, std::function<void()> changed, bool hourglass)
    : FBusy(busy), FWasBusy(busy), FChanged(std::move(changed)), FHourglass(hourglass) {
    FBusy = true;
    if (FHourglass)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    if (FChanged)
        FChanged();
}

TVeskBusyGuard::~TVeskBusyGuard() {
    if (FHourglass)
        QApplication::restoreOverrideCursor();
    FBusy = FWasBusy;
    if (FChanged)
        FChanged();
}

} // namespace Vesk
