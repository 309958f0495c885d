#include "app/common/files/file_read.h"

#include "app/common/files/errors.h"
#include "app/common/files/file_errors.h"
#include "lumora/core/base/format.h"
#include "lumora/core/text/text_file_format.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vesk {

namespace {

[[noreturn]] void Fail(int errorCode) {
    throw EOSError(SystemErrorReason(errorCode), errorCode);
}

// Closes the descriptor on every way out.
struct TDescriptor {
    int Fd;
    ~TDescriptor() { ::close(Fd); }
};

} // namespace

TFileReadOutcome ReadRegularFile(const QString& fileName, int64_t maxBytes, QByteArray& bytes, bool followLinks) {
    const QByteArray path = QFile::encodeName(fileName);
    // Looked at before it is opened: opening a FIFO waits for a writer, and opening a device may act on it.
    struct stat status {};
    if ((followLinks ? ::stat(path.constData(), &status) : ::lstat(path.constData(), &status)) != 0)
        Fail(errno);
    if (!S_ISREG(status.st_mode))
        return TFileReadOutcome::NotARegularFile;
    if (maxBytes >= 0 && status.st_size > maxBytes)
        return TFileReadOutcome::TooLarge;
    int fd;
    do
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ELOOP)
            return TFileReadOutcome::NotARegularFile; // made a link since it was looked at
        Fail(errno);
    }
    const TDescriptor descriptor{fd};
    // The name may have been given to something else between the look and the open.
    if (::fstat(fd, &status) != 0)
        Fail(errno);
    if (!S_ISREG(status.st_mode))
        return TFileReadOutcome::NotARegularFile;
    // A file that grows while it is read is read no further than the bound.
    const int64_t limit = maxBytes >= 0 ? maxBytes : INT64_MAX;
    constexpr qsizetype Chunk = 1 << 20;
    QByteArray read;
    // Room for the last chunk's read too, so that a file of the size it had is read without a copy.
    read.reserve(qsizetype(std::min<int64_t>(status.st_size, limit)) + Chunk);
    for (;;) {
        const qsizetype start = read.size();
        read.resize(start + Chunk);
        const ssize_t got = ::read(fd, read.data() + start, size_t(Chunk));
        if (got < 0) {
            read.resize(start);
            if (errno == EINTR)
                continue;
            Fail(errno);
        }
        read.resize(start + got);
        if (int64_t(read.size()) > limit)
            return TFileReadOutcome::TooLarge;
        if (got == 0)
            break;
    }
    bytes = std::move(read);
    return TFileReadOutcome::Read;
}

bool ReadBoundedFile(const QString& fileName, int64_t maxBytes, QByteArray& bytes) {
    try {
        switch (ReadRegularFile(fileName, maxBytes, bytes)) {
        case TFileReadOutcome::Read:
            return true;
        case TFileReadOutcome::NotARegularFile:
            throw EInOutError(QStringLiteral("not a regular file"));
        case TFileReadOutcome::TooLarge:
            throw EInOutError(Lumora::FormatText(QStringLiteral("larger than %d bytes"), {maxBytes}));
        }
    } catch (const EOSError& error) {
        if (error.ErrorCode() == ENOENT)
            return false;
        throw EInOutError(error.Message());
    }
    return false;
}

QByteArray ReadWholeFile(const QString& fileName) {
    QByteArray bytes;
    try {
        if (QFileInfo(fileName).isDir())
            throw EOSError(SystemErrorReason(EISDIR), EISDIR);
        switch (ReadRegularFile(fileName, Lumora::MaxDocumentBytes, bytes)) {
        case TFileReadOutcome::Read:
            break;
        case TFileReadOutcome::NotARegularFile:
            throw EInOutError(NotAFileMessage(fileName));
        case TFileReadOutcome::TooLarge:
            throw EInOutError(FileTooLargeMessage(fileName, QFileInfo(fileName).size()));
        }
    } catch (const EOSError& error) {
        throw EInOutError(FileErrorFormat(QStringLiteral("Messages"), QStringLiteral("FileNotReadable"),
                                          QStringLiteral("Die Datei %0:s kann nicht gelesen werden: %1:s"),
                                          {Lumora::TFormatArg(fileName), Lumora::TFormatArg(error.Message())}));
    }
    return bytes;
}

QString FileTooLargeMessage(const QString& path, int64_t size) {
    // In whole megabytes, rounded up: a file just past the bound does not read as the bound.
    const auto megabytes = [](int64_t bytes) {
        return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024)) + QStringLiteral(" MB");
    };
    return FileErrorFormat(QStringLiteral("Messages"), QStringLiteral("FileTooLarge"),
                           QStringLiteral("Die Datei %0:s ist zu groß (%1:s); geöffnet werden Dateien bis %2:s."),
                           {Lumora::TFormatArg(path), Lumora::TFormatArg(megabytes(size)),
                            Lumora::TFormatArg(megabytes(Lumora::MaxDocumentBytes))});
}

QString NotAFileMessage(const QString& path) {
    return FileErrorFormat(QStringLiteral("Messages"), QStringLiteral("NotAFile"),
                           QStringLiteral("%0:s ist keine Datei."), {Lumora::TFormatArg(path)});
}

} // namespace Vesk
