/*
 * Works as a session under one lock: construction settles the folder, takes the lock and reads the
 * INI file, and destruction releases the lock. The language and placement methods in between go
 * through the one FIni, while the theme goes straight to and from its own file. A save ends with
 * UpdateFile, which the store does not call by itself, not even on destruction.
 */
#include "app/common/settings/settings_store.h"

#include "app/common/files/atomic_write.h"
#include "app/common/files/errors.h"
#include "app/common/files/file_read.h"
#include "app/common/settings/form_store.h"
#include "app/common/settings/language.h"
#include "lumora/core/base/debug_log.h"
#include "lumora/layout/theme/theme.h"

#include <QDir>

namespace Vesk {

namespace {

const QString SettingsFileTitle = QStringLiteral("Quorvel.Vesk.ini");
const QString ThemeFileTitle = QStringLiteral("Theme.json");

// A save may be the first: the folder must exist before its lock file can.
QString PreparedFolder(const QString& folder, TVeskSettingsStore::TMode mode) {
    if (mode == TVeskSettingsStore::TMode::Save && !QDir().mkpath(folder))
        throw EInOutError(QStringLiteral("Cannot create ") + folder);
    return folder;
}

// A save lets the exception out, because writing back an INI that started empty would lose the
// other program's sections. A load has nothing to lose, so it logs the message and goes on with an
// empty INI.
std::unique_ptr<TIniFile> ReadIni(const QString& fileName, TVeskSettingsStore::TMode mode) {
    if (mode == TVeskSettingsStore::TMode::Save)
        return std::make_unique<TIniFile>(fileName);
    try {
        return std::make_unique<TIniFile>(fileName);
    } catch (const std::exception& error) {
        Lumora::DebugLog(QString(), ExceptionMessage(error));
        return std::make_unique<TIniFile>();
    }
}

} // namespace

// The initialisers rely on the order in which the class declares its members: folder, lock, INI.
// Destruction runs in reverse, so FIni is gone before the lock is released.
TVeskSettingsStore::TVeskSettingsStore(const QString& settingsFolder, TMode mode)
    : FFolder(PreparedFolder(settingsFolder, mode)), FLock(SettingsFileName(FFolder)),
      FIni(ReadIni(SettingsFileName(FFolder), mode)) {}

TVeskSettingsStore::~TVeskSettingsStore() = default;

QString TVeskSettingsStore::SettingsFileName(const QString& settingsFolder) {
    return QDir(settingsFolder).filePath(SettingsFileTitle);
}

QString TVeskSettingsStore::ThemeFileName(const QString& settingsFolder) {
    return QDir(settingsFolder).filePath(ThemeFileTitle);
}

void TVeskSettingsStore::SelectLanguage() const {
    LanguageInstance().SelectLanguage(
        FIni->ReadString(QStringLiteral("General"), QStringLiteral("Language"), QString()));
}

void TVeskSettingsStore::WriteLanguage() {
    FIni->WriteString(QStringLiteral("General"), QStringLiteral("Language"), LanguageInstance().Code());
}

QString TVeskSettingsStore::LoadTheme(Lumora::TMarkdownTheme& theme) const {
    const QString fileName = ThemeFileName(FFolder);
    QByteArray bytes;
    try {
        // False counts as no error: theme keeps the values the caller gave it and the answer is
        // empty.
        if (!ReadBoundedFile(fileName, MaxSettingsFileBytes, bytes))
            return QString();
    } catch (const EInOutError& error) {
        return fileName + QStringLiteral(": ") + error.Message();
    }
    try {
        theme.LoadFromJson(QString::fromUtf8(bytes));
    } catch (const std::exception& error) {
        return ExceptionMessage(error);
    }
    return QString();
}

void TVeskSettingsStore::SaveTheme(const Lumora::TMarkdownTheme& theme) const {
    WriteFileAtomically(ThemeFileName(FFolder), theme.SaveToJson().toUtf8());
}

void TVeskSettingsStore::RestorePlacement(QWidget* form, const QString& section) const {
    RestoreFormPlacement(form, FIni.get(), section, true);
}

void TVeskSettingsStore::SavePlacement(const QWidget* form, const QString& section) {
    SaveFormPlacement(form, FIni.get(), section);
}

void TVeskSettingsStore::UpdateFile() const {
    FIni->UpdateFile();
}

} // namespace Vesk
