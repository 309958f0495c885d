#include "app/editor/document/editor_document.h"

#include "app/common/settings/language.h"
#include "app/editor/document/recovery_file.h"
#include "lumora/core/base/format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vesk {

using namespace Lumora;

void (*WriteAtomicBeforeRenameHook)() = nullptr;

namespace {

// Links are followed at most this often, as the kernel does.
constexpr int MaxSymbolicLinks = 40;

// The mode a file created now gets: what is left of rw-rw-rw- after the umask. Reading the umask means
// setting it; the editor creates no files on other threads meanwhile.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The temporary file of one atomic write: closed and removed on every way out unless it was renamed.
class TTemporaryFile {
public:
    TTemporaryFile(QByteArray path, int fd) : FPath(std::move(path)), FFd(fd) {}
    ~TTemporaryFile() {
        if (FFd >= 0)
            ::close(FFd);
        if (!FRenamed)
            ::unlink(FPath.constData());
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    int Fd() const { return FFd; }
    // The close's own result: a failed close can mean lost data.
    int Close() {
        const int result = ::close(FFd);
        FFd = -1;
        return result;
    }
    void Renamed() { FRenamed = true; }

private:
    QByteArray FPath;
    int FFd;
    bool FRenamed = false;
};

// The steps of an atomic write, for the words of their failures.
enum class TWriteStep { Create, Write, Replace };

// EOSError for a failed step of writing target: the system's error code, the reason in the interface's
// language. A folder that may not be written to is named, as the file itself is not at fault.
[[noreturn]] void RaiseWriteError(int errorCode, const QString& target, TWriteStep step) {
    QFileDevice::FileError kind = step == TWriteStep::Write ? QFileDevice::WriteError : QFileDevice::OpenError;
    switch (errorCode) {
    case EACCES:
    case EPERM:
    case EROFS:
        kind = QFileDevice::PermissionsError;
        break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
        kind = QFileDevice::WriteError;
        break;
    case ELOOP:
        kind = QFileDevice::UnspecifiedError;
        break;
    default:
        break;
    }
    const QString folder = QFileInfo(target).absolutePath();
    const QString reason =
        step == TWriteStep::Create && kind == QFileDevice::PermissionsError
            ? LanguageFormat(QStringLiteral("Editor.Messages"), QStringLiteral("FolderNotWritable"),
                             QStringLiteral("In den Ordner %0:s kann nicht geschrieben werden."), {TFormatArg(folder)})
            : FileErrorReason(kind, target, true);
    throw EOSError(FormatText(QStringLiteral("\"%s\": "), {target}) + reason, errorCode);
}

// The file a path finally names: a chain of symbolic links is followed, also to a target that does not
// exist yet.
QString ResolveLinks(const QString& path) {
    QString resolved = path;
    for (int hops = 0; QFileInfo(resolved).isSymLink(); ++hops) {
        if (hops == MaxSymbolicLinks)
            RaiseWriteError(ELOOP, path, TWriteStep::Replace);
        resolved = QDir::cleanPath(QFileInfo(resolved).symLinkTarget());
    }
    return resolved;
}

void WriteAll(int fd, const QByteArray& bytes, const QString& target) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            RaiseWriteError(errno, target, TWriteStep::Write);
        }
        data += written;
        left -= written;
    }
}

} // namespace

EVeskEncodingLoss::EVeskEncodingLoss()
    : EVeskError(LanguageText(QStringLiteral("Editor.Messages"), QStringLiteral("EncodingLoss"),
                              QStringLiteral("Der Text enthält Zeichen, die in der bisherigen ANSI-Kodierung nicht "
                                             "gespeichert werden können. Als UTF-8 speichern?"))) {}

QString ExpandFileName(const QString& fileName) {
    return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

void TVeskEditDocument::Reset() {
    FFileName.clear();
    FFormat = TMarkdownTextFormat::Default();
    FDiskBytes.clear();
}

QString TVeskEditDocument::Load(const QString& fileName) {
    const QByteArray bytes = ReadWholeFile(fileName);
    TMarkdownTextEncoding encoding;
    const QString text = DecodeMarkdownText(bytes, encoding);
    FFormat = TMarkdownTextFormat::Create(encoding, DetectLineEnding(text));
    FFileName = ExpandFileName(fileName);
    FDiskBytes = bytes;
    return NormalizeLineEndings(text);
}

void TVeskEditDocument::Save(const QString& fileName, const QString& text, bool forceUtf8) {
    TMarkdownTextFormat format = FFormat;
    if (forceUtf8)
        format.Encoding = TMarkdownTextEncoding::Utf8;
    const QString lines = ApplyLineEnding(NormalizeLineEndings(text), format.LineEnding);
    if (format.Encoding == TMarkdownTextEncoding::Ansi && !CanEncodeAnsiLosslessly(lines))
        throw EVeskEncodingLoss();
    const QByteArray bytes = EncodeMarkdownText(lines, format.Encoding);
    WriteAtomic(fileName, bytes);
    FFileName = ExpandFileName(fileName);
    FDiskBytes = bytes;
    FFormat = format;
}

void TVeskEditDocument::WriteAtomic(const QString& fileName, const QByteArray& bytes, int newFileMode) {
    const QString target = ResolveLinks(ExpandFileName(fileName));
    const QByteArray targetPath = QFile::encodeName(target);
    const QString temporaryName = QFileInfo(target).absolutePath() + QStringLiteral("/.quorvel-") +
                                  QUuid::createUuid().toString(QUuid::WithBraces).toUpper() + QStringLiteral(".tmp");
    const QByteArray temporaryPath = QFile::encodeName(temporaryName);
    const int fd = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        RaiseWriteError(errno, target, TWriteStep::Create);
    TTemporaryFile temporary(temporaryPath, fd);
    WriteAll(fd, bytes, target);

    struct stat status;
    mode_t mode;
    if (::stat(targetPath.constData(), &status) == 0)
        mode = status.st_mode & 07777;
    else if (errno == ENOENT)
        mode = newFileMode >= 0 ? mode_t(newFileMode) : NewFileMode();
    else
        RaiseWriteError(errno, target, TWriteStep::Replace);
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0 || temporary.Close() != 0)
        RaiseWriteError(errno, target, TWriteStep::Write);
    if (WriteAtomicBeforeRenameHook)
        WriteAtomicBeforeRenameHook();
    if (::rename(temporaryPath.constData(), targetPath.constData()) != 0)
        RaiseWriteError(errno, target, TWriteStep::Replace);
    temporary.Renamed();

    // The rename itself is only durable once the folder is on disk. File systems that cannot flush a
    // folder answer EINVAL.
    const int folder =
        ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        RaiseWriteError(errno, target, TWriteStep::Write);
    const int flushed = ::fsync(folder);
    const int flushError = errno;
    ::close(folder);
    if (flushed != 0 && flushError != EINVAL)
        RaiseWriteError(flushError, target, TWriteStep::Write);
}

bool TVeskEditDocument::DiskChanged() const {
    if (FFileName.isEmpty())
        return false;
    if (!QFileInfo::exists(FFileName))
        return true;
    return ReadWholeFile(FFileName) != FDiskBytes;
}

TVeskRecoveryData TVeskEditDocument::RecoveryFields() const {
    TVeskRecoveryData data;
    data.FileName = FFileName;
    data.Format = FFormat;
    data.DiskBytes = FDiskBytes;
    return data;
}

void TVeskEditDocument::SaveRecovery(const QString& fileName, const QString& text, int line, int column) const {
    TVeskRecoveryData data = RecoveryFields();
    data.Text = text;
    data.Line = line;
    data.Column = column;
    // The recovery file holds the whole text: only its owner may read it.
    WriteAtomic(fileName, WriteRecoveryJson(data), 0600);
}

bool TVeskEditDocument::LoadRecovery(const QString& fileName, QString& text, int& line, int& column) {
    if (!QFileInfo::exists(fileName))
        return false;
    TVeskRecoveryData data;
    if (!ReadRecoveryJson(ReadWholeFile(fileName), data))
        return false;
    FDiskBytes = data.DiskBytes;
    FFileName = data.FileName;
    FFormat = data.Format;
    text = data.Text;
    line = data.Line;
    column = data.Column;
    return true;
}

} // namespace Vesk
