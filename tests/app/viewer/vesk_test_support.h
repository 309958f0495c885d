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
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Vesk::Testing {

using namespace Lumora::Testing;

// The main window with its dialogs and the desktop answered by the test.
class TTestMain : public TVeskMain {
public:
    using TVeskMain::TVeskMain;

    std::vector<std::pair<QString, TMsgDlgType>> Messages;
    QString FindAnswer;
    bool FindAccepted = true;
    QString OpenAnswer;
    std::vector<QString> OpenedUrls;
    bool OpenUrlResult = true;
    QString ProgramFolderOverride;
    std::vector<QStringList> EditorStarts;
    bool EditorStartResult = true;
    QString ExportAnswer;
    bool ExportHtmlFilter = false;
    // Set: the appearance dialog is accepted with this edit of its theme instead of being shown.
    std::function<void(Lumora::TMarkdownTheme&)> AppearanceEdit;

protected:
    int ShowMessage(const QString& message, TMsgDlgType type) override {
        Messages.emplace_back(message, type);
        return mrOk;
    }
    bool QueryFindText(QString& value) override {
        if (FindAccepted)
            value = FindAnswer;
        return FindAccepted;
    }
    bool ChooseOpenFile(QString& fileName) override {
        fileName = OpenAnswer;
        return !OpenAnswer.isEmpty();
    }
    bool ChooseExportFile(QString& fileName, bool& htmlFilter) override {
        fileName = ExportAnswer;
        htmlFilter = ExportHtmlFilter;
        return !ExportAnswer.isEmpty();
    }
    bool OpenExternalUrl(const QString& url) override {
        OpenedUrls.push_back(url);
        return OpenUrlResult;
    }
    bool StartEditor(const QString& editor, const QString& fileName, const QString& folder, QString& error) override {
        EditorStarts.push_back({editor, fileName, folder});
        if (!EditorStartResult)
            error = QStringLiteral("refused");
        return EditorStartResult;
    }
    bool ExecuteAppearanceDialog(Lumora::TMarkdownTheme& theme, TVeskPageSettings& page) override {
        if (!AppearanceEdit)
            return TVeskMain::ExecuteAppearanceDialog(theme, page);
        AppearanceEdit(theme);
        return true;
    }
    QString ProgramFolder() const override {
        return ProgramFolderOverride.isEmpty() ? TVeskMain::ProgramFolder() : ProgramFolderOverride;
    }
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
