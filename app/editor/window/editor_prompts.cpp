#include "app/editor/window/editor_prompts.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QPushButton>
#include <QUrl>

namespace Vesk {

namespace {

bool RunFileDialog(QWidget* owner, const TVeskFileDialogSetup& setup, bool save, QString& fileName) {
    QFileDialog dialog(owner, setup.Title, setup.Folder);
    dialog.setNameFilters(setup.Filters);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(setup.DefaultSuffix);
    if (!setup.FileName.isEmpty())
        dialog.selectFile(setup.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().constFirst();
    return true;
}

} // namespace

int TVeskDialogPrompts::MessageDlg(const QString& message, TMsgDlgType type, const TMsgDlgButtons& buttons) {
    return LanguageMessageDlg(message, type, buttons);
}

bool TVeskDialogPrompts::InputQuery(const QString& caption, const QString& prompt, QString& value) {
    return LanguageInputQuery(caption, prompt, value);
}

bool TVeskDialogPrompts::OpenFileName(const TVeskFileDialogSetup& setup, QString& fileName) {
    return RunFileDialog(FOwner, setup, false, fileName);
}

bool TVeskDialogPrompts::SaveFileName(const TVeskFileDialogSetup& setup, QString& fileName) {
    return RunFileDialog(FOwner, setup, true, fileName);
}

bool TVeskDialogPrompts::ChooseFont(QFont& font) {
    bool accepted = false;
    const QFont chosen = QFontDialog::getFont(&accepted, font, FOwner);
    if (accepted)
        font = chosen;
    return accepted;
}

bool TVeskDialogPrompts::ChooseLanguage(const std::vector<TVeskLanguageInfo>& languages, const QString& currentCode,
                                        QString& code) {
    const std::unique_ptr<QDialog> dialog = CreateEditorLanguageDialog(FOwner, languages, currentCode);
    if (dialog->exec() != QDialog::Accepted)
        return false;
    const auto* list = dialog->findChild<QComboBox*>(QStringLiteral("LanguageList"));
    code = list->currentData().toString();
    return !code.isEmpty();
}

bool TVeskDialogPrompts::OpenUrl(const QString& url) {
    return QDesktopServices::openUrl(QUrl(url));
}

std::unique_ptr<QDialog> CreateEditorLanguageDialog(QWidget* owner, const std::vector<TVeskLanguageInfo>& languages,
                                                    const QString& currentCode) {
    auto dialog = std::make_unique<QDialog>(owner);
    dialog->setWindowTitle(
        LanguageText(QStringLiteral("Dialogs"), QStringLiteral("Language"), QStringLiteral("Sprache")));
    dialog->setFixedSize(400, 110);
    auto* list = new QComboBox(dialog.get());
    list->setObjectName(QStringLiteral("LanguageList"));
    list->setGeometry(16, 16, 368, 28);
    for (const TVeskLanguageInfo& language : languages) {
        list->addItem(language.Name + QStringLiteral(" (") + language.Code + u')', language.Code);
        if (language.Code == currentCode)
            list->setCurrentIndex(list->count() - 1);
    }
    auto* ok = new QPushButton(LanguageText(QStringLiteral("Buttons"), QStringLiteral("OK"), QStringLiteral("OK")),
                               dialog.get());
    ok->setGeometry(160, 66, 104, 28);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog.get(), &QDialog::accept);
    auto* cancel = new QPushButton(
        LanguageText(QStringLiteral("Buttons"), QStringLiteral("Cancel"), QStringLiteral("Abbrechen")), dialog.get());
    cancel->setGeometry(280, 66, 104, 28);
    QObject::connect(cancel, &QPushButton::clicked, dialog.get(), &QDialog::reject);
    if (owner)
        dialog->move(owner->geometry().center() - dialog->rect().center());
    return dialog;
}

} // namespace Vesk
