#pragma once

#include <QApplication>

namespace Lumora::Testing {

// One application for the whole test binary, whichever test needs it first; the widget flavour, so that
// widget tests work whatever ran before them.
inline void EnsureApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "lumora_viewer_tests";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
}

} // namespace Lumora::Testing
