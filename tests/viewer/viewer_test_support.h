#pragma once

#include <QApplication>

namespace Lumora::Testing {

// One application for the whole test binary, whichever test needs it first; the widget flavour, so that
// widget tests work whatever ran before them. It is never destroyed: objects Qt hangs on it (input
// devices) would otherwise be freed after the registries they belong to at exit.
inline void EnsureApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "lumora_viewer_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

} // namespace Lumora::Testing
