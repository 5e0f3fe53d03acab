// The tree/list box's item store against QStandardItemModel, in the same run:
//   - adding 100,000 items on three levels and waiting until every background index is complete
//     (on pass threads and on the box's pool), against inserting the same rows into the model;
//   - 10,000 GetParentItem / GetNextSibling lookups with complete indexes and by searching;
//   - one full paint of the visible page of a box of 423 x 634 holding those items.
// The store and its peer repeat five times, interleaved, so that neither alone pays the process's
// first page faults.

#include "bench/offscreen_benchmark_main.h"
#include "components/tree_box.h"
#include "framework/ui/dpi.h"
#include "framework/system/process.h"
#include "framework/ui/window_form.h"
#include "bench/smoke_run.h"

#include <QStandardItemModel>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kRoots = 1000;
constexpr int kChildren = 9;
constexpr int kGrandchildren = 10; // 1,000 + 9,000 + 90,000 = 100,000 rows

CWString RowText(int n) { return u"项目 " + TextFromInteger(n); }

// Calls add(text, level) for every row, in tree order.
template <class Add>
void ForEachRow(Add&& add)
{
    int n = 0;
    for (int r = 0; r < kRoots; ++r) {
        add(RowText(n++), 0);
        for (int c = 0; c < kChildren; ++c) {
            add(RowText(n++), 1);
            for (int g = 0; g < kGrandchildren; ++g)
                add(RowText(n++), 2);
        }
    }
}

void FillTree(TreeItemStore& store)
{
    int value = 0;
    ForEachRow([&](const CWString& text, int level) {
        if (!store.AddTreeBoxItemAtLevel(text, -1, value++, level))
            std::abort();
    });
}

void WaitForIndexes(TreeItemStore& store)
{
    while (!(store.IsItemIndexComplete() && store.IsParentIndexComplete() && store.IsSiblingIndexComplete() &&
             store.IsLastDescendantIndexComplete()))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void BM_TreeStoreAddAndIndex(benchmark::State& state)
{
    for (auto _ : state) {
        auto store = std::make_unique<TreeItemStore>();
        store->UseThreadPool = int32_t(state.range(0));
        FillTree(*store);
        store->StartItemIndexing();
        WaitForIndexes(*store);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = kRoots * (1 + kChildren * (1 + kGrandchildren));
}
BENCHMARK(BM_TreeStoreAddAndIndex)->Arg(0)->Arg(1)->ArgName("pool")->Repetitions(InterleavedRepetitions())->Unit(benchmark::kMillisecond);

void BM_TreeStoreAddOnly(benchmark::State& state)
{
    for (auto _ : state) {
        auto store = std::make_unique<TreeItemStore>();
        FillTree(*store);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TreeStoreAddOnly)->Repetitions(InterleavedRepetitions())->Unit(benchmark::kMillisecond);

// The peer: the same rows as a three-level QStandardItemModel.
void BM_QStandardItemModelInsert(benchmark::State& state)
{
    for (auto _ : state) {
        auto model = std::make_unique<QStandardItemModel>();
        QStandardItem* root = model->invisibleRootItem();
        QStandardItem* level0 = nullptr;
        QStandardItem* level1 = nullptr;
        int value = 0;
        ForEachRow([&](const CWString& text, int level) {
            auto* item = new QStandardItem(QString::fromUtf16(text.data(), qsizetype(text.size())));
            item->setData(value++, Qt::UserRole);
            if (level == 0)
                root->appendRow(level0 = item);
            else if (level == 1)
                level0->appendRow(level1 = item);
            else
                level1->appendRow(item);
        });
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QStandardItemModelInsert)->Repetitions(InterleavedRepetitions())->Unit(benchmark::kMillisecond);

// 10,000 lookups (parent and next sibling alternately) at fixed random items.
class LookupFixture {
public:
    explicit LookupFixture(bool indexed)
    {
        FillTree(store);
        if (indexed) {
            store.StartItemIndexing();
            WaitForIndexes(store);
        }
        std::mt19937 random(17);
        for (int i = 0; i < 10000; ++i)
            items.push_back(int32_t(random() % uint32_t(store.ItemCount)));
    }
    int64_t Run()
    {
        int64_t sum = 0;
        for (size_t i = 0; i < items.size(); ++i)
            sum += i % 2 == 0 ? store.GetParentItem(items[i]) : store.GetNextSibling(items[i]);
        return sum;
    }

    TreeItemStore store;
    std::vector<int32_t> items;
};

void BM_TenThousandLookupsIndexed(benchmark::State& state)
{
    LookupFixture fixture(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.Run());
}
BENCHMARK(BM_TenThousandLookupsIndexed)->Unit(benchmark::kMillisecond);

void BM_TenThousandLookupsBySearch(benchmark::State& state)
{
    LookupFixture fixture(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.Run());
}
BENCHMARK(BM_TenThousandLookupsBySearch)->Unit(benchmark::kMillisecond)->Iterations(Passes(2));

class PaintForm : public Object<PaintForm, WindowForm> {
public:
    static constexpr char kClassName[] = "PaintForm";
    ChengFengShuXingKuang1 box;

protected:
    void CreateChildren() override { AddChildControl(box, 0, 0, 423, 634); }
};

// One full pass over the visible page (rows, glyphs, icons, lines, bars, copy to the screen).
void BM_FullPagePaint(benchmark::State& state)
{
    PaintForm form;
    ChengFengShuXingKuang1& box = form.box;
    box.ShowCheckBoxes = 1;
    box.AutoRedraw = 0;
    const int32_t icon = box.AddTreeBoxIcon(WeiTuDuiXiangLei::Filled(16, 16, 0x3080E0));
    int value = 0;
    ForEachRow([&](const CWString& text, int level) {
        if (!box.AddTreeBoxItemAtLevel(text, icon, value++, level))
            std::abort();
    });
    // Without its indexes every SetItem would scan the items from the start: index them first.
    box.StartItemIndexing();
    WaitForIndexes(box);
    for (int32_t i = 0; i < box.ItemCount; ++i) {
        ZhengShuShuZuLei pos;
        box.SetItem(i, std::nullopt, 2, i % 3, pos, true);
    }
    box.AutoRedraw = 1;
    if (!form.CreateFormWindow())
        std::abort();
    while (box.WindowShown == 0)
        QCoreApplication::processEvents();
    WaitForIndexes(box);
    box.CurrentItem = 50003;
    box.LayoutAndPaintTreeBox(50000);
    for (auto _ : state)
        box.LayoutAndPaintTreeBox(-1);
    state.counters["rows"] = double(box.RowItems.size());
}
BENCHMARK(BM_FullPagePaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
