// Download-all of the demo catalogue (100 programs, archives of about 2 MB, the catalogue's limit
// of 5 at a time; on this 64-bit system the 64-bit variants too) through the built launcher: a
// click on its download-all button (XTest) until every program folder holds its executable and no
// archive or temporary entry is left. Against `curl --parallel --parallel-max 5` of the same
// archives followed by `bsdtar -xf` of each, from the same demo server. Reported: wall time; peak
// resident memory (the launcher's VmHWM, which includes its start; for curl and bsdtar the largest
// child's); CPU time (the launcher's main thread; for curl and bsdtar all children).
#include "bench/launcher_x/launcher_x.h"
#include "tools/demo/demo_server_process.h"
#include "bench/smoke_run.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {
struct DownloadSetup {
    DemoServerProcess server;
    DemoCatalogue catalogue;
    std::unique_ptr<LauncherRun> prepared; // its program folder is copied for each run
    std::string host;

    DownloadSetup()
    {
        if (!server.Start({"--programs", "100", "--archive-size", "2000000", "--threads", "5"}, std::chrono::seconds(300)))
            std::abort();
        host = "127.0.0.1:" + std::to_string(server.Port());
        DemoSettings settings;
        settings.baseUrl = server.Url("");
        settings.archiveSize = 2000000;
        settings.threadLimit = 5;
        catalogue = MakeDemoCatalogue(settings);
        prepared = std::make_unique<LauncherRun>();
        PrepareProgramFolder(prepared->Program(), catalogue, settings.baseUrl, false);
    }
};

DownloadSetup& Setup()
{
    static DownloadSetup setup;
    return setup;
}

// Every program installed and nothing left that an unfinished download or unpack leaves.
bool AllInstalled(const std::string& folder, const DemoCatalogue& catalogue)
{
    if (InstalledPrograms(folder, catalogue) != ProgramVariants(catalogue))
        return false;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.' || entry.path().extension() == ".rar")
            return false;
    }
    return true;
}

void BM_LauncherDownloadAll(benchmark::State& state)
{
    DownloadSetup& setup = Setup();
    XScreen& screen = XScreen::Get();
    for (auto _ : state) {
        LauncherRun run(setup.prepared->Program());
        const pid_t pid = run.StartLauncher(setup.host, nullptr);
        const XWindowId window = screen.WaitForRows(kLauncherClass, kLauncherListArea, kLauncherListRows, std::chrono::seconds(60));
        if (!window) {
            EndProcess(pid);
            state.SkipWithError("the launcher's list did not show");
            break;
        }
        screen.WaitStill(std::chrono::milliseconds(300), std::chrono::seconds(30), window, kLauncherListArea);
        const double residentBefore = double(ProcessStatusKb(pid, "VmRSS")) / 1024.0;
        const double cpuBefore = ThreadCpuSeconds(pid, pid);
        const auto start = BenchClock::now();
        screen.Click(window, kDownloadAllX, kDownloadAllY);
        const auto deadline = start + std::chrono::minutes(5);
        bool done = false;
        while (!(done = AllInstalled(run.Program(), setup.catalogue)) && BenchClock::now() < deadline && ProcessRunning(pid))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto end = BenchClock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["main_thread_cpu_s"] = ThreadCpuSeconds(pid, pid) - cpuBefore;
        state.counters["peak_MB"] = double(ProcessStatusKb(pid, "VmHWM")) / 1024.0;
        state.counters["resident_before_MB"] = residentBefore;
        state.counters["installed"] = InstalledPrograms(run.Program(), setup.catalogue);
        EndProcess(pid);
        if (!done) {
            state.SkipWithError("not every program was installed");
            break;
        }
    }
}

// The addresses of every archive the launcher fetches: each program's and its 64-bit variant's.
std::vector<std::string> ArchiveAddresses(const DemoCatalogue& catalogue)
{
    std::vector<std::string> addresses;
    for (const DemoProgram& program : catalogue.programs) {
        const std::string main = Utf8FromText(program.downloadAddress);
        addresses.push_back(main);
        if (program.HasX64()) {
            const std::string x64 = Utf8FromText(program.x64Address);
            addresses.push_back(x64.find("://") != std::string::npos ? x64 : main.substr(0, main.rfind('/') + 1) + x64);
        }
    }
    return addresses;
}

void BM_CurlParallel5ThenBsdtar(benchmark::State& state)
{
    DownloadSetup& setup = Setup();
    const std::vector<std::string> addresses = ArchiveAddresses(setup.catalogue);
    for (auto _ : state) {
        LauncherRun run; // only its folder
        const std::string folder = run.Program();
        {
            std::ofstream config(folder + "/curl.cfg");
            for (size_t i = 0; i < addresses.size(); ++i)
                config << "url = \"" << addresses[i] << "\"\noutput = \"" << folder << "/" << i << ".rar\"\n";
        }
        const std::string command = "cd '" + folder + "' && curl -s --fail --parallel --parallel-max 5 -K curl.cfg"
                                  + " && for f in *.rar; do bsdtar -xf \"$f\" && rm \"$f\" || exit 1; done";
        BenchClock::time_point start;
        const pid_t pid = StartProcess({"sh", "-c", command}, {}, "/dev/null", &start);
        rusage usage{};
        const int code = WaitProcess(pid, &usage);
        const auto end = BenchClock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["children_cpu_s"] = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                                         + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
        state.counters["installed"] = InstalledPrograms(folder, setup.catalogue);
        if (code != 0 || !AllInstalled(folder, setup.catalogue)) {
            state.SkipWithError("curl or bsdtar failed");
            break;
        }
    }
}
} // namespace

BENCHMARK(BM_LauncherDownloadAll)->Iterations(Passes(1))->Repetitions(Passes(5))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlParallel5ThenBsdtar)->Iterations(Passes(1))->Repetitions(Passes(5))->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunInterleavedBenchmarks(argc, argv); }
