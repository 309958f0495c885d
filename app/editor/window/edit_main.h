#pragma once

#include "app/common/document/document_output.h"
#include "app/editor/commands/completion.h"
#include "app/editor/commands/snippets.h"
#include "app/editor/document/editor_document.h"
#include "app/editor/document/recovery_lock.h"
#include "app/editor/document/recovery_writer.h"
#include "app/editor/window/editor_prompts.h"
#include "lumora/layout/theme/theme.h"

#include <QCoreApplication>
#include <QHash>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace Lumora {
class TMarkdownViewer;
}

namespace Vesk {

class TActionTable;
struct TActionRow;
class TQsciEditBuffer;
class TVeskMacroRecorder;
class TVeskMarkdownLexer;
class TVeskSourceEdit;

// The editor program's window: the Markdown source on the first tab (with the formatting tool bar), the
// preview by the viewer control on the second, a main menu, a context menu and a status bar of four panels.
// It opens, edits and saves one document at a time in the file's own encoding and line ending, keeps a
// recovery file of unsaved text for the case that it ends without saving, and offers the recovery files of
// editors that have ended.
class TVeskEditMain : public QMainWindow {
public:
    // Arguments as the program got them: the program first, then the files it may open. Prompts answers the
    // window's questions (null: the real dialogs).
    explicit TVeskEditMain(const QStringList& arguments = QCoreApplication::arguments(),
                           std::unique_ptr<IVeskEditorPrompts> prompts = nullptr, QWidget* parent = nullptr);
    ~TVeskEditMain() override;

    static constexpr int ClientWidth = 823;
    static constexpr int ClientHeight = 710;
    static constexpr int RecoveryIntervalMs = 2000;
    static constexpr int MinFontSize = 7;
    static constexpr int MaxFontSize = 36;
    static constexpr int DefaultFontSize = 10;
    // A source font size within MinFontSize..MaxFontSize; a font without a point size gets the default.
    static int ClampedFontSize(int pointSize);

    // The form's operations.
    void WMStartup();
    void NewDocument();
    void OpenDocument(const QString& fileName);
    bool SaveDocument(bool saveAs);
    // Asks to save unsaved changes; True when the caller may go on. opening: the file about to take the text's
    // place (none: the text is closed). keepText: no answer drops the text (Yes saves it, Cancel keeps it).
    bool ConfirmSaveChanges(const QString& opening = QString(), bool keepText = false);
    void DiscardRecovery();
    void RecoveryTimerTimer();
    void UpdateStatusBar();
    void LoadSettings();
    void SaveSettings();
    void ApplyTheme();
    void ShowLanguageDialog();
    bool EditorPageActive() const;
    QAction* FindAction(const QString& name) const;
    void LocalizeUI();

    // Enables and checks every action for the current state.
    void ActionUpdate();
    // Runs the action as the menu, the bar or its shortcut does.
    void ActionExecute(QAction* action);

    // Completion, snippets, insertions and drops.
    void ShowCompletion();
    void ExpandSnippetAtCaret();
    void InsertLink();
    void InsertImage();
    void InsertImageFile(const QString& fileName);
    void InsertTable();
    void InsertCodeBlock();
    void DropFiles(const QPoint& point, const QStringList& fileNames);

    // Preview, export, search, macros and the source font.
    void RefreshPreview();
    void PageControlChange();
    void ViewerLinkClick(const QString& url);
    void ExportDocument(TVeskOutputKind kind);
    void CopyPlainText();
    void ShowFindDialog(bool replace);
    void FindNextMatch(bool backwards, bool replaceAll, bool replace);
    void LoadSaveMacro(bool save);
    void MacroRecord();
    void MacroStop();
    void MacroPlay();
    void ZoomSource(int delta);
    void ChooseSourceFont();

    // State as the tests and the status bar see it.
    TVeskSourceEdit* SourceEdit() const { return FSynEdit; }
    IEditBuffer& Buffer() const;
    Lumora::TMarkdownViewer* MarkdownViewer() const { return FMarkdownViewer; }
    QTabWidget* PageControl() const { return FPageControl; }
    QToolBar* EditorTools() const { return FEditorTools; }
    QMenu* PopupMenu() const { return FPopupMenu; }
    QString StatusPanelText(int panel) const;
    const TVeskEditDocument& Document() const { return FDocument; }
    const QString& SettingsFolder() const { return FSettingsFolder; }
    const QString& RecoveryFile() const { return FRecoveryFile; }
    const QTimer& RecoveryTimer() const { return FRecoveryTimer; }
    // Returns once the recovery snapshots handed to the writer are written.
    void WaitForRecovery() { FRecoveryWriter->Wait(); }
    bool Ready() const { return FReady; }
    bool Busy() const { return FBusy; }
    bool Dark() const { return FDark; }
    bool PreviewDirty() const { return FPreviewDirty; }
    bool MacroRecording() const;
    const TVeskMacroRecorder& MacroRecorder() const { return *FMacroRecorder; }
    int64_t Revision() const { return FRevision; }
    // Unsaved changes: the control's own flag, or a restored text that was never saved.
    bool SourceModified() const;
    const QFont& SourceFont() const { return FSourceFont; }
    const Lumora::TMarkdownTheme& Theme() const { return *FTheme; }
    IVeskEditorPrompts& Prompts() const { return *FPrompts; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void CreateActions();
    void CreateMenus();
    void SetUpSource();
    void SynEditChange();
    void SynEditStatusChange();
    // Replaces the source text as code does (no revision, no recovery), with the modified state given.
    void SetSourceText(const QString& text, bool modified);
    void SetSourceModified(bool modified);
    void ApplySourceFont();
    void ApplyGutter();
    QString DocumentFolder() const;
    QString RecoveryFolder() const;
    // The preview resolves images beside the document.
    void SetPreviewBase();
    void CompletionChosen(const QString& display);
    // The open list narrowed to what is typed now; closed when the caret left it or nothing matches.
    void NarrowCompletion();
    void CloseCompletion();
    void OpenWithDialog();
    void IndentSelectedLines(bool indent);
    void ToggleRemoteImages();
    void ClipboardChanged();
    bool ActionEnabled(const TActionRow& row) const;
    int Ask(const QString& message, TMsgDlgType type, const TMsgDlgButtons& buttons, int defaultResult = mrNone);
    void ShowError(const std::exception& error);
    void ToolsActionExecute(QAction* action);
    void FormatActionExecute(QAction* action);
    void EditActionExecute(QAction* action);
    void ViewActionExecute(QAction* action);
    void OutputActionExecute(QAction* action);
    bool OfferRecoveryFile(const QString& fileName);
    // OpenDocument; keepText: the question before it offers no answer that drops the current text.
    void OpenFile(const QString& fileName, bool keepText);
    // Plays one of the editor's own commands of a macro.
    void PlayEditorCommand(uint16_t command);

    QStringList FArguments;
    std::unique_ptr<IVeskEditorPrompts> FPrompts;

    // Components.
    QTabWidget* FPageControl = nullptr;
    QWidget* FCodePanel = nullptr;
    QWidget* FViewPanel = nullptr;
    QToolBar* FEditorTools = nullptr;
    QToolButton* FFormatButton = nullptr;
    TVeskSourceEdit* FSynEdit = nullptr;
    TVeskMarkdownLexer* FSynMarkdownSyn = nullptr;
    Lumora::TMarkdownViewer* FMarkdownViewer = nullptr;
    QMenu* FPopupMenu = nullptr;
    QMenu* FFormatMenu = nullptr;
    std::array<QMenu*, 7> FMainMenus{};
    std::array<QLabel*, 4> FStatusPanels{};
    std::unique_ptr<TVeskMacroRecorder> FMacroRecorder;
    std::unique_ptr<TActionTable> FActions;
    QHash<const QAction*, std::function<void()>> FHandlers;
    std::unique_ptr<TQsciEditBuffer> FBuffer;

    // State.
    TVeskEditDocument FDocument;
    std::unique_ptr<Lumora::TMarkdownTheme> FTheme;
    QString FSettingsFolder;
    QString FRecoveryFile;
    QString FFindText;
    QString FReplaceText;
    QTimer FRecoveryTimer;
    std::unique_ptr<TVeskRecoveryLock> FRecoveryLock;
    // After the lock: a write under way ends before the lock is given up.
    std::unique_ptr<TVeskRecoveryWriter> FRecoveryWriter;
    bool FReady = false;
    bool FLoading = false;
    bool FBusy = false;
    bool FPreviewDirty = true;
    bool FDark = false;
    bool FRegex = false;
    bool FMatchCase = false;
    int FSnippetDepth = 0;
    int64_t FRevision = 0;
    int64_t FRecoveredRevision = 0;
    // A restored text counts as modified until it is saved or replaced; the control keeps no such state.
    bool FRestoredModified = false;
    // A restored text's caret is still to be scrolled into view; another text drops that.
    bool FScrollToCaret = false;
    bool FGutterVisible = true;
    // Asked once per change of the clipboard: asking the desktop's clipboard is slow.
    bool FClipboardHasText = false;
    QFont FSourceFont;
    std::vector<TSnippet> FSnippets;
    // The open completion list: its line, all its entries with where their insert text goes, and the
    // entries shown (none while the list is closed).
    int FCompletionLine = 0;
    TCompletionList FCompletion;
    std::vector<TCompletionProposal> FCompletionItems;
    QString FOpenDialogFolder;
    QString FOpenDialogTitle;
    QString FSaveDialogTitle;
    // Stands in for the idle-time update of the actions' states.
    QTimer FActionUpdateTimer;

public:
    // The action fields, named as the actions.
    QAction *acNew = nullptr, *acOpen = nullptr, *acSave = nullptr, *acSaveAs = nullptr, *acClose = nullptr,
            *acExit = nullptr;
    QAction *acUndo = nullptr, *acRedo = nullptr, *acCut = nullptr, *acCopy = nullptr, *acPaste = nullptr,
            *acSelectAll = nullptr;
    QAction *acFind = nullptr, *acReplace = nullptr, *acFindNext = nullptr, *acFindPrevious = nullptr;
    QAction *acBold = nullptr, *acItalic = nullptr, *acStrikeThrough = nullptr, *acInlineCode = nullptr;
    std::array<QAction*, 6> acHeading{};
    QAction *acParagraph = nullptr, *acQuote = nullptr, *acBulletList = nullptr, *acNumberedList = nullptr,
            *acTaskList = nullptr, *acIndent = nullptr, *acOutdent = nullptr;
    QAction *acLink = nullptr, *acImage = nullptr, *acTable = nullptr, *acCodeBlock = nullptr,
            *acHorizontalRule = nullptr;
    QAction *acShowMarkdown = nullptr, *acShowPreview = nullptr, *acWordWrap = nullptr, *acLineNumbers = nullptr,
            *acDark = nullptr, *acRemoteImages = nullptr, *acZoomIn = nullptr, *acZoomOut = nullptr,
            *acZoomReset = nullptr;
    QAction *acCopyFormatted = nullptr, *acCopyText = nullptr, *acExportPDF = nullptr, *acExportHTML = nullptr,
            *acPrint = nullptr;
    QAction *acComplete = nullptr, *acSnippets = nullptr, *acSettings = nullptr, *acLanguage = nullptr,
            *acUpdate = nullptr, *acSpenden = nullptr;
    QAction *acMacroRecord = nullptr, *acMacroStop = nullptr, *acMacroPlay = nullptr, *acMacroLoad = nullptr,
            *acMacroSave = nullptr;
};

} // namespace Vesk
