#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <utility>
#include <vector>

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

// Runs a shell script under its own X server (xvfb-run -a) with the programs on xcb, APPDATA and these
// variables set. Answers the script's exit code (-1 when it did not end within 90 s) and what it printed.
inline int RunUnderXvfb(const char* script, const QString& appData,
                        const std::vector<std::pair<QString, QString>>& variables, QString& output) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("APPDATA"), appData);
    for (const auto& [name, value] : variables)
        environment.insert(name, value);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("xvfb-run"),
                  {QStringLiteral("-a"), QStringLiteral("sh"), QStringLiteral("-c"), QString::fromUtf8(script)});
    const bool finished = process.waitForStarted() && process.waitForFinished(90000);
    output = QString::fromUtf8(process.readAll());
    return finished ? process.exitCode() : -1;
}

} // namespace Vesk::Testing
