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

// The viewer's questions and desktop answered by the test: those of every window, and what only the viewer
// asks or hands to the desktop.
class TTestViewerPrompts : public TTestPrompts, public IVeskViewerPrompts {
public:
    QString ProgramFolderOverride;
    std::vector<QStringList> EditorStarts;
    bool EditorStartResult = true;
    // Set: the appearance dialog is accepted with this edit of its theme instead of being shown.
    std::function<void(Lumora::TMarkdownTheme&)> AppearanceEdit;
    // The window the real dialogs are shown over.
    QWidget* Owner = nullptr;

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

// The main window with its dialogs and the desktop answered by the test.
class TTestMain : public TVeskMain {
public:
    explicit TTestMain(const QStringList& arguments = QCoreApplication::arguments())
        : TVeskMain(arguments, std::make_unique<TTestViewerPrompts>()) {
        Prompts().Owner = this;
    }

    // The window's questions as the test answers and records them.
    TTestViewerPrompts& Prompts() const { return static_cast<TTestViewerPrompts&>(TVeskMain::Prompts()); }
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
