#include "app/common/files/atomic_write.h"

#include "app/common/files/errors.h"
#include "app/common/files/file_errors.h"
#include "lumora/core/base/format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Vesk {

using Lumora::FormatText;

void (*WriteAtomicBeforeRenameHook)() = nullptr;
int WriteAtomicLockWaitMs = DefaultWriteAtomicLockWaitMs;

namespace {

// Links are followed at most this often, as the kernel does.
constexpr int MaxSymbolicLinks = 40;
// The longest name a folder entry may have, in bytes.
constexpr qsizetype MaxNameBytes = 255;
// A GUID in braces: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
constexpr qsizetype GuidLength = 38;

const QString TemporaryPrefix = QStringLiteral(".quorvel-");
const QString TemporarySuffix = QStringLiteral(".tmp");
const QString BackupSuffix = QStringLiteral(".bak");
const char* const AclAttribute = "system.posix_acl_access";

[[noreturn]] void Fail(int errorCode, const QString& context, const QString& reason = QString()) {
    throw EOSError(context + (reason.isEmpty() ? SystemErrorReason(errorCode) : reason), errorCode);
}

// The file a path finally names: a chain of symbolic links is followed, also to a target that does not
// exist yet.
QString ResolveLinks(const QString& path) {
    QString resolved = path;
    for (int hops = 0; QFileInfo(resolved).isSymLink(); ++hops) {
        if (hops == MaxSymbolicLinks)
            Fail(ELOOP, FormatText(QStringLiteral("\"%s\": "), {path}));
        resolved = QDir::cleanPath(QFileInfo(resolved).symLinkTarget());
    }
    return resolved;
}

// The mode a file created now gets: what is left of rw-rw-rw- after the umask. Reading the umask means
// setting it; the editor creates no files on other threads meanwhile.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether name (in the folder, or a path with AT_FDCWD) still is the file open as fd.
bool NamesFile(int folderFd, const QByteArray& name, int fd) {
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(opened, named);
}

bool TryLock(int fd) {
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result < 0 && errno == EINTR);
    return result == 0;
}

// Waits for the exclusive lock of fd: another write in place of the same file holds it while it writes.
void LockTarget(int fd, const QString& context) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WriteAtomicLockWaitMs);
    while (!TryLock(fd)) {
        if (errno != EWOULDBLOCK)
            Fail(errno, context);
        if (std::chrono::steady_clock::now() >= deadline)
            Fail(EWOULDBLOCK, context,
                 FileErrorText(QStringLiteral("Messages"), QStringLiteral("FileBeingWritten"),
                               QStringLiteral("Die Datei wird gerade von einem anderen Programm gespeichert.")));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void WriteAll(int fd, const char* data, qsizetype size, off_t offset, const QString& context) {
    while (size > 0) {
        const ssize_t written =
            offset >= 0 ? ::pwrite(fd, data, size_t(size), offset) : ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, context);
        }
        data += written;
        size -= written;
        if (offset >= 0)
            offset += written;
    }
}

// The rename or the new name of a file is only durable once its folder is on disk. File systems that
// cannot flush a folder answer EINVAL; a folder the user may write but not read cannot be opened to flush.
void FlushFolder(const QString& folder, const QString& context) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        return;
    if (fd < 0)
        Fail(errno, context);
    const int flushed = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (flushed != 0 && error != EINVAL)
        Fail(error, context);
}

// A file of one write beside its target, created exclusively and locked for as long as it is open, so that
// the cleanup of another write never takes it for the leftover of a killed one. Removed (while still
// locked) on every way out unless it is kept.
class TLockedFile {
public:
    TLockedFile(const QString& folder, const QString& prefix, const QString& suffix, const QString& context) {
        for (int attempt = 0;; ++attempt) {
            FName = QDir(folder).filePath(prefix + QUuid::createUuid().toString(QUuid::WithBraces).toUpper() + suffix);
            FPath = QFile::encodeName(FName);
            FFd = ::open(FPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (FFd < 0) {
                const int error = errno;
                if (error == EEXIST && attempt < 8)
                    continue;
                // The temporary file is made first: a missing folder, or one that may not be written to,
                // shows here, and then the folder is at fault, not the file.
                if (error == EACCES || error == EPERM || error == EROFS)
                    Fail(error, context,
                         SystemErrorReason(error) + u' ' +
                             FileErrorFormat(QStringLiteral("Messages"), QStringLiteral("FolderNotWritable"),
                                             QStringLiteral("In den Ordner %0:s kann nicht geschrieben werden."),
                                             {Lumora::TFormatArg(folder)}));
                Fail(error, context, error == ENOENT ? SystemErrorReason(ENOTDIR) : QString());
            }
            // A cleanup may have taken the new file between its creation and the lock; then it goes, and
            // this write takes another name.
            if (TryLock(FFd) && NamesFile(AT_FDCWD, FPath, FFd))
                return;
            ::close(FFd);
            FFd = -1;
            if (attempt >= 8)
                Fail(EAGAIN, context);
        }
    }
    ~TLockedFile() {
        if (!FKept)
            ::unlink(FPath.constData());
        if (FFd >= 0)
            ::close(FFd);
    }
    TLockedFile(const TLockedFile&) = delete;
    TLockedFile& operator=(const TLockedFile&) = delete;

    int Fd() const { return FFd; }
    const QString& Name() const { return FName; }
    const QByteArray& Path() const { return FPath; }
    // Renamed to the target, or left as the only whole copy of the old content.
    void Keep() { FKept = true; }

private:
    QString FName;
    QByteArray FPath;
    int FFd = -1;
    bool FKept = false;
};

// The target as found before the write: open for writing (and reading, where allowed) when it is a
// regular file, which also proves that the user may write it.
struct TTarget {
    bool Exists = false;
    struct stat Status {};
    int Fd = -1;
    bool Readable = false;

    ~TTarget() {
        if (Fd >= 0)
            ::close(Fd);
    }
    bool Regular() const { return Exists && S_ISREG(Status.st_mode); }
};

void OpenTarget(const QByteArray& path, TTarget& target, const QString& context) {
    if (::stat(path.constData(), &target.Status) != 0) {
        if (errno != ENOENT)
            Fail(errno, context);
        return;
    }
    target.Exists = true;
    if (!target.Regular())
        return;
    // Opening never truncates; O_NONBLOCK keeps a file swapped for a FIFO meanwhile from blocking.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    target.Fd = ::open(path.constData(), O_RDWR | flags);
    target.Readable = target.Fd >= 0;
    if (target.Fd < 0 && errno == EACCES)
        target.Fd = ::open(path.constData(), O_WRONLY | flags);
    if (target.Fd < 0)
        Fail(errno, context);
    if (::fstat(target.Fd, &target.Status) != 0)
        Fail(errno, context);
}

// The extended attribute names of a file, or none where the file system keeps none.
std::vector<QByteArray> AttributeNames(int fd, const QString& context) {
    std::vector<char> buffer;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP)
                return {};
            Fail(errno, context);
        }
        buffer.resize(size_t(size));
        const ssize_t listed = ::flistxattr(fd, buffer.data(), buffer.size());
        if (listed >= 0) {
            buffer.resize(size_t(listed));
            break;
        }
        if (errno != ERANGE)
            Fail(errno, context);
    }
    std::vector<QByteArray> names;
    for (size_t start = 0; start < buffer.size();) {
        const QByteArray name(buffer.data() + start);
        start += size_t(name.size()) + 1;
        if (!name.isEmpty())
            names.push_back(name);
    }
    return names;
}

// The user's own attributes and the ACL must come along; the system's others (security labels and the like)
// are copied where the system lets the user.
bool MustCarry(const QByteArray& name) {
    return name.startsWith("user.") || name == AclAttribute;
}

void CopyAttribute(int from, int to, const QByteArray& name, const QString& context) {
    std::vector<char> value;
    for (;;) {
        const ssize_t size = ::fgetxattr(from, name.constData(), nullptr, 0);
        ssize_t got = size;
        if (size >= 0) {
            value.resize(size_t(size));
            got = ::fgetxattr(from, name.constData(), value.data(), value.size());
        }
        if (got >= 0) {
            value.resize(size_t(got));
            break;
        }
        if (errno == ERANGE)
            continue;
        if (MustCarry(name))
            Fail(errno, context);
        return;
    }
    if (::fsetxattr(to, name.constData(), value.data(), value.size(), 0) != 0 && MustCarry(name))
        Fail(errno, context);
}

// Gives the new file what the old one had: owner and group (where the user belongs to it), mode, ACL and
// extended attributes. When the group cannot be kept, the group's
// rights are not handed to the user's own group instead.
void CarryOver(const TTarget& old, int to, const QString& context) {
    const struct stat& from = old.Status;
    if (::fchown(to, from.st_uid, from.st_gid) != 0)
        ::fchown(to, uid_t(-1), from.st_gid);
    struct stat created {};
    if (::fstat(to, &created) != 0)
        Fail(errno, context);
    const bool groupKept = created.st_gid == from.st_gid;
    const std::vector<QByteArray> names = AttributeNames(old.Fd, context);
    // An ACL the new file took from the folder's default ACL is not the old file's.
    if (std::find(names.begin(), names.end(), QByteArray(AclAttribute)) == names.end() &&
        ::fremovexattr(to, AclAttribute) != 0 && errno != ENODATA && errno != ENOTSUP)
        Fail(errno, context);
    mode_t mode = from.st_mode & 07777;
    if (!groupKept)
        mode &= ~mode_t(S_IRWXG | S_ISGID);
    if (::fchmod(to, mode) != 0)
        Fail(errno, context);
    for (const QByteArray& name : names)
        CopyAttribute(old.Fd, to, name, context);
    // The ACL brought its group rights back; a mode without them masks them again.
    if (!groupKept && ::fchmod(to, mode) != 0)
        Fail(errno, context);
}

// The name-matching files in folder that no write holds any more: each is opened without following links,
// locked and, still being the file of that name, removed.
void RemoveUnheldFiles(const QString& folder, const std::function<bool(const QByteArray& name)>& matches) {
    DIR* const dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    const int folderFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!matches(name))
            continue;
        const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && TryLock(fd) && NamesFile(folderFd, name, fd))
            ::unlinkat(folderFd, name.constData(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// prefix + a GUID in braces with upper-case digits + suffix.
bool IsWriteFileName(const QByteArray& name, const QByteArray& prefix, const QByteArray& suffix) {
    if (name.size() != prefix.size() + GuidLength + suffix.size() || !name.startsWith(prefix) || !name.endsWith(suffix))
        return false;
    const QByteArray guid = name.mid(prefix.size(), GuidLength);
    for (qsizetype i = 0; i < GuidLength; ++i) {
        const char c = guid[i];
        const bool ok = i == 0                                    ? c == '{'
                        : i == GuidLength - 1                     ? c == '}'
                        : i == 9 || i == 14 || i == 19 || i == 24 ? c == '-'
                                                                  : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (!ok)
            return false;
    }
    return true;
}

// The copy of a hard-linked file's old content is named after the file, where the name leaves room.
QString BackupPrefix(const QString& title) {
    const QString named = u'.' + title + TemporaryPrefix;
    return QFile::encodeName(named).size() + GuidLength + BackupSuffix.size() <= MaxNameBytes ? named : TemporaryPrefix;
}

// A file with more than one name, or one of another user: the new bytes go into the file itself, so that every
// name sees them and the owner stays. A complete, flushed copy of the old content stands beside it until the
// new content is whole. Two such writes of one file at once would mix their texts and each would copy a half
// written file: each holds the file's lock from its copy to its last byte.
void WriteInPlace(const QString& target, const TTarget& old, const QByteArray& bytes, const QString& context) {
    if (!old.Readable)
        Fail(EACCES, context);
    LockTarget(old.Fd, context);
    const QString folder = QFileInfo(target).absolutePath();
    const QString prefix = BackupPrefix(QFileInfo(target).fileName());
    TLockedFile backup(folder, prefix, BackupSuffix, context);
    std::vector<char> buffer(1 << 20);
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(old.Fd, buffer.data(), buffer.size(), offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, context);
        }
        if (got == 0)
            break;
        WriteAll(backup.Fd(), buffer.data(), got, -1, context);
        offset += got;
    }
    if (::fsync(backup.Fd()) != 0)
        Fail(errno, context);
    FlushFolder(folder, context);
    if (WriteAtomicBeforeRenameHook)
        WriteAtomicBeforeRenameHook();
    try {
        WriteAll(old.Fd, bytes.constData(), bytes.size(), 0, context);
        if (::ftruncate(old.Fd, off_t(bytes.size())) != 0 || ::fsync(old.Fd) != 0)
            Fail(errno, context);
    } catch (const EOSError& error) {
        backup.Keep();
        throw EOSError(error.Message() + u' ' +
                           FileErrorFormat(QStringLiteral("Editor.Messages"), QStringLiteral("OldContentKept"),
                                           QStringLiteral("Der bisherige Inhalt liegt in \"%0:s\"."),
                                           {Lumora::TFormatArg(backup.Name())}),
                       error.ErrorCode());
    }
    // Copies left by killed writes of this file are older than what it now holds. (A copy without the
    // file's name could be another file's.)
    if (prefix == TemporaryPrefix)
        return;
    const QByteArray backupPrefix = QFile::encodeName(prefix);
    const QByteArray suffix = QFile::encodeName(BackupSuffix);
    RemoveUnheldFiles(folder, [&](const QByteArray& name) { return IsWriteFileName(name, backupPrefix, suffix); });
}

// False, nothing written, where the new file cannot take the old one's owner.
bool WriteAndRename(const QString& target, const TTarget& old, const QByteArray& bytes, int newFileMode,
                    const QString& context) {
    const QString folder = QFileInfo(target).absolutePath();
    TLockedFile temporary(folder, TemporaryPrefix, TemporarySuffix, context);
    // Only the superuser may give a file away; whoever else may write another user's file writes it in place.
    if (old.Regular() && old.Status.st_uid != ::geteuid() &&
        ::fchown(temporary.Fd(), old.Status.st_uid, gid_t(-1)) != 0)
        return false;
    WriteAll(temporary.Fd(), bytes.constData(), bytes.size(), -1, context);
    if (old.Regular()) {
        CarryOver(old, temporary.Fd(), context);
    } else {
        const mode_t mode = old.Exists         ? old.Status.st_mode & 07777
                            : newFileMode >= 0 ? mode_t(newFileMode)
                                               : NewFileMode();
        if (::fchmod(temporary.Fd(), mode) != 0)
            Fail(errno, context);
    }
    if (::fsync(temporary.Fd()) != 0)
        Fail(errno, context);
    if (WriteAtomicBeforeRenameHook)
        WriteAtomicBeforeRenameHook();
    // Still locked while it is renamed: until then it is a write in progress.
    if (::rename(temporary.Path().constData(), QFile::encodeName(target).constData()) != 0)
        Fail(errno, context);
    temporary.Keep();
    FlushFolder(folder, context);
    return true;
}

} // namespace

QString ExpandFileName(const QString& fileName) {
    return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

bool IsSameFile(const QString& target, const QString& source) {
    if (source.isEmpty())
        return false;
    if (ExpandFileName(target).compare(ExpandFileName(source), Qt::CaseInsensitive) == 0)
        return true;
    struct stat targetStat {};
    struct stat sourceStat {};
    return ::stat(QFile::encodeName(target).constData(), &targetStat) == 0 &&
           ::stat(QFile::encodeName(source).constData(), &sourceStat) == 0 && targetStat.st_dev == sourceStat.st_dev &&
           targetStat.st_ino == sourceStat.st_ino;
}

void WriteFileAtomically(const QString& fileName, const QByteArray& bytes, int newFileMode) {
    const QString target = ResolveLinks(ExpandFileName(fileName));
    const QString context = FormatText(QStringLiteral("\"%s\": "), {target});
    TTarget old;
    OpenTarget(QFile::encodeName(target), old, context);
    if ((old.Regular() && old.Status.st_nlink > 1) || !WriteAndRename(target, old, bytes, newFileMode, context))
        WriteInPlace(target, old, bytes, context);
    RemoveStaleTemporaryFiles(QFileInfo(target).absolutePath());
}

void RemoveStaleTemporaryFiles(const QString& folder) {
    const QByteArray prefix = QFile::encodeName(TemporaryPrefix);
    const QByteArray suffix = QFile::encodeName(TemporarySuffix);
    RemoveUnheldFiles(folder, [&](const QByteArray& name) { return IsWriteFileName(name, prefix, suffix); });
}

} // namespace Vesk
