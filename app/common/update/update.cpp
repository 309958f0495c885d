/*
 * Looks for a newer release of the program in an INI document fetched over HTTP, downloads it
 * against its SHA-256 digest and starts it. RunUpdateCheck asks the stored schedule, claims the
 * one running check and runs CheckForUpdate on a pool thread; the result goes back to the
 * application's thread, where HandleUpdateCheckResult shows it and writes the next schedule. The
 * schedule lies in an INI file with a section for each program, read and written under a settings
 * lock. Cancellation is polled: an updater stops when its own flag is set or when the process-wide
 * epoch has moved on since it was made.
 */
#include "app/common/update/update.h"

#include "app/common/settings/ini_file.h"
#include "app/common/settings/language.h"
#include "app/common/settings/settings_lock.h"
#include "app/common/update/update_form.h"
#include "lumora/core/base/format.h"
#include "lumora/core/text/text_file_format.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cxxabi.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

#ifndef LUMORA_PROGRAM_VERSION
#define LUMORA_PROGRAM_VERSION "0.0.0"
#endif

namespace Quorvel {

namespace {

const QString ScheduleFileTitle = QStringLiteral("Update.ini");
// Both times are stored as decimal Unix seconds in UTC; 0 means that none is set.
const QString NextCheckKey = QStringLiteral("NextCheckUtc");
const QString PauseKey = QStringLiteral("UserPauseUntilUtc");
const QString SilentKey = QStringLiteral("SilentErrors");

std::atomic<int>& CheckRunningFlag() {
    // 1 from the claim in RunUpdateCheck until the reaction has ended, including the time its
    // dialogs are open.
    static std::atomic<int> flag{0};
    return flag;
}

// Raised by CancelUpdateWork: every updater made before stops.
std::atomic<int>& CancelEpoch() {
    // A counter and not a flag: an updater made after a cancellation records the new value and
    // works normally, while older ones see a difference.
    static std::atomic<int> epoch{0};
    return epoch;
}

int ClampToInt(int64_t value) {
    // Clamped before the narrowing, so that a value out of range keeps its sign: 3000000000
    // becomes INT_MAX and not a negative number.
    return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// The exception's own class name, as the error texts name it ("EUpdateHttpError").
QString ExceptionClassName(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = 0;
    // The demangler allocates with malloc, hence std::free as the deleter. When it fails, the
    // mangled name is used as it is.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
    // Drops the namespaces: "Vesk::EOSError" becomes "EOSError". A name without "::" is returned
    // whole.
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    return scope >= 0 ? name.mid(scope + 2) : name;
}

QString ErrorText(const QString& context, const std::exception& error) {
    return context + ExceptionClassName(error) + QStringLiteral(": ") + Vesk::ExceptionMessage(error);
}

int64_t ReadInt64(const Vesk::TIniFile& ini, const QString& section, const QString& key) {
    bool ok = false;
    const qlonglong value = ini.ReadString(section, key, QString()).trimmed().toLongLong(&ok);
    // A missing key or a text that is no number reads as 0, the value for no time set; a damaged
    // entry thus does not hold back a check.
    return ok ? value : 0;
}

// A plain file name: not empty, no folder part, not a name of the folder itself or its parent.
bool IsPlainFileName(const QString& name) {
    // The backslash is refused as well, though it is a legal character in a Linux file name.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

bool IsSha256Text(const QString& text) {
    if (text.size() != 64)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        // Both letter cases are accepted, as DownloadUpdate compares the digest without regard to
        // case.
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

void ShowUpdateMessage(const QString& text, Vesk::TMsgDlgType type) {
    Vesk::LanguageMessageDlg(text, type, {Vesk::TMsgDlgBtn::mbOK});
}

void ShowCheckFailure(const TUpdateConfig& config, const QString& text) {
    // SilentErrors comes from the stored schedule and for automatic checks alone. The first
    // automatic failure is shown and stores the silence; further ones stay quiet until a
    // successful check or a cleared schedule resets it.
    if (config.ShowErrors && !config.SilentErrors)
        ShowUpdateMessage(text, Vesk::TMsgDlgType::mtWarning);
}

// Writes all bytes; false with errno set when the system refuses.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // The system may take fewer bytes than offered: of 1000 bytes with 600 written, the next
        // round offers the remaining 400. A call interrupted by a signal is repeated.
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

// The download stopped because the user asked; the updater reports it as cancelled.
class EUpdateAborted : public Vesk::EVeskError {
public:
    EUpdateAborted() : Vesk::EVeskError(QStringLiteral("Der Download wurde abgebrochen.")) {}
};

} // namespace

// Threads

QThreadPool& UpdateThreadPool() {
    // A check and a download at most.
    static QThreadPool pool;
    // The initialiser of a local static runs once, even when several threads call at the same
    // time. The application object must exist at the first call, else the stop below is not
    // connected.
    static const bool prepared = [] {
        pool.setMaxThreadCount(2);
        // The program ends once its last window is closed: a check or download waiting for a slow server must
        // not keep it alive.
        if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            const auto stop = [] {
                // The epoch is raised before the wait, so that running work can notice it and end.
                // The wait is limited to two seconds; work that takes longer no longer holds up
                // this handler.
                CancelUpdateWork();
                pool.waitForDone(2000);
            };
            QObject::connect(application, &QGuiApplication::lastWindowClosed, application, stop);
            // Covers an end without a last closed window, such as a direct quit. When both signals
            // come, the second stop merely raises the epoch again.
            QObject::connect(application, &QCoreApplication::aboutToQuit, application, stop);
        }
        return true;
    }();
    (void)prepared;
    return pool;
}

void CancelUpdateWork() {
    CancelEpoch().fetch_add(1);
}

// Schedule

QString UpdateScheduleFileName() {
    return QDir(Vesk::UserSettingsFolder()).filePath(ScheduleFileTitle);
}

QString UpdateRegistryKey(const QString& appId) {
    // The trimmed id is the section name, so that ids differing only in outer blanks share one
    // schedule.
    return appId.trimmed();
}

int64_t NowUnixUtc() {
    return QDateTime::currentSecsSinceEpoch();
}

TUpdateRegistryState ReadUpdateRegistryState(const QString& appId) {
    TUpdateRegistryState state;
    try {
        const QString fileName = UpdateScheduleFileName();
        // Asked before the lock is taken, because the lock creates the settings folder; reading a
        // schedule that does not exist leaves the disk untouched.
        if (!QFileInfo::exists(fileName))
            return state;
        const Vesk::TSettingsLock lock(fileName);
        const Vesk::TIniFile ini(fileName);
        const QString section = UpdateRegistryKey(appId);
        state.NextCheckUtc = ReadInt64(ini, section, NextCheckKey);
        state.UserPauseUntilUtc = ReadInt64(ini, section, PauseKey);
        state.SilentErrors = ini.ReadBool(section, SilentKey, false);
    } catch (const std::exception&) {
        // An unreadable schedule reads as none.
    }
    return state;
}

void WriteUpdateRegistryState(const QString& appId, const TUpdateRegistryState& state) {
    try {
        const QString fileName = UpdateScheduleFileName();
        const Vesk::TSettingsLock lock(fileName); // creates the settings folder when missing
        // Loaded only once the lock is held, and saved before it is released, so that another
        // holder of the lock cannot change the file between reading and writing.
        Vesk::TIniFile ini(fileName);
        const QString section = UpdateRegistryKey(appId);
        ini.WriteString(section, NextCheckKey, QString::number(state.NextCheckUtc));
        ini.WriteString(section, PauseKey, QString::number(state.UserPauseUntilUtc));
        ini.WriteBool(section, SilentKey, state.SilentErrors);
        ini.UpdateFile();
    } catch (const std::exception&) {
        // The schedule is a convenience; a file that cannot be written is skipped.
    }
}

TUpdateRegistryState NextCheckState(int64_t now) {
    // After a completed check the pause is lifted and errors may be shown again.
    return TUpdateRegistryState{now + UpdateCheckInterval, 0, false};
}

TUpdateRegistryState RetryState(const TUpdateRegistryState& state, int64_t now) {
    // A failed check keeps a pause the user has set and silences the following automatic failures.
    return TUpdateRegistryState{now + UpdateRetryInterval, state.UserPauseUntilUtc, true};
}

TUpdateRegistryState PauseState(int64_t now) {
    // Both times are set to the end of the pause, so that the check is due as soon as the pause is
    // over.
    return TUpdateRegistryState{now + UpdatePauseInterval, now + UpdatePauseInterval, true};
}

bool IsAutomaticCheckDue(const TUpdateRegistryState& state, int64_t now) {
    // The pause is tested first and outweighs an earlier check time. Both comparisons are strict:
    // with a stored time of 1000 the check is held back at 999 and due at 1000.
    if (state.UserPauseUntilUtc != 0 && state.UserPauseUntilUtc > now)
        return false;
    // A check time of 0 counts as due, so the first start of a program checks at once.
    return !(state.NextCheckUtc != 0 && state.NextCheckUtc > now);
}

void ScheduleNextCheck(const QString& appId) {
    WriteUpdateRegistryState(appId, NextCheckState(NowUnixUtc()));
}

void ScheduleRetry(const QString& appId) {
    // The old state is read first because RetryState carries its pause over.
    WriteUpdateRegistryState(appId, RetryState(ReadUpdateRegistryState(appId), NowUnixUtc()));
}

void PauseAutomaticChecks(const QString& appId) {
    WriteUpdateRegistryState(appId, PauseState(NowUnixUtc()));
}

void ClearUpdateSchedule(const QString& appId) {
    // Zero in both times makes the next automatic check due at once.
    WriteUpdateRegistryState(appId, TUpdateRegistryState{});
}

// Versions

bool ParseVersion(const QString& text, int& major, int& minor, int& release, int& build) {
    // Cleared first and filled only at the end, so that a failure leaves four zeros and no partial
    // version.
    major = minor = release = build = 0;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QStringList parts = trimmed.split(QLatin1Char('.'));
    int numbers[4] = {0, 0, 0, 0};
    // Missing parts stay 0 and parts after the fourth are ignored: "2.5" gives 2, 5, 0, 0 and
    // "1.2.3.4.5" gives 1, 2, 3, 4. A part that is empty or no number, as in "1..2", fails the
    // whole text.
    for (qsizetype i = 0; i < std::min<qsizetype>(parts.size(), 4); ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok, 10);
        if (!ok)
            return false;
    }
    major = numbers[0];
    minor = numbers[1];
    release = numbers[2];
    build = numbers[3];
    return true;
}

int CompareVersions(const QString& a, const QString& b) {
    int pa[4];
    int pb[4];
    // A version that cannot be read compares as equal, so that IsNewer offers no update for it.
    if (!ParseVersion(a, pa[0], pa[1], pa[2], pa[3]) || !ParseVersion(b, pb[0], pb[1], pb[2], pb[3]))
        return 0;
    // Compares numbers and not text: for "1.10" against "1.9" the first difference is 10 - 9 = 1,
    // so the first is newer. The subtraction is done in 64 bits because the difference of two ints
    // may not fit in one.
    for (int i = 0; i < 4; ++i)
        if (pa[i] != pb[i])
            return ClampToInt(int64_t(pa[i]) - int64_t(pb[i]));
    return 0;
}

int VersionToBuild(const QString& text) {
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;
    if (!ParseVersion(text, major, minor, release, build))
        return 0;
    return ClampToInt(int64_t(major) * 1000 + int64_t(minor) * 100 + int64_t(release) * 10 + int64_t(build));
}

void ExeVersionInfo(int& major, int& minor, int& release, int& build) {
    if (!ParseVersion(QStringLiteral(LUMORA_PROGRAM_VERSION), major, minor, release, build))
        major = minor = release = build = 0;
}

QString ExeFileVersion() {
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;
    ExeVersionInfo(major, minor, release, build);
    return Lumora::FormatText(QStringLiteral("%d.%d.%d.%d"),
                              {int64_t(major), int64_t(minor), int64_t(release), int64_t(build)});
}

QString ExeVersionString(const QString& name) {
    if (name.compare(QLatin1String("FileVersion"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("ProductVersion"), Qt::CaseInsensitive) == 0)
        return ExeFileVersion();
    if (name.compare(QLatin1String("ProductName"), Qt::CaseInsensitive) == 0)
        return QCoreApplication::applicationName().trimmed();
    // A name not handled above gives an empty text, which callers must expect.
    return QString();
}

QString ExeProductName() {
    const QString product = ExeVersionString(QStringLiteral("ProductName"));
    if (!product.isEmpty())
        return product;
    // With no application name, the program file's name without its last suffix serves as the
    // product name.
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().trimmed();
}

QString FileNameFromUrl(const QString& url) {
    QString path = url;
    // The query and the fragment are cut off first, since either may contain a slash that would be
    // mistaken for the last folder: "dl/setup.run?from=a/b" must give "setup.run".
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        path.truncate(query);
    const qsizetype fragment = path.indexOf(QLatin1Char('#'));
    if (fragment >= 0)
        path.truncate(fragment);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a slash lastIndexOf gives -1 and the whole text is returned; a path that ends in a
    // slash gives an empty name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The desktop

TUpdateShell& UpdateShell() {
    // The desktop actions are kept as function objects behind a mutable reference, so that they
    // can be exchanged; callers here test them for being empty before they call.
    static TUpdateShell shell{
        [](const QUrl& url) { return QDesktopServices::openUrl(url); },
        [](const QString& program, const QStringList& arguments, const QString& folder, QString& error) {
            QProcess process;
            process.setProgram(program);
            process.setArguments(arguments);
            process.setWorkingDirectory(folder);
            // Started detached, so that the new process outlives both this QProcess object and the
            // program.
            if (process.startDetached())
                return true;
            error = process.errorString();
            return false;
        },
        [] { QApplication::closeAllWindows(); },
    };
    return shell;
}

bool IsWebUrl(const QString& url) {
    // Parsed strictly, so that a malformed address is refused and not repaired. A host is required
    // and the scheme must be http or https; "file:" addresses are turned down.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !parsed.host().isEmpty();
}

bool OpenUrl(const QString& url) {
    if (!IsWebUrl(url))
        return false;
    // Parsed from the same trimmed text that IsWebUrl has checked, so that what is opened is what
    // was tested.
    return UpdateShell().OpenUrl && UpdateShell().OpenUrl(QUrl(url.trimmed(), QUrl::StrictMode));
}

QString DefaultUpdateFolder(const QString& appId) {
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // The XDG rules call for an absolute path here, so a relative value is treated like a missing
    // one and the folder falls back to .cache in the home folder.
    if (cache.isEmpty() || QDir::isRelativePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return QDir(cache).filePath(QStringLiteral("QuorvelUpdate/") + appId.trimmed());
}

void EnsurePrivateFolder(const QString& folder) {
    // Made absolute and free of "." and ".." first, because the loop below builds the path up from
    // the root part by part.
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(path);
        // An existing part is accepted whatever it is; the checks after the loop apply to the last
        // folder alone. Missing parents are created with access for the user only.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            Vesk::RaiseLastOSError(errno, path + QStringLiteral(": "));
    }
    const QByteArray native = QFile::encodeName(absolute);
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in place of the folder fails the directory
    // test below, even when it points to a folder of the user.
    if (::lstat(native.constData(), &info) != 0)
        Vesk::RaiseLastOSError(errno, absolute + QStringLiteral(": "));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        throw Vesk::EOSError(absolute + QStringLiteral(": kein eigener Ordner des Benutzers"), ENOTDIR);
    // Takes the rights of group and others away from an existing folder: 0755 & 077 is 055, so the
    // mode is set to 0700, while 0700 & 077 is 0 and is left alone.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        Vesk::RaiseLastOSError(errno, absolute + QStringLiteral(": "));
}

// Progress

void TUpdateProgressMeter::Start(uint64_t tick) {
    FStartTick = tick;
    FLastProgressTick = 0;
    FReported = false;
}

bool TUpdateProgressMeter::Report(int64_t bytes, int64_t totalBytes, uint64_t tick, bool final,
                                  TUpdateProgress& progress) {
    // At most one report per 100 ms, except for the first and the final one. After a report at
    // tick 1000, one at 1060 is dropped and one at 1120 passes.
    if (!final && FReported && tick - FLastProgressTick < 100)
        return false;
    FReported = true;
    FLastProgressTick = tick;
    progress.BytesDownloaded = bytes;
    progress.TotalBytes = totalBytes;
    // An unknown total gives -1 in place of a percentage; 50 of 200 bytes give 25.
    progress.Percent = totalBytes > 0 ? ClampToInt(std::llround(double(bytes) * 100.0 / double(totalBytes))) : -1;
    const uint64_t elapsed = tick - FStartTick;
    // The average since Start, not the momentary speed: 500000 bytes after 250 ms give 2000000
    // bytes per second. Within the first millisecond it is 0, which avoids a division by zero.
    progress.BytesPerSecond = elapsed > 0 ? int64_t(double(bytes) * 1000.0 / double(elapsed)) : 0;
    return true;
}

// The updater

TQuorvelUpdater::TQuorvelUpdater(const TUpdateConfig& config) : FConfig(config), FCancelEpoch(CancelEpoch().load()) {
    // These options serve both the check and the download. CheckForUpdate adds a deadline for the
    // whole request on a copy, as a long download must not be bound by it.
    FHttp.ConnectTimeoutMilliseconds = 15000;
    FHttp.ResponseTimeoutMilliseconds = 60000;
    FHttp.UserAgent = QStringLiteral("QuorvelUpdate/") + config.AppId;
    FHttp.CaFile = config.CaFile;
}

TQuorvelUpdater::~TQuorvelUpdater() = default;

uint64_t TQuorvelUpdater::Tick() const {
    // A tick source set on the updater replaces the clock. The steady clock is used otherwise, so
    // that a change of the system time does not disturb the progress figures.
    if (FTickSource)
        return FTickSource();
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void TQuorvelUpdater::Cancel() {
    // Only leaves a request; the running work ends when its callbacks next ask Cancelled().
    FCancelRequested.exchange(1);
}

bool TQuorvelUpdater::Cancelled() const {
    // The flag is reset by the next DownloadUpdate, but a moved epoch is not: after
    // CancelUpdateWork this updater stays cancelled for good.
    return FCancelRequested.load() != 0 || FCancelEpoch != CancelEpoch().load();
}

bool TQuorvelUpdater::ParseUpdateInfo(const QByteArray& document, const TUpdateConfig& config, TUpdateInfo& info,
                                      QString& errorText) {
    // Emptied at once and filled only after the last test, so that a refused document leaves no
    // half-read fields behind.
    info = TUpdateInfo{};
    Lumora::TMarkdownTextEncoding encoding{};
    Vesk::TIniFile ini;
    ini.SetText(Lumora::DecodeMarkdownText(document, encoding));
    // [UPDATE] takes precedence; [NEWS] is read only when the document has no [UPDATE] section,
    // and the fields are not mixed from both.
    QString section = QStringLiteral("UPDATE");
    if (!ini.SectionExists(section))
        section = QStringLiteral("NEWS");
    if (!ini.SectionExists(section)) {
        errorText = QStringLiteral("Die Updateinformation enthält weder [UPDATE] noch [NEWS].");
        return false;
    }
    const auto read = [&](const char* key) { return ini.ReadString(section, QLatin1String(key), QString()).trimmed(); };
    TUpdateInfo parsed;
    parsed.AppId = read("AppId");
    // A document without an AppId is accepted; one that names another program is refused. Case
    // does not matter.
    if (!parsed.AppId.isEmpty() && parsed.AppId.compare(config.AppId.trimmed(), Qt::CaseInsensitive) != 0) {
        errorText = Lumora::FormatText(QStringLiteral("Die Updateinformation gehört zu \"%s\", erwartet wurde \"%s\"."),
                                       {parsed.AppId, config.AppId.trimmed()});
        return false;
    }
    parsed.ProductName = config.ProductName.trimmed().isEmpty() ? read("Name") : config.ProductName.trimmed();
    // A positive build is required even when a version is given. A missing entry reads as 0 and is
    // refused below.
    parsed.Build = ini.ReadInteger(section, QStringLiteral("Build"), 0);
    if (parsed.Build <= 0) {
        errorText = QStringLiteral("Build fehlt oder ist ungültig.");
        return false;
    }
    parsed.Version = read("Version");
    parsed.DownloadUrl = read("Url");
    parsed.FileName = read("FileName");
    if (parsed.FileName.isEmpty())
        parsed.FileName = FileNameFromUrl(parsed.DownloadUrl).trimmed();
    parsed.NewsUrl = read("NewsUrl");
    parsed.ReleaseUtc = read("ReleaseUtc");
    parsed.ReleaseDate = read("ReleaseDate");
    // The date is taken from the first source that has one: ReleaseDate, then CurrentDate, then
    // the first ten characters of ReleaseUtc.
    if (parsed.ReleaseDate.isEmpty())
        parsed.ReleaseDate = read("CurrentDate");
    // Trimmed like every field: the tenth character may be a blank inside the release time.
    if (parsed.ReleaseDate.isEmpty() && parsed.ReleaseUtc.size() > 9)
        parsed.ReleaseDate = parsed.ReleaseUtc.left(10).trimmed();
    parsed.SHA256 = read("SHA256");
    parsed.SetupParameters = read("SetupParameters");
    parsed.Mandatory = ini.ReadBool(section, QStringLiteral("Mandatory"), false);
    info = std::move(parsed);
    return true;
}

bool TQuorvelUpdater::IsNewer(const TUpdateInfo& info, const TUpdateConfig& config) {
    // When both versions are present they alone decide, even if one cannot be read; that compares
    // as equal and means no update. The builds count only when a version is missing, and then both
    // must be positive.
    if (!info.Version.isEmpty() && !config.CurrentVersion.isEmpty())
        return CompareVersions(info.Version, config.CurrentVersion) > 0;
    return config.CurrentBuild > 0 && info.Build > 0 && config.CurrentBuild < info.Build;
}

// Blocks the calling thread until the document has been fetched and judged. Failures are returned
// as a result with a text for errorText and not thrown.
TUpdateCheckResult TQuorvelUpdater::CheckForUpdate(TUpdateInfo& info, QString& errorText) {
    info = TUpdateInfo{};
    errorText.clear();
    if (FConfig.AppId.trimmed().isEmpty()) {
        errorText = QStringLiteral("AppId ist nicht gesetzt.");
        return TUpdateCheckResult::ucrInvalidInfo;
    }
    if (FConfig.InformationUrl.trimmed().isEmpty()) {
        errorText = QStringLiteral("InformationUrl ist nicht gesetzt.");
        return TUpdateCheckResult::ucrInvalidInfo;
    }
    FDownloadActive = false;
    QByteArray document;
    try {
        // A copy, so that the deadline of the small document does not carry over to a later
        // download with FHttp.
        TUpdateHttpOptions http = FHttp;
        http.DeadlineMilliseconds = FInfoDeadlineMilliseconds;
        document = UpdateHttpGetBytes(FConfig.InformationUrl.trimmed(), http, MaxUpdateInfoBytes,
                                      [this] { return !Cancelled(); });
    } catch (const std::exception& error) {
        // A cancelled request that throws ends here as a network error too, so the caller has to
        // ask Cancelled() before it trusts the result.
        errorText = ErrorText(QStringLiteral("HTTP-Abruf: "), error);
        return TUpdateCheckResult::ucrNetworkError;
    }
    if (document.isEmpty()) {
        errorText = QStringLiteral("Der Updateserver hat keine Updateinformationen geliefert.");
        return TUpdateCheckResult::ucrInvalidInfo;
    }
    try {
        if (!ParseUpdateInfo(document, FConfig, info, errorText))
            return TUpdateCheckResult::ucrInvalidInfo;
    } catch (const std::exception& error) {
        info = TUpdateInfo{};
        errorText = ErrorText(QStringLiteral("INI-Auswertung: "), error);
        return TUpdateCheckResult::ucrInvalidInfo;
    }
    // Decided before the address and file name are required: a document without a download is
    // valid as long as it offers nothing newer.
    if (!IsNewer(info, FConfig))
        return TUpdateCheckResult::ucrUpToDate;
    if (info.DownloadUrl.isEmpty()) {
        errorText = QStringLiteral("Download-URL fehlt in der Updateinformation.");
        return TUpdateCheckResult::ucrInvalidInfo;
    }
    if (info.FileName.isEmpty()) {
        errorText = QStringLiteral("FileName fehlt in der Updateinformation.");
        return TUpdateCheckResult::ucrInvalidInfo;
    }
    return TUpdateCheckResult::ucrUpdateAvailable;
}

void TQuorvelUpdater::ReportProgress(int64_t bytes, bool final) {
    if (!FOnProgress)
        return;
    TUpdateProgress progress;
    // The meter decides whether this call is passed on, so the download can report after every
    // block without flooding the receiver.
    if (FMeter.Report(bytes, FTotalBytes, Tick(), final, progress))
        FOnProgress(progress);
}

// Tests everything that needs no network first, then writes to a ".part" file while hashing it,
// and gives the file its real name only when the digest matches. On any other result the part file
// is removed and localFileName is empty.
TUpdateDownloadResult TQuorvelUpdater::DownloadUpdate(const TUpdateInfo& info, const QString& destinationFolder,
                                                      QString& localFileName, QString& errorText) {
    localFileName.clear();
    errorText.clear();
    const QString fileName = info.FileName.trimmed();
    // The name comes from the server's document; without a folder part it cannot lead out of the
    // download folder.
    if (!IsPlainFileName(fileName)) {
        errorText = QStringLiteral("Ungültiger Dateiname für das Update.");
        return TUpdateDownloadResult::udrError;
    }
    const QString url = info.DownloadUrl.trimmed();
    if (url.isEmpty()) {
        errorText = QStringLiteral("Download-URL fehlt.");
        return TUpdateDownloadResult::udrError;
    }
    // Without a digest to compare the download could never be started; nothing is fetched for it.
    const QString expected = info.SHA256.trimmed();
    if (!IsSha256Text(expected)) {
        errorText = QStringLiteral("Die Updateinformation enthält keine gültige SHA-256-Prüfsumme.");
        return TUpdateDownloadResult::udrError;
    }
    QString folder = destinationFolder.trimmed();
    if (folder.isEmpty())
        folder = DefaultUpdateFolder(FConfig.AppId);
    try {
        EnsurePrivateFolder(folder);
    } catch (const std::exception& error) {
        errorText = Vesk::ExceptionMessage(error);
        return TUpdateDownloadResult::udrError;
    }
    // The part file lies beside the target, so that the final rename stays within one folder and
    // needs no copying.
    const QString target = QDir(folder).filePath(fileName);
    const QString partFile = target + QStringLiteral(".part");
    // A part file left by an interrupted run has to go, since the O_EXCL open below fails on an
    // existing file.
    const QByteArray nativePart = QFile::encodeName(partFile);
    ::unlink(nativePart.constData());

    // Forgets an earlier Cancel, so that the same updater can download again after the user
    // stopped it. A Cancel made before this point has no effect on the new download.
    FCancelRequested.store(0);
    FDownloadActive = true;
    FTotalBytes = 0;
    FMeter.Start(Tick());

    TUpdateDownloadResult result = TUpdateDownloadResult::udrError;
    int fd = -1;
    bool tooLarge = false;
    try {
        // O_EXCL and O_NOFOLLOW make sure that a new file is written and not one, or a link, that
        // is already there. With mode 0600 it cannot be run while it is unchecked.
        fd = ::open(nativePart.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            Vesk::RaiseLastOSError(errno, partFile + QStringLiteral(": "));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        int64_t bytes = 0;
        int writeErrno = 0;
        UpdateHttpGet(
            url, FHttp,
            [&](int64_t contentLength, const char* data, size_t size) {
                if (!FDownloadActive)
                    return true;
                // No announced length is kept as 0, for which the meter reports -1 per cent.
                FTotalBytes = contentLength > 0 ? contentLength : 0;
                if (Cancelled())
                    return false;
                // Cut off on the bytes as they come: the server may announce no length, or a wrong one.
                if (contentLength > FMaxDownloadBytes || bytes + int64_t(size) > FMaxDownloadBytes) {
                    // Tested before the block is written: with a limit of 100 and 90 bytes on
                    // disk, a block of 20 would make 110 and is refused. The flag lets the handler
                    // below name the reason.
                    tooLarge = true;
                    return false;
                }
                if (!WriteAll(fd, data, size)) {
                    // Saved at once, because later system calls may overwrite errno before the
                    // error is raised.
                    writeErrno = errno;
                    return false;
                }
                // Hashed as the blocks arrive, so that the finished file need not be read again.
                hash.addData(QByteArrayView(data, qsizetype(size)));
                bytes += int64_t(size);
                ReportProgress(bytes, false);
                return true;
            },
            [&] { return !Cancelled(); });
        // A cancellation goes the way of an exception, so that it ends in the same handler and
        // clean-up as a failed request.
        if (Cancelled())
            throw EUpdateAborted();
        if (writeErrno != 0)
            Vesk::RaiseLastOSError(writeErrno, partFile + QStringLiteral(": "));
        if (bytes == 0)
            throw Vesk::EInOutError(QStringLiteral("Die heruntergeladene Datei ist leer."));
        if (QString::fromLatin1(hash.result().toHex()).compare(expected, Qt::CaseInsensitive) != 0) {
            // Nothing is thrown here: the result keeps its initial udrError, and the clean-up at
            // the end deletes the file.
            errorText = QStringLiteral("Die heruntergeladene Datei stimmt nicht mit der veröffentlichten "
                                       "SHA-256-Prüfsumme überein.");
        } else {
            // Runnable only now that it is known to be the published program.
            if (::fchmod(fd, 0700) != 0 || ::fsync(fd) != 0)
                Vesk::RaiseLastOSError(errno, partFile + QStringLiteral(": "));
            ::close(fd);
            // Marks the descriptor as closed, so that the clean-up does not close it a second time
            // when the rename throws.
            fd = -1;
            // Replaces an older download of that name in one step. The target name therefore does
            // not show a half-written file at any moment.
            if (::rename(nativePart.constData(), QFile::encodeName(target).constData()) != 0)
                Vesk::RaiseLastOSError(errno, target + QStringLiteral(": "));
            // The rename is an entry in the folder, so the folder is synced as well to let it
            // survive a power failure. A failure is ignored, since the file itself is already
            // complete.
            const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folderFd >= 0) {
                ::fsync(folderFd);
                ::close(folderFd);
            }
            // Without an announced length the bytes received become the total, so that the last
            // report shows 100 per cent and not -1.
            if (FTotalBytes == 0)
                FTotalBytes = bytes;
            ReportProgress(bytes, true);
            localFileName = target;
            result = TUpdateDownloadResult::udrSuccess;
        }
    } catch (const std::exception& error) {
        // Cancellation is asked first, because stopping a request can itself surface as some other
        // error. Then comes the size limit, and only the rest is reported with the exception's own
        // text.
        if (Cancelled()) {
            errorText = QStringLiteral("Der Download wurde abgebrochen.");
            result = TUpdateDownloadResult::udrCancelled;
        } else if (tooLarge) {
            errorText = Lumora::FormatText(QStringLiteral("Der Download ist größer als %s und wurde beendet."),
                                           {TUpdateForm::FormatByteSize(FMaxDownloadBytes)});
            result = TUpdateDownloadResult::udrError;
        } else {
            errorText = ErrorText(QStringLiteral("HTTP-Download: "), error);
            result = TUpdateDownloadResult::udrError;
        }
    }
    // Still open after an error or a wrong digest; the successful way has set it to -1.
    if (fd >= 0)
        ::close(fd);
    FDownloadActive = false;
    if (result != TUpdateDownloadResult::udrSuccess) {
        ::unlink(nativePart.constData());
        localFileName.clear();
    }
    return result;
}

// Returns once the process has been launched and does not wait for it to end. On failure errorText
// holds the reason.
bool TQuorvelUpdater::StartInstaller(const QString& fileName, const QString& parameters, QString& errorText) {
    errorText.clear();
    const QFileInfo file(fileName);
    if (fileName.isEmpty() || !file.isFile()) {
        errorText = QStringLiteral("Die heruntergeladene Setupdatei wurde nicht gefunden.");
        return false;
    }
    // The parameters become separate arguments; no shell ever reads them.
    const QStringList arguments = QProcess::splitCommand(parameters.trimmed());
    if (!UpdateShell().StartProcess) {
        errorText = QStringLiteral("Das Setup kann nicht gestartet werden.");
        return false;
    }
    // The absolute path is needed because the working folder becomes the file's own folder, from
    // which a relative name might not be found.
    return UpdateShell().StartProcess(file.absoluteFilePath(), arguments, file.absolutePath(), errorText);
}

// Running a check

TUpdateConfig MakeUpdateConfig(const QString& appId, const QString& informationUrl, const QString& currentVersion,
                               const QString& productName, bool openNews, bool showNoUpdateMessage, bool showErrors,
                               bool automatic, const QString& caFile) {
    TUpdateConfig config;
    config.AppId = appId;
    config.InformationUrl = informationUrl;
    config.CurrentVersion = currentVersion.trimmed().isEmpty() ? ExeFileVersion() : currentVersion.trimmed();
    config.CurrentBuild = VersionToBuild(config.CurrentVersion);
    config.ProductName = productName.trimmed().isEmpty() ? ExeProductName() : productName.trimmed();
    config.OpenNews = openNews;
    config.ShowNoUpdateMessage = showNoUpdateMessage;
    config.ShowErrors = showErrors;
    config.AutomaticCheck = automatic;
    // The schedule file is read for automatic checks alone; a check started by the user reports
    // its errors whatever was stored.
    config.SilentErrors = automatic && ReadUpdateRegistryState(appId).SilentErrors;
    config.CaFile = caFile;
    return config;
}

bool UpdateCheckRunning() {
    return CheckRunningFlag().load() != 0;
}

void RunUpdateCheck(const QString& appId, const QString& informationUrl, const QString& currentVersion,
                    const QString& productName, bool openNews, bool showNoUpdateMessage, bool showErrors,
                    bool automatic, const QString& caFile) {
    // Tested before the flag is claimed, so that a check that is not due returns without having to
    // release it.
    if (automatic && !IsAutomaticCheckDue(ReadUpdateRegistryState(appId), NowUnixUtc()))
        return;
    int idle = 0;
    // Test and claim are one atomic step: of two calls at the same time one gets the flag and the
    // other returns without a message. From here on every way out must set it back to 0.
    if (!CheckRunningFlag().compare_exchange_strong(idle, 1))
        return;
    const TUpdateConfig config = MakeUpdateConfig(appId, informationUrl, currentVersion, productName, openNews,
                                                  showNoUpdateMessage, showErrors, automatic, caFile);
    // The configuration is captured by value, as the caller's strings may be gone when the task
    // runs.
    UpdateThreadPool().start([config] {
        std::shared_ptr<TQuorvelUpdater> updater;
        try {
            updater = std::make_shared<TQuorvelUpdater>(config);
            TUpdateInfo info;
            QString errorText;
            const TUpdateCheckResult result = updater->CheckForUpdate(info, errorText);
            // Stopped because the program ends: nothing is shown, nothing rescheduled.
            if (updater->Cancelled()) {
                // No reaction is queued on this way, so the flag is released here.
                CheckRunningFlag().store(0);
                return;
            }
            // Dialogs belong to the application's thread, so the reaction is queued there. The
            // shared pointer keeps the updater alive until then and while the form uses it.
            QMetaObject::invokeMethod(
                qApp,
                [updater, config, result, info]() mutable {
                    try {
                        HandleUpdateCheckResult(*updater, config, result, info);
                    } catch (const std::exception&) {
                        // Nothing of the reaction may escape into the event loop.
                    }
                    updater.reset();
                    // Released last: as long as the update form or a message is open, a further
                    // check is refused.
                    CheckRunningFlag().store(0);
                },
                Qt::QueuedConnection);
        } catch (...) {
            // An unexpected failure is treated like a failed check: retry scheduled and warning
            // shown, again on the application's thread, where the flag is released too.
            updater.reset();
            QMetaObject::invokeMethod(
                qApp,
                [config] {
                    ScheduleRetry(config.AppId);
                    ShowCheckFailure(config, QStringLiteral("Die Updateprüfung konnte nicht durchgeführt werden."
                                                            "\r\n\r\nBitte versuchen Sie es später erneut."));
                    CheckRunningFlag().store(0);
                },
                Qt::QueuedConnection);
        }
    });
}

// Must run on the application's thread, as it opens dialogs. Each result ends in one change of the
// schedule, which decides when the next automatic check is due.
void HandleUpdateCheckResult(TQuorvelUpdater& updater, const TUpdateConfig& config, TUpdateCheckResult result,
                             const TUpdateInfo& info) {
    // Independent of the result: the news page opens even when the program is up to date. After a
    // network error info is empty and nothing opens.
    if (config.OpenNews && !info.NewsUrl.isEmpty())
        OpenUrl(info.NewsUrl);
    switch (result) {
    case TUpdateCheckResult::ucrUpdateAvailable: {
        bool pause = false;
        if (TUpdateForm::Execute(&updater, info, pause)) {
            // Stored before Terminate, which may end the program.
            ScheduleNextCheck(config.AppId);
            if (UpdateShell().Terminate)
                UpdateShell().Terminate();
        } else if (pause) {
            PauseAutomaticChecks(config.AppId);
        } else {
            // Neither accepted nor paused: with the schedule cleared, the next automatic check is
            // due at once and offers the update again.
            ClearUpdateSchedule(config.AppId);
        }
        break;
    }
    case TUpdateCheckResult::ucrUpToDate:
        ScheduleNextCheck(config.AppId);
        if (config.ShowNoUpdateMessage)
            ShowUpdateMessage(Lumora::FormatText(QStringLiteral("%s ist bereits aktuell.\r\nInstallierte Version: %s"),
                                                 {config.ProductName, config.CurrentVersion}),
                              Vesk::TMsgDlgType::mtInformation);
        break;
    case TUpdateCheckResult::ucrNetworkError:
        // Stored before the message, which may stay open for long. The silence written here does
        // not affect this message, because config.SilentErrors was read before the check; it
        // applies from the next automatic check on.
        ScheduleRetry(config.AppId);
        ShowCheckFailure(config, QStringLiteral("Die Updateprüfung konnte nicht durchgeführt werden.\r\n\r\nDer "
                                                "Updateserver ist derzeit nicht erreichbar. Bitte prüfen Sie Ihre "
                                                "Netzwerkverbindung und versuchen Sie es später erneut."));
        break;
    case TUpdateCheckResult::ucrInvalidInfo:
        // A document that cannot be used is retried like an unreachable server, as it may have
        // been corrected by then.
        ScheduleRetry(config.AppId);
        ShowCheckFailure(config, QStringLiteral("Die Updateinformationen konnten nicht verarbeitet werden.\r\n\r\n"
                                                "Bitte versuchen Sie es später erneut."));
        break;
    }
}

} // namespace Quorvel
