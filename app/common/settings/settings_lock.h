#pragma once

#include <QString>

namespace Vesk {

// A held cross-process lock: the descriptor of its lock file. -1 is the null handle.
using TLockHandle = int;
inline constexpr TLockHandle NullLockHandle = -1;

inline constexpr int SettingsLockTimeoutMs = 5000;

// "Global\Quorvel.Vesk." + Kind + "." + the SHA-256 (lower-case hex) of the UTF-8 upper-cased full path.
QString FileMutexName(const QString& fileName, const QString& kind);
// The lock file standing for that name: beside the file, named after the name's part after "Global\".
QString FileMutexPath(const QString& fileName, const QString& kind);

// Opens (creating it and its folder when missing) the lock file of FileName and Kind, not locked yet.
// Raises EOSError when the system refuses.
TLockHandle CreateFileMutex(const QString& fileName, const QString& kind);
// CreateFileMutex with the kind "Settings", then waits at most 5000 ms for the lock. A holder that died
// counts as gone. Raises EInOutError "Quorvel.Vesk: Die Einstellungsdatei wird gerade verwendet." on
// time-out, EOSError when the wait itself fails.
TLockHandle LockSettingsFile(const QString& fileName);
// Releases the lock and closes the handle; the null handle is ignored.
void UnlockSettingsFile(TLockHandle handle);

// Holds the settings lock of a file for its lifetime.
class TSettingsLock {
public:
    explicit TSettingsLock(const QString& fileName) : FHandle(LockSettingsFile(fileName)) {}
    ~TSettingsLock() { UnlockSettingsFile(FHandle); }
    TSettingsLock(const TSettingsLock&) = delete;
    TSettingsLock& operator=(const TSettingsLock&) = delete;

private:
    TLockHandle FHandle;
};

} // namespace Vesk
