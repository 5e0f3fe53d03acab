// One keystroke of the search by pinyin initials over a catalogue of 10,000 programs, in a shown
// main window, to its repainted result list. Each iteration types one more or one less letter,
// so every search starts from a changed text as a user's keystroke does.
#include "app/main_window.h"
#include "app/program_directory.h"
#include "app/startup_globals.h"
#include "bench/offscreen_benchmark_main.h"
#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "commandset/window_commands.h"
#include "framework/core/clock.h"
#include "framework/ui/message_box.h"
#include "framework/ui/messages.h"
#include "framework/system/process.h"
#include "tests/support/temp_folder.h"
#include "tools/demo/demo_catalogue.h"
#include "bench/smoke_run.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {
constexpr int kPrograms = 10000;

void BM_SearchKeystroke10000Programs(benchmark::State& state)
{
    BuildStartupGlobals();
    SetMessageBoxHandlerForTests([](const MessageBoxRequest&) { return kIdOk; });
    TempProgramFolder folder;
    SetProgramDirectoryForTests(folder.Path());
    AppSettings.LoadConfigFile(folder.Join(u"软件配置.ini"));
    DemoSettings settings;
    settings.programCount = kPrograms;
    ByteBuffer bytes = SystemCodePageBytesFromText(DemoCatalogueText(MakeDemoCatalogue(settings)));
    bytes.push_back(0);
    if (!WriteWholeFile(folder.Join(u"box.txt"), bytes))
        std::abort();
    AppSettings.currentSection = u"主界面";
    SetConfigText(u"上次读取配置时间", DoubleToText(CurrentDate() - 1));
    SetConfigBool(u"首次打开匣舟", false);
    auto window = std::make_unique<ZhuChuangKouLei>();
    if (!window->CreateFormWindow())
        std::abort();
    while (window->tableReady == 0) {
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const CWString terms[] = {u"wj", u"wjj"};
    int64_t results = 0;
    size_t turn = 0;
    for (auto _ : state) {
        window->searchBox.SetControlText(terms[turn++ % 2]);
        results += window->ResultList.ItemCount;
    }
    state.counters["records"] = static_cast<double>(window->programTable.size());
    state.counters["results_per_search"] = static_cast<double>(results) / static_cast<double>(state.iterations());
    window->DestroyFormWindow();
    window.reset();
    MainWindowPointer = nullptr;
}
} // namespace

BENCHMARK(BM_SearchKeystroke10000Programs)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds(2.0));

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
