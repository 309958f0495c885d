#include "app/viewer/main_form.h"

#include "app/common/export/document_text.h"
#include "app/common/settings/errors.h"
#include "app/common/settings/form_store.h"
#include "app/common/settings/ini_file.h"
#include "app/common/settings/settings_lock.h"
#include "app/common/export/styled_html.h"
#include "app/common/update/update_form.h"
#include "app/viewer/document_links.h"
#include "app/viewer/document_output.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/text/text_file_format.h"
#include "lumora/viewer/shared/font_mapping.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

namespace Vesk {

using namespace Lumora;

namespace {

const QString SettingsFileTitle = QStringLiteral("Quorvel.Vesk.ini");
const QString ThemeFileTitle = QStringLiteral("Theme.json");
const QString PlacementSection = QStringLiteral("Window.Viewer");

QString ExceptionMessage(const std::exception& error) {
    if (const auto* vesk = dynamic_cast<const EVeskError*>(&error))
        return vesk->Message();
    if (const auto* markdown = dynamic_cast<const EMarkdownError*>(&error))
        return markdown->Message();
    return QString::fromUtf8(error.what());
}

QString Text(const char* section, const char* key, const QString& defaultValue) {
    return LanguageText(QLatin1String(section), QLatin1String(key), defaultValue);
}

QString Format(const char* section, const char* key, const QString& defaultValue, const QString& argument) {
    return LanguageFormat(QLatin1String(section), QLatin1String(key), defaultValue, {TFormatArg(argument)});
}

QString FileNotFoundMessage(const QString& path) {
    return Format("Messages", "FileNotFound", QStringLiteral("Datei nicht gefunden: %0:s"), path);
}

} // namespace

// Marks the window busy and shows the hourglass for a scope; both end also when the work fails.
class TVeskBusyScope {
public:
    explicit TVeskBusyScope(TVeskMain& form, bool hourglass = true) : FForm(form), FHourglass(hourglass) {
        FForm.FBusy = true;
        if (FHourglass)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        FForm.ActionUpdate();
    }
    ~TVeskBusyScope() {
        if (FHourglass)
            QApplication::restoreOverrideCursor();
        FForm.FBusy = false;
        FForm.ActionUpdate();
    }
    TVeskBusyScope(const TVeskBusyScope&) = delete;
    TVeskBusyScope& operator=(const TVeskBusyScope&) = delete;

private:
    TVeskMain& FForm;
    bool FHourglass;
};

TVeskMain::TVeskMain(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), FArguments(arguments), FMarkdownViewer(new TMarkdownViewer(this)) {
    InstallFontSubstitutions();
    setWindowTitle(QStringLiteral("Quorvel.Vesk"));
    QFont formFont(QStringLiteral("Segoe UI"));
    formFont.setPixelSize(12);
    setFont(formFont);
    setMinimumSize(640, 400);
    resize(ClientWidth, ClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }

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

    FActionUpdateTimer.setInterval(200);
    connect(&FActionUpdateTimer, &QTimer::timeout, this, [this] { ActionUpdate(); });

    FormCreate();
}

TVeskMain::~TVeskMain() {
    FormDestroy();
    // The filter asks the viewer for its viewport, which a viewer half torn down no longer is: the events
    // its destruction sends must not reach it.
    FMarkdownViewer->viewport()->removeEventFilter(this);
    FMarkdownViewer->removeEventFilter(this);
    // The viewer uses the theme until it is gone, so it goes first.
    delete FMarkdownViewer;
    FMarkdownViewer = nullptr;
}

void TVeskMain::CreateActions() {
    // Glyphs of the desktop's icon theme where it has one, else the style's nearest standard picture.
    const auto make = [this](QAction*& action, const QKeySequence& shortcut, const char* themeIcon = nullptr,
                             QStyle::StandardPixmap fallback = {}) {
        action = new QAction(this);
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        if (themeIcon)
            action->setIcon(QIcon::fromTheme(QLatin1String(themeIcon), style()->standardIcon(fallback)));
        // Shortcuts of actions outside the tool bar work only when the window holds them.
        addAction(action);
    };
    make(acOpen, QKeySequence(Qt::CTRL | Qt::Key_O), "document-open", QStyle::SP_DialogOpenButton);
    make(acSave, {}, "document-save", QStyle::SP_DialogSaveButton);
    make(acSaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "document-save-as", QStyle::SP_DialogSaveButton);
    make(acPrint, QKeySequence(Qt::CTRL | Qt::Key_P), "document-print", QStyle::SP_FileDialogDetailedView);
    make(acEdit, {}, "document-edit", QStyle::SP_FileIcon);
    make(acCopyFormatted, QKeySequence(Qt::CTRL | Qt::Key_C), "edit-copy", QStyle::SP_FileLinkIcon);
    make(acCopyText, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    make(acCopyMarkdown, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    make(acCopyAll, {});
    make(acSelectAll, QKeySequence(Qt::CTRL | Qt::Key_A));
    // The style's magnifier: its list and grid pictures read as view modes, not as find.
    make(acFind, QKeySequence(Qt::CTRL | Qt::Key_F), "edit-find", QStyle::SP_FileDialogContentsView);
    make(acFindNext, QKeySequence(Qt::Key_F3));
    make(acFindPrevious, QKeySequence(Qt::SHIFT | Qt::Key_F3));
    make(acZoomIn, {});
    make(acZoomOut, {});
    make(acZoomReset, QKeySequence(Qt::CTRL | Qt::Key_0));
    make(acSettings, {}, "preferences-desktop", QStyle::SP_FileDialogInfoView);
    make(acDark, {});
    make(acRemoteImages, {});
    make(acLanguage, {}, "preferences-desktop-locale", QStyle::SP_MessageBoxQuestion);
    make(acExit, {}, "application-exit", QStyle::SP_DialogCloseButton);
    make(acUpdate, {});
    make(acSpenden, {});
    acDark->setCheckable(true);
    acRemoteImages->setCheckable(true);
    acRemoteImages->setChecked(true);

    const auto on = [this](QAction* action, void (TVeskMain::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    on(acOpen, &TVeskMain::acOpenExecute);
    on(acSave, &TVeskMain::acSaveAsExecute);
    on(acSaveAs, &TVeskMain::acSaveAsExecute);
    on(acPrint, &TVeskMain::acPrintExecute);
    on(acSelectAll, &TVeskMain::acSelectAllExecute);
    on(acFind, &TVeskMain::acFindExecute);
    on(acFindNext, &TVeskMain::acFindNextExecute);
    on(acFindPrevious, &TVeskMain::acFindPreviousExecute);
    on(acRemoteImages, &TVeskMain::acRemoteImagesExecute);
    on(acDark, &TVeskMain::acDarkExecute);
    on(acSettings, &TVeskMain::acSettingsExecute);
    on(acLanguage, &TVeskMain::acLanguageExecute);
    for (QAction* action : {acCopyFormatted, acCopyText, acCopyMarkdown, acCopyAll})
        connect(action, &QAction::triggered, this,
                [this, action] { Guarded([this, action] { acCopyExecute(action); }); });
    for (QAction* action : {acZoomIn, acZoomOut, acZoomReset})
        connect(action, &QAction::triggered, this,
                [this, action] { Guarded([this, action] { acZoomExecute(action); }); });
    for (QAction* action : {acUpdate, acSpenden})
        connect(action, &QAction::triggered, this, [this, action] { ToolsActionExecute(action); });
    connect(acExit, &QAction::triggered, this, [this] { close(); });
}

void TVeskMain::CreateToolBar() {
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("ToolBar"));
    FToolBar->setMovable(false);
    // Glyphs only, so that every button fits the window's width; captions show as tool tips.
    FToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (QAction* action : {acExit, acOpen, acSave, acEdit, acSaveAs, acPrint, acCopyFormatted, acFind})
        FToolBar->addAction(action);
    FSettingsMenu = new QMenu(this);
    for (QAction* action : {acSettings, acDark, acLanguage, acUpdate, acSpenden})
        FSettingsMenu->addAction(action);
    FSettingsButton = new QToolButton(FToolBar);
    FSettingsButton->setMenu(FSettingsMenu);
    FSettingsButton->setPopupMode(QToolButton::InstantPopup);
    FSettingsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FSettingsButton->setIcon(acSettings->icon());
    FToolBar->addWidget(FSettingsButton);
    addToolBar(Qt::TopToolBarArea, FToolBar);
}

void TVeskMain::WireViewerEvents() {
    FMarkdownViewer->OnLinkClick = [this](TMarkdownViewer*, const QString& url) {
        Guarded([this, url] { MarkdownViewerLinkClick(url); });
    };
    FMarkdownViewer->OnLinkHover = [this](TMarkdownViewer*, const QString& url) { MarkdownViewerLinkHover(url); };
    FMarkdownViewer->OnExtensionError = [this](void*, const QString& extension, const std::exception& error) {
        MarkdownViewerExtensionError(extension, error);
    };
    FMarkdownViewer->OnScroll = [this](TMarkdownViewer*) { MarkdownViewerScroll(); };
    FMarkdownViewer->OnZoomChange = [this](TMarkdownViewer*) { MarkdownViewerZoomChange(); };
    FMarkdownViewer->OnAutoScrollChange = [this](TMarkdownViewer*) { MarkdownViewerAutoScrollChange(); };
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
    return QMainWindow::eventFilter(watched, event);
}

void TVeskMain::FormCreate() {
    FTheme = std::make_unique<TMarkdownTheme>(TMarkdownTheme::CreateLight());
    FPageSettings = DefaultPageSettings();
    FSettingsFolder = UserSettingsFolder();
    LanguageInstance().Initialize(QCoreApplication::applicationDirPath(), FSettingsFolder);
    LoadSettings();
    FMarkdownViewer->SetTheme(FTheme.get());
    FMarkdownViewer->Images().SetAllowRemote(acRemoteImages->isChecked());
    BuildPopupMenu();
    LocalizeUI();
    acSave->setVisible(false);
    acEdit->setVisible(true);
    connect(acEdit, &QAction::triggered, this, [this] { Guarded([this] { acEditExecute(); }); });
    acEdit->setShortcut(QKeySequence(Qt::Key_F4));
    FActionUpdateTimer.start();
    setAcceptDrops(true);
    UpdateStatusBar();
    FReady = true;
    ActionUpdate();
    QTimer::singleShot(0, this, [this] { WMOpenCommandLine(); });
}

void TVeskMain::FormDestroy() {
    FReady = false;
    setAcceptDrops(false);
    FActionUpdateTimer.stop();
    if (FTheme) {
        try {
            SaveSettings();
        } catch (const std::exception&) {
            qWarning("%s",
                     qUtf8Printable(QStringLiteral("Quorvel.Vesk: Einstellungen konnten nicht gespeichert werden.")));
        }
    }
}

QString TVeskMain::SettingsFileName() const {
    return QDir(FSettingsFolder).filePath(SettingsFileTitle);
}

QString TVeskMain::ThemeFileName() const {
    return QDir(FSettingsFolder).filePath(ThemeFileTitle);
}

QString TVeskMain::ReadTextFile(const QString& fileName) {
    TMarkdownTextFormat format;
    return LoadTextFile(fileName, format);
}

QString TVeskMain::ProgramFolder() const {
    return QCoreApplication::applicationDirPath();
}

void TVeskMain::LoadSettings() {
    const TSettingsLock lock(SettingsFileName());
    std::unique_ptr<TIniFile> file;
    try {
        file = std::make_unique<TIniFile>(SettingsFileName());
    } catch (const std::exception& error) {
        // An unreadable file counts as an empty one; the next save writes it anew.
        qWarning("%s", qUtf8Printable(QStringLiteral("Quorvel.Vesk: ") + ExceptionMessage(error)));
        file = std::make_unique<TIniFile>();
    }
    const TIniFile& ini = *file;
    LanguageInstance().SelectLanguage(ini.ReadString(QStringLiteral("General"), QStringLiteral("Language"), QString()));
    acRemoteImages->setChecked(ini.ReadBool(QStringLiteral("Viewer"), QStringLiteral("RemoteImages"), true));
    acDark->setChecked(ini.ReadBool(QStringLiteral("Viewer"), QStringLiteral("Dark"), false));
    FPageSettings.Landscape = ini.ReadBool(QStringLiteral("Print"), QStringLiteral("Landscape"), false);
    FPageSettings.MarginMM =
        std::clamp(ini.ReadFloat(QStringLiteral("Print"), QStringLiteral("MarginMM"), 20.0), 5.0, 50.0);
    FMarkdownViewer->SetZoom(
        std::clamp(ini.ReadInteger(QStringLiteral("Viewer"), QStringLiteral("Zoom"), 100), 25, 500));

    if (QFileInfo(ThemeFileName()).isFile()) {
        try {
            QFile file(ThemeFileName());
            if (!file.open(QIODevice::ReadOnly))
                throw EInOutError(file.errorString());
            FTheme->LoadFromJson(QString::fromUtf8(file.readAll()));
        } catch (const std::exception& error) {
            qWarning("%s", qUtf8Printable(QStringLiteral("Quorvel.Vesk Theme: ") + ExceptionMessage(error)));
        }
    }
    ApplyDarkTheme(acDark->isChecked());
    RestoreFormPlacement(this, &ini, PlacementSection, true);
}

void TVeskMain::SaveSettings() {
    if (!QDir().mkpath(FSettingsFolder))
        throw EInOutError(QStringLiteral("Cannot create ") + FSettingsFolder);
    const TSettingsLock lock(SettingsFileName());
    TIniFile ini(SettingsFileName());
    ini.WriteString(QStringLiteral("General"), QStringLiteral("Language"), LanguageInstance().Code());
    ini.WriteBool(QStringLiteral("Viewer"), QStringLiteral("RemoteImages"), acRemoteImages->isChecked());
    ini.WriteBool(QStringLiteral("Viewer"), QStringLiteral("Dark"), acDark->isChecked());
    ini.WriteInteger(QStringLiteral("Viewer"), QStringLiteral("Zoom"), FMarkdownViewer->Zoom());
    ini.WriteBool(QStringLiteral("Print"), QStringLiteral("Landscape"), FPageSettings.Landscape);
    ini.WriteFloat(QStringLiteral("Print"), QStringLiteral("MarginMM"), FPageSettings.MarginMM);
    SaveFormPlacement(this, &ini, PlacementSection);
    ini.UpdateFile();

    QSaveFile theme(ThemeFileName());
    if (!theme.open(QIODevice::WriteOnly) || theme.write(FTheme->SaveToJson().toUtf8()) < 0 || !theme.commit())
        throw EInOutError(ThemeFileName() + QStringLiteral(": ") + theme.errorString());
}

void TVeskMain::TrySaveSettings() {
    try {
        SaveSettings();
    } catch (const std::exception&) {
        qWarning("%s", qUtf8Printable(QStringLiteral("Quorvel.Vesk: Einstellungen konnten nicht gespeichert werden.")));
    }
}

void TVeskMain::SetTheme(std::unique_ptr<TMarkdownTheme> theme) {
    // The viewer moves to the new theme before the old one is freed.
    std::unique_ptr<TMarkdownTheme> old = std::move(FTheme);
    FTheme = std::move(theme);
    FMarkdownViewer->SetTheme(FTheme.get());
}

void TVeskMain::ApplyDarkTheme(bool dark) {
    auto theme = std::make_unique<TMarkdownTheme>(dark ? TMarkdownTheme::CreateDark() : TMarkdownTheme::CreateLight());
    if (FTheme)
        CopyThemeTypography(*FTheme, *theme);
    SetTheme(std::move(theme));
}

QString TVeskMain::WelcomeText(const QString& languageCode) {
    if (languageCode.left(2).compare(QLatin1String("de"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("# Quorvel:Vesk\n### Markdown Viewer\n\n"
                              "Öffne eine Markdown-Datei oder ziehe sie einfach in dieses Fenster.\n\n"
                              "Markdown anzeigen, drucken und als **PDF oder HTML** exportieren.");
    return QStringLiteral("# Quorvel:Vesk\n### Markdown Viewer\n\n"
                          "Open a Markdown file or simply drag it into this window.\n\n"
                          "View and print Markdown, or export it as **PDF or HTML**.");
}

void TVeskMain::LocalizeUI() {
    struct TCaption {
        QAction* Action;
        const char* Key;
        const char* Caption;
        const char* Hint; // nullptr: none
    };
    const TCaption captions[] = {
        {acOpen, "Open", "Öffnen", "Markdown-Datei öffnen"},
        {acSave, "Save", "Speichern", nullptr},
        {acSaveAs, "Export", "Exportieren…", "Als PDF oder HTML exportieren"},
        {acPrint, "Print", "Drucken", "Dokument drucken"},
        {acEdit, "Edit", "Bearbeiten", "Datei im Quorvel.Vesk Editor bearbeiten"},
        {acCopyFormatted, "CopyFormatted", "Auswahl formatiert kopieren", "Auswahl mit Formatierung kopieren"},
        {acCopyText, "CopyText", "Auswahl als Klartext kopieren", nullptr},
        {acCopyMarkdown, "CopyMarkdown", "Auswahl als Markdown kopieren", nullptr},
        {acCopyAll, "CopyAll", "Gesamtes Dokument formatiert kopieren", nullptr},
        {acSelectAll, "SelectAll", "Alles markieren", nullptr},
        {acFind, "Find", "Suchen", "Im Dokument suchen"},
        {acFindNext, "FindNext", "Weitersuchen", nullptr},
        {acFindPrevious, "FindPrevious", "Rückwärts suchen", nullptr},
        {acZoomIn, "ZoomIn", "Vergrößern", nullptr},
        {acZoomOut, "ZoomOut", "Verkleinern", nullptr},
        {acZoomReset, "ZoomReset", "Originalgröße (100 %)", nullptr},
        {acSettings, "Settings", "Darstellung", "Schriften und Druckseite einstellen"},
        {acDark, "Dark", "Dunkle Ansicht", nullptr},
        {acRemoteImages, "RemoteImages", "Internetbilder laden", nullptr},
        {acLanguage, "Language", "Sprache…", "Sprache wählen oder Sprachdateien neu laden"},
        {acExit, "Exit", "Beenden", nullptr},
    };
    for (const TCaption& caption : captions) {
        const QString key = QLatin1String(caption.Key);
        caption.Action->setText(LanguageText(QStringLiteral("Actions"), key, QString::fromUtf8(caption.Caption)));
        const QString hint =
            caption.Hint ? LanguageText(QStringLiteral("Hints"), key, QString::fromUtf8(caption.Hint)) : QString();
        caption.Action->setToolTip(hint.isEmpty() ? caption.Action->text() : hint);
        caption.Action->setStatusTip(hint);
    }
    FToolBar->setWindowTitle(Text("Dialogs", "Tools", QStringLiteral("Werkzeuge")));
    FSettingsButton->setText(Text("Dialogs", "Settings", QStringLiteral("Anpassen")));
    FSettingsMenu->setTitle(FSettingsButton->text());
    Quorvel::LocalizeToolsActions(acUpdate, acSpenden);

    FOpenDialogTitle = Text("Dialogs", "Open", QStringLiteral("Markdown-Datei öffnen"));
    FOpenDialogFilter = Text("Dialogs", "MarkdownFiles", QStringLiteral("Markdown-Dateien")) +
                        QStringLiteral(" (*.md *.markdown *.mdown *.mkd);;") +
                        Text("Dialogs", "TextFiles", QStringLiteral("Textdateien")) + QStringLiteral(" (*.txt);;") +
                        Text("Dialogs", "AllFiles", QStringLiteral("Alle Dateien")) + QStringLiteral(" (*)");
    if (FFileName.isEmpty())
        FMarkdownViewer->SetText(WelcomeText(LanguageInstance().Code()));
    UpdateStatusBar();
}

void TVeskMain::BuildPopupMenu() {
    FPopupMenu->clear();
    const QList<QList<QAction*>> groups = {
        {acOpen, acEdit, acSaveAs, acPrint},
        {acCopyFormatted, acCopyText, acCopyMarkdown, acCopyAll, acSelectAll},
        {acFind, acFindNext, acFindPrevious},
        {acZoomIn, acZoomOut, acZoomReset},
        {acSettings, acLanguage, acSpenden, acDark, acRemoteImages},
        {acExit},
    };
    for (const QList<QAction*>& group : groups) {
        if (!FPopupMenu->isEmpty())
            FPopupMenu->addSeparator();
        FPopupMenu->addActions(group);
    }
    FMarkdownViewer->SetPopupMenu(FPopupMenu);
}

void TVeskMain::ActionUpdate() {
    const bool idle = !FBusy;
    for (QAction* action : {acOpen, acExit, acSettings, acDark, acRemoteImages, acLanguage, acUpdate, acSpenden})
        action->setEnabled(idle);
    const bool document = idle && !FFileName.isEmpty();
    for (QAction* action :
         {acSave, acSaveAs, acPrint, acEdit, acCopyAll, acSelectAll, acFind, acZoomIn, acZoomOut, acZoomReset})
        action->setEnabled(document);
    const bool selection = document && !FMarkdownViewer->SelectedText().isEmpty();
    for (QAction* action : {acCopyFormatted, acCopyText, acCopyMarkdown})
        action->setEnabled(selection);
    for (QAction* action : {acFindNext, acFindPrevious})
        action->setEnabled(document && !FFindText.isEmpty());
}

QString TVeskMain::StatusText() const {
    return FStatusPanel->text();
}

void TVeskMain::UpdateStatusBar() {
    QString text;
    if (!FHoverUrl.isEmpty())
        text = FHoverUrl;
    else if (!FFileName.isEmpty())
        text = FFileName;
    else
        text = Text("Status", "Ready", QStringLiteral("Markdown-Datei öffnen oder in das Fenster ziehen"));
    FStatusPanel->setText(text + QStringLiteral("    |    ") + QString::number(FMarkdownViewer->Zoom()) +
                          QStringLiteral(" %"));
}

void TVeskMain::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowMessage(ExceptionMessage(error), TMsgDlgType::mtError);
    }
    ActionUpdate();
}

int TVeskMain::ShowMessage(const QString& message, TMsgDlgType type) {
    return LanguageMessageDlg(message, type, {TMsgDlgBtn::mbOK});
}

bool TVeskMain::QueryFindText(QString& value) {
    return LanguageInputQuery(Text("Dialogs", "Find", QStringLiteral("Suchen")),
                              Text("Dialogs", "FindPrompt", QStringLiteral("Suchtext:")), value);
}

bool TVeskMain::ChooseOpenFile(QString& fileName) {
    QFileDialog dialog(this, FOpenDialogTitle, FOpenDialogFolder, FOpenDialogFilter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("md"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().constFirst();
    return true;
}

bool TVeskMain::ChooseExportFile(QString& fileName, bool& htmlFilter) {
    const QStringList filters =
        Text("Dialogs", "ExportFilter", QStringLiteral("PDF-Dokument (*.pdf)|*.pdf|HTML-Dokument (*.html)|*.html"))
            .split(QLatin1Char('|'));
    // The filter text pairs a description with its pattern; Qt shows the description, which names it.
    QStringList qtFilters;
    for (int i = 0; i + 1 < filters.size(); i += 2)
        qtFilters << filters[i];
    QFileDialog dialog(this, Text("Dialogs", "Export", QStringLiteral("Exportieren")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(qtFilters);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setDirectory(QFileInfo(FFileName).absolutePath());
    dialog.selectFile(QFileInfo(FFileName).completeBaseName());
    dialog.setSizeGripEnabled(true);
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, qtFilters](const QString& filter) {
        dialog.setDefaultSuffix(qtFilters.indexOf(filter) == 1 ? QStringLiteral("html") : QStringLiteral("pdf"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().constFirst();
    htmlFilter = qtFilters.indexOf(dialog.selectedNameFilter()) == 1;
    return true;
}

bool TVeskMain::OpenExternalUrl(const QString& url) {
    return QDesktopServices::openUrl(QUrl(url));
}

bool TVeskMain::StartEditor(const QString& editor, const QString& fileName, const QString& folder, QString& error) {
    QProcess process;
    process.setProgram(editor);
    process.setArguments({fileName});
    process.setWorkingDirectory(folder);
    if (process.startDetached())
        return true;
    error = process.errorString();
    return false;
}

void TVeskMain::OpenFile(const QString& fileName) {
    const QString path = QFileInfo(fileName).absoluteFilePath();
    if (!QFileInfo(path).isFile())
        throw EVeskError(FileNotFoundMessage(path));
    const QString text = ReadTextFile(path);
    const QString folder = QFileInfo(path).absolutePath();
    FMarkdownViewer->Images().SetBaseUrl(folder + QLatin1Char('/'));
    FMarkdownViewer->SetText(text);
    FFileName = path;
    FLoadedText = text;
    FEditorLinked = false;
    FFindText.clear();
    FHoverUrl.clear();
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" – Quorvel.Vesk"));
    FOpenDialogFolder = folder;
    FMarkdownViewer->setFocus();
    UpdateStatusBar();
    ActionUpdate();
}

void TVeskMain::WMOpenCommandLine() {
    if (FArguments.size() < 2)
        return;
    try {
        OpenFile(FArguments.at(1));
    } catch (const std::exception& error) {
        ShowMessage(ExceptionMessage(error), TMsgDlgType::mtError);
    }
}

void TVeskMain::acOpenExecute() {
    QString fileName;
    if (ChooseOpenFile(fileName))
        OpenFile(fileName);
}

void TVeskMain::DropFiles(const QStringList& fileNames) {
    if (FBusy || fileNames.isEmpty())
        return;
    try {
        OpenFile(fileNames.constFirst());
    } catch (const std::exception& error) {
        ShowMessage(ExceptionMessage(error), TMsgDlgType::mtError);
    }
}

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

void TVeskMain::acEditExecute() {
    if (FBusy || FFileName.isEmpty())
        return;
    if (!QFileInfo(FFileName).isFile())
        throw EVeskError(FileNotFoundMessage(FFileName));
    const QString folder = ProgramFolder();
    const QString editor = QDir(folder).absoluteFilePath(QStringLiteral("veskedit"));
    if (!QFileInfo(editor).isFile())
        throw EVeskError(Format(
            "Messages", "EditorMissing",
            QStringLiteral("Editor nicht gefunden: %0:s. Bitte veskedit im Programmverzeichnis ablegen."), editor));
    QString error;
    if (!StartEditor(editor, FFileName, folder, error))
        throw EVeskError(Format("Messages", "EditorStartFailed",
                                QStringLiteral("Der Editor konnte nicht gestartet werden: %0:s"), error));
    FEditorLinked = true;
}

bool TVeskMain::event(QEvent* event) {
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate && FReady && FEditorLinked)
        QTimer::singleShot(0, this, [this] { WMReloadLinked(); });
    return result;
}

void TVeskMain::WMReloadLinked() {
    if (!FReady || FBusy || !FEditorLinked || FFileName.isEmpty() || !QFileInfo(FFileName).isFile())
        return;
    const TVeskBusyScope busy(*this, false);
    try {
        const QString text = ReadTextFile(FFileName);
        if (text == FLoadedText)
            return;
        const float offset = FMarkdownViewer->ScrollOffset();
        FMarkdownViewer->SetText(text);
        FLoadedText = text;
        FMarkdownViewer->SetScrollOffset(offset);
        FHoverUrl.clear();
        UpdateStatusBar();
    } catch (const std::exception& error) {
        qWarning("%s", qUtf8Printable(QStringLiteral("Quorvel.Vesk reload: ") + ExceptionMessage(error)));
    }
}

void TVeskMain::MarkdownViewerLinkClick(const QString& url) {
    const TVeskLinkTarget target = ResolveDocumentLink(url, FFileName);
    switch (target.Action) {
    case TVeskLinkAction::OpenExternal:
        if (!OpenExternalUrl(url))
            throw EVeskError(Text("Messages", "LinkFailed", QStringLiteral("Der Link konnte nicht geöffnet werden.")));
        break;
    case TVeskLinkAction::OpenMarkdownFile:
        OpenFile(target.FileName);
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

void TVeskMain::acRemoteImagesExecute() {
    const float offset = FMarkdownViewer->ScrollOffset();
    FMarkdownViewer->Images().SetAllowRemote(acRemoteImages->isChecked());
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

void TVeskMain::acSaveAsExecute() {
    QString target;
    bool htmlFilter = false;
    if (!ChooseExportFile(target, htmlFilter))
        return;
    QString extension = QFileInfo(target).suffix().toLower();
    if (extension.isEmpty()) {
        extension = htmlFilter ? QStringLiteral("html") : QStringLiteral("pdf");
        target += QLatin1Char('.') + extension;
    }
    if (extension != QLatin1String("pdf") && extension != QLatin1String("html") && extension != QLatin1String("htm"))
        throw EVeskError(
            Text("Messages", "ExportExtension", QStringLiteral("Bitte .pdf oder .html als Dateiendung verwenden.")));
    const QString expanded = QFileInfo(target).absoluteFilePath();
    if (expanded.compare(FFileName, Qt::CaseInsensitive) == 0)
        throw EVeskError(Text("Messages", "SourceOverwrite",
                              QStringLiteral("Bitte einen anderen Namen als die geöffnete Quelldatei wählen.")));
    TVeskDocumentJob job{FMarkdownViewer->Text(),     QString(), FFileName, FTheme.get(), FPageSettings,
                         acRemoteImages->isChecked(), this};
    QString warnings;
    {
        const TVeskBusyScope busy(*this);
        warnings =
            extension == QLatin1String("pdf") ? ExportDocumentPdf(job, expanded) : ExportDocumentHtml(job, expanded);
    }
    ShowImageWarnings(warnings);
    FStatusPanel->setText(Format("Messages", "Saved", QStringLiteral("Gespeichert: %0:s"), expanded));
}

void TVeskMain::acPrintExecute() {
    TVeskDocumentJob job{FMarkdownViewer->Text(),     QString(), FFileName, FTheme.get(), FPageSettings,
                         acRemoteImages->isChecked(), this};
    QString warnings;
    bool printed = false;
    {
        const TVeskBusyScope busy(*this);
        printed = PrintDocument(job, warnings);
    }
    if (printed)
        ShowImageWarnings(warnings);
}

void TVeskMain::FormattedCopy(const QString& markdown, const QString& plainText) {
    if (markdown.isEmpty())
        return;
    TVeskDocumentJob job{markdown, plainText, FFileName, FTheme.get(), FPageSettings, acRemoteImages->isChecked(),
                         this};
    QString warnings;
    {
        const TVeskBusyScope busy(*this);
        warnings = CopyDocumentFormatted(job);
    }
    ShowImageWarnings(warnings);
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

void TVeskMain::acFindExecute() {
    QString value = FFindText;
    if (!QueryFindText(value))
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

void TVeskMain::ToolsActionExecute(QAction* action) {
    if (!FReady || FBusy)
        return;
    const TVeskBusyScope busy(*this, false);
    try {
        if (action == acUpdate)
            Quorvel::RunManualUpdateCheck();
        else
            Quorvel::OpenDonationPage(this);
    } catch (const std::exception& error) {
        ShowMessage(ExceptionMessage(error), TMsgDlgType::mtError);
    }
}

void TVeskMain::closeEvent(QCloseEvent* event) {
    if (FBusy) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace Vesk
