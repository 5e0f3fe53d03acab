// Search by pinyin initials: the search box's term is matched against each program's name,
// character by character, where a character matches itself or the first letter of its pinyin;
// the matches fill the result list over the program list. What each name offers the match is
// worked out once and kept until the name changes (app/search_index.h).
//
// The search runs on the main thread and dispatches messages between programs, so a keystroke
// during a search re-enters FilterSearchList, which only asks the running search to start over.

#include "app/brand_file.h"
#include "app/main_window.h"
#include "app/search_index.h"

#include "framework/ui/input_state.h"
#include "framework/ui/messages.h"

#include <chrono>

namespace {
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyUp = 38;
constexpr int kKeyDown = 40;
constexpr int kKeyControl = 17;

// Pending messages are dispatched between programs, at the first one and then whenever a few
// milliseconds have passed (the clock is read every kRecordsPerDispatch programs): the window
// stays responsive and a keystroke takes effect at once, while a search over thousands of
// programs is not spent dispatching an empty queue or reading the clock each time.
constexpr int32_t kRecordsPerDispatch = 64;

void DispatchWhileSearching(bool first)
{
    static std::chrono::steady_clock::time_point last;
    const auto now = std::chrono::steady_clock::now();
    if (!first && now - last < std::chrono::milliseconds(4))
        return;
    ProcessPendingMessages();
    last = std::chrono::steady_clock::now();
}

} // namespace

// The list is refilled, its first row made current and the whole painted in one pass: a hidden
// list paints as it shows, a shown one is painted once more. Nothing here dispatches messages,
// so the screen never shows the emptied list or rows without their band.
void ZhuChuangKouLei::ShowSearchResults(const std::vector<FoundRow>& found)
{
    ResultList.ClearTreeBox();
    for (const FoundRow& row : found)
        ResultList.AddTreeBoxItem(row.text, ResultList.AddTreeBoxIcon(row.icon), -1, row.record);
    PlaceResultList();
    if (found.empty()) {
        ResultList.AutoRedraw = 1;
        ResultList.SetControlVisible(false);
        return;
    }
    ResultList.SetCurrentRow(0); // painting is still held off (AutoRedraw 0)
    ResultList.AutoRedraw = 1;
    if (ResultList.IsControlVisible())
        ResultList.LayoutAndPaintTreeBox(-1);
    else
        ResultList.SetControlVisible(true);
}

int ZhuChuangKouLei::FilterSearchList()
{
    {
        std::lock_guard guard(searchLock);
        if (searchBusy != 0) {
            searchRunAgain = 1;
            return 0;
        }
        searchBusy = 1;
    }
    TakeSearchIndexAhead();
    for (;;) {
        CWString term;
        if (tagText.empty()) {
            term = AsciiLowerText(searchBox.GetControlText());
        } else {
            term = tagText;
            tagText.clear();
        }
        bool restart = false;
        if (term.empty()) {
            ResultList.SetControlVisible(false);
        } else {
            // The rows are gathered first and the list is refilled and painted only once they
            // are all known: while messages are dispatched between programs the list keeps
            // showing (and answering for) the rows it has. Each row is taken as its record was
            // when it matched: a dispatch may sort or rebuild the table (ResultRowRecord).
            std::vector<FoundRow> found;
            const CWString loweredTerm = AsciiLowerText(term);
            SearchIndex& index = searchIndex;
            const uint64_t termMask = SearchIndex::TermMask(term);
            for (int32_t i = 0; i < static_cast<int32_t>(programTable.size()); ++i) {
                // Any handler may run in a dispatch: a keystroke asks for a new search (below), a
                // sort or a rebuild may change the table, so i is checked against its size again.
                if (i % kRecordsPerDispatch == 0) {
                    DispatchWhileSearching(i == 0);
                    std::lock_guard guard(searchLock);
                    if (searchRunAgain != 0) {
                        searchRunAgain = 0;
                        restart = true;
                        break;
                    }
                }
                if (i >= static_cast<int32_t>(programTable.size()))
                    break; // the table was rebuilt meanwhile
                if (index.Matches(programTable, static_cast<size_t>(i), term, termMask, loweredTerm))
                    found.push_back({ShortDisplayName(GetProgramName(i, true)), programTable[i].icon, i});
            }
            if (!restart) {
                ShowSearchResults(found);
                // On the screen before the key's handler returns, not with a later pass of the loop.
                PaintChangedWindowsNow();
            }
        }
        // A newer text may have arrived after the last check of the loop: it is searched too.
        std::lock_guard guard(searchLock);
        if (!restart && searchRunAgain == 0) {
            searchBusy = 0;
            return 0;
        }
        searchRunAgain = 0;
    }
}

int ZhuChuangKouLei::OnSearchBoxKey(WindowControl& sender, int key, int modifiers)
{
    if (&sender != &searchBox)
        return 0;
    const int32_t current = ResultList.GetCurrentRow();
    switch (key) {
    case kKeyEnter:
        if (!ResultList.IsControlVisible())
            FilterSearchList();
        else if (const int32_t index = ResultRowRecord(current); index != -1)
            LocateProgram(index, modifiers != kModifierCtrl);
        return 0;
    case kKeyEscape:
        ResultList.SetControlVisible(false);
        return 0;
    case kKeySpace:
        if (const int32_t index = ResultRowRecord(current); index != -1)
            LocateProgram(index, false);
        return 1;
    case kKeyUp:
    case kKeyDown:
        if (ResultList.IsControlVisible())
            ResultList.MoveCurrentRow(key == kKeyUp);
        return 1;
    case kKeyControl:
        return 1;
    default:
        return 0;
    }
}

int32_t ZhuChuangKouLei::ResultRowRecord(int32_t row)
{
    if (row < 0)
        return -1;
    // The row was filled from the table as it was then (the table may have been sorted or
    // rebuilt since): it counts only while its value names a record of the name it shows.
    const int32_t index = ResultList.GetItemValue(row);
    ZhengShuShuZuLei pos;
    if (index < 0 || index >= static_cast<int32_t>(programTable.size())
        || ResultList.GetItemText(row, pos) != ShortDisplayName(GetProgramName(index, true)))
        return -1;
    return index;
}

int ZhuChuangKouLei::OnResultRowClicked()
{
    const int32_t index = ResultRowRecord(ResultList.GetCurrentRow());
    if (index != -1)
        LocateProgram(index, false);
    return 0;
}

void ZhuChuangKouLei::PrepareSearchAhead()
{
    if (!HasWindow())
        return; // the start ended before the table was built
    // What the first keystroke's list would otherwise start with: the memory of its pictures at
    // the place it shows in, and the workers that index its rows.
    PlaceResultList();
    ResultList.PrepareSurfacesAhead();
    ResultList.StartItemIndexing();
    std::vector<SearchName> names;
    names.reserve(programTable.size());
    for (const RuanJianXinXi& record : programTable)
        names.push_back({record.name, record.isX64});
    (void)searchIndexAhead.Start(std::move(names)); // without a thread, the searches make the entries
}

void ZhuChuangKouLei::TakeSearchIndexAhead()
{
    // Each entry is checked against its record's name before it counts: names changed since the
    // worker's copy are made anew by the search.
    if (std::optional<SearchIndex> built = searchIndexAhead.Take())
        searchIndex = std::move(*built);
}
