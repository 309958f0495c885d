/*
 * Exercises the lock that guards an ini file: how its name and path follow from the ini path, what
 * the lock file looks like on disk, and who waits for whom. Each test gets its own temporary
 * folder and so its own lock file. Outside contention comes from a shell child that takes flock on
 * the same path; a test waits for its "locked" output first, or it might win the lock itself.
 * Contention inside the process comes from a nested lock and a second thread.
 */
#include "app/common/files/errors.h"
#include "app/common/settings/ini_file.h"
#include "app/common/settings/settings_lock.h"
#include "tests/support/error_message.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <thread>

using namespace Vesk;
using Lumora::Testing::ReadFile;
using Lumora::Testing::WriteFile;

namespace {

const QString BusyMessage = "Quorvel.Vesk: Die Einstellungsdatei wird gerade verwendet.";

// Another process holding the lock file with util-linux flock; "locked" on its output once it holds it.
// After holding for Seconds it writes Marker (when given) and ends.
class TLockHolder {
public:
    TLockHolder(const QString& lockPath, int seconds, const QString& marker = QString()) {
        // Without a marker the shell becomes the sleep, so that one process holds the lock and a kill frees it.
        const QString hold = "exec 9>>\"$1\" && flock 9 && echo locked && ";
        // With a marker the shell outlives the sleep, and 9>&- keeps the sleep from inheriting the
        // locked descriptor. The marker is written before the shell exits and thereby lets go, so
        // whoever gets the lock next finds it there.
        const QString script =
            marker.isEmpty() ? hold + "exec sleep \"$2\"" : hold + "sleep \"$2\" 9>&- && echo done > \"$3\"";
        // The second "sh" is $0, so the path is $1, the seconds $2 and the marker $3; as arguments
        // they need no quoting inside the script.
        FProcess.start("sh", {"-c", script, "sh", lockPath, QString::number(seconds), marker});
    }
    ~TLockHolder() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    bool WaitUntilLocked() {
        // Output is read before waiting, so a "locked" that has already arrived counts. False
        // means that no new output came within ten seconds or that the child ended.
        while (!FProcess.readAllStandardOutput().contains("locked"))
            if (!FProcess.waitForReadyRead(10000))
                return false;
        return true;
    }
    void Kill() {
        ::kill(pid_t(FProcess.processId()), SIGKILL);
        // The kernel drops the lock when the dead process's descriptors close; waiting here makes
        // sure that has happened on return.
        FProcess.waitForFinished(5000);
    }

private:
    QProcess FProcess;
};

class SettingsLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FIniPath = QDir(FDir.path()).filePath("Quorvel.Vesk.ini");
        FLockPath = FileMutexPath(FIniPath, "Settings");
    }

    QTemporaryDir FDir;
    QString FIniPath;
    QString FLockPath;
};

TEST_F(SettingsLockTest, NameFollowsTheUpperCasedFullPath) {
    const QString name = FileMutexName(FIniPath, "Settings");
    const QByteArray digest = QCryptographicHash::hash(FIniPath.toUpper().toUtf8(), QCryptographicHash::Sha256).toHex();
    EXPECT_EQ(name, "Global\\Quorvel.Vesk.Settings." + QString::fromLatin1(digest));
    EXPECT_EQ(FileMutexName(FIniPath.toUpper(), "Settings"), name);
    // There is no folder "sub", so the path has to be cleaned as text and not looked up on disk.
    EXPECT_EQ(FileMutexName(FDir.path() + "/sub/../Quorvel.Vesk.ini", "Settings"), name);
    EXPECT_NE(FileMutexName(FIniPath + "x", "Settings"), name);

    const QString current = QDir::currentPath();
    // The current folder belongs to the whole process. The checks up to its restoration are
    // EXPECTs, which don't leave the test early.
    QDir::setCurrent(FDir.path());
    EXPECT_EQ(FileMutexName("Quorvel.Vesk.ini", "Settings"), name);
    EXPECT_EQ(FileMutexPath("quorvel.vesk.INI", "Settings"), FLockPath);
    QDir::setCurrent(current);

    EXPECT_EQ(FLockPath, QDir(FDir.path()).filePath("Quorvel.Vesk.Settings." + QString::fromLatin1(digest) + ".lock"));
    EXPECT_EQ(QFileInfo(FileMutexPath(FIniPath, "../x/y")).path(), FDir.path()) << "the kind cannot leave the folder";
}

TEST_F(SettingsLockTest, LockFileIsPrivateAndItsFolderIsMadeOnFirstUse) {
    const QString ini = QDir(FDir.path()).filePath("first/start/Quorvel.Vesk.ini");
    const TLockHandle handle = LockSettingsFile(ini);
    ASSERT_NE(handle, NullLockHandle);
    UnlockSettingsFile(handle);
    struct stat info {};
    // The lock was released above, so this also shows that the lock file stays behind after an
    // unlock.
    ASSERT_EQ(::stat(QFile::encodeName(FileMutexPath(ini, "Settings")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    UnlockSettingsFile(NullLockHandle);
}

TEST_F(SettingsLockTest, LinkInPlaceOfTheLockFileIsRefused) {
    const QString target = QDir(FDir.path()).filePath("elsewhere");
    // The link's target does not exist. An open that followed the link would create it, which the
    // last check rules out.
    ASSERT_TRUE(QFile::link(target, FLockPath));
    EXPECT_THROW(CreateFileMutex(FIniPath, "Settings"), EOSError);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(SettingsLockTest, SecondProcessWaitsForTheHolder) {
    const QString marker = QDir(FDir.path()).filePath("released");
    TLockHolder holder(FLockPath, 1, marker);
    ASSERT_TRUE(holder.WaitUntilLocked());
    const TLockHandle handle = LockSettingsFile(FIniPath);
    EXPECT_TRUE(QFileInfo::exists(marker)) << "acquired before the holder was done";
    UnlockSettingsFile(handle);
}

TEST_F(SettingsLockTest, HolderKilledWhileHoldingDoesNotBlock) {
    TLockHolder holder(FLockPath, 60);
    ASSERT_TRUE(holder.WaitUntilLocked());
    holder.Kill();
    // A lock that cannot be had throws, so getting past this line is the check.
    TSettingsLock lock(FIniPath);
}

TEST_F(SettingsLockTest, HoldPastTheTimeOutFailsTheSaveAndLeavesTheFile) {
    WriteFile(FIniPath, "[General]\r\nLanguage=en\r\n");
    TLockHolder holder(FLockPath, 60);
    ASSERT_TRUE(holder.WaitUntilLocked());
    const auto save = [this] {
        TIniFile ini(FIniPath);
        ini.WriteString("General", "Language", "de");
        // On a time-out this throws before UpdateFile runs, so the changed language stays in
        // memory and the file keeps "en".
        TSettingsLock lock(FIniPath);
        ini.UpdateFile();
    };
    EXPECT_ERROR_MESSAGE(EInOutError, BusyMessage, save());
    EXPECT_EQ(ReadFile(FIniPath), "[General]\r\nLanguage=en\r\n");
    holder.Kill();
    save();
    EXPECT_EQ(TIniFile(FIniPath).ReadString("General", "Language", ""), "de");
}

TEST_F(SettingsLockTest, HoldingThreadMayLockAgainWithoutReleasingEarly) {
    const auto heldElsewhere = [this] {
        // With -n flock gives up at once, and -E 99 gives a held lock an exit code of its own,
        // apart from other failures.
        return QProcess::execute("flock", {"-n", "-E", "99", FLockPath, "true"}) == 99;
    };
    const TLockHandle outer = LockSettingsFile(FIniPath);
    const TLockHandle inner = LockSettingsFile(FIniPath);
    EXPECT_NE(inner, outer);
    UnlockSettingsFile(inner);
    EXPECT_TRUE(heldElsewhere()) << "the inner unlock released the outer lock";
    UnlockSettingsFile(outer);
    EXPECT_FALSE(heldElsewhere());
}

TEST_F(SettingsLockTest, OtherThreadOfTheHolderWaits) {
    std::atomic<bool> released = false;
    std::atomic<bool> acquiredAfterRelease = false;
    const TLockHandle handle = LockSettingsFile(FIniPath);
    std::thread other([&] {
        TSettingsLock lock(FIniPath);
        acquiredAfterRelease = released.load();
    });
    // Gives the other thread time to reach the lock while it is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Set before the unlock: a thread that gets the lock afterwards must read true, one let in too
    // early reads false.
    released = true;
    UnlockSettingsFile(handle);
    other.join();
    EXPECT_TRUE(acquiredAfterRelease);
}

} // namespace
