// Painting the drawn button: RedrawButton of a 204 x 38 (design pixels) button with an SVG icon
// and a CJK title at scale 1.0 and 2.0, once its icon is in the rendered-icon cache, against
// the same face drawn straight with QPainter on a QImage and copied once; and the icons
// rendered again from the cache, as a new font makes the button do.
#include "bench/offscreen_benchmark_main.h"
#include "components/component_helpers.h"
#include "components/drawn_button.h"
#include "components/icon_cache.h"
#include "framework/ui/dpi.h"
#include "framework/system/process.h"
#include "framework/ui/window_form.h"
#include "tests/support/scale_guard.h"
#include "tests/support/temp_folder.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kDesignWidth = 204;
constexpr int kDesignHeight = 38;
const CWString kTitle = u"全部下载";

ByteBuffer IconSvg()
{
    return ByteBuffer(
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1024 1024' width='1024' height='1024'>"
        "<defs><linearGradient id='g' x1='0' y1='0' x2='1' y2='1'><stop offset='0' stop-color='#4f8ef7'/>"
        "<stop offset='1' stop-color='#2a5bd7'/></linearGradient></defs>"
        "<rect x='64' y='64' width='896' height='896' rx='160' fill='url(#g)'/>"
        "<path d='M512 224 L768 480 L640 480 L640 800 L384 800 L384 480 L256 480 Z' fill='#fff'/>"
        "</svg>");
}

class BenchForm : public Object<BenchForm, WindowForm> {
public:
    static constexpr char kClassName[] = "BenchForm";
    ChengFengAnNiu1 button;

protected:
    void CreateChildren() override { AddChildControl(button, 10, 10, kDesignWidth, kDesignHeight); }
};

TempFolder& CacheFolder()
{
    static TempFolder folder;
    return folder;
}

// Everything drawn depends on the scale: the rendered icons start afresh with it.
void UseIconCacheAfresh()
{
    ResetRenderedIconCacheForTests();
    LoadRenderedIconCache(CacheFolder().Path());
}

// A shown button with its icon rendered (into the cache) and its title set.
std::unique_ptr<BenchForm> MakeButton()
{
    auto form = std::make_unique<BenchForm>();
    form->button.svgSources[kButtonNormal] = IconSvg();
    if (!form->CreateFormWindow())
        return nullptr;
    QCoreApplication::processEvents();
    form->button.SetButtonTitle(kTitle);
    return form;
}

void BM_RedrawButton(benchmark::State& state)
{
    const ScaleGuard scale(double(state.range(0)) / 10.0);
    UseIconCacheAfresh();
    const std::unique_ptr<BenchForm> form = MakeButton();
    if (!form || form->button.shown == 0) {
        state.SkipWithError("the button was not shown");
        return;
    }
    ChengFengAnNiu1& button = form->button;
    int32_t paints = 0;
    for (auto _ : state) {
        button.state = paints++ % 2; // normal and hover alternate, as a passing cursor makes them
        button.RedrawButton();
        benchmark::DoNotOptimize(button.displayCanvas.GetPixelColour(1, 1));
    }
    state.counters["width"] = button.GetClientWidth();
    state.counters["icon"] = button.pictures[kButtonNormal].GetWidth();
}

// The peer: the same face (fill, border, icon, title) with QPainter on a QImage, copied once.
void BM_ButtonFaceQPainterPeer(benchmark::State& state)
{
    const ScaleGuard scale(double(state.range(0)) / 10.0);
    UseIconCacheAfresh();
    const std::unique_ptr<BenchForm> form = MakeButton();
    if (!form) {
        state.SkipWithError("no button");
        return;
    }
    const int width = form->button.GetClientWidth(), height = form->button.GetClientHeight();
    const QImage icon = *form->button.pictures[kButtonNormal].Image();
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(int(11 * 96 * DpiScale / 72 + 0.5));
    const QString title = QString::fromUtf16(kTitle.data(), qsizetype(kTitle.size()));
    QImage hidden(width, height, QImage::Format_RGB32), shown(width, height, QImage::Format_RGB32);
    int paints = 0;
    for (auto _ : state) {
        const bool hover = paints++ % 2 != 0;
        hidden.fill(hover ? QColor(0xE5, 0xF1, 0xFB) : QColor(0xEC, 0xEC, 0xEC));
        QPainter p(&hidden);
        p.setPen(hover ? QColor(0x17, 0x84, 0xDB) : QColor(0xC0, 0xC0, 0xC0));
        p.drawRect(0, 0, width - 1, height - 1);
        const QFontMetrics metrics(font);
        const int textWidth = metrics.horizontalAdvance(title);
        const int x = (width - 5 - textWidth - icon.width()) / 2;
        p.drawImage(x, (height - icon.height()) / 2, icon);
        p.setFont(font);
        p.setPen(hover ? QColor(0xFF, 0, 0) : QColor(0, 0, 0));
        p.drawText(x + icon.width() + 5, (height - metrics.height()) / 2 + metrics.ascent(), title);
        p.end();
        QPainter copy(&shown);
        copy.setCompositionMode(QPainter::CompositionMode_Source);
        copy.drawImage(0, 0, hidden);
        copy.end();
        benchmark::DoNotOptimize(shown.pixel(1, 1));
    }
}

// Every SVG picture rendered again at the current icon size, all from the cache (a new font).
void BM_ReloadButtonImagesFromCache(benchmark::State& state)
{
    const ScaleGuard scale(double(state.range(0)) / 10.0);
    UseIconCacheAfresh();
    const std::unique_ptr<BenchForm> form = MakeButton();
    if (!form) {
        state.SkipWithError("no button");
        return;
    }
    ChengFengAnNiu1& button = form->button;
    for (int i = 1; i < kButtonStateCount; ++i)
        button.svgSources[size_t(i)] = IconSvg();
    button.ReloadButtonImages(true);
    const size_t cacheBytes = RenderedIconCache.size();
    for (auto _ : state)
        button.ReloadButtonImages(true);
    if (RenderedIconCache.size() != cacheBytes)
        state.SkipWithError("the icons were rendered again instead of coming from the cache");
}

} // namespace

BENCHMARK(BM_RedrawButton)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());
BENCHMARK(BM_ButtonFaceQPainterPeer)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());
BENCHMARK(BM_ReloadButtonImagesFromCache)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks(argc, argv, {}, ResetRenderedIconCacheForTests);
}
