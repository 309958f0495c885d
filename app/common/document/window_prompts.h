#pragma once

#include "app/common/settings/language.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <vector>

class QWidget;

namespace Vesk {

// What a file dialog of a window starts with.
struct TVeskFileDialogSetup {
    QString Title;
    // Qt's form: "Markdown (*.md *.markdown)" and so on.
    QStringList Filters;
    QString Folder;
    // Proposed file name (save dialogs); may be a full path.
    QString FileName;
    QString DefaultSuffix;
    // When given, one a filter: the suffix a name without one gets follows the filter chosen.
    QStringList FilterSuffixes;
    // Save dialogs: checks the chosen file before the dialog asks whether to replace it; what it raises
    // closes the dialog and comes out of SaveFileName.
    std::function<void(const QString& fileName)> CheckTarget;
};

// Every question a window asks its user and what it hands to the desktop, in one place, so that tests can
// answer them without a screen.
class IVeskPrompts {
public:
    virtual ~IVeskPrompts() = default;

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
    // A font; False when cancelled.
    virtual bool ChooseFont(QFont& font) = 0;
    // One of the languages; False when cancelled or nothing was chosen.
    virtual bool ChooseLanguage(const std::vector<TVeskLanguageInfo>& languages, const QString& currentCode,
                                QString& code) = 0;
    // Opens a web or mail address with the desktop; False when that failed.
    virtual bool OpenUrl(const QString& url) = 0;
};

// The real dialogs and desktop of every question but the language choice, whose dialog is each window's
// own; owned by the window they are asked over.
class TVeskDesktopPrompts : public virtual IVeskPrompts {
public:
    explicit TVeskDesktopPrompts(QWidget* owner) : FOwner(owner) {}

    int MessageDlg(const QString& message, TMsgDlgType type, const TMsgDlgButtons& buttons, int defaultResult) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool OpenFileName(const TVeskFileDialogSetup& setup, QString& fileName) override;
    bool SaveFileName(const TVeskFileDialogSetup& setup, QString& fileName) override;
    bool ChooseFont(QFont& font) override;
    bool OpenUrl(const QString& url) override;

protected:
    QWidget* Owner() const { return FOwner; }

private:
    QWidget* FOwner;
};

// What a window's handler raised, shown as an error message with an OK button.
void ShowErrorMessage(IVeskPrompts& prompts, const std::exception& error);

// Runs a handler of a window (an action, a link click, a drop): what it raises is shown (ShowErrorMessage)
// instead of leaving the event loop. The window updates what the handler may have changed afterwards.
void RunGuarded(IVeskPrompts& prompts, const std::function<void()>& handler);

} // namespace Vesk
