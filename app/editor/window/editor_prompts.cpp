/*
 * Builds the editor's language and find dialogs in code and turns the user's answer into a plain
 * result. Each prompt method creates its dialog through a free function, runs it modally and reads
 * the controls back by object name while the dialog still exists. Those names tie the building
 * code to the reading code, so a control has to be renamed in both. A dismissed dialog leaves the
 * caller's output argument alone.
 */
#include "app/editor/window/editor_prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace Vesk {

// Accepting with an empty language list yields invalid item data: code is then overwritten with an
// empty string and the result is false.
bool TVeskEditorDialogPrompts::ChooseLanguage(const std::vector<TVeskLanguageInfo>& languages,
                                              const QString& currentCode, QString& code) {
    const std::unique_ptr<QDialog> dialog = CreateEditorLanguageDialog(Owner(), languages, currentCode);
    if (dialog->exec() != QDialog::Accepted)
        return false;
    const auto* list = dialog->findChild<QComboBox*>(QStringLiteral("LanguageList"));
    code = list->currentData().toString();
    return !code.isEmpty();
}

TVeskFindChoice TVeskEditorDialogPrompts::FindDialog(const QString& caption, const QString& findCaption, bool replace,
                                                     bool optionsEnabled, TVeskFindDialogValues& values) {
    const std::unique_ptr<QDialog> dialog =
        CreateFindDialog(Owner(), caption, findCaption, replace, optionsEnabled, values);
    const int result = dialog->exec();
    // Escape and the close button reject with 0, which equals Cancel; Find, Replace and ReplaceAll
    // are 1 to 3. Other numbers count as Cancel, so the cast below gives a declared value.
    if (result <= int(TVeskFindChoice::Cancel) || result > int(TVeskFindChoice::ReplaceAll))
        return TVeskFindChoice::Cancel;
    values = FindDialogValues(*dialog);
    return TVeskFindChoice(result);
}

std::unique_ptr<QDialog> CreateEditorLanguageDialog(QWidget* owner, const std::vector<TVeskLanguageInfo>& languages,
                                                    const QString& currentCode) {
    // The dialog belongs to the unique_ptr and to its Qt parent as well: it must be destroyed
    // before the owner, since a parent deletes the children it still has.
    auto dialog = std::make_unique<QDialog>(owner);
    dialog->setWindowTitle(
        LanguageText(QStringLiteral("Dialogs"), QStringLiteral("Language"), QStringLiteral("Sprache")));
    dialog->setFixedSize(400, 110);
    auto* list = new QComboBox(dialog.get());
    list->setObjectName(QStringLiteral("LanguageList"));
    list->setGeometry(16, 16, 368, 28);
    for (const TVeskLanguageInfo& language : languages) {
        list->addItem(language.Name + QStringLiteral(" (") + language.Code + u')', language.Code);
        // The item just added is the last one, hence count() - 1. Without a match the combo box
        // stays on its first item; with duplicate codes the last one wins.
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
    // For a top-level owner geometry() is in screen coordinates, which move() needs here because
    // the dialog is a window of its own.
    if (owner)
        dialog->move(owner->geometry().center() - dialog->rect().center());
    return dialog;
}

std::unique_ptr<QDialog> CreateFindDialog(QWidget* owner, const QString& caption, const QString& findCaption,
                                          bool replace, bool optionsEnabled, const TVeskFindDialogValues& values) {
    auto dialog = std::make_unique<QDialog>(owner);
    dialog->setWindowTitle(caption);
    dialog->setFont(QFont(QStringLiteral("Segoe UI"), 9));
    // Laid out at 96 dpi and scaled to the owner's.
    const double scale = owner ? owner->logicalDpiX() / 96.0 : 1.0;
    // Adding 0.5 before the cut to int rounds to the nearest pixel: at 120 dpi the scale is 1.25,
    // so a width of 110 becomes 137.5 and ends as 138.
    const auto place = [scale](QWidget* widget, int left, int top, int width, int height) {
        widget->setGeometry(int(left * scale + 0.5), int(top * scale + 0.5), int(width * scale + 0.5),
                            int(height * scale + 0.5));
    };
    place(dialog.get(), 0, 0, 500, 222);
    dialog->setFixedSize(dialog->size());
    const auto text = [](const char* key, const char* defaultText) {
        return LanguageText(QStringLiteral("Editor.UI"), QLatin1String(key), QString::fromUtf8(defaultText));
    };

    QDialog* form = dialog.get();
    // A label above its edit.
    const auto edit = [&](const char* name, const char* key, const char* caption, int top, const QString& value) {
        auto* label = new QLabel(text(key, caption), form);
        place(label, 16, top, 468, 20);
        auto* result = new QLineEdit(value, form);
        result->setObjectName(QLatin1String(name));
        place(result, 16, top + 22, 468, 26);
        label->setBuddy(result);
        return std::pair{label, result};
    };
    QLineEdit* findEdit = edit("FindEdit", "FindText", "Suchen nach:", 12, values.FindText).second;
    // Both replace controls exist even in a plain search and are merely hidden, so
    // FindDialogValues can find them and ReplaceText comes back as it went in.
    const auto [replaceLabel, replaceEdit] =
        edit("ReplaceEdit", "ReplaceWith", "Ersetzen durch:", 70, values.ReplaceText);
    replaceLabel->setVisible(replace);
    replaceEdit->setVisible(replace);
    const auto box = [&](const char* name, const char* key, const char* caption, int left, bool checked) {
        auto* result = new QCheckBox(text(key, caption), form);
        result->setObjectName(QLatin1String(name));
        place(result, left, 132, 230, 24);
        result->setChecked(checked);
        // A disabled box keeps its check mark, so the flags survive a search in which they cannot
        // be changed.
        result->setEnabled(optionsEnabled);
    };
    box("RegexBox", "Regex", "Regulärer Ausdruck", 16, values.Regex);
    box("CaseBox", "CaseSensitive", "Groß-/Kleinschreibung", 254, values.MatchCase);

    const auto button = [&](const char* name, const QString& caption, int left, TVeskFindChoice choice) {
        auto* result = new QPushButton(caption, form);
        result->setObjectName(QLatin1String(name));
        place(result, left, 180, 110, 28);
        // Captures the raw pointer because the local unique_ptr is gone by the time of a click;
        // returning it moves the ownership, not the dialog.
        QObject::connect(result, &QPushButton::clicked, form, [form, choice] { form->done(int(choice)); });
        return result;
    };
    QPushButton* find = button("FindButton", findCaption, 16, TVeskFindChoice::Find);
    find->setDefault(true);
    button("ReplaceButton", text("ReplaceOne", "Ersetzen"), 136, TVeskFindChoice::Replace)->setVisible(replace);
    button("ReplaceAllButton", text("ReplaceAll", "Alle ersetzen"), 256, TVeskFindChoice::ReplaceAll)
        ->setVisible(replace);
    QPushButton* cancel = button(
        "CancelButton", LanguageText(QStringLiteral("Buttons"), QStringLiteral("Cancel"), QStringLiteral("Abbrechen")),
        376, TVeskFindChoice::Cancel);
    // Escape rejects, which is Cancel too.
    cancel->setAutoDefault(false);
    findEdit->setFocus();
    findEdit->selectAll();
    if (owner)
        dialog->move(owner->geometry().center() - dialog->rect().center());
    return dialog;
}

// Expects a dialog made by CreateFindDialog: each lookup needs the control's type and object name
// to match, and the pointers are used without a null test.
TVeskFindDialogValues FindDialogValues(const QDialog& dialog) {
    TVeskFindDialogValues values;
    values.FindText = dialog.findChild<QLineEdit*>(QStringLiteral("FindEdit"))->text();
    values.ReplaceText = dialog.findChild<QLineEdit*>(QStringLiteral("ReplaceEdit"))->text();
    values.Regex = dialog.findChild<QCheckBox*>(QStringLiteral("RegexBox"))->isChecked();
    values.MatchCase = dialog.findChild<QCheckBox*>(QStringLiteral("CaseBox"))->isChecked();
    return values;
}

} // namespace Vesk
