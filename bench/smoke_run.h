#pragma once
// CI runs every benchmark once as a smoke run (CF_BENCH_SMOKE set in the environment): what a
// benchmark repeats or iterates on purpose shrinks to one pass, since that run shows only that the
// benchmark still works, not how fast anything is.

#include <cstdlib>

inline bool IsSmokeRun()
{
    const char* value = std::getenv("CF_BENCH_SMOKE");
    return value != nullptr && *value != '\0';
}

// The iterations or repetitions a benchmark asks for, one in a smoke run.
inline int Passes(int count) { return IsSmokeRun() ? 1 : count; }

// The least time a benchmark asks to run for, next to nothing in a smoke run.
inline double MinSeconds(double seconds) { return IsSmokeRun() ? 0.01 : seconds; }
