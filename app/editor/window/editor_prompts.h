#pragma once

#include "app/common/document/window_prompts.h"
#include "app/common/settings/language.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QDialog;
class QWidget;

namespace Vesk {

// What the find and replace dialog shows and gives back.
struct TVeskFindDialogValues {
    QString FindText;
    QString ReplaceText;
    bool Regex = false;
    bool MatchCase = false;
    bool operator==(const TVeskFindDialogValues&) const = default;
};

// How the find and replace dialog was closed.
enum class TVeskFindChoice { Cancel, Find, Replace, ReplaceAll };

// Every question the editor asks its user: those of every window, and its find and replace dialog.
class IVeskEditorPrompts : public virtual IVeskPrompts {
public:
    // The find dialog (in replace mode with the replacement edit and buttons), its Find button captioned
    // findCaption; values are updated unless cancelled. The option boxes are enabled only when
    // optionsEnabled.
    virtual TVeskFindChoice FindDialog(const QString& caption, const QString& findCaption, bool replace,
                                       bool optionsEnabled, TVeskFindDialogValues& values) = 0;
};

// The editor's real dialogs and desktop, owned by its window.
class TVeskEditorDialogPrompts : public TVeskDesktopPrompts, public IVeskEditorPrompts {
public:
    explicit TVeskEditorDialogPrompts(QWidget* owner) : TVeskDesktopPrompts(owner) {}

    bool ChooseLanguage(const std::vector<TVeskLanguageInfo>& languages, const QString& currentCode,
                        QString& code) override;
    TVeskFindChoice FindDialog(const QString& caption, const QString& findCaption, bool replace, bool optionsEnabled,
                               TVeskFindDialogValues& values) override;
};

// The language choice, built but not shown: a drop-down list "LanguageList" of name + " (" + code + ")", each
// item's data its code, the current code preselected; OK and Cancel.
std::unique_ptr<QDialog> CreateEditorLanguageDialog(QWidget* owner, const std::vector<TVeskLanguageInfo>& languages,
                                                    const QString& currentCode);

// The find and replace dialog, built but not shown: a client area of 500 x 222 at 96 dpi, scaled to the
// owner's dots per inch; the edits "FindEdit" and "ReplaceEdit", the boxes "RegexBox" and "CaseBox", the
// buttons "FindButton", "ReplaceButton", "ReplaceAllButton" and "CancelButton". The dialog's result is the
// TVeskFindChoice of the button pressed.
std::unique_ptr<QDialog> CreateFindDialog(QWidget* owner, const QString& caption, const QString& findCaption,
                                          bool replace, bool optionsEnabled, const TVeskFindDialogValues& values);

// The values the dialog holds now.
TVeskFindDialogValues FindDialogValues(const QDialog& dialog);

} // namespace Vesk
