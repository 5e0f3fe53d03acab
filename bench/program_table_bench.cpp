// The program table over a 100-program catalogue with every program installed: the first build
// (version resources read, icons captured, caches written) and a second build (from the caches),
// against a plain loop that reads the same executables' version resources with the PE reader.

#include "app/main_window.h"
#include "app/program_directory.h"
#include "app/startup_globals.h"
#include "bench/offscreen_benchmark_main.h"
#include "commandset/path_commands.h"
#include "components/component_helpers.h"
#include "framework/ui/bitmap.h"
#include "framework/ui/dpi.h"
#include "framework/system/files.h"
#include "framework/ui/message_box.h"
#include "framework/system/pe_reader.h"
#include "framework/system/process.h"
#include "tests/support/pe_writer.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {
constexpr int kProgramCount = 100;

// Built once: a catalogue text of 100 programs and, for each program, an executable with a version
// resource and an icon, all kept in a temporary program folder.
struct ProgramFolder {
    ProgramFolder()
    {
        CWString catalogue = u"[匣舟]\r\n最新版本=1.0\r\n";
        for (int i = 0; i < kProgramCount; ++i) {
            const CWString name = u"澄枫·测试软件" + TextFromInteger(i);
            catalogue += u"[" + name + u"]\r\n最新版本=1." + TextFromInteger(i % 9) + u"\r\n标签=工具\r\n";
            PeImageSpec spec;
            // The file version cycles through five values and the latest version through nine, so
            // they differ for 85 of the 100 programs; program 7, for one, has 1.2 installed and
            // 1.7 as latest.
            spec.version = SimpleVersionSpec({{u"FileVersion", u"1." + TextFromInteger(i % 5)}});
            spec.iconFile = WriteIcoFile({IcoImageSpec{32, 32, 32, WeiTuDuiXiangLei::Filled(32, 32, 0x102030 * (i + 1)).ToPngBytes()}});
            const CWString path = folder.Join(name + u"/" + name + u".exe");
            (void)WritePeImageFile(path, spec);
            executables.push_back(path);
        }
        catalogueText = catalogue;
    }
    TempProgramFolder folder;
    CWString catalogueText;
    WenBenShuZuLei executables;
};

ProgramFolder& Folder()
{
    // Created on first use, so the 100 executables are written once per program run, before the
    // first benchmark that needs them.
    static ProgramFolder folder;
    return folder;
}

// A hidden main window over the program folder with the catalogue parsed, caches empty.
std::unique_ptr<ZhuChuangKouLei> FreshWindow()
{
    ProgramFolder& folder = Folder();
    SetProgramDirectoryForTests(folder.folder.Path());
    (void)DeleteDirectoryTree(folder.folder.Join(u"ini"));
    (void)FsDeleteFile(folder.folder.Join(u"软件配置.ini"));
    AppSettings.LoadConfigFile(folder.folder.Join(u"软件配置.ini"));
    auto window = std::make_unique<ZhuChuangKouLei>();
    window->SetControlVisible(false);
    (void)window->CreateFormWindow();
    window->Catalogue.ParseConfigText(folder.catalogueText);
    return window;
}

void BM_TableFirstBuild(benchmark::State& state)
{
    for (auto _ : state) {
        // Timing covers only BuildSoftwareTable; making the window and destroying it happen while
        // timing is paused.
        state.PauseTiming();
        auto window = FreshWindow();
        state.ResumeTiming();
        window->BuildSoftwareTable(-1, false);
        state.PauseTiming();
        window->DestroyFormWindow();
        window.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kProgramCount);
}

void BM_TableSecondBuild(benchmark::State& state)
{
    auto window = FreshWindow();
    // This untimed first build writes the caches that every timed build then reads.
    window->BuildSoftwareTable(-1, false);
    for (auto _ : state)
        window->BuildSoftwareTable(-1, false);
    state.SetItemsProcessed(state.iterations() * kProgramCount);
    window->DestroyFormWindow();
}

void BM_PlainPeVersionLoop(benchmark::State& state)
{
    const WenBenShuZuLei& executables = Folder().executables;
    for (auto _ : state) {
        for (const CWString& path : executables) {
            // Reads each executable's version resource and its FileVersion string for the first
            // translation, the work the table's first build is compared against.
            const PeVersionInfo info = ReadPeVersionInfoFromFile(path);
            benchmark::DoNotOptimize(FindVersionString(info, FirstTranslationKey(info), u"FileVersion"));
        }
    }
    state.SetItemsProcessed(state.iterations() * kProgramCount);
}
} // namespace

BENCHMARK(BM_TableFirstBuild)->Unit(benchmark::kMillisecond)->Repetitions(InterleavedRepetitions());
BENCHMARK(BM_TableSecondBuild)->Unit(benchmark::kMillisecond)->Repetitions(InterleavedRepetitions());
BENCHMARK(BM_PlainPeVersionLoop)->Unit(benchmark::kMillisecond)->Repetitions(InterleavedRepetitions());

int main(int argc, char** argv)
{
    // Scale is fixed at 1.0 and every message box answers OK at once, so no dialog waits during a
    // build.
    return RunOffscreenBenchmarks(argc, argv, [] {
        BuildStartupGlobals();
        DpiScale = 1.0;
        CachedDpiScale = 1.0;
        SetMessageBoxHandlerForTests([](const MessageBoxRequest&) { return kIdOk; });
    }, [] {
        // Runs while the application still exists; the program directory is reset before the
        // static folder is deleted at exit.
        AppSettings.LoadConfigFile(u"");
        SetProgramDirectoryForTests(u"");
    });
}
