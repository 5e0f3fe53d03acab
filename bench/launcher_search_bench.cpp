// Search latency of the built launcher over a catalogue of 10,000 programs: one keystroke into the
// search box (real X input through XTest, focus taken by a click first) to the first screen change
// of the result list, watched from outside on the benchmark's own Xvfb. Counter settled_ms: to the
// last change of the result list before the screen is still for 300 ms. The key is taken back
// with Backspace between repetitions. The first key after the start is measured apart, before the
// repetitions (first_key_ms, first_key_settled_ms on every row): it alone may meet work left
// from the start, and it would be lost in the median. Screenshot after the key:
// launcher-search.png (or in $CF_BENCH_SHOTS). Also reported: the launcher's resident memory and
// its start to the painted list.
#include "bench/launcher_x/launcher_x.h"
#include "tools/demo/demo_server_process.h"
#include "bench/smoke_run.h"

#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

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

struct SearchSetup {
    DemoServerProcess server;
    std::unique_ptr<LauncherRun> run;
    pid_t pid = -1;
    XWindowId window = 0;
    double startSeconds = 0; // to the painted list
    KeyTimes firstKey;       // the first key after the start

    SearchSetup()
    {
        if (!server.Start({"--programs", "10000"}, std::chrono::seconds(300)))
            std::abort();
        DemoSettings settings;
        settings.programCount = 10000;
        settings.baseUrl = server.Url("");
        run = std::make_unique<LauncherRun>();
        PrepareProgramFolder(run->Program(), MakeDemoCatalogue(settings), settings.baseUrl, false);
        BenchClock::time_point started, painted;
        pid = run->StartLauncher("127.0.0.1:" + std::to_string(server.Port()), &started);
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
    ~SearchSetup() { EndProcess(pid); }
};

void BM_LauncherSearchKeyToResults(benchmark::State& state)
{
    static SearchSetup setup;
    XScreen& screen = XScreen::Get();
    if (!setup.window) {
        state.SkipWithError("the launcher's list did not show");
        return;
    }
    if (!setup.firstKey.changed) {
        state.SkipWithError("the result list did not change after the first key");
        return;
    }
    static bool shot = false;
    for (auto _ : state) {
        const KeyTimes times = PressAndWatch(screen, setup.window, XK_e);
        if (!times.changed) {
            state.SkipWithError("the result list did not change after the key");
            break;
        }
        state.SetIterationTime(times.firstMs / 1000.0);
        state.counters["settled_ms"] = times.settledMs;
        state.counters["first_key_ms"] = setup.firstKey.firstMs;
        state.counters["first_key_settled_ms"] = setup.firstKey.settledMs;
        state.counters["result_rows"] = screen.DarkRows(setup.window, kLauncherResultArea);
        state.counters["launcher_rss_MB"] = double(ProcessStatusKb(setup.pid, "VmRSS")) / 1024.0;
        state.counters["launcher_start_s"] = setup.startSeconds;
        if (!shot) {
            shot = true;
            screen.SavePng(setup.window, ShotPath("launcher-search.png"));
        }
        screen.Key(XK_BackSpace);
    }
}
} // namespace

BENCHMARK(BM_LauncherSearchKeyToResults)->Iterations(Passes(1))->Repetitions(Passes(7))->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunInterleavedBenchmarks(argc, argv); }
