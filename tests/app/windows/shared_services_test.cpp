// What both main windows do alike, run against each of them: the viewer and the editor, each with its
// questions answered by the test.
#include "app/editor/window/editor_prompts.h"
#include "app/viewer/viewer_prompts.h"
#include "tests/app/editor_window/editor_window_test_support.h"
#include "tests/app/viewer/vesk_test_support.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace Vesk::Testing {
namespace {

// One main window with an open file, driven the same way whichever program it is.
class IWindowUnderTest {
public:
    virtual ~IWindowUnderTest() = default;
    // Exports the open document as HTML to target, chosen in the window's export dialog.
    virtual void ExportHtml(const QString& target) = 0;
    QStringList Messages() const { return Prompts().MessageTexts(); }
    // Puts the whole document formatted on the clipboard.
    virtual void CopyFormatted() = 0;
    // Runs the donation command of the Tools.
    virtual void Donate() = 0;
    virtual bool Busy() const = 0;
    virtual QAction* OpenAction() const = 0;
    virtual QMainWindow* Window() const = 0;
    virtual QToolBar* ToolBar() const = 0;
    // Toggles the dark look.
    virtual void ToggleDark() = 0;
    // Runs the language command.
    virtual void ChooseLanguage() = 0;
    // The window's questions as the test answers and records them.
    virtual TTestPrompts& Prompts() const = 0;
};

class TViewerWindow : public IWindowUnderTest {
public:
    explicit TViewerWindow(const QString& fileName) : FForm(StartMain(fileName)) {}
    void ExportHtml(const QString& target) override {
        FForm->Prompts().SaveNames.push_back(target);
        FForm->Prompts().SaveFilter = 1;
        FForm->acSaveAs->trigger();
    }
    void CopyFormatted() override {
        FForm->ActionUpdate();
        FForm->acCopyAll->trigger();
    }
    void Donate() override {
        FForm->ActionUpdate();
        FForm->acSpenden->trigger();
    }
    bool Busy() const override { return FForm->Busy(); }
    QAction* OpenAction() const override { return FForm->acOpen; }
    QMainWindow* Window() const override { return FForm.get(); }
    QToolBar* ToolBar() const override { return FForm->ToolBar(); }
    void ToggleDark() override {
        FForm->ActionUpdate();
        FForm->acDark->trigger();
    }
    void ChooseLanguage() override {
        FForm->ActionUpdate();
        FForm->acLanguage->trigger();
    }
    TTestPrompts& Prompts() const override { return FForm->Prompts(); }

private:
    std::unique_ptr<TTestMain> FForm;
};

class TEditorWindow : public IWindowUnderTest {
public:
    explicit TEditorWindow(const QString& fileName) : FForm(StartEditor({fileName})) {}
    ~TEditorWindow() override {
        FForm.reset();
        ReleaseInputDevices();
    }
    void ExportHtml(const QString& target) override {
        PromptsOf(*FForm).SaveNames.push_back(target);
        FForm->ActionUpdate();
        FForm->ActionExecute(FForm->acExportHTML);
    }
    void CopyFormatted() override {
        FForm->ActionUpdate();
        FForm->ActionExecute(FForm->acCopyFormatted);
    }
    void Donate() override {
        FForm->ActionUpdate();
        FForm->ActionExecute(FForm->acSpenden);
    }
    bool Busy() const override { return FForm->Busy(); }
    QAction* OpenAction() const override { return FForm->acOpen; }
    QMainWindow* Window() const override { return FForm.get(); }
    QToolBar* ToolBar() const override { return FForm->EditorTools(); }
    void ToggleDark() override {
        FForm->ActionUpdate();
        FForm->ActionExecute(FForm->acDark);
    }
    void ChooseLanguage() override {
        FForm->ActionUpdate();
        FForm->ActionExecute(FForm->acLanguage);
    }
    TTestPrompts& Prompts() const override { return PromptsOf(*FForm); }

private:
    std::unique_ptr<TVeskEditMain> FForm;
};

struct TWindowKind {
    const char* Name;
    std::function<std::unique_ptr<IWindowUnderTest>(const QString& fileName)> Start;
    // How the window refuses to replace its open file.
    QString SourceRefusal;
    // The window's real dialogs.
    std::function<std::unique_ptr<IVeskPrompts>()> DialogPrompts;
};

void PrintTo(const TWindowKind& kind, std::ostream* out) {
    *out << kind.Name;
}

const TWindowKind WindowKinds[] = {
    {"Viewer", [](const QString& fileName) { return std::make_unique<TViewerWindow>(fileName); },
     QStringLiteral("Bitte einen anderen Namen als die geöffnete Quelldatei wählen."),
     [] { return std::make_unique<TVeskViewerDialogPrompts>(nullptr); }},
    {"Editor", [](const QString& fileName) { return std::make_unique<TEditorWindow>(fileName); },
     QStringLiteral("Die Markdown-Quelldatei darf nicht durch einen Export ersetzt werden."),
     [] { return std::make_unique<TVeskEditorDialogPrompts>(nullptr); }},
};

class SharedWindowServicesTest : public ::testing::TestWithParam<TWindowKind> {
protected:
    void SetUp() override { EnsureApplication(); }

    TAppDataScope FAppData;
};

// An export whose target is the open file by another name (a symbolic or a hard link to it) would overwrite
// the Markdown with HTML: it is refused and the file keeps its text.
TEST_P(SharedWindowServicesTest, ExportRefusesTheOpenFileByAnyName) {
    const QString source = FAppData.FilePath(QStringLiteral("Notes.md"));
    WriteFile(source, "# Notes\n");
    const QString symbolic = FAppData.FilePath(QStringLiteral("export.html"));
    ASSERT_TRUE(QFile::link(source, symbolic));
    const QString hard = FAppData.FilePath(QStringLiteral("hard.html"));
    ASSERT_EQ(::link(QFile::encodeName(source).constData(), QFile::encodeName(hard).constData()), 0);
    const auto window = GetParam().Start(source);
    for (const QString& target : {symbolic, hard}) {
        const qsizetype before = window->Messages().size();
        window->ExportHtml(target);
        const QStringList messages = window->Messages();
        ASSERT_EQ(messages.size(), before + 1) << target.toStdString();
        EXPECT_EQ(messages.back(), GetParam().SourceRefusal) << target.toStdString();
        EXPECT_EQ(ReadFile(source), QByteArray("# Notes\n")) << target.toStdString();
    }
    EXPECT_TRUE(QFileInfo(symbolic).isSymLink());

    // Another file is written, through a link as well.
    const QString other = FAppData.FilePath(QStringLiteral("other.html"));
    WriteFile(other, "old");
    const QString toOther = FAppData.FilePath(QStringLiteral("to-other.html"));
    ASSERT_TRUE(QFile::link(other, toOther));
    window->ExportHtml(toOther);
    EXPECT_TRUE(ReadFile(other).startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(QFileInfo(toOther).isSymLink());
}

// Export and formatted copy take the images beside the open file; those that could not be taken over are
// named in a warning, and the output is made all the same.
TEST_P(SharedWindowServicesTest, OutputNamesTheImagesItCouldNotTakeOver) {
    const QString source = FAppData.FilePath(QStringLiteral("Notes.md"));
    WriteFile(source, "# Notes\n\n![gone](missing.png)\n");
    const auto window = GetParam().Start(source);
    const QString target = FAppData.FilePath(QStringLiteral("notes.html"));
    window->ExportHtml(target);
    ASSERT_EQ(window->Messages().size(), 1);
    EXPECT_TRUE(window->Messages().back().contains(QStringLiteral("missing.png")))
        << window->Messages().back().toStdString();
    EXPECT_TRUE(ReadFile(target).contains("<h1"));

    QApplication::clipboard()->clear();
    window->CopyFormatted();
    ASSERT_EQ(window->Messages().size(), 2);
    EXPECT_TRUE(window->Messages().back().contains(QStringLiteral("missing.png")));
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->html().contains(QStringLiteral("Notes"))) << copied->html().toStdString();
    EXPECT_TRUE(copied->text().contains(QStringLiteral("Notes")));
}

// A Tools command that fails is told in an error message, and the window is idle again afterwards: its
// actions work.
TEST_P(SharedWindowServicesTest, FailedToolsCommandIsToldAndLeavesTheWindowIdle) {
    QDir().mkpath(FAppData.SettingsFolder());
    WriteFile(FAppData.SettingsFolder() + QStringLiteral("/Quorvel.Vesk.ini"),
              "[Update]\nDonationUrl=ftp://example.invalid/give\n");
    const QString source = FAppData.FilePath(QStringLiteral("Notes.md"));
    WriteFile(source, "# Notes\n");
    const auto window = GetParam().Start(source);
    window->Donate();
    ASSERT_EQ(window->Messages().size(), 1);
    EXPECT_EQ(window->Messages().back(), QStringLiteral("Der Spendenlink konnte nicht geöffnet werden (Fehler 5)."));
    EXPECT_FALSE(window->Busy());
    EXPECT_TRUE(window->OpenAction()->isEnabled());
}

// The language chosen becomes the interface's: the window's captions are those of its file at once, and the
// choice is saved for the next start; a cancelled choice changes nothing.
TEST_P(SharedWindowServicesTest, TheChosenLanguageIsShownAndSaved) {
    LanguageInstance().SelectLanguage(QStringLiteral("de"));
    QDir().mkpath(FAppData.SettingsFolder() + QStringLiteral("/lang"));
    WriteFile(FAppData.SettingsFolder() + QStringLiteral("/lang/en.ini"),
              "[Language]\nCode=en\nName=English\n[Actions]\nOpen=Open\n[Editor.Actions]\nacOpen=Open\n");
    const QString source = FAppData.FilePath(QStringLiteral("Notes.md"));
    WriteFile(source, "# Notes\n");
    const auto window = GetParam().Start(source);
    const QString german = window->OpenAction()->text();
    window->ChooseLanguage();
    EXPECT_EQ(LanguageInstance().Code(), QStringLiteral("de"));
    EXPECT_EQ(window->OpenAction()->text(), german);

    window->Prompts().LanguageCodes.push_back(QStringLiteral("en"));
    window->ChooseLanguage();
    EXPECT_EQ(LanguageInstance().Code(), QStringLiteral("en"));
    EXPECT_EQ(window->OpenAction()->text(), QStringLiteral("Open"));
    EXPECT_TRUE(ReadFile(FAppData.SettingsFolder() + QStringLiteral("/Quorvel.Vesk.ini")).contains("Language=en"));
    EXPECT_TRUE(window->Prompts().Messages.empty()) << window->Prompts().MessageTexts().join(u'\n').toStdString();
    LanguageInstance().SelectLanguage(QStringLiteral("de"));
}

// Contrast of two colours as the web's accessibility rules reckon it: 1 (the same) to 21 (black on white).
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// In either look every caption of the tool bar, the menu bar and the status bar stands out from what it is
// drawn on (a contrast of at least 4.5), and in the dark look that is dark and the glyphs are lighter than it.
TEST_P(SharedWindowServicesTest, CaptionsAndGlyphsFollowTheLook) {
    const QString source = FAppData.FilePath(QStringLiteral("Notes.md"));
    WriteFile(source, "# Notes\n");
    const auto window = GetParam().Start(source);
    for (const bool dark : {false, true, false}) {
        if (dark || window->Window()->palette().color(QPalette::Window).lightness() < 128)
            window->ToggleDark();
        // Windows hear of a new palette through the event loop.
        QCoreApplication::processEvents();
        std::vector<std::pair<QString, QWidget*>> captioned;
        // The glyphs of the actions (in menus and bars), by the mean lightness of what they draw: in the dark
        // look none is as dark as the window.
        for (const QAction* action : window->Window()->actions()) {
            if (!dark || action->icon().isNull())
                continue;
            const QImage glyph = action->icon().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
            double sum = 0, weight = 0;
            for (int y = 0; y < glyph.height(); ++y)
                for (int x = 0; x < glyph.width(); ++x) {
                    const QColor pixel = glyph.pixelColor(x, y);
                    sum += pixel.lightness() * pixel.alphaF();
                    weight += pixel.alphaF();
                }
            const int ground = window->Window()->palette().color(QPalette::Window).lightness();
            EXPECT_GE(sum / weight - ground, 50) << "glyph of " << action->objectName().toStdString();
        }
        // The buttons that show their captions; a disabled one is meant to be faint.
        for (QToolButton* button : window->ToolBar()->findChildren<QToolButton*>())
            if (button->isVisible() && button->isEnabled() && !button->text().isEmpty() &&
                (button->toolButtonStyle() != Qt::ToolButtonIconOnly || button->icon().isNull()))
                captioned.emplace_back(button->text(), button);
        ASSERT_FALSE(captioned.empty());
        captioned.emplace_back(QStringLiteral("menu bar"), window->Window()->menuBar());
        captioned.emplace_back(QStringLiteral("status bar"), window->Window()->statusBar());
        for (const auto& [name, widget] : captioned) {
            // A tool bar's buttons are drawn on the bar itself.
            QWidget* under = qobject_cast<QToolButton*>(widget) ? widget->parentWidget() : widget;
            const QColor ground = under->palette().color(QPalette::Window);
            const QColor text = widget->palette().color(qobject_cast<QStatusBar*>(widget) ? QPalette::WindowText
                                                                                          : QPalette::ButtonText);
            const std::string where = name.toStdString() + (dark ? ", dark" : ", light");
            EXPECT_GE(Contrast(text, ground), 4.5)
                << where << " " << text.name().toStdString() << " on " << ground.name().toStdString();
            EXPECT_EQ(ground.lightness() < 128, dark) << where << " " << ground.name().toStdString();
        }
    }
}

// A question's buttons are chosen by their first letters, alone or with Alt, as the focus rests on a button.
TEST_P(SharedWindowServicesTest, QuestionButtonsAnswerToTheirLetters) {
    LanguageInstance().SelectLanguage(QStringLiteral("de"));
    const std::unique_ptr<IVeskPrompts> prompts = GetParam().DialogPrompts();
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        int Answer;
    } cases[] = {
        {Qt::Key_J, Qt::NoModifier, mrYes},  {Qt::Key_N, Qt::NoModifier, mrNo},  {Qt::Key_A, Qt::NoModifier, mrCancel},
        {Qt::Key_J, Qt::AltModifier, mrYes}, {Qt::Key_N, Qt::AltModifier, mrNo}, {Qt::Key_A, Qt::AltModifier, mrCancel},
    };
    for (const auto& c : cases) {
        bool chose = true;
        QElapsedTimer sincePress;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Shortcuts reach only the active window, which a busy machine may make the question late.
            if (!box || !box->isVisible() || !box->isActiveWindow())
                return;
            if (sincePress.isValid()) {
                // A chosen button is clicked after a short animation; a key that chose nothing leaves the
                // question open, which the test then ends.
                if (sincePress.elapsed() > 10000) {
                    chose = false;
                    box->button(QMessageBox::Cancel)->click();
                }
                return;
            }
            sincePress.start();
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, c.Key, c.Modifiers);
        });
        watch.start();
        const int answer = prompts->MessageDlg(QStringLiteral("Speichern?"), TMsgDlgType::mtConfirmation,
                                               {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}, mrYes);
        const std::string name = QKeySequence(c.Key | c.Modifiers).toString().toStdString();
        EXPECT_TRUE(chose) << name;
        EXPECT_EQ(answer, c.Answer) << name;
    }
    // Without a Cancel button, nothing answers to a letter none of the buttons has.
    bool asked = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (asked || !box || !box->isVisible() || !box->isActiveWindow())
            return;
        asked = true;
        QTest::keyClick(box, Qt::Key_A);
        QTest::keyClick(box, Qt::Key_N);
    });
    watch.start();
    EXPECT_EQ(prompts->MessageDlg(QStringLiteral("Löschen?"), TMsgDlgType::mtConfirmation,
                                  {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, mrNone),
              mrNo);
    EXPECT_TRUE(asked);
}

INSTANTIATE_TEST_SUITE_P(BothWindows, SharedWindowServicesTest, ::testing::ValuesIn(WindowKinds),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace Vesk::Testing
