// The current row of ChengFengShuXingKuang1 and every reaction to input: keys, hover, clicks in
// the zones of a row, double clicks, bringing an item into view.
//
// Zones of painted row r, tested on x (bounds exclusive), from the tables painting fills:
//   expander  RowExpanderX[r] < x < RowExpanderX[r] + MarkSize
//   check box RowCheckX[r] < x < RowCheckX[r] + MarkSize
//   text      RowIconX[r] < x < RowTextEndX[r] (the icon cell included)
//
// Left press on row r:   expander -> BeforeExpandToggle, toggle, ExpandToggled
//                        check box -> BeforeCheck, advance the state, CheckChanged
//                        text -> current row (CurrentRowChanged when it changed), RowClicked
// Right press on a text: current row (cause 3), RowRightClicked
// Press elsewhere:       RowClicked(-1); with ClearOnEmptyClick no current row
// Double click:          toggles the row of the press (text zone only)
#include "components/tree_box.h"

#include "framework/ui/input_state.h"

#include <algorithm>
#include <mutex>

namespace {
// Whether x lies strictly inside (start, start + size); rows without the glyph never match.
bool InGlyphZone(int32_t start, int32_t size, int32_t x)
{
    return start != kNoGlyph && int64_t(start) < x && int64_t(x) < int64_t(start) + size;
}

// Clears a busy flag however the handler ends.
class BusyFlag {
public:
    explicit BusyFlag(int32_t& flag) : flag(flag) { flag = 1; }
    ~BusyFlag() { flag = 0; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    int32_t& flag;
};
} // namespace

// ---- Current row

int32_t ChengFengShuXingKuang1::GetCurrentRow()
{
    if (CurrentItem < -1 || CurrentItem > ItemsInStore() - 1)
        CurrentItem = -1;
    return CurrentItem;
}

int32_t ChengFengShuXingKuang1::SetCurrentRow(int32_t item)
{
    CurrentItem = item < 0 || item > ItemsInStore() - 1 ? -1 : item;
    if (AutoRedraw != 0) {
        const int32_t top = TopItem;
        EnsureRowVisible(CurrentItem);
        if (TopItem < top) // the first call may have changed the scroll range
            EnsureRowVisible(CurrentItem);
    }
    const int32_t result = RaiseCurrentRowChanged(GetCurrentRow(), ChangeCause, 0);
    ChangeCause = kChangedByProgram;
    return result;
}

int32_t ChengFengShuXingKuang1::RaiseCurrentRowChanged(int32_t item, int32_t cause, int32_t sameItem)
{
    return int32_t(CurrentRowChanged.Raise(*this, item, cause, sameItem));
}

int32_t ChengFengShuXingKuang1::RaiseBeforeExpandToggle(int32_t item)
{
    return int32_t(BeforeExpandToggle.Raise(*this, item));
}

int32_t ChengFengShuXingKuang1::RaiseRowClicked(int32_t item) { return int32_t(RowClicked.Raise(*this, item)); }

int32_t ChengFengShuXingKuang1::MoveCurrentRow(bool up)
{
    HandleTreeBoxKey(up ? kVkUp : kVkDown, 0);
    return 0;
}

// ---- Keys

int32_t ChengFengShuXingKuang1::HandleTreeBoxKey(int32_t key, int32_t modifiers)
{
    if (key == kVkUp || key == kVkDown) {
        {
            std::lock_guard guard(RowMoveLock);
            if (DisplayRowCount == 0 || RowMoveIdle == 0)
                return 0; // an empty list, or a move nested in a move's own events
            RowMoveIdle = 0;
        }
        int32_t position = DisplayPositionOfItem(GetCurrentRow()) + (key == kVkUp ? -1 : 1);
        if (position < 1)
            position = DisplayRowCount;
        else if (position > DisplayRowCount)
            position = 1;
        const int32_t item = ItemAtDisplayPosition(position);
        ChangeCause = kChangedByKey;
        if (item != -1)
            SetCurrentRow(item);
        std::lock_guard guard(RowMoveLock);
        RowMoveIdle = 1;
    } else if (key == kVkLeft || key == kVkRight) {
        if (modifiers == kModifierAlt) {
            if (HorizontalBarShown != 0)
                horizontalBar.SetScrollPosition(horizontalBar.position + (key == kVkLeft ? -1 : 1));
        } else if (GetCurrentRow() >= 0 && RaiseBeforeExpandToggle(CurrentItem) == 0) {
            ZhengShuShuZuLei pos;
            SetItemExpanded(CurrentItem, key == kVkRight, false, pos);
        }
    } else if (key == kF2Key) {
        if (GetCurrentRow() != -1)
            BeginInPlaceEdit(CurrentItem, -1);
    }
    KeyPressed.Raise(*this, key, modifiers);
    return 0;
}

// ---- Mouse

int32_t ChengFengShuXingKuang1::HandleTreeBoxMouseMove(WindowControl& sender, int32_t x, int32_t y)
{
    if (&sender != &DisplayCanvas)
        return 0;
    // The hovered row is kept apart from the row of the last press (ClickedRow).
    const int32_t row = DisplayRowAt(y);
    HoverRow = row;
    const bool onText = row >= 0 && row < int32_t(RowItems.size()) && row < int32_t(RowIconX.size()) &&
                        row < int32_t(RowTextEndX.size()) && RowIconX[size_t(row)] < x && x < RowTextEndX[size_t(row)];
    if (onText) {
        HoverItem = RowItems[size_t(row)];
        if (HoverItem == LastHoverItem)
            return 0;
        LastHoverItem = HoverItem;
        if (UnderlineHoverRow != 0)
            LayoutAndPaintTreeBox(-1);
        HoverTipNeeded.Raise(*this, HoverItem);
        const auto clipped = ClippedRowTexts.find(row);
        DisplayCanvas.SetControlTip(clipped == ClippedRowTexts.end() ? CWString() : clipped->second);
        return 0;
    }
    HoverItem = -1;
    DisplayCanvas.SetControlTip(u"");
    if (HoverItem != LastHoverItem) {
        LastHoverItem = -1;
        if (UnderlineHoverRow != 0)
            LayoutAndPaintTreeBox(-1);
    }
    return 0;
}

int32_t ChengFengShuXingKuang1::HandleTreeBoxClick(int32_t button, int32_t x, int32_t y)
{
    if (ClickBusy == 1)
        return 0; // a press nested in a press's own events is dropped
    BusyFlag busy(ClickBusy);
    const int32_t row = DisplayRowAt(y);
    EditPending = 0;
    ClickedRow = row;
    const auto r = size_t(row);
    const bool painted = row >= 0 && r < RowItems.size() && r < RowExpanderX.size() && r < RowCheckX.size() &&
                         r < RowIconX.size() && r < RowTextEndX.size();
    if (painted) {
        const int32_t item = RowItems[r];
        if (button == kLeftButton && InGlyphZone(RowExpanderX[r], MarkSize, x)) {
            if (RaiseBeforeExpandToggle(item) == 0) {
                ZhengShuShuZuLei pos;
                SetItemExpanded(item, true, true, pos);
                ExpandToggled.Raise(*this, item);
            }
            return 0;
        }
        if (button == kLeftButton && InGlyphZone(RowCheckX[r], MarkSize, x)) {
            if (BeforeCheck.Raise(*this, item) != 0)
                return 0;
            ZhengShuShuZuLei pos;
            SetItem(item, std::nullopt, kKeepFlags, kAdvanceCheck, pos, false);
            CheckChanged.Raise(*this, item);
            return 0;
        }
        const int32_t iconX = RowIconX[r];
        if (iconX < x && x < RowTextEndX[r]) {
            const int32_t old = CurrentItem;
            CurrentItem = item;
            LayoutAndPaintTreeBox(-1);
            const bool changed = old != CurrentItem;
            if (changed || AlwaysRaiseRowChanged != 0)
                RaiseCurrentRowChanged(GetCurrentRow(), button == kLeftButton ? kChangedByClick : kChangedByRightClick,
                                       changed ? 0 : 1);
            if (!changed && button == kLeftButton && EditOnSecondClick != 0 && x > iconX + IconSize + Margin)
                EditPending = 1; // the release on this row starts editing
            if (button == kLeftButton)
                RaiseRowClicked(CurrentItem);
            else
                RowRightClicked.Raise(*this);
            return 0;
        }
    }
    RaiseRowClicked(-1);
    if (ClearOnEmptyClick != 0) {
        CurrentItem = -1;
        LayoutAndPaintTreeBox(-1);
        RaiseCurrentRowChanged(-1, kChangedByClick, 0);
    }
    return 0;
}

int32_t ChengFengShuXingKuang1::HandleTreeBoxDoubleClick(int32_t x)
{
    const auto r = size_t(ClickedRow);
    if (Editing == 1 || ClickedRow < 0 || r >= RowItems.size() || r >= RowExpanderX.size() || r >= RowCheckX.size() ||
        r >= RowIconX.size() || r >= RowTextEndX.size())
        return 0;
    if (InGlyphZone(RowExpanderX[r], MarkSize, x) || InGlyphZone(RowCheckX[r], MarkSize, x))
        return 0; // the two presses already acted
    if (!(RowIconX[r] < x && x < RowTextEndX[r]))
        return 0;
    EditPending = 0;
    // The item asked and the item toggled are one: the row that was pressed.
    const int32_t item = RowItems[r];
    if (RaiseBeforeExpandToggle(item) == 0) {
        ZhengShuShuZuLei pos;
        SetItem(item, std::nullopt, kToggleExpanded, kKeepCheck, pos, false);
    }
    return 0;
}

// ---- Bringing an item into view

void ChengFengShuXingKuang1::RepaintFromPosition(int32_t position)
{
    LayoutAndPaintTreeBox(ItemAtDisplayPosition(position));
}

void ChengFengShuXingKuang1::EnsureRowVisible(int32_t item, const ZhengShuShuZuLei& pos)
{
    if (item < 0 || item >= ItemsInStore()) {
        LayoutAndPaintTreeBox(-1);
        return;
    }
    // Collapsed ancestors, outermost first.
    std::vector<int32_t> collapsed;
    std::vector<ZhengShuShuZuLei> triples;
    ZhengShuShuZuLei current = pos;
    for (int32_t at = item;;) {
        ZhengShuShuZuLei parentPos;
        const int32_t parent = GetParentItem(at, current, parentPos);
        if (parent < 0 || parent >= at)
            break;
        ZhengShuShuZuLei flagsPos = parentPos;
        if (GetItemFlags(parent, flagsPos) < 2) {
            collapsed.insert(collapsed.begin(), parent);
            triples.insert(triples.begin(), parentPos);
        }
        at = parent;
        current = parentPos;
    }
    for (size_t i = 0; i < collapsed.size(); ++i)
        SetItem(collapsed[i], std::nullopt, kToggleExpanded, kKeepCheck, triples[i], true);

    const int32_t barAllowance =
        HorizontalBarShown == 0 ? 0 : (horizontalBar.HasWindow() ? horizontalBar.GetControlHeight() + 1 : 1);
    const int32_t pitch = std::max(1, RowSpacing + RowHeight);
    const int32_t fit = (GetClientHeight() - barAllowance) / pitch;
    const auto painted = RowItems.begin() + std::min<ptrdiff_t>(std::max(fit, 0), ptrdiff_t(RowItems.size()));
    if (collapsed.empty() && std::find(RowItems.begin(), painted, item) != painted) {
        LayoutAndPaintTreeBox(-1);
        return;
    }
    const int32_t entry = FindDisplayRowEntry(item);
    const int32_t target = entry == -1 ? verticalBar.maximum : (entry - 6 * fit + 6) / 6 + 1;
    if (target >= 1 && target != verticalBar.position) {
        if (target > verticalBar.maximum)
            LayoutAndPaintTreeBox(-1); // extends the range first
        const int32_t hadHorizontalBar = HorizontalBarShown;
        verticalBar.SetScrollPosition(target);
        if (hadHorizontalBar == 0 && HorizontalBarShown != 0) // one row less fits now
            verticalBar.SetScrollPosition(target + 1);
        return;
    }
    if (target >= 1) {
        // Already scrolled there, but the rows painted are older than the list: paint from it.
        RepaintFromPosition(target);
        return;
    }
    if (verticalBar.position == 1)
        RepaintFromPosition(1);
    else
        verticalBar.SetScrollPosition(1);
}
