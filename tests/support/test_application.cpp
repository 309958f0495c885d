/*
 * Gives tests one shared application, an event pump with a deadline, and a way to delete the
 * application's input devices.
 */
#include "tests/support/test_application.h"

#include "lumora/viewer/control/process_setup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDevice>

namespace Lumora::Testing {

void EnsureApplication() {
    if (QCoreApplication::instance())
        return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps referring to argc and argv while it lives, so they are static too.
    static int argc = 1;
    static char name[] = "lumora_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    SetUpProcess();
}

void ReleaseInputDevices() {
    for (QInputDevice* device : qApp->findChildren<QInputDevice*>(Qt::FindDirectChildrenOnly))
        delete device;
}

bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // Checked after done(), so a condition that already holds succeeds even with a timeout of
        // 0.
        if (clock.elapsed() > timeoutMilliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace Lumora::Testing
