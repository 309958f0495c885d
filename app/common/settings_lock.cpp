/*
 * Implements the lock interface without locking: names and paths are empty, handles are
 * NullLockHandle, and unlocking does nothing.
 */
#include "app/common/settings_lock.h"

namespace Vesk {

QString FileMutexName(const QString&, const QString&) {
    return {};
}
QString FileMutexPath(const QString&, const QString&) {
    return {};
}
TLockHandle CreateFileMutex(const QString&, const QString&) {
    return NullLockHandle;
}
TLockHandle LockSettingsFile(const QString&) {
    return NullLockHandle;
}
void UnlockSettingsFile(TLockHandle) {}

} // namespace Vesk
