#pragma once

// The viewer program's test fixture: its main window with the dialogs and the desktop answered by the test,
// and a settings folder of its own.
#include "app/viewer/main_form.h"
#include "tests/app/app_test_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_application.h"
#include "tests/support/test_files.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Vesk::Testing {

using namespace Lumora::Testing;

// The viewer's questions and desktop answered by the test; every message shown is recorded.
class TTestViewerPrompts : public IVeskViewerPrompts {
public:
    std::vector<std::pair<QString, TMsgDlgType>> Messages;
    QString FindAnswer;
    bool FindAccepted = true;
    QString OpenAnswer;
    std::vector<QString> OpenedUrls;
    bool OpenUrlResult = true;
    QString ProgramFolderOverride;
    std::vector<QStringList> EditorStarts;
    bool EditorStartResult = true;
    // The export dialog's answer; a name without a suffix gets that of the filter chosen, as the dialog does.
    QString ExportAnswer;
    bool ExportHtmlFilter = false;
    // Set: the appearance dialog is accepted with this edit of its theme instead of being shown.
    std::function<void(Lumora::TMarkdownTheme&)> AppearanceEdit;
    // The window the real dialogs are shown over.
    QWidget* Owner = nullptr;

    int MessageDlg(const QString& message, TMsgDlgType type, const TMsgDlgButtons&, int) override {
        Messages.emplace_back(message, type);
        return mrOk;
    }
    bool InputQuery(const QString&, const QString&, QString& value) override {
        if (FindAccepted)
            value = FindAnswer;
        return FindAccepted;
    }
    bool OpenFileName(const TVeskFileDialogSetup&, QString& fileName) override {
        fileName = OpenAnswer;
        return !OpenAnswer.isEmpty();
    }
    bool SaveFileName(const TVeskFileDialogSetup& setup, QString& fileName) override {
        fileName = ExportAnswer;
        const qsizetype filter = ExportHtmlFilter ? 1 : 0;
        if (QFileInfo(fileName).suffix().isEmpty() && filter < setup.FilterSuffixes.size())
            fileName += u'.' + setup.FilterSuffixes[filter];
        return !ExportAnswer.isEmpty();
    }
    bool ChooseFont(QFont&) override { return false; }
    bool ChooseLanguage(const std::vector<TVeskLanguageInfo>&, const QString&, QString&) override { return false; }
    bool OpenUrl(const QString& url) override {
        OpenedUrls.push_back(url);
        return OpenUrlResult;
    }
    QString ProgramFolder() const override {
        return ProgramFolderOverride.isEmpty() ? TVeskViewerDialogPrompts(Owner).ProgramFolder()
                                               : ProgramFolderOverride;
    }
    bool StartProgram(const QString& program, const QString& fileName, const QString& folder, QString& error) override {
        EditorStarts.push_back({program, fileName, folder});
        if (!EditorStartResult)
            error = QStringLiteral("refused");
        return EditorStartResult;
    }
    bool AppearanceDialog(Lumora::TMarkdownTheme& theme, TVeskPageSettings& page) override {
        if (!AppearanceEdit)
            return TVeskViewerDialogPrompts(Owner).AppearanceDialog(theme, page);
        AppearanceEdit(theme);
        return true;
    }
};

// The main window with its dialogs and the desktop answered by the test, whose answers and records it names
// as its own.
class TTestMain : public TVeskMain {
public:
    explicit TTestMain(const QStringList& arguments = QCoreApplication::arguments())
        : TVeskMain(arguments, std::make_unique<TTestViewerPrompts>()), Answers(TestPrompts()) {
        Answers.Owner = this;
    }

private:
    TTestViewerPrompts& TestPrompts() { return static_cast<TTestViewerPrompts&>(Prompts()); }

public:
    TTestViewerPrompts& Answers;
    std::vector<std::pair<QString, TMsgDlgType>>& Messages = Answers.Messages;
    QString& FindAnswer = Answers.FindAnswer;
    bool& FindAccepted = Answers.FindAccepted;
    QString& OpenAnswer = Answers.OpenAnswer;
    std::vector<QString>& OpenedUrls = Answers.OpenedUrls;
    bool& OpenUrlResult = Answers.OpenUrlResult;
    QString& ProgramFolderOverride = Answers.ProgramFolderOverride;
    std::vector<QStringList>& EditorStarts = Answers.EditorStarts;
    bool& EditorStartResult = Answers.EditorStartResult;
    QString& ExportAnswer = Answers.ExportAnswer;
    bool& ExportHtmlFilter = Answers.ExportHtmlFilter;
    std::function<void(Lumora::TMarkdownTheme&)>& AppearanceEdit = Answers.AppearanceEdit;
};

// A shown main window with the given command-line file (none when empty), once it has laid out its text.
inline std::unique_ptr<TTestMain> StartMain(const QString& fileName = QString()) {
    QStringList arguments{QStringLiteral("vesk")};
    if (!fileName.isEmpty())
        arguments << fileName;
    auto form = std::make_unique<TTestMain>(arguments);
    form->show();
    QCoreApplication::processEvents();
    ProcessEventsUntil([&] { return form->MarkdownViewer()->DisplayList() != nullptr; });
    return form;
}

} // namespace Vesk::Testing
