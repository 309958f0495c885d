// The window's actions: their table, menus and bars, captions, enabling rules and handlers.
#include "app/common/document/busy_guard.h"
#include "app/common/document/tools_commands.h"
#include "app/common/files/errors.h"
#include "app/common/ui/action_table.h"
#include "app/common/update/update_form.h"
#include "app/editor/commands/editor_commands.h"
#include "app/editor/commands/macro_file.h"
#include "app/editor/window/edit_main.h"
#include "app/editor/window/edit_main_private.h"
#include "app/editor/window/macro_recorder.h"
#include "app/editor/window/source_edit.h"
#include "lumora/viewer/control/markdown_viewer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <optional>

namespace Vesk {

namespace {

// Categories of the actions; the enabling rules treat Format as one.
enum TActionCategory { catFile, catEdit, catSearch, catFormat, catView, catOutput, catTools, catMacro };

// Where actions show: the seven menus of the main menu, the Format sub-menu of the tool bar, the tool bar's
// buttons and the source's context menu.
enum TActionContainer {
    // The first seven values run in the order of the main menu, since CreateMenus reaches them as
    // MenuFile + i (0 gives MenuFile, 6 gives MenuMacro). A new main menu has to go in before
    // MenuFormat and at the same place in MenuTexts.
    MenuFile = 1,
    MenuEdit,
    MenuSearch,
    MenuView,
    MenuOutput,
    MenuTools,
    MenuMacro,
    MenuFormat,
    ToolButtons,
    ContextMenu
};

// Key looks the text up in the "Editor.Menus" section, and Caption is the German text handed along
// with it. LocalizeUI reads the table by index, so the order of the entries matters and entry 7
// has to stay the Format sub-menu.
struct TMenuText {
    const char* Key;
    const char* Caption;
};
// The main menu's menus in order, then the Format sub-menu.
constexpr TMenuText MenuTexts[] = {
    {"File", "&Datei"},     {"Edit", "&Bearbeiten"}, {"Search", "&Suchen"}, {"View", "&Ansicht"},
    {"Output", "&Ausgabe"}, {"Tools", "&Werkzeuge"}, {"Macro", "&Makros"},  {"Format", "&Markdown"},
};

} // namespace

// Collects a table row and a handler for each action, builds FActions from the rows and then files
// the handlers under the finished QAction pointers. It has to run before CreateMenus and
// LocalizeUI, because both use FActions and the action fields without a check.
void TVeskEditMain::CreateActions() {
    const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };
    const auto ctrlShift = [](Qt::Key key) { return QKeySequence(Qt::CTRL | Qt::SHIFT | key); };
    using S = QStyle;
    // Rows and handlers grow in step: entry i of one belongs to entry i of the other. The loop at
    // the end relies on this, so both are filled through add alone.
    std::vector<TActionRow> rows;
    std::vector<std::function<void()>> handlers;
    // Every row runs through ActionExecute, which looks its handler up; each row: field, name, shortcut,
    // glyph, German caption, category, flags, places.
    const auto add = [&](QAction** field, const char* name, QKeySequence shortcut, const char* icon,
                         S::StandardPixmap fallback, const char* caption, int category, unsigned flags,
                         std::vector<TActionPlace> places, std::function<void()> handler) {
        // The name goes in twice, as the row's name and as the key of its text. The row's callback
        // passes the QAction to ActionExecute rather than calling the handler, so the busy check,
        // error handling and macro recording apply to each action alike.
        rows.push_back({field, name, shortcut, icon, fallback, name, caption, nullptr, category, flags,
                        std::move(places), [this](QAction* action) { ActionExecute(action); }});
        handlers.push_back(std::move(handler));
    };
    // Wraps a text command as a handler. The command is captured by value because the handler
    // outlives this call, and Buffer() is asked for when the action runs, not when the table is
    // built.
    const auto format = [this](const std::function<void(IEditBuffer&)>& command) {
        return [this, command] { command(Buffer()); };
    };
    // SP_CustomBase is where custom pixmap values begin and names no standard icon, so it serves
    // as the mark for "no fallback glyph".
    const S::StandardPixmap none = S::SP_CustomBase;
    const unsigned check = ActionCheckable;

    // clang-format off
    add(&acNew, "acNew", ctrl(Qt::Key_N), "document-new", S::SP_FileIcon, "&Neu", catFile, 0,
        {{MenuFile, 0, 1}}, [this] { NewDocument(); });
    add(&acOpen, "acOpen", ctrl(Qt::Key_O), "document-open", S::SP_DialogOpenButton, "Ö&ffnen …", catFile, 0,
        {{MenuFile, 0, 2}}, [this] { OpenWithDialog(); });
    // The list of places is empty, so neither the menus nor the tool bar are given this action. It
    // still has its row, its shortcut and its own enabling rule.
    add(&acSave, "acSave", ctrl(Qt::Key_S), "document-save", S::SP_DialogSaveButton, "&Speichern", catFile, 0,
        {}, [this] { SaveDocument(false); });
    add(&acSaveAs, "acSaveAs", ctrlShift(Qt::Key_S), "document-save-as", S::SP_DialogSaveButton,
        "Speichern &unter …", catFile, 0, {{MenuFile, 0, 3}}, [this] { SaveDocument(true); });
    add(&acClose, "acClose", ctrl(Qt::Key_W), "window-close", S::SP_DialogCloseButton, "&Schließen", catFile, 0,
        {{MenuFile, 1, 1}}, [this] { close(); });
    add(&acExit, "acExit", QKeySequence(Qt::ALT | Qt::Key_F4), "application-exit", S::SP_DialogCloseButton,
        "&Beenden", catFile, 0, {{MenuFile, 1, 2}}, [this] { close(); });

    // A place names the container, then a group and a position within it. One action can have
    // several places: Undo stands first in the first group of the Edit menu, the tool bar and the
    // context menu, and all three share one QAction and one enabled state.
    add(&acUndo, "acUndo", ctrl(Qt::Key_Z), "edit-undo", S::SP_ArrowBack, "&Rückgängig", catEdit, 0,
        {{MenuEdit, 0, 1}, {ToolButtons, 0, 1}, {ContextMenu, 0, 1}}, [this] { FSynEdit->undo(); });
    add(&acRedo, "acRedo", ctrl(Qt::Key_Y), "edit-redo", S::SP_ArrowForward, "&Wiederholen", catEdit, 0,
        {{MenuEdit, 0, 2}, {ToolButtons, 0, 2}, {ContextMenu, 0, 2}}, [this] { FSynEdit->redo(); });
    add(&acCut, "acCut", ctrl(Qt::Key_X), "edit-cut", none, "&Ausschneiden", catEdit, 0,
        {{MenuEdit, 1, 1}, {ContextMenu, 1, 1}}, [this] { FSynEdit->cut(); });
    add(&acCopy, "acCopy", ctrl(Qt::Key_C), "edit-copy", none, "&Kopieren", catEdit, 0,
        {{MenuEdit, 1, 2}, {ContextMenu, 1, 2}}, [this] {
            // Each page has a selection of its own, so the visible page decides whose text is
            // copied. ActionEnabled makes the same distinction for this action, and the two have
            // to stay in step.
            if (EditorPageActive())
                FSynEdit->copy();
            else
                FMarkdownViewer->CopySelectionToClipboard();
        });
    add(&acPaste, "acPaste", ctrl(Qt::Key_V), "edit-paste", none, "&Einfügen", catEdit, 0,
        {{MenuEdit, 1, 3}, {ContextMenu, 1, 3}}, [this] { FSynEdit->paste(); });
    add(&acSelectAll, "acSelectAll", ctrl(Qt::Key_A), "edit-select-all", none, "Alles &markieren", catEdit, 0,
        {{MenuEdit, 2, 1}, {ContextMenu, 1, 4}}, [this] {
            // No rule in ActionEnabled names this action, so it is available on both pages and has
            // to serve both here.
            if (EditorPageActive())
                FSynEdit->selectAll();
            else
                FMarkdownViewer->SelectAll();
        });

    add(&acFind, "acFind", ctrl(Qt::Key_F), "edit-find", S::SP_FileDialogContentsView, "&Suchen …", catSearch, 0,
        {{MenuSearch, 0, 1}}, [this] { ShowFindDialog(false); });
    add(&acFindNext, "acFindNext", QKeySequence(Qt::Key_F3), nullptr, none, "&Weitersuchen", catSearch, 0,
        {{MenuSearch, 0, 2}}, [this] { FindNextMatch(false, false, false); });
    // Differs from acFindNext in the first argument alone, which turns the direction round. Both
    // are disabled while FFindText is empty, so the handlers run with a text to look for.
    add(&acFindPrevious, "acFindPrevious", QKeySequence(Qt::SHIFT | Qt::Key_F3), nullptr, none,
        "&Rückwärts suchen", catSearch, 0, {{MenuSearch, 0, 3}}, [this] { FindNextMatch(true, false, false); });
    add(&acReplace, "acReplace", ctrl(Qt::Key_H), "edit-find-replace", none, "&Ersetzen …", catSearch, 0,
        {{MenuSearch, 0, 4}}, [this] { ShowFindDialog(true); });

    // The opening and closing marker are passed separately although they are equal for bold,
    // italic and strikethrough. The tool bar positions of group 1 are spread over this block: rule
    // 1, bold 2, italic 3, quote 4, paragraph 5, link 6, table 7.
    add(&acBold, "acBold", ctrl(Qt::Key_B), "format-text-bold", none, "&Fett", catFormat, 0,
        {{MenuFormat, 0, 1}, {ToolButtons, 1, 2}, {ContextMenu, 2, 1}},
        format([](IEditBuffer& b) { ToggleInlineMarkup(b, QStringLiteral("**"), QStringLiteral("**")); }));
    add(&acItalic, "acItalic", ctrl(Qt::Key_I), "format-text-italic", none, "&Kursiv", catFormat, 0,
        {{MenuFormat, 0, 2}, {ToolButtons, 1, 3}, {ContextMenu, 2, 2}},
        format([](IEditBuffer& b) { ToggleInlineMarkup(b, QStringLiteral("*"), QStringLiteral("*")); }));
    add(&acStrikeThrough, "acStrikeThrough", {}, "format-text-strikethrough", none, "&Durchgestrichen", catFormat,
        0, {{MenuFormat, 0, 3}},
        format([](IEditBuffer& b) { ToggleInlineMarkup(b, QStringLiteral("~~"), QStringLiteral("~~")); }));
    add(&acInlineCode, "acInlineCode", {}, nullptr, none, "&Inline-Code", catFormat, 0,
        {{MenuFormat, 0, 4}}, format([](IEditBuffer& b) { ToggleInlineCode(b); }));
    static const char* const headingNames[] = {"acHeading1", "acHeading2", "acHeading3",
                                               "acHeading4", "acHeading5", "acHeading6"};
    static const char* const headingCaptions[] = {"Überschrift 1", "Überschrift 2", "Überschrift 3",
                                                  "Überschrift 4", "Überschrift 5", "Überschrift 6"};
    // One pass per heading level. Level 3, for example, fills acHeading[2] with the name
    // "acHeading3", the shortcut Ctrl+Shift+3 and position 3 in group 1 of the Format menu.
    for (int level = 1; level <= 6; ++level) {
        const char* name = headingNames[level - 1];
        // The level is the tenth character of the name.
        const QChar digit = QLatin1Char(name[9]);
        // For "acHeading3" the character at index 9 is '3', so the handler sets level 3. A name
        // without a digit there would fall back to level 1. The value is captured by copy, since
        // the loop variable is gone when the handler runs.
        const int named = digit.isDigit() ? digit.digitValue() : 1;
        add(&acHeading[size_t(level - 1)], name, ctrlShift(Qt::Key(Qt::Key_0 + level)), nullptr, none,
            headingCaptions[level - 1], catFormat, 0, {{MenuFormat, 1, level}},
            format([named](IEditBuffer& b) { SetHeadingLevel(b, named); }));
    }
    add(&acQuote, "acQuote", {}, nullptr, none, "&Zitat", catFormat, 0,
        {{MenuFormat, 2, 1}, {ToolButtons, 1, 4}},
        format([](IEditBuffer& b) { ToggleLinePrefix(b, QStringLiteral("> ")); }));
    add(&acBulletList, "acBulletList", {}, nullptr, none, "&Aufzählung", catFormat, 0,
        {{MenuFormat, 2, 2}}, format([](IEditBuffer& b) { ToggleLinePrefix(b, QStringLiteral("- ")); }));
    add(&acNumberedList, "acNumberedList", {}, nullptr, none, "&Nummerierung", catFormat, 0,
        {{MenuFormat, 2, 3}}, format([](IEditBuffer& b) { ToggleLinePrefix(b, QStringLiteral("1. ")); }));
    add(&acTaskList, "acTaskList", {}, nullptr, none, "A&ufgabenliste", catFormat, 0,
        {{MenuFormat, 2, 4}}, format([](IEditBuffer& b) { ToggleLinePrefix(b, QStringLiteral("- [ ] ")); }));
    // Uses the heading command with level 0, which lies below the six heading levels and stands
    // for a plain paragraph.
    add(&acParagraph, "acParagraph", {}, nullptr, none, "Normaler Absatz", catFormat, 0,
        {{MenuFormat, 2, 5}, {ToolButtons, 1, 5}}, format([](IEditBuffer& b) { SetHeadingLevel(b, 0); }));
    // Indenting goes through the control's own line functions instead of an IEditBuffer command,
    // hence a plain lambda rather than format. The category is still catFormat, so the action
    // follows the same enabling rule and gives the focus back to the source.
    add(&acIndent, "acIndent", {}, "format-indent-more", none, "Einrücken", catFormat, 0,
        {{MenuFormat, 3, 1}}, [this] { IndentSelectedLines(true); });
    add(&acOutdent, "acOutdent", {}, "format-indent-less", none, "Ausrücken", catFormat, 0,
        {{MenuFormat, 3, 2}}, [this] { IndentSelectedLines(false); });
    // This handler and those for image, table and code block first ask the user for something. A
    // cancelled question leaves the text as it was.
    add(&acLink, "acLink", ctrl(Qt::Key_K), "insert-link", none, "&Link einfügen …", catFormat, 0,
        {{MenuFormat, 4, 1}, {ToolButtons, 1, 6}, {ContextMenu, 2, 3}}, [this] { InsertLink(); });
    add(&acImage, "acImage", {}, "insert-image", none, "&Bild einfügen …", catFormat, 0,
        {{MenuFormat, 4, 2}}, [this] { InsertImage(); });
    add(&acTable, "acTable", {}, "insert-table", none, "&Tabelle einfügen …", catFormat, 0,
        {{MenuFormat, 4, 3}, {ToolButtons, 1, 7}, {ContextMenu, 2, 4}}, [this] { InsertTable(); });
    add(&acCodeBlock, "acCodeBlock", {}, nullptr, none, "&Codeblock …", catFormat, 0,
        {{MenuFormat, 4, 4}}, [this] { InsertCodeBlock(); });
    add(&acHorizontalRule, "acHorizontalRule", {}, nullptr, none, "Trennlinie", catFormat, 0,
        {{MenuFormat, 4, 5}, {ToolButtons, 1, 1}}, format([](IEditBuffer& b) { InsertHorizontalRule(b); }));

    add(&acShowMarkdown, "acShowMarkdown", ctrl(Qt::Key_1), nullptr, none, "&Markdown", catView, check,
        {{MenuView, 0, 1}}, [this] {
            // Page 0 is the Markdown source and page 1 the preview, the same numbering LocalizeUI
            // uses for the tab captions.
            FPageControl->setCurrentIndex(0);
            FSynEdit->setFocus();
        });
    // When the preview is already showing, setting the same tab index again would cause no change
    // signal and so no refresh. That case therefore calls RefreshPreview directly, which makes
    // Ctrl+2 a way to reload the preview.
    add(&acShowPreview, "acShowPreview", ctrl(Qt::Key_2), nullptr, none, "&Ansicht", catView, check,
        {{MenuView, 0, 2}}, [this] {
            // Changing the tab refreshes the preview (and reports a failure) itself.
            if (EditorPageActive())
                FPageControl->setCurrentIndex(1);
            else
                RefreshPreview();
        });
    // Any wrap mode other than WrapNone counts as switched on, so a second call always ends at
    // WrapNone. ActionUpdate derives the check mark by the same test.
    add(&acWordWrap, "acWordWrap", {}, nullptr, none, "Zeilenumbruch", catView, check, {{MenuView, 1, 1}}, [this] {
        FSynEdit->setWrapMode(FSynEdit->wrapMode() == QsciScintilla::WrapNone ? QsciScintilla::WrapWord
                                                                             : QsciScintilla::WrapNone);
    });
    // The field is the state and ApplyGutter carries it over to the control. The handler leaves
    // the check mark alone, since ActionUpdate sets it from FGutterVisible; acDark works the same
    // way with FDark.
    add(&acLineNumbers, "acLineNumbers", {}, nullptr, none, "Zeilennummern", catView, check,
        {{MenuView, 1, 2}}, [this] {
            FGutterVisible = !FGutterVisible;
            ApplyGutter();
        });
    add(&acDark, "acDark", {}, nullptr, none, "Dunkle Ansicht", catView, check, {{MenuView, 1, 3}}, [this] {
        FDark = !FDark;
        ApplyTheme();
    });
    add(&acRemoteImages, "acRemoteImages", {}, nullptr, none, "Internetbilder laden", catView, check,
        {{MenuView, 1, 4}}, [this] { ToggleRemoteImages(); });
    // The argument is the zoom step: 1 enlarges, -1 reduces and 0 resets.
    add(&acZoomIn, "acZoomIn", {}, "zoom-in", none, "Schrift vergrößern", catView, 0, {{MenuView, 2, 1}},
        [this] { ZoomSource(1); });
    add(&acZoomOut, "acZoomOut", {}, "zoom-out", none, "Schrift verkleinern", catView, 0, {{MenuView, 2, 2}},
        [this] { ZoomSource(-1); });
    add(&acZoomReset, "acZoomReset", {}, "zoom-original", none, "Schriftgröße zurücksetzen", catView, 0,
        {{MenuView, 2, 3}}, [this] { ZoomSource(0); });

    // Formatted copy, PDF, HTML and print share ExportDocument and differ in the output kind.
    // Copying as plain text has a path of its own.
    add(&acCopyFormatted, "acCopyFormatted", {}, nullptr, none, "Dokument formatiert kopieren", catOutput, 0,
        {{MenuOutput, 0, 1}}, [this] { ExportDocument(TVeskOutputKind::FormattedCopy); });
    add(&acCopyText, "acCopyText", {}, nullptr, none, "Dokument als Text kopieren", catOutput, 0,
        {{MenuOutput, 0, 2}}, [this] { CopyPlainText(); });
    add(&acExportPDF, "acExportPDF", {}, nullptr, none, "Als PDF exportieren …", catOutput, 0,
        {{MenuOutput, 1, 1}}, [this] { ExportDocument(TVeskOutputKind::Pdf); });
    add(&acExportHTML, "acExportHTML", {}, nullptr, none, "Als HTML exportieren …", catOutput, 0,
        {{MenuOutput, 1, 2}}, [this] { ExportDocument(TVeskOutputKind::Html); });
    add(&acPrint, "acPrint", ctrl(Qt::Key_P), "document-print", none, "Dokument drucken …", catOutput, 0,
        {{MenuOutput, 2, 1}}, [this] { ExportDocument(TVeskOutputKind::Print); });

    add(&acComplete, "acComplete", ctrl(Qt::Key_Space), nullptr, none, "Vorschläge", catTools, 0,
        {{MenuTools, 0, 1}, {ContextMenu, 3, 1}}, [this] { ShowCompletion(); });
    add(&acSnippets, "acSnippets", ctrl(Qt::Key_J), nullptr, none, "Textbausteine", catTools, 0,
        {{MenuTools, 0, 2}, {ContextMenu, 3, 2}}, [this] { ExpandSnippetAtCaret(); });
    add(&acSettings, "acSettings", {}, "preferences-desktop-font", none, "Editorschrift …", catTools, 0,
        {{MenuTools, 0, 3}}, [this] { ChooseSourceFont(); });
    add(&acLanguage, "acLanguage", {}, "preferences-desktop-locale", none, "Sprache …", catTools, 0,
        {{MenuTools, 0, 4}}, [this] { ShowLanguageDialog(); });
    // The Tools commands give these two their texts.
    add(&acUpdate, "acUpdate", {}, nullptr, none, nullptr, catTools, 0, {{MenuTools, 1, 1}}, {});
    // Like acUpdate, this row has neither caption nor handler. The null caption makes the loop
    // below clear its key, and ActionExecute sends both actions to ToolsActionExecute before it
    // looks for a handler.
    add(&acSpenden, "acSpenden", {}, nullptr, none, nullptr, catTools, 0, {{MenuTools, 1, 2}}, {});

    // Checkable so that the menu shows a running recording, but not a switch: while recording,
    // ActionEnabled turns this action off and acMacroStop on.
    add(&acMacroRecord, "acMacroRecord", {}, "media-record", none, "Aufnahme starten", catMacro, check,
        {{MenuMacro, 0, 1}}, [this] { MacroRecord(); });
    add(&acMacroStop, "acMacroStop", {}, "media-playback-stop", none, "Aufnahme beenden", catMacro, 0,
        {{MenuMacro, 0, 2}}, [this] { MacroStop(); });
    add(&acMacroPlay, "acMacroPlay", {}, "media-playback-start", none, "Makro ausführen", catMacro, 0,
        {{MenuMacro, 0, 3}}, [this] { MacroPlay(); });
    add(&acMacroLoad, "acMacroLoad", {}, nullptr, none, "Makro laden …", catMacro, 0,
        {{MenuMacro, 1, 1}}, [this] { LoadSaveMacro(false); });
    add(&acMacroSave, "acMacroSave", {}, nullptr, none, "Makro speichern …", catMacro, 0,
        {{MenuMacro, 1, 2}}, [this] { LoadSaveMacro(true); });
    // clang-format on

    // The Tools actions keep their own keys: their texts come from the Tools commands.
    for (TActionRow& row : rows)
        if (!row.Caption)
            row.Key = nullptr;
    // The rows move into the table here, so code below has to read them through FActions->Rows().
    // "Editor.Actions" is the section under which the captions are looked up by their key.
    FActions = std::make_unique<TActionTable>(this, std::move(rows), QStringLiteral("Editor.Actions"), QString());
    for (size_t i = 0; i < handlers.size(); ++i)
        FHandlers.insert(FActions->Actions()[qsizetype(i)], std::move(handlers[i]));
}

// Fills the menus, the tool bar and the context menu from the places in the action table.
// FActions, FEditorTools and FPopupMenu have to exist by now. The menus start with empty titles,
// which LocalizeUI supplies.
void TVeskEditMain::CreateMenus() {
    for (size_t i = 0; i < FMainMenus.size(); ++i) {
        FMainMenus[i] = menuBar()->addMenu(QString());
        // The menu index is turned into a container value: i = 0 fills MenuFile (1) and i = 6
        // fills MenuMacro (7).
        FActions->FillMenu(FMainMenus[i], MenuFile + int(i));
    }
    FFormatMenu = new QMenu(this);
    FActions->FillMenu(FFormatMenu, MenuFormat);
    // The button and its separator are added before FillToolBar so that the Format menu comes
    // ahead of the single buttons.
    FFormatButton = new QToolButton(FEditorTools);
    FFormatButton->setMenu(FFormatMenu);
    // The button has no action of its own, so a click opens the menu at once instead of waiting
    // for a long press.
    FFormatButton->setPopupMode(QToolButton::InstantPopup);
    FFormatButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FEditorTools->addWidget(FFormatButton);
    FEditorTools->addSeparator();
    FActions->FillToolBar(FEditorTools, ToolButtons);
    FActions->FillMenu(FPopupMenu, ContextMenu);
    // Selection, undo state and the like may have changed since the last update, so enabled states
    // and check marks are worked out again just before a menu opens.
    connect(FFormatMenu, &QMenu::aboutToShow, this, [this] { ActionUpdate(); });
    for (QMenu* menu : FMainMenus)
        connect(menu, &QMenu::aboutToShow, this, [this] { ActionUpdate(); });
}

// Sets every caption of the window that depends on the language. It needs CreateActions and
// CreateMenus to have run and can be repeated, since it overwrites texts and creates nothing.
void TVeskEditMain::LocalizeUI() {
    FActions->Localize();
    // acUpdate and acSpenden have no key in the action table, so their texts are set separately
    // from the Tools commands.
    Quorvel::LocalizeToolsActions(acUpdate, acSpenden);
    for (size_t i = 0; i < FMainMenus.size(); ++i)
        FMainMenus[i]->setTitle(Text("Editor.Menus", MenuTexts[i].Key, MenuTexts[i].Caption));
    // Entry 7 follows the seven main menus. The tool button then takes over the finished title, so
    // the two cannot differ.
    FFormatMenu->setTitle(Text("Editor.Menus", MenuTexts[7].Key, MenuTexts[7].Caption));
    FFormatButton->setText(FFormatMenu->title());
    FPageControl->setTabText(0, Text("Editor.UI", "Markdown", "Markdown"));
    FPageControl->setTabText(1, Text("Editor.UI", "Preview", "Ansicht"));
    // The dialog titles are derived from the action captions, so this has to come after
    // FActions->Localize(). Otherwise they would keep the previous language.
    FOpenDialogTitle = WithoutAccelerators(acOpen->text());
    FSaveDialogTitle = WithoutAccelerators(acSaveAs->text());
}

QAction* TVeskEditMain::FindAction(const QString& name) const {
    return FActions->FindAction(name);
}

// Without a recorder the answer is false, so this may be asked before one exists.
bool TVeskEditMain::MacroRecording() const {
    return FMacroRecorder && FMacroRecorder->Recording();
}

// Decides for one row whether its action can be used now. Special cases return early and whatever
// is left falls through to true, so a new action is enabled on both pages unless it gets a rule
// here or belongs to catFormat.
bool TVeskEditMain::ActionEnabled(const TActionRow& row) const {
    if (!FReady || FBusy)
        return false;
    // Changing the text requires that the source page is showing and is not read-only. On the
    // preview page this switches off all commands that would alter text the user cannot see.
    const bool editable = EditorPageActive() && !FSynEdit->isReadOnly();
    // Field points to the window's member, which holds the QAction once the table is built. That
    // allows the comparisons with acUndo and the others below.
    const QAction* action = *row.Field;
    if (row.Group == catFormat)
        return editable;
    if (action == acUndo)
        return editable && FSynEdit->isUndoAvailable();
    if (action == acRedo)
        return editable && FSynEdit->isRedoAvailable();
    if (action == acCut)
        return editable && FSynEdit->hasSelectedText();
    if (action == acCopy)
        return EditorPageActive() ? FSynEdit->hasSelectedText() : FMarkdownViewer->HasSelectedText();
    // Uses the remembered clipboard state rather than asking the clipboard, as this rule is
    // evaluated on every update.
    if (action == acPaste)
        return editable && FClipboardHasText;
    if (action == acComplete || action == acSnippets || action == acReplace)
        return editable;
    if (action == acFindNext || action == acFindPrevious)
        return !FFindText.isEmpty();
    // A document without a file name can be saved even when unchanged, so a new, empty document
    // can be given a file.
    if (action == acSave)
        return SourceModified() || FDocument.FileName().isEmpty();
    const bool recording = MacroRecording();
    if (action == acMacroRecord)
        return editable && !recording;
    if (action == acMacroStop)
        return recording;
    // Playing needs an editable source and at least one recorded event, and is barred while
    // recording. Saving has the same conditions except for the editable source, so it also works
    // from the preview page.
    if (action == acMacroPlay)
        return editable && !recording && !FMacroRecorder->Events().empty();
    if (action == acMacroSave)
        return !recording && !FMacroRecorder->Events().empty();
    if (action == acMacroLoad)
        return !recording;
    return true;
}

// Brings enabled states and check marks into line with the actual state of the window. It may be
// called before CreateActions and then does nothing.
void TVeskEditMain::ActionUpdate() {
    if (!FActions)
        return;
    FActions->UpdateEnabled([this](const TActionRow& row) { return ActionEnabled(row); });
    // The check marks are read from the control, the viewer and the fields, not from the last
    // click. This matters because Qt flips a checkable action by itself when it is triggered, even
    // if the handler then changes nothing.
    acWordWrap->setChecked(FSynEdit->wrapMode() != QsciScintilla::WrapNone);
    acLineNumbers->setChecked(FGutterVisible);
    acDark->setChecked(FDark);
    acRemoteImages->setChecked(FMarkdownViewer->Images().AllowRemote());
    // The two page actions are set to opposite values, so exactly one is checked. Triggering the
    // one for the current page would otherwise leave neither marked.
    acShowMarkdown->setChecked(EditorPageActive());
    acShowPreview->setChecked(!EditorPageActive());
    acMacroRecord->setChecked(MacroRecording());
}

// Common entry for all actions: it finds the handler and the row, runs the handler guarded against
// errors and re-entry, records it for a macro where that applies, and then settles focus and
// status bar.
void TVeskEditMain::ActionExecute(QAction* action) {
    // A dialog opened by a handler runs its own event loop, through which a second action could
    // arrive. FBusy turns it away.
    if (!FReady || FBusy)
        return;
    // Has to come before the busy guard below: ToolsActionExecute tests FBusy itself and would
    // return at once if it were already taken.
    if (action == acUpdate || action == acSpenden) {
        ToolsActionExecute(action);
        return;
    }
    // Closing happens before FBusy is taken, and nothing after close() touches the window any
    // more.
    if (action == acClose || action == acExit) {
        close();
        return;
    }
    const auto handler = FHandlers.constFind(action);
    if (handler == FHandlers.constEnd() || !*handler)
        return;
    // Actions() and Rows() share their indexes. For an action outside the table indexOf gives -1
    // and row stays null, so it counts as neither formatting nor native and is not recorded.
    const qsizetype index = FActions->Actions().indexOf(action);
    const TActionRow* row = index >= 0 ? &FActions->Rows()[size_t(index)] : nullptr;
    const bool formatting = row && row->Group == catFormat;
    // The Edit actions work by the control's own messages, which a macro records; every other action that
    // changes the text is recorded as itself, or not at all (opening a document is no keystroke).
    const bool native = row && (row->Group == catEdit || row->Group == catMacro);
    {
        // The inner block sets the life of the guard: it covers the handler and FlushTextChange
        // and ends before the focus and status bar steps.
        const TVeskBusyGuard busy(FBusy, [this] { ActionUpdate(); });
        RunGuarded(*FPrompts, [&] {
            // The pause is optional because native actions must reach the recorder, and the macro
            // actions start and stop it themselves. It lasts until the end of the lambda, so
            // RecordEditorCommand is called while it still holds.
            std::optional<TVeskMacroPause> pause;
            if (!native)
                pause.emplace(*FMacroRecorder);
            (*handler)();
            // Recording follows the handler, so a handler that ends in an exception leaves no
            // entry in the macro. Actions without a macro command yield nullopt and are passed
            // over.
            if (const std::optional<uint16_t> command = row ? EditorMacroCommandOf(row->Name) : std::nullopt)
                FMacroRecorder->RecordEditorCommand(*command);
        });
        FSynEdit->FlushTextChange();
    }
    // A menu, tool button or dialog may have taken the focus. It goes back to the source so that
    // typing can continue, provided that page is still showing.
    if (formatting && EditorPageActive())
        FSynEdit->setFocus();
    UpdateStatusBar();
}

// FBusy is handed on by reference instead of being guarded here. The first argument picks the
// command: true for acUpdate, false for acSpenden.
void TVeskEditMain::ToolsActionExecute(QAction* action) {
    if (!FReady || FBusy)
        return;
    RunToolsCommand(action == acUpdate, this, *FPrompts, FBusy, [this] { ActionUpdate(); });
}

void TVeskEditMain::OpenWithDialog() {
    TVeskFileDialogSetup setup;
    setup.Title = FOpenDialogTitle;
    // The second filter uses * as its pattern, so files without an extension are listed too.
    setup.Filters = {QStringLiteral("Markdown (*.md *.markdown *.mdown)"), QStringLiteral("*.* (*)")};
    setup.Folder = FOpenDialogFolder;
    QString fileName;
    if (FPrompts->OpenFileName(setup, fileName))
        OpenDocument(fileName);
}

// Works on whole lines, from the first to the last line touched by the selection. The undo block
// joins the single steps, so one undo takes back the entire indent.
void TVeskEditMain::IndentSelectedLines(bool indent) {
    int first, last;
    GetSelectedLineRange(Buffer(), first, last);
    const TUndoBlock undo(Buffer());
    for (int line = first; line <= last; ++line) {
        if (indent)
            FSynEdit->indent(line - 1);
        else
            FSynEdit->unindent(line - 1);
    }
}

// Plays back one recorded command. It calls the handler directly, because MacroPlay itself runs
// under the busy guard of ActionExecute, which would refuse a nested action.
void TVeskEditMain::PlayEditorCommand(uint16_t command) {
    // The list break belongs to no action, so it is dealt with before the table is searched.
    if (command == MacroListBreakCommand) {
        // Outside a list Enter is a plain line break.
        if (!ContinueList(Buffer()))
            FSynEdit->SendScintilla(QsciScintillaBase::SCI_NEWLINE);
        return;
    }
    for (const TActionRow& row : FActions->Rows()) {
        // A row without a macro command gives nullopt, which differs from any number, so it is
        // skipped. The first match ends the search, and a command no row knows has no effect.
        if (EditorMacroCommandOf(row.Name) != command)
            continue;
        const auto handler = FHandlers.constFind(*row.Field);
        if (handler != FHandlers.constEnd() && *handler)
            (*handler)();
        return;
    }
}

// The preview is marked as outdated in either case. If it is showing it is redrawn now, otherwise
// the mark waits for the next change to its tab.
void TVeskEditMain::ToggleRemoteImages() {
    FMarkdownViewer->Images().SetAllowRemote(!FMarkdownViewer->Images().AllowRemote());
    FPreviewDirty = true;
    if (!EditorPageActive())
        RefreshPreview();
}

} // namespace Vesk
