// The mouse over the program list: hit-testing against the zone edges of the last painted row,
// cursor and tooltip of the hovered zone, left and right clicks, and leaving the list and the
// tag panel.
//
// A left click acts on the row and zone under the cursor when the button is released, hit-tested
// at the event's screen point against the list where it is shown:
//   zone  state of the record          action
//   0     any                          OpenProgram (Alt: a desktop shortcut; a busy download
//                                      answers with a message)
//   1     idle, not up to date         a download worker is started
//   1     queued                       stop: idle at once
//   1     downloading, taken           stop: Stopping until the worker has ended
//   1     unpacking, stopping, up to date  nothing
//   0/1   stopping, its failure box open   the box comes forward (instead of the above)
//   2     idle, folder present         delete (Ctrl: the executable only)
//   3/4   idle, address present        open the tutorial / homepage address
//   5     idle, folder present         show the program in the file manager
//   6     idle                         flip the pin, repaint, re-sort
//   2..6  a download holds the row     nothing

#include "app/main_window.h"

#include "app/program_directory.h"
#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "commandset/window_commands.h"
#include "framework/system/files.h"
#include "framework/ui/input_state.h"
#include "framework/ui/message_box.h"
#include "framework/ui/messages.h"
#include "framework/system/program_runner.h"

namespace {
constexpr char16_t kUnpackAdvice[] =
    u"下载后如果解压失败，多半是杀毒软件拦截了解压出来的程序：请卸载正在使用的第三方杀毒软件，"
    u"改装一款别的安全软件来取代 Windows 10 自带的杀毒功能，然后再下载一次。";
constexpr char16_t kDeleteFailed[] =
    u"删除失败，请检查该软件是否还在运行（任务管理器里面查看进程），手动关闭该软件或重启电脑后再删除试试！\r\n\r\n";

void ShowInformation(const CWString& text) { ShowMessageBox(nullptr, text, u"信息:", kMbIconInformation); }

// A failed download's worker holds its record until the user answers the failure box, titled
// with the program's folder; the row reads as idle meanwhile, and its name and status would
// refuse a click or do nothing. The box that holds the row comes forward instead; false when
// the click is not one of those.
bool BringFailureBoxForward(ZhuChuangKouLei& w, int32_t row, int32_t zone)
{
    if (row < 0 || row >= static_cast<int32_t>(w.programTable.size()) || (zone != 0 && zone != 1)
        || w.DownloadStateOf(row) != DownloadState::Stopping)
        return false;
    return BringOpenMessageBoxToFront(w.GetProgramName(row, true));
}

// The screen point where a press or release on the list lands: the event's own; called outside
// a mouse event, x and y on the list as it lies now.
PointI LandingPoint(const WindowControl& list, int x, int y)
{
    return MouseEventScreenPoint().value_or(list.ClientToScreen({x, y}));
}
} // namespace

// ---- Hover

void ZhuChuangKouLei::HitTestList(int x, int y)
{
    hoveredZone = -1;
    const int32_t row = y < 0 ? -1 : y / RowPitch();
    hoveredRow = row > static_cast<int32_t>(programTable.size()) - 1 ? -1 : row;
    const size_t zones = std::min(zoneLeft.size(), zoneRight.size());
    for (size_t i = 0; i < zones; ++i) {
        if (zoneLeft[i] != 0 && zoneLeft[i] <= x && x <= zoneRight[i]) {
            hoveredZone = static_cast<int32_t>(i);
            break;
        }
    }
}

// A press or release is hit-tested at the screen point its event carries, against the list where
// it is shown: the event's list-relative point may have been taken where the list lay before a
// handler moved it. The list is not brought to the scroll bar's position first: a bar moved from
// a worker is painted later, on the main thread, and a click queued ahead of that painting was
// made on the list as shown, not on the rows the painting is about to bring under the pointer.
void ZhuChuangKouLei::HitTestListAt(PointI screen)
{
    const PointI onList = ListSurface.ScreenToClient(screen);
    HitTestList(onList.x, onList.y);
}

void ZhuChuangKouLei::HoverUnderPointer()
{
    if (!ListSurface.HasWindow() || !IsControlVisible())
        return;
    // Only the part of the list in view counts: the surface reaches under the banner when
    // scrolled, and the scroll bar covers its right edge.
    const PointI screen = GetCursorScreenPosition();
    const PointI inWindow = ScreenToClient(screen);
    const bool inView = inWindow.x >= 0 && inWindow.x < scrollBar.GetControlLeft() && inWindow.y >= banner.GetControlHeight()
                     && inWindow.y < GetClientHeight();
    if (inView) {
        const PointI onList = ListSurface.ScreenToClient(screen);
        HitTestList(onList.x, onList.y);
        // No mouse move may follow: the leave is watched from here, as after one.
        listHover.TrackMouseHover(ListSurface, onList.x, onList.y);
    } else {
        hoveredRow = -1;
        hoveredZone = -1;
    }
    ShowRowTip();
}

void ZhuChuangKouLei::ShowRowTip()
{
    if (hoveredRow == tipRow && hoveredZone == tipZone)
        return;
    const ZhengShuShuZuLei repaint{hoveredRow, tipRow};
    tipRow = hoveredRow;
    tipZone = hoveredZone;
    ListSurface.SetControlTip(u"");
    // Below the last row a zone's x range may still match; without a row there is nothing to act on.
    if (hoveredZone == -1 || hoveredRow == -1 || hoveredRow >= static_cast<int32_t>(programTable.size())) {
        ListSurface.SetControlCursor(kCursorArrow);
        zoneDisabled = 0;
    } else if (const DownloadState state = DownloadStateOf(hoveredRow);
               hoveredZone >= 2 && state != DownloadState::Idle && state != DownloadState::Stopping) {
        ListSurface.SetControlCursor(kCursorArrow);
        zoneDisabled = 1;
    } else if (IsZoneDisabled(hoveredRow, hoveredZone)) {
        ListSurface.SetControlCursor(kCursorNo);
        zoneDisabled = 1;
    } else {
        ListSurface.SetControlCursor(kCursorHand);
        zoneDisabled = 0;
        ListSurface.SetControlTip(ZoneTip(hoveredRow, hoveredZone));
    }
    DrawSoftwareList(repaint, false);
}

CWString ZhuChuangKouLei::ZoneTip(int32_t row, int32_t zone)
{
    const RuanJianXinXi& record = programTable[row];
    switch (zone) {
    case 0: {
        CWString tip = u"已打开 " + TextFromInteger(record.useCount) + u" 次";
        if (record.programType == kFreeProgram)
            tip += u" (免费软件)";
        else if (record.programType == kMiniGame)
            tip += u"(小游戏)";
        return tip;
    }
    case 1:
        return DownloadStateOf(row) != DownloadState::Idle ? CWString(u"点击停止下载") : CWString(kUnpackAdvice);
    case 2:
        return u"按住Ctrl键时仅删除单个EXE文件，重新下载不影响配置";
    case 3:
        return record.tutorial;
    case 4:
        return record.homepage;
    case 5:
        return ShownPath(GetParentPath(GetProgramExePath(row))) + u"/";
    case 6:
        return u"置顶和取消置顶。";
    default:
        return {};
    }
}

int ZhuChuangKouLei::OnHoverLeft(WindowControl* component)
{
    if (component == &ListSurface) {
        hoveredRow = -1;
        hoveredZone = -1;
        ShowRowTip();
        return 0;
    }
    if (component == &TagPanel) {
        tagPanelHovered = 0;
        if (tagButtonHovered != 0)
            return 0;
    } else if (component == &tagButton) {
        tagButtonHovered = 0;
        if (tagPanelHovered != 0)
            return 0;
    } else {
        return 0;
    }
    // The enter handlers set the flags again while this wait dispatches messages, which keeps
    // the panel open when the cursor moves between the tag button and the panel.
    WaitPumpingMessages(100);
    if (tagPanelHovered == 0 && tagButtonHovered == 0 && !ResultList.IsControlVisible() && TagPanel.HasWindow())
        TagPanel.SetControlVisible(false);
    return 0;
}

// ---- Clicks

int ZhuChuangKouLei::OnListClick(WindowControl& sender, int x, int y)
{
    if (&sender != &ListSurface || listButtonDown == 0)
        return 0;
    listButtonDown = 0;
    // The click acts on what lies under the pointer where it lands, whatever moved since the
    // last mouse move.
    HitTestListAt(LandingPoint(ListSurface, x, y));
    ShowRowTip();
    const int32_t row = hoveredRow;
    const int32_t zone = hoveredZone;
    // Decided now, not when the cursor came to the zone: a download may have started or ended since.
    const bool disabled = row == -1 || IsZoneDisabled(row, zone);
    zoneDisabled = disabled ? 1 : 0;
    if (!disabled && zone == 6)
        TogglePin();
    pressedZone = -1;
    DrawSoftwareList({row}, false);
    if (BringFailureBoxForward(*this, row, zone))
        return 0;
    if (disabled)
        return 0;
    switch (zone) {
    case 0:
        OpenProgram(row, false);
        break;
    case 1:
        if (RequestDownloadStop(row))
            DrawSoftwareList({row}, false);
        else if (DownloadStateOf(row) == DownloadState::Idle)
            StartRowDownload(row);
        break;
    case 2:
        DeleteProgram(row);
        break;
    case 3: {
        CWString address = programTable[row].tutorial;
        OpenUrlInBrowser(address, u"");
        break;
    }
    case 4: {
        CWString address = programTable[row].homepage;
        OpenUrlInBrowser(address, u"");
        break;
    }
    case 5:
        OpenProgramFolder(row);
        break;
    case 6:
        SortSoftwareTable(false, -1);
        break;
    default:
        break;
    }
    return 0;
}

int ZhuChuangKouLei::OnListRightClick(WindowControl& sender, int x, int y)
{
    if (&sender != &ListSurface)
        return 0;
    HitTestListAt(LandingPoint(ListSurface, x, y));
    ShowRowTip();
    if (hoveredRow != -1 && hoveredRow < static_cast<int32_t>(programTable.size())
        && hoveredZone == 0)
        OpenProgramFolder(hoveredRow);
    return 0;
}

void ZhuChuangKouLei::StartRowDownload(int32_t row)
{
    if (downloadStarterForTests) {
        downloadStarterForTests(row, true);
        return;
    }
    (void)StartDownload(row); // a record that is not idle is refused and stays as it is
}

bool ZhuChuangKouLei::RequestDownloadStop(int32_t index)
{
    return index >= 0 && index < static_cast<int32_t>(programTable.size()) && downloads.Stop(IdentityOf(index));
}

// ---- Delete and folder

namespace {
// One attempt: with Ctrl only the executable goes, else the whole folder. Missing counts as gone.
bool TryDeleteProgram(const CWString& exe, const CWString& folder)
{
    if (IsKeyDown(kVkControl))
        return !FsExists(exe) || FsDeleteFile(exe);
    return !FsExists(folder) || FsDeleteTree(folder);
}
} // namespace

void ZhuChuangKouLei::DeleteProgram(int32_t row)
{
    const CWString folderName = GetProgramName(row, true);
    const CWString exeName = GetProgramName(row, false) + u".exe";
    const CWString exe = GetProgramExePath(row);
    // The folder is deleted whole: it must be one checked name directly inside the program
    // directory, never that directory itself or a path that leaves it.
    if (!IsUsableProgramName(folderName) || !IsUsableProgramName(exeName)) {
        ShowInformation(kDeleteFailed + ShownPath(exe));
        return;
    }
    const CWString folder = ProgramDirectoryText() + folderName;
    if (!TryDeleteProgram(exe, folder)) {
        // The program may hold its files open; only processes of this very executable end.
        TerminateProgramProcesses(exe);
        WaitPumpingMessages(1000);
        if (!TryDeleteProgram(exe, folder)) {
            ShowInformation(kDeleteFailed + ShownPath(exe));
            return;
        }
    }
    // The wait above dispatches messages: the table may have been rebuilt or re-sorted since.
    const int32_t count = static_cast<int32_t>(programTable.size());
    for (int32_t i = 0; i < count; ++i) {
        if (GetProgramExePath(i) == exe) {
            BuildSoftwareTable(i, false);
            return;
        }
    }
}

void ZhuChuangKouLei::OpenProgramFolder(int32_t row)
{
    const CWString exe = GetProgramExePath(row);
    if (FsIsFile(exe)) {
        // Any handler may run here; the path was taken before.
        ProcessPendingMessages();
        ShowInExplorer(exe);
        return;
    }
    CWString folder = GetParentPath(exe);
    if (FsIsFolder(folder)) {
        OpenUrlInBrowser(folder, u"");
        return;
    }
    ShowInformation(u"软件不存在，请检查：" + ShownPath(exe));
}
