/*
 * Answers the viewer's prompts with real dialogs and starts other programs on the desktop. Each
 * dialog lives on the stack and is run within a single call.
 */
#include "app/viewer/viewer_prompts.h"

#include "app/viewer/settings_dialogs.h"
#include "lumora/core/base/paths.h"

#include <QDir>
#include <QProcess>

namespace Vesk {

bool TVeskViewerDialogPrompts::ChooseLanguage(const std::vector<TVeskLanguageInfo>& languages,
                                              const QString& currentCode, QString& code) {
    TVeskLanguageDialog dialog(Owner(), languages, currentCode,
                               QDir(UserSettingsFolder()).filePath(QStringLiteral("lang")));
    // An accepted dialog without a selected code counts as cancelled, and code is left untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.SelectedCode().isEmpty())
        return false;
    code = dialog.SelectedCode();
    return true;
}

QString TVeskViewerDialogPrompts::ProgramFolder() const {
    // The qualification is needed: an unqualified call would find this method and recurse forever.
    return Lumora::ProgramFolder();
}

bool TVeskViewerDialogPrompts::StartProgram(const QString& program, const QString& fileName, const QString& folder,
                                            QString& error) {
    QProcess process;
    process.setProgram(program);
    // The file name is one list element, so spaces in it do not split it into several arguments.
    process.setArguments({fileName});
    process.setWorkingDirectory(folder);
    if (process.startDetached())
        return true;
    error = process.errorString();
    return false;
}

bool TVeskViewerDialogPrompts::AppearanceDialog(Lumora::TMarkdownTheme& theme, TVeskPageSettings& page) {
    TVeskAppearanceDialog dialog(Owner(), theme, page);
    return dialog.Execute(page);
}

} // namespace Vesk
