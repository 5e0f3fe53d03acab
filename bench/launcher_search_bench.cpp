// Search latency of the built launcher over a catalogue of 10,000 programs: one keystroke into the
// search box (real X input through XTest, focus taken by a click first) to the first screen change
// of the result list, watched from outside on the benchmark's own Xvfb. Counter settled_ms: to the
// last change of the result list before the screen is still for 300 ms. The key is taken back
// with Backspace after each measure. Each repetition is a start of its own: the first key after
// the start is measured apart (first_key_ms, first_key_settled_ms), as it alone may meet work left
// from the start and would be lost in the median; the repetition's time is that of the keys after
// it. The rows' first keys thus come from as many starts as there are repetitions. With
// CF_LAUNCHER_OTHER naming another build of the launcher (an earlier head, say), that one is
// measured beside it (BM_LauncherSearchKeyToResults/other), the repetitions of both interleaved.
// Screenshot after a key: launcher-search.png (or in $CF_BENCH_SHOTS). Also reported: the
// launcher's resident memory and its start to the painted list.
#include "bench/launcher_x/launcher_x.h"
#include "tools/demo/demo_server_process.h"
#include "bench/smoke_run.h"

#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {
constexpr auto kStill = std::chrono::milliseconds(300);

// The times from a key to the first and the last change of the result list.
struct KeyTimes {
    bool changed = false;
    double firstMs = 0;
    double settledMs = 0;
};

// Presses key once the result list has been still for a while and watches the list change.
KeyTimes PressAndWatch(XScreen& screen, XWindowId window, unsigned long key)
{
    screen.WaitStill(kStill, std::chrono::seconds(30), window, kLauncherResultArea);
    const auto pressed = BenchClock::now();
    screen.Key(key);
    BenchClock::time_point first, last;
    KeyTimes times;
    times.changed = screen.WatchChanges(std::chrono::seconds(10), [&](const ScreenArea& area, BenchClock::time_point at) {
        if (!screen.Overlaps(window, kLauncherResultArea, area))
            return false;
        first = last = at;
        return true;
    });
    if (!times.changed)
        return times;
    while (screen.WatchChanges(kStill, [&](const ScreenArea& area, BenchClock::time_point at) {
        if (!screen.Overlaps(window, kLauncherResultArea, area))
            return false;
        last = at;
        return true; // a change of the results starts the still time again
    })) {
    }
    times.firstMs = std::chrono::duration<double, std::milli>(first - pressed).count();
    times.settledMs = std::chrono::duration<double, std::milli>(last - pressed).count();
    return times;
}

// The demo server and the catalogue of every start.
struct SearchServer {
    DemoServerProcess server;
    DemoSettings settings;
    DemoCatalogue catalogue;

    SearchServer()
    {
        if (!server.Start({"--programs", "10000"}, std::chrono::seconds(300)))
            std::abort();
        settings.programCount = 10000;
        settings.baseUrl = server.Url("");
        catalogue = MakeDemoCatalogue(settings);
    }
};

// One start of the launcher (of `launcher`, empty: this build's) and its first key.
struct SearchStart {
    std::unique_ptr<LauncherRun> run;
    pid_t pid = -1;
    XWindowId window = 0;
    double startSeconds = 0; // to the painted list
    KeyTimes firstKey;

    SearchStart(SearchServer& shared, const std::string& launcher)
    {
        run = std::make_unique<LauncherRun>(std::string(), launcher);
        PrepareProgramFolder(run->Program(), shared.catalogue, shared.settings.baseUrl, false);
        BenchClock::time_point started, painted;
        pid = run->StartLauncher("127.0.0.1:" + std::to_string(shared.server.Port()), &started);
        XScreen& screen = XScreen::Get();
        window = screen.WaitForRows(kLauncherClass, kLauncherListArea, kLauncherListRows, std::chrono::seconds(120), &painted);
        startSeconds = std::chrono::duration<double>(painted - started).count();
        if (!window)
            return;
        screen.WaitStill(kStill, std::chrono::seconds(30), window, kLauncherListArea);
        screen.Focus(window);
        screen.Click(window, kSearchBoxX, kSearchBoxY);
        firstKey = PressAndWatch(screen, window, XK_e);
        if (firstKey.changed)
            screen.Key(XK_BackSpace);
    }
    ~SearchStart()
    {
        EndProcess(pid);
        // The next start must not find this one's window.
        XScreen& screen = XScreen::Get();
        for (int waited = 0; waited < 250 && screen.FindWindow(kLauncherClass) != 0; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    SearchStart(const SearchStart&) = delete;
    SearchStart& operator=(const SearchStart&) = delete;
};

void SearchKeyToResults(benchmark::State& state, const std::string& launcher)
{
    static SearchServer shared;
    XScreen& screen = XScreen::Get();
    SearchStart start(shared, launcher);
    if (!start.window) {
        state.SkipWithError("the launcher's list did not show");
        return;
    }
    if (!start.firstKey.changed) {
        state.SkipWithError("the result list did not change after the first key");
        return;
    }
    static bool shot = false;
    double settledSum = 0;
    for (auto _ : state) {
        const KeyTimes times = PressAndWatch(screen, start.window, XK_e);
        if (!times.changed) {
            state.SkipWithError("the result list did not change after the key");
            break;
        }
        state.SetIterationTime(times.firstMs / 1000.0);
        settledSum += times.settledMs;
        state.counters["result_rows"] = screen.DarkRows(start.window, kLauncherResultArea);
        if (!shot && launcher.empty()) {
            shot = true;
            screen.SavePng(start.window, ShotPath("launcher-search.png"));
        }
        screen.Key(XK_BackSpace);
    }
    state.counters["settled_ms"] = benchmark::Counter(settledSum, benchmark::Counter::kAvgIterations);
    state.counters["first_key_ms"] = start.firstKey.firstMs;
    state.counters["first_key_settled_ms"] = start.firstKey.settledMs;
    state.counters["launcher_rss_MB"] = double(ProcessStatusKb(start.pid, "VmRSS")) / 1024.0;
    state.counters["launcher_start_s"] = start.startSeconds;
}

void BM_LauncherSearchKeyToResults(benchmark::State& state) { SearchKeyToResults(state, {}); }
} // namespace

BENCHMARK(BM_LauncherSearchKeyToResults)->Iterations(Passes(3))->Repetitions(Passes(7))->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (const char* other = std::getenv("CF_LAUNCHER_OTHER"); other && *other) {
        const std::string launcher = other;
        benchmark::RegisterBenchmark("BM_LauncherSearchKeyToResults/other",
                                     [launcher](benchmark::State& state) { SearchKeyToResults(state, launcher); })
            ->Iterations(Passes(3))
            ->Repetitions(Passes(7))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return RunInterleavedBenchmarks(argc, argv);
}
