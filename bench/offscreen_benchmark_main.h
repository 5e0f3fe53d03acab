#pragma once
// The main function of a benchmark program that draws: an offscreen application on this thread
// (the main thread of the program's windows), then the benchmarks named on the command line, their
// repetitions interleaved.

#include "bench/interleaved_runs.h"
#include "framework/system/process.h"

#include <QApplication>

#include <cstdlib>
#include <functional>

// Leaves a QT_QPA_PLATFORM already set alone (a run may draw on a screen); device pixels are not
// scaled. before runs once the application object exists, after once the benchmarks are done
// (while it still exists). The program's exit code.
inline int RunOffscreenBenchmarks(int argc, char** argv, const std::function<void()>& before = {},
                                  const std::function<void()>& after = {})
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    RecordMainThreadId();
    QApplication application(argc, argv);
    if (before)
        before();
    // The arguments as the application left them, without its own.
    const int result = RunInterleavedBenchmarks(argc, argv);
    if (after)
        after();
    return result;
}
