// The update checker's rules that need no server: versions, the schedule, the update information, file
// names and the pace of progress reports.
#include "app/common/settings/ini_file.h"
#include "update_test_support.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Quorvel;
using Quorvel::Testing::TUserFoldersScope;

namespace {

// Feeds the update rules with fixed inputs and compares exact results, largely through tables
// whose rows name themselves when they fail. The schedule rules and the progress meter take the
// time as an argument, so their expected values do not depend on the clock; only the stored pause
// is measured against the real time. Tests that write the schedule or create folders first
// redirect the user's folders to a temporary directory, and addresses that would be opened go to a
// recorder. The parser tests pass whole documents as bytes, because the encoding is part of what
// is decided there.
struct TVersionCase {
    const char* A;
    const char* B;
    int Compare; // sign of CompareVersions(A, B)
    // The expected numbers follow first part * 1000 + second * 100 + third * 10 + fourth: 1.2.10
    // gives 1000 + 200 + 100 + 0 = 1300. A version that does not parse gives 0.
    int BuildOfA;
};

TEST(UpdateVersions, PartsCompareAsNumbersAndWhatDoesNotParseIsNeverNewer) {
    const TVersionCase cases[] = {
        {"1.2.10", "1.2.9", 1, 1300}, // numbers, not text
        {"1.2.9", "1.2.10", -1, 1290},
        {" 2 . 3 ", "2.3.0.0", 0, 2300}, // blanks around parts, missing parts are 0
        {"2.3.0.0.9", "2.3", 0, 2300},   // parts after the fourth are ignored
        {"1.0.0.1", "1.0.0.0", 1, 1001},
        {"1.x", "1.0", 0, 0}, // does not parse: never newer
        {"", "1.0", 0, 0},
        {"1..2", "1.0.2", 0, 0}, // an empty part is no integer
        {"3", "2.9.9.9", 1, 3000},
    };
    for (const TVersionCase& c : cases) {
        const int compared = CompareVersions(QString::fromUtf8(c.A), QString::fromUtf8(c.B));
        // Reduces the result to -1, 0 or 1, since only its sign matters.
        EXPECT_EQ((compared > 0) - (compared < 0), c.Compare) << c.A << " vs " << c.B;
        EXPECT_EQ(VersionToBuild(QString::fromUtf8(c.A)), c.BuildOfA) << c.A;
    }
    // Subtracting the parts would need 4294967295, which does not fit an int, so they have to be
    // compared rather than subtracted.
    EXPECT_GT(CompareVersions(QStringLiteral("2147483647"), QStringLiteral("-2147483648")), 0) << "no overflow";
}

// Version and Build are what the server offers; CurrentVersion is the running program's, from
// which the test derives the current build.
struct TNewerCase {
    const char* Version;
    int Build;
    const char* CurrentVersion;
    bool Newer;
};

TEST(UpdateVersions, TheVersionsDecideWhenBothAreGivenElseTheBuilds) {
    const TNewerCase cases[] = {
        {"2.4.0.0", 1, "2.3.0.0", true}, // the versions decide, whatever the build says
        {"2.3.0.0", 9999, "2.3.0.0", false}, {"2.3", 1, "2.3.0.0", false},
        {"bogus", 9999, "2.3.0.0", false},                       // a version that does not parse is never newer
        {"", 2301, "2.3.0.0", true},                             // without a version the builds decide (2300 < 2301)
        {"", 2300, "2.3.0.0", false},        {"", 5, "", false}, // current build 0 is never older
    };
    for (const TNewerCase& c : cases) {
        TUpdateInfo info;
        info.Version = QString::fromUtf8(c.Version);
        info.Build = c.Build;
        TUpdateConfig config;
        config.CurrentVersion = QString::fromUtf8(c.CurrentVersion);
        // An empty current version gives build 0 here, which is what the last row relies on.
        config.CurrentBuild = VersionToBuild(config.CurrentVersion);
        EXPECT_EQ(TQuorvelUpdater::IsNewer(info, config), c.Newer) << c.Version << " build " << c.Build;
    }
}

TEST(UpdateVersions, TheProgramKnowsItsOwnVersion) {
    // Starting at -1 makes a part that ExeVersionInfo leaves unset show up in the compared text.
    int major = -1;
    int minor = -1;
    int release = -1;
    int build = -1;
    ExeVersionInfo(major, minor, release, build);
    EXPECT_EQ(ExeFileVersion(), QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build));
    EXPECT_GT(VersionToBuild(ExeFileVersion()), 0) << "the build system's version reaches the program";
    EXPECT_NE(ExeFileVersion(), QStringLiteral("1.0.0.0"));
    const TUpdateConfig config = MakeUpdateConfig(QStringLiteral("Quorvel.Vesk"), QStringLiteral("https://x/y"),
                                                  QString(), QStringLiteral(" Vesk "), true, true, false, false);
    EXPECT_EQ(config.CurrentVersion, ExeFileVersion());
    EXPECT_EQ(config.CurrentBuild, VersionToBuild(ExeFileVersion()));
    EXPECT_EQ(config.ProductName, QStringLiteral("Vesk"));
}

// Step selects the function under test. Before matters only to the retry, as the other two build
// their state from the time alone.
struct TScheduleCase {
    const char* Step;
    TUpdateRegistryState Before;
    TUpdateRegistryState After;
};

TEST(UpdateSchedule, EachStepWritesTheWholeState) {
    constexpr int64_t now = 1700000000;
    const TUpdateRegistryState paused{now + 500, now + 900, true};
    // Times are Unix seconds: a successful check sets the next one 7 days ahead (604800) and
    // clears pause and silence. A retry moves only the next check, by one day (86400), and keeps
    // the rest. A pause sets both times 14 days ahead (1209600) and silences errors.
    const TScheduleCase cases[] = {
        {"next check", paused, {now + 604800, 0, false}},
        {"retry", paused, {now + 86400, now + 900, true}},
        {"pause", {}, {now + 1209600, now + 1209600, true}},
    };
    for (const TScheduleCase& c : cases) {
        const QString step = QString::fromUtf8(c.Step);
        // Any step name other than the first two runs PauseState, so a new kind of step needs its
        // own branch here.
        const TUpdateRegistryState after = step == QLatin1String("next check") ? NextCheckState(now)
                                           : step == QLatin1String("retry")    ? RetryState(c.Before, now)
                                                                               : PauseState(now);
        EXPECT_EQ(after.NextCheckUtc, c.After.NextCheckUtc) << c.Step;
        EXPECT_EQ(after.UserPauseUntilUtc, c.After.UserPauseUntilUtc) << c.Step;
        EXPECT_EQ(after.SilentErrors, c.After.SilentErrors) << c.Step;
    }
}

TEST(UpdateSchedule, AnAutomaticCheckWaitsForTheNextCheckAndThePause) {
    constexpr int64_t now = 1700000000;
    const struct {
        TUpdateRegistryState State;
        // A check is due only when neither the next check nor the pause lies in the future. A
        // state of zeros, as read when nothing is stored, is due at once.
        bool Due;
    } cases[] = {
        {{}, true},
        {{now + 1, 0, false}, false},       // right after a successful check
        {{now, 0, false}, true},            // due once the time has come
        {{now - 1, now + 10, true}, false}, // paused by the user
        {{now - 1, now - 1, true}, true},
        {{now + 604800, 0, false}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAutomaticCheckDue(c.State, now), c.Due)
            << c.State.NextCheckUtc - now << " / " << c.State.UserPauseUntilUtc - now;
}

TEST(UpdateSchedule, TheStateLivesInAnIniFileOfTheSettingsFolderOneSectionPerApplication) {
    Lumora::Testing::EnsureApplication();
    // Must exist before the first read or write, so that the schedule file lies in the temporary
    // settings folder and not in the user's own.
    const TUserFoldersScope folders;
    EXPECT_EQ(ReadUpdateRegistryState(QStringLiteral("Quorvel.Vesk")).NextCheckUtc, 0) << "no file reads as none";
    // The first time does not fit 32 bits, so reading it back unchanged shows that the whole
    // 64-bit value is kept.
    WriteUpdateRegistryState(QStringLiteral("Quorvel.Vesk"), {1700000000123, 42, true});
    WriteUpdateRegistryState(QStringLiteral("Other"), {7, 0, false});
    EXPECT_EQ(QFileInfo(UpdateScheduleFileName()).absolutePath(),
              QFileInfo(folders.SettingsFolder()).absoluteFilePath());
    const Vesk::TIniFile ini(UpdateScheduleFileName());
    // The section was written as Quorvel.Vesk and is found in lower case, so its name is matched
    // without regard to case.
    EXPECT_EQ(ini.ReadString(QStringLiteral("quorvel.vesk"), QStringLiteral("NextCheckUtc"), {}),
              QStringLiteral("1700000000123"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Quorvel.Vesk"), QStringLiteral("SilentErrors"), {}), QStringLiteral("1"));
    const TUpdateRegistryState read = ReadUpdateRegistryState(QStringLiteral("Quorvel.Vesk"));
    EXPECT_EQ(read.NextCheckUtc, 1700000000123);
    EXPECT_EQ(read.UserPauseUntilUtc, 42);
    EXPECT_TRUE(read.SilentErrors);
    EXPECT_EQ(ReadUpdateRegistryState(QStringLiteral("Other")).NextCheckUtc, 7);

    // Taken before the pause is written, so the stored end can only be equal or later, even if the
    // clock moves on in between.
    const int64_t before = NowUnixUtc();
    PauseAutomaticChecks(QStringLiteral("Quorvel.Vesk"));
    const TUpdateRegistryState pausedState = ReadUpdateRegistryState(QStringLiteral("Quorvel.Vesk"));
    EXPECT_GE(pausedState.UserPauseUntilUtc, before + UpdatePauseInterval);
    EXPECT_EQ(pausedState.NextCheckUtc, pausedState.UserPauseUntilUtc);
    // Clearing brings back the state of zeros, which makes an automatic check due again.
    ClearUpdateSchedule(QStringLiteral("Quorvel.Vesk"));
    const TUpdateRegistryState cleared = ReadUpdateRegistryState(QStringLiteral("Quorvel.Vesk"));
    EXPECT_EQ(cleared.NextCheckUtc + cleared.UserPauseUntilUtc, 0);
    EXPECT_FALSE(cleared.SilentErrors);
    EXPECT_EQ(ReadUpdateRegistryState(QStringLiteral("Other")).NextCheckUtc, 7) << "the other section stays";
}

TUpdateConfig Config() {
    TUpdateConfig config;
    config.AppId = QStringLiteral("Quorvel.Vesk");
    config.ProductName = QStringLiteral("Quorvel.Vesk");
    config.CurrentVersion = QStringLiteral("2.3.0.0");
    config.CurrentBuild = 2300;
    return config;
}

struct TInfoCase {
    const char* Name;
    const char* Document;
    const char* Error; // empty: accepted
};

TEST(UpdateInformation, TheReaderAcceptsWhatTheRulesAllowAndKeepsNothingOfTheRest) {
    // An [UPDATE] section wins over [NEWS] wherever it stands: in the second row Build=0 under
    // [news] would be refused, but Build=7 is the one read. AppId is compared only if the document
    // has one, and without regard to case.
    const TInfoCase cases[] = {
        {"news only", "[NEWS]\nBuild=5\nNewsUrl=https://n/x\n", ""},
        {"update before news", "[news]\nBuild=0\n[Update]\nBuild=7\n", ""},
        {"neither section", "[Other]\nBuild=5\nNewsUrl=https://n/x\n",
         "Die Updateinformation enthält weder [UPDATE] noch [NEWS]."},
        {"another program", "[UPDATE]\nAppId=Other.App\nBuild=5\nNewsUrl=https://n/x\n",
         "Die Updateinformation gehört zu \"Other.App\", erwartet wurde \"Quorvel.Vesk\"."},
        {"same program in other letters", "[UPDATE]\nAppId=QUORVEL.vesk\nBuild=5\n", ""},
        {"missing build", "[UPDATE]\nVersion=9.0\nNewsUrl=https://n/x\n", "Build fehlt oder ist ungültig."},
        {"build not a number", "[UPDATE]\nBuild=abc\n", "Build fehlt oder ist ungültig."},
        {"build zero", "[UPDATE]\nBuild=0\n", "Build fehlt oder ist ungültig."},
        {"an error page", "<html><body>Not found</body></html>",
         "Die Updateinformation enthält weder [UPDATE] noch [NEWS]."},
    };
    for (const TInfoCase& c : cases) {
        TUpdateInfo info;
        // A leftover value in the output shows that a refused document also clears what the caller
        // passed in.
        info.NewsUrl = QStringLiteral("stale");
        QString error;
        const bool accepted = TQuorvelUpdater::ParseUpdateInfo(QByteArray(c.Document), Config(), info, error);
        EXPECT_EQ(error, QString::fromUtf8(c.Error)) << c.Name;
        EXPECT_EQ(accepted, *c.Error == 0) << c.Name;
        if (!accepted) {
            EXPECT_TRUE(info.NewsUrl.isEmpty()) << c.Name << ": no news address from invalid information";
        }
    }
}

TEST(UpdateInformation, FieldsAreTrimmedAndFilledFromTheirFallbacks) {
    // The document starts with a UTF-8 byte order mark, which must be dropped or the first line
    // would not read as a section. Keys come in mixed case and with blanks around the equals sign.
    // CurrentDate and ReleaseUtc name different days, so the result tells which one was used.
    const QByteArray document = "\xEF\xBB\xBF[update]\n"
                                "appid = Quorvel.Vesk\n"
                                "Name = Someone Else\n"
                                "Build = 2400\n"
                                "Version =  2.4.0.0 \n"
                                "Url = https://dl.example/files/VeskSetup-2.4.run?token=1#top\n"
                                "CurrentDate = 2024-05-01\n"
                                "ReleaseUtc = 2024-05-02T10:00:00Z\n"
                                "SHA256 = ABCDEF\n"
                                "SetupParameters = --silent \"--dir=/opt/a b\"\n"
                                "Mandatory = 1\n";
    TUpdateInfo info;
    QString error;
    ASSERT_TRUE(TQuorvelUpdater::ParseUpdateInfo(document, Config(), info, error)) << error.toStdString();
    EXPECT_EQ(info.ProductName, QStringLiteral("Quorvel.Vesk")) << "the configuration's name wins";
    EXPECT_EQ(info.Build, 2400);
    EXPECT_EQ(info.Version, QStringLiteral("2.4.0.0"));
    EXPECT_EQ(info.FileName, QStringLiteral("VeskSetup-2.4.run")) << "from the address, without query and fragment";
    EXPECT_EQ(info.ReleaseDate, QStringLiteral("2024-05-01")) << "CurrentDate stands in";
    EXPECT_EQ(info.SHA256, QStringLiteral("ABCDEF"));
    EXPECT_TRUE(info.Mandatory);

    // The empty configuration has neither an application nor a product name to compare or prefer.
    // The same info is reused from here on, so each call must replace what the one before left in
    // it.
    ASSERT_TRUE(
        TQuorvelUpdater::ParseUpdateInfo("[UPDATE]\nBuild=1\nReleaseUtc=2024-05-02T10:00:00Z\n", {}, info, error));
    EXPECT_EQ(info.ReleaseDate, QStringLiteral("2024-05-02")) << "the date part of the release time";
    // Text that is not UTF-8 reads as Windows-1252, where 0xA0 is a no-break space: the tenth character.
    ASSERT_TRUE(TQuorvelUpdater::ParseUpdateInfo("[UPDATE]\nBuild=1\nReleaseUtc=2025e\x01\x7F\xFE\xA0\xA0\x11Z\n", {},
                                                 info, error));
    EXPECT_EQ(info.ReleaseUtc, QStringLiteral("2025e\x01\x7F\u00FE\u00A0\u00A0\x11Z"));
    // The first ten characters end in two no-break spaces; trimming after the cut leaves eight.
    EXPECT_EQ(info.ReleaseDate, QStringLiteral("2025e\x01\x7F\u00FE")) << "trimmed as every field";
    // Vertical tabs at the end of the date part (found by fuzzing too).
    ASSERT_TRUE(TQuorvelUpdater::ParseUpdateInfo("[UPDATE]\nBuild=1\nReleaseUtc=2024-0\v\xF4\v\v\v5-01T10:00:00Z\n", {},
                                                 info, error));
    // The cut after ten characters leaves two vertical tabs at the end, which are trimmed, while
    // the one inside the text stays.
    EXPECT_EQ(info.ReleaseDate, QStringLiteral("2024-0\v\u00F4")) << "trimmed as every field";
    ASSERT_TRUE(
        TQuorvelUpdater::ParseUpdateInfo("[UPDATE]\nBuild=1\nName=Server Name\nReleaseUtc=2024-05\n", {}, info, error));
    EXPECT_TRUE(info.ReleaseDate.isEmpty()) << "a release time of fewer than ten characters gives no date";
    EXPECT_EQ(info.ProductName, QStringLiteral("Server Name")) << "without a configured name, the server's";

    // A byte order mark selects UTF-16.
    QByteArray utf16("\xFF\xFE", 2);
    const QString text = QStringLiteral("[UPDATE]\nBuild=3\nVersion=Grün\n");
    // Appends the string's memory as it is, two bytes per UTF-16 unit. That is the machine's byte
    // order, which has to be little-endian to match the mark FF FE.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    ASSERT_TRUE(TQuorvelUpdater::ParseUpdateInfo(utf16, Config(), info, error));
    EXPECT_EQ(info.Version, QStringLiteral("Grün"));
}

TEST(UpdateInformation, FileNamesComeFromTheLastSegmentOfTheAddress) {
    const struct {
        const char* Url;
        const char* Name;
    } cases[] = {
        {"https://h/a/b/Setup.run", "Setup.run"},    {"https://h/a/Setup.run?x=/y#z/w", "Setup.run"},
        {"https://h/a/Setup.run#frag", "Setup.run"}, {"https://h/a/", ""},
        {"https://h/a\\b\\Setup.run", "Setup.run"},  {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNameFromUrl(QString::fromUtf8(c.Url)), QString::fromUtf8(c.Name)) << c.Url;
}

TEST(UpdateInformation, OnlyWebAddressesReachTheDesktop) {
    const Quorvel::Testing::TShellScope shell;
    EXPECT_TRUE(OpenUrl(QStringLiteral("https://news.example/2.4")));
    EXPECT_TRUE(OpenUrl(QStringLiteral("HTTP://news.example/")));
    for (const char* refused : {"", "file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "smb://h/share",
                                "https://", "mailto:a@b.c"})
        EXPECT_FALSE(OpenUrl(QString::fromUtf8(refused))) << refused;
    // Comparing the whole list also proves that none of the refused addresses was passed on. QUrl
    // writes the scheme in lower case, hence http for the HTTP given above.
    EXPECT_EQ(shell.Opened,
              QStringList({QStringLiteral("https://news.example/2.4"), QStringLiteral("http://news.example/")}));
}

TEST(UpdateProgress, ReportsComeAtMostEvery100MillisecondsAndTheLastAlways) {
    TUpdateProgressMeter meter;
    meter.Start(1000);
    TUpdateProgress progress;
    // Ticks are milliseconds, and the wait counts from the last report, not the last call: after
    // 1010, tick 1109 is 99 ms on and dropped, 1110 is reported. The rate is the average since
    // Start, cut to an integer: 400 bytes in 110 ms give 3636 per second. Rows that are not
    // reported have their last two values unchecked.
    const struct {
        int64_t Bytes;
        uint64_t Tick;
        bool Final;
        bool Reported;
        int Percent;
        int64_t Rate;
    } steps[] = {
        {100, 1010, false, true, 10, 10000}, // the first report comes at once
        {200, 1050, false, false, 0, 0},     {300, 1109, false, false, 0, 0},     {400, 1110, false, true, 40, 3636},
        {995, 1150, false, false, 0, 0},     {1000, 1151, true, true, 100, 6622}, // the final report is never dropped
    };
    for (const auto& step : steps) {
        const bool reported = meter.Report(step.Bytes, 1000, step.Tick, step.Final, progress);
        EXPECT_EQ(reported, step.Reported) << step.Tick;
        if (reported) {
            EXPECT_EQ(progress.BytesDownloaded, step.Bytes);
            EXPECT_EQ(progress.Percent, step.Percent) << step.Tick;
            EXPECT_EQ(progress.BytesPerSecond, step.Rate) << step.Tick;
        }
    }
    // Starting again forgets the earlier reports, so the next one comes at once. No time has
    // passed at tick 0, and the rate must then be 0 rather than a division by zero.
    meter.Start(0);
    ASSERT_TRUE(meter.Report(5, 0, 0, false, progress));
    EXPECT_EQ(progress.Percent, -1) << "no total known";
    EXPECT_EQ(progress.BytesPerSecond, 0) << "no time has passed";
    // Exactly 100 ms after the last report, so it is due; were it dropped, Percent would still be
    // -1. 995 of 2000 is 49.75 percent.
    meter.Report(995, 2000, 100, false, progress);
    EXPECT_EQ(progress.Percent, 50) << "rounded to the nearest";
}

TEST(UpdateFolders, DownloadsGoToAPrivateFolderOfTheUser) {
    const TUserFoldersScope folders;
    const QString folder = DefaultUpdateFolder(QStringLiteral("Quorvel.Vesk"));
    EXPECT_EQ(folder, folders.Path(QStringLiteral("cache/QuorvelUpdate/Quorvel.Vesk")));
    EnsurePrivateFolder(folder);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask leaves out the file type bits, so only the permissions are compared: full access
    // for the owner and none for others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    EnsurePrivateFolder(folder);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "a folder others could enter is closed again";

    // The link leads to the folder that was just accepted, so being a link is the only reason for
    // refusing it.
    const QString link = folders.Path(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(folder, link));
    EXPECT_THROW(EnsurePrivateFolder(link), Vesk::EOSError) << "a link is not the user's own folder";
}

} // namespace
