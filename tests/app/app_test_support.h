#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace Vesk::Testing {

// A temporary folder that APPDATA names while the scope lives, so that the programs' settings land there.
class TAppDataScope {
public:
    TAppDataScope() : FOld(qgetenv("APPDATA")), FHadOld(qEnvironmentVariableIsSet("APPDATA")) {
        qputenv("APPDATA", FDir.path().toLocal8Bit());
    }
    ~TAppDataScope() {
        if (FHadOld)
            qputenv("APPDATA", FOld);
        else
            qunsetenv("APPDATA");
    }
    TAppDataScope(const TAppDataScope&) = delete;
    TAppDataScope& operator=(const TAppDataScope&) = delete;

    QString Path() const { return FDir.path(); }
    QString SettingsFolder() const { return FDir.filePath(QStringLiteral("Quorvel/Vesk")); }
    QString FilePath(const QString& name) const { return FDir.filePath(name); }

private:
    QTemporaryDir FDir;
    QByteArray FOld;
    bool FHadOld;
};

} // namespace Vesk::Testing
