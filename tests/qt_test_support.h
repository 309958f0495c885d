#pragma once

#include "lumora/viewer/control/process_setup.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDevice>
#include <QString>
#include <functional>

namespace Lumora::Testing {

// One application for the whole test binary, whichever test needs it first; the widget flavour, so that
// widget tests work whatever ran before them. It is never destroyed: objects Qt hangs on it (input
// devices) would otherwise be freed after the registries they belong to at exit. The process set-up
// follows, as in the programs' main().
inline void EnsureApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "lumora_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    SetUpProcess();
}

// Qt makes input devices on demand as children of the application, which lives in a static; freed at exit
// after Qt's device registry, they would crash the binary. Tests that send input release them as they end.
inline void ReleaseInputDevices() {
    for (QInputDevice* device : qApp->findChildren<QInputDevice*>(Qt::FindDirectChildrenOnly))
        delete device;
}

// Spins the event loop until done() or the time is up; answers done().
inline bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMilliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMilliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Writes a fixture file whole; false when it could not.
inline bool WriteFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The file's bytes; empty when it cannot be read.
inline QByteArray ReadFile(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace Lumora::Testing
