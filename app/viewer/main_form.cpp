/*
 * Runs the viewer's main window: it loads Markdown files into the viewer control, turns menu, tool
 * bar, drop and link events into commands, and keeps settings, theme and status line in step. A
 * newly chosen file goes through OpenFile, whether it comes from the command line, the dialog, a
 * drop or a link; export, printing and formatted copy go through a job from DocumentJob. Handlers
 * throw on failure and the RunGuarded call around them shows the message. ActionUpdate derives
 * what is enabled from the busy flag, the open document, the selection and the search text.
 */
#include "app/viewer/main_form.h"

#include "app/viewer/load_timing.h"

#include "app/common/document/document_output.h"
#include "app/common/document/tools_commands.h"

#include "app/common/export/document_text.h"
#include "app/common/export/styled_html.h"
#include "app/common/files/atomic_write.h"
#include "app/common/files/errors.h"
#include "app/common/settings/form_store.h"
#include "app/common/settings/ini_file.h"
#include "app/common/settings/settings_store.h"
#include "app/common/ui/action_table.h"
#include "app/common/ui/look.h"
#include "app/common/update/update_form.h"
#include "app/viewer/document_links.h"
#include "lumora/core/base/debug_log.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/base/paths.h"
#include "lumora/layout/interaction/zoom_steps.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <algorithm>

namespace Vesk {

using namespace Lumora;

namespace {

const QString PlacementSection = QStringLiteral("Window.Viewer");

// When an action is enabled: while not busy; then also only with a file open; with selected text in it; with a
// search text.
enum TActionEnabling { WhenIdle, WithDocument, WithSelection, WithFindText };

// Where actions show.
enum TActionContainer { ToolBarButtons = 1, SettingsSubMenu, ContextMenu };

QString Text(const char* section, const char* key, const QString& defaultValue) {
    return LanguageText(QLatin1String(section), QLatin1String(key), defaultValue);
}

QString Format(const char* section, const char* key, const QString& defaultValue, const QString& argument) {
    return LanguageFormat(QLatin1String(section), QLatin1String(key), defaultValue, {TFormatArg(argument)});
}

// The typography is what the program keeps of a theme; its colours always come from the presets.
bool SameTypography(const TMarkdownTheme& a, const TMarkdownTheme& b) {
    // The probe starts as a copy of b and then takes a's typography, so the two JSON texts can
    // differ only by what that copy changed. A light and a dark theme with the same fonts
    // therefore count as equal.
    TMarkdownTheme probe = b.Scaled(1);
    CopyThemeTypography(a, probe);
    return probe.SaveToJson() == b.SaveToJson();
}

} // namespace

// Null prompts select the real dialogs, bound to this window; a caller can hand in its own
// implementation instead.
TVeskMain::TVeskMain(const QStringList& arguments, std::unique_ptr<IVeskViewerPrompts> prompts, QWidget* parent)
    : QMainWindow(parent), FPrompts(prompts ? std::move(prompts) : std::make_unique<TVeskViewerDialogPrompts>(this)),
      FArguments(arguments), FMarkdownViewer(new TMarkdownViewer(this)) {
    setWindowTitle(QStringLiteral("Quorvel.Vesk"));
    QFont formFont(QStringLiteral("Segoe UI"));
    formFont.setPixelSize(12);
    setFont(formFont);
    setMinimumSize(640, 400);
    PlaceFirstWindow(this, QSize(ClientWidth, ClientHeight));

    // The actions come first because the tool bar is filled from them and reads the icon of
    // acSettings directly.
    CreateActions();
    CreateToolBar();
    setCentralWidget(FMarkdownViewer);
    FPopupMenu = new QMenu(this);
    connect(FPopupMenu, &QMenu::aboutToShow, this, [this] { ActionUpdate(); });
    // Shortcuts are matched after the focused control saw the key as an override; the copy actions must be
    // enabled by then, else the control's own Ctrl+C would take the key.
    FMarkdownViewer->installEventFilter(this);
    FMarkdownViewer->viewport()->installEventFilter(this);
    FStatusPanel = new QLabel(QStringLiteral("Bereit"), this);
    statusBar()->addWidget(FStatusPanel, 1);
    WireViewerEvents();
    FLoadTiming = TVeskLoadTiming::CreateIfAsked(*FMarkdownViewer);

    // The viewer events wired here include none for a changed selection, so this poll is what
    // brings the copy actions up to date after one, within about 200 ms. The shortcut override in
    // eventFilter covers a key pressed sooner.
    FActionUpdateTimer.setInterval(200);
    connect(&FActionUpdateTimer, &QTimer::timeout, this, [this] { ActionUpdate(); });

    // Comes last: it loads the settings into the actions, the viewer, the tool bar button and the
    // status label, which must all exist by then.
    FormCreate();
}

TVeskMain::~TVeskMain() {
    // Saves the settings while the viewer is still alive, because the zoom is read from it.
    FormDestroy();
    // The viewer's children send events while it is destroyed, when it is no viewer any more.
    FMarkdownViewer->viewport()->removeEventFilter(this);
    FMarkdownViewer->removeEventFilter(this);
    // The timing object holds a reference to the viewer and must not outlive it.
    FLoadTiming.reset();
    // The viewer uses the theme until it is gone, so it goes first.
    delete FMarkdownViewer;
    FMarkdownViewer = nullptr;
}

// Builds the table that ties each action to its texts, places and handler. The enabling value of a
// row is what ActionUpdate later reads as its group. Several rows share one handler: the copy and
// zoom handlers receive the action and tell by it what to do, while the hidden acSave runs the
// same export as acSaveAs.
void TVeskMain::CreateActions() {
    // A handler that shows what it raises, with or without the action that ran it; the actions' states follow.
    const auto run = [this](void (TVeskMain::*handler)()) {
        return [this, handler](QAction*) {
            RunGuarded(*FPrompts, [this, handler] { (this->*handler)(); });
            // Runs after the guarded call, so the states are also refreshed when the handler's
            // error has just been shown.
            ActionUpdate();
        };
    };
    const auto runWith = [this](void (TVeskMain::*handler)(QAction*)) {
        return [this, handler](QAction* action) {
            RunGuarded(*FPrompts, [this, handler, action] { (this->*handler)(action); });
            ActionUpdate();
        };
    };
    const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };
    const auto ctrlShift = [](Qt::Key key) { return QKeySequence(Qt::CTRL | Qt::SHIFT | key); };
    using S = QStyle;
    // Each row: the field, the name, the shortcut, the glyph (icon theme name, style's fallback), the language key,
    // the German caption and hint, when it is enabled, flags, where it shows (the tool bar's buttons, its
    // sub-menu, the context menu; by group and position) and its handler.
    // clang-format off
    std::vector<TActionRow> rows = {
        {&acOpen, "acOpen", ctrl(Qt::Key_O), "document-open", S::SP_DialogOpenButton,
         "Open", "Öffnen", "Markdown-Datei öffnen", WhenIdle, 0,
         {{ToolBarButtons, 0, 2}, {ContextMenu, 1, 1}}, run(&TVeskMain::acOpenExecute)},
        {&acSave, "acSave", {}, "document-save", S::SP_DialogSaveButton,
         "Save", "Speichern", nullptr, WithDocument, ActionHidden,
         {{ToolBarButtons, 0, 3}}, run(&TVeskMain::acSaveAsExecute)},
        {&acSaveAs, "acSaveAs", ctrlShift(Qt::Key_S), "document-save-as", S::SP_DialogSaveButton,
         "Export", "Exportieren…", "Als PDF oder HTML exportieren", WithDocument, 0,
         {{ToolBarButtons, 0, 5}, {ContextMenu, 1, 3}}, run(&TVeskMain::acSaveAsExecute)},
        {&acPrint, "acPrint", ctrl(Qt::Key_P), "document-print", S::SP_FileDialogDetailedView,
         "Print", "Drucken", "Dokument drucken", WithDocument, 0,
         {{ToolBarButtons, 0, 6}, {ContextMenu, 1, 4}}, run(&TVeskMain::acPrintExecute)},
        {&acEdit, "acEdit", QKeySequence(Qt::Key_F4), "document-edit", S::SP_FileIcon,
         "Edit", "Bearbeiten", "Datei im Quorvel.Vesk Editor bearbeiten", WithDocument, 0,
         {{ToolBarButtons, 0, 4}, {ContextMenu, 1, 2}}, run(&TVeskMain::acEditExecute)},
        {&acCopyFormatted, "acCopyFormatted", ctrl(Qt::Key_C), "edit-copy", S::SP_FileLinkIcon,
         "CopyFormatted", "Auswahl formatiert kopieren", "Auswahl mit Formatierung kopieren", WithSelection, 0,
         {{ToolBarButtons, 0, 7}, {ContextMenu, 2, 1}}, runWith(&TVeskMain::acCopyExecute)},
        {&acCopyText, "acCopyText", ctrlShift(Qt::Key_C), nullptr, {},
         "CopyText", "Auswahl als Klartext kopieren", nullptr, WithSelection, 0,
         {{ContextMenu, 2, 2}}, runWith(&TVeskMain::acCopyExecute)},
        {&acCopyMarkdown, "acCopyMarkdown", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), nullptr, {},
         "CopyMarkdown", "Auswahl als Markdown kopieren", nullptr, WithSelection, 0,
         {{ContextMenu, 2, 3}}, runWith(&TVeskMain::acCopyExecute)},
        {&acCopyAll, "acCopyAll", {}, nullptr, {},
         "CopyAll", "Gesamtes Dokument formatiert kopieren", nullptr, WithDocument, 0,
         {{ContextMenu, 2, 4}}, runWith(&TVeskMain::acCopyExecute)},
        {&acSelectAll, "acSelectAll", ctrl(Qt::Key_A), nullptr, {},
         "SelectAll", "Alles markieren", nullptr, WithDocument, 0,
         {{ContextMenu, 2, 5}}, run(&TVeskMain::acSelectAllExecute)},
        // The style's magnifier: its list and grid pictures read as view modes, not as find.
        {&acFind, "acFind", ctrl(Qt::Key_F), "edit-find", S::SP_FileDialogContentsView,
         "Find", "Suchen", "Im Dokument suchen", WithDocument, 0,
         {{ToolBarButtons, 0, 8}, {ContextMenu, 3, 1}}, run(&TVeskMain::acFindExecute)},
        {&acFindNext, "acFindNext", QKeySequence(Qt::Key_F3), nullptr, {},
         "FindNext", "Weitersuchen", nullptr, WithFindText, 0,
         {{ContextMenu, 3, 2}}, run(&TVeskMain::acFindNextExecute)},
        {&acFindPrevious, "acFindPrevious", QKeySequence(Qt::SHIFT | Qt::Key_F3), nullptr, {},
         "FindPrevious", "Rückwärts suchen", nullptr, WithFindText, 0,
         {{ContextMenu, 3, 3}}, run(&TVeskMain::acFindPreviousExecute)},
        {&acZoomIn, "acZoomIn", {}, nullptr, {},
         "ZoomIn", "Vergrößern", nullptr, WithDocument, 0,
         {{ContextMenu, 4, 1}}, runWith(&TVeskMain::acZoomExecute)},
        {&acZoomOut, "acZoomOut", {}, nullptr, {},
         "ZoomOut", "Verkleinern", nullptr, WithDocument, 0,
         {{ContextMenu, 4, 2}}, runWith(&TVeskMain::acZoomExecute)},
        {&acZoomReset, "acZoomReset", ctrl(Qt::Key_0), nullptr, {},
         "ZoomReset", "Originalgröße (100 %)", nullptr, WithDocument, 0,
         {{ContextMenu, 4, 3}}, runWith(&TVeskMain::acZoomExecute)},
        {&acSettings, "acSettings", {}, "preferences-desktop", S::SP_FileDialogInfoView,
         "Settings", "Darstellung", "Schriften und Druckseite einstellen", WhenIdle, 0,
         {{SettingsSubMenu, 0, 1}, {ContextMenu, 5, 1}}, run(&TVeskMain::acSettingsExecute)},
        {&acDark, "acDark", {}, nullptr, {},
         "Dark", "Dunkle Ansicht", nullptr, WhenIdle, ActionCheckable,
         {{SettingsSubMenu, 0, 2}, {ContextMenu, 5, 4}}, run(&TVeskMain::acDarkExecute)},
        {&acRemoteImages, "acRemoteImages", {}, nullptr, {},
         "RemoteImages", "Internetbilder laden", nullptr, WhenIdle, ActionCheckable | ActionChecked,
         {{ContextMenu, 5, 5}}, run(&TVeskMain::acRemoteImagesExecute)},
        {&acLanguage, "acLanguage", {}, "preferences-desktop-locale", S::SP_MessageBoxQuestion,
         "Language", "Sprache…", "Sprache wählen oder Sprachdateien neu laden", WhenIdle, 0,
         {{SettingsSubMenu, 0, 3}, {ContextMenu, 5, 2}}, run(&TVeskMain::acLanguageExecute)},
        {&acExit, "acExit", {}, "application-exit", S::SP_DialogCloseButton,
         "Exit", "Beenden", nullptr, WhenIdle, 0,
         {{ToolBarButtons, 0, 1}, {ContextMenu, 6, 1}}, [this](QAction*) { close(); }},
        // The Tools commands give these two their texts (LocalizeToolsActions).
        {&acUpdate, "acUpdate", {}, nullptr, {},
         nullptr, nullptr, nullptr, WhenIdle, 0,
         {{SettingsSubMenu, 0, 4}}, [this](QAction* action) { ToolsActionExecute(action); }},
        {&acSpenden, "acSpenden", {}, nullptr, {},
         nullptr, nullptr, nullptr, WhenIdle, 0,
         {{SettingsSubMenu, 0, 5}, {ContextMenu, 5, 3}}, [this](QAction* action) { ToolsActionExecute(action); }},
    };
    // clang-format on
    FActions =
        std::make_unique<TActionTable>(this, std::move(rows), QStringLiteral("Actions"), QStringLiteral("Hints"));
}

void TVeskMain::CreateToolBar() {
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("ToolBar"));
    FToolBar->setMovable(false);
    // Glyphs only, so that every button fits the window's width; captions show as tool tips.
    FToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    FActions->FillToolBar(FToolBar, ToolBarButtons);
    FSettingsMenu = new QMenu(this);
    FActions->FillMenu(FSettingsMenu, SettingsSubMenu);
    // This button opens a menu and is not tied to an action, so nothing updates its text and icon
    // by itself: LocalizeUI sets the text again and ApplyDarkTheme the icon.
    FSettingsButton = new QToolButton(FToolBar);
    FSettingsButton->setMenu(FSettingsMenu);
    FSettingsButton->setPopupMode(QToolButton::InstantPopup);
    FSettingsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FSettingsButton->setIcon(acSettings->icon());
    FToolBar->addWidget(FSettingsButton);
    addToolBar(Qt::TopToolBarArea, FToolBar);
}

// Connects the viewer's callbacks to the methods below. A link click runs guarded because it can
// open a file or start the desktop's opener, both of which may throw; the others are called
// directly. The callbacks capture this window, which the destructor respects by deleting the
// viewer before the window's members go.
void TVeskMain::WireViewerEvents() {
    FMarkdownViewer->OnLinkClick = [this](TMarkdownViewer*, const QString& url) {
        RunGuarded(*FPrompts, [this, url] { MarkdownViewerLinkClick(url); });
        ActionUpdate();
    };
    FMarkdownViewer->OnLinkHover = [this](TMarkdownViewer*, const QString& url) { MarkdownViewerLinkHover(url); };
    FMarkdownViewer->OnExtensionError = [this](void*, const QString& extension, const std::exception& error) {
        MarkdownViewerExtensionError(extension, error);
    };
    FMarkdownViewer->OnScroll = [this](TMarkdownViewer*) { MarkdownViewerScroll(); };
    FMarkdownViewer->OnZoomChange = [this](TMarkdownViewer*) { MarkdownViewerZoomChange(); };
    FMarkdownViewer->OnAutoScrollChange = [this](TMarkdownViewer*) { MarkdownViewerAutoScrollChange(); };
    FMarkdownViewer->OnLayoutComplete = [this](TMarkdownViewer*) { MarkdownViewerLayoutComplete(); };
    FMarkdownViewer->OnRemoteImageRequest = [this](TMarkdownViewer*, const QString& url, bool& allow) {
        MarkdownViewerRemoteImageRequest(url, allow);
    };
    FMarkdownViewer->OnResolveImage = [this](TMarkdownViewer*, const QString& url, QImage& picture, bool& handled) {
        MarkdownViewerResolveImage(url, picture, handled);
    };
}

bool TVeskMain::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == FMarkdownViewer || watched == FMarkdownViewer->viewport()) &&
        event->type() == QEvent::ShortcutOverride)
        ActionUpdate();
    // The event is passed on after the refresh, so the control still gets to see the key.
    return QMainWindow::eventFilter(watched, event);
}

// The order matters. The light theme must exist before LoadSettings, which reads the stored theme
// into it; the languages must be initialized before one is selected; and the remote-image setting
// is applied before LocalizeUI sets the first text.
void TVeskMain::FormCreate() {
    FTheme = std::make_unique<TMarkdownTheme>(TMarkdownTheme::CreateLight());
    FPageSettings = DefaultPageSettings();
    FSettingsFolder = UserSettingsFolder();
    LanguageInstance().Initialize(Lumora::ProgramFolder(), FSettingsFolder);
    LoadSettings();
    FMarkdownViewer->SetTheme(FTheme.get());
    FMarkdownViewer->Images().SetAllowRemote(acRemoteImages->isChecked());
    BuildPopupMenu();
    LocalizeUI();
    FActionUpdateTimer.start();
    setAcceptDrops(true);
    UpdateStatusBar();
    // Until this is set, event() starts no reload and ToolsActionExecute returns at once.
    FReady = true;
    ActionUpdate();
    // Queued, so that the constructor returns and the caller can show the window before the file
    // from the command line is loaded.
    QTimer::singleShot(0, this, [this] { WMOpenCommandLine(); });
}

// Called from the destructor, so a failed save is logged and not passed on. Clearing FReady first
// also turns away a reload that would otherwise start during the shutdown.
void TVeskMain::FormDestroy() {
    FReady = false;
    setAcceptDrops(false);
    FActionUpdateTimer.stop();
    if (FTheme) {
        try {
            SaveSettings();
        } catch (const std::exception&) {
            DebugLog(QString(), QStringLiteral("Einstellungen konnten nicht gespeichert werden."));
        }
    }
}

QString TVeskMain::SettingsFileName() const {
    return TVeskSettingsStore::SettingsFileName(FSettingsFolder);
}

QString TVeskMain::ThemeFileName() const {
    return TVeskSettingsStore::ThemeFileName(FSettingsFolder);
}

// Reads the stored settings, with a default for each missing value. The language is selected
// before anything else is read, and the theme file is loaded before ApplyDarkTheme so that its
// typography is carried into the light or dark preset.
void TVeskMain::LoadSettings() {
    TVeskSettingsStore settings(FSettingsFolder, TVeskSettingsStore::TMode::Load);
    const TIniFile& ini = settings.Ini();
    settings.SelectLanguage();
    acRemoteImages->setChecked(ini.ReadBool(QStringLiteral("Viewer"), QStringLiteral("RemoteImages"), true));
    acDark->setChecked(ini.ReadBool(QStringLiteral("Viewer"), QStringLiteral("Dark"), false));
    FPageSettings.Landscape = ini.ReadBool(QStringLiteral("Print"), QStringLiteral("Landscape"), false);
    // A stored margin is forced into 5 to 50 mm: 2 becomes 5, 60 becomes 50, and a missing value
    // gives 20.
    FPageSettings.MarginMM =
        std::clamp(ini.ReadFloat(QStringLiteral("Print"), QStringLiteral("MarginMM"), 20.0), 5.0, 50.0);
    FMarkdownViewer->SetZoom(Lumora::ClampZoom(
        ini.ReadInteger(QStringLiteral("Viewer"), QStringLiteral("Zoom"), Lumora::DefaultZoomPercent)));
    const QString themeError = settings.LoadTheme(*FTheme);
    // A theme file that could not be loaded is kept: SaveSettings skips writing the theme while
    // this flag is set, so the user's file is not replaced by defaults. Accepting changed
    // typography in the appearance dialog clears the flag.
    FKeepThemeFile = !themeError.isEmpty();
    if (FKeepThemeFile)
        DebugLog(QStringLiteral("Theme"), themeError);
    ApplyDarkTheme(acDark->isChecked());
    settings.RestorePlacement(this, PlacementSection);
}

// Writes the current state back under the same sections and keys that LoadSettings reads; a key
// renamed here must be renamed there too. Failures are thrown, and both callers catch and log
// them.
void TVeskMain::SaveSettings() {
    TVeskSettingsStore settings(FSettingsFolder, TVeskSettingsStore::TMode::Save);
    TIniFile& ini = settings.Ini();
    settings.WriteLanguage();
    ini.WriteBool(QStringLiteral("Viewer"), QStringLiteral("RemoteImages"), acRemoteImages->isChecked());
    ini.WriteBool(QStringLiteral("Viewer"), QStringLiteral("Dark"), acDark->isChecked());
    ini.WriteInteger(QStringLiteral("Viewer"), QStringLiteral("Zoom"), FMarkdownViewer->Zoom());
    ini.WriteBool(QStringLiteral("Print"), QStringLiteral("Landscape"), FPageSettings.Landscape);
    ini.WriteFloat(QStringLiteral("Print"), QStringLiteral("MarginMM"), FPageSettings.MarginMM);
    settings.SavePlacement(this, PlacementSection);
    settings.UpdateFile();
    // The viewer alone writes the theme file; the editor only reads it.
    if (!FKeepThemeFile)
        settings.SaveTheme(*FTheme);
}

// For saving right after a dialog: when it fails, the new settings still apply to the running
// window and only the log tells of it.
void TVeskMain::TrySaveSettings() {
    try {
        SaveSettings();
    } catch (const std::exception&) {
        DebugLog(QString(), QStringLiteral("Einstellungen konnten nicht gespeichert werden."));
    }
}

void TVeskMain::SetTheme(std::unique_ptr<TMarkdownTheme> theme) {
    // The viewer moves to the new theme before the old one is freed.
    std::unique_ptr<TMarkdownTheme> old = std::move(FTheme);
    // The old theme is held by the local variable until the function ends, which is after the
    // viewer has been given the new pointer.
    FTheme = std::move(theme);
    FMarkdownViewer->SetTheme(FTheme.get());
}

// Builds a fresh preset for the chosen mode, copies the current typography onto it and makes it
// the window's theme. The colours of the previous theme are dropped with it.
void TVeskMain::ApplyDarkTheme(bool dark) {
    ApplyLook(dark, FActions->Actions());
    // The button holds its own copy of the icon, so it has to be fetched again after ApplyLook has
    // worked on the actions.
    FSettingsButton->setIcon(acSettings->icon());
    auto theme = std::make_unique<TMarkdownTheme>(dark ? TMarkdownTheme::CreateDark() : TMarkdownTheme::CreateLight());
    if (FTheme)
        CopyThemeTypography(*FTheme, *theme);
    SetTheme(std::move(theme));
}

QString TVeskMain::WelcomeText(const QString& languageCode) {
    // Two letters decide: "de", "DE" and "de-AT" get the German text, and any other code, an empty
    // one included, gets the English.
    if (languageCode.left(2).compare(QLatin1String("de"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("# Quorvel:Vesk\n### Markdown Viewer\n\n"
                              "Öffne eine Markdown-Datei oder ziehe sie einfach in dieses Fenster.\n\n"
                              "Markdown anzeigen, drucken und als **PDF oder HTML** exportieren.");
    return QStringLiteral("# Quorvel:Vesk\n### Markdown Viewer\n\n"
                          "Open a Markdown file or simply drag it into this window.\n\n"
                          "View and print Markdown, or export it as **PDF or HTML**.");
}

// Sets the texts that depend on the language, at the start and again after the language dialog, so
// it must be safe to repeat. A new text added here needs no restart to follow the language.
void TVeskMain::LocalizeUI() {
    FActions->Localize();
    FToolBar->setWindowTitle(Text("Dialogs", "Tools", QStringLiteral("Werkzeuge")));
    FSettingsButton->setText(Text("Dialogs", "Settings", QStringLiteral("Anpassen")));
    FSettingsMenu->setTitle(FSettingsButton->text());
    Quorvel::LocalizeToolsActions(acUpdate, acSpenden);

    FOpenDialogTitle = Text("Dialogs", "Open", QStringLiteral("Markdown-Datei öffnen"));
    // Joined with ";;", at which acOpenExecute splits it again; a translated name must therefore
    // not contain that pair.
    FOpenDialogFilter = Text("Dialogs", "MarkdownFiles", QStringLiteral("Markdown-Dateien")) +
                        QStringLiteral(" (*.md *.markdown *.mdown *.mkd);;") +
                        Text("Dialogs", "TextFiles", QStringLiteral("Textdateien")) + QStringLiteral(" (*.txt);;") +
                        Text("Dialogs", "AllFiles", QStringLiteral("Alle Dateien")) + QStringLiteral(" (*)");
    // Without an open file the welcome text is replaced by the one in the new language; a loaded
    // document keeps its text.
    if (!FDocument.IsOpen())
        FMarkdownViewer->SetText(WelcomeText(LanguageInstance().Code()));
    UpdateStatusBar();
}

void TVeskMain::BuildPopupMenu() {
    // Emptied first, so that a repeated call would not list the actions twice.
    FPopupMenu->clear();
    FActions->FillMenu(FPopupMenu, ContextMenu);
    FMarkdownViewer->SetPopupMenu(FPopupMenu);
}

// Works out four states that build on each other: an open document counts only while idle, and a
// selection or a search text only with a document. While the window is busy every action of the
// table is therefore disabled.
void TVeskMain::ActionUpdate() {
    const bool idle = !FBusy;
    const bool document = idle && !!FDocument.IsOpen();
    const bool selection = document && FMarkdownViewer->HasSelectedText();
    const bool findText = document && !FFindText.isEmpty();
    FActions->UpdateEnabled([&](const TActionRow& row) {
        // The group of a row holds its TActionEnabling value; WhenIdle has no case of its own and
        // takes the default.
        switch (row.Group) {
        case WithDocument:
            return document;
        case WithSelection:
            return selection;
        case WithFindText:
            return findText;
        default:
            return idle;
        }
    });
}

QString TVeskMain::StatusText() const {
    return FStatusPanel->text();
}

// A hovered link wins over the open file, and that over the ready text; the zoom is appended in
// each case, as in "/docs/a.md    |    100 %". The whole line is rebuilt, so a passing text such
// as the saved notice or an extension error lasts until the next scroll, zoom, hover or layout
// event.
void TVeskMain::UpdateStatusBar() {
    QString text;
    if (!FHoverUrl.isEmpty())
        text = FHoverUrl;
    else if (!!FDocument.IsOpen())
        text = FMarkdownViewer->IsLayoutComplete() ? FDocument.FileName() : LoadingText(FDocument.FileName());
    else
        text = Text("Status", "Ready", QStringLiteral("Markdown-Datei öffnen oder in das Fenster ziehen"));
    FStatusPanel->setText(text + QStringLiteral("    |    ") + QString::number(FMarkdownViewer->Zoom()) +
                          QStringLiteral(" %"));
}

void TVeskMain::ShowMessage(const QString& message, TMsgDlgType type) {
    FPrompts->MessageDlg(message, type, {TMsgDlgBtn::mbOK}, mrNone);
}

// The returned guard has to be kept in a named local; a discarded one would be destroyed at the
// end of the statement and the busy state with it. It refers to FBusy and this window, so it must
// not outlive them.
TVeskBusyGuard TVeskMain::Busy(bool hourglass) {
    return TVeskBusyGuard(
        FBusy, [this] { ActionUpdate(); }, hourglass);
}

// Path check and reading come before any change to the viewer or the document. If either throws,
// the previous document stays open and shown, although the status line may still carry the loading
// notice.
void TVeskMain::OpenFile(const QString& fileName) {
    const QString path = TVeskOpenDocument::CheckedPath(fileName);
    const qint64 size = QFileInfo(path).size();
    if (size >= LoadingNoticeBytes)
        ShowLoading(path);
    if (FLoadTiming)
        FLoadTiming->ReadStarted();
    const QString text = TVeskOpenDocument::ReadText(path);
    if (FLoadTiming)
        FLoadTiming->ReadEnded();
    const QString folder = QFileInfo(path).absolutePath();
    // Set before the text, because the images of the new document are to be looked up next to it
    // and not next to the previous one. The closing slash matters since relative URL resolution
    // drops whatever follows the last slash.
    FMarkdownViewer->Images().SetBaseUrl(folder + QLatin1Char('/'));
    FMarkdownViewer->SetText(text);
    // The viewer already has the new text here while the document was still the old one during
    // SetText; a status update made in that call may show the old name, and the one at the end
    // corrects it.
    FDocument.Loaded(path, text);
    // The link to the editor belongs to the previous file. Until acEditExecute runs for this one,
    // activating the window does not reload it.
    FEditorLinked = false;
    // An empty search text also disables find next and find previous through ActionUpdate.
    FFindText.clear();
    FHoverUrl.clear();
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" – Quorvel.Vesk"));
    FOpenDialogFolder = folder;
    FMarkdownViewer->setFocus();
    UpdateStatusBar();
    ActionUpdate();
}

QString TVeskMain::LoadingText(const QString& fileName) {
    return Format("Status", "Loading", QStringLiteral("Wird geladen: %0:s"), fileName);
}

void TVeskMain::ShowLoading(const QString& fileName) {
    FStatusPanel->setText(LoadingText(fileName));
    // Painted now, before the layout keeps the event loop busy.
    repaint();
}

// Opens the first argument after the program's name; with no argument the welcome text stays.
// While a large file's window is not yet exposed, the method queues itself again instead of
// loading. A missing file has size 0, skips the wait and is reported by OpenFile.
void TVeskMain::WMOpenCommandLine() {
    if (FArguments.size() < 2)
        return;
    // A large document is laid out in one go: the window first gets its first paint, so that it shows its
    // tool bar and the loading notice instead of an empty frame. The wait ends after half a second anyway.
    if (QFileInfo(FArguments.at(1)).size() >= LoadingNoticeBytes && isVisible() && windowHandle() &&
        !windowHandle()->isExposed() && FExposeWaits < 50) {
        ++FExposeWaits;
        QTimer::singleShot(10, this, [this] { WMOpenCommandLine(); });
        return;
    }
    RunGuarded(*FPrompts, [this] { OpenFile(FArguments.at(1)); });
}

void TVeskMain::acOpenExecute() {
    TVeskFileDialogSetup setup;
    setup.Title = FOpenDialogTitle;
    setup.Filters = FOpenDialogFilter.split(QStringLiteral(";;"));
    setup.Folder = FOpenDialogFolder;
    setup.DefaultSuffix = QStringLiteral("md");
    QString fileName;
    if (FPrompts->OpenFileName(setup, fileName))
        OpenFile(fileName);
}

// Takes the first file of a drop and ignores the rest. A drop does not come through an action, so
// the busy check and the guarded call that actions get elsewhere are made here.
void TVeskMain::DropFiles(const QStringList& fileNames) {
    if (FBusy || fileNames.isEmpty())
        return;
    RunGuarded(*FPrompts, [this, &fileNames] { OpenFile(fileNames.constFirst()); });
}

// Accepts a drag with any kind of URL; dropEvent sorts out the local files. A dropped web address
// thus leaves an empty list, which DropFiles ignores.
void TVeskMain::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TVeskMain::dropEvent(QDropEvent* event) {
    QStringList fileNames;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            fileNames << url.toLocalFile();
    event->acceptProposedAction();
    DropFiles(fileNames);
}

// Starts the editor on the open file and remembers the link. From then on each activation of the
// window leads through event() to WMReloadLinked, which picks up what was saved in the editor.
void TVeskMain::acEditExecute() {
    if (FBusy || !FDocument.IsOpen())
        return;
    const QString& fileName = FDocument.FileName();
    // The file may have been moved or deleted since it was loaded, so it is checked again before
    // the editor is started.
    if (!QFileInfo(fileName).isFile())
        throw EVeskError(TVeskOpenDocument::FileNotFoundMessage(fileName));
    const QString folder = FPrompts->ProgramFolder();
    const QString editor = QDir(folder).absoluteFilePath(QStringLiteral("veskedit"));
    if (!QFileInfo(editor).isFile())
        throw EVeskError(Format(
            "Messages", "EditorMissing",
            QStringLiteral("Editor nicht gefunden: %0:s. Bitte veskedit im Programmverzeichnis ablegen."), editor));
    QString error;
    if (!FPrompts->StartProgram(editor, fileName, folder, error))
        throw EVeskError(Format("Messages", "EditorStartFailed",
                                QStringLiteral("Der Editor konnte nicht gestartet werden: %0:s"), error));
    // Set after a successful start; a failure throws before this and leaves the link as it was.
    FEditorLinked = true;
}

bool TVeskMain::event(QEvent* event) {
    const bool result = QMainWindow::event(event);
    // Queued, so that the activation is finished before a reload begins. The state can change
    // until the call runs, which is why WMReloadLinked tests it all again.
    if (event->type() == QEvent::WindowActivate && FReady && FEditorLinked)
        QTimer::singleShot(0, this, [this] { WMReloadLinked(); });
    return result;
}

void TVeskMain::WMReloadLinked() {
    if (!FReady || FBusy || !FEditorLinked || !FDocument.IsOpen() || !QFileInfo(FDocument.FileName()).isFile())
        return;
    const TVeskBusyGuard busy = Busy(false);
    try {
        QString text;
        // When the file has not changed the method returns before touching the viewer, so
        // switching between windows keeps the scroll position and the selection.
        if (!FDocument.ReadChanged(text))
            return;
        // Read before SetText and restored after it, so that the reader stays at the same place
        // while editing.
        const float offset = FMarkdownViewer->ScrollOffset();
        FMarkdownViewer->SetText(text);
        FDocument.Reloaded(text);
        FMarkdownViewer->SetScrollOffset(offset);
        FHoverUrl.clear();
        UpdateStatusBar();
    } catch (const std::exception& error) {
        // Logged without a message box: closing such a box would activate the window again and so
        // start the next attempt. The link stays set, and the next activation tries once more.
        DebugLog(QStringLiteral("reload"), ExceptionMessage(error));
    }
}

// The target is resolved against the open file before OpenFile replaces it. An error thrown here
// is shown by the guard in WireViewerEvents.
void TVeskMain::MarkdownViewerLinkClick(const QString& url) {
    const TVeskLinkTarget target = ResolveDocumentLink(url, FDocument.FileName());
    switch (target.Action) {
    case TVeskLinkAction::OpenExternal:
        if (!FPrompts->OpenUrl(url))
            throw EVeskError(Text("Messages", "LinkFailed", QStringLiteral("Der Link konnte nicht geöffnet werden.")));
        break;
    case TVeskLinkAction::OpenMarkdownFile:
        OpenFile(target.FileName);
        // The anchor lies in the file just loaded, so scrolling has to wait for OpenFile; if that
        // throws, the anchor is skipped and the previous document keeps its position.
        if (target.HasAnchor)
            FMarkdownViewer->ScrollToAnchor(target.Anchor);
        break;
    case TVeskLinkAction::None:
    case TVeskLinkAction::Ignore:
        break;
    }
}

void TVeskMain::MarkdownViewerLinkHover(const QString& url) {
    FHoverUrl = url;
    UpdateStatusBar();
}

void TVeskMain::MarkdownViewerExtensionError(const QString& extension, const std::exception& error) {
    FStatusPanel->setText(extension + QStringLiteral(": ") + ExceptionMessage(error));
}

void TVeskMain::MarkdownViewerRemoteImageRequest(const QString&, bool& allow) {
    // The setting can only take permission away: a request that arrives with allow false stays
    // refused.
    allow = allow && acRemoteImages->isChecked();
}

void TVeskMain::MarkdownViewerResolveImage(const QString&, QImage&, bool&) {
    // The viewer's own resolution applies.
}

void TVeskMain::MarkdownViewerScroll() {
    UpdateStatusBar();
}

void TVeskMain::MarkdownViewerZoomChange() {
    UpdateStatusBar();
}

void TVeskMain::MarkdownViewerAutoScrollChange() {
    UpdateStatusBar();
}

void TVeskMain::MarkdownViewerLayoutComplete() {
    // Replaces the loading notice with the plain file name now that the layout is complete.
    UpdateStatusBar();
    if (FLoadTiming)
        FLoadTiming->LaidOut();
}

void TVeskMain::acRemoteImagesExecute() {
    const float offset = FMarkdownViewer->ScrollOffset();
    FMarkdownViewer->Images().SetAllowRemote(acRemoteImages->isChecked());
    // Setting the same text again makes the viewer build the document anew under the changed image
    // setting; the scroll offset is saved around it.
    FMarkdownViewer->SetText(FMarkdownViewer->Text());
    FMarkdownViewer->SetScrollOffset(offset);
}

void TVeskMain::acDarkExecute() {
    ApplyDarkTheme(acDark->isChecked());
}

void TVeskMain::ShowImageWarnings(const QString& text) {
    if (text.isEmpty())
        return;
    ShowMessage(Text("Messages", "ImageWarnings", QStringLiteral("Folgende Bilder konnten nicht übernommen werden:")) +
                    QStringLiteral("\n\n") + text,
                TMsgDlgType::mtWarning);
}

// Exports the open document as PDF or HTML; the extension of the chosen name decides which. The
// name is proposed from the document's folder and base name, so /docs/notes.md suggests "notes" in
// /docs. If the output throws, neither the warnings nor the saved notice appear.
void TVeskMain::acSaveAsExecute() {
    const QStringList filters =
        Text("Dialogs", "ExportFilter", QStringLiteral("PDF-Dokument (*.pdf)|*.pdf|HTML-Dokument (*.html)|*.html"))
            .split(QLatin1Char('|'));
    TVeskFileDialogSetup setup;
    setup.Title = Text("Dialogs", "Export", QStringLiteral("Exportieren"));
    // The filter text pairs a description with its pattern; Qt shows the description, which names it.
    for (int i = 0; i + 1 < filters.size(); i += 2)
        setup.Filters << filters[i];
    // Matched to the filters by position, so a translated filter text must keep PDF first and HTML
    // second. The default text splits into four parts, of which parts 0 and 2 become the filters.
    setup.FilterSuffixes = {QStringLiteral("pdf"), QStringLiteral("html")};
    setup.DefaultSuffix = QStringLiteral("pdf");
    setup.Folder = QFileInfo(FDocument.FileName()).absolutePath();
    setup.FileName = QFileInfo(FDocument.FileName()).completeBaseName();
    // Compares in lower case, so "Report.PDF" passes while "report.txt" is refused with a message.
    setup.CheckTarget = [](const QString& target) {
        const QString extension = QFileInfo(target).suffix().toLower();
        if (extension != QLatin1String("pdf") && extension != QLatin1String("html") &&
            extension != QLatin1String("htm"))
            throw EVeskError(Text("Messages", "ExportExtension",
                                  QStringLiteral("Bitte .pdf oder .html als Dateiendung verwenden.")));
    };
    const TVeskDocumentJob job = DocumentJob(FMarkdownViewer->Text());
    QString expanded;
    if (!ChooseOutputFile(*FPrompts, setup, job, expanded))
        return;
    // What is not "pdf" is taken as HTML, which relies on the target check having let through pdf,
    // html and htm alone.
    const TVeskOutputKind kind =
        QFileInfo(expanded).suffix().toLower() == QLatin1String("pdf") ? TVeskOutputKind::Pdf : TVeskOutputKind::Html;
    QString warnings;
    {
        // The inner scope ends the busy state before the warnings are shown. Should the output
        // throw, the guard is released on the way out as well.
        const TVeskBusyGuard busy = Busy(true);
        OutputDocument(job, kind, expanded, warnings);
    }
    ShowImageWarnings(warnings);
    FStatusPanel->setText(Format("Messages", "Saved", QStringLiteral("Gespeichert: %0:s"), expanded));
}

void TVeskMain::acPrintExecute() {
    QString warnings;
    bool printed = false;
    {
        const TVeskBusyGuard busy = Busy(true);
        printed = OutputDocument(DocumentJob(FMarkdownViewer->Text()), TVeskOutputKind::Print, QString(), warnings);
    }
    // A cancelled print dialog also drops the warnings, since nothing was printed that could lack
    // a picture.
    if (printed)
        ShowImageWarnings(warnings);
}

// Puts the Markdown on the clipboard as formatted text together with the given plain text. Empty
// Markdown returns early, so the clipboard keeps what it had.
void TVeskMain::FormattedCopy(const QString& markdown, const QString& plainText) {
    if (markdown.isEmpty())
        return;
    TVeskDocumentJob job = DocumentJob(markdown);
    job.PlainText = plainText;
    QString warnings;
    {
        const TVeskBusyGuard busy = Busy(true);
        OutputDocument(job, TVeskOutputKind::FormattedCopy, QString(), warnings);
    }
    ShowImageWarnings(warnings);
}

TVeskDocumentJob TVeskMain::DocumentJob(const QString& markdown) {
    // The values are matched by position, and the first three are all strings, so a changed order
    // would still compile. The theme is a borrowed pointer into FTheme: a job must be used up
    // before SetTheme replaces it.
    return {markdown, QString(), FDocument.FileName(), FTheme.get(), FPageSettings, acRemoteImages->isChecked(), this};
}

void TVeskMain::acCopyExecute(QAction* action) {
    if (action == acCopyText) {
        FMarkdownViewer->CopySelectionToClipboard();
    } else if (action == acCopyMarkdown) {
        FMarkdownViewer->CopySelectionAsMarkdown();
    } else if (action == acCopyFormatted) {
        QString markdown = FMarkdownViewer->SelectedMarkdown();
        const QString plain = FMarkdownViewer->SelectedText();
        TMarkdownSegment segment;
        // The selection is widened by its heading marker or code fence only when its place in the
        // source is known; otherwise the selected Markdown is copied as it is.
        if (FMarkdownViewer->TryGetSelectionSourceSegment(segment))
            markdown = SelectionMarkdownWithContext(FMarkdownViewer->Text(), markdown, plain, segment);
        FormattedCopy(markdown, plain);
    } else if (action == acCopyAll) {
        const QString markdown = FMarkdownViewer->Text();
        FormattedCopy(markdown, MarkdownPlainText(markdown, *FTheme));
    }
}

void TVeskMain::acSelectAllExecute() {
    FMarkdownViewer->SelectAll();
}

// Cancelling keeps the previous search text and its highlights. Confirming an empty text removes
// the highlights and, through ActionUpdate, disables find next and find previous; any other text
// is highlighted first and then searched.
void TVeskMain::acFindExecute() {
    QString value = FFindText;
    if (!FPrompts->InputQuery(Text("Dialogs", "Find", QStringLiteral("Suchen")),
                              Text("Dialogs", "FindPrompt", QStringLiteral("Suchtext:")), value))
        return;
    FFindText = value;
    if (FFindText.isEmpty())
        FMarkdownViewer->ClearHighlights();
    else
        FMarkdownViewer->HighlightMatches(FFindText);
    if (!FFindText.isEmpty() && !FMarkdownViewer->FindText(FFindText))
        ShowMessage(Text("Messages", "SearchNotFound", QStringLiteral("Der Suchtext wurde nicht gefunden.")),
                    TMsgDlgType::mtInformation);
}

void TVeskMain::acFindNextExecute() {
    if (!FMarkdownViewer->FindText(FFindText))
        ShowMessage(Text("Messages", "SearchNotFound", QStringLiteral("Der Suchtext wurde nicht gefunden.")),
                    TMsgDlgType::mtInformation);
}

void TVeskMain::acFindPreviousExecute() {
    if (!FMarkdownViewer->FindPrevious(FFindText))
        ShowMessage(Text("Messages", "SearchNotFound", QStringLiteral("Der Suchtext wurde nicht gefunden.")),
                    TMsgDlgType::mtInformation);
}

// Any action but the first two resets the zoom, so a further zoom action needs its own branch. The
// status line follows through the viewer's zoom event.
void TVeskMain::acZoomExecute(QAction* action) {
    if (action == acZoomIn)
        FMarkdownViewer->ZoomIn();
    else if (action == acZoomOut)
        FMarkdownViewer->ZoomOut();
    else
        FMarkdownViewer->ResetZoom();
}

void TVeskMain::acSettingsExecute() {
    ShowAppearanceDialog();
}

void TVeskMain::acLanguageExecute() {
    ShowLanguageDialog();
}

// The dialog edits copies of the theme and the page settings, so cancelling leaves the window as
// it was. On acceptance the theme copy itself becomes the window's theme.
void TVeskMain::ShowAppearanceDialog() {
    FEditTheme = std::make_unique<TMarkdownTheme>(FTheme->Scaled(1));
    TVeskPageSettings page = FPageSettings;
    const bool accepted = FPrompts->AppearanceDialog(*FEditTheme, page);
    if (accepted) {
        // Compared before SetTheme, which takes FEditTheme away. Accepting the dialog without
        // changing the typography does not release a theme file that could not be loaded.
        if (!SameTypography(*FTheme, *FEditTheme))
            FKeepThemeFile = false;
        SetTheme(std::move(FEditTheme));
        FPageSettings = page;
        TrySaveSettings();
    }
    // Frees the copy after a cancelled dialog; after an accepted one the pointer is already empty.
    FEditTheme.reset();
}

void TVeskMain::ShowLanguageDialog() {
    if (!RunLanguageCommand(*FPrompts))
        return;
    // The texts are renewed before the save, so a failing save still leaves the window in the new
    // language.
    LocalizeUI();
    TrySaveSettings();
}

void TVeskMain::ToolsActionExecute(QAction* action) {
    if (!FReady || FBusy)
        return;
    // The two Tools actions share this method; the first argument is true for acUpdate and false
    // for acSpenden.
    RunToolsCommand(action == acUpdate, this, *FPrompts, FBusy, [this] { ActionUpdate(); });
}

void TVeskMain::closeEvent(QCloseEvent* event) {
    // A running output still uses the theme and has this window as its owner, so a close request
    // is refused until the busy state ends.
    if (FBusy) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace Vesk
