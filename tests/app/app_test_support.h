#pragma once

#include "app/common/document/window_prompts.h"

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace Vesk::Testing {

// The questions every window asks, answered by the test: each queue is taken from the front; an empty queue
// cancels (a message with only an OK button is answered OK). Every question asked is recorded. Each window's
// fake adds the questions only that window asks.
class TTestPrompts : public virtual IVeskPrompts {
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
    std::deque<QString> OpenNames;
    std::vector<TVeskFileDialogSetup> SaveDialogs;
    std::deque<QString> SaveNames;
    // The file type chosen in a save dialog: a name without a suffix gets that filter's, as the dialog does.
    qsizetype SaveFilter = 0;
    std::vector<QString> OpenedUrls;
    bool OpenUrlResult = true;
    // The font dialog's answer; none cancels.
    std::optional<QFont> Font;
    // The language dialog's answers, as codes.
    std::deque<QString> LanguageCodes;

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
        if (!Take(SaveNames, fileName))
            return false;
        if (QFileInfo(fileName).suffix().isEmpty() && SaveFilter < setup.FilterSuffixes.size())
            fileName += u'.' + setup.FilterSuffixes[SaveFilter];
        return true;
    }
    bool ChooseFont(QFont& font) override {
        if (!Font)
            return false;
        font = *Font;
        return true;
    }
    bool ChooseLanguage(const std::vector<TVeskLanguageInfo>&, const QString&, QString& code) override {
        return Take(LanguageCodes, code);
    }
    bool OpenUrl(const QString& url) override {
        OpenedUrls.push_back(url);
        return OpenUrlResult;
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

// A temporary folder that APPDATA names while the scope lives, so that the programs' settings land there.
class TAppDataScope {
public:
    TAppDataScope() : FOld(qgetenv("APPDATA")), FHadOld(qEnvironmentVariableIsSet("APPDATA")) {
        qputenv("APPDATA", FDir.path().toLocal8Bit());
    }
    ~TAppDataScope() {
        if (FHadOld)
            qputenv("APPDATA", FOld);
        else
            qunsetenv("APPDATA");
    }
    TAppDataScope(const TAppDataScope&) = delete;
    TAppDataScope& operator=(const TAppDataScope&) = delete;

    QString Path() const { return FDir.path(); }
    QString SettingsFolder() const { return FDir.filePath(QStringLiteral("Quorvel/Vesk")); }
    QString FilePath(const QString& name) const { return FDir.filePath(name); }

private:
    QTemporaryDir FDir;
    QByteArray FOld;
    bool FHadOld;
};

// Runs a shell script under its own X server (xvfb-run -a) with the programs on xcb, APPDATA and these
// variables set. Answers the script's exit code (-1 when it did not end within 90 s) and what it printed.
inline int RunUnderXvfb(const char* script, const QString& appData,
                        const std::vector<std::pair<QString, QString>>& variables, QString& output) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("APPDATA"), appData);
    for (const auto& [name, value] : variables)
        environment.insert(name, value);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("xvfb-run"),
                  {QStringLiteral("-a"), QStringLiteral("sh"), QStringLiteral("-c"), QString::fromUtf8(script)});
    const bool finished = process.waitForStarted() && process.waitForFinished(90000);
    output = QString::fromUtf8(process.readAll());
    return finished ? process.exitCode() : -1;
}

} // namespace Vesk::Testing
