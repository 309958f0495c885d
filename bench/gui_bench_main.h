#pragma once

// The main of a benchmark that draws with the viewer's hooks: an offscreen Qt application and the process
// set-up of the programs around the registered benchmarks. Benchmarks of widgets pass QApplication.
#include "lumora/viewer/control/process_setup.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

template <class TApplication = QGuiApplication> int RunOffscreenBenchmarks(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    Lumora::SetUpProcess();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
