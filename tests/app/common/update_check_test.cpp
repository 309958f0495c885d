// The update checker against a local HTTPS server: checks, downloads, the reaction to a result and the update
// dialog's download flow.
#include "app/common/settings/ini_file.h"
#include "app/common/update/update_form.h"
#include "update_test_support.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace Quorvel;
using namespace Quorvel::Testing;
using Lumora::Testing::ProcessEventsUntil;

namespace {

// A shell script that writes its arguments, one on a line, to a file beside itself with ".args"
// added to its name. The quoted "$@" keeps an argument with blanks whole, so the file shows
// exactly how the arguments were split.
const QByteArray SetupProgram = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";

// Base of the tests that talk to the local HTTPS server. The server comes from
// TUpdateServer::Instance and is kept from test to test, so SetUp clears its list of requests and
// serves the standard files anew. A test that needs information or another program serves it
// itself before it starts a check.
class UpdateServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Lumora::Testing::EnsureApplication();
        QString why;
        FServer = TUpdateServer::Instance(why);
        // GTEST_SKIP leaves SetUp and keeps the test body from running, so the bodies use FServer
        // without a null check. A derived SetUp still goes on after this one and has to test the
        // pointer.
        if (!FServer)
            GTEST_SKIP() << "no local HTTPS server: " << why.toStdString();
        FServer->ClearRequests();
        FServer->Serve(QStringLiteral("setup.run"), SetupProgram);
        FServer->Serve(QStringLiteral("empty.bin"), QByteArray());
    }

    TUpdateConfig Config(const QString& informationPath = QStringLiteral("/files/info.ini")) const {
        TUpdateConfig config =
            MakeUpdateConfig(QStringLiteral("Quorvel.Vesk"), FServer->Url(informationPath), QStringLiteral("2.3.0.0"),
                             QStringLiteral("Quorvel.Vesk"), true, true, true, false, FServer->CaFile());
        return config;
    }

    // An update information document offering version 2.4 with the given download.
    QByteArray NewerInfo(const QString& downloadPath, const QString& sha256, const QString& extra = {}) const {
        // The extra text is added after the placeholders are filled, so a percent sign in it is
        // not taken for one. It lands at the end of the [UPDATE] section. SetupParameters has a
        // quoted argument with a blank, to test the splitting.
        return (QStringLiteral("[UPDATE]\nAppId=Quorvel.Vesk\nBuild=2400\nVersion=2.4.0.0\nUrl=%1\nSHA256=%2\n"
                               "ReleaseDate=2024-05-01\nSetupParameters=--silent \"--dir=/opt/a b\"\n")
                    .arg(FServer->Url(downloadPath), sha256) +
                extra)
            .toUtf8();
    }

    // Hidden and system files are listed too, so a part file left under such a name would be
    // found. A folder that does not exist gives an empty list.
    QStringList FolderEntries() const { return QDir(Folder()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    QString Folder() const { return DefaultUpdateFolder(QStringLiteral("Quorvel.Vesk")); }

    // Not owned; null when no server could be started, in which case the test is skipped.
    TUpdateServer* FServer = nullptr;
    TUserFoldersScope FFolders;
};

struct TCheckCase {
    const char* Name;
    const char* Document; // served as /files/info.ini; empty: no document
    const char* Path;     // the information address; %1 stands for the server's port
    TUpdateCheckResult Result;
    // An empty piece is found in any text, so rows without an expected error pass this test
    // whatever the text is.
    const char* ErrorPart; // a piece of the error text
};

TEST_F(UpdateServerTest, ChecksGiveTheirResultsForWhatTheServerAnswers) {
    // Host() is the address with its port, so the part behind the colon is the port that the
    // redirect rows need.
    const QString port = FServer->Host().section(u':', 1);
    // The "newer" row has no FileName and still succeeds, as the name comes from the end of its
    // Url. The row whose Url ends in a slash has no such end and fails. The host h is not
    // contacted, because a check does not load the program.
    const TCheckCase cases[] = {
        {"up to date", "[UPDATE]\nBuild=2300\nVersion=2.3.0.0\n", "/files/info.ini", TUpdateCheckResult::ucrUpToDate,
         ""},
        {"newer", "[UPDATE]\nBuild=2400\nVersion=2.4.0.0\nUrl=https://h/files/setup.run\n", "/files/info.ini",
         TUpdateCheckResult::ucrUpdateAvailable, ""},
        {"news only", "[NEWS]\nBuild=7\nNewsUrl=https://news.example/\n", "/files/info.ini",
         TUpdateCheckResult::ucrUpToDate, ""},
        {"another program", "[UPDATE]\nAppId=Other\nBuild=2400\n", "/files/info.ini",
         TUpdateCheckResult::ucrInvalidInfo, "\"Other\", erwartet wurde \"Quorvel.Vesk\""},
        {"missing build", "[UPDATE]\nVersion=2.4.0.0\n", "/files/info.ini", TUpdateCheckResult::ucrInvalidInfo,
         "Build fehlt oder ist ungültig."},
        {"newer without address", "[UPDATE]\nBuild=2400\nVersion=2.4.0.0\n", "/files/info.ini",
         TUpdateCheckResult::ucrInvalidInfo, "Download-URL fehlt in der Updateinformation."},
        {"newer without file name", "[UPDATE]\nBuild=2400\nVersion=2.4.0.0\nUrl=https://h/dl/\n", "/files/info.ini",
         TUpdateCheckResult::ucrInvalidInfo, "FileName fehlt in der Updateinformation."},
        {"empty answer", "", "/files/empty.bin", TUpdateCheckResult::ucrInvalidInfo,
         "Der Updateserver hat keine Updateinformationen geliefert."},
        {"not found", "", "/status/404", TUpdateCheckResult::ucrNetworkError, "HTTP-Status 404"},
        {"server error", "", "/status/503", TUpdateCheckResult::ucrNetworkError, "HTTP-Status 503"},
        {"redirect within https", "[UPDATE]\nBuild=2300\nVersion=2.3.0.0\n",
         "/redirect?to=https://127.0.0.1:%1/files/info.ini", TUpdateCheckResult::ucrUpToDate, ""},
        {"redirect to http", "[UPDATE]\nBuild=2300\n", "/redirect?to=http://127.0.0.1:%1/files/info.ini",
         TUpdateCheckResult::ucrNetworkError, "ohne HTTPS abgelehnt"},
    };
    for (const TCheckCase& c : cases) {
        // Rows without a document leave the one of an earlier row on the server; this does no
        // harm, since their addresses do not lead to info.ini.
        if (*c.Document)
            FServer->Serve(QStringLiteral("info.ini"), QByteArray(c.Document));
        // Only the redirect rows have a %1; the other paths pass through unchanged.
        TQuorvelUpdater updater(Config(QString::fromUtf8(c.Path).arg(port)));
        TUpdateInfo info;
        QString error;
        EXPECT_EQ(updater.CheckForUpdate(info, error), c.Result) << c.Name << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.ErrorPart))) << c.Name << ": " << error.toStdString();
        // The prefix names the step and the exception, and is expected for failures of the
        // transfer only, not for information that arrived and was found invalid.
        if (c.Result == TUpdateCheckResult::ucrNetworkError) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("HTTP-Abruf: EUpdateHttpError: "))) << error.toStdString();
        }
    }
}

TEST_F(UpdateServerTest, OnlyATrustedHttpsServerIsAsked) {
    FServer->Serve(QStringLiteral("info.ini"), "[UPDATE]\nBuild=2300\n");
    // Three refusals in turn, each from a fresh configuration with one setting changed, so that
    // each failure has a single cause.
    TUpdateConfig untrusted = Config();
    untrusted.CaFile.clear(); // the system's certificates do not know the test's own
    TUpdateInfo info;
    QString error;
    EXPECT_EQ(TQuorvelUpdater(untrusted).CheckForUpdate(info, error), TUpdateCheckResult::ucrNetworkError);
    TUpdateConfig plain = Config();
    // The same document over plain HTTP, refused with a message of its own.
    plain.InformationUrl = FServer->HttpUrl(QStringLiteral("/files/info.ini"));
    EXPECT_EQ(TQuorvelUpdater(plain).CheckForUpdate(info, error), TUpdateCheckResult::ucrNetworkError);
    EXPECT_TRUE(error.contains(QStringLiteral("Nur HTTPS"))) << error.toStdString();
    TUpdateConfig noAppId = Config();
    // An AppId of blanks counts as not set and gives invalid information rather than a network
    // error.
    noAppId.AppId = QStringLiteral("  ");
    EXPECT_EQ(TQuorvelUpdater(noAppId).CheckForUpdate(info, error), TUpdateCheckResult::ucrInvalidInfo);
    EXPECT_EQ(error, QStringLiteral("AppId ist nicht gesetzt."));
}

TEST_F(UpdateServerTest, ADownloadReportsItsProgressAndEndsWithTheVerifiedProgram) {
    // More than 600 KB, so that the program arrives in several parts and there is progress to
    // report between the first and the last.
    QByteArray program = SetupProgram + "#" + QByteArray(600 * 1024, 'x') + "\n";
    FServer->Serve(QStringLiteral("big.run"), program);
    // The same program is served once with its length announced and once without, which decides
    // whether a percentage can be given on the way.
    for (const QString& kind : {QStringLiteral("files"), QStringLiteral("nolength")}) {
        TQuorvelUpdater updater(Config());
        // A clock that moves only when the updater reads it, by 30 each time. The spacing of the
        // reports thus does not depend on the speed of the machine: a distance of 100 takes at
        // least four readings, that is 120.
        uint64_t clock = 0;
        updater.SetTickSource([&] { return clock += 30; });
        std::vector<std::pair<uint64_t, TUpdateProgress>> reports;
        // Stores the clock's present value without advancing it, so taking notes does not change
        // the times that are tested.
        updater.SetOnProgress([&](const TUpdateProgress& progress) { reports.emplace_back(clock, progress); });
        TUpdateInfo info;
        info.FileName = QStringLiteral("big.run");
        info.DownloadUrl = FServer->Url(QLatin1Char('/') + kind + QStringLiteral("/big.run"));
        // Upper case and a trailing blank must not matter when the digests are compared.
        info.SHA256 = Sha256Hex(program).toUpper() + QStringLiteral(" ");
        QString localFile;
        QString error;
        // The empty second argument stands for the default folder, as the path tested below shows.
        ASSERT_EQ(updater.DownloadUpdate(info, QString(), localFile, error), TUpdateDownloadResult::udrSuccess)
            << error.toStdString();
        EXPECT_EQ(localFile, QDir(Folder()).filePath(QStringLiteral("big.run")));
        EXPECT_EQ(Lumora::Testing::ReadFile(localFile), program);
        EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("big.run")}) << "no part file stays";
        struct stat mode {};
        ASSERT_EQ(::stat(QFile::encodeName(localFile).constData(), &mode), 0);
        // The mask keeps the permission bits and drops the file type, which st_mode also holds.
        EXPECT_EQ(mode.st_mode & 0777, 0700u) << "runnable by its user only";

        ASSERT_GE(reports.size(), 2u) << kind.toStdString();
        // The last report is left out of this loop: it announces the end and may follow the one
        // before it sooner than 100.
        for (size_t i = 1; i + 1 < reports.size(); ++i)
            EXPECT_GE(reports[i].first - reports[i - 1].first, 100u) << "report " << i;
        // A negative percentage means that the size is unknown. The last report is left out again,
        // because it gives 100 in both cases.
        for (size_t i = 0; i + 1 < reports.size(); ++i)
            EXPECT_EQ(reports[i].second.Percent < 0, kind == QLatin1String("nolength")) << "report " << i;
        const TUpdateProgress& last = reports.back().second;
        EXPECT_EQ(last.BytesDownloaded, program.size());
        EXPECT_EQ(last.TotalBytes, program.size()) << "the size of the file when the server named none";
        EXPECT_EQ(last.Percent, 100);
        EXPECT_GT(last.BytesPerSecond, 0);
    }
}

TEST_F(UpdateServerTest, ADownloadThatCannotBeTrustedLeavesNothingBehind) {
    const struct {
        const char* Name;
        const char* FileName;
        const char* Path;
        bool RightDigest;
        const char* Error;
        // Tells whether the server may be asked at all. A bad file name or a missing digest must
        // be noticed before the first request; the other failures show only in the answer.
        bool Requested;
    } cases[] = {
        {"wrong digest", "setup.run", "/files/setup.run", false, "veröffentlichten SHA-256-Prüfsumme", true},
        {"no digest", "setup.run", "/files/setup.run", false, "keine gültige SHA-256-Prüfsumme", false},
        {"empty body", "setup.run", "/files/empty.bin", true, "Die heruntergeladene Datei ist leer.", true},
        {"not found", "setup.run", "/status/404", true, "HTTP-Status 404", true},
        {"empty name", "", "/files/setup.run", true, "Ungültiger Dateiname für das Update.", false},
        {"dot", ".", "/files/setup.run", true, "Ungültiger Dateiname für das Update.", false},
        {"dot dot", "..", "/files/setup.run", true, "Ungültiger Dateiname für das Update.", false},
        {"folder part", "../setup.run", "/files/setup.run", true, "Ungültiger Dateiname für das Update.", false},
        {"backslash", "a\\setup.run", "/files/setup.run", true, "Ungültiger Dateiname für das Update.", false},
    };
    for (const auto& c : cases) {
        // The list of requests is tested for every row, so those of the row before have to go.
        FServer->ClearRequests();
        TQuorvelUpdater updater(Config());
        TUpdateInfo info;
        info.FileName = QString::fromUtf8(c.FileName);
        info.DownloadUrl = FServer->Url(QString::fromUtf8(c.Path));
        // The "no digest" row leaves the field empty and does not use RightDigest. The "empty
        // body" row gets the digest of the setup program, which does not fit an empty file either,
        // yet the message expected is the one about the empty file.
        if (QLatin1String(c.Name) != QLatin1String("no digest"))
            info.SHA256 = c.RightDigest ? Sha256Hex(SetupProgram) : Sha256Hex("something else");
        // Filled beforehand, so the test notices if a failed download leaves the caller's old path
        // in place.
        QString localFile = QStringLiteral("stale");
        QString error;
        EXPECT_EQ(updater.DownloadUpdate(info, QString(), localFile, error), TUpdateDownloadResult::udrError) << c.Name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Error))) << c.Name << ": " << error.toStdString();
        EXPECT_TRUE(localFile.isEmpty()) << c.Name;
        // Covers the finished file as well as a part file.
        EXPECT_TRUE(FolderEntries().isEmpty()) << c.Name << ": " << FolderEntries().join(u' ').toStdString();
        EXPECT_EQ(!FServer->Requests().isEmpty(), c.Requested) << c.Name;
    }
}

TEST_F(UpdateServerTest, ACancelledDownloadRemovesItsPartFileAndTheUpdaterCanDownloadAgain) {
    const QByteArray program = SetupProgram + "#" + QByteArray(32 * 1024, 'y') + "\n";
    FServer->Serve(QStringLiteral("slow.run"), program);
    TQuorvelUpdater updater(Config());
    bool partSeen = false;
    // The part file is looked for before Cancel is called, while the download is still under way.
    // Cancelling from inside the progress report is part of what is tested.
    updater.SetOnProgress([&](const TUpdateProgress&) {
        partSeen = partSeen || QFileInfo::exists(QDir(Folder()).filePath(QStringLiteral("slow.run.part")));
        updater.Cancel();
    });
    TUpdateInfo info;
    info.FileName = QStringLiteral("slow.run");
    info.DownloadUrl = FServer->Url(QStringLiteral("/slow/slow.run"));
    info.SHA256 = Sha256Hex(program);
    QString localFile;
    QString error;
    EXPECT_EQ(updater.DownloadUpdate(info, QString(), localFile, error), TUpdateDownloadResult::udrCancelled);
    EXPECT_EQ(error, QStringLiteral("Der Download wurde abgebrochen."));
    // Without this the empty folder below would prove little, since it would also be empty if no
    // part file had ever been written.
    EXPECT_TRUE(partSeen);
    EXPECT_TRUE(FolderEntries().isEmpty());

    // The old callback would cancel the next download too, so it is taken away first.
    updater.SetOnProgress(nullptr);
    info.DownloadUrl = FServer->Url(QStringLiteral("/files/slow.run"));
    // The same updater is used again: a cancellation must not outlast the download it was meant
    // for.
    EXPECT_EQ(updater.DownloadUpdate(info, QString(), localFile, error), TUpdateDownloadResult::udrSuccess)
        << error.toStdString();
}

// A download is cut off at its cap, whether the server announces too much or sends without end and without
// a length, and says so.
TEST_F(UpdateServerTest, ADownloadPastItsCapIsCutOffWithAClearMessage) {
    constexpr int64_t Cap = 64 * 1024;
    // One byte more than the cap, to test the limit at its edge: 65,536 bytes are allowed and
    // 65,537 are served.
    FServer->Serve(QStringLiteral("big.run"), QByteArray(Cap + 1, 'b'));
    for (const QString& path : {QStringLiteral("/files/big.run"), QStringLiteral("/stream/8192")}) {
        TQuorvelUpdater updater(Config());
        updater.SetMaxDownloadBytes(Cap);
        int64_t received = 0;
        // Keeps the count of the latest report, which is compared with the cap afterwards.
        updater.SetOnProgress([&](const TUpdateProgress& progress) { received = progress.BytesDownloaded; });
        TUpdateInfo info;
        info.FileName = QStringLiteral("big.run");
        info.DownloadUrl = FServer->Url(path);
        // Fits neither answer. The message expected is still the one about the size, so the
        // transfer has to stop before the digest is compared.
        info.SHA256 = Sha256Hex("whatever");
        QString localFile;
        QString error;
        EXPECT_EQ(updater.DownloadUpdate(info, QString(), localFile, error), TUpdateDownloadResult::udrError)
            << path.toStdString();
        // The size is formatted by the function of the update form, so the test follows its
        // wording instead of repeating it.
        EXPECT_EQ(error, QStringLiteral("Der Download ist größer als ") + TUpdateForm::FormatByteSize(Cap) +
                             QStringLiteral(" und wurde beendet."))
            << path.toStdString();
        // Progress must not report more than the cap, not even for the part that crossed it.
        EXPECT_LE(received, Cap) << path.toStdString();
        EXPECT_TRUE(localFile.isEmpty());
        EXPECT_TRUE(FolderEntries().isEmpty()) << FolderEntries().join(u' ').toStdString();
    }
}

// A server that keeps sending a byte now and then is dropped like one that sends nothing: below the minimal
// rate for the response time (two seconds here) the transfer fails.
TEST_F(UpdateServerTest, ATransferBelowTheMinimalRateFails) {
    // At five bytes a second 40 bytes would take eight seconds, four times the response time of
    // two seconds set below.
    FServer->Serve(QStringLiteral("trickle.ini"), QByteArray(40, 't'));
    TUpdateHttpOptions options;
    options.ResponseTimeoutMilliseconds = 2000;
    options.CaFile = FServer->CaFile();
    // Pins the default that this test rests on: five bytes a second are far below 1024, and with a
    // minimal rate of zero the slow answer would get through.
    EXPECT_EQ(options.MinimumBytesPerSecond, 1024);
    QByteArray received;
    // Each part is copied as it arrives, so that the test can tell afterwards how far the transfer
    // came.
    EXPECT_THROW(UpdateHttpGet(FServer->Url(QStringLiteral("/trickle/trickle.ini")), options,
                               [&](int64_t, const char* data, size_t size) {
                                   received.append(data, qsizetype(size));
                                   return true;
                               }),
                 EUpdateHttpError);
    EXPECT_LT(received.size(), 40) << "five bytes a second never reach the end";
}

// The update information has a deadline of its own (half a second here): a server that keeps sending fast
// enough for the minimal rate cannot hold a check for longer, directly or behind a redirect, while the
// same information read without the short deadline, and a setup program that takes longer, still arrive.
TEST_F(UpdateServerTest, TheInformationHasADeadlineOfItsOwnAndTheDownloadDoesNot) {
    QByteArray document = "[UPDATE]\nAppId=Quorvel.Vesk\nBuild=2300\nVersion=2.3.0.0\n";
    // Each added line begins with a semicolon and is a comment in an INI file, so the document
    // grows by 101 bytes a line without a change in meaning.
    while (document.size() < 60 * 1024)
        document += ";" + QByteArray(99, 'x') + "\n"; // over a second at the slow pace
    FServer->Serve(QStringLiteral("long.ini"), document);
    const QString slow = QStringLiteral("/slow/long.ini");
    // The redirect itself is answered quickly and leads to the slow address, so the second path
    // fails only if the deadline also covers what follows a redirect.
    for (const QString& path : {slow, QStringLiteral("/redirect?to=") + FServer->Url(slow)}) {
        TQuorvelUpdater updater(Config(path));
        updater.SetInfoDeadlineMilliseconds(500);
        TUpdateInfo info;
        QString error;
        EXPECT_EQ(updater.CheckForUpdate(info, error), TUpdateCheckResult::ucrNetworkError) << path.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("Frist von 500 ms"))) << error.toStdString();
    }
    // A new updater with its normal deadline reads the same slow document to the end, which shows
    // that the failures above came from the 500 ms and not from the document.
    TQuorvelUpdater updater(Config(slow));
    TUpdateInfo info;
    QString error;
    EXPECT_EQ(updater.CheckForUpdate(info, error), TUpdateCheckResult::ucrUpToDate) << error.toStdString();

    const QByteArray program = SetupProgram + "#" + QByteArray(60 * 1024, 'y') + "\n";
    FServer->Serve(QStringLiteral("slow.run"), program);
    // Set again on purpose: the program is as large as the document and comes at the same slow
    // pace, yet the download has to succeed under the short deadline.
    updater.SetInfoDeadlineMilliseconds(500);
    // The fields needed for the download are overwritten, since the information just read offers
    // no program.
    info.FileName = QStringLiteral("slow.run");
    info.DownloadUrl = FServer->Url(QStringLiteral("/slow/slow.run"));
    info.SHA256 = Sha256Hex(program);
    QString localFile;
    EXPECT_EQ(updater.DownloadUpdate(info, QString(), localFile, error), TUpdateDownloadResult::udrSuccess)
        << error.toStdString();
}

// Must match the suite and name of the test below, with the DISABLED_ part, because it becomes the
// filter of the child process. If they differ, no test runs there and the waiting test never sees
// its line.
const QString QuitChildTest = QStringLiteral("UpdateQuitChild.DISABLED_ClosesItsLastWindowWhileACheckWaits");

// Run only by the test below, in a process of its own: starts a check against a server that sends nothing
// and closes its only window while the check waits.
TEST(UpdateQuitChild, DISABLED_ClosesItsLastWindowWhileACheckWaits) {
    // As in a program's main(): the application ends with the test, and its end waits for Qt's thread pool.
    static int argc = 1;
    // Static, because QApplication keeps referring to argc and argv for as long as it lives.
    static char name[] = "vesk";
    static char* argv[] = {name, nullptr};
    // The process has no other application object: this test makes its own instead of calling
    // EnsureApplication, so the object is destroyed at the end of the test. What is declared after
    // it is destroyed before it.
    QApplication application(argc, argv);
    const TUserFoldersScope folders;
    const TShellScope shell;
    QWidget window;
    window.show();
    // The server runs in the parent process, so its address and certificate file come through the
    // environment. Only the flag for showing errors is set among the four.
    RunUpdateCheck(QStringLiteral("Quorvel.Vesk"), qEnvironmentVariable("VESK_TEST_UPDATE_URL"),
                   QStringLiteral("2.3.0.0"), QStringLiteral("Quorvel.Vesk"), false, false, true, false,
                   qEnvironmentVariable("VESK_TEST_UPDATE_CA"));
    // A second and a half gives the check time to reach the server; the parent confirms from the
    // list of requests that it did.
    QTimer::singleShot(1500, &window, [&] {
        std::printf("CLOSING\n");
        // Standard output is a pipe here and would be buffered, so the parent would otherwise see
        // the line only when the process ends, which is the very thing it wants to time.
        std::fflush(stdout);
        window.close();
    });
    // Qt leaves the event loop when the last window has closed. The objects above are then
    // destroyed, and the process can end only if the check does not hold it up.
    application.exec(); // ends with the last window
}

// Closing the last window stops the check, so that the program ends at once and does not wait for the
// server's time-out.
TEST_F(UpdateServerTest, ClosingTheLastWindowEndsTheProgramWhileACheckWaits) {
    FServer->Serve(QStringLiteral("stalled.ini"), QByteArray("[UPDATE]\nBuild=1\n"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child needs no display of its own.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VESK_TEST_UPDATE_URL"), FServer->Url(QStringLiteral("/stall/stalled.ini")));
    environment.insert(QStringLiteral("VESK_TEST_UPDATE_CA"), FServer->CaFile());
    // The child is a test program too. If it inherited the settings that share tests among
    // processes, its single test could fall to another share and not run.
    for (const char* sharding : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        environment.remove(QString::fromLatin1(sharding));
    child.setProcessEnvironment(environment);
    // Starts this same program again with only the disabled test selected.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + QuitChildTest});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    // The line may arrive in pieces, so the output is collected until it is complete. The loop
    // also ends when nothing comes for 30 seconds or the process is gone, and the check below then
    // fails.
    while (!output.contains("CLOSING\n") && child.waitForReadyRead(30000))
        output += child.readAllStandardOutput();
    ASSERT_TRUE(output.contains("CLOSING\n")) << output.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_TRUE(FServer->Requests().contains(QStringLiteral("/stall/stalled.ini"))) << "the check was waiting";
    // The server stays silent for two minutes and the check's own time-out is a minute.
    const bool ended = child.waitForFinished(10000);
    // A child that is still waiting is killed, so that it does not outlive the test; the failure
    // is reported afterwards.
    if (!ended)
        child.kill();
    EXPECT_TRUE(ended) << "the program ended within seconds of its last window";
    child.waitForFinished(5000);
    // An exit code of 0 also means that the test inside the child passed.
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}

// Downloads the script, lets the updater start it for real and reads from the file it writes which
// arguments reached it.
TEST_F(UpdateServerTest, TheInstallerIsExactlyTheVerifiedFileWithItsParametersAsSeparateArguments) {
    TQuorvelUpdater updater(Config());
    TUpdateInfo info;
    info.FileName = QStringLiteral("setup.run");
    info.DownloadUrl = FServer->Url(QStringLiteral("/files/setup.run"));
    info.SHA256 = Sha256Hex(SetupProgram);
    QString localFile;
    QString error;
    ASSERT_EQ(updater.DownloadUpdate(info, QString(), localFile, error), TUpdateDownloadResult::udrSuccess);
    // The desktop's own start: the program writes the arguments it got beside itself.
    ASSERT_TRUE(updater.StartInstaller(localFile, QStringLiteral("--silent \"--dir=/opt/a b\" ';' $(id)"), error))
        << error.toStdString();
    const QString written = localFile + QStringLiteral(".args");
    // The start does not wait for the program, so the test waits for its file to get some content.
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFileInfo(written).size() > 0; }, 10000));
    // The file may be seen half written, so two more seconds are allowed for the last line. The
    // result is not used, because the comparison below fails by itself if the line is missing.
    ProcessEventsUntil([&] { return Lumora::Testing::ReadFile(written).endsWith("$(id)\n"); }, 2000);
    // Only double quotes group; nothing else is read as a shell would.
    EXPECT_EQ(Lumora::Testing::ReadFile(written), QByteArray("--silent\n--dir=/opt/a b\n';'\n$(id)\n"));

    // A file that does not exist is reported with a message and no start is tried.
    EXPECT_FALSE(updater.StartInstaller(localFile + QStringLiteral(".gone"), {}, error));
    EXPECT_EQ(error, QStringLiteral("Die heruntergeladene Setupdatei wurde nicht gefunden."));
}

// The reaction to results, as the Tools command starts it.
class UpdateRunTest : public UpdateServerTest {
protected:
    void SetUp() override {
        UpdateServerTest::SetUp();
        // The skip in the base SetUp returns only from that function, so this one has to stop by
        // itself when there is no server.
        if (!FServer)
            return;
        // Runs in place of the user whenever a modal window is up. A message box is recorded and
        // accepted, as otherwise it would wait for ever; the update form is handed to the test's
        // own function.
        FWatcher = std::make_unique<TModalWatcher>([this](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                FMessages << box->text();
                box->accept();
            } else if (auto* form = dynamic_cast<TUpdateForm*>(modal)) {
                // Counts the calls, not the windows: the same form can come here again after a
                // message box above it has closed.
                ++FDialogs;
                if (FOnDialog)
                    FOnDialog(*form);
            }
        });
    }

    // Starts a check as a command would and processes events until it is over, including the
    // dialogs it shows. The automatic flag is a parameter of its own and is not taken from the
    // configuration.
    void Run(const TUpdateConfig& config, bool automatic = false) {
        RunUpdateCheck(config.AppId, config.InformationUrl, config.CurrentVersion, config.ProductName, config.OpenNews,
                       config.ShowNoUpdateMessage, config.ShowErrors, automatic, config.CaFile);
        // A time-out fails the test but leaves only this function, so the lines after a call of
        // Run are still executed.
        ASSERT_TRUE(ProcessEventsUntil([] { return !UpdateCheckRunning(); }, 20000));
    }

    TShellScope FShell;
    QStringList FMessages;
    int FDialogs = 0;
    std::function<void(TUpdateForm&)> FOnDialog;
    // Declared last and therefore destroyed first: its callback uses the messages, the counter and
    // the function above, which must outlive it.
    std::unique_ptr<TModalWatcher> FWatcher;
};

TEST_F(UpdateRunTest, TheManualCheckSaysWhenTheProgramIsUpToDateWithItsRealVersion) {
    // The folder must be there before the settings file can be written into it.
    ASSERT_TRUE(QDir().mkpath(FFolders.SettingsFolder()));
    // RunManualUpdateCheck takes no configuration, so the server, the path and the certificate
    // file are given through the settings file. The path has no leading slash here, and the
    // request still has one.
    ASSERT_TRUE(
        Lumora::Testing::WriteFile(FFolders.SettingsFolder() + QStringLiteral("/Quorvel.Vesk.ini"),
                                   QStringLiteral("[Update]\nHost=%1\nInformationPath=files/current.ini\nCaFile=%2\n")
                                       .arg(FServer->Host(), FServer->CaFile())
                                       .toUtf8()));
    // Offers exactly the version this program reports about itself, so the answer is "up to date"
    // whatever that version is.
    FServer->Serve(QStringLiteral("current.ini"),
                   QStringLiteral("[UPDATE]\nVersion=%1\nBuild=1\nNewsUrl=https://news.example/\n")
                       .arg(ExeFileVersion())
                       .toUtf8());
    // Taken before the check, so that the next date is at least this time plus the interval,
    // however long the check takes.
    const int64_t before = NowUnixUtc();
    RunManualUpdateCheck();
    ASSERT_TRUE(ProcessEventsUntil([] { return !UpdateCheckRunning(); }, 20000));
    EXPECT_EQ(FServer->Requests(), QStringList{QStringLiteral("/files/current.ini")});
    EXPECT_EQ(FMessages, QStringList{QStringLiteral("Quorvel.Vesk ist bereits aktuell.\r\nInstallierte Version: ") +
                                     ExeFileVersion()});
    EXPECT_EQ(FShell.Opened, QStringList{QStringLiteral("https://news.example/")}) << "release notes open";
    const TUpdateRegistryState state = ReadUpdateRegistryState(QStringLiteral("Quorvel.Vesk"));
    EXPECT_GE(state.NextCheckUtc, before + UpdateCheckInterval);
    // A successful check leaves no silence behind for later errors, in contrast to a failed one.
    EXPECT_FALSE(state.SilentErrors);
}

TEST_F(UpdateRunTest, AFailedCheckIsReportedWhenTheUserAskedAndRetriedTomorrow) {
    TUpdateConfig config = Config(QStringLiteral("/status/404"));
    const int64_t before = NowUnixUtc();
    Run(config);
    EXPECT_EQ(FMessages, QStringList{QStringLiteral("Die Updateprüfung konnte nicht durchgeführt werden.\r\n\r\nDer "
                                                    "Updateserver ist derzeit nicht erreichbar. Bitte prüfen Sie Ihre "
                                                    "Netzwerkverbindung und versuchen Sie es später erneut.")});
    // The two limits show that the shorter retry interval was used and not the regular one.
    TUpdateRegistryState state = ReadUpdateRegistryState(QStringLiteral("Quorvel.Vesk"));
    EXPECT_GE(state.NextCheckUtc, before + UpdateRetryInterval);
    EXPECT_LT(state.NextCheckUtc, before + UpdateCheckInterval);
    EXPECT_TRUE(state.SilentErrors);

    // The list grows from run to run, so it is emptied before the next comparison.
    FMessages.clear();
    // This time the server answers, but for another program. The message differs from the one
    // above because the cause is not the network.
    FServer->Serve(QStringLiteral("info.ini"), "[UPDATE]\nAppId=Other\nBuild=1\n");
    Run(Config());
    EXPECT_EQ(FMessages, QStringList{QStringLiteral("Die Updateinformationen konnten nicht verarbeitet werden.\r\n\r\n"
                                                    "Bitte versuchen Sie es später erneut.")});

    // An automatic check after a failure stays silent, and waits for its time.
    FMessages.clear();
    FServer->ClearRequests();
    // The failures above have set a date in the future, so an automatic check must not even ask
    // the server, while the manual runs went ahead at once.
    Run(config, true);
    EXPECT_TRUE(FServer->Requests().isEmpty()) << "not due before tomorrow";
    // Both times lie at the very start of Unix time, so a check is due again, and the errors are
    // set to silent.
    WriteUpdateRegistryState(QStringLiteral("Quorvel.Vesk"), {1, 0, true});
    Run(config, true);
    // The request shows that the check did run this time, and its failure with status 404 is kept
    // from the user.
    EXPECT_EQ(FServer->Requests().size(), 1);
    EXPECT_TRUE(FMessages.isEmpty());
}

TEST_F(UpdateRunTest, NewsOnlyInformationOpensItsPageAndInvalidInformationOpensNothing) {
    FServer->Serve(QStringLiteral("info.ini"), "[NEWS]\nBuild=1\nNewsUrl=https://news.example/notes\n");
    TUpdateConfig config = Config();
    // Without the message that the program is up to date, opening the page is the only visible
    // effect left to test.
    config.ShowNoUpdateMessage = false;
    Run(config);
    EXPECT_EQ(FShell.Opened, QStringList{QStringLiteral("https://news.example/notes")});
    EXPECT_TRUE(FMessages.isEmpty());

    FShell.Opened.clear();
    // The first document names another program and the second gives a file address. Neither page
    // may open, and the list is tested once for both.
    FServer->Serve(QStringLiteral("info.ini"), "[NEWS]\nAppId=Other\nBuild=1\nNewsUrl=https://news.example/x\n");
    Run(config);
    FServer->Serve(QStringLiteral("info.ini"), "[NEWS]\nBuild=1\nNewsUrl=file:///etc/passwd\n");
    Run(config);
    EXPECT_TRUE(FShell.Opened.isEmpty()) << FShell.Opened.join(u' ').toStdString();
}

// The check waits for the server on a thread of its own: with one processor Qt's global pool has one
// thread, which the window's drawing needs too. (ctest also runs this under taskset -c 0.) Cancelling the
// update work, as the last window's closing does, ends the waiting check without a message.
TEST_F(UpdateRunTest, AWaitingCheckLeavesQtsPoolFreeAndEndsSilentlyWhenCancelled) {
    FServer->Serve(QStringLiteral("stalled.ini"), QByteArray("[UPDATE]\nBuild=1\n"));
    QThreadPool* global = QThreadPool::globalInstance();
    // The pool belongs to the whole process, so its size is noted here and put back at the end of
    // the test.
    const int threads = global->maxThreadCount();
    global->setMaxThreadCount(1);
    TUpdateConfig config = Config(QStringLiteral("/stall/stalled.ini"));
    config.ShowErrors = true;
    // Called directly and not through Run, which would wait for the end of a check that is meant
    // to hang.
    RunUpdateCheck(config.AppId, config.InformationUrl, config.CurrentVersion, config.ProductName, false, false, true,
                   false, config.CaFile);
    // Only when the request has arrived is the check known to be waiting for the server.
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return FServer->Requests().contains(QStringLiteral("/stall/stalled.ini")); }, 20000));
    // Shared with the task, which may run after this test has given up waiting; a local variable
    // would be gone by then.
    const auto ran = std::make_shared<std::atomic<bool>>(false);
    global->start([ran] { ran->store(true); });
    EXPECT_TRUE(ProcessEventsUntil([&] { return ran->load(); }, 5000)) << "the global pool stays free";
    // Confirms that the check was still waiting while the pool did other work; otherwise the
    // result above would say nothing.
    EXPECT_TRUE(UpdateCheckRunning());
    CancelUpdateWork();
    EXPECT_TRUE(ProcessEventsUntil([] { return !UpdateCheckRunning(); }, 5000));
    // The check was started with errors shown, so the empty list means that a cancellation is not
    // treated as an error.
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(u'|').toStdString();
    global->setMaxThreadCount(threads);
}

TEST_F(UpdateRunTest, OneCheckRunsAtATime) {
    FServer->Serve(QStringLiteral("info.ini"), "[UPDATE]\nBuild=2300\nVersion=2.3.0.0\n");
    const TUpdateConfig config = Config();
    RunUpdateCheck(config.AppId, config.InformationUrl, config.CurrentVersion, config.ProductName, false, false, false,
                   false, config.CaFile);
    // The call returns while the check is still running, which is why the second call can meet the
    // first.
    EXPECT_TRUE(UpdateCheckRunning());
    RunUpdateCheck(config.AppId, config.InformationUrl, config.CurrentVersion, config.ProductName, false, false, false,
                   false, config.CaFile);
    ASSERT_TRUE(ProcessEventsUntil([] { return !UpdateCheckRunning(); }, 20000));
    EXPECT_EQ(FServer->Requests().size(), 1) << "the second call returned at once";
}

TEST_F(UpdateRunTest, ANewerVersionIsInstalledFromTheDialogAndTheProgramEnds) {
    // The digest fits the script that SetUp serves, so the download passes its check and the
    // installation can begin.
    FServer->Serve(QStringLiteral("info.ini"), NewerInfo(QStringLiteral("/files/setup.run"), Sha256Hex(SetupProgram)));
    // One click is all the user does: the rest of the way, from the download to the start of the
    // program, must follow by itself.
    FOnDialog = [](TUpdateForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Update - Quorvel.Vesk"));
        EXPECT_EQ(form.lblNewVersion->text(), QStringLiteral("2.4.0.0"));
        form.btnDownload->click();
    };
    const int64_t before = NowUnixUtc();
    Run(Config());
    EXPECT_EQ(FDialogs, 1);
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(u'|').toStdString();
    // The path is that of the downloaded file in the update folder, not the address it came from.
    EXPECT_EQ(FShell.Started, QStringList{QDir(Folder()).filePath(QStringLiteral("setup.run"))});
    // The parameters of the information arrive split, and the double quotes around the second one
    // are gone.
    EXPECT_EQ(FShell.Arguments, QStringList({QStringLiteral("--silent"), QStringLiteral("--dir=/opt/a b")}));
    EXPECT_EQ(FShell.Terminated, 1);
    EXPECT_GE(ReadUpdateRegistryState(QStringLiteral("Quorvel.Vesk")).NextCheckUtc, before + UpdateCheckInterval);
}

TEST_F(UpdateRunTest, TheDialogsChoicesDecideTheSchedule) {
    FServer->Serve(QStringLiteral("info.ini"), NewerInfo(QStringLiteral("/files/setup.run"), Sha256Hex(SetupProgram)));
    // Ticks the pause and closes with the button, so the choice must be stored without a download.
    FOnDialog = [](TUpdateForm& form) {
        form.cbPauseAutoCheck->setChecked(true);
        form.btnClose->click();
    };
    const int64_t before = NowUnixUtc();
    Run(Config());
    TUpdateRegistryState state = ReadUpdateRegistryState(QStringLiteral("Quorvel.Vesk"));
    EXPECT_GE(state.UserPauseUntilUtc, before + UpdatePauseInterval);
    EXPECT_TRUE(state.SilentErrors);

    // Now the form is closed without the tick. The pause stored by the first run does not hold
    // back this one, because it is a manual check.
    FOnDialog = [](TUpdateForm& form) { form.close(); };
    Run(Config());
    state = ReadUpdateRegistryState(QStringLiteral("Quorvel.Vesk"));
    // Adds the two times, so one comparison covers the next check and the pause.
    EXPECT_EQ(state.NextCheckUtc + state.UserPauseUntilUtc, 0) << "later, without pausing, clears the schedule";
    EXPECT_TRUE(FShell.Started.isEmpty());
    EXPECT_EQ(FShell.Terminated, 0);
}

TEST_F(UpdateRunTest, AWrongDigestStartsNothingAndTheDialogStaysUsable) {
    FServer->Serve(QStringLiteral("info.ini"), NewerInfo(QStringLiteral("/files/setup.run"), Sha256Hex("other")));
    int shown = 0;
    // Called twice for the same form: first to start the download, then again when the message
    // about the failure has been accepted and the form is in front once more.
    FOnDialog = [&](TUpdateForm& form) {
        if (++shown == 1) {
            form.btnDownload->click();
            return;
        }
        // Back after the error message.
        EXPECT_EQ(form.lblStatus->text(), QStringLiteral("Der Download ist fehlgeschlagen."));
        // The button must be usable again, so that the user can try the download a second time
        // without a new check.
        EXPECT_TRUE(form.btnDownload->isEnabled());
        EXPECT_EQ(form.btnClose->text(), QStringLiteral("Später"));
        form.btnClose->click();
    };
    Run(Config());
    // Must hold before the first message is read.
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_EQ(FMessages[0],
              QStringLiteral("Das Update konnte nicht heruntergeladen werden.\r\n\r\nDie heruntergeladene "
                             "Datei stimmt nicht mit der veröffentlichten SHA-256-Prüfsumme überein."));
    EXPECT_TRUE(FShell.Started.isEmpty());
    EXPECT_TRUE(FolderEntries().isEmpty());
    EXPECT_EQ(FShell.Terminated, 0);
}

TEST_F(UpdateRunTest, ClosingDuringTheDownloadCancelsItAndTheDownloadCanStartAgain) {
    // 24 KB over the slow address take long enough for the form to be closed in the middle of the
    // download.
    const QByteArray program = SetupProgram + "#" + QByteArray(24 * 1024, 'z') + "\n";
    FServer->Serve(QStringLiteral("slow.run"), program);
    FServer->Serve(QStringLiteral("info.ini"), NewerInfo(QStringLiteral("/slow/slow.run"), Sha256Hex(program)));
    QStringList statuses;
    FOnDialog = [&](TUpdateForm& form) {
        // The form is busy directly after the click, before any events are processed, and its
        // close button now offers to cancel.
        form.btnDownload->click();
        EXPECT_TRUE(form.Busy());
        EXPECT_EQ(form.btnClose->text(), QStringLiteral("Abbrechen"));
        // Waits until some data has been counted, so that a running transfer is cancelled and not
        // one that has yet to begin.
        ASSERT_TRUE(ProcessEventsUntil([&] { return form.lblProgress->text() != QLatin1String("0 B"); }, 10000));
        form.close();
        EXPECT_TRUE(form.isVisible()) << "the close box cancels instead of closing";
        // Read before events are processed again, while the cancellation is still under way; the
        // second status is added when the form is no longer busy.
        statuses << form.lblStatus->text();
        EXPECT_FALSE(form.btnClose->isEnabled());
        form.close(); // a second press does nothing more
        // The events are processed here, inside the handler, because the download can end only
        // while they are.
        ASSERT_TRUE(ProcessEventsUntil([&] { return !form.Busy(); }, 10000));
        statuses << form.lblStatus->text();
        EXPECT_TRUE(form.lblProgress->text().isEmpty());
        EXPECT_TRUE(FolderEntries().isEmpty()) << "the part file is gone";
        // The second download is left running when the handler returns, and Run waits until it is
        // complete and the installer has been started.
        form.btnDownload->click(); // again, to the end
        EXPECT_TRUE(form.Busy());
    };
    Run(Config());
    EXPECT_EQ(statuses, QStringList({QStringLiteral("Download wird abgebrochen..."),
                                     QStringLiteral("Der Download wurde abgebrochen.")}));
    EXPECT_EQ(FShell.Started, QStringList{QDir(Folder()).filePath(QStringLiteral("slow.run"))});
    // value(0) gives an empty path if nothing was started, so the comparison fails instead of
    // reading past the end of the list.
    EXPECT_EQ(Lumora::Testing::ReadFile(FShell.Started.value(0)), program);
}

TEST_F(UpdateRunTest, TheDonationPageOpensOnlyAWebAddressFromTheSettings) {
    ASSERT_TRUE(QDir().mkpath(FFolders.SettingsFolder()));
    const QString ini = FFolders.SettingsFolder() + QStringLiteral("/Quorvel.Vesk.ini");
    // There is no settings file yet, so the built-in address is used. Each later call must pick up
    // the file written just before it.
    OpenDonationPage(nullptr);
    EXPECT_EQ(FShell.Opened, QStringList{TUpdateServerSettings().DonationUrl}) << "the default address";
    ASSERT_TRUE(Lumora::Testing::WriteFile(ini, "[Update]\nDonationUrl=https://give.example/form?id=3\n"));
    OpenDonationPage(nullptr);
    EXPECT_EQ(FShell.Opened.value(1), QStringLiteral("https://give.example/form?id=3"));
    ASSERT_TRUE(Lumora::Testing::WriteFile(ini, "[Update]\nDonationUrl=file:///usr/bin/xterm\n"));
    // Caught by hand and not with EXPECT_THROW, because the text of the error is compared as well.
    try {
        OpenDonationPage(nullptr);
        ADD_FAILURE() << "a file address must not open";
    } catch (const Vesk::EVeskError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Der Spendenlink konnte nicht geöffnet werden (Fehler 5)."));
    }
    FShell.Opened.clear();
    ASSERT_TRUE(Lumora::Testing::WriteFile(ini, "[Update]\nDonationUrl=https://give.example/\n"));
    // Replaces the opening of addresses by one that always refuses, so an acceptable address fails
    // too.
    UpdateShell().OpenUrl = [](const QUrl&) { return false; };
    EXPECT_THROW(OpenDonationPage(nullptr), Vesk::EVeskError) << "the desktop refused";
}

TEST_F(UpdateRunTest, TheToolsCommandsOfAWindowShowTheirFailureInAMessage) {
    QWidget window;
    QMenu menu;
    // Both commands must be in the menu in this order and be the same objects that are returned.
    const TToolsActions actions = AddToolsCommands(&window, &menu);
    ASSERT_EQ(menu.actions(), QList<QAction*>({actions.Update, actions.Donate}));
    EXPECT_EQ(actions.Update->text(), QStringLiteral("Nach Updates suchen…"));
    EXPECT_EQ(actions.Donate->text(), QStringLiteral("Spenden"));
    actions.Donate->trigger();
    EXPECT_EQ(FShell.Opened, QStringList{TUpdateServerSettings().DonationUrl});
    // OpenDonationPage throws when the desktop refuses, as the test above shows. Here the command
    // was triggered from a window, so the error has to end in a message box, which the watcher
    // records and accepts.
    UpdateShell().OpenUrl = [](const QUrl&) { return false; };
    actions.Donate->trigger();
    EXPECT_EQ(FMessages, QStringList{QStringLiteral("Der Spendenlink konnte nicht geöffnet werden (Fehler 31).")});
}

} // namespace
