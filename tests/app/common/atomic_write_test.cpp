// Saving respects the file system: what the user may not write stays, what the old file had comes along,
// hard links stay one file, and killed saves leave nothing that piles up. The permission cases run as
// made-up ordinary users in child processes (tests/support/other_users.h).
#include "app/common/files/atomic_write.h"
#include "app/common/files/errors.h"
#include "tests/support/other_users.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Vesk;
using namespace Lumora::Testing;

namespace {

struct stat StatusOf(const QString& fileName) {
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(fileName).constData(), &status), 0) << fileName.toStdString();
    return status;
}

QByteArray Attribute(const QString& fileName, const char* name) {
    char value[1024];
    const ssize_t size = ::getxattr(QFile::encodeName(fileName).constData(), name, value, sizeof value);
    return size < 0 ? QByteArray() : QByteArray(value, size);
}

bool SetAttribute(const QString& fileName, const char* name, const QByteArray& value) {
    return ::setxattr(QFile::encodeName(fileName).constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

// An access ACL in the kernel's form: the owner and the named user read and write, the owning group reads,
// others nothing.
QByteArray AclGrantingUser(uint32_t user) {
    struct TEntry {
        uint16_t Tag;
        uint16_t Permissions;
        uint32_t Id;
    };
    const uint32_t version = 2;
    const uint32_t none = 0xFFFFFFFF;
    const TEntry entries[] = {{0x01, 6, none}, {0x02, 6, user}, {0x04, 4, none}, {0x10, 6, none}, {0x20, 0, none}};
    QByteArray bytes(reinterpret_cast<const char*>(&version), sizeof version);
    bytes.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return bytes;
}

// A save stopped at the hook in a child process, so that the test can look at a save in progress; killed
// there when the test kills it or ends.
class TStoppedSave {
public:
    TStoppedSave(const QString& fileName, const QByteArray& bytes) {
        FChild = ::fork();
        if (FChild == 0) {
            WriteAtomicBeforeRenameHook = [] { ::raise(SIGSTOP); };
            try {
                WriteFileAtomically(fileName, bytes);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(FChild, &status, WUNTRACED), FChild);
        EXPECT_TRUE(WIFSTOPPED(status)) << "the save reached the hook";
    }
    ~TStoppedSave() { Kill(); }
    TStoppedSave(const TStoppedSave&) = delete;
    TStoppedSave& operator=(const TStoppedSave&) = delete;

    // Lets the save go on to its end: 0 when it succeeded.
    int Finish() {
        ::kill(FChild, SIGCONT);
        int status = 0;
        ::waitpid(FChild, &status, 0);
        FChild = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void Kill() {
        if (FChild <= 0)
            return;
        ::kill(FChild, SIGKILL);
        int status = 0;
        ::waitpid(FChild, &status, 0);
        FChild = -1;
    }

private:
    pid_t FChild = -1;
};

// Writes "neu" to file as the tester in a child process: exit code 0, or 1 with the error's message.
TChildRun SaveAsTester(const QString& file, const std::vector<gid_t>& groups) {
    return RunAsUser(TesterId, TesterGroupId, groups, [&](QString& message) {
        try {
            WriteFileAtomically(file, "neu");
            return 0;
        } catch (const EOSError& error) {
            message = error.Message();
            return 1;
        }
    });
}

class AtomicWriteTest : public testing::Test {
protected:
    void SetUp() override {
        // The tester's own folder, which the made-up users can reach.
        ASSERT_EQ(::chmod(QFile::encodeName(FRoot.path()).constData(), 0755), 0);
        FFolder = FRoot.filePath(QStringLiteral("folder"));
        ASSERT_TRUE(QDir().mkdir(FFolder));
        if (CanActAsOtherUsers()) {
            ASSERT_EQ(::chown(QFile::encodeName(FFolder).constData(), TesterId, TesterGroupId), 0);
        }
    }

    QString Path(const QString& name) const { return QDir(FFolder).filePath(name); }
    QString Make(const QString& name, const QByteArray& bytes, mode_t mode, uid_t owner, gid_t group) const {
        const QString file = Path(name);
        EXPECT_TRUE(WriteFile(file, bytes));
        const QByteArray native = QFile::encodeName(file);
        if (CanActAsOtherUsers()) {
            EXPECT_EQ(::chown(native.constData(), owner, group), 0);
        }
        EXPECT_EQ(::chmod(native.constData(), mode), 0);
        return file;
    }
    QStringList Leftovers() const {
        return QDir(FFolder).entryList({QStringLiteral(".*quorvel-*")}, QDir::Files | QDir::Hidden | QDir::System);
    }
    // The tester when the test can act as others, else the user running the test.
    static uid_t Tester() { return CanActAsOtherUsers() ? TesterId : ::geteuid(); }
    static gid_t TesterGroup() { return CanActAsOtherUsers() ? TesterGroupId : ::getegid(); }

    QTemporaryDir FRoot;
    QString FFolder;
};

// The folder's write right allows a rename over any file in it; the save must not use it on a file the
// user may not write.
TEST_F(AtomicWriteTest, AFileTheUserMayNotWriteIsNotReplaced) {
    const struct {
        const char* Name;
        bool OtherOwner;
        gid_t Group;
        mode_t Mode;
        bool Saved;
    } cases[] = {
        {"another user's file", true, OtherUserId, 0644, false},
        {"another user's read-only file", true, OtherUserId, 0444, false},
        {"the user's own read-only file", false, TesterGroupId, 0444, false},
        {"the team's file", true, TeamGroupId, 0664, true},
    };
    int ran = 0;
    for (const auto& c : cases) {
        if (c.OtherOwner && !CanActAsOtherUsers())
            continue;
        ++ran;
        const QString file =
            Make(QString::fromUtf8(c.Name) + QStringLiteral(".md"), "alt", c.Mode,
                 c.OtherOwner ? OtherUserId : Tester(), CanActAsOtherUsers() ? c.Group : TesterGroup());
        const struct stat before = StatusOf(file);
        const TChildRun run = RunAsUser(Tester(), TesterGroup(), {TesterGroupId, TeamGroupId}, [&](QString& message) {
            try {
                WriteFileAtomically(file, "neu");
                return 0;
            } catch (const EOSError& error) {
                message = error.Message();
                return error.ErrorCode() == EACCES ? 1 : 2;
            }
        });
        const struct stat after = StatusOf(file);
        if (c.Saved) {
            EXPECT_EQ(run.ExitCode, 0) << c.Name << ": " << run.Message.toStdString();
            EXPECT_EQ(ReadFile(file), QByteArray("neu")) << c.Name;
            EXPECT_EQ(after.st_gid, c.Group) << c.Name << ": the other members keep their rights";
            EXPECT_EQ(after.st_mode & 07777, c.Mode) << c.Name;
        } else {
            EXPECT_EQ(run.ExitCode, 1) << c.Name << ": " << run.Message.toStdString();
            EXPECT_EQ(run.Message, QStringLiteral("\"") + file + QStringLiteral("\": Zugriff verweigert.")) << c.Name;
            EXPECT_EQ(ReadFile(file), QByteArray("alt")) << c.Name;
            EXPECT_EQ(after.st_ino, before.st_ino) << c.Name << ": the very file stays";
            EXPECT_EQ(after.st_uid, before.st_uid) << c.Name;
        }
    }
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
    if (ran < int(std::size(cases)))
        GTEST_SKIP() << "the cases of other users' files need the superuser, who acts as made-up users";
}

// A file of another user that the user may write (a team's file, a world-writable one) keeps its owner, and
// with it group and mode: the new text goes into the file itself, as for hard links.
TEST_F(AtomicWriteTest, AnotherUsersWritableFileKeepsItsOwner) {
    if (!CanActAsOtherUsers())
        GTEST_SKIP() << "the cases of other users' files need the superuser, who acts as made-up users";
    const struct {
        const char* Name;
        gid_t Group;
        mode_t Mode;
    } cases[] = {
        {"team", TeamGroupId, 0664},
        {"world", OtherUserId, 0666},
    };
    for (const auto& c : cases) {
        const QString file =
            Make(QString::fromUtf8(c.Name) + QStringLiteral(".md"), "alt", c.Mode, OtherUserId, c.Group);
        const struct stat before = StatusOf(file);
        const TChildRun run = SaveAsTester(file, {TesterGroupId, TeamGroupId});
        ASSERT_EQ(run.ExitCode, 0) << c.Name << ": " << run.Message.toStdString();
        const struct stat after = StatusOf(file);
        EXPECT_EQ(ReadFile(file), QByteArray("neu")) << c.Name;
        EXPECT_EQ(after.st_uid, OtherUserId) << c.Name << ": the owner may still change the mode";
        EXPECT_EQ(after.st_gid, c.Group) << c.Name;
        EXPECT_EQ(after.st_mode & 07777, c.Mode) << c.Name;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.Name;
    }
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
}

// The new file gets what the old one had: mode, ACL and extended attributes, and (where the saver may give
// them) owner and group.
TEST_F(AtomicWriteTest, TheNewFileKeepsOwnerGroupModeAclAndAttributes) {
    const QString file = Make(QStringLiteral("team.md"), "alt", 0640, OtherUserId, TeamGroupId);
    if (!SetAttribute(file, "user.note", "wichtig") ||
        !SetAttribute(file, "system.posix_acl_access", AclGrantingUser(OtherUserId + 7)))
        GTEST_SKIP() << "the file system of " << FFolder.toStdString() << " keeps no ACLs or user attributes";
    const QByteArray acl = Attribute(file, "system.posix_acl_access");
    const struct stat before = StatusOf(file);
    ASSERT_EQ(before.st_mode & 07777, 0660u) << "the ACL's mask stands in the group bits";

    WriteFileAtomically(file, "neu");
    const struct stat after = StatusOf(file);
    EXPECT_EQ(ReadFile(file), QByteArray("neu"));
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the name";
    EXPECT_EQ(Attribute(file, "system.posix_acl_access"), acl);
    EXPECT_EQ(Attribute(file, "user.note"), QByteArray("wichtig"));
    EXPECT_EQ(after.st_mode & 07777, 0660u);
    EXPECT_EQ(after.st_uid, before.st_uid) << "the superuser keeps the owner; others save their own files";
    EXPECT_EQ(after.st_gid, before.st_gid);

    // A saver who is not in the own file's group cannot keep it, and does not hand the group's rights to their
    // own group either.
    if (!CanActAsOtherUsers())
        return;
    const QString foreign = Make(QStringLiteral("fremd.md"), "alt", 0666, TesterId, OtherUserId);
    const TChildRun run = SaveAsTester(foreign, {TesterGroupId});
    ASSERT_EQ(run.ExitCode, 0) << run.Message.toStdString();
    EXPECT_EQ(StatusOf(foreign).st_gid, TesterGroupId);
    EXPECT_EQ(StatusOf(foreign).st_mode & 07777, 0606u);
}

// A file with several names stays one file: the new text is written into it, after a whole copy of the old
// text beside it, which a kill leaves behind and the next save of the file removes.
TEST_F(AtomicWriteTest, AHardLinkedFileIsWrittenInPlaceWithACopyOfTheOldTextBesideIt) {
    const QString file = Make(QStringLiteral("a.md"), "alter Text", 0640, Tester(), TesterGroup());
    const QString other = Path(QStringLiteral("b.md"));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
    WriteFileAtomically(other, "neuer Text");
    EXPECT_EQ(ReadFile(file), QByteArray("neuer Text"));
    EXPECT_EQ(StatusOf(file).st_ino, StatusOf(other).st_ino);
    EXPECT_EQ(StatusOf(file).st_nlink, 2u);
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();

    TStoppedSave save(file, QByteArray(100000, 'x'));
    const QStringList copies = Leftovers();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies[0].startsWith(QStringLiteral(".a.md.quorvel-{"))) << copies[0].toStdString();
    EXPECT_TRUE(copies[0].endsWith(QStringLiteral("}.bak"))) << copies[0].toStdString();
    EXPECT_EQ(ReadFile(Path(copies[0])), QByteArray("neuer Text"));
    save.Kill();
    EXPECT_EQ(Leftovers(), copies) << "the old text outlives the killed save";

    WriteFileAtomically(file, "dritter Text");
    EXPECT_EQ(ReadFile(other), QByteArray("dritter Text"));
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
}

// Two saves of one file with several names write it one after the other: the second waits until the first
// has written its last byte, and the file ends as the second's whole text. A save that cannot wait so long
// fails and says so.
TEST_F(AtomicWriteTest, InPlaceSavesOfOneFileFollowEachOther) {
    const QString file = Make(QStringLiteral("a.md"), "alter Text", 0644, Tester(), TesterGroup());
    const QString other = Path(QStringLiteral("b.md"));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
    const QByteArray first(300000, 'A');
    const QByteArray second(200000, 'B');
    TStoppedSave firstSave(file, first);
    const pid_t secondSave = ::fork();
    if (secondSave == 0) {
        try {
            WriteFileAtomically(other, second);
            ::_exit(0);
        } catch (...) {
            ::_exit(1);
        }
    }
    int status = 0;
    bool secondEnded = false;
    for (int waited = 0; waited < 1500 && !secondEnded; waited += 10) {
        ::usleep(10000);
        secondEnded = ::waitpid(secondSave, &status, WNOHANG) == secondSave;
    }
    EXPECT_FALSE(secondEnded) << "the second save went ahead while the first was writing";
    EXPECT_EQ(ReadFile(file), QByteArray("alter Text"));

    EXPECT_EQ(firstSave.Finish(), 0);
    if (!secondEnded) {
        ASSERT_EQ(::waitpid(secondSave, &status, 0), secondSave);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(ReadFile(file) == second) << "the second save's whole text";
    EXPECT_EQ(StatusOf(file).st_ino, StatusOf(other).st_ino);
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();

    TStoppedSave stuck(file, first);
    WriteAtomicLockWaitMs = 200;
    try {
        WriteFileAtomically(other, "dritter Text");
        ADD_FAILURE() << "a save went ahead while another one was writing the file";
    } catch (const EOSError& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("\"") + other +
                      QStringLiteral("\": Die Datei wird gerade von einem anderen Programm gespeichert."));
    }
    WriteAtomicLockWaitMs = DefaultWriteAtomicLockWaitMs;
    EXPECT_TRUE(ReadFile(file) == second);
}

// Each killed save leaves its temporary file; the next save into the folder removes those that no running
// save holds, and only those.
TEST_F(AtomicWriteTest, ASaveRemovesTheTemporaryFilesOfKilledSavesOnly) {
    const QString file = Make(QStringLiteral("k.md"), "alt", 0644, Tester(), TesterGroup());
    TStoppedSave(file, "neu").Kill();
    const QStringList stale = Leftovers();
    ASSERT_EQ(stale.size(), 1);
    TStoppedSave running(Path(QStringLiteral("l.md")), "läuft");
    const QString lookalike = Make(QStringLiteral(".quorvel-notiz.tmp"), "eigene Datei", 0644, Tester(), TesterGroup());

    WriteFileAtomically(Path(QStringLiteral("m.md")), "m");
    QStringList left = Leftovers();
    EXPECT_FALSE(left.contains(stale[0])) << "the killed save's file goes";
    EXPECT_TRUE(left.contains(QStringLiteral(".quorvel-notiz.tmp"))) << "a name that is no save's stays";
    left.removeAll(QStringLiteral(".quorvel-notiz.tmp"));
    ASSERT_EQ(left.size(), 1) << "the running save keeps its file";
    EXPECT_EQ(ReadFile(Path(left[0])), QByteArray("läuft"));
    EXPECT_EQ(ReadFile(file), QByteArray("alt"));

    running.Kill();
    RemoveStaleTemporaryFiles(FFolder);
    EXPECT_EQ(Leftovers(), QStringList{QStringLiteral(".quorvel-notiz.tmp")});
    EXPECT_EQ(ReadFile(lookalike), QByteArray("eigene Datei"));
}

} // namespace
