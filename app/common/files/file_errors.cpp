/*
 * Turns errno values, QFileDevice error states and permission probes into a reason the user can
 * read. SystemErrorReason maps errno to text, WriteRefusalReason probes a path and then its
 * folder, and FileErrorReason combines the two for a Qt file. Fixed texts go through the callbacks
 * set by SetFileErrorTexts, or stay the German default while none is set. The probes run after the
 * failure, so they describe the file system as it is then.
 */
#include "app/common/files/file_errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vesk {

namespace {

// Null until SetFileErrorTexts runs. Each pointer is atomic by itself; the two are stored one
// after the other, not as a pair.
std::atomic<TFileErrorText> GivenText{nullptr};
std::atomic<TFileErrorFormat> GivenFormat{nullptr};

// The default is decoded as UTF-8 because some texts hold umlauts.
QString MessageText(const char* key, const char* defaultText) {
    return FileErrorText(QStringLiteral("Messages"), QLatin1String(key), QString::fromUtf8(defaultText));
}

// The errno of a path that cannot be had (missing, or a folder on its way may not be entered); 0 when the
// path is there.
int PathError(const QString& path) {
    struct stat status {};
    // stat follows links, so a link whose target is gone gives ENOENT.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? 0 : errno;
}

// The reason for a path whose stat failed: a missing folder on its way is told apart from a missing file.
QString MissingPathReason(const QString& path, int error) {
    // stat reports ENOENT for both cases, so the parent is probed too: for "/a/b.txt" without
    // "/a", that second stat fails and the reason names the folder.
    if (error == ENOENT && PathError(QFileInfo(path).absolutePath()) != 0)
        return SystemErrorReason(ENOTDIR);
    return SystemErrorReason(error);
}

bool Accessible(const QString& path, int mode) {
    // AT_EACCESS checks the effective user and group, as open does, rather than the real ones. On
    // false, errno holds the cause for the caller.
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}

} // namespace

void SetFileErrorTexts(TFileErrorText text, TFileErrorFormat format) {
    GivenText = text;
    GivenFormat = format;
}

QString FileErrorText(const QString& section, const QString& key, const QString& defaultValue) {
    // Loaded once, so the pointer tested is the pointer called.
    const TFileErrorText text = GivenText;
    return text ? text(section, key, defaultValue) : defaultValue;
}

QString FileErrorFormat(const QString& section, const QString& key, const QString& defaultValue,
                        const std::vector<Lumora::TFormatArg>& args) {
    const TFileErrorFormat format = GivenFormat;
    return format ? format(section, key, defaultValue, args) : Lumora::FormatText(defaultValue, args);
}

QString SystemErrorReason(int errorCode) {
    switch (errorCode) {
    case ENOENT:
        return MessageText("NoSuchFile", "Die Datei gibt es nicht.");
    case ENOTDIR:
        return MessageText("NoSuchFolder", "Den Ordner gibt es nicht.");
    case EISDIR:
        return MessageText("IsFolder", "Das ist ein Ordner.");
    case EACCES:
    case EPERM:
    case EROFS:
        return MessageText("AccessDenied", "Zugriff verweigert.");
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
        return MessageText("WriteFailed", "Schreibfehler (ist der Datenträger voll?).");
    default:
        return QString::fromLocal8Bit(std::strerror(errorCode));
    }
}

QString WriteRefusalReason(const QString& fileName) {
    const QString path = QFileInfo(fileName).absoluteFilePath();
    if (const int error = PathError(path)) {
        // A missing file is no refusal yet: it could be created, so the folder decides below.
        if (error != ENOENT)
            return SystemErrorReason(error);
    } else if (QFileInfo(path).isDir()) {
        return SystemErrorReason(EISDIR);
    } else if (!Accessible(path, W_OK)) {
        return SystemErrorReason(errno);
    }
    // A new file, and a save through a new file beside the target, need the folder's permission.
    const QString folder = QFileInfo(path).absolutePath();
    if (const int error = PathError(folder))
        return SystemErrorReason(error == ENOENT ? ENOTDIR : error);
    // Creating or renaming an entry needs write and search permission on the folder together.
    if (!Accessible(folder, W_OK | X_OK))
        return SystemErrorReason(errno);
    return QString();
}

QString FileErrorReason(const QFileDevice& file, QIODevice::OpenMode attempted) {
    const QFileInfo info(file.fileName());
    // A failed open leaves no mode behind.
    const bool writing = attempted.testFlag(QIODevice::WriteOnly) || file.openMode().testFlag(QIODevice::WriteOnly) ||
                         qobject_cast<const QSaveFile*>(&file);
    switch (file.error()) {
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError: {
        if (info.isDir())
            return SystemErrorReason(EISDIR);
        if (writing) {
            const QString refusal = WriteRefusalReason(info.filePath());
            if (!refusal.isEmpty())
                return refusal;
        } else if (const int error = PathError(info.absoluteFilePath())) {
            return MissingPathReason(info.absoluteFilePath(), error);
        }
        // The stat above succeeds without read permission on the file itself, so readability is
        // asked separately.
        if (file.error() == QFileDevice::PermissionsError || (!writing && !info.isReadable()))
            return SystemErrorReason(EACCES);
        // Reached when no probe explains the failed open.
        return MessageText("OpenFailed", "Die Datei lässt sich nicht öffnen.");
    }
    case QFileDevice::ReadError:
        return MessageText("ReadFailed", "Lesefehler.");
    case QFileDevice::WriteError:
    case QFileDevice::ResizeError:
        // ENOSPC only selects the shared write-failure text; the device's real errno isn't known
        // here.
        return SystemErrorReason(ENOSPC);
    default:
        return MessageText("FileFailed", "Dateifehler.");
    }
}

} // namespace Vesk
