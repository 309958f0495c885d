/*
 * Tests TActionTable, which makes a QAction from each row, stores it through the pointer address
 * the row gives and adds it to a window. The fixture builds a table of four rows on a plain
 * widget; its tests read the actions, fill a menu and a tool bar, and change the captions. The
 * tests without the fixture build small tables of their own for icons and hints. Language and icon
 * theme are process-wide, so a test that switches one sets it again before it ends.
 */
#include "app/common/settings/language.h"
#include "app/common/ui/action_table.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_application.h"
#include "tests/support/test_files.h"

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Vesk;
using Lumora::Testing::EnsureApplication;
using Lumora::Testing::WriteFile;

namespace {

// The containers that a row's placements name, each as container, group and position: {Menu, 2, 1}
// puts Open into group 2 of the menu, behind Save at position 0.
enum { Bar = 1, Menu };
// The values of a row's Group, which decides enabling through the UpdateEnabled predicate and has
// nothing to do with the group number in a placement.
enum { Always, WithText };

// Three actions, placed out of table order, one of them in no container.
class ActionTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        Window = std::make_unique<QWidget>();
        // The rows carry the addresses of the fixture's pointers, which the table fills in; the
        // last row has none, so its action can only be reached by name.
        std::vector<TActionRow> rows = {
            {&Open,
             "acOpen",
             QKeySequence(Qt::CTRL | Qt::Key_O),
             nullptr,
             {},
             "Open",
             "Öffnen",
             "Datei öffnen",
             Always,
             0,
             {{Menu, 2, 1}, {Bar, 0, 2}},
             [this](QAction* action) { Ran << action->objectName(); }},
            {&Dark,
             "acDark",
             {},
             nullptr,
             {},
             "Dark",
             "Dunkel",
             nullptr,
             WithText,
             ActionCheckable | ActionChecked,
             {{Menu, 1, 5}},
             nullptr},
            {&Save,
             "acSave",
             {},
             nullptr,
             {},
             nullptr,
             nullptr,
             nullptr,
             WithText,
             ActionHidden,
             {{Menu, 2, 0}, {Bar, 0, 1}},
             nullptr},
            {nullptr, "acLoose", {}, nullptr, {}, "Loose", "Lose", nullptr, Always, 0, {}, nullptr},
        };
        Table = std::make_unique<TActionTable>(Window.get(), std::move(rows), QStringLiteral("Actions"),
                                               QStringLiteral("Hints"));
    }

    // Members are destroyed in reverse order, so Table, declared last, goes before the window and
    // the fields its rows point to.
    std::unique_ptr<QWidget> Window;
    QAction* Open = nullptr;
    QAction* Dark = nullptr;
    QAction* Save = nullptr;
    QStringList Ran;
    std::unique_ptr<TActionTable> Table;
};

TEST_F(ActionTableTest, RowsBecomeTheWindowsActions) {
    ASSERT_NE(Open, nullptr);
    // The list keeps the order of the rows, whatever their placements say.
    EXPECT_EQ(Table->Actions(), (QList<QAction*>{Open, Dark, Save, Table->FindAction(QStringLiteral("acLoose"))}));
    EXPECT_EQ(Window->actions(), Table->Actions()) << "the window holds them, so their shortcuts work anywhere in it";
    EXPECT_EQ(Table->FindAction(QStringLiteral("acDark")), Dark);
    EXPECT_EQ(Table->FindAction(QStringLiteral("acNone")), nullptr);
    EXPECT_EQ(Open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_TRUE(Dark->isCheckable());
    EXPECT_TRUE(Dark->isChecked());
    EXPECT_FALSE(Save->isVisible());
    EXPECT_TRUE(Open->isVisible());
    EXPECT_FALSE(Open->isCheckable());

    // Open's handler records the object name, which also proves that the row's name became it.
    // Save has a null handler, so triggering it must add nothing.
    Open->trigger();
    Save->trigger();
    EXPECT_EQ(Ran, QStringList{QStringLiteral("acOpen")});

    Table->UpdateEnabled([](const TActionRow& row) { return row.Group == Always; });
    EXPECT_TRUE(Open->isEnabled());
    EXPECT_FALSE(Dark->isEnabled());
    EXPECT_FALSE(Save->isEnabled());
}

TEST_F(ActionTableTest, MenusAndBarsFollowGroupAndPosition) {
    QMenu menu;
    Table->FillMenu(&menu, Menu);
    const QList<QAction*> items = menu.actions();
    // Three actions and one separator between groups 1 and 2. The group outranks the position:
    // Dark at position 5 of group 1 comes before Save at position 0 of group 2.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], Dark);
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2], Save);
    EXPECT_EQ(items[3], Open);

    QToolBar bar;
    Table->FillToolBar(&bar, Bar);
    // Both sit in group 0 of the bar, so there is no separator, and positions 1 and 2 put Save
    // before Open although its row comes later.
    EXPECT_EQ(bar.actions(), (QList<QAction*>{Save, Open}));
    // No row names container 3, and the answer is an empty list.
    EXPECT_TRUE(Table->Placed(3).isEmpty());
}

// A glyph is looked up when it is first shown, not when the actions are made: an icon theme that comes after
// them still gives its glyph; a name the theme lacks shows the style's picture.
TEST(ActionTableIcons, GlyphsAreLookedUpWhenFirstShown) {
    EnsureApplication();
    QWidget window;
    QAction* themed = nullptr;
    QAction* standard = nullptr;
    std::vector<TActionRow> rows = {
        {&themed, "acThemed", {}, "vesk-test-glyph", QStyle::SP_DialogOpenButton, nullptr, "Eins"},
        {&standard, "acStandard", {}, "vesk-missing-glyph", QStyle::SP_DialogOpenButton, nullptr, "Zwei"},
    };
    const TActionTable table(&window, std::move(rows), QStringLiteral("Actions"), QString());

    QTemporaryDir folder;
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("vesktest/16x16"))));
    // Qt takes a folder for an icon theme only with this index, and finds the picture through the
    // directory listed in it.
    WriteFile(folder.filePath(QStringLiteral("vesktest/index.theme")),
              "[Icon Theme]\nName=vesktest\nDirectories=16x16\n\n[16x16]\nSize=16\n");
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(folder.filePath(QStringLiteral("vesktest/16x16/vesk-test-glyph.png"))));
    // Kept for the end of the test, since both settings hold for the whole process and would
    // change the icons of later tests.
    const QStringList paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    QIcon::setThemeSearchPaths({folder.path()});
    QIcon::setThemeName(QStringLiteral("vesktest"));

    EXPECT_EQ(themed->icon().pixmap(16).toImage().pixel(8, 8), QColor(Qt::red).rgb());
    // Images of different formats never compare equal, so both sides are brought to the same one
    // first.
    EXPECT_EQ(standard->icon().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32),
              window.style()
                  ->standardIcon(QStyle::SP_DialogOpenButton)
                  .pixmap(16)
                  .toImage()
                  .convertToFormat(QImage::Format_ARGB32));
    // Two null images would also compare equal; this rules out that the check above passed on
    // nothing.
    EXPECT_FALSE(standard->icon().isNull());
    // Only EXPECT checks stand between the switch and this point, because a failing ASSERT would
    // return early and leave the test theme set.
    QIcon::setThemeName(theme);
    QIcon::setThemeSearchPaths(paths);
}

TEST_F(ActionTableTest, CaptionsAndHintsComeFromTheLanguage) {
    // No language file has been loaded by this test yet, so the captions and hints come from the
    // rows themselves.
    Table->Localize();
    EXPECT_EQ(Open->text(), QStringLiteral("Öffnen"));
    EXPECT_EQ(Open->toolTip(), QStringLiteral("Datei öffnen"));
    EXPECT_EQ(Open->statusTip(), QStringLiteral("Datei öffnen"));
    EXPECT_EQ(Dark->toolTip(), QStringLiteral("Dunkel")) << "without a hint the caption";
    EXPECT_EQ(Dark->statusTip(), QString());
    EXPECT_EQ(Save->text(), QString()) << "a row without a key is left to the window";

    QTemporaryDir program;
    QTemporaryDir user;
    ASSERT_TRUE(QDir().mkpath(user.filePath(QStringLiteral("lang"))));
    // The entries are looked up by row key. Loose is left out on purpose, to show below that a
    // missing entry falls back to the row's caption.
    WriteFile(user.filePath(QStringLiteral("lang/en.ini")),
              "[Language]\nCode=en\n[Actions]\nOpen=Open\nDark=Dark view\n[Hints]\nOpen=Open a file\n");
    LanguageInstance().Initialize(program.path(), user.path());
    LanguageInstance().SelectLanguage(QStringLiteral("en"));
    Table->Localize();
    // Selecting a language does not touch the actions, only Localize does; the checks below
    // therefore still see the English texts.
    LanguageInstance().SelectLanguage(QStringLiteral("de"));
    EXPECT_EQ(Open->text(), QStringLiteral("Open"));
    EXPECT_EQ(Open->toolTip(), QStringLiteral("Open a file"));
    EXPECT_EQ(Dark->text(), QStringLiteral("Dark view"));
    EXPECT_EQ(Table->FindAction(QStringLiteral("acLoose"))->text(), QStringLiteral("Lose"));
}

TEST(ActionTableHints, WithoutAHintSectionTheHintIsTheCaptionWithoutMarks) {
    EnsureApplication();
    QWidget window;
    QAction* save = nullptr;
    // The empty last argument means no hint section. The row still carries a hint, to prove that
    // it is not used.
    TActionTable table(
        &window, {{.Field = &save, .Name = "acSave", .Key = "acSave", .Caption = "&Speichern", .Hint = "ignored"}},
        QStringLiteral("Editor.Actions"), QString());
    table.Localize();
    EXPECT_EQ(save->text(), QStringLiteral("&Speichern"));
    EXPECT_EQ(save->toolTip(), QStringLiteral("Speichern"));
    // The status tip is filled as well here, unlike Dark's in the fixture, whose table has a hint
    // section and whose row has no hint.
    EXPECT_EQ(save->statusTip(), QStringLiteral("Speichern"));
}

} // namespace
