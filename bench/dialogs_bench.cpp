// The drawn combo box and the colour chooser on their real windows (offscreen): repainting the
// open list of 1,000 rows (the visible page, face and copies to both surfaces) against QPainter
// drawing the same page on an image; the chooser's 30 x 30 grid at saturation 240 drawn for the
// first time (drawn and cached) and from the cache, against QPainter drawing the same squares and
// a plain per-pixel loop of the same colour conversion.
#include "bench/offscreen_benchmark_main.h"
#include "components/component_helpers.h"
#include "dialogs/colour_chooser.h"
#include "dialogs/colour_conversions.h"
#include "dialogs/combo_box.h"
#include "framework/ui/dpi.h"
#include "framework/system/process.h"
#include "framework/ui/window_form.h"
#include "tests/support/scale_guard.h"

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {
// The argument is the scale times 10, so Arg(10) gives 1.0 and Arg(20) gives 2.0.
double ScaleOf(const benchmark::State& state) { return double(state.range(0)) / 10.0; }

// A single round can leave work undone, because handling one event may post another. A fixed
// number of rounds, 20 by default, lets these chains finish before the next step runs.
void Pump(int rounds = 20)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

// The form is 400 x 500 design pixels, converted to pixels at the current scale. It holds one
// combo box of 240 x 28 design pixels at (20, 20).
class ComboForm : public Object<ComboForm, WindowForm> {
public:
    static constexpr char kClassName[] = "ComboForm";
    ChengFengZuGeKuang1 combo;
    int DefaultWidth() const override { return DesignToPixels(400); }
    int DefaultHeight() const override { return DesignToPixels(500); }

protected:
    void CreateChildren() override { AddChildControl(combo, 20, 20, 240, 28); }
};

// Builds 1,000 lines joined by CRLF with no trailing separator, running from "第1行 命令项目" to "第1000行
// 命令项目". The ternary puts the separator before every line except the first.
CWString ThousandRows()
{
    CWString text;
    for (int i = 0; i < 1000; ++i)
        text += (i ? u"\r\n" : u"") + CWString(u"第") + TextFromInteger(i + 1) + u"行 命令项目";
    return text;
}

// ---- Open list

void BM_ComboOpenListRepaint(benchmark::State& state)
{
    const ScaleGuard scale(ScaleOf(state));
    auto form = std::make_unique<ComboForm>();
    form->combo.numberRows = 1;
    form->combo.SetItemsText(ThousandRows());
    form->CreateFormWindow();
    Pump();
    // Row 500 is chosen before opening, so the open list shows a page from the middle of the
    // thousand rows rather than the top.
    form->combo.SetCurrentItem(500);
    form->combo.ToggleDropDown();
    Pump();
    // The page draws one more row than fits fully, so this matches the peer's `i <= visible` loop.
    state.counters["rows"] = form->combo.GetVisibleRowCount() + 1;
    int row = 0;
    for (auto _ : state) {
        // A hover change, as a mouse move over the list causes.
        form->combo.hoverRow = form->combo.firstVisibleRow + (row++ % 10);
        form->combo.RedrawComboBox();
        benchmark::DoNotOptimize(form->combo.bufferCanvas.GetPixelColour(1, 1));
    }
    // The window is closed inside the run, so the next run at the other scale does not find this
    // one's window still alive.
    form->DestroyFormWindow();
    Pump();
}

// The same page (frame, numbered rows with one bold and one coloured, face, three squares)
// drawn straight with QPainter on an image of the same size.
void BM_ComboOpenListQPainterPeer(benchmark::State& state)
{
    const double scale = ScaleOf(state);
    const ScaleGuard guard(scale);
    // Worked example at scale 1.0: width 240, face 28, rowHeight 29, listHeight 500 - 20 - 28 =
    // 452, and visible = 15, so 16 rows are drawn. At 2.0 the values are 480, 56, 58 and 904,
    // again giving 15 visible and 16 drawn.
    const int width = int(240 * scale), face = int(28 * scale), rowHeight = int(24 * scale) + int(5 * scale);
    const int listHeight = int(500 * scale) - int(20 * scale) - face;
    const int visible = listHeight / rowHeight;
    QImage image(width, face + listHeight, QImage::Format_RGB32);
    QFont font(QStringLiteral("微软雅黑"));
    // An 11-point size at 96 dpi gives 14.67 pixels at 1.0, which rounds to 15; at 2.0 it gives
    // 29.33, which rounds to 29.
    font.setPixelSize(int(11 * 96 * scale / 72 + 0.5));
    QFont bold = font;
    bold.setBold(true);
    int row = 0;
    for (auto _ : state) {
        QPainter p(&image);
        p.setPen(QColor(0xC0, 0xC0, 0xC0));
        p.setBrush(Qt::white);
        p.drawRect(0, face, width - 1, listHeight - 1);
        const int hover = row++ % 10;
        for (int i = 0; i <= visible; ++i) {
            p.setFont(i == 3 ? bold : font);
            p.setPen(i == hover ? QColor(0xFF, 0, 0) : QColor(0, 0, 0));
            p.drawText(int(5 * scale), face + int(5 * scale) + i * rowHeight,
                       QStringLiteral("%1.第%2行 命令项目").arg(i + 1, 2, 10, QLatin1Char('0')).arg(500 + i));
        }
        p.setPen(QColor(0xB1, 0x9E, 0xAD));
        p.setBrush(QColor(0xEC, 0xEC, 0xEC));
        p.drawRect(0, 0, width - 1, face - 1);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(int(5 * scale), int(4 * scale), QStringLiteral("第501行 命令项目"));
        // At scale 1.0, unit is 7, so the three squares sit at x = 240 - 3 - 7 = 230 and y = 0, 8
        // and 16.
        const int unit = face / 4;
        for (int i = 0; i < 3; ++i)
            p.fillRect(width - face / 8 - unit, i * (unit + 1), unit, unit, QColor(0xF4, 0x81, 0x19));
        p.end();
        benchmark::DoNotOptimize(image.pixel(1, 1));
    }
}

// ---- Colour grid

struct ChooserFixture {
    ChengFengYanSeXuanZeChuangKouLei chooser;
    // The window is shown and its events handled before LayoutColourChooser, so the layout works
    // on a window that already exists.
    explicit ChooserFixture()
    {
        chooser.CreateFormWindow();
        chooser.SetControlVisible(true);
        Pump();
        chooser.LayoutColourChooser();
    }
    ~ChooserFixture()
    {
        chooser.DestroyFormWindow();
        Pump();
    }
};

void BM_ChooserGridFirst(benchmark::State& state)
{
    const ScaleGuard scale(ScaleOf(state));
    ChooserFixture fixture;
    state.counters["width"] = fixture.chooser.gridBuffer.GetSurfaceWidth();
    state.counters["height"] = fixture.chooser.gridBuffer.GetSurfaceHeight();
    for (auto _ : state) {
        // Emptying the cache first makes every timed call take the drawing path instead of the
        // cached bitmap.
        ColourGridCache.clear();
        fixture.chooser.PaintColourGrid(-1, -1); // draws all 900 squares and caches the bitmap
    }
}

void BM_ChooserGridCached(benchmark::State& state)
{
    const ScaleGuard scale(ScaleOf(state));
    ChooserFixture fixture;
    // This untimed call fills the cache, so every timed call below is a hit.
    fixture.chooser.PaintColourGrid(-1, -1);
    for (auto _ : state)
        fixture.chooser.PaintColourGrid(-1, -1);
}

// The grid's size in the chooser at this scale (client size of the default window).
QSize GridSize(double scale)
{
    // At scale 1.0 the client area of 797 x 490, less margins of 6 and a top of 68, leaves a grid
    // of 785 x 416. At 2.0 it is 1570 x 832.
    const int clientWidth = int(797 * scale + 0.5), clientHeight = int(490 * scale + 0.5);
    const int left = int(6 * scale + 0.5), top = int(68 * scale + 0.5);
    return {clientWidth - 2 * left, clientHeight - top - left};
}

void BM_GridQPainterPeer(benchmark::State& state)
{
    const double scale = ScaleOf(state);
    const QSize size = GridSize(scale);
    // The gap is 797 / 200 = 3 at 1.0 and 1594 / 200 = 7 at 2.0, and never less than 2.
    const int gap = std::max(2, int(797 * scale + 0.5) / 200);
    QImage image(size, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(image.rect(), QColor(0xF0, 0xF0, 0xF0));
        p.setPen(QColor(0x99, 0x99, 0x99));
        for (int row = 0; row < kGridCells; ++row) {
            for (int column = 0; column < kGridCells; ++column) {
                const GridCell cell = ColourGridCell(row, column, size.width(), size.height(), gap);
                const uint32_t c = EslToRgb(cell.hue, kFullSaturation, cell.luminance);
                // EslToRgb packs red in the low byte and blue in bits 16 to 23, so the bytes are
                // taken out in that order.
                p.setBrush(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
                // A one-pixel outline covers width + 1 pixels, so subtracting 1 keeps each outline
                // inside its cell's right and bottom edges.
                p.drawRect(cell.left, cell.top, cell.right - cell.left - 1, cell.bottom - cell.top - 1);
            }
        }
        p.end();
        benchmark::DoNotOptimize(image.pixel(1, 1));
    }
}

// Every pixel converted on its own: the cell under it is found and its colour computed.
void BM_GridPerPixelLoop(benchmark::State& state)
{
    const double scale = ScaleOf(state);
    const QSize size = GridSize(scale);
    const int gap = std::max(2, int(797 * scale + 0.5) / 200);
    // At scale 1.0, with 30 cells and a gap of 3, colWidth is (785 - 90) / 30 = 23.17 and
    // rowHeight is (416 - 90) / 30 = 10.87.
    const double colWidth = (size.width() - kGridCells * gap) / double(kGridCells);
    const double rowHeight = (size.height() - kGridCells * gap) / double(kGridCells);
    std::vector<uint32_t> pixels(size_t(size.width()) * size.height());
    for (auto _ : state) {
        for (int y = 0; y < size.height(); ++y) {
            // The row is y divided by the pitch (row height plus gap), clamped to the last row.
            // For example, y = 415 / 13.87 = 29.9 gives row 29, and pixels in the rounding
            // remainder also map to that last row.
            const int row = std::min(kGridCells - 1, int(y / (rowHeight + gap)));
            for (int x = 0; x < size.width(); ++x) {
                const int column = std::min(kGridCells - 1, int(x / (colWidth + gap)));
                const GridCell cell = ColourGridCell(row, column, size.width(), size.height(), gap);
                pixels[size_t(y) * size.width() + x] = EslToRgb(cell.hue, kFullSaturation, cell.luminance);
            }
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}
} // namespace

// Each case runs at scales 1.0 and 2.0, timed in microseconds, with repetitions interleaved across
// benchmarks.
BENCHMARK(BM_ComboOpenListRepaint)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());
BENCHMARK(BM_ComboOpenListQPainterPeer)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());
BENCHMARK(BM_ChooserGridFirst)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());
BENCHMARK(BM_ChooserGridCached)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());
BENCHMARK(BM_GridQPainterPeer)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());
BENCHMARK(BM_GridPerPixelLoop)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->Repetitions(InterleavedRepetitions());

int main(int argc, char** argv)
{
    // Both scale globals start at 1.0. The grid peers take no ScaleGuard and derive their sizes
    // from the argument alone.
    return RunOffscreenBenchmarks(argc, argv, [] {
        DpiScale = 1.0;
        CachedDpiScale = 1.0;
    });
}
