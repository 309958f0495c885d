#pragma once

// The main of a benchmark that draws with the viewer's hooks: an offscreen Qt application and the process
// set-up of the programs around the registered benchmarks.
#include "lumora/viewer/control/process_setup.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

inline int RunOffscreenBenchmarks(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    Lumora::SetUpProcess();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
