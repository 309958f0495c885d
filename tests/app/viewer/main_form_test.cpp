/*
 * Runs the viewer's main window inside the test process and checks what a user would notice: drawn
 * text, status bar, messages, clipboard and written files. A window test usually puts its files
 * into the folder of FAppData, gets a window from Start() and triggers the window's actions.
 * Answers to dialogs are queued in Prompts() before the action that asks for them, and the
 * messages shown are read back from there afterwards. Settings are checked by destroying the
 * window and then reading the files or starting a second window. Work that goes through the event
 * loop is waited for with ProcessEventsUntil(). The expected interface texts are German unless a
 * test selects another language.
 */
#include "app/common/settings/form_store.h"
#include "app/common/settings/ini_file.h"
#include "app/common/settings/settings_lock.h"
#include "app/common/update/update_form.h"
#include "app/viewer/settings_dialogs.h"
#include "lumora/core/text/text_file_format.h"
#include "vesk_test_support.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Vesk::Testing {
namespace {

using Lumora::IDisplayTextRun;
using Lumora::TMarkdownTheme;

// The texts the viewer control draws, in order, separated by single spaces.
QString ShownText(const Lumora::TMarkdownViewer& viewer) {
    // Without a display list the result is an empty string, so callers can poll this while a
    // layout is still pending. Items that are not text runs are skipped.
    QStringList runs;
    if (const auto list = viewer.DisplayList())
        for (int i = 0; i < list->ItemCount(); ++i)
            if (const auto run = std::dynamic_pointer_cast<IDisplayTextRun>(list->Item(i)))
                runs << run->GetText();
    return runs.join(QLatin1Char(' '));
}

// GoogleTest builds a new fixture object for each test, so each one has its own FAppData. The
// windows are locals of the test bodies and are therefore destroyed before it, while the settings
// folder they save to is still in scope.
class ViewerProgramTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is created, so this has to come
    // before a test calls Start().
    void SetUp() override { EnsureApplication(); }

    // A shown main window with the given command-line file (none when empty), once it has opened it.
    std::unique_ptr<TTestMain> Start(const QString& fileName = QString()) { return StartMain(fileName); }

    // Writes the bytes as given, line breaks included, and returns the full path, ready to be
    // passed to Start() or queued as a dialog answer.
    QString Fixture(const QString& name, const QByteArray& text) {
        const QString path = FAppData.FilePath(name);
        WriteFile(path, text);
        return path;
    }

    // Has to outlive the windows: a window saves its settings when it goes, and the paths come
    // from here.
    TAppDataScope FAppData;
};

// The first start on a 1600 x 1000 screen at 2x scaling: the window and its title bar stay on the screen.
TEST_F(ViewerProgramTest, TheFirstWindowFitsASmallScreen) {
    // The rectangles are in scaled units: 1600 x 1000 pixels at 192 dpi, twice the usual 96, give
    // 800 x 500. These are the limits the expectations below use.
    struct TSmallScreen : IMonitorSource {
        std::vector<TVeskMonitor> Monitors() const override {
            return {{QStringLiteral("DISPLAY1"), QStringLiteral("MON"), QRect(0, 0, 800, 500), QRect(0, 0, 800, 500),
                     192, true}};
        }
    };
    // Has to be set before Start(), because the window is placed while it starts.
    SetMonitorSource(std::make_shared<TSmallScreen>());
    auto form = Start();
    // The source is not tied to the form, so it is taken away again here; otherwise later tests
    // would place their windows on the small screen.
    SetMonitorSource(nullptr);
    EXPECT_GE(form->x(), 0);
    EXPECT_GE(form->y(), 0);
    // In Qt, x() and y() include the window frame but width() and height() do not. The frame is
    // added by hand: a side on the left and right, the title bar at the top and one side at the
    // bottom.
    EXPECT_LE(form->x() + form->width() + 2 * FirstPlacementFrameSide, 800);
    EXPECT_LE(form->y() + form->height() + FirstPlacementFrameTop + FirstPlacementFrameSide, 500);
}

// A document with two matches of "needle" in different cases, with CR LF line breaks.
const QByteArray JourneyBytes = "# Journey\r\n\r\nA needle in the hay.\r\n\r\nAnother NEEDLE further down.\r\n";

// The file has CR LF breaks, the viewer's text has LF only. The drawn text shows that the Markdown
// was interpreted, since the heading appears without its "#". The base for images is the
// document's folder with a closing slash.
TEST_F(ViewerProgramTest, OpensAFileWithItsNameTextAndFolder) {
    const QString path = Fixture(QStringLiteral("journey.md"), JourneyBytes);
    auto form = Start(path);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("journey.md – Quorvel.Vesk"));
    EXPECT_EQ(form->MarkdownViewer()->Text(),
              QStringLiteral("# Journey\n\nA needle in the hay.\n\nAnother NEEDLE further down.\n"));
    EXPECT_TRUE(ShownText(*form->MarkdownViewer()).startsWith(QStringLiteral("Journey A needle in the hay.")));
    EXPECT_EQ(form->StatusText(), path + QStringLiteral("    |    100 %"));
    EXPECT_EQ(form->MarkdownViewer()->Images().BaseUrl(), FAppData.Path() + QLatin1Char('/'));
    EXPECT_TRUE(form->Prompts().Messages.empty());
}

// Handing the file to the editor links it; coming back re-reads the file, and lays it out again only when its
// text changed, by an edit of the same length too.
TEST_F(ViewerProgramTest, ComingBackFromTheEditorReadsTheChangedFileAgain) {
    const QString path = Fixture(QStringLiteral("journey.md"), JourneyBytes);
    auto form = Start(path);
    // A program folder of the test's own, so that the hand-over finds a file named veskedit
    // without an installed editor. The start itself is recorded in EditorStarts.
    const QString programFolder = FAppData.FilePath(QStringLiteral("program"));
    QDir().mkpath(programFolder);
    WriteFile(programFolder + QStringLiteral("/veskedit"), "#!/bin/sh\n");
    form->Prompts().ProgramFolderOverride = programFolder;
    form->acEdit->trigger();
    ASSERT_TRUE(form->EditorLinked());
    ASSERT_EQ(form->Prompts().EditorStarts.size(), 1u);
    // The record holds the program, the document and the program folder, in this order.
    EXPECT_EQ(form->Prompts().EditorStarts[0],
              (QStringList{programFolder + QStringLiteral("/veskedit"), path, programFolder}));
    // Taken after the hand-over, so that only layouts caused by coming back are counted.
    const int layoutsBefore = form->MarkdownViewer()->LayoutCount();
    // The activation is sent by hand, so the test does not depend on the desktop really switching
    // windows.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(form.get(), &activate);
    // Gives a layout that was merely queued the chance to run; without this the unchanged count
    // would prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->MarkdownViewer()->LayoutCount(), layoutsBefore) << "an unchanged file is not laid out again";
    // "hay" becomes "sea", and the line breaks are read as LF either way, so the viewer's text
    // keeps its length. A comparison by text length alone would miss this edit.
    WriteFile(path, "# Journey\n\nA needle in the sea.\n\nAnother NEEDLE further down.\n");
    QCoreApplication::sendEvent(form.get(), &activate);
    // The new layout is awaited through the event loop, and the drawn text is checked, not just
    // the loaded one.
    ASSERT_TRUE(ProcessEventsUntil([&] { return ShownText(*form->MarkdownViewer()).contains(QStringLiteral("sea")); }));
    EXPECT_TRUE(form->EditorLinked());
}

// The first match, the next one case-insensitively, then around to the first again; a text that is not there
// is told and clears the highlights.
TEST_F(ViewerProgramTest, FindGoesRoundTheMatchesAndSaysWhenThereIsNone) {
    auto form = Start(Fixture(QStringLiteral("journey.md"), JourneyBytes));
    // Answers the question for the search text that acFind asks; it has to be queued before the
    // trigger.
    form->Prompts().Inputs.push_back(QStringLiteral("needle"));
    form->acFind->trigger();
    EXPECT_EQ(form->FindText(), QStringLiteral("needle"));
    // Both spellings are highlighted at once, while the selection marks the current match.
    EXPECT_EQ(form->MarkdownViewer()->HighlightCount(), 2);
    EXPECT_EQ(form->MarkdownViewer()->SelectedText(), QStringLiteral("needle"));
    EXPECT_TRUE(form->acFindNext->isEnabled());
    EXPECT_TRUE(form->acCopyText->isEnabled());
    form->acFindNext->trigger();
    EXPECT_EQ(form->MarkdownViewer()->SelectedText(), QStringLiteral("NEEDLE"));
    // From "NEEDLE" the first step back reaches "needle", the second goes round the start to
    // "NEEDLE", and the step forward goes round the end to "needle". Going round is not reported,
    // so there is still no message.
    form->acFindPrevious->trigger();
    form->acFindPrevious->trigger();
    form->acFindNext->trigger();
    EXPECT_TRUE(form->Prompts().Messages.empty());
    form->Prompts().Inputs.push_back(QStringLiteral("haystack"));
    form->acFind->trigger();
    // An assertion and not an expectation, because the next lines read element 0, which does not
    // exist in an empty list.
    ASSERT_EQ(form->Prompts().Messages.size(), 1u);
    EXPECT_EQ(form->Prompts().Messages[0].Text, QStringLiteral("Der Suchtext wurde nicht gefunden."));
    EXPECT_EQ(form->Prompts().Messages[0].Type, TMsgDlgType::mtInformation);
    EXPECT_EQ(form->MarkdownViewer()->HighlightCount(), 0);
}

// The size of a zoom step is not fixed here: the first step is measured, and after a reset the
// same step has to lead to the same value. The status bar may follow later, so it is awaited.
TEST_F(ViewerProgramTest, ZoomStepsShowInTheStatusBar) {
    auto form = Start(Fixture(QStringLiteral("journey.md"), JourneyBytes));
    form->acZoomIn->trigger();
    const int zoomed = form->MarkdownViewer()->Zoom();
    EXPECT_GT(zoomed, 100);
    form->acZoomReset->trigger();
    EXPECT_EQ(form->MarkdownViewer()->Zoom(), 100);
    form->acZoomIn->trigger();
    const QString shown = QStringLiteral("|    ") + QString::number(zoomed) + QStringLiteral(" %");
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->StatusText().endsWith(shown); }));
}

TEST_F(ViewerProgramTest, TheDarkViewTakesTheDarkColoursAndKeepsTheFonts) {
    auto form = Start(Fixture(QStringLiteral("journey.md"), JourneyBytes));
    // A copy, taken before the switch, because the theme behind Theme() changes with it.
    const Lumora::TMarkdownFontStyle baseFont = form->Theme()->BaseFont();
    form->acDark->trigger();
    EXPECT_TRUE(form->acDark->isChecked());
    EXPECT_EQ(form->Theme()->BackgroundColor(), TMarkdownTheme::CreateDark().BackgroundColor());
    // The form and its viewer have to share one theme; otherwise a later change to it would miss
    // the drawn document.
    EXPECT_EQ(form->MarkdownViewer()->Theme(), form->Theme());
    EXPECT_EQ(form->Theme()->BaseFont(), baseFont);
}

// Closing the window writes the view's settings, the shared ones and the theme file.
TEST_F(ViewerProgramTest, ExitWritesTheSettings) {
    // Zoom and the dark view are changed so that the saved values differ from those of a fresh
    // start. The print values are left alone and show that untouched settings are written too.
    auto form = Start(Fixture(QStringLiteral("journey.md"), JourneyBytes));
    form->acZoomIn->trigger();
    const int zoomed = form->MarkdownViewer()->Zoom();
    form->acDark->trigger();
    form->acExit->trigger();
    EXPECT_FALSE(form->isVisible());
    // The form is destroyed before the files are read, so whatever closing or destruction writes
    // is on the disk by then.
    form.reset();

    const QString settingsFolder = FAppData.SettingsFolder();
    // Each default passed below differs from the expected value, for example true for Landscape,
    // where false is expected. A missing key therefore fails the test instead of passing through
    // its default.
    TIniFile ini(settingsFolder + QStringLiteral("/Quorvel.Vesk.ini"));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Viewer"), QStringLiteral("Dark"), false));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Viewer"), QStringLiteral("Zoom"), 0), zoomed);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Viewer"), QStringLiteral("RemoteImages"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("Print"), QStringLiteral("Landscape"), true));
    EXPECT_EQ(ini.ReadFloat(QStringLiteral("Print"), QStringLiteral("MarginMM"), 0), 20.0);
    EXPECT_EQ(ini.ReadString(QStringLiteral("General"), QStringLiteral("Language"), QString()), QStringLiteral("de"));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("Window.Viewer")));
    TMarkdownTheme written;
    ASSERT_NO_THROW(written.LoadFromJson(QString::fromUtf8(ReadFile(settingsFolder + QStringLiteral("/Theme.json")))));
    EXPECT_EQ(written.BackgroundColor(), TMarkdownTheme::CreateDark().BackgroundColor());
}

TEST_F(ViewerProgramTest, StoredSettingsAreClampedAndOnlyTheThemeFilesTypographySurvives) {
    QDir().mkpath(FAppData.SettingsFolder());
    // Zoom and margin lie outside their ranges: 1000 has to come back as 500, and 2 mm as 5 mm.
    // The two switches are set against their usual values, to show that they are read at all.
    WriteFile(FAppData.SettingsFolder() + QStringLiteral("/Quorvel.Vesk.ini"),
              "[Viewer]\nZoom=1000\nRemoteImages=0\n[Print]\nMarginMM=2\nLandscape=1\n");
    TMarkdownTheme custom = TMarkdownTheme::CreateLight();
    // A colour that differs from the light theme's, so the check below can tell whether the file's
    // colour was taken. The font has to survive, the colour must not.
    custom.SetBackgroundColor(0xFF123456);
    custom.SetBaseFont(Lumora::TMarkdownFontStyle::Create(QStringLiteral("Georgia"), 20, false, false));
    WriteFile(FAppData.SettingsFolder() + QStringLiteral("/Theme.json"), custom.SaveToJson().toUtf8());

    auto form = Start();
    EXPECT_EQ(form->MarkdownViewer()->Zoom(), 500);
    EXPECT_EQ(form->PageSettings().MarginMM, 5.0);
    EXPECT_TRUE(form->PageSettings().Landscape);
    EXPECT_FALSE(form->acRemoteImages->isChecked());
    EXPECT_FALSE(form->MarkdownViewer()->Images().AllowRemote());
    EXPECT_EQ(form->Theme()->BaseFont().FamilyName, QStringLiteral("Georgia"));
    EXPECT_EQ(form->Theme()->BackgroundColor(), TMarkdownTheme::CreateLight().BackgroundColor());
    // To the dark view and back: both changes of theme have to carry the font from the file along.
    form->acDark->trigger();
    form->acDark->trigger();
    EXPECT_EQ(form->Theme()->BaseFont().FamilyName, QStringLiteral("Georgia"));
}

TEST_F(ViewerProgramTest, BrokenThemeFileLeavesTheLightThemeAndStaysUntilTheTypographyChanges) {
    QDir().mkpath(FAppData.SettingsFolder());
    const QString themeFile = FAppData.SettingsFolder() + QStringLiteral("/Theme.json");
    // Cut off inside an array, so it cannot be parsed as JSON.
    const QByteArray broken = "{\"baseFont\": [";
    WriteFile(themeFile, broken);
    auto form = Start();
    // The fallback is the light theme's font, and it happens without a message.
    EXPECT_EQ(form->Theme()->BaseFont(), TMarkdownTheme::CreateLight().BaseFont());
    EXPECT_TRUE(form->Prompts().Messages.empty());
    form->acDark->trigger(); // settings change, the typography does not
    // Takes the place of the user in the settings dialog and leaves the theme as it is, so
    // confirming the dialog alone must not cause the theme file to be written.
    form->Prompts().AppearanceEdit = [](TMarkdownTheme&) {};
    form->acSettings->trigger();
    // Destroying the window saves the settings, which is the moment when the broken file could be
    // overwritten.
    form.reset();
    EXPECT_EQ(QString::fromUtf8(ReadFile(themeFile)), QString::fromUtf8(broken))
        << "a file that was not used is not written over";

    // The broken file is still there for this second start. This time the font is changed, so the
    // save has to replace the file with one that loads.
    form = Start();
    form->Prompts().AppearanceEdit = [](TMarkdownTheme& theme) {
        theme.SetBaseFont(Lumora::TMarkdownFontStyle::Create(QStringLiteral("Georgia"), 18, false, false));
    };
    form->acSettings->trigger();
    form.reset();
    TMarkdownTheme written;
    ASSERT_NO_THROW(written.LoadFromJson(QString::fromUtf8(ReadFile(themeFile))));
    EXPECT_EQ(written.BaseFont().FamilyName, QStringLiteral("Georgia"));
}

// "0 or less" is no maximum column width: a valid value, so the file is used.
TEST_F(ViewerProgramTest, ThemeFileWithoutAColumnMaximumIsUsed) {
    TMarkdownTheme custom = TMarkdownTheme::CreateLight();
    custom.SetTableMaxColumnWidth(-1);
    // The font serves as a marker: if the file were rejected because of the -1, the light theme's
    // own font would show up below.
    custom.SetBaseFont(Lumora::TMarkdownFontStyle::Create(QStringLiteral("Georgia"), 20, false, false));
    QDir().mkpath(FAppData.SettingsFolder());
    WriteFile(FAppData.SettingsFolder() + QStringLiteral("/Theme.json"), custom.SaveToJson().toUtf8());
    auto form = Start();
    EXPECT_EQ(form->Theme()->BaseFont().FamilyName, QStringLiteral("Georgia"));
}

// Checks the window's state without a document: the welcome text is in the viewer, but actions
// that need a document, such as searching or printing, stay off although there is text on the
// screen.
TEST_F(ViewerProgramTest, WithoutADocumentTheWelcomeTextShowsAndDocumentActionsAreOff) {
    auto form = Start();
    EXPECT_EQ(form->MarkdownViewer()->Text(), TVeskMain::WelcomeText(QStringLiteral("de")));
    EXPECT_TRUE(ShownText(*form->MarkdownViewer()).contains(QStringLiteral("Öffne eine Markdown-Datei")));
    EXPECT_EQ(form->StatusText(), QStringLiteral("Markdown-Datei öffnen oder in das Fenster ziehen    |    100 %"));
    for (QAction* action : {form->acOpen, form->acExit, form->acDark, form->acSettings, form->acLanguage})
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    for (QAction* action : {form->acEdit, form->acFind, form->acFindNext, form->acCopyText, form->acPrint,
                            form->acSelectAll, form->acZoomIn})
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    EXPECT_FALSE(form->acSave->isVisible());
    EXPECT_EQ(form->acEdit->shortcut(), QKeySequence(Qt::Key_F4));
    EXPECT_EQ(form->acCopyFormatted->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    // Six groups: five separators between them.
    int separators = 0;
    // actions() also returns entries that are not visible, so hidden ones are part of the counts
    // below.
    for (QAction* item : form->PopupMenu()->actions())
        separators += item->isSeparator() ? 1 : 0;
    EXPECT_EQ(separators, 5);
    // 21 entries plus 5 separators make 26. Adding or removing a menu entry means changing this
    // number, and a new group changes the separators too.
    EXPECT_EQ(form->PopupMenu()->actions().size(), 21 + 5);
}

// A folder named as the document, or a file that cannot be read, is reported in the interface's language
// with its own message.
TEST_F(ViewerProgramTest, FoldersAndUnreadableFilesHaveTheirOwnMessages) {
    const QString folder = FAppData.FilePath(QStringLiteral("notes"));
    ASSERT_TRUE(QDir().mkpath(folder));
    auto form = Start(folder);
    // The command-line file is opened through the event loop, so the message may come after
    // Start() has returned.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->Prompts().Messages.empty(); }));
    EXPECT_EQ(form->Prompts().Messages[0].Text, folder + QStringLiteral(" ist ein Ordner, kein Dokument."));
    EXPECT_TRUE(form->FileName().isEmpty());
    // A FIFO would block the window until someone writes to it, a device may never end: neither is read.
    const QString fifo = FAppData.FilePath(QStringLiteral("pipe.md"));
    // Mode 0600 lets the owner read and write, so the refusal has to come from the kind of file
    // and not from its permissions.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = FAppData.FilePath(QStringLiteral("zero.md"));
    // The link has an ordinary document name, so the check has to look at its target: neither the
    // extension nor the link itself gives the device away.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    for (const QString& path : {fifo, device}) {
        auto other = Start(path);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !other->Prompts().Messages.empty(); }));
        EXPECT_EQ(other->Prompts().Messages[0].Text, path + QStringLiteral(" ist keine Datei."));
        EXPECT_TRUE(other->FileName().isEmpty());
    }
    if (geteuid() == 0)
        return; // the superuser reads every file
    const QString locked = Fixture(QStringLiteral("locked.md"), "# Locked\n");
    // Write permission alone is left, so opening the file for reading fails with a permission
    // error.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    auto second = Start(locked);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !second->Prompts().Messages.empty(); }));
    EXPECT_EQ(second->Prompts().Messages[0].Text,
              QStringLiteral("Die Datei ") + locked +
                  QStringLiteral(" kann nicht gelesen werden: Zugriff verweigert."));
}

// A document past the bound is refused before it is read, naming its size and the bound, whether named on
// the command line or opened later: the document shown before stays, and no loading notice is left behind.
TEST_F(ViewerProgramTest, ADocumentPastTheBoundIsRefusedUnreadWithItsSize) {
    const QString large = Fixture(QStringLiteral("large.md"), "# Large\n");
    // One byte past the bound is enough. The message rounds sizes up, so 256 MB and one byte are
    // shown as 257 MB and not as the confusing "256 MB, at most 256 MB".
    ASSERT_TRUE(QFile::resize(large, Lumora::MaxDocumentBytes + 1)); // sparse: takes no room on the disk
    const QString message =
        QStringLiteral("Die Datei %1 ist zu groß (257 MB); geöffnet werden Dateien bis 256 MB.").arg(large);
    auto form = Start(large);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->Prompts().Messages.empty(); }));
    EXPECT_EQ(form->Prompts().Messages[0].Text, message);
    EXPECT_TRUE(form->FileName().isEmpty());
    // The ready text is back, so the refusal has also removed a loading notice, if one was shown.
    EXPECT_EQ(form->StatusText(), QStringLiteral("Markdown-Datei öffnen oder in das Fenster ziehen    |    100 %"));

    const QString small = Fixture(QStringLiteral("small.md"), "# Small\n");
    auto shown = Start(small);
    // A drop is handled before DropFiles() returns, so the message is checked without waiting.
    shown->DropFiles({large});
    ASSERT_EQ(shown->Prompts().Messages.size(), 1u);
    EXPECT_EQ(shown->Prompts().Messages[0].Text, message);
    EXPECT_EQ(shown->FileName(), small);
    EXPECT_EQ(shown->StatusText(), small + QStringLiteral("    |    100 %"));
}

// A large document: the window, its tool bar and a status bar that says it is loading are painted before
// the layout starts.
TEST_F(ViewerProgramTest, ALargeDocumentPaintsTheWindowAndALoadingNoticeFirst) {
    // Grows paragraph by paragraph until the threshold is reached, so the document keeps
    // qualifying for the notice if the constant changes.
    QByteArray text;
    while (text.size() < TVeskMain::LoadingNoticeBytes)
        text += "A paragraph of a long document, repeated until the file is large.\n\n";
    const QString path = Fixture(QStringLiteral("large.md"), text);
    // Built directly and not through Start(), which returns a window that is already shown and has
    // opened its file. The paint log has to be in place before show().
    TTestMain form({QStringLiteral("vesk"), path});
    QLabel* status = form.statusBar()->findChild<QLabel*>();
    ASSERT_NE(status, nullptr);
    // An event filter sees the paint event before the label does, so the text it notes is the one
    // about to be drawn. Returning false lets the label paint as usual. The cast holds because the
    // filter is installed on this one label.
    struct TPaintLog : QObject {
        QStringList Texts;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                Texts << static_cast<QLabel*>(watched)->text();
            return false;
        }
    } log;
    status->installEventFilter(&log);
    form.show();
    // The notice is painted before the document is read, and stays while the rest of the document is laid
    // out after the first page.
    const QString loading = QStringLiteral("Wird geladen: ") + path;
    ASSERT_TRUE(ProcessEventsUntil([&] { return form.FileName() == path; }));
    // Once the file name is set, the layout may or may not be complete, depending on speed. Either
    // is fine, as long as the notice is shown exactly while the layout is incomplete.
    EXPECT_EQ(form.StatusText().startsWith(loading), !form.MarkdownViewer()->IsLayoutComplete());
    ASSERT_TRUE(ProcessEventsUntil([&] { return form.MarkdownViewer()->IsLayoutComplete(); }));
    status->removeEventFilter(&log);
    // The notice may appear anywhere among the painted texts, since the number of paints is not
    // fixed.
    EXPECT_TRUE(log.Texts.contains(loading)) << log.Texts.join(u'|').toStdString();
    EXPECT_TRUE(form.StatusText().startsWith(path));
}

// The region and the letter case of the language code do not matter: "en-gb" gives the English
// text and "DE-at" the German one. WelcomeText() is static, so no window is needed.
TEST_F(ViewerProgramTest, EnglishWelcomeTextFollowsTheLanguage) {
    EXPECT_TRUE(TVeskMain::WelcomeText(QStringLiteral("en-gb")).contains(QStringLiteral("simply drag it")));
    EXPECT_TRUE(TVeskMain::WelcomeText(QStringLiteral("DE-at")).contains(QStringLiteral("ziehe sie einfach")));
    EXPECT_TRUE(TVeskMain::WelcomeText(QStringLiteral("en"))
                    .startsWith(QStringLiteral("# Quorvel:Vesk\n### Markdown Viewer\n\nOpen")));
}

// A failed start document leaves the window as if none had been named: welcome text, empty file
// name and the bare program title.
TEST_F(ViewerProgramTest, MissingCommandLineFileIsReportedAndTheWelcomeTextStays) {
    const QString missing = FAppData.FilePath(QStringLiteral("missing.md"));
    auto form = Start(missing);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->Prompts().Messages.empty(); }));
    EXPECT_EQ(form->Prompts().Messages[0].Text, QStringLiteral("Datei nicht gefunden: ") + missing);
    EXPECT_EQ(form->Prompts().Messages[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(form->MarkdownViewer()->Text(), TVeskMain::WelcomeText(QStringLiteral("de")));
    EXPECT_TRUE(form->FileName().isEmpty());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quorvel.Vesk"));
}

TEST_F(ViewerProgramTest, EditorHandOverFailuresLeaveTheViewUnlinked) {
    const QString path = Fixture(QStringLiteral("doc.md"), "# Doc\n");
    auto form = Start(path);
    // This folder does not exist yet, so the first attempt already fails in the search for the
    // editor.
    form->Prompts().ProgramFolderOverride = FAppData.FilePath(QStringLiteral("empty"));
    form->acEdit->trigger();
    ASSERT_EQ(form->Prompts().Messages.size(), 1u);
    EXPECT_EQ(form->Prompts().Messages[0].Text, QStringLiteral("Editor nicht gefunden: ") +
                                                    FAppData.FilePath(QStringLiteral("empty/veskedit")) +
                                                    QStringLiteral(". Bitte veskedit im Programmverzeichnis ablegen."));
    EXPECT_FALSE(form->EditorLinked());

    QDir().mkpath(FAppData.FilePath(QStringLiteral("empty")));
    // An empty file is enough to get past the search. The attempt now fails at the start itself,
    // which is set to be refused, and gives the second message.
    WriteFile(FAppData.FilePath(QStringLiteral("empty/veskedit")), "");
    form->Prompts().EditorStartResult = false;
    form->acEdit->trigger();
    ASSERT_EQ(form->Prompts().Messages.size(), 2u);
    EXPECT_EQ(form->Prompts().Messages[1].Text, QStringLiteral("Der Editor konnte nicht gestartet werden: refused"));
    EXPECT_FALSE(form->EditorLinked());

    // Opening a file, also the same one, ends a link.
    form->Prompts().EditorStartResult = true;
    form->acEdit->trigger();
    EXPECT_TRUE(form->EditorLinked());
    // The name of the document already shown: opening it again has to end the link as well.
    form->Prompts().OpenNames.push_back(path);
    form->acOpen->trigger();
    EXPECT_FALSE(form->EditorLinked());
}

TEST_F(ViewerProgramTest, LinksOpenWebAddressesThroughTheDesktopAndMarkdownFilesInTheViewer) {
    // The link has an encoded space and an anchor. The path has to be decoded to "next page.md",
    // and the anchor has to lead to the heading "Part two".
    const QString path = Fixture(QStringLiteral("start.md"), "# Start\n\n[next](sub/next%20page.md#part-two)\n");
    QDir().mkpath(FAppData.FilePath(QStringLiteral("sub")));
    QString next = QStringLiteral("# Next\n\n");
    // Enough filler to push the heading below the first screen; in a short document the scroll
    // offset would stay 0 even if the anchor were found.
    for (int i = 0; i < 80; ++i)
        next += QStringLiteral("Filler paragraph %1.\n\n").arg(i);
    next += QStringLiteral("## Part two\n\nThe end.\n");
    WriteFile(FAppData.FilePath(QStringLiteral("sub/next page.md")), next.toUtf8());
    WriteFile(FAppData.FilePath(QStringLiteral("notes.txt")), "plain");
    auto form = Start(path);

    // The scheme is recognised in capitals too, and the address is passed on exactly as written.
    form->MarkdownViewer()->OnLinkClick(form->MarkdownViewer(), QStringLiteral("HTTPS://example.org/a"));
    form->MarkdownViewer()->OnLinkClick(form->MarkdownViewer(), QStringLiteral("mailto:someone@example.org"));
    EXPECT_EQ(form->Prompts().OpenedUrls, (std::vector<QString>{QStringLiteral("HTTPS://example.org/a"),
                                                                QStringLiteral("mailto:someone@example.org")}));
    // A file address and a local file that is not Markdown are both ignored: no address is opened
    // and the document stays. They give no message either, since the failed web link below is the
    // first one counted.
    form->MarkdownViewer()->OnLinkClick(form->MarkdownViewer(), QStringLiteral("file:///etc/passwd"));
    form->MarkdownViewer()->OnLinkClick(form->MarkdownViewer(), QStringLiteral("notes.txt"));
    EXPECT_EQ(form->Prompts().OpenedUrls.size(), 2u);
    EXPECT_EQ(form->FileName(), path);

    form->Prompts().OpenUrlResult = false;
    form->MarkdownViewer()->OnLinkClick(form->MarkdownViewer(), QStringLiteral("http://example.org"));
    ASSERT_EQ(form->Prompts().Messages.size(), 1u);
    EXPECT_EQ(form->Prompts().Messages[0].Text, QStringLiteral("Der Link konnte nicht geöffnet werden."));

    form->MarkdownViewer()->OnLinkClick(form->MarkdownViewer(), QStringLiteral("sub/next%20page.md#part-two"));
    EXPECT_EQ(form->FileName(), FAppData.FilePath(QStringLiteral("sub/next page.md")));
    EXPECT_GT(form->MarkdownViewer()->ScrollOffset(), 0.0f);

    // Relative links start from the document now shown, which lies in "sub", so "../gone.md" means
    // gone.md in the folder above it.
    form->MarkdownViewer()->OnLinkClick(form->MarkdownViewer(), QStringLiteral("../gone.md"));
    ASSERT_EQ(form->Prompts().Messages.size(), 2u);
    EXPECT_EQ(form->Prompts().Messages[1].Text,
              QStringLiteral("Datei nicht gefunden: ") + FAppData.FilePath(QStringLiteral("gone.md")));
}

TEST_F(ViewerProgramTest, OnlyTheFirstDroppedFileOpensAndHoverShowsInTheStatusBar) {
    const QString first = Fixture(QStringLiteral("first.md"), "# First\n");
    const QString second = Fixture(QStringLiteral("second.md"), "# Second\n");
    auto form = Start();
    form->DropFiles({first, second});
    EXPECT_EQ(form->FileName(), first);
    // The first name decides, even when it is missing: one message is given and the second file is
    // not tried in its place.
    form->DropFiles({FAppData.FilePath(QStringLiteral("none.md")), second});
    EXPECT_EQ(form->FileName(), first);
    ASSERT_EQ(form->Prompts().Messages.size(), 1u);

    form->MarkdownViewer()->OnLinkHover(form->MarkdownViewer(), QStringLiteral("https://example.org"));
    EXPECT_EQ(form->StatusText(), QStringLiteral("https://example.org    |    100 %"));
    // An empty address means that the pointer has left the link, and the document's path returns
    // to the status bar.
    form->MarkdownViewer()->OnLinkHover(form->MarkdownViewer(), QString());
    EXPECT_EQ(form->StatusText(), first + QStringLiteral("    |    100 %"));
}

TEST_F(ViewerProgramTest, InternetImagesSwitchKeepsTheScrollOffsetAndGatesDownloads) {
    QByteArray text = "# Long\n\n";
    // Makes the document long enough to be scrolled by 300; the assertion below stops the test if
    // the offset was not taken in full.
    for (int i = 0; i < 80; ++i)
        text += "Paragraph " + QByteArray::number(i) + ".\n\n";
    auto form = Start(Fixture(QStringLiteral("long.md"), text));
    Lumora::TMarkdownViewer* viewer = form->MarkdownViewer();
    viewer->SetScrollOffset(300);
    ASSERT_EQ(viewer->ScrollOffset(), 300.0f);
    form->acRemoteImages->trigger();
    EXPECT_FALSE(viewer->Images().AllowRemote());
    EXPECT_EQ(viewer->ScrollOffset(), 300.0f);
    // The flag goes in with the control's decision and comes back with the program's. The program
    // may turn true into false, as here with internet images off, but not false into true, as the
    // last case shows.
    bool allow = true;
    viewer->OnRemoteImageRequest(viewer, QStringLiteral("https://example.org/a.png"), allow);
    EXPECT_FALSE(allow);
    form->acRemoteImages->trigger();
    EXPECT_TRUE(viewer->Images().AllowRemote());
    allow = true;
    viewer->OnRemoteImageRequest(viewer, QStringLiteral("https://example.org/a.png"), allow);
    EXPECT_TRUE(allow);
    allow = false;
    viewer->OnRemoteImageRequest(viewer, QStringLiteral("https://example.org/a.png"), allow);
    EXPECT_FALSE(allow) << "the program never allows what the control refused";
}

// The plain copy drops the heading and emphasis marks and puts an empty line between blocks, with
// no break at the end. The Markdown copy returns the source text, final line break included.
TEST_F(ViewerProgramTest, CopyActionsPutTheSelectionOnTheClipboard) {
    const QString path = Fixture(QStringLiteral("copy.md"), "# Title\n\nOne *two* three.\n\nNext paragraph.\n");
    auto form = Start(path);
    form->acSelectAll->trigger();
    EXPECT_TRUE(form->acCopyText->isEnabled());
    form->acCopyText->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Title\n\nOne two three.\n\nNext paragraph."));
    form->acCopyMarkdown->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("# Title\n\nOne *two* three.\n\nNext paragraph.\n"));
}

TEST_F(ViewerProgramTest, AUserLanguageFileTranslatesTheWindowAndItsWelcomeText) {
    QDir().mkpath(FAppData.SettingsFolder() + QStringLiteral("/lang"));
    // The file is incomplete on purpose: it has no text for Exit, which therefore has to keep the
    // German "Beenden" while Open is translated.
    WriteFile(FAppData.SettingsFolder() + QStringLiteral("/lang/en.ini"),
              "[Language]\nCode=en\nName=English\n[Actions]\nOpen=Open\n[Hints]\nOpen=Open a Markdown file\n"
              "[Status]\nReady=Open or drop a file\n");
    // The stored "en-US" has to find the language file whose code is just "en".
    WriteFile(FAppData.SettingsFolder() + QStringLiteral("/Quorvel.Vesk.ini"), "[General]\nLanguage=en-US\n");
    auto form = Start();
    EXPECT_EQ(LanguageInstance().Code(), QStringLiteral("en"));
    EXPECT_EQ(form->acOpen->text(), QStringLiteral("Open"));
    EXPECT_EQ(form->acOpen->toolTip(), QStringLiteral("Open a Markdown file"));
    EXPECT_EQ(form->acExit->text(), QStringLiteral("Beenden"));
    EXPECT_EQ(form->MarkdownViewer()->Text(), TVeskMain::WelcomeText(QStringLiteral("en")));
    EXPECT_EQ(form->StatusText(), QStringLiteral("Open or drop a file    |    100 %"));

    LanguageInstance().SelectLanguage(QStringLiteral("de"));
    // Selecting a language does not touch an open window; this call puts the new texts into its
    // actions and its welcome text.
    form->LocalizeUI();
    EXPECT_EQ(form->acOpen->text(), QStringLiteral("Öffnen"));
    EXPECT_EQ(form->MarkdownViewer()->Text(), TVeskMain::WelcomeText(QStringLiteral("de")));
}

TEST_F(ViewerProgramTest, WhileAToolsCommandRunsTheWindowRefusesToCloseAndActionsAreOff) {
    const QString path = Fixture(QStringLiteral("busy.md"), "# Busy\n");
    auto form = Start(path);
    bool ran = false;
    // The shared opener is kept and put back right after the trigger, because its replacement
    // refers to locals of this test.
    const auto opener = Quorvel::UpdateShell().OpenUrl;
    // Called from within the command, so the checks inside see the window while it is busy; after
    // trigger() has returned, that state is over.
    Quorvel::UpdateShell().OpenUrl = [&](const QUrl&) {
        ran = true;
        EXPECT_TRUE(form->Busy());
        EXPECT_FALSE(form->close());
        EXPECT_FALSE(form->acOpen->isEnabled());
        EXPECT_FALSE(form->acFind->isEnabled());
        // This file does not exist, so a drop that was handled would report it as missing. No
        // message afterwards means the drop was ignored.
        form->DropFiles({path + QStringLiteral(".other")});
        return true;
    };
    form->acSpenden->trigger();
    Quorvel::UpdateShell().OpenUrl = opener;
    // Without this check the test would pass even if the replaced opener, and with it the
    // expectations inside, had not run.
    EXPECT_TRUE(ran);
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(form->Prompts().Messages.empty()) << "a drop while busy is ignored";
    EXPECT_TRUE(form->acOpen->isEnabled());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->close());
}

// The entries are texts as a user would type them, read with the number format of Locale.
struct TAppearanceCase {
    const char* Spacing;
    const char* Margin;
    const char* Locale;
    const char* Error; // nullptr: valid
};

// The bounds themselves are valid: 0 and 100 pt for the spacing, 5 and 50 mm for the margin. The
// decimal sign follows the locale, so "7,5" is 7.5 in German, and "100,5" is half a point too
// much. An empty entry is invalid too.
TEST(AppearanceValues, RangesAndNumbersOfTheUsersLocale) {
    const TAppearanceCase cases[] = {
        {"12", "20", "de_DE", nullptr},
        {"7,5", "5", "de_DE", nullptr},
        {"0", "50", "en_US", nullptr},
        {"100", "12.5", "en_US", nullptr},
        {"abc", "20", "de_DE", "Bitte einen Absatzabstand zwischen 0 und 100 pt eingeben."},
        {"100,5", "20", "de_DE", "Bitte einen Absatzabstand zwischen 0 und 100 pt eingeben."},
        {"-1", "20", "en_US", "Bitte einen Absatzabstand zwischen 0 und 100 pt eingeben."},
        {"10", "4,9", "de_DE", "Bitte Seitenränder zwischen 5 und 50 mm eingeben."},
        {"10", "51", "de_DE", "Bitte Seitenränder zwischen 5 und 50 mm eingeben."},
        {"10", "", "de_DE", "Bitte Seitenränder zwischen 5 und 50 mm eingeben."},
    };
    for (const TAppearanceCase& c : cases) {
        // -7 lies outside both ranges, so a value that was not set can be told from any valid one.
        // With spacing "10" and margin "51" the spacing is fine by itself, yet it has to stay -7:
        // one wrong entry holds back the other.
        double spacing = -7;
        double margin = -7;
        const QString error = ValidateAppearanceValues(QString::fromUtf8(c.Spacing), QString::fromUtf8(c.Margin),
                                                       QLocale(QString::fromUtf8(c.Locale)), spacing, margin);
        EXPECT_EQ(error, c.Error ? QString::fromUtf8(c.Error) : QString()) << c.Spacing << " / " << c.Margin;
        if (!c.Error)
            EXPECT_EQ(margin, QLocale(QString::fromUtf8(c.Locale)).toDouble(QString::fromUtf8(c.Margin)));
        else
            EXPECT_EQ(spacing, -7) << "nothing is taken from invalid entries";
    }
}

TEST_F(ViewerProgramTest, FoundTextIsPaintedOverTheDocumentUntilCleared) {
    const QString path = Fixture(QStringLiteral("paint.md"), "# Paint\n\nFind the word here.\n");
    auto form = Start(path);
    QWidget* viewport = form->MarkdownViewer()->viewport();
    // Taken before the search, as the picture to compare with both while the match is shown and
    // after it is cleared.
    const QImage plain = viewport->grab().toImage();
    form->Prompts().Inputs.push_back(QStringLiteral("word"));
    form->acFind->trigger();
    const QImage found = viewport->grab().toImage();
    // The loops below use the size of the first picture to read both, so the two have to match.
    ASSERT_EQ(found.size(), plain.size());
    int changed = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            changed += plain.pixel(x, y) != found.pixel(x, y) ? 1 : 0;
    // The exact number depends on font and rendering, so the limits are wide: enough pixels for
    // one word, far fewer than for a repainted page.
    EXPECT_GT(changed, 50);
    EXPECT_LT(changed, 5000) << "only the match is painted";
    // The search leaves both a highlight and a selection. Both have to go before the picture can
    // equal the first one.
    form->MarkdownViewer()->ClearHighlights();
    form->MarkdownViewer()->ClearSelection();
    EXPECT_EQ(viewport->grab().toImage(), plain);
}

TEST_F(ViewerProgramTest, ExportChecksTheTargetNameBeforeAnythingIsWritten) {
    const QString path = Fixture(QStringLiteral("Report.md"), "# Report\n");
    auto form = Start(path);
    // Extensions other than .pdf, .html and .htm are refused, in any letter case. The third target
    // loses its ".md" through chopped(3) and becomes "REPORT", so the chosen type adds ".pdf".
    // "out.HTM" keeps the spelling the user typed.
    struct {
        QString Target;
        bool Html;
        QString Message; // empty: exported to Written
        QString Written;
    } const cases[] = {
        {FAppData.FilePath(QStringLiteral("out.txt")), false,
         QStringLiteral("Bitte .pdf oder .html als Dateiendung verwenden."), QString()},
        {FAppData.FilePath(QStringLiteral("report.MD")), false,
         QStringLiteral("Bitte .pdf oder .html als Dateiendung verwenden."), QString()},
        {FAppData.FilePath(QStringLiteral("REPORT.md")).chopped(3), false, QString(),
         FAppData.FilePath(QStringLiteral("REPORT.pdf"))},
        // Without an extension the chosen file type decides.
        {FAppData.FilePath(QStringLiteral("out")), true, QString(), FAppData.FilePath(QStringLiteral("out.html"))},
        {FAppData.FilePath(QStringLiteral("out.HTM")), false, QString(), FAppData.FilePath(QStringLiteral("out.HTM"))},
    };
    for (const auto& c : cases) {
        // Each case counts its own messages, so those of the case before are removed.
        form->Prompts().Messages.clear();
        form->Prompts().SaveNames.push_back(c.Target);
        form->Prompts().SaveFilter = c.Html ? 1 : 0;
        form->acSaveAs->trigger();
        if (c.Message.isEmpty()) {
            EXPECT_TRUE(form->Prompts().Messages.empty()) << c.Target.toStdString();
            // QFileInfo gives size 0 for a file that does not exist, so this covers a missing
            // export as well as an empty one.
            EXPECT_GT(QFileInfo(c.Written).size(), 0) << c.Written.toStdString();
            EXPECT_EQ(form->StatusText(), QStringLiteral("Gespeichert: ") + c.Written);
        } else {
            ASSERT_EQ(form->Prompts().Messages.size(), 1u) << c.Target.toStdString();
            EXPECT_EQ(form->Prompts().Messages[0].Text, c.Message) << c.Target.toStdString();
        }
        // Checked after exports and refusals alike: neither may leave the window busy or the
        // action off.
        EXPECT_FALSE(form->Busy());
        EXPECT_TRUE(form->acSaveAs->isEnabled());
    }
    EXPECT_FALSE(QFileInfo::exists(FAppData.FilePath(QStringLiteral("out.txt"))));
    // The open file's own name, in any letter case, is refused (possible only for a source named .html).
    const QString page = Fixture(QStringLiteral("page.html"), "# Page\n");
    form->Prompts().OpenNames.push_back(page);
    form->acOpen->trigger();
    form->Prompts().Messages.clear();
    // Differs from the open file only in its letter case, and the extension is a permitted one, so
    // the comparison with the source is what has to refuse it.
    form->Prompts().SaveNames.push_back(FAppData.FilePath(QStringLiteral("PAGE.HTML")));
    form->acSaveAs->trigger();
    ASSERT_EQ(form->Prompts().Messages.size(), 1u);
    EXPECT_EQ(form->Prompts().Messages[0].Text,
              QStringLiteral("Bitte einen anderen Namen als die geöffnete Quelldatei wählen."));
}

TEST_F(ViewerProgramTest, ASettingsLockHeldTooLongFailsTheSaveQuietlyAndLeavesTheFile) {
    auto form = Start();
    const QString iniPath = form->SettingsFileName();
    QDir().mkpath(FAppData.SettingsFolder());
    // Written after the start, so the window does not know this zoom. A save that got through
    // would change the file and show up in the comparison.
    WriteFile(iniPath, "[Viewer]\nZoom=150\n");
    const QByteArray before = ReadFile(iniPath);
    // Changes a setting, so there is something to save when the window goes.
    form->acDark->trigger();
    // Another process holds the lock: the lock of this process is re-entrant for its own thread.
    if (QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty())
        GTEST_SKIP() << "flock is not installed";
    QProcess holder;
    // flock runs the command once it has the lock, so "held" on its output proves that the lock is
    // taken. The sleep has to last longer than the window is willing to wait.
    holder.start(QStringLiteral("flock"), {FileMutexPath(iniPath, QStringLiteral("Settings")), QStringLiteral("-c"),
                                           QStringLiteral("echo held; sleep 8")});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    // Destroying the window starts the save, which has to give up while the lock is held
    // elsewhere.
    form.reset();
    holder.kill();
    holder.waitForFinished();
    EXPECT_EQ(ReadFile(iniPath), before);
    // The theme file was not written either, although the dark view had changed the theme.
    EXPECT_FALSE(QFileInfo::exists(FAppData.SettingsFolder() + QStringLiteral("/Theme.json")));
}

TEST_F(ViewerProgramTest, TheWindowComesBackWhereItWasLeft) {
    auto form = Start();
    form->setGeometry(QRect(QPoint(60, 50), QSize(660, 420)));
    QCoreApplication::processEvents();
    // The geometry the window really got, which the window system may have adjusted; the second
    // window is compared with this and not with the requested numbers.
    const QRect placed = form->geometry();
    // Saves the placement and ends the first window before the second starts; assigning Start()
    // directly would create the new one while the old one still exists.
    form.reset();
    TIniFile ini(FAppData.SettingsFolder() + QStringLiteral("/Quorvel.Vesk.ini"));
    // Proves that a placement was stored, so the match below is not just two windows opening at
    // the same default place.
    ASSERT_TRUE(ini.SectionExists(QStringLiteral("Window.Viewer")));
    form = Start();
    EXPECT_EQ(form->geometry().size(), placed.size());
    EXPECT_EQ(form->geometry().topLeft(), placed.topLeft());
}

} // namespace
} // namespace Vesk::Testing
