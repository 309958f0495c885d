#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace Vesk {

// The lock file beside a recovery file marks its editor as running: the editor holds an exclusive kernel
// lock (flock) on it for its whole life, and the kernel drops that lock when the process ends in any way,
// also by SIGKILL. A recovery file whose lock can be taken therefore belongs to an editor that has ended.
//
// The kernel does not delete a lock file when its holder dies, so a held lock deletes its file while it
// still holds the lock, just before it lets go; a lock file left by a killed editor is deleted by whoever
// takes it next.
class TVeskRecoveryLock {
public:
    ~TVeskRecoveryLock();
    TVeskRecoveryLock(const TVeskRecoveryLock&) = delete;
    TVeskRecoveryLock& operator=(const TVeskRecoveryLock&) = delete;

    // This editor's own lock file: created (it must not exist; mode 0600) already locked.
    // Raises EOSError when either fails.
    static std::unique_ptr<TVeskRecoveryLock> Create(const QString& lockFileName);
    // The lock of another editor's file, opened or created: null while that editor still holds it (or the
    // file cannot be opened).
    static std::unique_ptr<TVeskRecoveryLock> TryTake(const QString& lockFileName);

    const QString& FileName() const { return FFileName; }

private:
    TVeskRecoveryLock(QString fileName, int fd) : FFileName(std::move(fileName)), FFd(fd) {}

    QString FFileName;
    int FFd;
};

// The lock file of a recovery file: its name followed by ".lock".
QString RecoveryLockFileName(const QString& recoveryFileName);

// A new recovery file name for this editor in folder: "Editor-" + a new GUID in braces, upper case, +
// ".json".
QString NewRecoveryFileName(const QString& folder);

// The recovery files directly in folder ("Editor-*.json"), in the folder listing's order.
QStringList ListRecoveryFiles(const QString& folder);

// Deletes the lock files in folder that belong to no recovery file and that no running editor holds: those
// of editors killed before their first recovery snapshot.
void RemoveOrphanedLockFiles(const QString& folder);

} // namespace Vesk
