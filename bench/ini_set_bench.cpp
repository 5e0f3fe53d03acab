// The settings file of the in-memory ini set against QSettings' ini format, on the same
// content: 100 sections of 200 keys with CJK names and values, about 1 MB on disk.
//   load + parse:  LoadConfigFile  vs  QSettings construction + allKeys() (parses every group)
//   one value changed, then saved; what each side writes:
//     BM_IniSetSaveAppend    SaveConfigFile of its own file: reads the file to compare it, appends
//                            the changed entry in one small write and reads the file again to
//                            check it; the whole file is written (temporary file and rename) only
//                            once the appended text is as large as the rest
//     BM_IniSetSaveWhole     SaveConfigFile to another file: the whole file, through a temporary
//                            file and a rename, every time
//     BM_QSettingsSaveWhole  setValue + sync(): the whole file, through a temporary file and a
//                            rename, every time
// Every repetition starts from the same files: the loads read files no save writes, and each save
// repetition works on a fresh copy of them, which its appends then grow (file_bytes: the size it
// ended with). QSettings keeps parsed files in a process-wide cache keyed by path and re-reads only
// when size or time changed, so every load iteration first gives the file a new time stamp
// (outside the timed part).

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
        set.LoadConfigFile(ours);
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
        set.LoadConfigFile(path);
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

// A fresh copy of one of the shared files beside it, for one repetition of a save.
CWString FreshCopy(const CWString& original, CWConstString name)
{
    const CWString copy = SharedFiles().folder.Join(name);
    if (!FsCopyFile(original, copy, true))
        std::abort();
    return copy;
}

void BM_IniSetSaveAppend(benchmark::State& state)
{
    const CWString path = FreshCopy(SharedFiles().ours, u"appended.ini");
    ChengFengNeiCunPeiZhiJiLei set;
    set.LoadConfigFile(path);
    int change = 0;
    for (auto _ : state) {
        set.SetConfigValue(SectionName(50), KeyName(50, 100), TextFromInteger(++change));
        if (!set.SaveConfigFile())
            state.SkipWithError("save failed");
    }
    state.SetLabel("appends the changed entry");
    state.counters["file_bytes"] = static_cast<double>(FsFileSize(path));
}
BENCHMARK(BM_IniSetSaveAppend)->Unit(benchmark::kMillisecond);

void BM_IniSetSaveWhole(benchmark::State& state)
{
    ChengFengNeiCunPeiZhiJiLei set;
    set.LoadConfigFile(SharedFiles().ours);
    const CWString path = FreshCopy(SharedFiles().ours, u"whole.ini");
    int change = 0;
    for (auto _ : state) {
        set.SetConfigValue(SectionName(50), KeyName(50, 100), TextFromInteger(++change));
        if (!set.SaveConfigFile(path))
            state.SkipWithError("save failed");
    }
    state.SetLabel("writes the whole file");
    state.counters["file_bytes"] = static_cast<double>(FsFileSize(path));
}
BENCHMARK(BM_IniSetSaveWhole)->Unit(benchmark::kMillisecond);

void BM_QSettingsSaveWhole(benchmark::State& state)
{
    const CWString path = FreshCopy(SharedFiles().theirs, u"qsettings-saved.ini");
    QSettings settings(ToQString(path), QSettings::IniFormat);
    const QString key = ToQString(SectionName(50) + u"/" + KeyName(50, 100));
    int change = 0;
    for (auto _ : state) {
        settings.setValue(key, ++change);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            state.SkipWithError("sync failed");
    }
    state.SetLabel("writes the whole file");
    state.counters["file_bytes"] = static_cast<double>(FsFileSize(path));
}
BENCHMARK(BM_QSettingsSaveWhole)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The save dispatches window messages between sections, as it does in the launcher.
    return RunOffscreenBenchmarks(argc, argv);
}
