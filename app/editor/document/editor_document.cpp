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

// The file a path finally names: a chain of symbolic links is followed, also to a target that does not
// exist yet.
QString ResolveLinks(const QString& path) {
    QString resolved = path;
    for (int hops = 0; QFileInfo(resolved).isSymLink(); ++hops) {
        if (hops == MaxSymbolicLinks)
            RaiseLastOSError(ELOOP, FormatText(QStringLiteral("\"%s\": "), {path}));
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

void WriteAll(int fd, const QByteArray& bytes, const QString& context) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            RaiseLastOSError(errno, context);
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
    const QByteArray bytes = ReadTextFileBytes(fileName);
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
    const QString context = FormatText(QStringLiteral("\"%s\": "), {target});
    const QByteArray targetPath = QFile::encodeName(target);
    const QString temporaryName = QFileInfo(target).absolutePath() + QStringLiteral("/.quorvel-") +
                                  QUuid::createUuid().toString(QUuid::WithBraces).toUpper() + QStringLiteral(".tmp");
    const QByteArray temporaryPath = QFile::encodeName(temporaryName);
    const int fd = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        RaiseLastOSError(errno, context);
    TTemporaryFile temporary(temporaryPath, fd);
    WriteAll(fd, bytes, context);

    struct stat status;
    mode_t mode;
    if (::stat(targetPath.constData(), &status) == 0)
        mode = status.st_mode & 07777;
    else if (errno == ENOENT)
        mode = newFileMode >= 0 ? mode_t(newFileMode) : NewFileMode();
    else
        RaiseLastOSError(errno, context);
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0 || temporary.Close() != 0)
        RaiseLastOSError(errno, context);
    if (WriteAtomicBeforeRenameHook)
        WriteAtomicBeforeRenameHook();
    if (::rename(temporaryPath.constData(), targetPath.constData()) != 0)
        RaiseLastOSError(errno, context);
    temporary.Renamed();

    // The rename itself is only durable once the folder is on disk. File systems that cannot flush a
    // folder answer EINVAL.
    const int folder =
        ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        RaiseLastOSError(errno, context);
    const int flushed = ::fsync(folder);
    const int flushError = errno;
    ::close(folder);
    if (flushed != 0 && flushError != EINVAL)
        RaiseLastOSError(flushError, context);
}

bool TVeskEditDocument::DiskChanged() const {
    if (FFileName.isEmpty())
        return false;
    if (!QFileInfo::exists(FFileName))
        return true;
    return ReadTextFileBytes(FFileName) != FDiskBytes;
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
    if (!ReadRecoveryJson(ReadTextFileBytes(fileName), data))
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
