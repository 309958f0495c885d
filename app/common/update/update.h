#pragma once

#include "app/common/update/update_http.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

class QThreadPool;
#include <atomic>
#include <cstdint>
#include <functional>

namespace Quorvel {

// The update checker: reads the update information from the update server, compares versions, keeps the
// per-user schedule of automatic checks, downloads the setup program with progress reports and a cancel flag,
// verifies it against the published SHA-256 digest and starts it. Its texts are fixed German texts.

struct TUpdateConfig {
    QString AppId;
    QString InformationUrl;
    QString CurrentVersion;
    int CurrentBuild = 0;
    QString ProductName;
    bool ShowNoUpdateMessage = false;
    bool ShowErrors = false;
    bool OpenNews = false;
    bool AutomaticCheck = false;
    bool SilentErrors = false;
    // The certificates to trust for the update server (a PEM file); empty: the system's.
    QString CaFile;
};

struct TUpdateInfo {
    QString AppId;
    QString ProductName;
    int Build = 0;
    QString Version;
    QString FileName;
    QString DownloadUrl;
    QString NewsUrl;
    QString ReleaseDate;
    QString ReleaseUtc;
    QString SHA256;
    QString SetupParameters;
    bool Mandatory = false;
};

enum class TUpdateCheckResult { ucrUpdateAvailable, ucrUpToDate, ucrNetworkError, ucrInvalidInfo };
enum class TUpdateDownloadResult { udrSuccess, udrCancelled, udrError };

struct TUpdateProgress {
    int64_t BytesDownloaded = 0;
    int64_t TotalBytes = 0; // 0 when unknown
    int Percent = -1;       // -1 when the total is unknown
    int64_t BytesPerSecond = 0;
};

using TUpdateProgressEvent = std::function<void(const TUpdateProgress&)>;

// The schedule of automatic checks (Unix seconds in UTC, 0 = none).
struct TUpdateRegistryState {
    int64_t NextCheckUtc = 0;
    int64_t UserPauseUntilUtc = 0;
    bool SilentErrors = false;
};

inline constexpr int64_t UpdateCheckInterval = 604800;  // 7 days
inline constexpr int64_t UpdateRetryInterval = 86400;   // 1 day
inline constexpr int64_t UpdatePauseInterval = 1209600; // 14 days
// The largest update information read.
inline constexpr int64_t MaxUpdateInfoBytes = 1024 * 1024;
// The longest the update information may take to arrive, redirects included. The minimal rate alone would let
// a server that sends just above it drag a check out to a quarter of an hour at MaxUpdateInfoBytes; the
// information is a few hundred bytes. The setup program has no such deadline: it may take long on a slow line.
inline constexpr int UpdateInfoDeadlineMilliseconds = 60000;
// The largest setup program downloaded: some ten times what a setup of the two programs with their Qt
// libraries takes; an answer that grows past it is cut off.
inline constexpr int64_t MaxUpdateDownloadBytes = 512 * 1024 * 1024;

// The threads of the update checker's network work, apart from the global pool: with one processor the global
// pool has one thread, which Qt's own drawing needs too.
QThreadPool& UpdateThreadPool();
// Stops every check and download running now at their next data or within about a second: a check ends
// without a result (nothing is shown), a download as cancelled. The last window closing does it, so that the
// program ends at once.
void CancelUpdateWork();

// The schedule lives in "Update.ini" of the settings folder, one section per application id.
QString UpdateScheduleFileName();
// The section of an application's schedule.
QString UpdateRegistryKey(const QString& appId);
int64_t NowUnixUtc();
// Missing file, section or value read as 0 or false.
TUpdateRegistryState ReadUpdateRegistryState(const QString& appId);
// Writes the whole state; a file that cannot be written is skipped silently.
void WriteUpdateRegistryState(const QString& appId, const TUpdateRegistryState& state);
void ScheduleNextCheck(const QString& appId);
void ScheduleRetry(const QString& appId);
void PauseAutomaticChecks(const QString& appId);
void ClearUpdateSchedule(const QString& appId);
// The same rules at a given time, for the callers above.
TUpdateRegistryState NextCheckState(int64_t now);
TUpdateRegistryState RetryState(const TUpdateRegistryState& state, int64_t now);
TUpdateRegistryState PauseState(int64_t now);
// Whether an automatic check is due at that time.
bool IsAutomaticCheckDue(const TUpdateRegistryState& state, int64_t now);

// Dotted versions: at least one part, the first four integers (later parts ignored, missing ones 0).
bool ParseVersion(const QString& text, int& major, int& minor, int& release, int& build);
// 0 when either does not parse; else the difference of the first unequal part (positive: A is newer).
int CompareVersions(const QString& a, const QString& b);
// major * 1000 + minor * 100 + release * 10 + build; 0 when the text does not parse.
int VersionToBuild(const QString& text);

// The running program's version, from the build (the project's version in the build system).
void ExeVersionInfo(int& major, int& minor, int& release, int& build);
QString ExeFileVersion();
// "FileVersion" and "ProductVersion": the version; "ProductName": the application's name; else empty.
QString ExeVersionString(const QString& name);
QString ExeProductName();

// The last path segment of an address, without its query and fragment.
QString FileNameFromUrl(const QString& url);
// The replaceable calls into the desktop, so that tests see what would have been opened or started.
struct TUpdateShell {
    // Opens an address in the user's browser; true when the desktop accepted it.
    std::function<bool(const QUrl& url)> OpenUrl;
    // Starts a program detached with the arguments in the folder; false with Error set when refused.
    std::function<bool(const QString& program, const QStringList& arguments, const QString& folder, QString& error)>
        StartProcess;
    // Ends the program after a started installer: closes every window, which ends the program unless one
    // refuses (an editor whose user keeps unsaved text).
    std::function<void()> Terminate;
};
TUpdateShell& UpdateShell();
// Opens only http and https addresses; false for any other and for an empty address.
bool OpenUrl(const QString& url);
bool IsWebUrl(const QString& url);

// The folder downloads go to when the caller names none: "QuorvelUpdate/AppId" in the user's cache folder
// (XDG_CACHE_HOME, else ~/.cache), private to the user.
QString DefaultUpdateFolder(const QString& appId);
// Creates the folder and its missing parents with mode 0700 and makes sure it is a directory of the user's
// own, not a link, that only the user can enter; raises Vesk::EOSError else.
void EnsurePrivateFolder(const QString& folder);

// Keeps the pace of progress reports: at most one every 100 ms, the final one always.
class TUpdateProgressMeter {
public:
    void Start(uint64_t tick);
    // The report for that many bytes at that tick, or false when it is dropped.
    bool Report(int64_t bytes, int64_t totalBytes, uint64_t tick, bool final, TUpdateProgress& progress);

private:
    uint64_t FStartTick = 0;
    uint64_t FLastProgressTick = 0;
    bool FReported = false;
};

class TQuorvelUpdater {
public:
    explicit TQuorvelUpdater(const TUpdateConfig& config);
    virtual ~TQuorvelUpdater();
    TQuorvelUpdater(const TQuorvelUpdater&) = delete;
    TQuorvelUpdater& operator=(const TQuorvelUpdater&) = delete;

    const TUpdateConfig& Config() const { return FConfig; }
    // Called on the download's thread; set it before a download starts and clear it after it ended.
    const TUpdateProgressEvent& OnProgress() const { return FOnProgress; }
    void SetOnProgress(TUpdateProgressEvent value) { FOnProgress = std::move(value); }
    // The millisecond clock of the progress reports; a monotonic one unless a test sets another.
    void SetTickSource(std::function<uint64_t()> value) { FTickSource = std::move(value); }
    // The largest download (MaxUpdateDownloadBytes unless a test sets another).
    void SetMaxDownloadBytes(int64_t value) { FMaxDownloadBytes = value; }
    // The deadline of the update information (UpdateInfoDeadlineMilliseconds unless a test sets another).
    void SetInfoDeadlineMilliseconds(int value) { FInfoDeadlineMilliseconds = value; }

    TUpdateCheckResult CheckForUpdate(TUpdateInfo& info, QString& errorText);
    TUpdateDownloadResult DownloadUpdate(const TUpdateInfo& info, const QString& destinationFolder,
                                         QString& localFileName, QString& errorText);
    bool StartInstaller(const QString& fileName, const QString& parameters, QString& errorText);
    // A running download stops at its next received block.
    void Cancel();
    // Cancel was called, or CancelUpdateWork ran since this updater was made.
    bool Cancelled() const;

    // Reads an update information document by the rules of the configuration; false with the reason in
    // ErrorText (and Info empty) when it is not valid.
    static bool ParseUpdateInfo(const QByteArray& document, const TUpdateConfig& config, TUpdateInfo& info,
                                QString& errorText);
    // Whether the information names a newer version than the configuration's.
    static bool IsNewer(const TUpdateInfo& info, const TUpdateConfig& config);

private:
    void ReportProgress(int64_t bytes, bool final);
    uint64_t Tick() const;

    TUpdateConfig FConfig;
    TUpdateHttpOptions FHttp;
    TUpdateProgressEvent FOnProgress;
    bool FDownloadActive = false;
    int64_t FTotalBytes = 0;
    TUpdateProgressMeter FMeter;
    std::function<uint64_t()> FTickSource;
    int64_t FMaxDownloadBytes = MaxUpdateDownloadBytes;
    int FInfoDeadlineMilliseconds = UpdateInfoDeadlineMilliseconds;
    std::atomic<int> FCancelRequested{0};
    int FCancelEpoch;
};

TUpdateConfig MakeUpdateConfig(const QString& appId, const QString& informationUrl, const QString& currentVersion,
                               const QString& productName, bool openNews, bool showNoUpdateMessage, bool showErrors,
                               bool automatic, const QString& caFile = {});

// Starts one check in the background unless one runs already (or, for an automatic check, it is not due);
// the result is handled on the UI thread by HandleUpdateCheckResult.
void RunUpdateCheck(const QString& appId, const QString& informationUrl, const QString& currentVersion,
                    const QString& productName, bool openNews, bool showNoUpdateMessage, bool showErrors,
                    bool automatic = false, const QString& caFile = {});
// Whether a check runs in this process (from its start until its result has been handled).
bool UpdateCheckRunning();

void HandleUpdateCheckResult(TQuorvelUpdater& updater, const TUpdateConfig& config, TUpdateCheckResult result,
                             const TUpdateInfo& info);

} // namespace Quorvel
