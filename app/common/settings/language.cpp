/*
 * Finds translations in INI files, merges them into one table of texts and builds the message and
 * input dialogs that use them. SelectLanguage resolves a requested code to a listed one, then
 * loads the files of the program folder and after them those of the user folder, so that later
 * texts replace earlier ones. Text looks up a section and key and falls back to the caller's
 * default, so the interface works without a language file. The free text functions share the
 * object from LanguageInstance. Initialize sets the folders but loads no texts, so SelectLanguage
 * has to follow it.
 */
#include "app/common/settings/language.h"

#include "app/common/files/errors.h"
#include "app/common/files/file_errors.h"
#include "app/common/files/file_read.h"
#include "app/common/settings/ini_file.h"
#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/debug_log.h"
#include "lumora/core/base/paths.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTranslator>
#include <algorithm>
#include <cerrno>
#include <memory>

namespace Vesk {

namespace {

constexpr qsizetype MaxLanguageCodeLength = 40;
// AvailableLanguages lists this code even without a file, which gives ResolveCode a last resort.
const QString BuiltInCode = QStringLiteral("de");
// A complete translation holds some 30 KB of texts; a file over 1 MiB is no language file, and reading it
// would hold up every start.
constexpr int64_t MaxLanguageFileBytes = 1024 * 1024;

// A language file read as INI text. A FIFO or a device would keep the start waiting: like a file past the
// bound it raises and is skipped.
void ReadLanguageFile(const QString& fileName, TIniFile& ini) {
    QByteArray bytes;
    if (!ReadBoundedFile(fileName, MaxLanguageFileBytes, bytes))
        throw EInOutError(SystemErrorReason(ENOENT));
    ini.SetText(bytes);
}

// The key of FTexts for storing and reading alike: section "Buttons" and key "OK" give
// "buttons.ok".
QString TextKey(const QString& section, const QString& key) {
    return (section + u'.' + key).toCaseFolded();
}

// The language file of a code in a folder; names compare without regard to case, as the listing does,
// so that a language listed from "EN-GB.ini" also loads from it.
QString LanguageFilePath(const QString& folder, const QString& code) {
    const QDir lang(QDir(folder).filePath(QStringLiteral("lang")));
    const QString name = code + QStringLiteral(".ini");
    // The exact name is tried first. The listing below ignores case because QDir::CaseSensitive is
    // not set; of several matches it takes the first by name. An empty path means there is no
    // file.
    if (QFileInfo::exists(lang.filePath(name)))
        return lang.filePath(name);
    const QStringList entries = lang.entryList({name}, QDir::Files | QDir::Hidden, QDir::Name);
    return entries.isEmpty() ? QString() : lang.filePath(entries.front());
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The parent for dialogs: a main window that is not hidden, else a hidden one, else nullptr.
QWidget* MainForm() {
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets)
        if (qobject_cast<QMainWindow*>(widget) && !widget->isHidden())
            return widget;
    for (QWidget* widget : widgets)
        if (qobject_cast<QMainWindow*>(widget))
            return widget;
    return nullptr;
}

} // namespace

// Uses the first of APPDATA, XDG_CONFIG_HOME and .config in the home folder that is given; a
// variable that is set but empty counts as unset.
QString UserSettingsFolder() {
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir(base).filePath(QStringLiteral("Quorvel/Vesk"));
}

QString NormalizeLanguageCode(const QString& code) {
    QString result = code.trimmed();
    result.replace(u'_', u'-');
    result = result.toLower();
    if (result.isEmpty() || result.size() > MaxLanguageCodeLength)
        return QString();
    // The code becomes a file name and a listing pattern in LanguageFilePath, so dots, slashes and
    // wildcards must not get through.
    for (const QChar c : result)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'))
            return QString();
    return result;
}

// Looks at the system's first language alone. The result is empty when that name does not
// normalize; ResolveCode then ends at the built-in code.
QString SystemLanguageCode() {
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty() || languages.front().trimmed().isEmpty())
        return BuiltInCode;
    // The system's name is cut to the size of the buffer the platform's locale name fits in.
    return NormalizeLanguageCode(languages.front().left(84));
}

// An INI value cannot hold a line break, so texts write it as \n, which becomes CR LF here. A
// backslash before an unknown character is kept together with it, and one at the very end is kept
// too.
QString UnescapeLanguageText(const QString& text) {
    if (!text.contains(u'\\'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar next = text[i + 1];
        if (next == u'\\')
            out += u'\\';
        else if (next == u'n')
            out += QStringLiteral("\r\n");
        else if (next == u'r')
            out += u'\r';
        else if (next == u't')
            out += u'\t';
        else {
            out += c;
            out += next;
        }
        // Skips the character taken with the backslash, so two backslashes and an n give a
        // backslash and an n, not a line break.
        ++i;
    }
    return out;
}

// Lists which argument is used with which conversion, so that two texts can be compared. A string
// placeholder followed by a number one gives "0:s" and "1:d"; a translation that swaps them by
// explicit indexes gives the same list once sorted.
QString FormatSignature(const QString& text) {
    // The formatter's placeholders, counted only where the conversion is a letter and a "." has digits.
    QSet<QString> seen;
    QStringList entries;
    qint64 index = 0;
    for (qsizetype i = text.indexOf(u'%'); i >= 0;) {
        const Lumora::TFormatPlaceholder placeholder = Lumora::ReadFormatPlaceholder(text, i);
        const bool letter = Lumora::IsAsciiLetter(placeholder.Conversion);
        if (placeholder.IsEscapedPercent()) {
            i = text.indexOf(u'%', placeholder.End);
            continue;
        }
        if (!letter || (placeholder.Precision >= 0 && !placeholder.PrecisionDigits)) {
            // Not a placeholder here; one may still start at a later "%".
            i = text.indexOf(u'%', i + 1);
            continue;
        }
        // An explicit index also moves the count: after index 2, a placeholder without one takes
        // 3.
        if (placeholder.Index >= 0)
            index = placeholder.Index;
        const QString entry = QString::number(index) + u':' + placeholder.Conversion.toLower();
        // Repeated use of an argument with the same conversion counts once, so a translation may
        // name it more often than the default does.
        if (!seen.contains(entry)) {
            seen.insert(entry);
            entries << entry;
        }
        ++index;
        i = text.indexOf(u'%', placeholder.End);
    }
    entries.sort();
    return entries.join(u'\n');
}

TVeskLanguage::TVeskLanguage()
    : FProgramFolder(Lumora::ProgramFolder()), FUserFolder(UserSettingsFolder()), FCode(BuiltInCode) {}

TVeskLanguage::~TVeskLanguage() = default;

void TVeskLanguage::Initialize(const QString& programFolder, const QString& userFolder) {
    // An empty folder stays empty, which is how the loops over the folders know to skip it.
    FProgramFolder = programFolder.isEmpty() ? programFolder : Lumora::WithTrailingSlash(programFolder);
    FUserFolder = userFolder;
    const QString langFolder = QDir(FUserFolder).filePath(QStringLiteral("lang"));
    if (!QDir().mkpath(langFolder))
        Lumora::DebugLog(QStringLiteral("language folder"),
                         Lumora::FormatText(QStringLiteral("cannot create \"%s\""), {langFolder}));
}

// The map is keyed by the normalized code, so a language appears once and the result is sorted by
// code. The user folder is read second, and its names and authors replace those of the program
// folder.
std::vector<TVeskLanguageInfo> TVeskLanguage::AvailableLanguages() const {
    QMap<QString, TVeskLanguageInfo> languages;
    languages.insert(BuiltInCode, {BuiltInCode, QStringLiteral("Deutsch"), QStringLiteral("Quorvel Software")});
    for (const QString& folder : {FProgramFolder, FUserFolder}) {
        const QDir lang(QDir(folder).filePath(QStringLiteral("lang")));
        if (folder.isEmpty() || !lang.exists())
            continue;
        const QFileInfoList files =
            lang.entryInfoList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& file : files) {
            const QString code = NormalizeLanguageCode(file.completeBaseName());
            if (code.isEmpty())
                continue;
            try {
                TIniFile ini;
                ReadLanguageFile(file.filePath(), ini);
                // A Code entry has to agree with the file name, because SelectLanguage finds files
                // by name. A file without the entry counts as agreeing.
                if (NormalizeLanguageCode(ini.ReadString(QStringLiteral("Language"), QStringLiteral("Code"), code)) !=
                    code)
                    continue;
                // Starts from what is known so far, so a user file without a Name keeps the one
                // from the program folder.
                TVeskLanguageInfo info = languages.value(code, TVeskLanguageInfo{code, code, QString()});
                info.Code = code;
                info.Name = ini.ReadString(QStringLiteral("Language"), QStringLiteral("Name"), info.Name).trimmed();
                info.Author = ini.ReadString(QStringLiteral("Language"), QStringLiteral("Author"), info.Author);
                if (info.Name.isEmpty())
                    info.Name = code;
                languages.insert(code, info);
            } catch (const std::exception& e) {
                Lumora::DebugLog(QStringLiteral("language"),
                                 file.filePath() + QStringLiteral(": ") + QString::fromUtf8(e.what()));
            }
        }
    }
    return std::vector<TVeskLanguageInfo>(languages.cbegin(), languages.cend());
}

// Shortens the code from the right until it is listed: "en-gb-x" is tried as it is, then as
// "en-gb", then as "en". Without a match the built-in code is returned, so the caller gets a
// listed code whatever it passes.
QString TVeskLanguage::ResolveCode(const QString& code) const {
    QString candidate = NormalizeLanguageCode(code);
    if (candidate.isEmpty())
        candidate = SystemLanguageCode();
    const std::vector<TVeskLanguageInfo> languages = AvailableLanguages();
    while (!candidate.isEmpty()) {
        for (const TVeskLanguageInfo& info : languages)
            if (info.Code == candidate)
                return candidate;
        const qsizetype dash = candidate.lastIndexOf(u'-');
        if (dash < 0)
            break;
        candidate.truncate(dash);
    }
    return BuiltInCode;
}

// Replaces the translators of the previous call. installTranslator does not take ownership, so the
// static list keeps them alive. Without an application object nothing happens.
void InstallQtTranslations(const QString& code) {
    if (!QCoreApplication::instance())
        return;
    static std::vector<std::unique_ptr<QTranslator>> installed;
    for (const auto& translator : installed)
        QCoreApplication::removeTranslator(translator.get());
    installed.clear();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale locale(QString(code).replace(u'-', u'_'));
    for (const QString& catalog : {QStringLiteral("qtbase"), QStringLiteral("qscintilla")}) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(locale, catalog, QStringLiteral("_"), folder))
            continue;
        QCoreApplication::installTranslator(translator.get());
        installed.push_back(std::move(translator));
    }
}

void TVeskLanguage::SelectLanguage(const QString& code) {
    FCode = ResolveCode(code);
    // Otherwise texts that the new language lacks would still come from the old one.
    FTexts.clear();
    InstallQtTranslations(FCode);
    // Numbers and dates in Qt's widgets and dialogs follow the interface's language, not the system's locale.
    QLocale::setDefault(QLocale(QString(FCode).replace(u'-', u'_')));
    const QStringList parts = FCode.split(u'-');
    // For "en-gb" the order is program "en", program "en-gb", user "en", user "en-gb". The user's
    // general file thus overrides even the specific one of the program folder.
    for (const QString& folder : {FProgramFolder, FUserFolder}) {
        if (folder.isEmpty())
            continue;
        // Shortest prefix first, so that the more specific file overrides.
        QString prefix;
        for (const QString& part : parts) {
            prefix = prefix.isEmpty() ? part : prefix + u'-' + part;
            const QString path = LanguageFilePath(folder, prefix);
            if (!path.isEmpty())
                LoadFile(path);
        }
    }
}

// Reading comes before the first insert, so a file that fails leaves FTexts as it was; the error
// is logged and loading goes on with the next file.
void TVeskLanguage::LoadFile(const QString& fileName) {
    try {
        TIniFile ini;
        ReadLanguageFile(fileName, ini);
        for (const QString& section : ini.ReadSections()) {
            if (SameName(section, QStringLiteral("Language")))
                continue;
            // An empty value does not count as a translation; leaving it out keeps the text of a
            // file loaded earlier.
            for (const TIniValue& entry : ini.ReadSectionValues(section))
                if (!entry.first.isEmpty() && !entry.second.isEmpty())
                    FTexts.insert(TextKey(section, entry.first), entry.second);
        }
    } catch (const std::exception& e) {
        Lumora::DebugLog(QStringLiteral("language"), fileName + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// Escapes are resolved here rather than on loading, so that the callers' defaults can use them
// too.
QString TVeskLanguage::Text(const QString& section, const QString& key, const QString& defaultValue) const {
    const QString value = FTexts.value(TextKey(section, key));
    return UnescapeLanguageText(value.isEmpty() ? defaultValue : value);
}

TVeskLanguage& LanguageInstance() {
    // Created on first use. The second static below runs its comma expression once, so the two
    // text functions are handed over before the first caller gets the object.
    static TVeskLanguage instance;
    // The file rules below speak the language from the moment there is one to speak.
    [[maybe_unused]] static const bool fileErrorTextsGiven = (SetFileErrorTexts(&LanguageText, &LanguageFormat), true);
    return instance;
}

QString LanguageText(const QString& section, const QString& key, const QString& defaultValue) {
    return LanguageInstance().Text(section, key, defaultValue);
}

// Uses the translation only if its placeholders match those of the default: a %d where the default
// has %s brings the default back. A matching text that still cannot be formatted falls back as
// well, and EConvertError is raised when the default fails too.
QString LanguageFormat(const QString& section, const QString& key, const QString& defaultValue,
                       const std::vector<Lumora::TFormatArg>& args) {
    const QString fallback = UnescapeLanguageText(defaultValue);
    // Passes defaultValue as it came, not fallback: Text resolves the escapes itself, and doing so
    // twice would turn an escaped backslash before an n into a line break.
    QString text = LanguageText(section, key, defaultValue);
    if (FormatSignature(text) != FormatSignature(fallback))
        text = fallback;
    QString result;
    if (Lumora::TryFormatText(text, args, result))
        return result;
    if (Lumora::TryFormatText(fallback, args, result))
        return result;
    throw EConvertError(
        Lumora::FormatText(QStringLiteral("Format \"%s\" invalid or incompatible with argument"), {fallback}));
}

namespace {

// Ties a button of the caller's set to Qt's button and to the result the caller gets. Where Key is
// nullptr, the button keeps the caption Qt gives it.
struct TButtonMapping {
    TMsgDlgBtn Button;
    QMessageBox::StandardButton Standard;
    int ModalResult;
    const char* Key; // [Buttons] key of a localized caption, or nullptr
    const char* Default;
};

// In the order the buttons of the set are added.
const TButtonMapping ButtonMappings[] = {
    {TMsgDlgBtn::mbYes, QMessageBox::Yes, mrYes, "Yes", "Ja"},
    {TMsgDlgBtn::mbNo, QMessageBox::No, mrNo, "No", "Nein"},
    {TMsgDlgBtn::mbOK, QMessageBox::Ok, mrOk, "OK", "OK"},
    {TMsgDlgBtn::mbCancel, QMessageBox::Cancel, mrCancel, "Cancel", "Abbrechen"},
    {TMsgDlgBtn::mbAbort, QMessageBox::Abort, mrAbort, nullptr, nullptr},
    {TMsgDlgBtn::mbRetry, QMessageBox::Retry, mrRetry, nullptr, nullptr},
    {TMsgDlgBtn::mbIgnore, QMessageBox::Ignore, mrIgnore, nullptr, nullptr},
    {TMsgDlgBtn::mbAll, QMessageBox::YesAll, mrAll, nullptr, nullptr},
    {TMsgDlgBtn::mbNoToAll, QMessageBox::NoToAll, mrNoToAll, nullptr, nullptr},
    {TMsgDlgBtn::mbYesToAll, QMessageBox::YesToAll, mrYesToAll, nullptr, nullptr},
    {TMsgDlgBtn::mbHelp, QMessageBox::Help, mrHelp, nullptr, nullptr},
    {TMsgDlgBtn::mbClose, QMessageBox::Close, mrClose, nullptr, nullptr},
};

const char* const HelpContextProperty = "helpContext";

// A button caption with an access key, so that its letter (alone or with Alt) chooses it: the first letter,
// unless the caption names its own with "&".
QString WithAccessKey(const QString& caption) {
    if (caption.contains(u'&'))
        return caption;
    // "Ja" becomes "&Ja" and "(x)" becomes "(&x)". A caption without a letter or digit stays as it
    // is.
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (caption[i].isLetterOrNumber())
            return caption.left(i) + u'&' + caption.mid(i);
    return caption;
}

} // namespace

// Builds the dialog without showing it. A main window, if there is one, becomes its parent, and a
// Qt parent deletes its children, so the returned dialog has to be destroyed before that window.
std::unique_ptr<QMessageBox> CreateLanguageMessageDialog(const QString& message, TMsgDlgType dialogType,
                                                         const TMsgDlgButtons& buttons, int helpContext) {
    auto dialog = std::make_unique<QMessageBox>(MainForm());
    dialog->setText(message);
    dialog->setProperty(HelpContextProperty, helpContext);
    switch (dialogType) {
    case TMsgDlgType::mtWarning:
        dialog->setIcon(QMessageBox::Warning);
        dialog->setWindowTitle(LanguageText(QStringLiteral("Dialogs"), QStringLiteral("Warning"), "Hinweis"));
        break;
    case TMsgDlgType::mtError:
        dialog->setIcon(QMessageBox::Critical);
        dialog->setWindowTitle(LanguageText(QStringLiteral("Dialogs"), QStringLiteral("Error"), "Fehler"));
        break;
    case TMsgDlgType::mtConfirmation:
        dialog->setIcon(QMessageBox::Question);
        dialog->setWindowTitle(
            LanguageText(QStringLiteral("Dialogs"), QStringLiteral("Confirmation"), QStringLiteral("Bestätigung")));
        break;
    case TMsgDlgType::mtInformation:
        dialog->setIcon(QMessageBox::Information);
        dialog->setWindowTitle(LanguageText(QStringLiteral("Dialogs"), QStringLiteral("Information"), "Information"));
        break;
    case TMsgDlgType::mtCustom:
        dialog->setIcon(QMessageBox::NoIcon);
        dialog->setWindowTitle(LanguageText(QStringLiteral("Dialogs"), QStringLiteral("Information"), "Information"));
        break;
    }
    QMessageBox::StandardButtons standard;
    for (const TButtonMapping& mapping : ButtonMappings)
        if (buttons.Contains(mapping.Button))
            standard |= mapping.Standard;
    // Creates the buttons, so it has to come before the captions: button() returns nullptr for one
    // that has not been added.
    dialog->setStandardButtons(standard);
    for (const TButtonMapping& mapping : ButtonMappings) {
        if (!mapping.Key || !buttons.Contains(mapping.Button))
            continue;
        if (QAbstractButton* button = dialog->button(mapping.Standard))
            button->setText(WithAccessKey(LanguageText(QStringLiteral("Buttons"), QString::fromLatin1(mapping.Key),
                                                       QString::fromUtf8(mapping.Default))));
    }
    return dialog;
}

int LanguageMessageDialogResult(const QMessageBox& dialog, int qtResult) {
    Q_UNUSED(dialog);
    for (const TButtonMapping& mapping : ButtonMappings)
        if (qtResult == int(mapping.Standard))
            return mapping.ModalResult;
    return mrCancel; // closed without a button, as with Escape
}

int LanguageMessageDlg(const QString& message, TMsgDlgType dialogType, const TMsgDlgButtons& buttons, int helpContext) {
    const std::unique_ptr<QMessageBox> dialog = CreateLanguageMessageDialog(message, dialogType, buttons, helpContext);
    const int result = dialog->exec();
    return LanguageMessageDialogResult(*dialog, result);
}

// The positions are laid out for 460 by 136: 16 on the left and a width of 428 leave 16 on the
// right, and Cancel ends on the same edge, at 348 + 96 = 444. Whoever changes the size has to
// adapt them and the centring at the end.
std::unique_ptr<QDialog> CreateLanguageInputDialog(const QString& caption, const QString& prompt,
                                                   const QString& value) {
    QWidget* owner = MainForm();
    auto dialog = std::make_unique<QDialog>(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setWindowTitle(caption);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(9);
    dialog->setFont(font);
    // Positions in device-independent pixels: Qt already scales them to the screen's density.
    dialog->setFixedSize(460, 136);

    auto* label = new QLabel(prompt, dialog.get());
    label->setObjectName(QStringLiteral("Prompt"));
    label->setGeometry(16, 12, 428, 25);

    auto* edit = new QLineEdit(value, dialog.get());
    // LanguageInputQuery finds the field by this name.
    edit->setObjectName(QStringLiteral("Edit"));
    edit->setGeometry(16, 42, 428, 26);
    edit->selectAll();
    edit->setFocus();

    auto* ok = new QPushButton(LanguageText(QStringLiteral("Buttons"), QStringLiteral("OK"), QStringLiteral("OK")),
                               dialog.get());
    ok->setObjectName(QStringLiteral("OK"));
    ok->setGeometry(240, 88, 96, 28);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog.get(), &QDialog::accept);

    auto* cancel = new QPushButton(
        LanguageText(QStringLiteral("Buttons"), QStringLiteral("Cancel"), QStringLiteral("Abbrechen")), dialog.get());
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setGeometry(348, 88, 96, 28);
    // QDialog already rejects on Escape, which is what a cancel button does.
    QObject::connect(cancel, &QPushButton::clicked, dialog.get(), &QDialog::reject);

    // 230 and 68 are half the dialog's width and height, which puts its middle on that of the
    // owner's frame. Without an owner the position is left to Qt.
    if (owner) {
        const QRect frame = owner->frameGeometry();
        dialog->move(frame.center() - QPoint(230, 68));
    }
    return dialog;
}

// value is both the initial text and the result, and stays unchanged when the dialog is cancelled.
// An emptied field that is confirmed still returns true, with an empty string.
bool LanguageInputQuery(const QString& caption, const QString& prompt, QString& value) {
    const std::unique_ptr<QDialog> dialog = CreateLanguageInputDialog(caption, prompt, value);
    if (dialog->exec() != QDialog::Accepted)
        return false;
    value = dialog->findChild<QLineEdit*>(QStringLiteral("Edit"))->text();
    return true;
}

} // namespace Vesk
