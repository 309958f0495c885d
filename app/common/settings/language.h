#pragma once

#include "lumora/core/base/format.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class QMessageBox;
class QDialog;

namespace Vesk {

// One entry of the list of available languages.
struct TVeskLanguageInfo {
    QString Code;
    QString Name;
    QString Author;
};

// The per-user settings folder: APPDATA when set and not empty, else XDG_CONFIG_HOME, else ~/.config;
// then "Quorvel/Vesk". Not created here.
QString UserSettingsFolder();

// Trimmed, "_" replaced by "-", lower-cased; empty when the result is empty, longer than 40 characters or
// holds anything but a-z, 0-9 and "-".
QString NormalizeLanguageCode(const QString& code);
// The user's interface language, normalised; "de" when the system names none.
QString SystemLanguageCode();
// Resolves "\\", "\n" (CR LF), "\r" and "\t"; any other backslash stays with what follows it.
QString UnescapeLanguageText(const QString& text);
// The sorted set of "index:conversion" entries of a format text's placeholders, joined by line breaks.
QString FormatSignature(const QString& text);

// Qt's own texts (standard dialogs and buttons) in the language of code, from Qt's translation catalogues;
// replaces the catalogues an earlier call installed. Nothing without an application.
void InstallQtTranslations(const QString& code);

// The process-wide table of translated texts.
class TVeskLanguage {
public:
    // Program folder: the running executable's; user folder: UserSettingsFolder; code "de".
    TVeskLanguage();
    virtual ~TVeskLanguage();
    TVeskLanguage(const TVeskLanguage&) = delete;
    TVeskLanguage& operator=(const TVeskLanguage&) = delete;

    const QString& Code() const { return FCode; }
    const QString& UserFolder() const { return FUserFolder; }
    const QString& ProgramFolder() const { return FProgramFolder; }

    // Stores both folders and creates the user folder's "lang" subfolder.
    void Initialize(const QString& programFolder, const QString& userFolder);
    // Built afresh on each call, sorted by code.
    std::vector<TVeskLanguageInfo> AvailableLanguages() const;
    // Resolves Code (empty: the system language), then loads its language files.
    void SelectLanguage(const QString& code);
    // The entry of Section and Key, else Default; escapes resolved.
    QString Text(const QString& section, const QString& key, const QString& defaultValue) const;

private:
    QString ResolveCode(const QString& code) const;
    void LoadFile(const QString& fileName);

    QString FProgramFolder; // with a trailing "/"
    QString FUserFolder;
    QString FCode;
    QHash<QString, QString> FTexts; // "Section.Key" case-folded -> value
};

TVeskLanguage& LanguageInstance();

QString LanguageText(const QString& section, const QString& key, const QString& defaultValue);

// The translated format when its placeholders match Default's, else Default; formatted with Args. Raises
// EConvertError when Default itself does not fit the arguments.
QString LanguageFormat(const QString& section, const QString& key, const QString& defaultValue,
                       const std::vector<Lumora::TFormatArg>& args);

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum class TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};

// A set of dialog buttons.
class TMsgDlgButtons {
public:
    TMsgDlgButtons() = default;
    TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
        for (const TMsgDlgBtn button : buttons)
            FBits |= Bit(button);
    }
    bool Contains(TMsgDlgBtn button) const { return (FBits & Bit(button)) != 0; }

private:
    static uint32_t Bit(TMsgDlgBtn button) { return 1u << static_cast<unsigned>(button); }
    uint32_t FBits = 0;
};

// Modal results of the dialogs.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrClose = 8;
inline constexpr int mrHelp = 9;
inline constexpr int mrAll = 12;
inline constexpr int mrNoToAll = 13;
inline constexpr int mrYesToAll = 14;

// The standard message dialog with localized title and OK/Cancel/Yes/No captions; answers the modal result.
int LanguageMessageDlg(const QString& message, TMsgDlgType dialogType, const TMsgDlgButtons& buttons,
                       int helpContext = 0);
// The dialog LanguageMessageDlg shows, built but not shown.
std::unique_ptr<QMessageBox> CreateLanguageMessageDialog(const QString& message, TMsgDlgType dialogType,
                                                         const TMsgDlgButtons& buttons, int helpContext = 0);
// The modal result of a button of a dialog made by CreateLanguageMessageDialog.
int LanguageMessageDialogResult(const QMessageBox& dialog, int qtResult);

// A modal one-line input dialog; True and Value set when closed with OK, else False and Value unchanged.
bool LanguageInputQuery(const QString& caption, const QString& prompt, QString& value);
// The dialog LanguageInputQuery shows, built but not shown; its line edit is named "Edit".
std::unique_ptr<QDialog> CreateLanguageInputDialog(const QString& caption, const QString& prompt, const QString& value);

} // namespace Vesk
