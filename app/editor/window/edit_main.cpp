/*
 * Runs the editor's main window: a Markdown source tab, a preview tab, a status bar, and the
 * document's way from opening through editing to saving and closing. The constructor builds the
 * widgets, FormCreate sets up the document, recovery, language, settings and theme, and WMStartup
 * then offers recovered work and opens a file named on the command line. An edit reaches
 * SynEditChange, which raises FRevision and starts the recovery timer; its ticks hand a copy of
 * the text to the recovery writer. FReady and FLoading keep these handlers quiet during set-up and
 * while the program itself replaces the text. Saving, opening, starting anew and closing end in
 * DiscardRecovery.
 */
#include "app/editor/window/edit_main.h"

#include "app/common/document/busy_guard.h"
#include "app/common/document/tools_commands.h"
#include "app/common/export/styled_html.h"
#include "app/common/files/errors.h"
#include "app/common/settings/ini_file.h"
#include "app/common/settings/settings_store.h"
#include "app/common/ui/action_table.h"
#include "app/common/ui/first_paint.h"
#include "app/common/ui/look.h"
#include "app/editor/commands/editor_commands.h"
#include "app/editor/commands/macro_file.h"
#include "app/editor/window/edit_main_private.h"
#include "app/editor/window/editor_overrides.h"
#include "app/editor/window/macro_recorder.h"
#include "app/editor/window/markdown_lexer.h"
#include "app/editor/window/scintilla_edit_buffer.h"
#include "app/editor/window/source_edit.h"
#include "lumora/viewer/control/markdown_viewer.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace Vesk {

using namespace Lumora;

namespace {

const QString PlacementSection = QStringLiteral("Window.Editor");
const QString EditorSection = QStringLiteral("Editor");
// FormCreate puts this editor's recovery file here, and WMStartup looks here for those of earlier
// runs, so under a new name the old ones would not be found.
const QString RecoveryFolderName = QStringLiteral("Recovery");
const QString DefaultFontName = QStringLiteral("Consolas");

// The source's gutter bands, and the markers the change band shows.
constexpr int MarksBand = 0, NumbersBand = 1, ChangesBand = 2, MarginBand = 3;
// A marker mask has one bit for each marker number. This bit is left out of the marks band and is
// the only one in the change band, so a changed line shows in one place.
constexpr int ChangeMask = 1 << TVeskSourceEdit::ChangeMarker;

// Source colours of the light and the dark look, as ARGB.
struct TSourceColours {
    uint32_t Background, Text, Gutter, Heading, Code, Link, Emphasis;
};
// ApplyTheme spreads these seven colours over the background, the gutter and the fourteen
// attributes, so several attributes share one.
constexpr TSourceColours LightColours{0xFFFFFFFF, 0xFF153B4D, 0xFF808080, 0xFF000080,
                                      0xFF800000, 0xFF008080, 0xFF800080};
constexpr TSourceColours DarkColours{0xFF161B27, 0xFFE8F0F5, 0xFFC0C0C0, 0xFF67C4E2,
                                     0xFFE8D8A9, 0xFF29C7B5, 0xFFE8ADD3};

// The attributes of the source colouring, by their index.
enum TAttribute {
    // The order has to be that of TSynMarkdownSyn's attributes, since ApplyTheme uses these values
    // as attribute indexes.
    BlockQuoteAttri,
    CodeAttri,
    DeleteAttri,
    EmphasisAttri,
    EntityReferenceAttri,
    HeadingAttri,
    HtmlAttrNameAttri,
    HtmlAttrValueAttri,
    HtmlCommentAttri,
    HtmlTagAttri,
    LinkAttri,
    ListAttri,
    SpaceAttri,
    TextAttri
};

// Without a default case the compiler can point out an encoding added later; until it has a name
// here, its panel stays empty.
QString EncodingName(TMarkdownTextEncoding encoding) {
    switch (encoding) {
    case TMarkdownTextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TMarkdownTextEncoding::Utf8Bom:
        return QStringLiteral("UTF-8 BOM");
    case TMarkdownTextEncoding::Utf16Le:
        return QStringLiteral("UTF-16 LE");
    case TMarkdownTextEncoding::Utf16Be:
        return QStringLiteral("UTF-16 BE");
    case TMarkdownTextEncoding::Ansi:
        return QStringLiteral("ANSI");
    }
    return QString();
}

// The names are for the line breaks of the file. The control itself holds LF whatever the file
// uses.
QString LineEndingName(TMarkdownLineEnding lineEnding) {
    switch (lineEnding) {
    case TMarkdownLineEnding::Lf:
        return QStringLiteral("LF");
    case TMarkdownLineEnding::CrLf:
        return QStringLiteral("CRLF");
    case TMarkdownLineEnding::Cr:
        return QStringLiteral("CR");
    }
    return QString();
}

void Log(const char* message) {
    qWarning("Quorvel.Vesk.Editor: %s", message);
}

// The file system here tells names apart by letter case.
bool SameFileName(const QString& a, const QString& b) {
    // Compares the names only: "a/./b" equals "a/b", but a symbolic link and its target count as
    // different.
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

} // namespace

// Keeps the earlier value so that guards can be nested. OfferRecoveryFile holds one while
// SetSourceText makes another; were the inner one to set false at its end, the rest of the outer
// block would count as user edits.
TVeskEditLoading::TVeskEditLoading(bool& loading) : FLoading(loading), FWas(loading) {
    FLoading = true;
}

TVeskEditLoading::~TVeskEditLoading() {
    FLoading = FWas;
}

TVeskEditMain::TVeskEditMain(const QStringList& arguments, std::unique_ptr<IVeskEditorPrompts> prompts, QWidget* parent)
    : QMainWindow(parent), FArguments(arguments),
      FPrompts(prompts ? std::move(prompts) : std::make_unique<TVeskEditorDialogPrompts>(this)) {
    setWindowTitle(QStringLiteral("Quorvel.Vesk Editor"));
    setFont(QFont(QStringLiteral("Segoe UI"), 9));
    setMinimumSize(720, 480);
    resize(ClientWidth, ClientHeight);
    // Centres the window in the area free of task bars: in an area 1920 wide that starts at 0, a
    // window 1000 wide goes to 460. LoadSettings may move it later to its stored place.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }

    FPageControl = new QTabWidget(this);
    FPageControl->setObjectName(QStringLiteral("cxPageControl"));
    FCodePanel = new QWidget(FPageControl);
    FCodePanel->setObjectName(QStringLiteral("CodePanel"));
    FCodePanel->setAutoFillBackground(true);
    auto* codeLayout = new QVBoxLayout(FCodePanel);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(0);
    FEditorTools = new QToolBar(FCodePanel);
    FEditorTools->setObjectName(QStringLiteral("EditorTools"));
    FEditorTools->setMovable(false);
    FEditorTools->setFixedHeight(28);
    codeLayout->addWidget(FEditorTools);
    FSynEdit = new TVeskSourceEdit(FCodePanel);
    FSynEdit->setObjectName(QStringLiteral("SynEdit"));
    codeLayout->addWidget(FSynEdit, 1);
    FViewPanel = new QWidget(FPageControl);
    FViewPanel->setObjectName(QStringLiteral("ViewPanel"));
    FViewPanel->setAutoFillBackground(true);
    auto* viewLayout = new QVBoxLayout(FViewPanel);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    FMarkdownViewer = new TMarkdownViewer(FViewPanel);
    FMarkdownViewer->setObjectName(QStringLiteral("MarkdownViewer"));
    FMarkdownViewer->setFocusPolicy(Qt::StrongFocus);
    viewLayout->addWidget(FMarkdownViewer);
    // The source has to be tab 0: EditorPageActive tests for that index, and NewDocument and
    // OpenFile switch to it.
    FPageControl->addTab(FCodePanel, QStringLiteral("Markdown"));
    FPageControl->addTab(FViewPanel, QStringLiteral("Ansicht"));
    setCentralWidget(FPageControl);

    // One width for each status panel, in the order UpdateStatusBar fills them: position, state,
    // encoding, line ending.
    const int widths[] = {200, 140, 100, 80};
    for (size_t i = 0; i < FStatusPanels.size(); ++i) {
        FStatusPanels[i] = new QLabel(this);
        FStatusPanels[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(FStatusPanels[i]);
    }

    // The buffer works on the control by reference and is therefore released before it in the
    // destructor. The actions and menus come before FormCreate, as SetUpSource and ApplyTheme read
    // FActions.
    FBuffer = std::make_unique<TQsciEditBuffer>(*FSynEdit);
    FPopupMenu = new QMenu(this);
    CreateActions();
    CreateMenus();
    connect(FPopupMenu, &QMenu::aboutToShow, this, [this] { ActionUpdate(); });
    connect(FPageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { ClipboardChanged(); });
    // Asked once the window is on screen: Qt lists the clipboard's formats with every picture format it
    // reads, and so loads each image-format plug-in, some 7 ms. Paste shows in the menus only.
    RunAfterFirstPaint(*this, [this] { ClipboardChanged(); });
    FActionUpdateTimer.setInterval(200);
    connect(&FActionUpdateTimer, &QTimer::timeout, this, [this] { ActionUpdate(); });

    FormCreate();
}

TVeskEditMain::~TVeskEditMain() {
    // Comes before the widgets are deleted, because SaveSettings reads the wrap mode and the
    // remote-image choice from them.
    FormDestroy();
    // The components go first: the preview uses the theme until it is gone, and the lock marks this editor
    // as running until the very end.
    FMacroRecorder.reset();
    FBuffer.reset();
    // Deletes the source control and the preview as well, which are children of its pages. The
    // macro recorder and the buffer refer to the source control and are gone by now; the pointers
    // are cleared so that none is left dangling.
    delete FPageControl;
    FPageControl = nullptr;
    FSynEdit = nullptr;
    FMarkdownViewer = nullptr;
    FRecoveryLock.reset();
    FTheme.reset();
}

IEditBuffer& TVeskEditMain::Buffer() const {
    return *FBuffer;
}

// Runs once, from the constructor. FReady is set near the end, so the signals that the controls
// send during set-up change neither the revision nor the recovery timer.
void TVeskEditMain::FormCreate() {
    const TVeskEditLoading loading(FLoading);
    FDocument.Reset();
    FTheme = std::make_unique<TMarkdownTheme>(TMarkdownTheme::CreateLight());
    FSettingsFolder = UserSettingsFolder();
    const QString recoveryFolder = QDir(FSettingsFolder).filePath(RecoveryFolderName);
    // Without the folder no work could be recovered, so the window is not created at all: the
    // exception leaves the constructor.
    if (!QDir().mkpath(recoveryFolder))
        throw EInOutError(QStringLiteral("Cannot create ") + recoveryFolder);
    FRecoveryFile = NewRecoveryFileName(recoveryFolder);
    // Taken before the first recovery file can be written, so that another editor starting up does
    // not offer this one's file as lost work.
    FRecoveryLock = TVeskRecoveryLock::Create(RecoveryLockFileName(FRecoveryFile));
    FRecoveryWriter = std::make_unique<TVeskRecoveryWriter>([this] {
        Log("recovery could not be saved.");
        // The next tick tries again.
        FRecoveredRevision = -1;
        // FormDestroy clears FReady, so a failure reported while the window goes down does not
        // start the timer again.
        if (FReady && !FRecoveryTimer.isActive())
            FRecoveryTimer.start();
    });
    // Has to come before LoadSettings, which selects the language, and before LocalizeUI, which
    // shows its texts.
    LanguageInstance().Initialize(QCoreApplication::applicationDirPath(), FSettingsFolder);
    RegisterEditorBlockOverrides();
    RegisterEditorHighlighters();
    SetUpSource();

    // Remote images stay off until LoadSettings has read the user's choice, which is off as well
    // when none is stored.
    FMarkdownViewer->Images().SetAllowRemote(false);
    FMarkdownViewer->Images().SetBaseUrl(QString());
    FMarkdownViewer->OnLinkClick = [this](TMarkdownViewer*, const QString& url) {
        RunGuarded(*FPrompts, [this, url] { ViewerLinkClick(url); });
        UpdateStatusBar();
    };

    // The order matters: the settings bring the language for LocalizeUI, and the dark flag and the
    // theme's typography for ApplyTheme.
    LoadSettings();
    LocalizeUI();
    FSnippets = ParseSnippets(LoadSnippets());
    ApplyTheme();

    // Only prepared here. The first edit starts the timer, so an untouched document writes no
    // recovery file.
    FRecoveryTimer.setInterval(RecoveryIntervalMs);
    connect(&FRecoveryTimer, &QTimer::timeout, this, [this] { RecoveryTimerTimer(); });

    FPreviewDirty = true;
    FReady = true;
    FActionUpdateTimer.start();
    UpdateStatusBar();
    // Put off to the event loop: the questions and error messages of WMStartup then come after the
    // constructor has returned. If the window is gone before that, the call is dropped.
    QTimer::singleShot(0, this, [this] { WMStartup(); });
}

void TVeskEditMain::SetUpSource() {
    FSynEdit->setUtf8(true);
    // The control holds LF line breaks; the document applies the file's own on saving.
    FSynEdit->setEolMode(QsciScintilla::EolUnix);
    FSynEdit->setTabWidth(4);
    FSynEdit->setIndentationsUseTabs(false);
    FSynEdit->setAutoIndent(true);
    FSynEdit->setTabIndents(true);
    FSynEdit->setBackspaceUnindents(true);
    FSynEdit->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    FSynEdit->setFolding(QsciScintilla::NoFoldStyle);
    // The gutter's bands from the left: marks, line numbers, changed lines, a margin.
    FSynEdit->setMarginType(MarksBand, QsciScintilla::SymbolMargin);
    // Shows all markers but the folding ones and the change marker, which has a band of its own.
    FSynEdit->setMarginMarkerMask(MarksBand, ~(QsciScintillaBase::SC_MASK_FOLDERS | ChangeMask));
    FSynEdit->setMarginType(NumbersBand, QsciScintilla::NumberMargin);
    // The control's second band shows every marker by default, which would paint over the numbers.
    FSynEdit->setMarginMarkerMask(NumbersBand, 0);
    FSynEdit->setMarginType(ChangesBand, QsciScintilla::SymbolMargin);
    FSynEdit->setMarginMarkerMask(ChangesBand, ChangeMask);
    FSynEdit->setMarginType(MarginBand, QsciScintilla::SymbolMargin);
    FSynEdit->setMarginMarkerMask(MarginBand, 0);
    // Belongs to the source control and is deleted with it.
    FSynMarkdownSyn = new TVeskMarkdownLexer(FSynEdit);
    FSynEdit->setLexer(FSynMarkdownSyn);
    // A start value, so that the lexer has a font before LoadSettings brings the stored one.
    FSourceFont = QFont(DefaultFontName, DefaultFontSize);
    ApplySourceFont();

    // Completion lists: the display texts in the order given; they close on an end-of-token character.
    FSynEdit->SendScintilla(QsciScintillaBase::SCI_AUTOCSETORDER, QsciScintillaBase::SC_ORDER_CUSTOM);
    FSynEdit->SendScintilla(QsciScintillaBase::SCI_AUTOCSETIGNORECASE, 1);
    FSynEdit->SendScintilla(QsciScintillaBase::SCI_AUTOCSTOPS, uintptr_t(0), "()[]{}<> \t");
    // The window narrows the list as the user types and closes it when nothing matches.
    FSynEdit->SendScintilla(QsciScintillaBase::SCI_AUTOCSETAUTOHIDE, 0);
    connect(FSynEdit, &QsciScintilla::userListActivated, this, [this](int, const QString& text) {
        RunGuarded(*FPrompts, [this, text] { CompletionChosen(text); });
        UpdateStatusBar();
    });
    // Closed by Escape or a caret move; one closed by a key that changes the text is narrowed once the change
    // is told.
    connect(FSynEdit, &QsciScintillaBase::SCN_AUTOCCANCELLED, this, [this] {
        if (!FSynEdit->Changing())
            CloseCompletion();
    });

    // Takes the actions' shortcuts away from the control, which would otherwise use such a key for
    // its own command before the window's action sees it. The actions have to exist by now.
    QList<QKeySequence> shortcuts;
    for (const QAction* action : FActions->Actions())
        shortcuts << action->shortcuts();
    FSynEdit->RemoveKeyBindings(shortcuts);
    FSynEdit->SetPopupMenu(FPopupMenu);
    FSynEdit->OnLineBreak = [this] {
        // False means that the line break was not handled here. Loading and the insertion of a
        // snippet put in their text as it is, without list continuation.
        if (!FReady || FLoading || FSnippetDepth > 0)
            return false;
        // Recorded as the continuation itself, which plays the same in any list.
        const TVeskMacroPause pause(*FMacroRecorder);
        if (!ContinueList(Buffer()))
            return false;
        FMacroRecorder->RecordEditorCommand(MacroListBreakCommand);
        return true;
    };
    // The level counts from 1 and the actions from 0. The actions are brought up to date first, as
    // their enabled state may otherwise be as old as the last tick of the update timer.
    FSynEdit->OnHeadingKey = [this](int level) {
        ActionUpdate();
        QAction* action = acHeading[level - 1];
        if (action->isEnabled())
            ActionExecute(action);
    };
    FSynEdit->OnDropFiles = [this](const QPoint& point, const QStringList& files) { DropFiles(point, files); };
    FMacroRecorder = std::make_unique<TVeskMacroRecorder>(*FSynEdit);
    FMacroRecorder->OnStateChange = [this] { UpdateStatusBar(); };
    FMacroRecorder->OnEditorCommand = [this](uint16_t command) { PlayEditorCommand(command); };
    FSynEdit->OnMacroKey = [this](bool play) {
        ActionUpdate();
        // One key both starts and stops a recording: without play it stops the one under way or
        // else begins a new one.
        QAction* action = play ? acMacroPlay : MacroRecording() ? acMacroStop : acMacroRecord;
        if (action->isEnabled())
            ActionExecute(action);
    };

    connect(FSynEdit, &QsciScintilla::textChanged, this, [this] { SynEditChange(); });
    connect(FSynEdit, &QsciScintilla::cursorPositionChanged, this, [this] { SynEditStatusChange(); });
    connect(FSynEdit, &QsciScintilla::selectionChanged, this, [this] { SynEditStatusChange(); });
    connect(FSynEdit, &QsciScintilla::modificationChanged, this, [this] { SynEditStatusChange(); });
    // The number band is as wide as the highest line number needs, so it is measured again
    // whenever the number of lines changes.
    connect(FSynEdit, &QsciScintilla::linesChanged, this, [this] { ApplyGutter(); });
}

// The line numbers keep their small font whatever the source's size. The gutter is laid out anew
// because the number band's width is measured from text.
void TVeskEditMain::ApplySourceFont() {
    FSynMarkdownSyn->SetSourceFont(FSourceFont);
    FSynEdit->setMarginsFont(QFont(DefaultFontName, 8));
    ApplyGutter();
}

void TVeskEditMain::ApplyGutter() {
    if (!FGutterVisible) {
        // A hidden gutter is one whose bands have width 0; the markers stay set and show again
        // when it returns.
        for (const int band : {MarksBand, NumbersBand, ChangesBand, MarginBand})
            FSynEdit->setMarginWidth(band, 0);
        return;
    }
    // One digit more than needed leaves some room: 1000 lines have 4 digits, and the band is as
    // wide as "00000".
    const int digits = int(QString::number(std::max(FSynEdit->lines(), 1)).size());
    FSynEdit->setMarginWidth(MarksBand, 13);
    FSynEdit->setMarginWidth(NumbersBand, QString(digits + 1, u'0'));
    FSynEdit->setMarginWidth(ChangesBand, 4);
    FSynEdit->setMarginWidth(MarginBand, 3);
}

void TVeskEditMain::FormDestroy() {
    // Cleared first, so that signals and late callbacks during the shutdown no longer count as
    // edits.
    FReady = false;
    FRecoveryTimer.stop();
    FActionUpdateTimer.stop();
    if (!FTheme)
        return;
    // This runs inside the destructor, where an exception that got out would end the program.
    // Settings that cannot be written are therefore only logged.
    try {
        SaveSettings();
    } catch (const std::exception&) {
        Log("settings could not be saved.");
    }
}

// Zero and negative sizes give the default and not the minimum; QFont itself reports -1 for a font
// sized in pixels. Other sizes are brought into the range from MinFontSize to MaxFontSize.
int TVeskEditMain::ClampedFontSize(int pointSize) {
    return pointSize <= 0 ? DefaultFontSize : std::clamp(pointSize, MinFontSize, MaxFontSize);
}

QString TVeskEditMain::RecoveryFolder() const {
    return QDir(FSettingsFolder).filePath(RecoveryFolderName);
}

// Recovered work comes before the command line, because a restored text decides how the named file
// may be opened. An error is shown and ends the start-up steps, but the window stays usable.
void TVeskEditMain::WMStartup() {
    try {
        RemoveOrphanedLockFiles(RecoveryFolder());
        RemoveStaleTemporaryFiles(RecoveryFolder());
        bool restored = false;
        for (const QString& file : ListRecoveryFiles(RecoveryFolder())) {
            // This editor's own file is no lost work.
            if (SameFileName(file, FRecoveryFile))
                continue;
            if (OfferRecoveryFile(file)) {
                // The window holds one document, so the search ends with the first restored one,
                // and the remaining files wait for a later start.
                restored = true;
                break;
            }
        }
        // Argument 0 is the program. The first argument that names something other than a folder
        // is opened, and those after it are ignored.
        for (qsizetype i = 1; i < FArguments.size(); ++i) {
            // A device or a FIFO is named as well, so that opening it says it is no file.
            const QFileInfo argument(FArguments[i]);
            if (!argument.exists() || argument.isDir())
                continue;
            const QString file = ExpandFileName(FArguments[i]);
            // The user chose to keep the restored text: the file it belongs to is open already, and another
            // file takes its place only once it is saved.
            if (!restored)
                OpenDocument(file);
            else if (!IsSameFile(file, FDocument.FileName()))
                OpenFile(file, true);
            break;
        }
    } catch (const std::exception& error) {
        ShowError(error);
    }
    FSynEdit->setFocus();
    UpdateStatusBar();
}

// Asks about one recovery file and loads it if the user agrees. True only when its text is now in
// the editor; the caller then stops searching. The file is deleted on a clear No, and kept when
// the question is closed or the file cannot be read.
bool TVeskEditMain::OfferRecoveryFile(const QString& fileName) {
    // Held while asking, so that no other editor offers the same file meanwhile.
    const std::unique_ptr<TVeskRecoveryLock> lock = TVeskRecoveryLock::TryTake(RecoveryLockFileName(fileName));
    // The file is looked for again under the lock, since another editor may have restored or
    // removed it after the folder was listed.
    if (!lock || !QFileInfo::exists(fileName))
        return false;
    const int answer =
        Ask(Text("Editor.Messages", "Restore", "Ungespeicherte Arbeit wurde gefunden. Wiederherstellen?"),
            TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
    if (answer == mrNo) {
        QFile::remove(fileName);
        return false;
    }
    // Escape or a closed question keeps the file for a later start.
    if (answer != mrYes)
        return false;
    QString text;
    int line = 1, column = 1;
    bool loaded = false;
    // An exception and a result of false are treated alike: the user is told, and the source text
    // has not been touched yet.
    try {
        loaded = FDocument.LoadRecovery(fileName, text, line, column);
    } catch (const std::exception&) {
        loaded = false;
    }
    if (!loaded) {
        Ask(Text("Editor.Messages", "RecoveryInvalid", "Die Wiederherstellungsdatei konnte nicht gelesen werden."),
            TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return false;
    }
    {
        const TVeskEditLoading loading(FLoading);
        // Marked as modified, because the text is in no saved document yet: closing has to ask,
        // and the recovery timer must not take it for saved.
        SetSourceText(text, true);
        // Placed without scrolling to it yet: showing the caret's lines colours every line above them first,
        // seconds in a large text with word wrap, and the text is shown before that.
        FSynEdit->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION,
                                FBuffer->PositionOfCoord({std::max(column, 1), std::max(line, 1)}));
        // Makes the new column the one that moving up and down aims for, which setting the
        // selection does not do.
        FSynEdit->SendScintilla(QsciScintillaBase::SCI_CHOOSECARETX);
    }
    // Draws the restored text at once instead of waiting for the event loop.
    FSynEdit->viewport()->repaint();
    // Set after SetSourceText, which clears it. If another text is loaded before the timer fires,
    // the flag is cleared again and the scroll for the old caret is dropped.
    FScrollToCaret = true;
    QTimer::singleShot(0, this, [this] {
        if (std::exchange(FScrollToCaret, false))
            FSynEdit->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
    });
    FPreviewDirty = true;
    // The old file holds just the restored text: it becomes this editor's own at once, without the seconds that
    // writing a large text again would take. Were that refused, the text is written anew, and the old file
    // goes only once the text is safe in this editor's own.
    if (!QFile::rename(fileName, FRecoveryFile)) {
        const TBufferCoord caret = Buffer().CaretXY();
        FDocument.SaveRecovery(FRecoveryFile, Buffer().Text(), caret.Line, caret.Char);
        QFile::remove(fileName);
    }
    // The recovery file matches the text as it stands, so nothing is written before the next edit.
    FRecoveredRevision = FRevision;
    return true;
}

// Replaces the whole text without leaving an undo step, a change mark or a raised revision. The
// room set aside is the text, a sixth of it and 4096 bytes: 704,096 for a text of 600,000 bytes.
void TVeskEditMain::SetSourceText(const QString& text, bool modified) {
    const TVeskEditLoading loading(FLoading);
    FScrollToCaret = false;
    const QByteArray bytes = FBuffer->WithControlLineBreaks(text).toUtf8();
    // By length: the text may hold NUL characters.
    FSynEdit->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    // With room to type in: the control would otherwise copy a large text anew at the first keystrokes.
    FSynEdit->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, uintptr_t(bytes.size() + bytes.size() / 6 + 4096));
    FSynEdit->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, uintptr_t(bytes.size()), bytes.constData());
    // Otherwise Undo would take the new text out again and bring back the previous document.
    FSynEdit->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    // The caret to the start without scrolling to it: with word wrap, scrolling to a caret first wraps every
    // line of the text, which the control does bit by bit when idle instead.
    FSynEdit->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, 0);
    // Told while loading, which is no edit and marks no line as changed.
    FSynEdit->ForgetChanges();
    // Has to happen while the guard lives: a change told after it would reach SynEditChange as an
    // edit by the user.
    FSynEdit->FlushTextChange();
    SetSourceModified(modified);
}

// The control can only be told that its text is unmodified, never that it is modified. A restored
// text therefore needs the flag here, while the control starts counting its changes from this
// point.
void TVeskEditMain::SetSourceModified(bool modified) {
    FRestoredModified = modified;
    FSynEdit->setModified(false);
}

// Undoing back to the last saved text makes the control unmodified again; a restored text stays
// modified until it is saved or replaced.
bool TVeskEditMain::SourceModified() const {
    return FRestoredModified || FSynEdit->isModified();
}

QString TVeskEditMain::DocumentFolder() const {
    return FDocument.FileName().isEmpty() ? QString() : QFileInfo(FDocument.FileName()).absolutePath();
}

void TVeskEditMain::SetPreviewBase() {
    const QString folder = DocumentFolder();
    // The slash makes the folder itself the base. When a relative address is resolved, whatever
    // follows the base's last slash is replaced, so without it the folder's own name would be
    // lost.
    FMarkdownViewer->Images().SetBaseUrl(folder.isEmpty() ? QString() : folder + u'/');
}

void TVeskEditMain::NewDocument() {
    // Asked before anything is changed, so that Cancel leaves the document as it was.
    if (!ConfirmSaveChanges())
        return;
    {
        const TVeskEditLoading loading(FLoading);
        FDocument.Reset();
        SetSourceText(QString(), false);
        FMarkdownViewer->SetText(QString());
        SetPreviewBase();
        FPageControl->setCurrentIndex(0);
        FPreviewDirty = true;
        FFindText.clear();
    }
    // Only after the user has agreed to give up or has saved the old text; until then its recovery
    // file is still needed.
    DiscardRecovery();
    FSynEdit->setFocus();
    UpdateStatusBar();
}

void TVeskEditMain::OpenDocument(const QString& fileName) {
    OpenFile(fileName, false);
}

// Replaces the document by a file. With keepText the user can save or cancel but not drop the
// present text, which WMStartup uses to protect restored work. Errors from loading go to the
// caller.
void TVeskEditMain::OpenFile(const QString& fileName, bool keepText) {
    const QString path = ExpandFileName(fileName);
    if (!ConfirmSaveChanges(path, keepText))
        return;
    // Loaded before the source is touched: if this throws, the old text is still shown and its
    // recovery file still there.
    const QString text = FDocument.Load(path);
    {
        const TVeskEditLoading loading(FLoading);
        SetSourceText(text, false);
        FPageControl->setCurrentIndex(0);
        SetPreviewBase();
        FFindText.clear();
        FPreviewDirty = true;
    }
    DiscardRecovery();
    FOpenDialogFolder = DocumentFolder();
    UpdateStatusBar();
}

// True only when the text has been written. A cancelled dialog and an error both give false, the
// error after it was shown, so ConfirmSaveChanges can pass the result on as "go ahead" or "stay".
bool TVeskEditMain::SaveDocument(bool saveAs) {
    try {
        QString target = FDocument.FileName();
        if (saveAs || target.isEmpty()) {
            TVeskFileDialogSetup setup;
            setup.Title = FSaveDialogTitle;
            setup.Filters = {QStringLiteral("Markdown (*.md)")};
            // A document with a name starts the dialog in its own folder, a new one in the folder
            // of the file opened last.
            setup.Folder = target.isEmpty() ? FOpenDialogFolder : QFileInfo(target).absolutePath();
            setup.FileName = target.isEmpty() ? Text("Editor.UI", "DefaultFile", "Dokument.md") : target;
            setup.DefaultSuffix = QStringLiteral("md");
            QString chosen;
            if (!FPrompts->SaveFileName(setup, chosen))
                return false;
            target = ExpandFileName(chosen);
        }
        // Only the file this text came from can have been changed by someone else.
        if (!FDocument.FileName().isEmpty() && SameFileName(target, FDocument.FileName()) && FDocument.DiskChanged() &&
            Ask(Text("Editor.Messages", "DiskChanged",
                     "Die Datei wurde außerhalb des Editors verändert oder gelöscht. Mit dem aktuellen Editorinhalt "
                     "überschreiben?"),
                // Enter must not throw away the other program's change.
                TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, mrNo) != mrYes)
            return false;
        const QString text = Buffer().Text();
        try {
            // The first try refuses to lose characters that the file's encoding cannot hold. Only
            // after the user agrees to the loss is the same text saved again with the last
            // argument true.
            FDocument.Save(target, text, false);
        } catch (const EVeskEncodingLoss& loss) {
            if (Ask(loss.Message(), TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
                return false;
            FDocument.Save(target, text, true);
        }
        // Reached only after Save has returned without an exception. Were the recovery file
        // discarded earlier, a failed save could leave the work in memory alone.
        SetSourceModified(false);
        SetPreviewBase();
        FPreviewDirty = true;
        DiscardRecovery();
        UpdateStatusBar();
        return true;
    } catch (const std::exception& error) {
        ShowError(error);
        return false;
    }
}

// True when the caller may replace or close the document: nothing was modified, the text was
// saved, or the user chose No.
bool TVeskEditMain::ConfirmSaveChanges(const QString& opening, bool keepText) {
    if (!SourceModified())
        return true;
    const QString question = opening.isEmpty()
                                 ? Text("Editor.Messages", "SaveChanges", "Änderungen vor dem Schließen speichern?")
                                 : LanguageFormat(QStringLiteral("Editor.Messages"), QStringLiteral("SaveChangesOpen"),
                                                  QStringLiteral("Änderungen speichern, bevor \"%0:s\" geöffnet wird?"),
                                                  {TFormatArg(QFileInfo(opening).fileName())});
    // With keepText there is no No button, and the No case below refuses as well, so the text
    // cannot be dropped.
    const TMsgDlgButtons buttons = keepText ? TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbCancel}
                                            : TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel};
    switch (Ask(question, TMsgDlgType::mtConfirmation, buttons)) {
    case mrYes:
        // A save that was cancelled or failed counts as a refusal, so the document stays open.
        return SaveDocument(false);
    case mrNo:
        return !keepText;
    default:
        return false;
    }
}

// Called for each change of the text. Loading is left out, or a freshly opened file would count as
// edited and get a recovery file.
void TVeskEditMain::SynEditChange() {
    if (!FReady || FLoading)
        return;
    NarrowCompletion();
    ++FRevision;
    FPreviewDirty = true;
    // A running timer is not started again, as steady typing would otherwise put the recovery off
    // without end. The buffer is asked for now so that it can be ready by the first tick.
    if (!FRecoveryTimer.isActive()) {
        FRecoveryTimer.start();
        FRecoveryWriter->PrepareBuffer(FSynEdit->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    }
    UpdateStatusBar();
}

void TVeskEditMain::SynEditStatusChange() {
    UpdateStatusBar();
}

void TVeskEditMain::RecoveryTimerTimer() {
    if (!FReady || FLoading)
        return;
    // The user may have undone everything back to the saved text. The recovery file would then
    // offer changes that no longer exist, so it is removed.
    if (!SourceModified()) {
        DiscardRecovery();
        return;
    }
    // Nothing has changed since the last copy was handed over, so the same text is not written
    // twice.
    if (FRecoveredRevision == FRevision)
        return;
    // Only the copy of the text is made here; it is encoded and written off this thread.
    const TBufferCoord caret = Buffer().CaretXY();
    TVeskRecoveryData fields = FDocument.RecoveryFields();
    fields.Line = caret.Line;
    fields.Column = caret.Char;
    QByteArray bytes = FRecoveryWriter->TakeBuffer();
    CopyControlText(*FSynEdit, bytes);
    FRecoveryWriter->Write(FRecoveryFile, std::move(fields), std::move(bytes));
    // Set when the copy is handed over, not when it is on disk. If the write fails, the callback
    // made in FormCreate sets it to -1, and a later tick writes the text again.
    FRecoveredRevision = FRevision;
}

// Treats the present text as needing no recovery and stops the timer until the next edit. A file
// that cannot be removed is only logged, since the save, open or close that led here has already
// gone through.
void TVeskEditMain::DiscardRecovery() {
    FRecoveredRevision = FRevision;
    FRecoveryTimer.stop();
    if (FRecoveryWriter && !FRecoveryWriter->Discard(FRecoveryFile))
        Log("recovery file could not be removed.");
}

void TVeskEditMain::closeEvent(QCloseEvent* event) {
    // A second close request can arrive while a question is open, as dialogs run their own event
    // loop. It is refused, so that the question is not asked twice.
    if (FBusy) {
        event->ignore();
        return;
    }
    bool canClose = true;
    {
        const TVeskBusyGuard busy(FBusy, [this] { ActionUpdate(); });
        try {
            // A window that never became ready has no work to ask about. Once the user agrees to
            // close, with or without saving, the recovery file goes too, so that the next start
            // does not offer text already dealt with.
            canClose = !FReady || ConfirmSaveChanges();
            if (canClose)
                DiscardRecovery();
        } catch (const std::exception& error) {
            ShowError(error);
            // After an error the window stays open, as the text may not have been saved.
            canClose = false;
        }
    }
    if (canClose)
        event->accept();
    else
        event->ignore();
}

// Missing keys give the defaults stated here. The section and key names have to match those in
// SaveSettings.
void TVeskEditMain::LoadSettings() {
    TVeskSettingsStore settings(FSettingsFolder, TVeskSettingsStore::TMode::Load);
    const TIniFile& ini = settings.Ini();
    settings.SelectLanguage();
    FDark = ini.ReadBool(EditorSection, QStringLiteral("Dark"), false);
    FSynEdit->setWrapMode(ini.ReadBool(EditorSection, QStringLiteral("WordWrap"), true) ? QsciScintilla::WrapWord
                                                                                        : QsciScintilla::WrapNone);
    FGutterVisible = ini.ReadBool(EditorSection, QStringLiteral("LineNumbers"), true);
    FSourceFont = QFont(ini.ReadString(EditorSection, QStringLiteral("FontName"), DefaultFontName),
                        ClampedFontSize(ini.ReadInteger(EditorSection, QStringLiteral("FontSize"), DefaultFontSize)));
    // Also lays out the gutter, so the choice of line numbers has to be read before it.
    ApplySourceFont();
    FMarkdownViewer->Images().SetAllowRemote(ini.ReadBool(EditorSection, QStringLiteral("RemoteImages"), false));
    if (!settings.LoadTheme(*FTheme).isEmpty())
        Log("viewer theme could not be read.");
    // Replaces the centred position that the constructor chose.
    settings.RestorePlacement(this, PlacementSection);
}

// Called when the language changes and when the window is destroyed. It can throw; FormDestroy
// catches that.
void TVeskEditMain::SaveSettings() {
    TVeskSettingsStore settings(FSettingsFolder, TVeskSettingsStore::TMode::Save);
    TIniFile& ini = settings.Ini();
    settings.WriteLanguage();
    ini.WriteBool(EditorSection, QStringLiteral("Dark"), FDark);
    // Only wrapping or not is stored: LoadSettings turns true into wrapping at words.
    ini.WriteBool(EditorSection, QStringLiteral("WordWrap"), FSynEdit->wrapMode() != QsciScintilla::WrapNone);
    ini.WriteBool(EditorSection, QStringLiteral("LineNumbers"), FGutterVisible);
    ini.WriteString(EditorSection, QStringLiteral("FontName"), FSourceFont.family());
    ini.WriteInteger(EditorSection, QStringLiteral("FontSize"), FSourceFont.pointSize());
    ini.WriteBool(EditorSection, QStringLiteral("RemoteImages"), FMarkdownViewer->Images().AllowRemote());
    settings.SavePlacement(this, PlacementSection);
    settings.UpdateFile();
}

void TVeskEditMain::ApplyTheme() {
    auto theme = std::make_unique<TMarkdownTheme>(FDark ? TMarkdownTheme::CreateDark() : TMarkdownTheme::CreateLight());
    // The new theme starts with the built-in typography, so that of the old one is carried over.
    // Without this a switch between light and dark would lose what LoadSettings had read.
    CopyThemeTypography(*FTheme, *theme);
    // The preview moves to the new theme before the old one is freed.
    FMarkdownViewer->SetTheme(theme.get());
    FTheme = std::move(theme);

    ApplyLook(FDark, FActions->Actions());
    const TSourceColours& colours = FDark ? DarkColours : LightColours;
    const QColor background = QColor::fromRgba(colours.Background);
    const QColor text = QColor::fromRgba(colours.Text);
    const QColor gutter = QColor::fromRgba(colours.Gutter);
    // Maps the attributes to the few source colours: what steps back, such as quotes, deleted text
    // and comments, takes the gutter's grey, and code and attribute values share a colour.
    const std::pair<TAttribute, uint32_t> attributes[] = {
        {TextAttri, colours.Text},
        {SpaceAttri, colours.Text},
        {BlockQuoteAttri, colours.Gutter},
        {DeleteAttri, colours.Gutter},
        {HtmlCommentAttri, colours.Gutter},
        {HeadingAttri, colours.Heading},
        {HtmlAttrNameAttri, colours.Heading},
        {CodeAttri, colours.Code},
        {HtmlAttrValueAttri, colours.Code},
        {LinkAttri, colours.Link},
        {ListAttri, colours.Link},
        {EntityReferenceAttri, colours.Link},
        {EmphasisAttri, colours.Emphasis},
        {HtmlTagAttri, colours.Emphasis},
    };
    for (const auto& [attribute, colour] : attributes)
        FSynMarkdownSyn->SetAttributeColor(attribute, QColor::fromRgba(colour));
    FSynMarkdownSyn->SetBackground(background);
    FSynEdit->setPaper(background);
    FSynEdit->setColor(text);
    // The control's caret is black: on the dark background it takes the text's colour.
    FSynEdit->setCaretForegroundColor(text);
    FSynEdit->setMarginsBackgroundColor(background);
    FSynEdit->setMarginsForegroundColor(gutter);
    FSynEdit->setMarkerBackgroundColor(gutter, TVeskSourceEdit::ChangeMarker);
    // The panels fill their own background, as set up in the constructor, so the colour shows
    // wherever the controls leave room.
    for (QWidget* panel : {FCodePanel, FViewPanel}) {
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, background);
        panel->setPalette(palette);
    }
}

// The answer is kept in a flag, because ActionUpdate runs on every tick of its timer and asking
// the clipboard each time would be slow. The clipboard may have no data object at all.
void TVeskEditMain::ClipboardChanged() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    FClipboardHasText = data && data->hasText();
    ActionUpdate();
}

bool TVeskEditMain::EditorPageActive() const {
    return FPageControl->currentIndex() == 0;
}

QString TVeskEditMain::StatusPanelText(int panel) const {
    return FStatusPanels[size_t(panel)]->text();
}

void TVeskEditMain::UpdateStatusBar() {
    // Comes before the check of FReady, so the actions are also brought up to date while the
    // window is being set up.
    ActionUpdate();
    if (!FReady)
        return;
    const QString name = FDocument.FileName().isEmpty() ? Text("Editor.UI", "Untitled", "Unbenannt")
                                                        : QFileInfo(FDocument.FileName()).fileName();
    const bool modified = SourceModified();
    setWindowTitle(name + (modified ? QStringLiteral(" *") : QString()) + QStringLiteral(" – Quorvel.Vesk Editor"));
    const TBufferCoord caret = Buffer().CaretXY();
    FStatusPanels[0]->setText(LanguageFormat(QStringLiteral("Editor.UI"), QStringLiteral("Position"),
                                             QStringLiteral("Zeile %0:d, Spalte %1:d"),
                                             {TFormatArg(caret.Line), TFormatArg(caret.Char)}));
    QString state;
    // The panel has room for one state, and a recording goes before "modified"; the star in the
    // title still shows unsaved changes then.
    if (MacroRecording())
        state = Text("Editor.UI", "Recording", "Makroaufnahme");
    else if (modified)
        state = Text("Editor.UI", "Modified", "Geändert");
    FStatusPanels[1]->setText(state);
    // Both come from the document, as they describe the file and not the UTF-8 text with LF that
    // the control holds.
    FStatusPanels[2]->setText(EncodingName(FDocument.TextFormat().Encoding));
    FStatusPanels[3]->setText(LineEndingName(FDocument.TextFormat().LineEnding));
}

// A new choice is stored at once and not only when the window closes. The status bar is filled
// again because its texts are translated too.
void TVeskEditMain::ShowLanguageDialog() {
    if (!RunLanguageCommand(*FPrompts))
        return;
    LocalizeUI();
    SaveSettings();
    UpdateStatusBar();
}

int TVeskEditMain::Ask(const QString& message, TMsgDlgType type, const TMsgDlgButtons& buttons, int defaultResult) {
    return FPrompts->MessageDlg(message, type, buttons, defaultResult);
}

void TVeskEditMain::ShowError(const std::exception& error) {
    ShowErrorMessage(*FPrompts, error);
}

} // namespace Vesk
