// The main window's event bindings, its small handlers, layout and scrolling of the program list.

#include "app/main_window.h"

#include "app/program_launcher.h"
#include "commandset/window_commands.h"
#include "components/component_helpers.h"
#include "framework/core/clock.h"
#include "framework/system/shell.h"
#include "framework/ui/input_state.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kKeyEscape = 27;
constexpr int kKeyUp = 38;
constexpr int kKeyDown = 40;

// Rounds the quotient up by dividing as double and taking the ceiling. For example, 250 / 40 =
// 6.25 gives 7, and -30 / 40 = -0.75 gives 0.
int32_t DivideRoundingUp(int32_t value, int32_t divisor)
{
    return static_cast<int32_t>(std::ceil(static_cast<double>(value) / divisor));
}
} // namespace

// Each handler's return value is passed back through its binding. The three buttons in the loop
// share the same four bindings, so the handlers tell them apart by comparing the sender's address.
void ZhuChuangKouLei::BindMainWindowEvents()
{
    auto& r = receiver;
    BindThrough(FormResized, r, [this](WindowForm&, int, int) { return LayoutMainWindow(); });
    BindThrough(FormCreated, r, [this](WindowForm&) { return OnMainWindowCreated(); });
    // PrepareSearchAhead runs only after OnMainWindowShown has finished, whatever that returned.
    BindThrough(FormShown, r, [this](WindowForm&) {
        const int result = OnMainWindowShown();
        PrepareSearchAhead();
        return result;
    });
    BindThrough(AnyMessage, r, [this](WindowControl&, uint32_t message, intptr_t wParam, intptr_t lParam) {
        return OnMainWindowMessage(message, wParam, lParam);
    });
    BindThrough(KeyDown, r, [this](WindowControl&, int key, int) { return OnMainWindowKeyDown(key); });
    BindThrough(TrayIconEvent, r, [this](WindowForm&, int action) { return OnTrayIconEvent(action); });
    BindThrough(LeftButtonDown, r, [this](WindowControl&, int, int, int) { return OnMainWindowMouseDown(); });
    BindThrough(FormCloseQuery, r, [this](WindowForm&) { return OnMainWindowClosing(); });
    BindThrough(scrollBar.PositionChanged, r,
                [this](ChengFengGunDongTiao2& sender, int position) { return ScrollSoftwareList(sender, position); });
    BindThrough(banner.BannerClicked, r, [this](ChengFengPinPaiHengFuLei1& sender) { return OnBannerClicked(sender); });
    BindThrough(banner.BannerCreated, r, [this](ChengFengPinPaiHengFuLei1& sender) { return OnBannerCreated(sender); });
    for (ChengFengAnNiu1* button : {&tagButton, &downloadAllButton, &updateCheckButton}) {
        // A click always passes 0. Only downloadAllButton's release adds a second call with 1, in
        // OnDownloadButtonReleased.
        BindThrough(button->Clicked, r, [this](ChengFengAnNiu1& sender) { return OnDownloadButton(sender, 0); });
        BindThrough(button->MouseReleased, r, [this](ChengFengAnNiu1& sender) { return OnDownloadButtonReleased(sender); });
        // A key pressed on any of these buttons is handled as if it had been typed into the search
        // box.
        BindThrough(button->KeyPressed, r,
                    [this](ChengFengAnNiu1&, int key, int modifiers) { return OnSearchBoxKey(searchBox, key, modifiers); });
        BindThrough(button->MouseEntered, r,
                    [this](ChengFengAnNiu1& sender, int x, int y, int) { return OnButtonMouseEntered(sender, x, y); });
    }
    BindThrough(searchBox.TextChanged, r, [this](edit_box&) { return FilterSearchList(); });
    BindThrough(searchBox.LeftButtonDown, r, [this](WindowControl& sender, int, int, int) { return OnSearchBoxMouseDown(sender); });
    BindThrough(searchBox.LeftButtonUp, r, [this](WindowControl&, int, int, int) { return OnSearchBoxMouseUp(); });
    BindThrough(searchBox.KeyDown, r,
                [this](WindowControl& sender, int key, int modifiers) { return OnSearchBoxKey(sender, key, modifiers); });
    BindThrough(searchBox.LostFocus, r, [this](WindowControl& sender) { return OnSearchBoxFocusLost(sender); });
    BindThrough(searchBox.CharTyped, r, [this](WindowControl& sender, int character) { return OnSearchBoxChar(sender, character); });
    BindThrough(LaunchTimer.TimerElapsed, r, [this](timer1& sender) { return OnLaunchTimer(sender); });
    BindThrough(ResultList.KeyPressed, r,
                [this](ChengFengShuXingKuang1&, int32_t key, int32_t modifiers) { return OnResultListKey(key, modifiers); });
    BindThrough(ResultList.RowRightClicked, r, [this](ChengFengShuXingKuang1&) { return OnResultRowClicked(); });
    BindThrough(ResultList.RowClicked, r, [this](ChengFengShuXingKuang1&, int32_t row) {
        // ResultRowRecord answers -1 for a row with no program record, and such a click locates
        // nothing.
        if (const int32_t index = ResultRowRecord(row); index != -1)
            LocateProgram(index, true);
        return 0;
    });
    BindThrough(ResultList.MouseLeft, r, [this](ChengFengShuXingKuang1&) { return OnResultListMouseLeft(); });
    BindThrough(ListSurface.MouseMoved, r, [this](WindowControl& sender, int x, int y, int) { return OnListMouseMove(sender, x, y); });
    BindThrough(ListSurface.LeftButtonDown, r, [this](WindowControl& sender, int, int, int) { return OnListMouseDown(sender); });
    BindThrough(ListSurface.LeftButtonUp, r, [this](WindowControl& sender, int x, int y, int) { return OnListClick(sender, x, y); });
    BindThrough(ListSurface.RightButtonUp, r,
                [this](WindowControl& sender, int x, int y, int) { return OnListRightClick(sender, x, y); });
    BindThrough(ListSurface.KeyDown, r, [this](WindowControl&, int key, int) { return OnListKeyDown(key); });
}

// ---- Small handlers

int ZhuChuangKouLei::OnMainWindowKeyDown(int key)
{
    if (key == kKeyEscape)
        ResultList.SetControlVisible(false);
    return 0;
}

int ZhuChuangKouLei::OnMainWindowMouseDown()
{
    // A press anywhere on the window brings back a list surface that was hidden.
    if (!ListSurface.IsControlVisible())
        ListSurface.SetControlVisible(true);
    return 0;
}

int ZhuChuangKouLei::OnBannerClicked(WindowControl& sender)
{
    if (&sender == &banner)
        ResultList.SetControlVisible(false);
    return 0;
}

int ZhuChuangKouLei::OnBannerCreated(WindowControl& sender)
{
    // The banner's slide is limited by the search box, set only once the banner reports its own
    // creation.
    if (&sender == &banner)
        banner.slideLimitControl = WeakControlRef(searchBox);
    return 0;
}

int ZhuChuangKouLei::OnDownloadButtonReleased(ChengFengAnNiu1& sender)
{
    // Other buttons' releases do nothing here; their clicks alone reach OnDownloadButton.
    if (&sender == &downloadAllButton)
        OnDownloadButton(downloadAllButton, 1);
    return 0;
}

int ZhuChuangKouLei::OnSearchBoxMouseDown(WindowControl& sender)
{
    if (&sender == &searchBox && !ResultList.IsControlVisible())
        FilterSearchList();
    return 0;
}

int ZhuChuangKouLei::OnSearchBoxMouseUp()
{
    // This time lets OnButtonMouseEntered hold back the tag panel for 500 ms after a click in the
    // search box.
    lastSearchBoxClick = static_cast<int64_t>(GetTickCount64Ms());
    return 0;
}

int ZhuChuangKouLei::OnSearchBoxFocusLost(WindowControl& sender)
{
    // While the tag panel is open, losing focus keeps the result list, so the panel's buttons can
    // be used without the list closing.
    if (&sender == &searchBox && ResultList.IsControlVisible() && !TagPanel.IsControlVisible())
        ResultList.SetControlVisible(false);
    return 0;
}

int ZhuChuangKouLei::OnSearchBoxChar(WindowControl& sender, int character)
{
    // Answers -1 for a space (code 32) typed into the search box and 0 for every other character
    // or sender.
    return (&sender == &searchBox && character == 32) ? -1 : 0;
}

int ZhuChuangKouLei::OnLaunchTimer(timer1& sender)
{
    if (&sender != &LaunchTimer)
        return 0;
    // Setting the interval to 0 stops the timer, so the launch happens once per start of the
    // timer.
    LaunchTimer.SetTimerInterval(0);
    LaunchProgramFile(LaunchTimer.tagText); // launchPath
    return 0;
}

int ZhuChuangKouLei::OnResultListKey(int key, int modifiers)
{
    // Up and Down stay with the result list's own selection; every other key is passed to the
    // search box handling.
    if (key != kKeyUp && key != kKeyDown)
        OnSearchBoxKey(searchBox, key, modifiers);
    return 0;
}

int ZhuChuangKouLei::OnResultListMouseLeft()
{
    if (TagPanel.IsControlVisible())
        TagPanel.SetControlVisible(false);
    return 0;
}

int ZhuChuangKouLei::OnListMouseMove(WindowControl& sender, int x, int y)
{
    if (&sender != &ListSurface)
        return 0;
    HitTestList(x, y);
    ShowRowTip();
    listHover.TrackMouseHover(sender, x, y);
    return 0;
}

int ZhuChuangKouLei::OnListMouseDown(WindowControl& sender)
{
    if (&sender != &ListSurface)
        return 0;
    // The press's row and zone are kept; pressedZone is the hover zone at the moment of the press.
    // Only the hovered row is redrawn to show it.
    listButtonDown = 1;
    ResultList.SetControlVisible(false);
    // The press shows where it lands, which the pointer may have reached without a mouse move
    // (the list moved under it).
    if (const std::optional<PointI> screen = MouseEventScreenPoint()) {
        HitTestListAt(*screen);
        ShowRowTip();
    }
    pressedZone = hoveredZone;
    DrawSoftwareList({hoveredRow}, false);
    return 0;
}

int ZhuChuangKouLei::OnListKeyDown(int key)
{
    if (key == kKeyEscape) {
        ResultList.SetControlVisible(false);
    } else if (key == kKeyUp || key == kKeyDown) {
        // With the result list open, the arrows move its selection; otherwise they scroll the
        // program list by one position.
        if (ResultList.IsControlVisible())
            ResultList.HandleTreeBoxKey(key, 0);
        else
            scrollBar.SetScrollPosition(scrollBar.position + (key == kKeyUp ? -1 : 1));
    }
    return 0;
}

int ZhuChuangKouLei::OnButtonMouseEntered(ChengFengAnNiu1& sender, int x, int y)
{
    if (&sender == &tagButton) {
        // Only a hover that TrackMouseHover reports as 1 marks the button and may open the panel.
        if (tagButtonHover.TrackMouseHover(sender, x, y) == 1) {
            tagButtonHovered = 1;
            // A hover within 500 ms of a mouse-up in the search box never opens the panel.
            const int64_t sinceClick = static_cast<int64_t>(GetTickCount64Ms()) - lastSearchBoxClick;
            if (sinceClick > 500) {
                // Any handler may run here; the panel opens only if the cursor is still on the
                // button afterwards (the leave handler clears the mark).
                WaitPumpingMessages(150);
                if (tagButtonHovered == 1)
                    ShowTagPanel();
            }
        }
        return 0;
    }
    // Once the panel is marked as hovered, no tag button's hover is tracked again.
    if (tagPanelHovered != 0)
        return 0;
    const bool isTagButton = std::any_of(tagButtons.begin(), tagButtons.end(),
                                         [&](const ChengFengAnNiu1& button) { return &button == &sender; });
    if (isTagButton
        && tagPanelHover.TrackMouseHover(TagPanel, x + sender.GetControlLeft(), y + sender.GetControlTop()) == 1)
        tagPanelHovered = 1;
    return 0;
}

int ZhuChuangKouLei::TrackTagPanelHover(WindowControl& sender, int x, int y)
{
    if (&sender == &TagPanel && tagPanelHover.TrackMouseHover(TagPanel, x, y) == 1)
        tagPanelHovered = 1;
    return 0;
}

// ---- Layout

int ZhuChuangKouLei::LayoutMainWindow()
{
    // Without a window, or with a client width of 0, nothing is laid out, and nothing is measured
    // from a zero-sized client.
    if (!HasWindow() || GetClientWidth() == 0)
        return 0;
    const int cw = GetClientWidth();
    const int ch = GetClientHeight();
    const int bh = banner.GetControlHeight();
    const int listWidthBefore = ListBufferSurface.GetControlWidth();
    banner.SetControlWidth(cw);
    // The scroll bar keeps its width, sits against the right edge below the banner and fills the
    // height left under it.
    scrollBar.MoveControl(cw - scrollBar.GetControlWidth(), bh, kKeepSize, ch - bh);
    ListBufferSurface.SetControlWidth(cw);
    ListSurface.SetControlWidth(ListBufferSurface.GetControlWidth());
    searchBox.SetControlWidth(cw - ScaleByDpi(25) - searchBox.GetControlLeft());
    // The two buttons split the search box's width minus a scaled gap of 20. For example, a width
    // of 420 with a gap of 20 gives 200 each, and updateCheckButton starts 220 right of
    // downloadAllButton's left edge.
    downloadAllButton.SetControlWidth((searchBox.GetControlWidth() - ScaleByDpi(20)) / 2);
    updateCheckButton.MoveControl(downloadAllButton.GetControlLeft() + ScaleByDpi(20) + downloadAllButton.GetControlWidth(),
                                  kKeepPosition, downloadAllButton.GetControlWidth(), kKeepSize);
    ResultList.SetControlWidth(searchBox.GetControlWidth());
    if (TagPanel.HasWindow()) {
        TagPanel.SetControlWidth(searchBox.GetControlWidth() - tagButton.GetControlWidth() - 1);
        LayOutTagButtons();
    }
    // Rows painted at another width lack what did not fit (or keep what no longer does): every
    // row is painted again as it comes into view.
    if (ListBufferSurface.GetControlWidth() != listWidthBefore)
        paintedRows.clear();
    // The scroll range and rows are touched only once the table is built and the show state is not
    // 2.
    if (tableReady != 0 && GetWindowShowState() != 2) {
        UpdateScrollRange();
        RedrawVisibleRows(false);
        HoverUnderPointer();
    }
    return 0;
}

int32_t ZhuChuangKouLei::VisibleListHeight()
{
    // The height left for rows is the client height, minus the banner when it has a window, minus
    // rowGap.
    if (!banner.HasWindow())
        return GetClientHeight() - rowGap;
    return GetClientHeight() - banner.GetControlHeight() - rowGap;
}

void ZhuChuangKouLei::UpdateScrollRange()
{
    scrollBar.total = static_cast<int32_t>(programTable.size());
    // The hidden part of the list, divided by the pitch and rounded up, gives the number of scroll
    // steps. For example, a buffer height of 2000, a view of 500 and a pitch of 40 give 38 steps,
    // so the maximum is 39.
    const int32_t rows = DivideRoundingUp(ListBufferSurface.GetClientHeight() - VisibleListHeight(), RowPitch());
    // A list shorter than the view gives a negative count; the bar's positions start at 1, so
    // its maximum never goes below 1.
    const int32_t newMaximum = std::max(1, rows + 1);
    if (newMaximum != scrollBar.maximum) {
        scrollBar.maximum = newMaximum;
        scrollBar.RedrawScrollBar();
    }
}

int32_t ZhuChuangKouLei::LastVisibleRow(bool roundUp)
{
    // Counts the rows that fit in the view, rounded up or down, and adds the zero-based first row
    // (position - 1), minus 1. For example, a view of 500 with a pitch of 40 at position 1 gives
    // 12 rounded up and 11 rounded down; the result is capped at the last index, which is -1 for
    // an empty table.
    const int32_t visible = roundUp ? DivideRoundingUp(VisibleListHeight(), RowPitch()) : VisibleListHeight() / RowPitch();
    return std::min(static_cast<int32_t>(programTable.size()) - 1, visible + scrollBar.position - 2);
}

int ZhuChuangKouLei::ScrollSoftwareList(ChengFengGunDongTiao2& sender, int32_t position)
{
    if (&sender != &scrollBar)
        return 0;
    ListSurface.SetControlTop(ListTopAt(position));
    // Moving the surface brings new rows into view, so they are painted and the hover is re-read
    // under the unmoved pointer.
    RedrawVisibleRows(false);
    HoverUnderPointer();
    if (ResultList.IsControlVisible())
        ResultList.SetControlVisible(false);
    return 0;
}

// Position 1 puts row 0 just below the banner and rowGap; each step lifts the list by one pitch.
// For example, with rowGap 4, a banner of 100 and a pitch of 40, position 3 gives 104 - 80 = 24.
int ZhuChuangKouLei::ListTopAt(int32_t position) { return rowGap + banner.GetControlHeight() - RowPitch() * (position - 1); }

// The list surfaces are as tall as the whole list, but keep in memory only the rows in view and
// the one below them: a catalogue of thousands of programs would otherwise hold gigabytes of
// pictures that nobody sees. Rows are painted when they come into view.
void ZhuChuangKouLei::UpdateListBand()
{
    const int32_t pitch = RowPitch();
    // A pitch that is not positive would divide by zero below, so the band is left as it is.
    if (pitch <= 0)
        return;
    // For example, position 5, a pitch of 40 and a view of 500 give a top of 160 and a height of
    // (13 + 1) * 40 = 560, so the band keeps rows 4 to 17.
    const int32_t top = std::max(0, scrollBar.position - 1) * pitch;
    const int32_t height = (DivideRoundingUp(std::max(VisibleListHeight(), 1), pitch) + 1) * pitch;
    ListBufferSurface.SetSurfaceBand(top, height);
    ListSurface.SetSurfaceBand(top, height);
    const int32_t first = top / pitch;
    const int32_t last = (top + height) / pitch - 1;
    // Rows that leave the band lose their pictures, so they are forgotten here and painted again
    // when they come back.
    std::erase_if(paintedRows, [&](int32_t row) { return row < first || row > last; });
}

std::pair<int32_t, int32_t> ZhuChuangKouLei::KeptRows()
{
    const int32_t count = static_cast<int32_t>(programTable.size());
    const int32_t pitch = RowPitch();
    const int32_t bandHeight = ListBufferSurface.GetSurfaceBandHeight();
    // The range is half-open, [first, end). Without a band, or with no pitch, the whole table
    // counts as kept. For example, a top of 160, a band of 560 and a pitch of 40 give {4, 18},
    // capped at the table's size.
    if (bandHeight <= 0 || pitch <= 0)
        return {0, count};
    const int32_t top = ListBufferSurface.GetSurfaceBandTop();
    return {top / pitch, std::min(count, (top + bandHeight + pitch - 1) / pitch)};
}

void ZhuChuangKouLei::RedrawVisibleRows(bool rest)
{
    UpdateListBand();
    // The first row in view is zero-based, while the bar's positions start at 1.
    const int32_t first = scrollBar.position - 1;
    const int32_t last = LastVisibleRow(true);
    ZhengShuShuZuLei rows;
    const auto [firstKept, endKept] = KeptRows();
    for (int32_t row = firstKept; row < endKept; ++row) {
        const bool inView = row >= first && row <= last;
        if (inView == rest || paintedRows.count(row) != 0)
            continue;
        paintedRows.insert(row);
        rows.push_back(row);
    }
    if (!rows.empty())
        DrawSoftwareList(rows, false);
}
