// Search by pinyin initials on the demo catalogue: the table of terms, tags, the restart when the
// text changes during a search (also right after its loop), stale result rows, Return and Space on
// a result while the table changes, and a screenshot.

#include "main_window_fixture.h"

#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "framework/core/clock.h"
#include "framework/system/files.h"
#include "framework/system/program_runner.h"
#include "framework/ui/input_state.h"
#include "framework/ui/notice_window.h"
#include "tests/support/screenshots.h"
#include "tools/demo/demo_catalogue.h"

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace {
// The pixels of image in rect that satisfy the test.
template <typename Test>
int PixelsWhere(const QImage& image, const QRect& rect, Test test)
{
    int count = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    return count;
}

class Search : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        window->is64BitWindows = 1;
        LoadCatalogue(DemoCatalogueText(MakeDemoCatalogue({})));
        window->BuildSoftwareTable(-1, false);
    }
    std::vector<CWString> Results()
    {
        std::vector<CWString> texts;
        if (!window->ResultList.IsControlVisible())
            return texts;
        for (int32_t row = 0; row < window->ResultList.ItemCount; ++row) {
            ZhengShuShuZuLei pos;
            texts.push_back(window->ResultList.GetItemText(row, pos));
        }
        return texts;
    }
    // Types the text (the box's TextChanged runs the search) and returns the result rows.
    std::vector<CWString> Find(CWConstString text)
    {
        window->searchBox.SetControlText(text);
        return Results();
    }
    static bool Has(const std::vector<CWString>& results, CWConstString name)
    {
        return std::find(results.begin(), results.end(), CWString(name)) != results.end();
    }
};

TEST_F(Search, TermsOnTheDemoCatalogue)
{
    const struct {
        const char16_t* term;
        std::vector<const char16_t*> found;
        std::vector<const char16_t*> notFound;
    } cases[] = {
        {u"plmp", {u"批量MP4分割器", u"批量MP4分割器64"}, {u"MP3采集器"}},
        {u"PLmp4", {u"批量MP4分割器", u"批量MP4分割器64"}, {}},
        {u"Mp3", {u"MP3采集器"}, {u"批量MP4分割器"}},
        {u"WORD", {u"一键Word替换器", u"批量Word转换器"}, {u"MP3采集器"}},
        {u"wjj", {u"文件夹备份器", u"文件夹监控器", u"文件夹监控器64", u"智能文件夹同步器"}, {u"网页助手"}},
        {u"分割", {u"批量MP4分割器", u"邮件分割器", u"电子书分割器"}, {u"文件夹备份器"}},
        {u"4", {u"批量MP4分割器"}, {u"MP3采集器", u"文件夹备份器"}},
        {u"64", {u"批量MP4分割器64", u"文件夹监控器64", u"自动网页合并器64"}, {u"批量MP4分割器", u"文件夹监控器"}},
        {u"sd", {u"数独"}, {}},
        {u"sdx", {}, {u"数独"}},
        {u"zyb", {}, {u"证件照去重器"}}, // the initials must be adjacent
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(Utf8FromText(row.term));
        const std::vector<CWString> results = Find(row.term);
        for (const char16_t* name : row.found)
            EXPECT_TRUE(Has(results, name)) << Utf8FromText(name);
        for (const char16_t* name : row.notFound)
            EXPECT_FALSE(Has(results, name)) << Utf8FromText(name);
        if (!results.empty()) {
            EXPECT_EQ(window->ResultList.GetCurrentRow(), 0);
            EXPECT_EQ(window->ResultList.GetControlTop(), window->banner.GetControlHeight());
        }
    }
    // "64" finds only names that carry it.
    for (const CWString& name : Find(u"64"))
        EXPECT_NE(name.find(u"64"), CWString::npos) << Utf8FromText(name);
    // The match name starts after the first "·"; an empty box hides the list.
    EXPECT_TRUE(Find(u"·").empty());
    EXPECT_FALSE(window->ResultList.IsControlVisible());
    EXPECT_FALSE(Find(u"plmp").empty());
    EXPECT_TRUE(Find(u"").empty());
    EXPECT_FALSE(window->ResultList.IsControlVisible());
    // Each row's value is its record.
    const std::vector<CWString> results = Find(u"mp3");
    ASSERT_FALSE(results.empty());
    for (int32_t row = 0; row < static_cast<int32_t>(results.size()); ++row) {
        const int32_t record = window->ResultList.GetItemValue(row);
        EXPECT_EQ(window->programTable[record].name, u"澄枫·" + results[row]);
        EXPECT_EQ(window->ResultRowRecord(row), record);
    }
}

TEST_F(Search, APickedTagFindsEveryProgramThatCarriesIt)
{
    window->ShowTagPanel();
    ASSERT_EQ(window->tagButtons.size(), window->launcherRecord.tags.size());
    ChengFengAnNiu1* free = nullptr;
    for (ChengFengAnNiu1& button : window->tagButtons)
        if (button.GetButtonTitle() == u"免费软件")
            free = &button;
    ASSERT_NE(free, nullptr);
    window->OnDownloadButton(*free, 0);
    const std::vector<CWString> results = Results();
    EXPECT_TRUE(Has(results, u"MP3采集器"));
    EXPECT_TRUE(Has(results, u"批量Word转换器"));
    EXPECT_FALSE(Has(results, u"文件夹备份器"));
    EXPECT_TRUE(window->tagText.empty());
    EXPECT_EQ(free->checked, 1);
    for (const ChengFengAnNiu1& button : window->tagButtons)
        EXPECT_EQ(button.checked, &button == free ? 1 : 0);
    const size_t freePrograms = std::count_if(window->programTable.begin(), window->programTable.end(), [](const RuanJianXinXi& r) {
        return std::find(r.tags.begin(), r.tags.end(), CWString(u"免费软件")) != r.tags.end();
    });
    EXPECT_GE(results.size(), freePrograms);
}

TEST_F(Search, ASecondKeystrokeRestartsTheSearchWithTheNewestText)
{
    const std::vector<CWString> expected = Find(u"mp3");
    ASSERT_FALSE(expected.empty());
    window->searchBox.SetControlText(u"");
    // The second keystroke arrives while the first search dispatches messages in its loop.
    int changes = 0;
    PostToMainThread([&] {
        ++changes;
        window->searchBox.SetControlText(u"mp3");
    });
    const std::vector<CWString> results = Find(u"p");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(results, expected);

    // A keystroke after the search's last check (here: while it makes row 0 current) is not lost.
    int rowChanges = 0;
    window->ResultList.CurrentRowChanged.Bind([&](ChengFengShuXingKuang1&, int32_t, int32_t, int32_t) {
        if (++rowChanges == 1)
            window->searchBox.SetControlText(u"sd");
        return 0;
    });
    const std::vector<CWString> newest = Find(u"wjj");
    window->ResultList.CurrentRowChanged.Bind(nullptr);
    EXPECT_EQ(rowChanges, 2);
    EXPECT_EQ(window->searchBox.GetControlText(), u"sd");
    EXPECT_TRUE(Has(newest, u"数独"));
    EXPECT_FALSE(Has(newest, u"文件夹备份器"));
    EXPECT_EQ(window->searchBusy, 0);
}

// What a keystroke matches is worked out ahead, per record: it follows the table through a
// rebuild from a changed catalogue, a sort that moves the records, a renamed record, a record
// that became (or stopped being) a 64-bit variant, and a record's changed tags.
TEST_F(Search, WhatIsFoundFollowsTheTableAsItChanges)
{
    // Each term is typed into an emptied box, so that it is searched even when it is the last one.
    const auto Search = [&](CWConstString term) {
        Find(u"");
        return Find(term);
    };
    ASSERT_TRUE(Has(Search(u"wjjbf"), u"文件夹备份器"));
    ASSERT_TRUE(Search(u"wybf").empty());

    // A rebuild from a catalogue where the program has another name.
    CWString text = DemoCatalogueText(MakeDemoCatalogue({}));
    const CWString oldSection = u"[澄枫·文件夹备份器]";
    const size_t at = text.find(oldSection);
    ASSERT_NE(at, CWString::npos);
    text.replace(at, oldSection.size(), u"[澄枫·网页备份器]");
    LoadCatalogue(text);
    window->BuildSoftwareTable(-1, false);
    EXPECT_TRUE(Search(u"wjjbf").empty());
    EXPECT_EQ(Search(u"wybf"), std::vector<CWString>{u"网页备份器"});

    // The records move (the last goes first): every row still names the record it was found in.
    std::rotate(window->programTable.begin(), window->programTable.end() - 1, window->programTable.end());
    std::vector<CWString> results = Search(u"wybf");
    ASSERT_EQ(results, std::vector<CWString>{u"网页备份器"});
    EXPECT_EQ(window->programTable[window->ResultList.GetItemValue(0)].name, u"澄枫·网页备份器");

    // A record renamed in place, to a name of the same length.
    const int32_t renamed = window->ResultList.GetItemValue(0);
    window->programTable[renamed].name = u"澄枫·邮件备份器";
    EXPECT_TRUE(Search(u"wybf").empty());
    EXPECT_EQ(Search(u"yjbf"), std::vector<CWString>{u"邮件备份器"});
    // ... and made a 64-bit variant, then an ordinary one again.
    window->programTable[renamed].isX64 = 1;
    EXPECT_EQ(Search(u"yjbfq64"), std::vector<CWString>{u"邮件备份器64"});
    window->programTable[renamed].isX64 = 0;
    EXPECT_TRUE(Search(u"yjbfq64").empty());

    // Tags changed on the record are found at once.
    EXPECT_TRUE(Search(u"备份工具").empty());
    window->programTable[renamed].tags = {u"备份工具"};
    EXPECT_EQ(Search(u"备份工具"), std::vector<CWString>{u"邮件备份器"});

    // Records that came and went: a shorter table, then one grown by a copy.
    window->programTable.resize(static_cast<size_t>(renamed) + 1);
    window->programTable.push_back(window->programTable[renamed]);
    window->programTable.back().name = u"澄枫·邮件分类器";
    EXPECT_EQ(Search(u"yjfl"), std::vector<CWString>{u"邮件分类器"});
    EXPECT_EQ(Search(u"yjbf"), std::vector<CWString>{u"邮件备份器"});
}

// Once the window is shown, its search index is built on a worker before any keystroke: the first
// search takes it over, makes no entry itself and finds what later searches of the same term find, also those
// of a window whose searches built every entry. Names changed while the worker built from its
// copy are found by their new names.
TEST_F(Search, TheIndexIsBuiltAheadOfTheFirstKeystroke)
{
    const std::vector<const char16_t*> terms = {u"wjj", u"plmp4", u"64", u"sd", u"分割", u"e"};
    // The same terms in a window whose searches made every entry (the fixture's hidden window).
    std::vector<std::vector<CWString>> builtBySearch;
    for (const char16_t* term : terms) {
        Find(u"");
        builtBySearch.push_back(Find(term));
    }
    ASSERT_GT(window->searchIndex.EntriesMadeBySearch(), 0u);

    PrepareLocalCatalogue(DemoCatalogueText(MakeDemoCatalogue({})));
    SetConfigBool(u"首次打开匣舟", false);
    ASSERT_TRUE(ShowFreshWindow());
    ASSERT_TRUE(WaitUntil([&] { return window->searchIndexAhead.IsReady(); }, 20000)) << "no index was built before a keystroke";
    for (size_t i = 0; i < terms.size(); ++i) {
        SCOPED_TRACE(Utf8FromText(terms[i]));
        Find(u"");
        const std::vector<CWString> first = Find(terms[i]);
        EXPECT_EQ(window->searchIndex.Size(), window->programTable.size());
        EXPECT_EQ(window->searchIndex.EntriesMadeBySearch(), 0u) << "the search made entries the worker had made";
        EXPECT_EQ(first, builtBySearch[i]);
        Find(u"");
        EXPECT_EQ(Find(terms[i]), first);
    }

    // A record renamed and the table sorted right after the worker took its copy of the names.
    Find(u"");
    window->PrepareSearchAhead();
    const auto renamed = std::find_if(window->programTable.begin(), window->programTable.end(),
                                      [](const RuanJianXinXi& record) { return record.name == u"澄枫·文件夹备份器"; });
    ASSERT_NE(renamed, window->programTable.end());
    renamed->name = u"澄枫·邮件备份器";
    std::rotate(window->programTable.begin(), window->programTable.begin() + 1, window->programTable.end());
    ASSERT_TRUE(WaitUntil([&] { return window->searchIndexAhead.IsReady(); }, 20000));
    EXPECT_EQ(Find(u"yjbf"), std::vector<CWString>{u"邮件备份器"});
    Find(u"");
    EXPECT_FALSE(Has(Find(u"wjjbf"), u"文件夹备份器")) << "found by its old name";
}

TEST_F(Search, AResultRowOfAnOlderTableIsNotTaken)
{
    ASSERT_FALSE(Find(u"mp3").empty());
    EXPECT_NE(window->ResultRowRecord(0), -1);
    // The table changes under the list (a sort, a rebuild from another catalogue).
    std::swap(window->programTable[window->ResultList.GetItemValue(0)], window->programTable[0]);
    EXPECT_EQ(window->ResultRowRecord(0), -1);
    window->programTable.resize(1);
    EXPECT_EQ(window->ResultRowRecord(0), -1);
}

// Return on a search result while an earlier locate still blinks: the blinking locate takes the
// request over after its wait. When the table changes in that same wait, the program asked for
// is opened and counted, not the one that came to its row.
TEST_F(Search, ReturnOnAResultOpensItsProgramWhenTheTableChangesBeforeTheBlinkingLocateTakesItOver)
{
    TempFolder noTools; // the opened program is run by nothing of the machine
    PathGuard path(noTools.NativeJoin("bin"));
    SetBinfmtFolderForTests(noTools.Path());
    struct Restore {
        ~Restore() { SetBinfmtFolderForTests(u""); }
    } restore;
    const auto indexOf = [&](CWConstString name) {
        for (int32_t i = 0; i < static_cast<int32_t>(window->programTable.size()); ++i)
            if (window->programTable[i].name == name && window->programTable[i].isX64 == 0)
                return i;
        return -1;
    };
    const CWString asked = u"澄枫·数独";
    const struct Case {
        const char* name;
        std::function<void(int32_t mover)> sort;
    } cases[] = {
        {"a pin click", [&](int32_t mover) { Click(mover, 6); }},
        {"the sort put off until the downloads ended",
         [&](int32_t mover) {
             window->programTable[mover].useCount = 5; // counted while a download ran
             window->downloads.WantSort();
             window->SendControlMessage(ZhuChuangKouLei::kDownloadsEndedMessage, 0, 0);
         }},
        // The blinking program leaves the table (as a rebuild from a catalogue without it does).
        {"the blinking program taken out of the table",
         [&](int32_t) {
             std::lock_guard guard(window->downloads.Lock());
             window->programTable.erase(window->programTable.begin());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No pins or uses from the case before; the asked program and the one above it installed.
        (void)FsDeleteFile(SettingsPath());
        AppSettings.LoadConfigFile(SettingsPath());
        window->BuildSoftwareTable(-1, false);
        const int32_t row = indexOf(asked);
        ASSERT_GE(row, 1);
        const CWString above = window->programTable[row - 1].name;
        ASSERT_EQ(window->programTable[row - 1].isX64, 0);
        for (const CWString& name : {asked, above})
            Install(name, name, u"1.0.0.0");
        window->BuildSoftwareTable(-1, false);
        ASSERT_EQ(indexOf(asked), row);
        const int32_t mover = row + 2; // sorted to the top, the asked program moves down a row
        ASSERT_LT(mover, static_cast<int32_t>(window->programTable.size()));

        bool returned = false;
        window->LaunchTimer.tagText.clear();
        window->searchBox.SetControlText(u"");
        PostToMainThread([&] {
            // The user searches again while the first locate blinks and presses Return on the result.
            const std::vector<CWString> results = Find(u"sd");
            for (int32_t i = 0; i < static_cast<int32_t>(results.size()); ++i)
                if (window->ResultRowRecord(i) == row)
                    window->ResultList.SetCurrentRow(i);
            if (!window->ResultList.IsControlVisible() || window->ResultRowRecord(window->ResultList.GetCurrentRow()) != row)
                return;
            window->OnSearchBoxKey(window->searchBox, kVkReturn, 0);
            returned = true;
            c.sort(mover);
        });
        window->LocateProgram(0, false);
        window->LaunchTimer.SetTimerInterval(0);
        ASSERT_TRUE(returned) << "the result of the asked program was not found";
        ASSERT_NE(indexOf(asked), row) << "the asked program did not move";
        EXPECT_EQ(window->LaunchTimer.tagText, window->GetProgramExePath(indexOf(asked))) << "another program was opened";
        EXPECT_EQ(Record(asked)->useCount, 1);
        EXPECT_EQ(Record(above)->useCount, 0) << "the program that came to the asked one's row was counted";
        EXPECT_EQ(window->locatingRow, -1);
    }
}

// Space on a result locates its program: the list scrolls to it and the row blinks; a pin click
// waiting in the queue sorts the table during the blink. The row that blinks is the program's.
TEST_F(Search, SpaceOnAResultBlinksItsProgramWhenTheScrollToItSortsTheTable)
{
    const CWString asked = u"澄枫·数独";
    std::vector<CWString> results = Find(u"sd");
    const auto resultRow = std::find(results.begin(), results.end(), CWString(u"数独"));
    ASSERT_NE(resultRow, results.end());
    window->ResultList.SetCurrentRow(static_cast<int32_t>(resultRow - results.begin()));
    const int32_t row = window->ResultRowRecord(window->ResultList.GetCurrentRow());
    ASSERT_EQ(window->programTable[row].name, asked);
    window->scrollBar.SetScrollPosition(window->scrollBar.maximum); // the asked row out of view
    ASSERT_LT(row, window->scrollBar.position - 1);
    std::vector<CWString> blinking;
    PostToMainThread([&] {
        Click(row + 1, 6); // the program below is pinned: the asked one moves down a row
        PostToMainThread([&] {
            if (window->highlightRow >= 0)
                blinking.push_back(window->programTable[window->highlightRow].name);
        });
    });
    window->OnSearchBoxKey(window->searchBox, kVkSpace, 0);
    ASSERT_NE(window->programTable[row].name, asked) << "the pin click did not move the asked program";
    EXPECT_EQ(blinking, std::vector<CWString>{asked});
    EXPECT_EQ(window->highlightRow, -1);
}

TEST_F(Search, ScreenshotOfTheResultsAndTheTagPanel)
{
    // A shown window: the local catalogue copy, fetched a day ago, so no network is asked.
    ByteBuffer bytes = SystemCodePageBytesFromText(DemoCatalogueText(MakeDemoCatalogue({})));
    bytes.push_back(0);
    ASSERT_TRUE(WriteWholeFile(folder.Join(u"box.txt"), bytes));
    AppSettings.currentSection = u"主界面";
    SetConfigText(u"上次读取配置时间", DoubleToText(CurrentDate() - 1));
    AppSettings.currentSection = u"主界面";
    SetConfigBool(u"首次打开匣舟", false);
    window->DestroyFormWindow();
    window = std::make_unique<ZhuChuangKouLei>();
    ASSERT_TRUE(window->CreateFormWindow());
    ASSERT_TRUE(WaitUntil([&] { return window->tableReady == 1; }));
    ASSERT_FALSE(Find(u"wjj").empty());
    window->ShowTagPanel();
    Settle();
    const QImage shot = window->Widget()->grab().toImage();
    EXPECT_TRUE(SaveScreenshot(shot, "search_results.png"));
    ASSERT_TRUE(window->ResultList.IsControlVisible());
    ASSERT_TRUE(window->TagPanel.IsControlVisible());
    // The result rows show their names: dark text in the list's first rows.
    const QRect list(window->ResultList.GetControlLeft(), window->ResultList.GetControlTop(), window->ResultList.GetControlWidth(),
                     std::min(window->ResultList.GetControlHeight(), 120));
    EXPECT_GT(PixelsWhere(shot, list, [](QRgb pixel) { return qGray(pixel) < 100; }), 50) << "no result names drawn";
    // Over the search box, the tag buttons: their borders and titles in the panel's place.
    const QRect panel(window->TagPanel.GetControlLeft(), window->TagPanel.GetControlTop(), window->TagPanel.GetControlWidth(),
                      window->TagPanel.GetControlHeight());
    ASSERT_FALSE(window->tagButtons.empty());
    EXPECT_GT(PixelsWhere(shot, panel, [](QRgb pixel) { return pixel == qRgb(0, 0, 0xFF); }), 20) << "no tag button borders drawn";
    EXPECT_GT(PixelsWhere(shot, panel, [](QRgb pixel) { return qBlue(pixel) > 100 && qRed(pixel) < 60 && qGreen(pixel) < 60; }), 40)
        << "no tag titles drawn";
}

// Counts the paint events a widget gets, and what the list's first row looked like at each.
class PaintCounter : public QObject {
public:
    PaintCounter(QWidget* widget, std::function<int()> look) : look(std::move(look)) { widget->installEventFilter(this); }
    std::vector<int> looks; // one per paint event

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            looks.push_back(look());
        return false;
    }

private:
    std::function<int()> look;
};

// A keystroke paints the result list once, with its first row current: one pass of the list and
// one paint of it on the screen, whether the keystroke shows the hidden list or finds new rows for
// the shown one.
TEST_F(Search, AKeystrokePaintsTheResultListOnceWithItsFirstRowCurrent)
{
    PrepareLocalCatalogue(DemoCatalogueText(MakeDemoCatalogue({})));
    SetConfigBool(u"首次打开匣舟", false);
    ASSERT_TRUE(ShowFreshWindow());
    ChengFengShuXingKuang1& list = window->ResultList;
    // The first showing builds the list's surfaces; the counts begin after it.
    ASSERT_FALSE(Find(u"wjj").empty());
    Find(u"");
    Settle();
    ASSERT_FALSE(list.IsControlVisible());

    int passes = 0; // each pass asks for the text of every row it paints, the first one's too
    list.RowTextEventEnabled = 1;
    BindHandler(list.RowTextNeeded, [&](ChengFengShuXingKuang1&, int32_t item, CWString&) { passes += item == 0 ? 1 : 0; });
    // The band of the current row in the first row, as the display canvas holds it.
    const auto firstRowBand = [&] {
        int band = 0;
        const int top = list.Margin;
        for (int y = top; y < top + list.RowHeight; y += 2)
            for (int x = 0; x < list.GetClientWidth() / 2; x += 2)
                band += list.DisplayCanvas.GetPixelColour(x, y) == ColorRef(kSelectionColour) ? 1 : 0;
        return band;
    };
    for (const char16_t* term : {u"wjj", u"wj"}) {
        SCOPED_TRACE(Utf8FromText(term));
        const bool wasShown = list.IsControlVisible();
        PaintCounter paints(list.DisplayCanvas.Widget(), firstRowBand);
        passes = 0;
        ASSERT_FALSE(Find(term).empty());
        // Painted before the keystroke's handler returned, not left for a later pass of the loop.
        EXPECT_EQ(paints.looks.size(), 1u) << "the list waits for the event loop";
        Settle();
        EXPECT_EQ(list.GetCurrentRow(), 0);
        EXPECT_EQ(passes, 1) << (wasShown ? "new rows of the shown list" : "the list shown");
        ASSERT_EQ(paints.looks.size(), 1u) << (wasShown ? "new rows of the shown list" : "the list shown");
        EXPECT_GT(paints.looks[0], 20) << "the first row was shown without its band";
    }
    list.RowTextNeeded.Bind(nullptr);
}

// Once the window is shown, before any keystroke, the result list has its index workers running
// and the memory of its pictures made ready: the first keystroke builds both pictures (a list with
// its scroll bar, a list as wide as the box) on that memory, and they show what the same search
// shows later.
TEST_F(Search, TheFirstKeystrokeFindsTheResultListPreparedOnceTheWindowIsShown)
{
    PrepareLocalCatalogue(DemoCatalogueText(MakeDemoCatalogue({})));
    SetConfigBool(u"首次打开匣舟", false);
    const struct {
        const char16_t* term;
        int32_t verticalBar;
    } cases[] = {{u"q", 1}, {u"mp3", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8FromText(c.term));
        ASSERT_TRUE(ShowFreshWindow());
        ChengFengShuXingKuang1& list = window->ResultList;
        ASSERT_FALSE(list.IsControlVisible());
        EXPECT_EQ(list.threadPool.GetLiveWorkers(), 4) << "the index workers wait for the first keystroke";
        ASSERT_FALSE(list.DrawingCanvas.HasSurface());

        ASSERT_FALSE(Find(c.term).empty());
        ASSERT_EQ(list.VerticalBarShown, c.verticalBar);
        for (painter* canvas : {&list.DrawingCanvas, &list.DisplayCanvas}) {
            EXPECT_EQ(canvas->GetSurfaceHeight(), list.GetClientHeight());
            EXPECT_TRUE(canvas->HasSurface());
            EXPECT_EQ(canvas->GetPicturesOnFreshMemoryForTests(), 0) << "a picture of the first keystroke took fresh memory";
        }
        const int width = list.DisplayCanvas.GetSurfaceWidth();
        const int height = list.DisplayCanvas.GetSurfaceHeight();
        const WeiTuDuiXiangLei first = list.DisplayCanvas.CaptureBitmap(0, 0, width, height);
        Find(u"");
        ASSERT_FALSE(Find(c.term).empty());
        const WeiTuDuiXiangLei later = list.DisplayCanvas.CaptureBitmap(0, 0, width, height);
        ASSERT_NE(first.Image(), nullptr);
        ASSERT_NE(later.Image(), nullptr);
        EXPECT_TRUE(*first.Image() == *later.Image()) << "the first keystroke's picture differs from a later one";
    }
}

TEST_F(Search, EveryTagCanBeReached)
{
    window->launcherRecord.tags = {u"64位",      u"32位",      u"办公软件",   u"图片处理", u"视频音频", u"网络工具",
                                   u"文件管理",  u"系统优化",  u"文字处理",   u"小游戏",   u"站点运营"};
    ASSERT_TRUE(window->HasWindow());
    window->MoveControl(kKeepPosition, kKeepPosition, 1280, 720);
    Settle();
    window->ShowTagPanel();
    Settle();
    ASSERT_EQ(window->tagButtons.size(), 11u);
    const JuXingLei panel(window->TagPanel.GetControlLeft(), window->TagPanel.GetControlTop(),
                          window->TagPanel.GetControlLeft() + window->TagPanel.GetControlWidth(),
                          window->TagPanel.GetControlTop() + window->TagPanel.GetControlHeight());
    EXPECT_LE(panel.bottom, window->GetClientHeight());
    for (ChengFengAnNiu1& button : window->tagButtons) {
        SCOPED_TRACE(Utf8FromText(button.GetButtonTitle()));
        EXPECT_GE(button.GetControlLeft(), 0);
        EXPECT_LE(button.GetControlLeft() + button.GetControlWidth(), panel.Width()) << "the tag lies beyond the panel";
        EXPECT_LE(button.GetControlTop() + button.GetControlHeight(), panel.Height());
    }
    // The first row keeps its place over the search box.
    EXPECT_EQ(window->tagButtons[0].GetControlTop(), window->tagButtons[1].GetControlTop());
    EXPECT_EQ(panel.top, window->searchBox.GetControlTop() + 1);
}
} // namespace
