// Download-all of 100 demo programs (archives of about 2 MB) with a limit of 5, against
// `curl --parallel --parallel-max 5` fetching the same addresses followed by `bsdtar -xf` of each
// archive, both from one demo server in the same run. Reported: wall time, peak resident memory
// and the main thread's CPU time (for curl + bsdtar: the children's CPU time).
#include "app/main_window.h"
#include "app/program_directory.h"
#include "app/startup_globals.h"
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
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

namespace {
constexpr int kPrograms = 100;
constexpr char kArchiveSize[] = "2000000";

DemoServerProcess& Server()
{
    static DemoServerProcess server;
    if (!server.IsRunning() && !server.Start({"--programs", std::to_string(kPrograms), "--archive-size", kArchiveSize, "--threads", "5"},
                                             std::chrono::seconds(120)))
        std::abort();
    return server;
}

double ThreadCpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Peak resident memory of this process in MB since the last reset.
double PeakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_DownloadAllLimit5(benchmark::State& state)
{
    BuildStartupGlobals();
    SetMessageBoxHandlerForTests([](const MessageBoxRequest&) { return kIdOk; });
    for (auto _ : state) {
        state.PauseTiming();
        TempProgramFolder folder;
        SetProgramDirectoryForTests(folder.Path());
        AppSettings.LoadConfigFile(folder.Join(u"软件配置.ini"));
        auto window = std::make_unique<ZhuChuangKouLei>();
        window->SetControlVisible(false);
        if (!window->CreateFormWindow())
            std::abort();
        window->is64BitWindows = 0;
        window->configAddress = TextFromUtf8(Server().Url("/box/box.rar"));
        if (!window->LoadNetworkConfig(false))
            std::abort();
        window->BuildSoftwareTable(-1, false);
        ResetPeak();
        const double residentBefore = PeakMegabytes();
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
        int installed = 0;
        for (int32_t i = 0; i < static_cast<int32_t>(window->programTable.size()); ++i)
            installed += window->programTable[i].compareResult == kUpToDate ? 1 : 0;
        if (installed != kPrograms)
            state.SkipWithError("not every program was installed");
        state.counters["wall_s"] = wall;
        state.counters["main_thread_cpu_s"] = ThreadCpuSeconds(RUSAGE_THREAD) - cpuBefore;
        state.counters["peak_MB"] = PeakMegabytes();
        // What the process held before the downloads began (Qt, the window, the table).
        state.counters["resident_before_MB"] = residentBefore;
        window->DestroyFormWindow();
        window.reset();
        MainWindowPointer = nullptr;
        AppSettings.LoadConfigFile(u"");
        SetProgramDirectoryForTests(u"");
        state.ResumeTiming();
    }
}

void BM_CurlParallel5ThenBsdtar(benchmark::State& state)
{
    DemoSettings settings;
    settings.programCount = kPrograms;
    settings.baseUrl = Server().Url("");
    const DemoCatalogue catalogue = MakeDemoCatalogue(settings);
    for (auto _ : state) {
        state.PauseTiming();
        TempFolder folder;
        const std::string dir = NativePath(folder.Path());
        {
            std::ofstream config(dir + "/curl.cfg");
            for (size_t i = 0; i < catalogue.programs.size(); ++i)
                config << "url = \"" << Utf8FromText(catalogue.programs[i].downloadAddress) << "\"\noutput = \"" << dir << "/"
                       << i << ".rar\"\n";
        }
        const std::string command = "cd '" + dir + "' && curl -s --fail --parallel --parallel-max 5 -K curl.cfg"
                                  + " && for f in *.rar; do bsdtar -xf \"$f\" || exit 1; done";
        const double cpuBefore = ThreadCpuSeconds(RUSAGE_CHILDREN);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const int result = std::system(command.c_str());
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        if (result != 0)
            state.SkipWithError("curl or bsdtar failed");
        rusage children{};
        getrusage(RUSAGE_CHILDREN, &children);
        state.counters["wall_s"] = wall;
        state.counters["children_cpu_s"] = ThreadCpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
        // The largest child's peak (curl holds no bodies in memory: it writes them to files).
        state.counters["peak_MB"] = children.ru_maxrss / 1024.0;
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK(BM_CurlParallel5ThenBsdtar)->Unit(benchmark::kMillisecond)->Iterations(Passes(3))->UseRealTime();
BENCHMARK(BM_DownloadAllLimit5)->Unit(benchmark::kMillisecond)->Iterations(Passes(3))->UseRealTime();

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks(argc, argv, {}, [] { Server().Stop(); });
}
