#pragma once

#include "app/common/update/update.h"
#include "tests/support/external_tools.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_application.h"
#include "tests/support/test_files.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace Quorvel::Testing {

// APPDATA and XDG_CACHE_HOME name folders of the test while the scope lives, so that the settings, the
// schedule and the downloads land there.
class TUserFoldersScope {
public:
    TUserFoldersScope() {
        Save("APPDATA");
        Save("XDG_CACHE_HOME");
        qputenv("APPDATA", FDir.filePath(QStringLiteral("appdata")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", FDir.filePath(QStringLiteral("cache")).toLocal8Bit());
    }
    ~TUserFoldersScope() {
        for (const auto& [name, value] : FSaved)
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
    }
    QString SettingsFolder() const { return FDir.filePath(QStringLiteral("appdata/Quorvel/Vesk")); }
    QString Path(const QString& name) const { return FDir.filePath(name); }

private:
    void Save(const char* name) {
        FSaved.emplace_back(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
    }
    QTemporaryDir FDir;
    std::vector<std::pair<const char*, QByteArray>> FSaved;
};

// The local HTTPS server of tests/app/common/update_server.py with a certificate made for it by openssl,
// one for the whole test binary. Tests skip when python3 or openssl is missing.
class TUpdateServer {
public:
    // The running server, or null with the reason in Why.
    static TUpdateServer* Instance(QString& why) {
        static std::unique_ptr<TUpdateServer> server;
        static QString failure;
        static bool tried = false;
        if (!tried) {
            tried = true;
            auto started = std::make_unique<TUpdateServer>();
            failure = started->Start();
            if (failure.isEmpty())
                server = std::move(started);
        }
        why = failure;
        return server.get();
    }

    ~TUpdateServer() {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(2000))
            FProcess.kill();
        FProcess.waitForFinished(2000);
    }

    QString Url(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(FPort).arg(path); }
    QString HttpUrl(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }
    QString CaFile() const { return FDir.filePath(QStringLiteral("cert.pem")); }
    // Puts a file where /files/NAME, /nolength/NAME and /slow/NAME serve it.
    void Serve(const QString& name, const QByteArray& bytes) const {
        ASSERT_TRUE(Lumora::Testing::WriteFile(FDir.filePath(name), bytes));
    }
    // The paths requested so far, in order.
    QStringList Requests() const {
        return QString::fromUtf8(Lumora::Testing::ReadFile(FDir.filePath(QStringLiteral("requests.log"))))
            .split(u'\n', Qt::SkipEmptyParts);
    }
    void ClearRequests() const { QFile::remove(FDir.filePath(QStringLiteral("requests.log"))); }

private:
    QString Start() {
        using Lumora::Testing::HasTool;
        if (!HasTool(QStringLiteral("openssl")))
            return QStringLiteral("openssl is not installed");
        if (!HasTool(QStringLiteral("python3")))
            return QStringLiteral("python3 is not installed");
        // A proxy configured on the machine must not stand between the test and its own server.
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        int exitCode = 0;
        Lumora::Testing::RunTool(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), FDir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"), CaFile(),
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")},
            exitCode);
        if (exitCode != 0)
            return QStringLiteral("openssl could not make a certificate");
        FProcess.start(QStringLiteral("python3"),
                       {QStringLiteral(LUMORA_SOURCE_DIR "/tests/app/common/update_server.py"), FDir.path(), CaFile(),
                        FDir.filePath(QStringLiteral("key.pem"))});
        if (!FProcess.waitForStarted(10000))
            return QStringLiteral("python3 could not start the server");
        // A loaded machine may take a while to start python.
        while (!FProcess.canReadLine())
            if (!FProcess.waitForReadyRead(60000))
                return QStringLiteral("the server did not start: ") +
                       QString::fromUtf8(FProcess.readAllStandardError());
        FPort = FProcess.readLine().trimmed().toInt();
        return FPort > 0 ? QString() : QStringLiteral("the server named no port");
    }

    QTemporaryDir FDir;
    QProcess FProcess;
    int FPort = 0;
};

// Acts on each modal window that opens while it lives (message boxes, the update dialog), from a timer
// that also runs inside their own event loops.
class TModalWatcher {
public:
    explicit TModalWatcher(std::function<void(QWidget*)> onModal) : FOnModal(std::move(onModal)) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != FLast && modal->isVisible()) {
                FLast = modal;
                FOnModal(modal);
            } else if (!modal) {
                FLast = nullptr;
            }
        });
        FTimer.start(10);
    }

private:
    std::function<void(QWidget*)> FOnModal;
    QTimer FTimer;
    QWidget* FLast = nullptr;
};

// Keeps the desktop calls of the update checker away from the desktop and records them.
class TShellScope {
public:
    TShellScope() : FSaved(UpdateShell()) {
        UpdateShell().OpenUrl = [this](const QUrl& url) {
            Opened << url.toString();
            return true;
        };
        UpdateShell().StartProcess = [this](const QString& program, const QStringList& arguments, const QString&,
                                            QString&) {
            Started << program;
            Arguments = arguments;
            return StartResult;
        };
        UpdateShell().Terminate = [this] { ++Terminated; };
    }
    ~TShellScope() { UpdateShell() = FSaved; }

    QStringList Opened;
    QStringList Started;
    QStringList Arguments;
    bool StartResult = true;
    int Terminated = 0;

private:
    TUpdateShell FSaved;
};

inline QString Sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace Quorvel::Testing
