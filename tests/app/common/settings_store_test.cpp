/*
 * Exercises the settings store on real files: saving and loading the ini file, the language, the
 * theme and a window's placement, and what happens when those files are broken or are no files at
 * all. A store opened for saving holds the settings lock until it ends, so the tests put it in a
 * block or a temporary before they look at the result. Changes made through the ini object or
 * SavePlacement reach the disk with UpdateFile, while SaveTheme needs no such call. Files that
 * must not be read are tried in a child process, which reports back through its exit code and a
 * message.
 */
#include "app/common/files/errors.h"
#include "app/common/files/file_read.h"
#include "app/common/settings/language.h"
#include "app/common/settings/settings_lock.h"
#include "app/common/settings/settings_store.h"
#include "lumora/layout/theme/theme.h"
#include "tests/support/other_users.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_application.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Vesk;
using Lumora::TMarkdownFontStyle;
using Lumora::TMarkdownTheme;
using Lumora::Testing::EnsureApplication;
using Lumora::Testing::ReadFile;
using Lumora::Testing::WriteFile;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
    // The language is shared by the whole process, so it is set back to German for the tests that
    // follow.
    void TearDown() override { LanguageInstance().SelectLanguage(QStringLiteral("de")); }

    // A folder that does not exist yet, as on a first start.
    QString Folder() const { return FRoot.filePath(QStringLiteral("Quorvel/Vesk")); }
    QString IniPath() const { return TVeskSettingsStore::SettingsFileName(Folder()); }

    // Whether another open file description could take the settings lock right now.
    bool LockIsFree() const {
        // A flock lock belongs to the open file description, so this second open conflicts with
        // the store's lock even within one process. O_CREAT lets the check work before a lock file
        // exists.
        const int fd = ::open(QFile::encodeName(FileMutexPath(IniPath(), QStringLiteral("Settings"))).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // A lock file that cannot be opened counts as not free, so the settings folder must exist
        // before this is asked.
        if (fd < 0)
            return false;
        // LOCK_NB returns at once when the lock is held. If it was free, the close below gives it
        // back.
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }

    QTemporaryDir FRoot;
};

TEST_F(SettingsStoreTest, ASaveKeepsTheOtherProgramsSectionsAndHoldsTheLockThroughout) {
    ASSERT_TRUE(QDir().mkpath(Folder()));
    // The two Viewer sections must survive the save, while the stored "en" is to be replaced by
    // the selected "de".
    WriteFile(IniPath(), "[Viewer]\nZoom=150\n[Window.Viewer]\nLeft=10\n[General]\nLanguage=en\n");
    LanguageInstance().SelectLanguage(QStringLiteral("de"));
    {
        TVeskSettingsStore settings(Folder(), TVeskSettingsStore::TMode::Save);
        EXPECT_FALSE(LockIsFree());
        settings.WriteLanguage();
        settings.Ini().WriteBool(QStringLiteral("Editor"), QStringLiteral("WordWrap"), false);
        settings.UpdateFile();
        EXPECT_FALSE(LockIsFree()) << "until the store ends";
    }
    EXPECT_TRUE(LockIsFree());
    // A fresh object reads what is on disk. The defaults below differ from the expected values, so
    // a lost key fails the test instead of passing by its default.
    TIniFile ini(IniPath());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Viewer"), QStringLiteral("Zoom"), 0), 150);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Window.Viewer"), QStringLiteral("Left"), 0), 10);
    EXPECT_EQ(ini.ReadString(QStringLiteral("General"), QStringLiteral("Language"), QString()), QStringLiteral("de"));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("Editor"), QStringLiteral("WordWrap"), true));
}

TEST_F(SettingsStoreTest, AFirstSaveMakesTheFolderAndALoadSelectsTheStoredLanguage) {
    ASSERT_FALSE(QDir(Folder()).exists());
    {
        TVeskSettingsStore settings(Folder(), TVeskSettingsStore::TMode::Save);
        settings.Ini().WriteString(QStringLiteral("General"), QStringLiteral("Language"), QStringLiteral("en-GB"));
        settings.UpdateFile();
    }
    ASSERT_TRUE(QFile::exists(IniPath()));

    QTemporaryDir program;
    // The program folder is empty, so the language file can only come from the settings folder.
    LanguageInstance().Initialize(program.path(), Folder());
    WriteFile(Folder() + QStringLiteral("/lang/en.ini"), "[Language]\nCode=en\n");
    // The stored code is "en-GB" but the only language file here is en.ini, so the selection has
    // to fall back to "en".
    TVeskSettingsStore(Folder(), TVeskSettingsStore::TMode::Load).SelectLanguage();
    EXPECT_EQ(LanguageInstance().Code(), QStringLiteral("en"));
}

TEST_F(SettingsStoreTest, AnUnreadableFileCountsAsEmptyOnLoadAndFailsASave) {
    // A folder where the file should be cannot be read as one.
    ASSERT_TRUE(QDir().mkpath(IniPath()));
    TVeskSettingsStore load(Folder(), TVeskSettingsStore::TMode::Load);
    EXPECT_TRUE(load.Ini().ReadSections().isEmpty());
    // A save that started from an empty ini would put its own few keys in place of settings it
    // could not read, so opening for a save throws where a load goes on.
    EXPECT_THROW(TVeskSettingsStore(Folder(), TVeskSettingsStore::TMode::Save), EInOutError);
}

TEST_F(SettingsStoreTest, TheThemeFileRoundTripsAndABrokenOneLeavesTheTheme) {
    TMarkdownTheme saved = TMarkdownTheme::CreateLight();
    // A font that differs from the light theme's own, so that finding it after the load proves the
    // file was read.
    saved.SetBaseFont(TMarkdownFontStyle::Create(QStringLiteral("Georgia"), 20, false, false));
    TVeskSettingsStore(Folder(), TVeskSettingsStore::TMode::Save).SaveTheme(saved);

    TMarkdownTheme loaded = TMarkdownTheme::CreateLight();
    // LoadTheme returns an error text, empty on success, and hands the theme over through its
    // argument.
    EXPECT_EQ(TVeskSettingsStore(Folder(), TVeskSettingsStore::TMode::Load).LoadTheme(loaded), QString());
    EXPECT_EQ(loaded.BaseFont().FamilyName, QStringLiteral("Georgia"));

    // The JSON ends inside an array, so parsing fails; the load must report that and leave the
    // passed theme as it was.
    WriteFile(TVeskSettingsStore::ThemeFileName(Folder()), "{\"baseFont\": [");
    TMarkdownTheme kept = TMarkdownTheme::CreateLight();
    EXPECT_NE(TVeskSettingsStore(Folder(), TVeskSettingsStore::TMode::Load).LoadTheme(kept), QString());
    EXPECT_EQ(kept.BaseFont(), TMarkdownTheme::CreateLight().BaseFont());

    ASSERT_TRUE(QFile::remove(TVeskSettingsStore::ThemeFileName(Folder())));
    EXPECT_EQ(TVeskSettingsStore(Folder(), TVeskSettingsStore::TMode::Load).LoadTheme(kept), QString())
        << "no theme file is no error";
}

// Qt takes a plain function as message handler, which cannot carry captures, so the target list is
// reached through this pointer. While it is null, messages are dropped.
QStringList* CapturedLog = nullptr;

void CaptureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (CapturedLog)
        *CapturedLog << message;
}

// A settings or theme file that is no regular file would keep both programs from ever showing a window (a
// FIFO waits for a writer, a link to /dev/zero never ends), and one far past any real size would hold up the
// start: neither is read, the defaults stand and the debugger output says why; a save of such settings fails
// at once. Run in a child, which a hang cannot take the test down with, whose memory is capped.
TEST_F(SettingsStoreTest, SettingsThatAreNoFileOrFarTooLargeAreLeftUnread) {
    TMarkdownTheme georgia = TMarkdownTheme::CreateLight();
    georgia.SetBaseFont(TMarkdownFontStyle::Create(QStringLiteral("Georgia"), 20, false, false));
    // As long as the limit itself, so any file with this padding plus some content is over it.
    const QByteArray padding(MaxSettingsFileBytes, ' ');
    const QString theme = TVeskSettingsStore::ThemeFileName(Folder());
    const std::function<void()> kinds[] = {
        [&] {
            ASSERT_EQ(::mkfifo(QFile::encodeName(IniPath()).constData(), 0600), 0);
            ASSERT_EQ(::mkfifo(QFile::encodeName(theme).constData(), 0600), 0);
        },
        [&] {
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), IniPath()));
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), theme));
        },
        [&] {
            // The semicolon turns the padding into an ini comment. Were the file read all the
            // same, its Viewer section would show up and the child would return 1.
            ASSERT_TRUE(WriteFile(IniPath(), "[Viewer]\nZoom=150\n;" + padding));
            // Spaces after the JSON are valid, so a theme that was read despite its size would
            // bring in Georgia and the child would return 2.
            ASSERT_TRUE(WriteFile(theme, georgia.SaveToJson().toUtf8() + padding));
        },
    };
    const QStringList reasons = {QStringLiteral("not a regular file"), QStringLiteral("not a regular file"),
                                 QStringLiteral("larger than 1048576 bytes")};
    for (size_t kind = 0; kind < std::size(kinds); ++kind) {
        // Each round starts with an empty folder, because mkfifo and link fail on a name that is
        // already taken.
        ASSERT_TRUE(QDir(Folder()).removeRecursively() && QDir().mkpath(Folder()));
        kinds[kind]();
        const Lumora::Testing::TChildRun run = Lumora::Testing::RunInChild(
            [&](QString& message) {
                QStringList log;
                // Set in the child only, so the parent's message handling stays as it is and the
                // pointer to this local list ends with the child.
                CapturedLog = &log;
                qInstallMessageHandler(CaptureLog);
                TMarkdownTheme loaded = TMarkdownTheme::CreateLight();
                QString themeError;
                {
                    TVeskSettingsStore settings(Folder(), TVeskSettingsStore::TMode::Load);
                    if (!settings.Ini().ReadSections().isEmpty())
                        return 1;
                    themeError = settings.LoadTheme(loaded);
                }
                if (loaded.BaseFont() != TMarkdownTheme::CreateLight().BaseFont())
                    return 2;
                try {
                    TVeskSettingsStore settings(Folder(), TVeskSettingsStore::TMode::Save);
                    // Reached only if opening for a save did not throw; the expected EInOutError
                    // is swallowed below and the child goes on to report.
                    return 3;
                } catch (const EInOutError&) {
                }
                // The ini file's reason arrives through the log, as the load itself does not fail.
                // The parent looks for each path followed by its reason.
                message = log.join(u'\n') + u'\n' + themeError;
                return 0;
            },
            20, 512 * 1024 * 1024);
        EXPECT_EQ(run.ExitCode, 0) << kind << ": " << run.Message.toStdString();
        EXPECT_TRUE(run.Message.contains(IniPath() + QStringLiteral(": ") + reasons[kind]))
            << run.Message.toStdString();
        EXPECT_TRUE(run.Message.contains(theme + QStringLiteral(": ") + reasons[kind])) << run.Message.toStdString();
    }
    // The lock file beside them is opened without waiting as well: a FIFO in its place fails the load at once.
    ASSERT_TRUE(QDir(Folder()).removeRecursively() && QDir().mkpath(Folder()));
    const QString lock = FileMutexPath(IniPath(), QStringLiteral("Settings"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    const Lumora::Testing::TChildRun lockRun = Lumora::Testing::RunInChild(
        [&](QString&) {
            // A load takes the lock too, so it fails here although it writes nothing. The error is
            // EOSError, from opening the lock file, and not the EInOutError of an unreadable ini.
            try {
                TVeskSettingsStore settings(Folder(), TVeskSettingsStore::TMode::Load);
            } catch (const EOSError&) {
                return 0;
            }
            return 1;
        },
        20);
    EXPECT_EQ(lockRun.ExitCode, 0);
}

TEST_F(SettingsStoreTest, TheWindowPlacementGoesThroughItsSection) {
    QWidget form;
    form.setGeometry(QRect(60, 50, 400, 300));
    form.show();
    {
        TVeskSettingsStore settings(Folder(), TVeskSettingsStore::TMode::Save);
        settings.SavePlacement(&form, QStringLiteral("Window.Editor"));
        // SavePlacement only fills in the section; this call writes it to disk, where the next
        // check looks for it.
        settings.UpdateFile();
    }
    EXPECT_TRUE(TIniFile(IniPath()).SectionExists(QStringLiteral("Window.Editor")));
    QWidget restored;
    TVeskSettingsStore(Folder(), TVeskSettingsStore::TMode::Load)
        .RestorePlacement(&restored, QStringLiteral("Window.Editor"));
    // The second widget was never shown or sized, so a matching size can only come from the stored
    // section.
    EXPECT_EQ(restored.size(), form.size());
}

} // namespace
