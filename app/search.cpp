// Search by pinyin initials: the search box's term is matched against each program's name,
// character by character, where a character matches itself or the first letter of its pinyin;
// the matches fill the result list over the program list.
//
// The search runs on the main thread and dispatches messages between programs, so a keystroke
// during a search re-enters FilterSearchList, which only asks the running search to start over.

#include "app/brand_file.h"
#include "app/main_window.h"

#include "framework/ui/input_state.h"
#include "framework/ui/messages.h"
#include "pinyin/pinyin_lookup.h"

#include <chrono>

namespace {
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyUp = 38;
constexpr int kKeyDown = 40;
constexpr int kKeyControl = 17;

// One character of a match name: the character and the first letter of its pinyin (0 without).
struct MatchCell {
    char16_t character;
    char16_t initial;
};

bool IsBlank(char16_t c) { return c <= 0x20; }

// A blank or "|" never matches: a cell read back drops blanks and splits at "|".
char16_t Matchable(char16_t c) { return IsBlank(c) || c == u'|' ? char16_t(0) : c; }

// The first letter of a character's pinyin, 0 without one. The lookups are remembered per
// character: a search over thousands of names asks for the same few thousand characters.
char16_t PinyinInitial(char16_t c)
{
    constexpr char16_t kNotLookedUp = 0xFFFF;
    static std::vector<char16_t> initials(0x10000, kNotLookedUp);
    char16_t& initial = initials[c];
    if (initial == kNotLookedUp) {
        const CWString syllable = LookupPinyin(c);
        initial = syllable.empty() ? char16_t(0) : Matchable(syllable.front());
    }
    return initial;
}

// The cells of a record's name with its variant suffix: the part after the first "·", ASCII
// letters lowered. Filled into cells, which keeps its storage from one record to the next.
void FillMatchCells(const RuanJianXinXi& record, std::vector<MatchCell>& cells)
{
    cells.clear();
    const size_t dot = record.name.find(u'·');
    auto add = [&](char16_t c) {
        const char16_t lowered = AsciiLower(c);
        cells.push_back({Matchable(lowered), PinyinInitial(lowered)});
    };
    for (size_t at = dot == CWString::npos ? 0 : dot + 1; at < record.name.size(); ++at)
        add(record.name[at]);
    if (record.isX64 == 1) {
        add(u'6');
        add(u'4');
    }
}

bool CellsMatch(const std::vector<MatchCell>& cells, const CWString& term)
{
    if (term.size() > cells.size())
        return false;
    for (size_t start = 0; start + term.size() <= cells.size(); ++start) {
        size_t k = 0;
        while (k < term.size() && term[k] != 0
               && (term[k] == cells[start + k].character || term[k] == cells[start + k].initial))
            ++k;
        if (k == term.size())
            return true;
    }
    return false;
}

bool TagsMatch(const WenBenShuZuLei& tags, const CWString& loweredTerm)
{
    for (const CWString& tag : tags)
        if (AsciiLowerText(tag) == loweredTerm)
            return true;
    return false;
}

// Pending messages are dispatched between programs, at the first one and then whenever a few
// milliseconds have passed: the window stays responsive and a keystroke takes effect at once,
// while a search over thousands of programs is not spent dispatching an empty queue each time.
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
            ResultList.ClearTreeBox();
            const CWString loweredTerm = AsciiLowerText(term);
            std::vector<MatchCell> cells;
            for (int32_t i = 0; i < static_cast<int32_t>(programTable.size()) && !restart; ++i) {
                {
                    std::lock_guard guard(searchLock);
                    if (searchRunAgain != 0) {
                        searchRunAgain = 0;
                        restart = true;
                        break;
                    }
                }
                // Any handler may run here: a keystroke asks for a new search (above), a sort or
                // a rebuild may change the table, so the index is checked again; a result row
                // counts only while it still names its record (ResultRowRecord).
                DispatchWhileSearching(i == 0);
                if (i >= static_cast<int32_t>(programTable.size()))
                    break; // the table was rebuilt meanwhile
                const RuanJianXinXi& record = programTable[i];
                FillMatchCells(record, cells);
                if (cells.empty())
                    continue;
                if (TagsMatch(record.tags, loweredTerm) || CellsMatch(cells, term))
                    ResultList.AddTreeBoxItem(ShortDisplayName(GetProgramName(i, true)), ResultList.AddTreeBoxIcon(record.icon), -1, i);
            }
            if (!restart) {
                PlaceResultList();
                ResultList.AutoRedraw = 1;
                const bool found = ResultList.ItemCount > 0;
                ResultList.SetControlVisible(found);
                if (found)
                    ResultList.SetCurrentRow(0);
                ResultList.LayoutAndPaintTreeBox(-1);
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
