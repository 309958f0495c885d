// The editor's questions as its real dialogs ask them: what Escape, the close box and Enter answer, and
// what the font dialog starts with.
#include "app/common/settings/ini_file.h"
#include "editor_window_test_support.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace Vesk::Testing {
namespace {

// Hands the next modal dialog that opens to answer, from within the dialog's own event loop; the watch
// ends with its owner.
void AnswerNextDialog(QObject& owner, std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer(&owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}

// A key as a person presses it: to the widget that has the focus in the dialog.
void PressKey(QWidget* dialog, Qt::Key key) {
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, key);
}

void ClickButtonOf(QWidget* dialog, QMessageBox::StandardButton which) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(which), nullptr);
    box->button(which)->click();
}

class EditorDialogsTest : public TEditorWindowTest {
protected:
    QObject Answers;

    // An editor that asks its questions with the real dialogs.
    void StartWithDialogs(const QStringList& arguments = {}) {
        Form = std::make_unique<TVeskEditMain>(QStringList{QStringLiteral("veskedit")} + arguments);
        Form->show();
        ASSERT_TRUE(ProcessEventsUntil([&] { return Form->Ready() && !QApplication::activeModalWidget(); }));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    QString WriteOrphan(const QString& text) {
        const QString folder = AppData.SettingsFolder() + QStringLiteral("/Recovery");
        QDir().mkpath(folder);
        const QString file = folder + QStringLiteral("/Editor-{00000000-0000-0000-0000-000000000002}.json");
        TVeskEditDocument().SaveRecovery(file, text, 1, 1);
        return file;
    }
};

TEST_F(EditorDialogsTest, OnlyAnExplicitNoDeletesTheOfferedRecoveryFile) {
    const QString orphan = WriteOrphan(QStringLiteral("ungespeichert"));
    const std::pair<const char*, std::function<void(QWidget*)>> answers[] = {
        {"Escape", [](QWidget* dialog) { PressKey(dialog, Qt::Key_Escape); }},
        {"close box", [](QWidget* dialog) { dialog->close(); }},
    };
    for (const auto& [name, answer] : answers) {
        bool asked = false;
        AnswerNextDialog(Answers, [&, answer = answer](QWidget* dialog) {
            asked = true;
            answer(dialog);
        });
        StartWithDialogs();
        EXPECT_TRUE(asked) << name;
        EXPECT_TRUE(QFileInfo::exists(orphan)) << name;
        EXPECT_TRUE(SourceText().isEmpty()) << name;
        Form.reset();
    }
    AnswerNextDialog(Answers, [](QWidget* dialog) { ClickButtonOf(dialog, QMessageBox::No); });
    StartWithDialogs();
    EXPECT_FALSE(QFileInfo::exists(orphan));
}

TEST_F(EditorDialogsTest, EnterOnTheOutsideChangeQuestionKeepsTheOtherProgramsChange) {
    const QString file = AppData.FilePath(QStringLiteral("own.md"));
    ASSERT_TRUE(WriteFile(file, "old"));
    StartWithDialogs({file});
    Type(QStringLiteral("mine "));
    ASSERT_TRUE(WriteFile(file, "changed outside"));
    QString question;
    AnswerNextDialog(Answers, [&](QWidget* dialog) {
        question = qobject_cast<QMessageBox*>(dialog)->text();
        PressKey(dialog, Qt::Key_Return);
    });
    EXPECT_FALSE(Form->SaveDocument(false));
    EXPECT_TRUE(question.startsWith(QStringLiteral("Die Datei wurde außerhalb")))
        << "[" << question.toStdString() << "]";
    EXPECT_EQ(ReadFile(file), QByteArray("changed outside"));
    // Escape keeps it as well; only Yes overwrites.
    AnswerNextDialog(Answers, [](QWidget* dialog) { PressKey(dialog, Qt::Key_Escape); });
    EXPECT_FALSE(Form->SaveDocument(false));
    EXPECT_EQ(ReadFile(file), QByteArray("changed outside"));
    AnswerNextDialog(Answers, [](QWidget* dialog) { ClickButtonOf(dialog, QMessageBox::Yes); });
    EXPECT_TRUE(Form->SaveDocument(false));
    EXPECT_EQ(ReadFile(file), QByteArray("mine old"));
}

// "Consolas" stands for the installed monospaced font; OK on the font dialog with nothing changed keeps both
// the font the source is drawn in (upright, not the family's first style, which may be oblique) and the name
// the settings hold.
TEST_F(EditorDialogsTest, TheFontDialogStartsWithTheSourceFontAndOkKeepsIt) {
    StartWithDialogs();
    const QFontInfo drawn(Form->SourceFont());
    QFont preset;
    AnswerNextDialog(Answers, [&](QWidget* dialog) {
        auto* fonts = qobject_cast<QFontDialog*>(dialog);
        ASSERT_NE(fonts, nullptr);
        preset = fonts->currentFont();
        PressKey(dialog, Qt::Key_Return);
    });
    Run(Form->acSettings);
    EXPECT_EQ(preset.family(), drawn.family());
    EXPECT_EQ(preset.pointSize(), 10);
    EXPECT_EQ(QFontInfo(preset).style(), QFont::StyleNormal) << preset.styleName().toStdString();
    EXPECT_EQ(QFontInfo(preset).weight(), drawn.weight());
    EXPECT_EQ(Form->SourceFont().family(), QStringLiteral("Consolas"));
    EXPECT_EQ(QFontInfo(Form->SourceFont()).family(), drawn.family());
    EXPECT_EQ(QFontInfo(Form->SourceFont()).style(), QFont::StyleNormal);
    EXPECT_EQ(Form->SourceFont().pointSize(), 10);
    Form.reset();
    const TIniFile ini(AppData.SettingsFolder() + QStringLiteral("/Quorvel.Vesk.ini"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Editor"), QStringLiteral("FontName"), QString()),
              QStringLiteral("Consolas"));
}

// Choosing the open file itself as the export's target is refused at once: the save dialog does not first ask
// whether to replace it.
TEST_F(EditorDialogsTest, ExportRefusesTheOpenFileBeforeAskingToReplaceIt) {
    const QString file = AppData.FilePath(QStringLiteral("Notes.md"));
    ASSERT_TRUE(WriteFile(file, "# Notes\n"));
    StartWithDialogs({file});
    // Every dialog that opens: the file dialog gets the open file's name, the first message is kept, and
    // whatever stays open after it is closed.
    QStringList messages;
    bool named = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible())
            return;
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            messages << box->text();
            box->close();
        } else if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            if (named) {
                files->reject();
                return;
            }
            named = true;
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(file);
            // Outside this watch, which does not run again while a question the key brings up is open.
            QTimer::singleShot(0, files, [files] { PressKey(files, Qt::Key_Return); });
        }
    });
    watch.start();
    Run(Form->acExportHTML);
    watch.stop();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.constFirst(),
              QStringLiteral("Die Markdown-Quelldatei darf nicht durch einen Export ersetzt werden."));
    EXPECT_EQ(ReadFile(file), QByteArray("# Notes\n"));
}

} // namespace
} // namespace Vesk::Testing
