#pragma once

#include "app/common/settings/language.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QDialog;
class QWidget;

namespace Vesk {

// What a file dialog of the editor starts with.
struct TVeskFileDialogSetup {
    QString Title;
    // Qt's form: "Markdown (*.md *.markdown)" and so on.
    QStringList Filters;
    QString Folder;
    // Proposed file name (save dialogs); may be a full path.
    QString FileName;
    QString DefaultSuffix;
};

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

// Every question the editor asks its user, in one place, so that tests can answer them without a screen.
class IVeskEditorPrompts {
public:
    virtual ~IVeskEditorPrompts() = default;

    // A message or question with these buttons; answers the modal result (mrYes, mrNo, mrCancel, mrOk...).
    // Enter answers the button of defaultResult (mrNone: the dialog's own choice). A question without a
    // Cancel button answers mrCancel when it is closed without a button (Escape, the close box), never No.
    virtual int MessageDlg(const QString& message, TMsgDlgType type, const TMsgDlgButtons& buttons,
                           int defaultResult) = 0;
    // A one-line answer; False (value unchanged) when cancelled.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
    // An existing file to open; False when cancelled.
    virtual bool OpenFileName(const TVeskFileDialogSetup& setup, QString& fileName) = 0;
    // A file name to save to, the overwrite question included; False when cancelled.
    virtual bool SaveFileName(const TVeskFileDialogSetup& setup, QString& fileName) = 0;
    // A font for the source; False when cancelled.
    virtual bool ChooseFont(QFont& font) = 0;
    // One of the languages; False when cancelled or nothing was chosen.
    virtual bool ChooseLanguage(const std::vector<TVeskLanguageInfo>& languages, const QString& currentCode,
                                QString& code) = 0;
    // Opens a web or mail address with the desktop; False when that failed.
    virtual bool OpenUrl(const QString& url) = 0;
    // The find dialog (in replace mode with the replacement edit and buttons), its Find button captioned
    // findCaption; values are updated unless cancelled. The option boxes are enabled only when
    // optionsEnabled.
    virtual TVeskFindChoice FindDialog(const QString& caption, const QString& findCaption, bool replace,
                                       bool optionsEnabled, TVeskFindDialogValues& values) = 0;
};

// The real dialogs, owned by the window they are asked over.
class TVeskDialogPrompts : public IVeskEditorPrompts {
public:
    explicit TVeskDialogPrompts(QWidget* owner) : FOwner(owner) {}

    int MessageDlg(const QString& message, TMsgDlgType type, const TMsgDlgButtons& buttons, int defaultResult) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool OpenFileName(const TVeskFileDialogSetup& setup, QString& fileName) override;
    bool SaveFileName(const TVeskFileDialogSetup& setup, QString& fileName) override;
    bool ChooseFont(QFont& font) override;
    bool ChooseLanguage(const std::vector<TVeskLanguageInfo>& languages, const QString& currentCode,
                        QString& code) override;
    bool OpenUrl(const QString& url) override;
    TVeskFindChoice FindDialog(const QString& caption, const QString& findCaption, bool replace, bool optionsEnabled,
                               TVeskFindDialogValues& values) override;

private:
    QWidget* FOwner;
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
