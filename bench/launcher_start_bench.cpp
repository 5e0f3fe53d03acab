// Start of the built launcher to its first painted program list, from a program folder with a
// local catalogue of 100 installed programs (no fetch at start), against a bare Qt Widgets window
// of the same size to its first painted label. Both are started as processes on the benchmark's
// own Xvfb and watched from outside: from just before the fork to the screen change after which
// the rows are on the screen. Counters: resident memory (VmRSS) once it has stopped changing after
// that (rss_settled_after_s: how long after the paint that was), the main thread's CPU time up to
// the paint.
// The repetitions of the two alternate; a screenshot of the launcher goes to launcher-start.png
// (or $CF_BENCH_SHOTS/launcher-start.png).
#include "bench/launcher_x/launcher_x.h"
#include "tools/demo/demo_server_process.h"
#include "bench/smoke_run.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {
constexpr WindowArea kBareWindowArea = {0, 0, 1280, 720};
constexpr int kBareWindowRows = 6; // the label's text
constexpr auto kStartTimeout = std::chrono::seconds(60);
// The resident memory counts once it has not changed for longer than the launcher waits before
// the work it starts after its window is made (the news fetch, two seconds after the banner).
constexpr auto kSettledFor = std::chrono::seconds(3);
constexpr auto kSettleTimeout = std::chrono::seconds(30);

struct StartSetup {
    DemoServerProcess server;
    std::unique_ptr<LauncherRun> prepared; // its program folder is copied for each start
    std::string host;

    StartSetup()
    {
        if (!server.Start({"--programs", "100"}))
            std::abort();
        host = "127.0.0.1:" + std::to_string(server.Port());
        DemoSettings settings;
        settings.baseUrl = server.Url("");
        prepared = std::make_unique<LauncherRun>();
        PrepareProgramFolder(prepared->Program(), MakeDemoCatalogue(settings), settings.baseUrl, true);
    }
};

StartSetup& Setup()
{
    static StartSetup setup;
    return setup;
}

// One start: the time to the painted rows, or a negative value when they did not show.
double StartOnce(bool launcher, benchmark::State& state, bool shot)
{
    StartSetup& setup = Setup();
    XScreen& screen = XScreen::Get();
    LauncherRun run(setup.prepared->Program());
    BenchClock::time_point started, painted;
    const pid_t pid = launcher ? run.StartLauncher(setup.host, &started) : run.Start(BareWindowExecutable(), setup.host, &started);
    const XWindowId window = launcher ? screen.WaitForRows(kLauncherClass, kLauncherListArea, kLauncherListRows, kStartTimeout, &painted)
                                   : screen.WaitForRows(kBareWindowClass, kBareWindowArea, kBareWindowRows, kStartTimeout, &painted);
    if (!window) {
        EndProcess(pid);
        state.SkipWithError("the window's rows did not show");
        return -1;
    }
    state.counters["main_thread_cpu_ms"] = ThreadCpuSeconds(pid, pid) * 1000.0; // up to the paint, give or take a tick
    // The screen's changes are read while waiting, so that they do not pile up.
    const SettledResidentMemory memory = SettledResidentKb(pid, kSettledFor, kSettleTimeout, [&screen](std::chrono::milliseconds wait) {
        screen.WatchChanges(wait, [](const ScreenArea&, BenchClock::time_point) { return false; });
    });
    state.counters["rss_MB"] = double(memory.kb) / 1024.0;
    state.counters["rss_settled_after_s"] = memory.seconds;
    if (!memory.settled) {
        EndProcess(pid);
        state.SkipWithError("the resident memory was still changing long after the paint");
        return -1;
    }
    if (shot)
        screen.SavePng(window, ShotPath(launcher ? "launcher-start.png" : "bare-window-start.png"));
    EndProcess(pid);
    screen.WaitStill(std::chrono::milliseconds(200), std::chrono::seconds(5));
    return std::chrono::duration<double>(painted - started).count();
}

void StartBenchmark(benchmark::State& state, bool launcher)
{
    static bool warmed = false;
    if (!warmed) { // one untimed start of each: the files in the page cache, the setup checked
        warmed = true;
        StartOnce(true, state, true);
        StartOnce(false, state, true);
    }
    for (auto _ : state) {
        const double seconds = StartOnce(launcher, state, false);
        if (seconds < 0)
            break;
        state.SetIterationTime(seconds);
    }
}

void BM_LauncherStartToPaintedList(benchmark::State& state) { StartBenchmark(state, true); }
void BM_BareWindowStartToPaintedLabel(benchmark::State& state) { StartBenchmark(state, false); }
} // namespace

BENCHMARK(BM_LauncherStartToPaintedList)->Iterations(Passes(1))->Repetitions(Passes(7))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowStartToPaintedLabel)->Iterations(Passes(1))->Repetitions(Passes(7))->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunInterleavedBenchmarks(argc, argv); }
