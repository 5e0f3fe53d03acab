// Drawn components on image surfaces: a full repaint of the scroll bar (through the painter with
// its GDI pixel rules, and through its whole request path) against the same shapes drawn
// straight with QPainter; an SVG icon rendered for the first time against a cache hit, with a
// small and a large cache.
#include "bench/offscreen_benchmark_main.h"
#include "components/component_helpers.h"
#include "components/icon_cache.h"
#include "components/scroll_bar.h"
#include "framework/ui/dpi.h"
#include "framework/system/process.h"
#include "framework/ui/svg_render.h"
#include "tests/support/temp_folder.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// An icon of the kind the launcher draws: a few paths, strokes and a gradient.
ByteBuffer IconSvg(int variant)
{
    const std::string colour = std::to_string(100 + variant % 100);
    return ByteBuffer(
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1024 1024' width='1024' height='1024'>"
        "<defs><linearGradient id='g' x1='0' y1='0' x2='1' y2='1'><stop offset='0' stop-color='#4f8ef7'/>"
        "<stop offset='1' stop-color='#2a5bd7'/></linearGradient></defs>"
        "<rect x='64' y='64' width='896' height='896' rx='160' fill='url(#g)'/>"
        "<path d='M512 224 L768 480 L640 480 L640 800 L384 800 L384 480 L256 480 Z' fill='#fff'/>"
        "<circle cx='512' cy='512' r='" + colour + "' fill='none' stroke='#ffd54f' stroke-width='24'/>"
        "<path d='M200 860 Q512 700 824 860' stroke='#fff' stroke-width='32' fill='none' stroke-linecap='round'/>"
        "</svg>");
}

// The first argument is the scale factor times 10.
double ScaleOf(const benchmark::State& state) { return double(state.range(0)) / 10.0; }

// ---- Scroll bar

void BM_ScrollBarFacePainter(benchmark::State& state)
{
    const double scale = ScaleOf(state);
    const int length = int(400 * scale), thickness = int(17 * scale);
    painter canvas;
    canvas.SetSurfaceSize(length, thickness);
    const ScrollBarGeometry geometry = ComputeScrollBarGeometry(length, thickness, 60, 0, 20, int(5 * scale));
    for (auto _ : state) {
        PaintScrollBarFace(canvas, geometry, false, 0, false);
        benchmark::DoNotOptimize(canvas.GetPixelColour(1, 1));
    }
}

// Every request goes through the queue, the message dispatch and the copy to the display canvas.
void BM_ScrollBarRedrawRequest(benchmark::State& state)
{
    const double scale = ScaleOf(state);
    ChengFengGunDongTiao2 bar;
    bar.vertical = 1;
    bar.length = int(400 * scale);
    bar.thickness = int(17 * scale);
    bar.drawingCanvas.SetSurfaceSize(bar.thickness, bar.length);
    bar.displayCanvas.SetSurfaceSize(bar.thickness, bar.length);
    bar.maximum = 60;
    int position = 0;
    for (auto _ : state) {
        bar.position = 1 + position++ % 60;
        bar.RedrawScrollBar(0, 0);
    }
}

// The peer: the same rectangles, rounded rectangles and lines drawn straight with QPainter.
void BM_ScrollBarFaceQPainterPeer(benchmark::State& state)
{
    const double scale = ScaleOf(state);
    const int length = int(400 * scale), thickness = int(17 * scale);
    const ScrollBarGeometry g = ComputeScrollBarGeometry(length, thickness, 60, 0, 20, int(5 * scale));
    QImage image(length, thickness, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(QColor(0xEC, 0xEC, 0xEC));
        QPainter p(&image);
        p.setBrush(QColor(0xFF, 0xF5, 0xEE));
        p.setPen(QColor(0x7F, 0x9D, 0xB9));
        for (const int start : {0, length - thickness}) {
            const int inset = int(thickness / 5.33);
            for (const int i : {0, inset}) {
                const QRect square(start + i, i, thickness - 2 * i - 1, thickness - 2 * i - 1);
                p.drawRect(square);
                p.drawRoundedRect(square, 2.5, 2.5);
            }
        }
        p.drawRoundedRect(QRect(g.thumbStart, 0, g.thumbLength - 1, thickness - 1), 2.5, 2.5);
        const int centre = g.thumbStart + g.thumbLength / 2;
        for (const int offset : {-4, -2, 0, 2, 4})
            p.drawLine(centre + offset, 0, centre + offset, thickness - 1);
        p.end();
        benchmark::DoNotOptimize(image.pixel(1, 1));
    }
}

// ---- SVG icons

TempFolder& CacheFolder()
{
    static TempFolder folder;
    return folder;
}

void FreshCache()
{
    ResetRenderedIconCacheForTests();
    LoadRenderedIconCache(CacheFolder().Path());
}

// Fills the cache with `records` other icons so that a lookup has company.
void FillCache(int records)
{
    FreshCache();
    for (int i = 0; i < records; ++i) {
        ByteBuffer other = IconSvg(i + 1000);
        (void)DrawSvgIcon(0, other, 24, 24, kImageFormatPng, true, 0);
    }
}

void BM_SvgIconFirstRender(benchmark::State& state)
{
    const int side = int(state.range(0));
    const ByteBuffer svg = IconSvg(7);
    for (auto _ : state) {
        state.PauseTiming();
        FreshCache();
        ByteBuffer source = svg;
        state.ResumeTiming();
        benchmark::DoNotOptimize(DrawSvgIcon(0, source, side, side, kImageFormatPng, true, 0));
    }
}

void BM_SvgIconCacheHit(benchmark::State& state)
{
    const int side = int(state.range(0));
    FillCache(int(state.range(1)));
    ByteBuffer source = IconSvg(7);
    const size_t before = DrawSvgIcon(0, source, side, side, kImageFormatPng, true, 0).size();
    for (auto _ : state)
        benchmark::DoNotOptimize(DrawSvgIcon(0, source, side, side, kImageFormatPng, true, 0));
    state.counters["png_bytes"] = double(before);
    state.counters["cache_bytes"] = double(RenderedIconCache.size());
}

// The peer of the first render: the renderer alone, without the cache's key and record.
void BM_SvgRendererAlone(benchmark::State& state)
{
    const int side = int(state.range(0));
    const ByteBuffer svg = IconSvg(7);
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderSvgToImage(svg, side, side, 0, kImageFormatPng));
}

} // namespace

BENCHMARK(BM_ScrollBarFacePainter)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());
BENCHMARK(BM_ScrollBarRedrawRequest)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());
BENCHMARK(BM_ScrollBarFaceQPainterPeer)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());
BENCHMARK(BM_SvgIconFirstRender)->Arg(24)->Arg(48)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());
BENCHMARK(BM_SvgRendererAlone)->Arg(24)->Arg(48)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());
BENCHMARK(BM_SvgIconCacheHit)->Args({24, 0})->Args({24, 200})->Args({48, 200})->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks(argc, argv, [] {
        DpiScale = 1.0;
        CachedDpiScale = 1.0;
    }, ResetRenderedIconCacheForTests);
}
