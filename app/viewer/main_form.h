#pragma once

#include "app/common/document/busy_guard.h"
#include "app/common/document/document_output.h"
#include "app/common/document/open_document.h"
#include "app/common/export/pdf_export.h"
#include "app/common/settings/language.h"
#include "app/viewer/viewer_prompts.h"
#include "lumora/layout/theme/theme.h"
#include "lumora/viewer/control/markdown_viewer.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;

namespace Vesk {

class TActionTable;
class TVeskLoadTiming;

// The viewer program's main window: the viewer control with a tool bar, a context menu made of the
// window's actions and a one-panel status bar; it keeps the settings and the theme file, opens documents
// from the command line, the Open dialog, drops and relative links, and hands the open file to the editor.
class TVeskMain : public QMainWindow {
public:
    // Arguments as the program got them: the program first, then an optional file to open. Prompts answers the
    // window's questions (null: the real dialogs).
    explicit TVeskMain(const QStringList& arguments = QCoreApplication::arguments(),
                       std::unique_ptr<IVeskViewerPrompts> prompts = nullptr, QWidget* parent = nullptr);
    ~TVeskMain() override;

    static constexpr int ClientWidth = 823;
    static constexpr int ClientHeight = 652;
    // Documents from this size on take long enough to lay out that the status bar says they are loading.
    static constexpr qint64 LoadingNoticeBytes = 256 * 1024;

    // "Quorvel.Vesk.ini" in the settings folder.
    QString SettingsFileName() const;
    QString ThemeFileName() const;
    static QString WelcomeText(const QString& languageCode);
    // The text of a Markdown file with LF line breaks, whatever its encoding.
    static QString ReadTextFile(const QString& fileName);

    void OpenFile(const QString& fileName);
    void LoadSettings();
    void SaveSettings();
    void ApplyDarkTheme(bool dark);
    void LocalizeUI();
    void BuildPopupMenu();
    void ActionUpdate();
    void UpdateStatusBar();

    // Posted messages: open the command-line file; reload the file handed to the editor.
    void WMOpenCommandLine();
    void ShowLoading(const QString& fileName);
    // "Wird geladen: " and the file, until the viewer has laid the document out whole.
    static QString LoadingText(const QString& fileName);
    void WMReloadLinked();
    // The first file of a drop.
    void DropFiles(const QStringList& fileNames);

    // Viewer events.
    void MarkdownViewerLinkClick(const QString& url);
    void MarkdownViewerLinkHover(const QString& url);
    void MarkdownViewerExtensionError(const QString& extension, const std::exception& error);
    void MarkdownViewerRemoteImageRequest(const QString& url, bool& allow);
    void MarkdownViewerResolveImage(const QString& url, QImage& picture, bool& handled);
    void MarkdownViewerScroll();
    void MarkdownViewerZoomChange();
    void MarkdownViewerAutoScrollChange();
    void MarkdownViewerLayoutComplete();

    Lumora::TMarkdownViewer* MarkdownViewer() const { return FMarkdownViewer; }
    Lumora::TMarkdownTheme* Theme() const { return FTheme.get(); }
    const TVeskPageSettings& PageSettings() const { return FPageSettings; }
    const QString& FileName() const { return FDocument.FileName(); }
    const QString& FindText() const { return FFindText; }
    const QString& SettingsFolder() const { return FSettingsFolder; }
    bool Busy() const { return FBusy; }
    bool Ready() const { return FReady; }
    bool EditorLinked() const { return FEditorLinked; }
    QString StatusText() const;
    QMenu* PopupMenu() const { return FPopupMenu; }
    QToolBar* ToolBar() const { return FToolBar; }
    QString OpenDialogTitle() const { return FOpenDialogTitle; }
    QString OpenDialogFilter() const { return FOpenDialogFilter; }
    QString OpenDialogFolder() const { return FOpenDialogFolder; }
    IVeskViewerPrompts& Prompts() const { return *FPrompts; }

    QAction* acOpen;
    QAction* acSave;
    QAction* acSaveAs;
    QAction* acPrint;
    QAction* acEdit;
    QAction* acCopyFormatted;
    QAction* acCopyText;
    QAction* acCopyMarkdown;
    QAction* acCopyAll;
    QAction* acSelectAll;
    QAction* acFind;
    QAction* acFindNext;
    QAction* acFindPrevious;
    QAction* acZoomIn;
    QAction* acZoomOut;
    QAction* acZoomReset;
    QAction* acSettings;
    QAction* acDark;
    QAction* acRemoteImages;
    QAction* acLanguage;
    QAction* acExit;
    QAction* acUpdate;
    QAction* acSpenden;

    void ShowAppearanceDialog();
    void ShowLanguageDialog();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void CreateActions();
    void CreateToolBar();
    void WireViewerEvents();
    void SetTheme(std::unique_ptr<Lumora::TMarkdownTheme> theme);
    void TrySaveSettings();

    void acOpenExecute();
    void acEditExecute();
    void acSaveAsExecute();
    void acPrintExecute();
    void acCopyExecute(QAction* action);
    void acSelectAllExecute();
    void acFindExecute();
    void acFindNextExecute();
    void acFindPreviousExecute();
    void acZoomExecute(QAction* action);
    void acRemoteImagesExecute();
    void acDarkExecute();
    void acSettingsExecute();
    void acLanguageExecute();
    void ToolsActionExecute(QAction* action);
    void ShowImageWarnings(const QString& text);
    void FormattedCopy(const QString& markdown, const QString& plainText);
    // Export, printing or formatted copy of markdown, with the open file's images and the window's settings.
    TVeskDocumentJob DocumentJob(const QString& markdown);
    void ShowMessage(const QString& message, TMsgDlgType type);
    // Marks the window busy for a scope.
    TVeskBusyGuard Busy(bool hourglass);

    std::unique_ptr<Lumora::TMarkdownTheme> FTheme;
    std::unique_ptr<Lumora::TMarkdownTheme> FEditTheme;
    std::unique_ptr<IVeskViewerPrompts> FPrompts;
    TVeskOpenDocument FDocument;
    QString FFindText;
    QString FHoverUrl;
    QString FSettingsFolder;
    TVeskPageSettings FPageSettings;
    // The theme file failed to load: it is not written over until the user changes the typography here.
    bool FKeepThemeFile = false;
    bool FBusy = false;
    bool FReady = false;
    int FExposeWaits = 0;
    bool FEditorLinked = false;

    QStringList FArguments;
    std::unique_ptr<TActionTable> FActions;
    Lumora::TMarkdownViewer* FMarkdownViewer = nullptr;
    QToolBar* FToolBar = nullptr;
    QToolButton* FSettingsButton = nullptr;
    QMenu* FSettingsMenu = nullptr;
    QMenu* FPopupMenu = nullptr;
    QLabel* FStatusPanel = nullptr;
    QString FOpenDialogTitle;
    QString FOpenDialogFilter;
    QString FOpenDialogFolder;
    // Stands in for the idle-time update of the actions' enabled states.
    QTimer FActionUpdateTimer;
    std::unique_ptr<TVeskLoadTiming> FLoadTiming;
};

} // namespace Vesk
