#include "app/common/settings/settings_lock.h"

#include "app/common/files/errors.h"
#include "lumora/core/base/format.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Vesk {

namespace {

const QString MutexPrefix = QStringLiteral("Global\\");

QString FullPath(const QString& fileName) {
    return QFileInfo(fileName).absoluteFilePath();
}

// Kind comes from code, but the lock file's name must stay one plain name in the settings folder.
QString SafeFileName(const QString& name) {
    QString safe = name;
    for (QChar& c : safe)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
              c == u'-' || c == u'_'))
            c = u'_';
    return safe;
}

struct THeldLock {
    QString Path;
    std::thread::id Owner;
    int OuterFd; // the descriptor that took the lock; nested ones are duplicates of it
};

std::mutex& HeldLocksMutex() {
    static std::mutex mutex;
    return mutex;
}

// Locks this process holds, by descriptor.
std::map<int, THeldLock>& HeldLocks() {
    static std::map<int, THeldLock> locks;
    return locks;
}

} // namespace

QString FileMutexName(const QString& fileName, const QString& kind) {
    // The invariant (C) locale's upper-casing, so that the name does not depend on the user's language.
    const QString upper = QLocale::c().toUpper(FullPath(fileName));
    const QByteArray digest = QCryptographicHash::hash(upper.toUtf8(), QCryptographicHash::Sha256).toHex();
    return MutexPrefix + QStringLiteral("Quorvel.Vesk.") + kind + u'.' + QString::fromLatin1(digest);
}

QString FileMutexPath(const QString& fileName, const QString& kind) {
    const QString name = FileMutexName(fileName, kind).mid(MutexPrefix.size());
    return QFileInfo(FullPath(fileName)).dir().filePath(SafeFileName(name) + QStringLiteral(".lock"));
}

TLockHandle CreateFileMutex(const QString& fileName, const QString& kind) {
    const QString path = FileMutexPath(fileName, kind);
    const QString folder = QFileInfo(path).path();
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
        throw EOSError(Lumora::FormatText(QStringLiteral("Cannot create the folder \"%s\""), {folder}), ENOENT);
    const QByteArray native = QFile::encodeName(path);
    // No links followed: a planted link must not make us create or lock some other file.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        RaiseLastOSError(errno, path + QStringLiteral(": "));
    struct stat info {};
    const int error = ::fstat(fd, &info) != 0 ? errno : (S_ISREG(info.st_mode) ? 0 : EINVAL);
    if (error != 0) {
        ::close(fd);
        RaiseLastOSError(error, path + QStringLiteral(": "));
    }
    return fd;
}

TLockHandle LockSettingsFile(const QString& fileName) {
    const QString path = FileMutexPath(fileName, QStringLiteral("Settings"));
    {
        // The thread that holds the lock may take it again, as with a mutex: a second descriptor of the same
        // open file shares the lock instead of waiting for itself.
        std::lock_guard guard(HeldLocksMutex());
        for (const auto& [fd, held] : HeldLocks()) {
            if (held.Path == path && held.Owner == std::this_thread::get_id()) {
                const int nested = ::fcntl(held.OuterFd, F_DUPFD_CLOEXEC, 0);
                if (nested < 0)
                    RaiseLastOSError(errno);
                HeldLocks()[nested] = THeldLock{path, held.Owner, held.OuterFd};
                return nested;
            }
        }
    }
    const TLockHandle handle = CreateFileMutex(fileName, QStringLiteral("Settings"));
    // flock has no timed wait; polling keeps this on the calling thread without signals. A holder that
    // died has its lock dropped by the kernel, so an abandoned lock is simply acquired.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SettingsLockTimeoutMs);
    for (;;) {
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0) {
            std::lock_guard guard(HeldLocksMutex());
            HeldLocks()[handle] = THeldLock{path, std::this_thread::get_id(), handle};
            return handle;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK) {
            ::close(handle);
            RaiseLastOSError(error);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(handle);
            throw EInOutError(QStringLiteral("Quorvel.Vesk: Die Einstellungsdatei wird gerade verwendet."));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void UnlockSettingsFile(TLockHandle handle) {
    if (handle == NullLockHandle)
        return;
    bool nested = false;
    {
        std::lock_guard guard(HeldLocksMutex());
        const auto it = HeldLocks().find(handle);
        if (it != HeldLocks().end()) {
            nested = it->second.OuterFd != handle;
            HeldLocks().erase(it);
        }
    }
    // Unlocking a nested descriptor would free the outer holder too; closing it alone keeps the lock.
    if (!nested)
        ::flock(handle, LOCK_UN);
    ::close(handle);
}

} // namespace Vesk
