// Operations on one program of the table: opening it (or making its desktop shortcut, or
// downloading it first), counting its uses, pinning it, the table's display order, and locating
// a program's row by scrolling to it and blinking it.

#include "app/main_window.h"

#include "app/program_launcher.h"
#include "commandset/text_helpers.h"
#include "commandset/window_commands.h"
#include "framework/system/files.h"
#include "framework/ui/input_state.h"
#include "framework/ui/message_box.h"
#include "framework/ui/messages.h"

#include <algorithm>

namespace {
constexpr char16_t kUseCountSection[] = u"使用次数";
constexpr char16_t kPinnedSection[] = u"是否置顶";
constexpr int kLaunchDelayMs = 10;
constexpr int kLocateBlinks = 6;
constexpr int kBlinkMs = 300;

// Descending by key: pinned first, then more uses, then earlier in the catalogue. The catalogue
// term is (count - order index + 1) / 100, so past 100 programs it can outweigh one use.
double SortKey(const RuanJianXinXi& record, int32_t count)
{
    const double uses = record.pinned != 0 ? record.useCount + 1000000.0 : record.useCount;
    return uses + (count - record.orderIndex + 1) / 100.0;
}

// A shell sort ascending by key (gap halved down to 1), moving order along, then reversed.
ZhengShuShuZuLei DisplayOrder(std::vector<double> keys)
{
    const int32_t count = static_cast<int32_t>(keys.size());
    ZhengShuShuZuLei order(keys.size());
    for (int32_t i = 0; i < count; ++i)
        order[i] = i;
    for (int32_t gap = count / 2; gap > 0; gap /= 2) {
        for (int32_t i = gap; i < count; ++i) {
            const double key = keys[i];
            const int32_t index = order[i];
            int32_t j = i;
            for (; j >= gap && keys[j - gap] > key; j -= gap) {
                keys[j] = keys[j - gap];
                order[j] = order[j - gap];
            }
            keys[j] = key;
            order[j] = index;
        }
    }
    std::reverse(order.begin(), order.end());
    return order;
}
} // namespace

std::function<void(int32_t, bool)> ZhuChuangKouLei::downloadStarterForTests;

void ZhuChuangKouLei::OpenProgram(int32_t index, bool afterDownload)
{
    if (index < 0 || index >= static_cast<int32_t>(programTable.size()))
        return;
    if (DownloadStateOf(index) != DownloadState::Idle) {
        ShowMessageBox(nullptr, u"正在下载中，请等待下载完成或停止下载再打开软件！", u"信息:", kMbIconInformation);
        return;
    }
    const CWString exe = GetProgramExePath(index);
    const bool exists = FsIsFile(exe);
    (void)IsKeyDown(kVkMenu);
    const bool alt = IsKeyDown(kVkMenu);
    if (exists && alt) {
        const CWString name = GetProgramName(index, true);
        CWString reason;
        if (!MakeProgramShortcut(exe, name, reason)) {
            ShowMessageBox(nullptr, reason.empty() ? CWString(u"创建快捷方式失败！") : u"创建快捷方式失败！\r\n\r\n" + reason, name,
                           kMbIconInformation);
            return;
        }
        SetTitleHint(name + u"，已创建快捷方式到桌面", u"");
        // Any handler may run during the hint; nothing of the table is used after it.
        WaitPumpingMessages(1000);
        SetTitleHint(u"", u"");
        return;
    }
    if (exists) {
        LaunchTimer.tagText = exe; // launchPath
        LaunchTimer.SetTimerInterval(0);
        LaunchTimer.SetTimerInterval(kLaunchDelayMs);
        // Saving the count dispatches messages, and a handler may sort the table meanwhile: the
        // row is found again by its record.
        const RecordIdentity opened = IdentityOf(index);
        CountUse(index);
        index = IndexOfRecord(opened, index);
        if (index < 0)
            return;
        const int32_t moved = SortSoftwareTable(false, index);
        if (moved != index)
            LocateProgram(moved, false);
        return;
    }
    if (afterDownload)
        return;
    // The download runs on a worker like every other; the hint goes when it ends (the program is
    // then opened), or at once when the start was refused or the download has to wait in the
    // queue (it is then not opened when done). The start dispatches no messages: the record is
    // still at index.
    SetTitleHint(u"还没有下载，正在下载中..下载完成后将自动打开", u"");
    if (downloadStarterForTests)
        downloadStarterForTests(index, false);
    else
        DownloadProgram(index, true);
    const DownloadState started = DownloadStateOf(index);
    if (downloadStarterForTests || (started != DownloadState::Downloading && started != DownloadState::Unpacking))
        SetTitleHint(u"", u"");
}

void ZhuChuangKouLei::TogglePin()
{
    const int32_t row = hoveredRow;
    if (row < 0 || row >= static_cast<int32_t>(programTable.size()))
        return;
    const bool pinned = downloads.WithTable([&](ObjectArray<RuanJianXinXi>& table) {
        RuanJianXinXi& record = table[row];
        record.pinned = record.pinned != 0 ? 0 : 1;
        return record.pinned != 0;
    });
    AppSettings.currentSection = kPinnedSection;
    SetConfigBool(ProgramSettingsKey(GetProgramName(row, true)), pinned);
    // Saving dispatches messages and writes a file: never under the download lock. Any handler
    // may run in that dispatch (a sort, a stop, a start, a rebuild): nothing of the table is used
    // after it.
    (void)AppSettings.SaveConfigFile(AppSettings.path);
}

void ZhuChuangKouLei::CountUse(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(programTable.size()))
        return;
    const int32_t useCount = downloads.WithTable([&](ObjectArray<RuanJianXinXi>& table) { return ++table[index].useCount; });
    AppSettings.currentSection = kUseCountSection;
    AppSettings.SetConfigValue(kUseCountSection, ProgramSettingsKey(GetProgramName(index, true)), TextFromInteger(useCount));
    // Any handler may run in the save's dispatch: the caller finds its row again afterwards.
    (void)AppSettings.SaveConfigFile(AppSettings.path);
}

int32_t ZhuChuangKouLei::SortSoftwareTable(bool fullRepaint, int32_t trackedIndex)
{
    ZhengShuShuZuLei changed;
    // The order is decided and the records moved under the download scheduler's lock, so that no
    // worker reads a record meanwhile. While a download runs no row moves: the sort is put off
    // until the downloads have ended.
    const bool sorted = downloads.WithTable([&](ObjectArray<RuanJianXinXi>& table) {
        if (tableBuilding != 0)
            return false;
        if (downloads.AnyDownloadLocked()) {
            downloads.WantSort();
            return false;
        }
        const int32_t count = static_cast<int32_t>(table.size());
        bool tracking = trackedIndex >= 0 && trackedIndex < count;
        std::vector<double> keys(table.size());
        for (int32_t i = 0; i < count; ++i)
            keys[i] = SortKey(table[i], count);
        const ZhengShuShuZuLei order = DisplayOrder(std::move(keys));
        for (int32_t j = 0; j < count; ++j)
            if (order[j] != j)
                changed.push_back(j);
        if (changed.empty())
            return true;
        ObjectArray<RuanJianXinXi> moved;
        moved.reserve(table.size());
        for (const int32_t from : order)
            moved.push_back(std::move(table[from]));
        table = std::move(moved);
        // The tracked record's new row is where the order put it; so is the blinking one's (a
        // locate's blink may be waiting while the table is sorted: its row follows the program).
        const int32_t highlighted = highlightRow;
        for (int32_t j = 0; j < count; ++j) {
            if (tracking && order[j] == trackedIndex) {
                trackedIndex = j;
                tracking = false;
            }
            if (order[j] == highlighted)
                highlightRow = j;
        }
        return true;
    });
    if (!sorted)
        return trackedIndex;
    if (fullRepaint) {
        paintedRows.clear();
        RedrawVisibleRows(false);
    } else if (!changed.empty()) {
        DrawSoftwareList(changed, false);
    }
    if (fullRepaint || !changed.empty())
        HoverUnderPointer(); // the rows moved under the pointer
    return trackedIndex;
}

void ZhuChuangKouLei::LocateProgram(int32_t index, bool open)
{
    // The waits below dispatch messages, the exit's too: once the launcher is ending, a locate
    // ends at the next look and opens nothing, and the process ends with the window.
    const auto ending = [&] {
        if (!downloads.IsClosing() && HasWindow())
            return false;
        locatingRow = pendingLocateRow = highlightRow = -1;
        return true;
    };
    if (ending())
        return;
    ResultList.SetControlVisible(false);
    if (locatingRow != -1) {
        // The running locate takes this one over when its wait ends, with what it was asked for:
        // the record, found again then, since a sort in the wait moves it to another row.
        pendingLocateRow = index;
        pendingLocateRecord.reset();
        if (index >= 0 && index < static_cast<int32_t>(programTable.size()))
            pendingLocateRecord = IdentityOf(index);
        pendingLocateOpens = open;
        return;
    }
    for (;;) {
        const int32_t blinks = open ? 0 : kLocateBlinks;
        if (index < 0 || index >= static_cast<int32_t>(programTable.size())) {
            locatingRow = -1;
            return;
        }
        locatingRow = index;
        pendingLocateRow = -1;
        // The waits below dispatch messages, and a handler may sort the table: the row is found
        // again by its record after each of them.
        const RecordIdentity located = IdentityOf(index);
        if (index < scrollBar.position - 1 || index > LastVisibleRow(false)) {
            {
                std::lock_guard guard(scrollBar.positionLock);
                scrollBar.position = std::min(scrollBar.maximum, index + 1);
            }
            scrollBar.RedrawScrollBar();
            // The redraw's PositionChanged handlers repaint the list: the row is found again.
            index = IndexOfRecord(located, index);
            if (index < 0) {
                locatingRow = -1;
                return;
            }
            locatingRow = index;
        }
        highlightRow = -1;
        bool interrupted = false;
        for (int32_t k = 0; k < blinks; ++k) {
            highlightRow = highlightRow == -1 ? index : -1;
            DrawSoftwareList({index}, false);
            if (k != blinks - 1) {
                WaitPumpingMessages(kBlinkMs);
                if (ending())
                    return;
                index = IndexOfRecord(located, index);
                if (index >= 0) {
                    locatingRow = index;
                    highlightRow = highlightRow == -1 ? -1 : index;
                }
            }
            // A request that came during the wait is taken over, also when the blinking record
            // has left the table meanwhile.
            if (pendingLocateRow != -1 && (pendingLocateRecord != located || pendingLocateOpens)) {
                interrupted = true;
                break;
            }
            if (index < 0)
                break;
        }
        if (!interrupted) {
            locatingRow = -1;
            if (open && index >= 0) {
                ProcessPendingMessages();
                if (ending())
                    return;
                index = IndexOfRecord(located, index);
                if (index >= 0)
                    OpenProgram(index, false);
            }
            if (index < 0)
                highlightRow = -1;
            return;
        }
        highlightRow = -1;
        if (index >= 0)
            DrawSoftwareList({index}, false);
        index = pendingLocateRecord ? IndexOfRecord(*pendingLocateRecord, pendingLocateRow) : -1;
        open = pendingLocateOpens;
        locatingRow = -1;
    }
}
