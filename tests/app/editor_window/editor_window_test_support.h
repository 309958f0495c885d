#pragma once

#include "app/editor/window/edit_main.h"
#include "app/editor/window/source_edit.h"
#include "tests/app/app_test_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_application.h"
#include "tests/support/test_files.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace Vesk::Testing {

using Lumora::Testing::EnsureApplication;
using Lumora::Testing::ProcessEventsUntil;
using Lumora::Testing::ReadFile;
using Lumora::Testing::ReleaseInputDevices;
using Lumora::Testing::WriteFile;

// The editor's questions answered by the test: each queue is taken from the front; an empty queue cancels
// (a message with only an OK button is answered OK). Every question asked is recorded.
class TScriptedPrompts : public IVeskEditorPrompts {
public:
    struct TMessage {
        QString Text;
        TMsgDlgType Type;
        int DefaultResult;
        TMsgDlgButtons Buttons;
    };

    std::vector<TMessage> Messages;
    std::deque<int> Answers;
    std::vector<QString> InputPrompts;
    std::deque<std::optional<QString>> Inputs;
    std::vector<TVeskFileDialogSetup> SaveDialogs;
    std::deque<QString> SaveNames;
    std::deque<QString> OpenNames;
    std::vector<QString> OpenedUrls;
    // The font dialog's answer; none cancels.
    std::optional<QFont> Font;
    // The find dialog: how each opening is answered (none left: Cancel), and what it was opened with.
    struct TFindAnswer {
        TVeskFindChoice Choice;
        TVeskFindDialogValues Values;
    };
    std::deque<TFindAnswer> FindAnswers;
    struct TFindOpening {
        QString Caption;
        bool Replace;
        bool OptionsEnabled;
        TVeskFindDialogValues Values;
    };
    std::vector<TFindOpening> FindOpenings;

    int MessageDlg(const QString& message, TMsgDlgType type, const TMsgDlgButtons& buttons,
                   int defaultResult) override {
        Messages.push_back({message, type, defaultResult, buttons});
        if (!Answers.empty()) {
            const int answer = Answers.front();
            Answers.pop_front();
            return answer;
        }
        const bool onlyOk = buttons.Contains(TMsgDlgBtn::mbOK) && !buttons.Contains(TMsgDlgBtn::mbYes) &&
                            !buttons.Contains(TMsgDlgBtn::mbNo) && !buttons.Contains(TMsgDlgBtn::mbCancel);
        return onlyOk ? mrOk : mrCancel;
    }
    bool InputQuery(const QString&, const QString& prompt, QString& value) override {
        InputPrompts.push_back(prompt);
        if (Inputs.empty() || !Inputs.front()) {
            if (!Inputs.empty())
                Inputs.pop_front();
            return false;
        }
        value = *Inputs.front();
        Inputs.pop_front();
        return true;
    }
    bool OpenFileName(const TVeskFileDialogSetup&, QString& fileName) override { return Take(OpenNames, fileName); }
    bool SaveFileName(const TVeskFileDialogSetup& setup, QString& fileName) override {
        SaveDialogs.push_back(setup);
        return Take(SaveNames, fileName);
    }
    bool ChooseFont(QFont& font) override {
        if (!Font)
            return false;
        font = *Font;
        return true;
    }
    TVeskFindChoice FindDialog(const QString& caption, const QString&, bool replace, bool optionsEnabled,
                               TVeskFindDialogValues& values) override {
        FindOpenings.push_back({caption, replace, optionsEnabled, values});
        if (FindAnswers.empty())
            return TVeskFindChoice::Cancel;
        const TFindAnswer answer = FindAnswers.front();
        FindAnswers.pop_front();
        if (answer.Choice != TVeskFindChoice::Cancel)
            values = answer.Values;
        return answer.Choice;
    }
    bool ChooseLanguage(const std::vector<TVeskLanguageInfo>&, const QString&, QString&) override { return false; }
    bool OpenUrl(const QString& url) override {
        OpenedUrls.push_back(url);
        return true;
    }

    // The texts of the messages shown so far.
    QStringList MessageTexts() const {
        QStringList texts;
        for (const TMessage& message : Messages)
            texts << message.Text;
        return texts;
    }

private:
    static bool Take(std::deque<QString>& queue, QString& value) {
        if (queue.empty())
            return false;
        value = queue.front();
        queue.pop_front();
        return true;
    }
};

inline TScriptedPrompts& PromptsOf(TVeskEditMain& form) {
    return static_cast<TScriptedPrompts&>(form.Prompts());
}

// A shown editor with scripted questions (answers queued before its start-up runs) and these arguments
// after the program's name, once its start-up message has run.
inline std::unique_ptr<TVeskEditMain> StartEditor(const QStringList& arguments = {},
                                                  std::unique_ptr<TScriptedPrompts> prompts = nullptr) {
    auto form = std::make_unique<TVeskEditMain>(QStringList{QStringLiteral("veskedit")} + arguments,
                                                prompts ? std::move(prompts) : std::make_unique<TScriptedPrompts>());
    form->show();
    form->activateWindow();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return form;
}

// The recovery files in the settings folder's "Recovery" folder.
inline QStringList RecoveryFiles(const TAppDataScope& appData) {
    return QDir(appData.SettingsFolder() + QStringLiteral("/Recovery"))
        .entryList({QStringLiteral("Editor-*.json")}, QDir::Files, QDir::Name);
}

inline QStringList LockFiles(const TAppDataScope& appData) {
    return QDir(appData.SettingsFolder() + QStringLiteral("/Recovery"))
        .entryList({QStringLiteral("*.lock")}, QDir::Files, QDir::Name);
}

// A test with one editor window, its settings in a folder of its own.
class TEditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
    void TearDown() override {
        Form.reset();
        ReleaseInputDevices();
    }

    void Start(const QStringList& arguments = {}, std::unique_ptr<TScriptedPrompts> prompts = nullptr) {
        Form = StartEditor(arguments, std::move(prompts));
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Form->SourceEdit()->setFocus();
    }
    TScriptedPrompts& Prompts() { return PromptsOf(*Form); }
    // Each character as its key; QTest knows keys of ASCII characters only, the others go by their text.
    void Type(const QString& text) {
        // One key event per character, as a keyboard gives them: a character outside the Basic Multilingual
        // Plane comes as both its UTF-16 units.
        for (const char32_t c : text.toUcs4()) {
            if (c < 0x80)
                QTest::keyClick(Form->SourceEdit(), char(c));
            else
                QTest::sendKeyEvent(QTest::Click, Form->SourceEdit(), Qt::Key_unknown, QString::fromUcs4(&c, 1),
                                    Qt::NoModifier);
        }
        // The control reports caret moves as it repaints.
        QCoreApplication::processEvents();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Form->SourceEdit(), key, modifiers);
    }
    QString SourceText() const { return Form->Buffer().Text(); }
    void Run(QAction* action) {
        Form->ActionUpdate();
        ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        Form->ActionExecute(action);
    }
    // Drops local files at a point of the source's viewport.
    void Drop(const QStringList& files, const QPoint& point = {5, 5}) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        data.setUrls(urls);
        QWidget* viewport = Form->SourceEdit()->viewport();
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
    }

    TAppDataScope AppData;
    std::unique_ptr<TVeskEditMain> Form;
};

} // namespace Vesk::Testing
