#pragma once
// Benchmarks measured against a peer in the same program run their repetitions interleaved: the
// repetitions of all benchmarks in a shuffled order rather than each benchmark's one after the
// other, so that no side alone pays what comes first in a process (its first page faults, cold
// caches, a loaded machine for a while).

#include "bench/smoke_run.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

// The repetitions of a benchmark that has nothing else to say about them: enough runs of each
// side for the shuffled order to spread them over the program's run.
inline int InterleavedRepetitions() { return Passes(5); }

// The command line with random interleaving turned on, unless it says how to interleave; a null
// pointer follows the last argument, as with main's argv.
inline std::vector<char*> InterleavedArguments(int argc, char** argv)
{
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    if (std::none_of(args.begin(), args.end(), [](const char* a) { return std::strstr(a, "random_interleaving"); }))
        args.insert(args.begin() + (args.empty() ? 0 : 1), interleave);
    args.push_back(nullptr);
    return args;
}

// Runs the registered benchmarks with their repetitions interleaved; the program's exit code.
inline int RunInterleavedBenchmarks(int argc, char** argv)
{
    std::vector<char*> args = InterleavedArguments(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
