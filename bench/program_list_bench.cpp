// Painting the program list: a repaint of the visible page (15 rows of a 1280 x 720 window) and
// of a single row through DrawSoftwareList (queue, row painting with its zone pictures, copy
// onto the shown surface), at scale 1.0 and 2.0, against the same rows' text and pictures
// drawn straight with one QPainter on a QImage and copied once.
#include "app/main_window.h"
#include "app/program_directory.h"
#include "app/startup_globals.h"
#include "bench/offscreen_benchmark_main.h"
#include "commandset/text_helpers.h"
#include "components/component_helpers.h"
#include "components/icon_cache.h"
#include "framework/ui/bitmap.h"
#include "framework/ui/dpi.h"
#include "framework/system/process.h"
#include "tests/support/scale_guard.h"
#include "tests/support/pe_writer.h"
#include "tests/support/temp_folder.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {
// Rows in one visible page; the page benchmarks repaint rows 0 to 14.
constexpr int kPageRows = 15;
constexpr int kPrograms = 40;

// One folder for the whole program, created on first use, so every MakeList call writes into the
// same folder.
TempFolder& ProgramFolder()
{
    static TempFolder folder;
    return folder;
}

// A hidden main window with a catalogue of 40 programs, every third one installed and row 4
// downloading, its table built and painted once.
std::unique_ptr<ZhuChuangKouLei> MakeList()
{
    SetProgramDirectoryForTests(ProgramFolder().Path());
    // Settings come from a file inside that folder.
    AppSettings.LoadConfigFile(ProgramFolder().Join(u"软件配置.ini"));
    CWString catalogue = u"[匣舟]\r\n最新版本=1.0\r\n升级线程数=2\r\n";
    for (int i = 0; i < kPrograms; ++i) {
        const CWString name = u"澄枫·批量处理工具" + TextFromInteger(i);
        catalogue += u"[" + name + u"]\r\n软件类型=" + TextFromInteger(i % 3) + u"\r\n最新版本=1." + TextFromInteger(i % 5)
                   + u".0.0\r\n软件主页=http://example.com/" + TextFromInteger(i) + u"\r\n视频教程=http://example.com/t\r\n";
        if (i % 3 == 0) {
            PeImageSpec spec;
            spec.version = SimpleVersionSpec({{u"FileVersion", u"1.0.0.0"}});
            spec.iconFile = WriteIcoFile({IcoImageSpec{32, 32, 32, WeiTuDuiXiangLei::Filled(32, 32, 0x3366CC).ToPngBytes()}});
            (void)WritePeImageFile(ProgramFolder().Join(name + u"/" + name + u".exe"), spec);
        }
    }
    auto window = std::make_unique<ZhuChuangKouLei>();
    window->SetControlVisible(false);
    // Without a window the caller skips the benchmark with an error.
    if (!window->CreateFormWindow())
        return nullptr;
    window->Catalogue.LoadConfigFile(u"");
    window->Catalogue.ParseConfigText(catalogue);
    window->BuildSoftwareTable(-1, false);
    // Row 4 lies in the page, so a page repaint also draws a progress bar and its status text; the
    // single-row benchmarks repaint row 3 instead.
    RuanJianXinXi& downloading = window->programTable[4];
    downloading.downloadState = DownloadState::Downloading;
    downloading.percent = 45;
    downloading.statusText = u"12.5 MB > 5.6 MB (每秒1.2 MB)";
    // This first paint means the timed repaints start from a list that is already painted.
    window->DrawSoftwareList({}, false);
    return window;
}

// Consecutive row numbers: Rows(3, 1) is {3} and Rows(0, 15) is 0 to 14.
ZhengShuShuZuLei Rows(int first, int count)
{
    ZhengShuShuZuLei rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(first + i);
    return rows;
}

void RepaintRows(benchmark::State& state, int count)
{
    // The argument 10 or 20 becomes scale 1.0 or 2.0 for this benchmark's window.
    const ScaleGuard scale(double(state.range(0)) / 10.0);
    const std::unique_ptr<ZhuChuangKouLei> window = MakeList();
    if (!window || window->programTable.size() < size_t(kPageRows)) {
        state.SkipWithError("no list");
        return;
    }
    const ZhengShuShuZuLei rows = Rows(count == 1 ? 3 : 0, count);
    for (auto _ : state) {
        window->DrawSoftwareList(rows, false);
        // Reading a pixel of the shown surface keeps the repaint from being optimised away.
        benchmark::DoNotOptimize(window->ListSurface.GetPixelColour(1, 1));
    }
    state.counters["width"] = window->ListBufferSurface.GetClientWidth();
    state.counters["rows"] = count;
}

void BM_ListPageRepaint(benchmark::State& state) { RepaintRows(state, kPageRows); }
void BM_ListRowRepaint(benchmark::State& state) { RepaintRows(state, 1); }

// The peer: per row the band cleared, the program icon, name and version, the status picture
// and label and the five zone pictures with their labels (the downloading row: its bar), drawn
// with one QPainter; then the painted band copied onto the shown image.
void PeerRows(benchmark::State& state, int count)
{
    const ScaleGuard scale(double(state.range(0)) / 10.0);
    const std::unique_ptr<ZhuChuangKouLei> window = MakeList();
    if (!window) {
        state.SkipWithError("no list");
        return;
    }
    const ZhuChuangKouLei& w = *window;
    const int width = w.ListBufferSurface.GetClientWidth(), pitch = w.RowPitch(), gap = w.rowGap;
    const int first = count == 1 ? 3 : 0;
    // Both images hold all 40 rows. hidden is cleared to white once, outside the loop, and each
    // row's band is cleared again when it is drawn.
    QImage hidden(width, kPrograms * pitch, QImage::Format_RGB32), shown(hidden.size(), QImage::Format_RGB32);
    hidden.fill(Qt::white);
    QFont font(QStringLiteral("微软雅黑"));
    // 13 points at 96 dots per inch: 13 * 96 / 72 = 17.33, which rounds to 17 pixels at scale 1
    // and, at scale 2 (34.67), to 35.
    font.setPixelSize(int(13 * 96 * DpiScale / 72 + 0.5));
    const QFontMetrics metrics(font);
    const QImage* zonePictures[] = {w.deletePicture.Image(), w.tutorialPicture.Image(), w.homepagePicture.Image(),
                                    w.folderPicture.Image(), w.pinPicture.Image()};
    const QString labels[] = {QStringLiteral("删除"), QStringLiteral("教程"), QStringLiteral("主页"), QStringLiteral("本地"),
                              QStringLiteral("置顶")};
    auto text = [](const CWString& value) { return QString::fromUtf16(value.data(), qsizetype(value.size())); };
    for (auto _ : state) {
        QPainter p(&hidden);
        p.setFont(font);
        for (int i = first; i < first + count; ++i) {
            const RuanJianXinXi& record = w.programTable[size_t(i)];
            // textY is the baseline that centres the font's height in the row: with rowHeight 30,
            // height 23 and ascent 18, it is y + 3 + 18 = y + 21.
            const int y = i * pitch, textY = y + (w.rowHeight - metrics.height()) / 2 + metrics.ascent();
            p.fillRect(0, y, width, pitch, Qt::white);
            int x = gap;
            // Rows without an icon image leave the icon column empty; the name still starts after
            // that column.
            if (const QImage* icon = record.icon.Image())
                p.drawImage(x, y + 4, *icon);
            x += w.iconColumnWidth + gap / 2;
            p.setPen(QColor(0, 0, 0xFF));
            p.drawText(x, textY, text(ZhuChuangKouLei::ShortDisplayName(record.name)));
            x += w.nameColumnWidth + 4 * gap;
            p.drawText(x, textY, text(record.localVersion));
            x += w.versionColumnWidth + 4 * gap;
            p.drawImage(x, y + 2, *w.statusPictureUpdate.Image());
            x += gap / 2 + w.statusUpdateWidth;
            p.setPen(Qt::black);
            p.drawText(x, textY, text(record.rowLabel));
            x += w.statusColumnWidth + 4 * gap;
            // A row that is not idle shows the download bar instead of the zones, then moves on to
            // the next row.
            if (record.downloadState != DownloadState::Idle) {
                p.fillRect(x, y, width - x - gap, w.rowHeight, QColor(0xE9, 0x83, 0x83));
                // The dark fill's width is the percentage of the space to the right edge: with 400
                // pixels left and 45 percent, it is 180 pixels.
                p.fillRect(x + 1, y + 1, (width - x) * record.percent / 100, w.rowHeight - 2, QColor(0xAC, 0x1F, 0x24));
                p.setPen(Qt::white);
                p.drawText(x + gap, textY, text(record.statusText));
                continue;
            }
            for (int zone = 0; zone < 5; ++zone) {
                p.drawImage(x, y + 2, *zonePictures[zone]);
                // Each zone advances by its picture's width plus half a gap, then by the link
                // column and four gaps after the label.
                x += zonePictures[zone]->width() + gap / 2;
                p.drawText(x, textY, labels[zone]);
                x += w.linkColumnWidth + 4 * gap;
            }
        }
        p.end();
        QPainter copy(&shown);
        // Source mode replaces the shown pixels instead of blending over them, as a plain copy
        // does.
        copy.setCompositionMode(QPainter::CompositionMode_Source);
        // Only the band of the drawn rows is copied, from the same place in hidden to the same
        // place in shown.
        copy.drawImage(QPoint(0, first * pitch), hidden, QRect(0, first * pitch, width, count * pitch));
        copy.end();
        benchmark::DoNotOptimize(shown.pixel(1, 1));
    }
}

void BM_ListPageQPainterPeer(benchmark::State& state) { PeerRows(state, kPageRows); }
void BM_ListRowQPainterPeer(benchmark::State& state) { PeerRows(state, 1); }
} // namespace

// Each benchmark runs at scale 1.0 (10) and 2.0 (20), repeated as InterleavedRepetitions sets.
BENCHMARK(BM_ListPageRepaint)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());
BENCHMARK(BM_ListPageQPainterPeer)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());
BENCHMARK(BM_ListRowRepaint)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());
BENCHMARK(BM_ListRowQPainterPeer)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());

int main(int argc, char** argv)
{
    // Startup globals are built once the application exists. Afterwards the program directory is
    // cleared and the rendered icon cache reset while the application still exists.
    return RunOffscreenBenchmarks(argc, argv, BuildStartupGlobals, [] {
        SetProgramDirectoryForTests(u"");
        ResetRenderedIconCacheForTests();
    });
}
