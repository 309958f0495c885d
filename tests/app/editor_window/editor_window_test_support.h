#pragma once

#include "app/editor/window/edit_main.h"
#include "app/editor/window/source_edit.h"
#include "tests/app/app_test_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_application.h"
#include "tests/support/test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <deque>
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
    };

    std::vector<TMessage> Messages;
    std::deque<int> Answers;
    std::vector<QString> InputPrompts;
    std::deque<std::optional<QString>> Inputs;
    std::vector<TVeskFileDialogSetup> SaveDialogs;
    std::deque<QString> SaveNames;
    std::deque<QString> OpenNames;
    std::vector<QString> OpenedUrls;

    int MessageDlg(const QString& message, TMsgDlgType type, const TMsgDlgButtons& buttons) override {
        Messages.push_back({message, type});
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
    bool ChooseFont(QFont&) override { return false; }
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

} // namespace Vesk::Testing
