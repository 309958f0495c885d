#include "app/editor/document/recovery_lock.h"

#include "app/common/files/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vesk {

namespace {

const QString LockSuffix = QStringLiteral(".lock");

int OpenLockFile(const QString& fileName, int createFlags) {
    const QByteArray path = QFile::encodeName(fileName);
    int fd;
    do
        fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | createFlags, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool TryLock(int fd) {
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result < 0 && errno == EINTR);
    return result == 0;
}

} // namespace

TVeskRecoveryLock::~TVeskRecoveryLock() {
    // Deleted while still held, so that nobody takes a lock on a file that is about to go.
    ::unlink(QFile::encodeName(FFileName).constData());
    ::close(FFd);
}

std::unique_ptr<TVeskRecoveryLock> TVeskRecoveryLock::Create(const QString& lockFileName) {
    // Locked under a name of its own first and only then linked to its real name, so that no other editor
    // can take the lock in the moment between creating the file and locking it.
    const QString building = lockFileName + QStringLiteral(".new");
    const QByteArray buildingPath = QFile::encodeName(building);
    const int fd = OpenLockFile(building, O_CREAT | O_EXCL);
    if (fd < 0)
        RaiseLastOSError(errno, building + QStringLiteral(": "));
    const bool linked =
        TryLock(fd) && ::link(buildingPath.constData(), QFile::encodeName(lockFileName).constData()) == 0;
    const int error = errno;
    ::unlink(buildingPath.constData());
    if (!linked) {
        ::close(fd);
        RaiseLastOSError(error, lockFileName + QStringLiteral(": "));
    }
    return std::unique_ptr<TVeskRecoveryLock>(new TVeskRecoveryLock(lockFileName, fd));
}

std::unique_ptr<TVeskRecoveryLock> TVeskRecoveryLock::TryTake(const QString& lockFileName) {
    const int fd = OpenLockFile(lockFileName, O_CREAT);
    if (fd < 0)
        return nullptr;
    if (!TryLock(fd)) {
        ::close(fd);
        return nullptr;
    }
    // The holder may have deleted the file between our open and our lock: then the lock is on a file that
    // no longer has the name, and another editor may already hold a new one under it.
    struct stat opened {
    }, named{};
    if (::fstat(fd, &opened) != 0 || ::lstat(QFile::encodeName(lockFileName).constData(), &named) != 0 ||
        opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TVeskRecoveryLock>(new TVeskRecoveryLock(lockFileName, fd));
}

QString RecoveryLockFileName(const QString& recoveryFileName) {
    return recoveryFileName + LockSuffix;
}

QString NewRecoveryFileName(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("Editor-") + QUuid::createUuid().toString(QUuid::WithBraces).toUpper() +
                                 QStringLiteral(".json"));
}

QStringList ListRecoveryFiles(const QString& folder) {
    QStringList files;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QStringLiteral("Editor-*.json")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted))
        files << dir.filePath(name);
    return files;
}

void RemoveOrphanedLockFiles(const QString& folder) {
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("Editor-*.json") + LockSuffix},
                                             QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        const QString recovery = dir.filePath(name.chopped(LockSuffix.size()));
        if (!QFileInfo::exists(recovery))
            TVeskRecoveryLock::TryTake(dir.filePath(name)); // deleted as the taken lock goes
    }
}

} // namespace Vesk
