// The settings file of the in-memory ini set against QSettings' ini format, on the same
// content: 100 sections of 200 keys with CJK names and values, about 1 MB on disk.
//   load + parse:       LoadConfigFile  vs  QSettings construction + allKeys() (parses every group)
//   serialise + save:   one value changed, SaveConfigFile  vs  setValue + sync()
// Both sides write whole files through a temporary file and a rename. QSettings keeps parsed
// files in a process-wide cache keyed by path and re-reads only when size or time changed, so
// every load iteration first gives the file a new time stamp (outside the timed part).

#include "bench/offscreen_benchmark_main.h"
#include "commandset/ini_set.h"
#include "framework/system/files.h"
#include "framework/system/process.h"
#include "framework/core/qt_text.h"
#include "tests/support/temp_folder.h"

#include <QSettings>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

constexpr int kSections = 100;
constexpr int kKeysPerSection = 200;

CWString Cjk(int seed, int length)
{
    CWString text;
    for (int i = 0; i < length; ++i)
        text.push_back(static_cast<char16_t>(0x4E00 + (seed * 7919 + i * 104729) % 20000));
    return text;
}

CWString SectionName(int s) { return u"澄枫·软件" + TextFromInteger(s); }
CWString KeyName(int s, int k) { return Cjk(s * 1000 + k, 6) + TextFromInteger(k); }
CWString ValueText(int s, int k) { return Cjk(s * 7 + k * 13, 10) + u"-v" + TextFromInteger(k); }

struct Files {
    TempFolder folder;
    CWString ours = folder.Join(u"软件配置.ini");
    CWString theirs = folder.Join(u"qsettings.ini");

    Files()
    {
        ChengFengNeiCunPeiZhiJiLei set;
        (void)set.LoadConfigFile(ours);
        QSettings settings(ToQString(theirs), QSettings::IniFormat);
        for (int s = 0; s < kSections; ++s) {
            settings.beginGroup(ToQString(SectionName(s)));
            for (int k = 0; k < kKeysPerSection; ++k) {
                set.SetConfigValue(SectionName(s), KeyName(s, k), ValueText(s, k));
                settings.setValue(ToQString(KeyName(s, k)), ToQString(ValueText(s, k)));
            }
            settings.endGroup();
        }
        if (!set.SaveConfigFile())
            std::abort();
        settings.sync();
    }
};

const Files& SharedFiles()
{
    static const Files files;
    return files;
}

void Touch(const CWString& path)
{
    static long stamp = 1'000'000'000;
    const timespec times[2] = {{++stamp, 0}, {stamp, 0}};
    ::utimensat(AT_FDCWD, NativePath(path).c_str(), times, 0);
}

void BM_IniSetLoad(benchmark::State& state)
{
    const CWString& path = SharedFiles().ours;
    for (auto _ : state) {
        state.PauseTiming();
        Touch(path);
        state.ResumeTiming();
        ChengFengNeiCunPeiZhiJiLei set;
        (void)set.LoadConfigFile(path);
        benchmark::DoNotOptimize(set.sections.size());
    }
    state.counters["file_bytes"] = static_cast<double>(FsFileSize(path));
}
BENCHMARK(BM_IniSetLoad)->Unit(benchmark::kMillisecond);

void BM_QSettingsLoad(benchmark::State& state)
{
    const CWString& path = SharedFiles().theirs;
    for (auto _ : state) {
        state.PauseTiming();
        Touch(path);
        state.ResumeTiming();
        QSettings settings(ToQString(path), QSettings::IniFormat);
        benchmark::DoNotOptimize(settings.allKeys().size());
    }
    state.counters["file_bytes"] = static_cast<double>(FsFileSize(path));
}
BENCHMARK(BM_QSettingsLoad)->Unit(benchmark::kMillisecond);

void BM_IniSetSave(benchmark::State& state)
{
    ChengFengNeiCunPeiZhiJiLei set;
    (void)set.LoadConfigFile(SharedFiles().ours);
    int change = 0;
    for (auto _ : state) {
        set.SetConfigValue(SectionName(50), KeyName(50, 100), TextFromInteger(++change));
        if (!set.SaveConfigFile())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_IniSetSave)->Unit(benchmark::kMillisecond);

void BM_QSettingsSave(benchmark::State& state)
{
    QSettings settings(ToQString(SharedFiles().theirs), QSettings::IniFormat);
    const QString key = ToQString(SectionName(50) + u"/" + KeyName(50, 100));
    int change = 0;
    for (auto _ : state) {
        settings.setValue(key, ++change);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            state.SkipWithError("sync failed");
    }
}
BENCHMARK(BM_QSettingsSave)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The save dispatches window messages between sections, as it does in the launcher.
    return RunOffscreenBenchmarks(argc, argv);
}
