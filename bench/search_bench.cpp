// One keystroke of the search by pinyin initials over a catalogue of 10,000 programs, in a shown
// main window, to its repainted result list. Each iteration types one more or one less letter,
// so every search starts from a changed text as a user's keystroke does.
// The peer, in the same run: the same match in Qt's model/view, a QListView over a
// QSortFilterProxyModel whose filterAcceptsRow matches each program's name by its characters and
// their pinyin initials (and its tags), repainted after each keystroke.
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
#include "pinyin/pinyin_lookup.h"
#include "tests/support/temp_folder.h"
#include "tools/demo/demo_catalogue.h"
#include "bench/smoke_run.h"

#include <QListView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {
constexpr int kPrograms = 10000;
const CWString kTerms[] = {u"wj", u"wjj"};

// The launcher's main window, shown, with the table of the demo catalogue built.
struct SearchSetup {
    TempProgramFolder folder;
    std::unique_ptr<ZhuChuangKouLei> window;

    SearchSetup()
    {
        BuildStartupGlobals();
        SetMessageBoxHandlerForTests([](const MessageBoxRequest&) { return kIdOk; });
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
        window = std::make_unique<ZhuChuangKouLei>();
        if (!window->CreateFormWindow())
            std::abort();
        while (window->tableReady == 0) {
            ProcessPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~SearchSetup()
    {
        window->DestroyFormWindow();
        window.reset();
        MainWindowPointer = nullptr;
    }
};

SearchSetup& Setup()
{
    static SearchSetup setup;
    return setup;
}

void BM_SearchKeystroke10000Programs(benchmark::State& state)
{
    ZhuChuangKouLei& window = *Setup().window;
    int64_t results = 0;
    size_t turn = 0;
    for (auto _ : state) {
        window.searchBox.SetControlText(kTerms[turn++ % 2]);
        results += window.ResultList.ItemCount;
    }
    state.counters["records"] = static_cast<double>(window.programTable.size());
    state.counters["results_per_search"] = static_cast<double>(results) / static_cast<double>(state.iterations());
    window.searchBox.SetControlText(u"");
}

// The peer's match, as a model/view program would write it: each row's name is matched at every
// filtering, character by character (the part after the first "·", ASCII letters lowered, a
// character matching itself or the first letter of its pinyin), or a tag equals the term.
class PinyinFilterModel : public QSortFilterProxyModel {
public:
    static constexpr int kMatchNameRole = Qt::UserRole;
    static constexpr int kTagsRole = Qt::UserRole + 1;

    void SetTerm(const QString& text)
    {
        term = text;
        for (QChar& c : term)
            c = AsciiLower(c);
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (term.isEmpty())
            return false;
        const QModelIndex index = sourceModel()->index(row, 0, parent);
        const QString name = index.data(kMatchNameRole).toString();
        const QString text = name.mid(name.indexOf(QChar(0x00B7)) + 1);
        if (text.isEmpty())
            return false;
        const QStringList tags = index.data(kTagsRole).toStringList();
        for (const QString& tag : tags)
            if (tag.compare(term, Qt::CaseInsensitive) == 0)
                return true;
        for (qsizetype start = 0; start + term.size() <= text.size(); ++start) {
            qsizetype k = 0;
            while (k < term.size() && CharacterMatches(text[start + k], term[k]))
                ++k;
            if (k == term.size())
                return true;
        }
        return false;
    }

private:
    static QChar AsciiLower(QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 0x20) : c; }
    static bool CharacterMatches(QChar c, QChar wanted)
    {
        c = AsciiLower(c);
        if (c.unicode() <= 0x20 || c == u'|')
            return false;
        return c == wanted || Initial(c.unicode()) == wanted.unicode();
    }
    // The first letter of a character's pinyin, remembered per character.
    static char16_t Initial(char16_t c)
    {
        static std::array<int32_t, 0x10000> initials = [] {
            std::array<int32_t, 0x10000> all;
            all.fill(-1);
            return all;
        }();
        if (initials[c] < 0) {
            const CWString syllable = LookupPinyin(c);
            initials[c] = syllable.empty() ? 0 : syllable.front();
        }
        return static_cast<char16_t>(initials[c]);
    }

    QString term;
};

void BM_PeerListViewFilterProxy10000Programs(benchmark::State& state)
{
    ZhuChuangKouLei& window = *Setup().window;
    QStandardItemModel source;
    for (int32_t i = 0; i < static_cast<int32_t>(window.programTable.size()); ++i) {
        const RuanJianXinXi& record = window.programTable[i];
        auto* item = new QStandardItem(QString::fromStdU16String(ZhuChuangKouLei::ShortDisplayName(window.GetProgramName(i, true))));
        item->setData(QString::fromStdU16String(window.GetProgramName(i, true)), PinyinFilterModel::kMatchNameRole);
        QStringList tags;
        for (const CWString& tag : record.tags)
            tags.push_back(QString::fromStdU16String(tag));
        item->setData(tags, PinyinFilterModel::kTagsRole);
        if (const QImage* icon = record.icon.Image())
            item->setData(QPixmap::fromImage(*icon), Qt::DecorationRole);
        source.appendRow(item);
    }
    PinyinFilterModel filter;
    filter.setSourceModel(&source);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&filter);
    view.resize(window.ResultList.GetControlWidth(), window.ResultList.GetControlHeight());
    view.show();
    int64_t results = 0;
    size_t turn = 0;
    for (auto _ : state) {
        const CWString& term = kTerms[turn++ % 2];
        filter.SetTerm(QString::fromStdU16String(term));
        if (filter.rowCount() > 0)
            view.setCurrentIndex(filter.index(0, 0));
        view.viewport()->repaint();
        results += filter.rowCount();
    }
    state.counters["records"] = static_cast<double>(source.rowCount());
    state.counters["results_per_search"] = static_cast<double>(results) / static_cast<double>(state.iterations());
}
} // namespace

BENCHMARK(BM_SearchKeystroke10000Programs)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds(2.0))->Repetitions(Passes(3));
BENCHMARK(BM_PeerListViewFilterProxy10000Programs)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds(2.0))->Repetitions(Passes(3));

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
