#pragma once

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <type_traits>

// The body of a benchmark program's main(): the benchmarks run inside an
// application object of type App; windows are drawn off screen unless the
// platform is chosen from outside.
template <class App> int runBenchmarks(int argc, char** argv)
{
    if constexpr (std::is_base_of_v<QGuiApplication, App>) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
