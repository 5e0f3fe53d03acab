// Download-all of N demo programs with a limit of 5 in the shown window, against
// `curl --parallel --parallel-max 5` fetching the same addresses followed by `bsdtar -xf` of each
// archive, both from one demo server in the same run. The arguments are the program count and the
// archive size in bytes (0: the demo's small archives of about 24 KB), so that the growth with the
// catalogue shows: 100 programs of about 2 MB, then 100, 1,000 and 4,000 small ones. Reported:
// wall time (the time shown; making and deleting the folders is not in it), peak resident memory
// and the main thread's CPU time (for curl + bsdtar: the fetch and the unpacking apart, the CPU
// time of curl and of the shell that runs bsdtar with what they waited for, and the peak of the
// largest of them, not of the demo server, which is a child too); the per-program figures should
// stay flat as the count grows. The runs of both sides and all sizes come interleaved, three of each.
#include "app/main_window.h"
#include "app/program_directory.h"
#include "app/startup_globals.h"
#include "bench/launcher_x/launcher_x.h"
#include "bench/offscreen_benchmark_main.h"
#include "commandset/window_commands.h"
#include "framework/system/files.h"
#include "framework/ui/message_box.h"
#include "framework/ui/messages.h"
#include "framework/system/process.h"
#include "tests/support/temp_folder.h"
#include "tools/demo/demo_catalogue.h"
#include "tools/demo/demo_server_process.h"
#include "bench/smoke_run.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

namespace {
// One demo server per catalogue size, started on first use and kept until the end: the runs of
// the sizes come in a shuffled order.
std::map<std::pair<int64_t, int64_t>, std::unique_ptr<DemoServerProcess>> servers;

DemoServerProcess& Server(int64_t programs, int64_t archiveSize)
{
    std::unique_ptr<DemoServerProcess>& server = servers[{programs, archiveSize}];
    if (server)
        return *server;
    server = std::make_unique<DemoServerProcess>();
    std::vector<std::string> arguments{"--programs", std::to_string(programs), "--threads", "5"};
    if (archiveSize > 0)
        arguments.insert(arguments.end(), {"--archive-size", std::to_string(archiveSize)});
    if (!server->Start(arguments, std::chrono::seconds(300)))
        std::abort();
    return *server;
}

double ThreadCpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A field of /proc/self/status in MB ("VmHWM": the peak resident memory since the last reset).
double StatusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtod(line.c_str() + prefix.size(), nullptr) / 1024.0;
    return 0;
}
// Memory freed by earlier runs goes back to the system first, so that the peak counts this run.
void ResetPeak()
{
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_DownloadAllLimit5(benchmark::State& state)
{
    const int64_t programs = state.range(0);
    DemoServerProcess& demo = Server(programs, state.range(1));
    BuildStartupGlobals();
    SetMessageBoxHandlerForTests([](const MessageBoxRequest&) { return kIdOk; });
    for (auto _ : state) {
        state.PauseTiming();
        // Deleted while the timing is paused, with the installed programs in it.
        auto folder = std::make_unique<TempProgramFolder>();
        SetProgramDirectoryForTests(folder->Path());
        AppSettings.LoadConfigFile(folder->Join(u"软件配置.ini"));
        // The window starts as the launcher does: its first showing fetches the catalogue and
        // builds the table. No first-run shortcut goes to the desktop.
        AppSettings.currentSection = u"主界面";
        SetConfigText(u"配置网址", TextFromUtf8(demo.Url("/box/box.rar")));
        SetConfigBool(u"首次打开匣舟", false);
        auto window = std::make_unique<ZhuChuangKouLei>();
        if (!window->CreateFormWindow())
            std::abort();
        window->is64BitWindows = 0; // one record per program; the first showing comes after this
        while (window->tableReady == 0) {
            if (!window->HasWindow())
                std::abort();
            ProcessPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ResetPeak();
        const double residentBefore = StatusMegabytes("VmRSS");
        const double cpuBefore = ThreadCpuSeconds(RUSAGE_THREAD);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        window->OnDownloadButton(window->downloadAllButton, 0);
        while (window->downloadAllState != ZhuChuangKouLei::DownloadAllState::Idle || window->downloads.WorkerCount() != 0) {
            ProcessPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        state.SetIterationTime(wall);
        int installed = 0;
        for (int32_t i = 0; i < static_cast<int32_t>(window->programTable.size()); ++i)
            installed += window->programTable[i].compareResult == kUpToDate ? 1 : 0;
        if (installed != static_cast<int>(programs))
            state.SkipWithError("not every program was installed");
        const double cpu = ThreadCpuSeconds(RUSAGE_THREAD) - cpuBefore;
        state.counters["wall_s"] = wall;
        state.counters["main_thread_cpu_s"] = cpu;
        state.counters["main_thread_cpu_ms_per_program"] = cpu * 1000 / static_cast<double>(programs);
        state.counters["peak_MB"] = StatusMegabytes("VmHWM");
        // What the process held before the downloads began (Qt, the window, the table).
        state.counters["resident_before_MB"] = residentBefore;
        window->DestroyFormWindow();
        window.reset();
        MainWindowPointer = nullptr;
        AppSettings.LoadConfigFile(u"");
        SetProgramDirectoryForTests(u"");
        folder.reset();
        state.ResumeTiming();
    }
}

void BM_CurlParallel5ThenBsdtar(benchmark::State& state)
{
    DemoSettings settings;
    settings.programCount = static_cast<int>(state.range(0));
    settings.baseUrl = Server(state.range(0), state.range(1)).Url("");
    const DemoCatalogue catalogue = MakeDemoCatalogue(settings);
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<TempFolder>(); // deleted while the timing is paused
        const std::string dir = NativePath(folder->Path());
        {
            std::ofstream config(dir + "/curl.cfg");
            for (size_t i = 0; i < catalogue.programs.size(); ++i)
                config << "url = \"" << Utf8FromText(catalogue.programs[i].downloadAddress) << "\"\noutput = \"" << dir << "/"
                       << i << ".rar\"\n";
        }
        const std::vector<std::string> fetch{"curl", "-s", "--fail", "--parallel", "--parallel-max", "5", "-K", dir + "/curl.cfg"};
        const std::vector<std::string> unpack{"sh", "-c", "cd '" + dir + "' && for f in *.rar; do bsdtar -xf \"$f\" || exit 1; done"};
        state.ResumeTiming();
        // Each step's own figures: its CPU time and its children's, the largest peak among them.
        BenchClock::time_point start;
        rusage fetchUsage{}, unpackUsage{};
        const bool fetched = WaitProcess(StartProcess(fetch, {}, "/dev/null", &start), &fetchUsage) == 0;
        const auto unpackStart = BenchClock::now();
        const bool unpacked = fetched && WaitProcess(StartProcess(unpack, {}, "/dev/null"), &unpackUsage) == 0;
        const auto end = BenchClock::now();
        state.PauseTiming();
        const double wall = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(wall);
        if (!fetched || !unpacked)
            state.SkipWithError(fetched ? "bsdtar failed" : "curl failed");
        state.counters["wall_s"] = wall;
        state.counters["fetch_s"] = std::chrono::duration<double>(unpackStart - start).count();
        state.counters["unpack_s"] = std::chrono::duration<double>(end - unpackStart).count();
        const auto cpuSeconds = [](const rusage& usage) {
            return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        };
        state.counters["children_cpu_s"] = cpuSeconds(fetchUsage) + cpuSeconds(unpackUsage);
        // curl holds no bodies in memory: it writes them to files.
        state.counters["peak_MB"] = double(std::max(fetchUsage.ru_maxrss, unpackUsage.ru_maxrss)) / 1024.0;
        folder.reset();
        state.ResumeTiming();
    }
}

void RegisterSizes()
{
    const std::vector<std::pair<int64_t, int64_t>> sizes{{100, 2000000}, {100, 0}, {1000, 0}, {4000, 0}};
    for (const auto& [programs, archiveBytes] : sizes) {
        // A smoke run shows that the benchmark works; the large catalogues only measure.
        if (IsSmokeRun() && programs > 100)
            continue;
        for (auto* bench : {benchmark::RegisterBenchmark("BM_CurlParallel5ThenBsdtar", BM_CurlParallel5ThenBsdtar),
                            benchmark::RegisterBenchmark("BM_DownloadAllLimit5", BM_DownloadAllLimit5)})
            bench->Args({programs, archiveBytes})->ArgNames({"programs", "archive_bytes"})->Unit(benchmark::kMillisecond)
                ->Iterations(1)->Repetitions(Passes(3))->UseManualTime();
    }
}
} // namespace

int main(int argc, char** argv)
{
    RegisterSizes();
    return RunOffscreenBenchmarks(argc, argv, {}, [] { servers.clear(); });
}
