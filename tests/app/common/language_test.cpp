/*
 * Covers the interface language from its smallest rules, which are code normalisation, escapes and
 * placeholder signatures, up to the dialogs and file errors that show translated texts. Initialize
 * names a program and a user folder, SelectLanguage merges the fitting files of both into one
 * table, and Text and LanguageFormat look a text up there with a default to fall back on.
 * LanguageInstance, Qt's translations, the default locale and the environment belong to the whole
 * process. Tests that change them therefore select German again or put the old values back, and
 * those that need German on the shared instance select it themselves.
 */
#include "app/common/document/window_prompts.h"
#include "app/common/files/errors.h"
#include "app/common/files/file_errors.h"
#include "app/common/files/file_read.h"
#include "app/common/settings/language.h"
#include "tests/support/other_users.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_application.h"
#include "tests/support/test_files.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Vesk;
using Lumora::Testing::EnsureApplication;
using Lumora::Testing::WriteFile;

namespace {

TEST(LanguageCodeTest, Normalization) {
    struct Case {
        const char* Input;
        const char* Expected;
    };
    // Outer spaces go, capitals become small and "_" becomes "-"; any other character makes the
    // whole code empty instead of being dropped. The last two rows mark the length limit: 40
    // characters pass, 41 do not.
    const Case cases[] = {
        {"  EN_gb ", "en-gb"},
        {"zh-Hant-TW", "zh-hant-tw"},
        {"de", "de"},
        {"", ""},
        {"   ", ""},
        {"en.GB", ""},
        {"fr ca", ""},
        {"ü", ""},
        {"a23456789-123456789-123456789-1234567890", "a23456789-123456789-123456789-1234567890"},
        {"a23456789-123456789-123456789-12345678901", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeLanguageCode(c.Input), QString(c.Expected)) << c.Input;
}

TEST(LanguageTextTest, EscapesResolve) {
    struct Case {
        const char* Input;
        const char* Expected;
    };
    // The C++ literals double each backslash. Escapes resolve from left to right, so in a\\nb the
    // pair becomes one backslash and the n after it stays a letter. An unknown escape such as \T
    // and a lone backslash at the end are kept, which is why three backslashes give two.
    const Case cases[] = {
        {"one\\ntwo", "one\r\ntwo"}, {"a\\\\nb", "a\\nb"}, {"\\t|\\r", "\t|\r"},
        {"C:\\Temp", "C:\\Temp"},    {"end\\", "end\\"},   {"\\\\\\", "\\\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnescapeLanguageText(c.Input), QString(c.Expected)) << c.Input;
}

TEST(LanguageTextTest, PlaceholderSignatures) {
    struct Case {
        const char* A;
        const char* B;
        bool Same;
    };
    // Two texts match when they ask for the same arguments with the same types, in whatever order
    // they name them. Width, precision and the letter's case do not count, and %% is plain text.
    // Using argument 0 twice is not the same as using 0 and 1, as the last row shows.
    const Case cases[] = {
        {"Datei %s nicht gefunden", "File %0:s not found", true},
        {"%s und %s", "%1:s and %0:s", true},
        {"100 %% von %d", "%d of 100%%", true},
        {"%-10s|%5.2f", "%s|%f", true},
        {"%s", "%S", true},
        {"%s", "%d", false},
        {"%s %s", "%s", false},
        {"%s", "%s %s", false},
        {"%s", "%1:s", false},
        {"%s %s", "%0:s %0:s", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSignature(c.A) == FormatSignature(c.B), c.Same) << c.A << " / " << c.B;
    // A placeholder without an index takes the one after the last used, explicit or not: %s is 0,
    // %1:d is 1, so the final %s is 2.
    EXPECT_EQ(FormatSignature("%s %1:d %s"), "0:s\n1:d\n2:s");
    // Any letter counts and moves the index on; a "." without digits, or no letter, is no placeholder, and
    // the next one may start inside it.
    EXPECT_EQ(FormatSignature("%z %.s %5%s %1:x"), "0:z\n1:s\n1:x");
    // After "%." fails, "%%" is a literal percent sign and the s is plain text. In the next line
    // "%1:" has no letter, so the %s inside it counts, and with index 0, because the failed start
    // does not set the index.
    EXPECT_EQ(FormatSignature("%.%%s"), "");
    EXPECT_EQ(FormatSignature("%1:%s"), "0:s");
    EXPECT_EQ(FormatSignature("100%%%d"), "0:d");
}

// Gives each test its own TVeskLanguage over two fresh folders. The test files are written after
// Initialize has run, so they count only because SelectLanguage and AvailableLanguages look into
// the folders when called.
class LanguageFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to exist first, because selecting a language also installs Qt
        // translations.
        EnsureApplication();
        ASSERT_TRUE(FProgram.isValid() && FUser.isValid());
        // None of these three levels exists yet, so Initialize has to create the whole path and
        // not just the last folder.
        FUserFolder = QDir(FUser.path()).filePath("deep/Quorvel/Vesk");
        FLanguage.Initialize(FProgram.path(), FUserFolder);
        QDir().mkpath(QDir(FProgram.path()).filePath("lang"));
    }

    void Program(const QString& name, const QByteArray& text) {
        WriteFile(QDir(FProgram.path()).filePath("lang/" + name), text);
    }
    void User(const QString& name, const QByteArray& text) {
        WriteFile(QDir(FUserFolder).filePath("lang/" + name), text);
    }

    QTemporaryDir FProgram;
    QTemporaryDir FUser;
    QString FUserFolder;
    TVeskLanguage FLanguage;
};

TEST_F(LanguageFilesTest, InitializeCreatesTheUserLanguageFolder) {
    EXPECT_TRUE(QFileInfo(QDir(FUserFolder).filePath("lang")).isDir());
    EXPECT_EQ(FLanguage.UserFolder(), FUserFolder);
}

TEST_F(LanguageFilesTest, LaterFilesOverrideEarlierOnesInFolderThenPrefixOrder) {
    // The files apply in the order program en, program en-gb, user en, user en-gb, and a later one
    // replaces what an earlier one set. So C goes from "program en" over "program en-gb" to "user
    // en", and only D reaches "user en-gb".
    Program("en.ini", "[Language]\nCode=en\n[T]\nA=program en\nB=program en\nC=program en\nD=program en\n");
    Program("en-gb.ini", "[T]\nB=program en-gb\nC=program en-gb\nD=program en-gb\n");
    User("en.ini", "\xEF\xBB\xBF[t]\nC=user en\nD=user en\n");
    User("EN-GB.ini", "[T]\nD=user en-gb\nA=\n");
    FLanguage.SelectLanguage("EN_GB");
    EXPECT_EQ(FLanguage.Code(), "en-gb");
    EXPECT_EQ(FLanguage.Text("T", "A", "default"), "program en") << "an empty value never overrides";
    EXPECT_EQ(FLanguage.Text("T", "B", "default"), "program en-gb");
    EXPECT_EQ(FLanguage.Text("t", "c", "default"), "user en") << "a user file of the first part beats the program";
    EXPECT_EQ(FLanguage.Text("T", "D", "default"), "user en-gb");
    // Defaults go through the same unescaping as texts from a file, so the \n in it becomes a
    // CRLF.
    EXPECT_EQ(FLanguage.Text("T", "Missing", "de\\nfault"), "de\r\nfault");
    EXPECT_EQ(FLanguage.Text("Language", "Code", "none"), "none") << "the Language section holds no texts";

    // Only the first part is available: its files load from both folders, the region's files do not.
    QFile::remove(QDir(FProgram.path()).filePath("lang/en-gb.ini"));
    QFile::remove(QDir(FUserFolder).filePath("lang/EN-GB.ini"));
    // en-us is a sibling and no leading part of en-au-x1, so its value for A must not show up
    // below.
    Program("en-us.ini", "[Language]\nCode=en-us\n[T]\nA=program en-us\n");
    FLanguage.SelectLanguage("en-AU-x1");
    EXPECT_EQ(FLanguage.Code(), "en");
    EXPECT_EQ(FLanguage.Text("T", "A", "default"), "program en");
    EXPECT_EQ(FLanguage.Text("T", "C", "default"), "user en");
}

TEST_F(LanguageFilesTest, UnavailableCodesEndAtGermanWithNoTexts) {
    // The file calls itself "it" while its name says "fr", so it does not make fr available. The
    // request then ends at de, and the file's texts must not be loaded either.
    Program("fr.ini", "[Language]\nCode=it\n[T]\nA=fr\n");
    FLanguage.SelectLanguage("fr-CA");
    EXPECT_EQ(FLanguage.Code(), "de");
    EXPECT_EQ(FLanguage.Text("T", "A", "Vorgabe"), "Vorgabe");

    // A code that does not normalise asks for the system language, like an empty request.
    FLanguage.SelectLanguage("");
    // The system language depends on the machine, so the result of an empty request serves as the
    // expected value instead of a fixed code.
    const QString system = FLanguage.Code();
    FLanguage.SelectLanguage("fr/../../etc");
    EXPECT_EQ(FLanguage.Code(), system);
}

TEST_F(LanguageFilesTest, AvailableLanguagesAreCheckedNamedAndSorted) {
    Program("pt-br.ini", "[Language]\nName=Português\nAuthor=Ana\n");
    // Two files drop out: this one because its Code contradicts its name, the next because a name
    // with a space is no language code. en.ini stays, since EN equals en without regard to case,
    // and its blank name is replaced by the code.
    Program("fr.ini", "[Language]\nCode=it\nName=Wrong\n");
    Program("bad name.ini", "[Language]\nName=Bad\n");
    Program("en.ini", "[language]\ncode=EN\nname=  \n");
    // German is listed even without a file in the program folder; the user file changes its name
    // and leaves the built-in author.
    User("de.ini", "[Language]\nName=Deutsch (Schweiz)\n");
    User("pt-BR.ini", "[Language]\nAuthor=Bruno\n");
    const std::vector<TVeskLanguageInfo> languages = FLanguage.AvailableLanguages();
    ASSERT_EQ(languages.size(), 3u);
    EXPECT_EQ(languages[0].Code, "de");
    EXPECT_EQ(languages[0].Name, "Deutsch (Schweiz)");
    EXPECT_EQ(languages[0].Author, "Quorvel Software");
    EXPECT_EQ(languages[1].Code, "en");
    EXPECT_EQ(languages[1].Name, "en");
    EXPECT_EQ(languages[2].Code, "pt-br");
    EXPECT_EQ(languages[2].Name, "Português") << "the user file keeps what it does not name";
    EXPECT_EQ(languages[2].Author, "Bruno");
}

TEST_F(LanguageFilesTest, UnreadableFileKeepsWhatWasLoadedBefore) {
    Program("en.ini", "[T]\nA=program en\n");
    User("en.ini", "[Language]\nCode=en\n");
    // Reading this entry fails, but en-gb remains available through the program's file, and the
    // text already taken from en.ini must survive.
    QDir().mkpath(QDir(FUserFolder).filePath("lang/en-gb.ini")); // a folder where a file is expected
    Program("en-gb.ini", "[Language]\nCode=en-gb\n");
    FLanguage.SelectLanguage("en-gb");
    EXPECT_EQ(FLanguage.Code(), "en-gb");
    EXPECT_EQ(FLanguage.Text("T", "A", "default"), "program en");
}

// Qt takes a plain function as message handler, which cannot capture anything, so the list it
// fills is reached through this pointer. It is null outside the capturing test, and messages are
// then dropped.
QStringList* CapturedLog = nullptr;

void CaptureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (CapturedLog)
        *CapturedLog << message;
}

// A language file that is no regular file would block the start (a FIFO waits for a writer), one far larger
// than any translation would hold it up; both are skipped with a debugger message. Run in a child process,
// which a blocked read cannot take the test down with.
TEST_F(LanguageFilesTest, FilesPastTheBoundAndNoRegularFilesAreSkippedWithAMessage) {
    // The file begins as a valid French one and is filled up with comment lines of 101 bytes until
    // it passes 1048576 bytes, so its size is the only reason to refuse it.
    QByteArray large = "[Language]\nCode=fr\n[T]\nA=fr\n";
    while (large.size() <= 1024 * 1024)
        large += ";" + QByteArray(99, 'x') + "\n";
    Program("fr.ini", large);
    Program("it.ini", "[Language]\nCode=it\n[T]\nA=it\n");
    // Italian exists twice, as a regular file in the program folder and as a FIFO in the user
    // folder. Skipping the FIFO must not cost the language its regular file.
    const QString fifo = QDir(FUserFolder).filePath("lang/it.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Lumora::Testing::TChildRun run = Lumora::Testing::RunInChild(
        [&](QString& message) {
            QStringList log;
            CapturedLog = &log;
            qInstallMessageHandler(CaptureLog);
            QStringList codes;
            for (const TVeskLanguageInfo& info : FLanguage.AvailableLanguages())
                codes << info.Code;
            FLanguage.SelectLanguage("fr");
            const QString french = FLanguage.Code();
            FLanguage.SelectLanguage("it");
            // The child can hand back only one text, so the first line packs the language codes,
            // the code after asking for fr and a text after asking for it; the log lines follow.
            // "de,it|de|it" means that fr was not listed and fell back to German, while Italian
            // loaded.
            message =
                codes.join(u',') + u'|' + french + u'|' + FLanguage.Text("T", "A", "none") + u'\n' + log.join(u'\n');
            return 0;
        },
        20);
    ASSERT_EQ(run.ExitCode, 0) << "the languages were listed and loaded without waiting";
    const QStringList lines = run.Message.split(u'\n');
    EXPECT_EQ(lines[0], QStringLiteral("de,it|de|it")) << "only the ordinary file is a language, and it loads";
    EXPECT_TRUE(run.Message.contains(QDir(FProgram.path()).filePath("lang/fr.ini") +
                                     QStringLiteral(": larger than 1048576 bytes")))
        << run.Message.toStdString();
    EXPECT_TRUE(run.Message.contains(fifo + QStringLiteral(": not a regular file"))) << run.Message.toStdString();
}

// LanguageFormat takes no language object and reads the shared LanguageInstance, so this fixture
// points that one at its own folders. The file is written between Initialize, which creates the
// lang folder, and SelectLanguage, which reads the file.
class LanguageFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        LanguageInstance().Initialize(FProgram.path(), FUser.path());
        WriteFile(QDir(FUser.path()).filePath("lang/en.ini"), "[Language]\nCode=en\n"
                                                              "[M]\n"
                                                              "Indexed=File %0:s has %1:d lines\n"
                                                              "Swapped=%1:d lines in %0:s\n"
                                                              "WrongType=File %d\n"
                                                              "Dropped=No file\n"
                                                              "Added=File %s of %s\n"
                                                              "Escaped=Line one\\nLine %s\n"
                                                              "Wide=%999999999s\n"
                                                              "[Messages]\n"
                                                              "NoSuchFile=No such file.\n"
                                                              "FileNotReadable=%0:s cannot be read: %1:s\n");
        LanguageInstance().SelectLanguage("en");
    }
    // The instance outlives the fixture, so English must not stay selected for the tests that
    // follow.
    void TearDown() override { LanguageInstance().SelectLanguage("de"); }

    QTemporaryDir FProgram;
    QTemporaryDir FUser;
};

TEST_F(LanguageFormatTest, TranslationsWithOtherPlaceholdersFallBackToTheDefault) {
    const std::vector<Lumora::TFormatArg> args = {QString("a.md"), int64_t(3)};
    // A translation is used only if its signature equals that of the default. Indexed and Swapped
    // both ask for 0:s and 1:d and pass. WrongType asks for 0:d, Dropped for nothing and Added for
    // a second argument, so the German default appears in their place.
    EXPECT_EQ(LanguageFormat("M", "Indexed", "Datei %s hat %d Zeilen", args), "File a.md has 3 lines");
    EXPECT_EQ(LanguageFormat("M", "Swapped", "Datei %s hat %d Zeilen", args), "3 lines in a.md");
    EXPECT_EQ(LanguageFormat("M", "WrongType", "Datei %s", {QString("a.md")}), "Datei a.md");
    EXPECT_EQ(LanguageFormat("M", "Dropped", "Datei %s", {QString("a.md")}), "Datei a.md");
    EXPECT_EQ(LanguageFormat("M", "Added", "Datei %s", {QString("a.md")}), "Datei a.md");
    EXPECT_EQ(LanguageFormat("M", "Escaped", "Zeile\\n%s", {QString("2")}), "Line one\r\nLine 2");
    EXPECT_EQ(LanguageFormat("M", "Missing", "Zeile\\n%s", {QString("2")}), "Zeile\r\n2");
    EXPECT_EQ(LanguageFormat("M", "Missing", "100%% fertig", {}), "100% fertig");
    // Widths are not part of the signature, so %999999999s passes that check and the length has to
    // be bounded when the text is formatted.
    EXPECT_LE(LanguageFormat("M", "Wide", "%s", {QString("x")}).size(), 256)
        << "a translation cannot ask for huge output";
}

TEST_F(LanguageFormatTest, DefaultThatDoesNotFitItsArgumentsRaises) {
    // There is nothing left to fall back on when the default itself does not fit: here a string
    // meets %d, and in the next line two placeholders meet one argument, although the translation
    // matches the default.
    EXPECT_THROW(LanguageFormat("M", "Missing", "%d Zeilen", {QString("drei")}), EConvertError);
    EXPECT_THROW(LanguageFormat("M", "Indexed", "Datei %s hat %d Zeilen", {QString("a.md")}), EConvertError);
}

// The file rules lie below the language table and are given its texts: a text and a format of theirs.
TEST_F(LanguageFormatTest, TheFileRulesSpeakTheChosenLanguage) {
    // Two entries of [Messages] combine here: FileNotReadable supplies the sentence with the path
    // as argument 0, and NoSuchFile supplies the reason as argument 1.
    const QString missing = QDir(FUser.path()).filePath(QStringLiteral("missing.md"));
    try {
        ReadWholeFile(missing);
        // Without this line the test would pass silently if nothing were thrown.
        ADD_FAILURE() << "a missing file was read";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.Message(), missing + QStringLiteral(" cannot be read: No such file."));
    }
}

// The buttons carry their captions with access keys (the first letter), the title that of the type.
TEST(LanguageDialogTest, MessageDialogTakesLocalizedTitleAndButtons) {
    EnsureApplication();
    LanguageInstance().SelectLanguage("de");
    const auto dialog =
        CreateLanguageMessageDialog("Speichern?", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, 7);
    EXPECT_EQ(dialog->windowTitle(), "Hinweis");
    EXPECT_EQ(dialog->text(), "Speichern?");
    ASSERT_EQ(dialog->buttons().size(), 2);
    EXPECT_EQ(dialog->button(QMessageBox::Yes)->text(), "&Ja");
    EXPECT_EQ(dialog->button(QMessageBox::No)->text(), "&Nein");

    struct Case {
        TMsgDlgType Type;
        const char* Title;
    };
    // A custom dialog has no title of its own and shares the one for information.
    for (const Case& c : {Case{TMsgDlgType::mtError, "Fehler"}, Case{TMsgDlgType::mtConfirmation, "Bestätigung"},
                          Case{TMsgDlgType::mtInformation, "Information"}, Case{TMsgDlgType::mtCustom, "Information"}})
        EXPECT_EQ(CreateLanguageMessageDialog("x", c.Type, {TMsgDlgBtn::mbOK})->windowTitle(), QString(c.Title));
    const auto okCancel =
        CreateLanguageMessageDialog("x", TMsgDlgType::mtError, {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel});
    EXPECT_EQ(okCancel->button(QMessageBox::Cancel)->text(), "&Abbrechen");

    // The answer is the modal result of the button pressed.
    QTimer::singleShot(0, [] {
        // The timer is set before the call because LanguageMessageDlg blocks until it is answered.
        // The timer fires inside the dialog's own event loop, where the box is the active modal
        // widget.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(LanguageMessageDlg("Speichern?", TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}),
              mrNo);
}

TEST(LanguageDialogTest, InputQueryChangesTheValueOnlyOnOk) {
    EnsureApplication();
    LanguageInstance().SelectLanguage("de");
    const auto dialog = CreateLanguageInputDialog("Suchen", "Suchtext:", "alt");
    EXPECT_EQ(dialog->windowTitle(), "Suchen");
    EXPECT_EQ(dialog->size(), QSize(460, 136));
    // Widgets are found by object name, which stays the same while captions change with the
    // language.
    auto* edit = dialog->findChild<QLineEdit*>("Edit");
    ASSERT_NE(edit, nullptr);
    // The old value is selected at the start, so typing replaces it.
    EXPECT_EQ(edit->selectedText(), "alt");
    EXPECT_EQ(dialog->findChild<QPushButton*>("Cancel")->text(), "Abbrechen");

    // Has to be called before the query, which blocks until a button is pressed. It types "neu" in
    // both cases, so an unchanged value after Cancel shows that the typed text was discarded.
    const auto answer = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            modal->findChild<QLineEdit*>("Edit")->setText("neu");
            modal->findChild<QPushButton*>(ok ? "OK" : "Cancel")->click();
        });
    };
    QString value = "alt";
    answer(false);
    EXPECT_FALSE(LanguageInputQuery("Suchen", "Suchtext:", value));
    EXPECT_EQ(value, "alt");
    answer(true);
    EXPECT_TRUE(LanguageInputQuery("Suchen", "Suchtext:", value));
    EXPECT_EQ(value, "neu");
}

TEST(SettingsFolderTest, AppDataThenXdgConfigThenHome) {
    // These variables belong to the whole process and are put back at the end. The checks between
    // are EXPECT and not ASSERT, so a mismatch does not skip the restoring.
    const QByteArray appData = qgetenv("APPDATA"), xdg = qgetenv("XDG_CONFIG_HOME"), home = qgetenv("HOME");
    qputenv("APPDATA", "/a/roaming");
    qputenv("XDG_CONFIG_HOME", "/x/config");
    qputenv("HOME", "/h/user");
    EXPECT_EQ(UserSettingsFolder(), "/a/roaming/Quorvel/Vesk");
    // An empty variable counts as not set, so the next place in the order is used.
    qputenv("APPDATA", "");
    EXPECT_EQ(UserSettingsFolder(), "/x/config/Quorvel/Vesk");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserSettingsFolder(), "/h/user/.config/Quorvel/Vesk");
    qputenv("APPDATA", appData);
    qputenv("XDG_CONFIG_HOME", xdg);
    qputenv("HOME", home);
}

} // namespace

namespace {

// Qt's standard dialogs speak the interface's language: selecting a language installs Qt's own catalogue
// for it, and a later selection replaces it.
TEST_F(LanguageFilesTest, QtsOwnTextsFollowTheSelectedLanguage) {
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm")))
        GTEST_SKIP() << "Qt's German translations are not installed";
    Program("en.ini", "[Language]\nCode=en\n");
    FLanguage.SelectLanguage("de");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    FLanguage.SelectLanguage("en");
    // "Cancel" is the untranslated source text; it comes back only if the German catalogue was
    // really removed.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    // Translators are installed in the application and not in FLanguage, so German is put back for
    // later tests.
    InstallQtTranslations(QStringLiteral("de"));
}

// Qt's dialogs follow the interface's language, not the system's locale: the file dialog writes the dates and
// sizes of its files as the selected language does.
TEST_F(LanguageFilesTest, FileDialogsShowDatesAndSizesAsTheSelectedLanguage) {
    Program("en.ini", "[Language]\nCode=en\n");
    QTemporaryDir folder;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("notes.md"));
    WriteFile(file, QByteArray(1500, 'x'));
    const QDateTime modified = QFileInfo(file).lastModified();
    // Only OpenFileName is used here; ChooseLanguage answers false without showing anything.
    struct TPrompts : TVeskDesktopPrompts {
        TPrompts() : TVeskDesktopPrompts(nullptr) {}
        bool ChooseLanguage(const std::vector<TVeskLanguageInfo>&, const QString&, QString&) override { return false; }
    } prompts;
    for (const QString& code : {QStringLiteral("de"), QStringLiteral("en")}) {
        FLanguage.SelectLanguage(code);
        const QLocale locale(code);
        // A default-constructed QLocale is the process-wide default, so this shows that
        // SelectLanguage changed it.
        EXPECT_EQ(QLocale().language(), locale.language()) << code.toStdString();
        QString date, size;
        QTimer watch;
        // The file dialog fills its list in the background, so one look might come before the row
        // exists. The timer asks again every 10 ms.
        watch.setInterval(10);
        int ticks = 0;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            const QAbstractItemModel* model = view ? view->model() : nullptr;
            for (int row = 0; model && row < model->rowCount(view->rootIndex()); ++row) {
                const QModelIndex name = model->index(row, 0, view->rootIndex());
                if (name.data().toString() == QLatin1String("notes.md")) {
                    // In the file system model column 1 holds the size and column 3 the date of
                    // the last change.
                    size = model->index(row, 1, view->rootIndex()).data().toString();
                    date = model->index(row, 3, view->rootIndex()).data().toString();
                }
            }
            // Closes the dialog once the date is read, or after 500 fruitless looks, about five
            // seconds, so a missing row ends in a failed comparison and not in a hang.
            if (!date.isEmpty() || ++ticks > 500)
                dialog->reject();
        });
        watch.start();
        TVeskFileDialogSetup setup;
        setup.Folder = folder.path();
        QString chosen;
        EXPECT_FALSE(prompts.OpenFileName(setup, chosen));
        EXPECT_EQ(date, locale.toString(modified, QLocale::ShortFormat)) << code.toStdString();
        // 1500 bytes are 1.46 KiB, with a decimal comma in German and a point in English, so a
        // wrong locale shows in the size as well.
        EXPECT_EQ(size, locale.formattedDataSize(1500)) << code.toStdString();
    }
    // The default locale outlasts this test, so it is set back to German.
    FLanguage.SelectLanguage(QStringLiteral("de"));
}

// Why a file failed, in the interface's language rather than the system's English.
TEST_F(LanguageFilesTest, FileErrorsAreExplainedInTheInterfaceLanguage) {
    QFile missing(QDir(FProgram.path()).filePath(QStringLiteral("missing.md")));
    // The open has to fail first, because the reason is taken from the error the file object then
    // holds.
    EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
    EXPECT_EQ(FileErrorReason(missing), QStringLiteral("Die Datei gibt es nicht."));
    // Opening for writing would create a missing file, so here the missing folder is the cause and
    // must be named instead of the file.
    QFile noFolder(QDir(FProgram.path()).filePath(QStringLiteral("gone/missing.md")));
    EXPECT_FALSE(noFolder.open(QIODevice::WriteOnly));
    EXPECT_EQ(FileErrorReason(noFolder), QStringLiteral("Den Ordner gibt es nicht."));
}

// Files the user may not read or make are refused for that reason, also when they do not exist yet: a new
// file in a folder without write right, a save through a new file beside the target, a file in a folder
// that may not be entered. An ordinary user runs the cases.
TEST_F(LanguageFilesTest, FilesTheUserMayNotHaveAreDeniedNotMissing) {
    using namespace Lumora::Testing;
    const QDir root(FProgram.path());
    // A temporary folder is open to its owner only. Another user has to be able to enter it, or
    // every case would be refused here and not at the place it is meant to test.
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    ASSERT_TRUE(root.mkdir(QStringLiteral("readonly")) && root.mkdir(QStringLiteral("closed")));
    const QString locked = root.filePath(QStringLiteral("locked.md"));
    const QString kept = root.filePath(QStringLiteral("readonly/kept.md"));
    // Both files are written before the rights are taken away below; afterwards an ordinary user
    // could no longer create kept.md.
    WriteFile(locked, "text");
    WriteFile(kept, "text");
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0200), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root.filePath(QStringLiteral("readonly"))).constData(), 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root.filePath(QStringLiteral("closed"))).constData(), 0), 0);
    // Permission bits do not stop root, so where the test may switch users the cases run as
    // TesterId, and otherwise as the current user.
    const uid_t user = CanActAsOtherUsers() ? TesterId : ::geteuid();
    if (CanActAsOtherUsers()) {
        // As owner the tester falls under the owner bits of 0200, which allow writing but not
        // reading.
        ASSERT_EQ(::chown(QFile::encodeName(locked).constData(), TesterId, TesterGroupId), 0);
    }
    const struct {
        const char* Name;
        const char* File;
        // QSaveFile writes a new file beside the target and renames it, so it needs write right on
        // the folder. That is why kept.md is refused although its own mode 0666 lets anyone write
        // it.
        bool Save; // through QSaveFile
        QIODevice::OpenMode Mode;
    } cases[] = {
        {"read a file without read right", "locked.md", false, QIODevice::ReadOnly},
        {"make a file in a read-only folder", "readonly/new.md", false, QIODevice::WriteOnly},
        {"save a new file into a read-only folder", "readonly/new.md", true, QIODevice::WriteOnly},
        {"save over a writable file in a read-only folder", "readonly/kept.md", true, QIODevice::WriteOnly},
        {"read a file in a folder that may not be entered", "closed/x.md", false, QIODevice::ReadOnly},
    };
    for (const auto& c : cases) {
        const TChildRun run =
            RunAsUser(user, CanActAsOtherUsers() ? TesterGroupId : ::getegid(), {}, [&](QString& message) {
                // QFile and QSaveFile share this base class, so both go through the same open and
                // the same FileErrorReason.
                std::unique_ptr<QFileDevice> file;
                if (c.Save)
                    file = std::make_unique<QSaveFile>(root.filePath(QString::fromLatin1(c.File)));
                else
                    file = std::make_unique<QFile>(root.filePath(QString::fromLatin1(c.File)));
                // An open that succeeds ends the child with 1, which the exit code check below
                // reports under the case's name.
                if (file->open(c.Mode))
                    return 1;
                message = FileErrorReason(*file, c.Mode);
                return 0;
            });
        EXPECT_EQ(run.ExitCode, 0) << c.Name << ": the open fails";
        EXPECT_EQ(run.Message, QStringLiteral("Zugriff verweigert.")) << c.Name;
    }
    EXPECT_EQ(WriteRefusalReason(root.filePath(QStringLiteral("gone/new.pdf"))),
              QStringLiteral("Den Ordner gibt es nicht."));
    // An empty reason means that writing is not refused; a file that does not exist yet in a
    // writable folder is no obstacle.
    EXPECT_TRUE(WriteRefusalReason(root.filePath(QStringLiteral("new.pdf"))).isEmpty());
}

} // namespace
