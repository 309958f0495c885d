#pragma once

#include "app/common/settings/ini_file.h"
#include "app/common/settings/settings_lock.h"

#include <QString>
#include <memory>

class QWidget;

namespace Lumora {
class TMarkdownTheme;
}

namespace Vesk {

// One load or one save of the settings both programs keep in the per-user settings folder: the shared INI file
// "Quorvel.Vesk.ini" and the theme file "Theme.json" beside it. The object holds the settings lock from
// construction to destruction, so that a program's keys, the theme file and its window placement are read or
// written as one step; each program reads and writes its own keys through Ini() in between.
class TVeskSettingsStore {
public:
    enum class TMode { Load, Save };

    // Load: takes the lock and reads the INI file; a file that exists but cannot be read counts as empty (and
    // is reported to the debugger output). Save: creates the settings
    // folder when missing, takes the lock and reads the file, so that the sections of the other program stay
    // as they are; a file that cannot be read raises EInOutError. A lock not had in time raises EInOutError
    // "Quorvel.Vesk: Die Einstellungsdatei wird gerade verwendet.".
    TVeskSettingsStore(const QString& settingsFolder, TMode mode);
    ~TVeskSettingsStore();
    TVeskSettingsStore(const TVeskSettingsStore&) = delete;
    TVeskSettingsStore& operator=(const TVeskSettingsStore&) = delete;

    static QString SettingsFileName(const QString& settingsFolder);
    static QString ThemeFileName(const QString& settingsFolder);

    TIniFile& Ini() { return *FIni; }

    // [General] Language, shared by the programs: selected in the language service (empty: the system's
    // language), and written back as the service's current code.
    void SelectLanguage() const;
    void WriteLanguage();

    // Loads the theme file into Theme when the file exists. Answers the error message when it could not be
    // read or parsed (the caller reports it in its own words), else an empty string; a file that is no
    // regular file or has more than MaxSettingsFileBytes is not read.
    QString LoadTheme(Lumora::TMarkdownTheme& theme) const;
    // Writes the theme's JSON form as UTF-8 to the theme file, replacing it only once complete; raises
    // EInOutError.
    void SaveTheme(const Lumora::TMarkdownTheme& theme) const;

    // The window placement of Section ("Window.Viewer", "Window.Editor"), with the window state.
    void RestorePlacement(QWidget* form, const QString& section) const;
    void SavePlacement(const QWidget* form, const QString& section);

    // Writes the INI file to disk; raises EInOutError.
    void UpdateFile() const;

private:
    QString FFolder;
    TSettingsLock FLock;
    std::unique_ptr<TIniFile> FIni;
};

} // namespace Vesk
