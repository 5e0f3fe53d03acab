// Construction, children, rows and operations of ChengFengZuGeKuang1; input is in
// combo_box_input.cpp, geometry and painting in combo_box_paint.cpp.
#include "dialogs/combo_box.h"

#include "components/component_helpers.h"
#include "dialogs/colour_chooser.h"
#include "framework/ui/dpi.h"
#include "framework/ui/input_state.h"
#include "framework/ui/messages.h"

#include <cmath>

namespace {
constexpr int kTipMargin = 3;
} // namespace

// ---- The list's pop-up window

ComboListWindow::ComboListWindow()
{
    // The list window is a borderless pop-up with no system menu. Esc does not close it, and it
    // starts hidden. Its canvas is kept out of the tab order.
    popupWindow = true;
    titleBar = false;
    escCloses = false;
    minimizeBox = maximizeBox = systemMenu = false;
    SetControlVisible(false);
    listCanvas.SetTabStop(false);
}

// The canvas is added with zero size. RaiseResized later stretches it over the whole client area.
void ComboListWindow::CreateChildren() { AddChildControl(listCanvas, 0, 0, 0, 0); }

void ComboListWindow::RaiseResized(int clientWidth, int clientHeight)
{
    // Position and drawing surface both follow the client size, so the list band drawn on it maps
    // one to one onto the window.
    listCanvas.MoveControl(0, 0, clientWidth, clientHeight);
    listCanvas.SetSurfaceSize(clientWidth, clientHeight);
    WindowForm::RaiseResized(clientWidth, clientHeight);
}

// ---- Construction

ChengFengZuGeKuang1::ChengFengZuGeKuang1() { InitComboBox(); }

// InitComboBox runs before AssignObject, so the lambdas bound here capture the new object rather
// than the source. LifeToken's copy constructor ignores its argument, so the copy gets a liveness
// token of its own.
ChengFengZuGeKuang1::ChengFengZuGeKuang1(const ChengFengZuGeKuang1& other) : Object(other)
{
    InitComboBox();
    AssignObject(other);
}

ChengFengZuGeKuang1& ChengFengZuGeKuang1::operator=(const ChengFengZuGeKuang1& other)
{
    // Assignment only copies fields. The bindings made by this object's own InitComboBox stay in
    // place.
    if (this != &other)
        AssignObject(other);
    return *this;
}

ChengFengZuGeKuang1::~ChengFengZuGeKuang1() { DestroyComboBox(); }

void ChengFengZuGeKuang1::InitComboBox()
{
    // The edit box starts hidden and borderless. The buffer canvas is never shown; drawing goes to
    // it and the face and list canvases show its bands.
    editBox.SetControlFont(kDefaultFontDescription);
    editBox.SetControlVisible(false);
    editBox.SetBorder(false);
    editBox.SetControlTip(kComboEditTip);
    bufferCanvas.SetControlVisible(false);
    bufferCanvas.SetControlFont(kDefaultFontDescription);
    faceCanvas.SetControlFont(kDefaultFontDescription);
    // The face becomes a tab stop once the control is created (unless noTabStop).
    faceCanvas.SetTabStop(false);
    parsedFont.ParseFontDescription(kDefaultFontDescription);
    // Leaving the hovered area and each queued request both end in a redraw path. The request
    // queue's event simply calls RedrawComboBox.
    BindThrough(hoverTracker.ComponentLeft, receiver,
                [this](ChengFengYiRuYiChuShiJianLei&, WindowControl*, WindowControl*, int32_t) { OnComboMouseLeft(); });
    BindThrough(requestQueue.QueueEvent, receiver, [this](ChengFengDuiLieLei&) { RedrawComboBox(); });
    // The list canvas is bound here, once per object. The face and buffer canvases are bound in
    // BindEvents.
    BindCanvasInput(listWindow.listCanvas);
    // The wheel over the list window reaches the window after its canvas left it unused.
    BindThrough(listWindow.AnyMessage, receiver, [this](WindowControl&, uint32_t message, intptr_t wParam, intptr_t) {
        if (message == kWmMouseWheel)
            OnComboWheel(static_cast<int16_t>(static_cast<uint32_t>(wParam) >> 16));
        // Returning 0 leaves the message to the window's default handling.
        return 0;
    });
}

void ChengFengZuGeKuang1::DestroyComboBox()
{
    // Detaching comes first, so no bound handler can run while the children below are torn down.
    receiver.Detach();
    closeTimer.SetTimerInterval(0);
    if (scrollBar) {
        scrollBar->DestroyScrollBar();
        scrollBar.reset();
    }
    listWindow.DestroyFormWindow();
    DestroyControlWindow();
}

// The default size is given in design pixels and scaled for the current DPI.
int ChengFengZuGeKuang1::DefaultWidth() const { return DesignToPixels(636); }
int ChengFengZuGeKuang1::DefaultHeight() const { return DesignToPixels(223); }

// ---- Window and children

void ChengFengZuGeKuang1::CreateChildren()
{
    // The tip margin is scaled and rounded. At a scale of 1.5, 3 becomes 4.5 and lround gives 5.
    SetTooltipStyle(kTipTextColour, static_cast<int>(std::lround(DpiScale * kTipMargin)));
    // These are design positions. RaiseResized later spreads the face and buffer canvases over the
    // whole client area.
    AddChildControl(editBox, 90, 173, 102, 26);
    AddChildControl(bufferCanvas, 96, 77, 96, 80);
    AddChildControl(faceCanvas, 211, 70, 96, 80);
    AddChildControl(closeTimer, 384, 77, 21, 21);
}

void ChengFengZuGeKuang1::BindCanvasInput(painter& canvas)
{
    // Each canvas reports y relative to itself. Adding CanvasTop turns it into whole-control
    // coordinates, so the handlers need not know which canvas was hit.
    BindThrough(canvas.MouseMoved, receiver, [this](WindowControl& sender, int x, int y, int flags) {
        OnComboMouseMoved(sender, x, y + CanvasTop(sender), flags);
    });
    BindThrough(canvas.LeftButtonDown, receiver, [this](WindowControl& sender, int x, int y, int flags) {
        OnComboLeftDown(x, y + CanvasTop(sender), flags);
    });
    BindThrough(canvas.LeftButtonUp, receiver, [this](WindowControl& sender, int x, int y, int flags) {
        OnComboLeftUp(x, y + CanvasTop(sender), flags);
    });
    BindThrough(canvas.LeftDoubleClick, receiver, [this](WindowControl&, int, int, int) { OnComboDoubleClick(); });
    BindThrough(canvas.RightButtonUp, receiver, [this](WindowControl&, int, int, int) { OnComboRightUp(); });
    // Focus changes on any bound canvas, including the list canvas, are reported as focus changes
    // of the face.
    BindThrough(canvas.GotFocus, receiver, [this](WindowControl&) { OnFaceFocusChanged(true); });
    BindThrough(canvas.LostFocus, receiver, [this](WindowControl&) { OnFaceFocusChanged(false); });
}

void ChengFengZuGeKuang1::BindEvents()
{
    BindThrough(AnyMessage, receiver, [this](WindowControl&, uint32_t message, intptr_t wParam, intptr_t) {
        if (message == kWmMouseWheel)
            OnComboWheel(static_cast<int16_t>(static_cast<uint32_t>(wParam) >> 16));
        return 0; // the wheel goes on to the parents
    });
    // pressInside is 1 only between a press and a release inside the edit box.
    BindThrough(editBox.LeftButtonDown, receiver, [this](WindowControl&, int, int, int) { pressInside = 1; });
    BindThrough(editBox.LeftButtonUp, receiver, [this](WindowControl&, int, int, int) { pressInside = 0; });
    BindThrough(editBox.KeyDown, receiver,
                [this](WindowControl&, int key, int modifiers) { EditKeyDown.Raise(*this, key, modifiers); });
    BindThrough(editBox.KeyUp, receiver,
                [this](WindowControl&, int key, int modifiers) { EditKeyUp.Raise(*this, key, modifiers); });
    BindThrough(editBox.TextChanged, receiver, [this](edit_box&) {
        // Text changes are passed on only for an editable box (style 1) outside colour mode.
        if (style == 1 && colourMode == 0)
            EditTextChanged.Raise(*this);
    });
    BindCanvasInput(bufferCanvas);
    BindCanvasInput(faceCanvas);
    BindThrough(closeTimer.TimerElapsed, receiver, [this](timer1&) { OnCloseTimerTick(); });
}

void ChengFengZuGeKuang1::RaiseCreated()
{
    faceCanvas.SetTabStop(noTabStop == 0);
    // ownerWindow is the direct parent, or empty when there is none.
    ownerWindow = GetParentControl() ? WeakControlRef(*GetParentControl()) : WeakControlRef();
    WindowControl* top = GetParentControl();
    // This walks up to the outermost ancestor. A box in a panel on a form gets host = form. A box
    // placed directly on the form leaves hostWindow empty, because the top equals the parent.
    while (top && top->GetParentControl())
        top = top->GetParentControl();
    hostWindow = top && top != GetParentControl() ? WeakControlRef(*top) : WeakControlRef();
    if (colourMode > 0)
        SetComboTooltip(u"");
    // The font is applied here because measuring it needs the created window.
    SetComboFont(fontText);
    ZuJianBuJuQi::RaiseCreated();
}

void ChengFengZuGeKuang1::RaiseResized(int clientWidth, int clientHeight)
{
    // Resizes to zero width or height, and resizes before a window exists, only reach the base
    // class.
    if (HasWindow() && clientWidth > 0 && clientHeight > 0) {
        faceCanvas.MoveControl(0, 0, clientWidth, clientHeight);
        faceCanvas.SetSurfaceSize(clientWidth, clientHeight);
        // While the list is open and applied, the buffer spans face plus list. Resizing the
        // control must not shrink it then, and faceHeight is only taken from the closed buffer.
        if (!isOpen || !openApplied) {
            bufferCanvas.MoveControl(0, 0, clientWidth, clientHeight);
            bufferCanvas.SetSurfaceSize(clientWidth, clientHeight);
            faceHeight = bufferCanvas.GetSurfaceHeight();
        }
        // movingGuard suppresses the redraw for exactly one resize and then clears itself.
        if (movingGuard)
            movingGuard = 0;
        else
            RedrawComboBox();
    }
    ZuJianBuJuQi::RaiseResized(clientWidth, clientHeight);
}

void ChengFengZuGeKuang1::RaiseShownOrHidden(bool isShown)
{
    // Only the first showing triggers a redraw; later showings just pass on.
    if (isShown && shown == 0) {
        shown = 1;
        RedrawComboBox();
    }
    ZuJianBuJuQi::RaiseShownOrHidden(isShown);
}

void ChengFengZuGeKuang1::OnWindowDetached()
{
    // An owner such as the input box makes its window anew for every showing; nothing of the
    // open list may carry over into the next one. No event is raised from here.
    isOpen = openApplied = 0;
    firstVisibleRow = 0;
    hoverRow = lastHoverRow = -1;
    mouseInside = dropButtonHot = 0;
    pressInside = pressPending = 0;
    faceFocused = movingGuard = 0;
    // This matches DestroyComboBox's handling of the timer and scroll bar, minus detaching the
    // receiver. Bound handlers therefore keep working for the next window.
    closeTimer.SetTimerInterval(0);
    if (scrollBar) {
        scrollBar->DestroyScrollBar();
        scrollBar.reset();
    }
    listWindow.DestroyControlWindow();
    ZuJianBuJuQi::OnWindowDetached();
}

// ---- Rows

void ChengFengZuGeKuang1::SetItemsText(CWConstString itemText)
{
    // The last requested index survives the reparse. SetCurrentItem(3) on an empty box leaves
    // currentIndex at -1 and requestedIndex at 3. After parsing five rows, -1 differs from 3, so
    // row 3 is selected.
    restoreIndex = requestedIndex;
    const CWString lines = PairLineFeedItemText(itemText, fieldSeparator);
    items = ParseItemText(lines, fieldSeparator, emptyIconMeansFirst != 0);
    // The value texts that InsertItemAtTop indexes into start over with the new rows.
    valueTexts.clear();
    // An editable box that already has a window keeps its current index and edit text as they are.
    if (GetCurrentIndex() != restoreIndex && (!HasWindow() || style != 1))
        SetCurrentItem(restoreIndex);
}

void ChengFengZuGeKuang1::InsertItemAtTop(CWConstString rowText, int32_t iconIndex, CWConstString valueText)
{
    ChengFengXiangMu row;
    row.text = CWString(rowText);
    row.iconIndex = iconIndex;
    row.extraValue = -1;
    // Equal value texts share one slot, and the row stores the slot's index. Inserting "a", "b",
    // "a" gives values 0, 1, 0. An empty value text leaves row.value at its default.
    if (!valueText.empty()) {
        auto found = std::find(valueTexts.begin(), valueTexts.end(), valueText);
        if (found == valueTexts.end())
            found = valueTexts.insert(valueTexts.end(), CWString(valueText));
        row.value = static_cast<int32_t>(found - valueTexts.begin());
    }
    // New rows go in front, so every existing row index moves up by one.
    items.insert(items.begin(), std::move(row));
    RedrawComboBox();
}

bool ChengFengZuGeKuang1::RemoveItem(int32_t index)
{
    if (index < 0 || index >= ItemCount())
        return false;
    items.erase(items.begin() + index);
    RedrawComboBox();
    return true;
}

CWString ChengFengZuGeKuang1::GetItemText(int32_t index) const
{
    // Out-of-range indexes give an empty text here and 0 from GetItemValue, instead of failing.
    return index >= 0 && index < ItemCount() ? items[size_t(index)].text : CWString();
}

int32_t ChengFengZuGeKuang1::GetItemValue(int32_t index) const
{
    return index >= 0 && index < ItemCount() ? items[size_t(index)].value : 0;
}

bool ChengFengZuGeKuang1::SetItemText(int32_t index, CWConstString text)
{
    if (index < 0 || index >= ItemCount())
        return false;
    items[size_t(index)].text = CWString(text);
    return true;
}

int32_t ChengFengZuGeKuang1::FindSeparatorItem() const
{
    // The result is the first separator row, or -1 when there is none.
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (items[size_t(i)].IsSeparatorRow())
            return i;
    return -1;
}

int32_t ChengFengZuGeKuang1::GetCurrentIndex() const
{
    // currentIndex can fall out of range after RemoveItem; this getter reports such a stale index
    // as -1.
    return currentIndex >= 0 && currentIndex < ItemCount() ? currentIndex : -1;
}

// ---- Operations

void ChengFengZuGeKuang1::SetCurrentItem(int32_t index)
{
    // The request is remembered even when out of range, so SetItemsText can apply it once rows
    // exist.
    requestedIndex = index;
    if (index >= 0 && index < ItemCount()) {
        currentIndex = index;
        CWString shownText = items[size_t(index)].text;
        const std::weak_ptr<int> alive = Alive();
        // A handler may rewrite shownText through the reference, or return nonzero to leave the
        // edit box untouched. It may also destroy the box, hence the liveness check before any
        // member is used.
        const int64_t handled = BeforeShowItemText.Raise(*this, shownText);
        if (alive.expired())
            return;
        if (handled == 0)
            editBox.SetControlText(shownText);
    } else {
        // An out-of-range index clears the selection and the edit text.
        currentIndex = -1;
        editBox.SetControlText(u"");
    }
    RedrawComboBox();
}

CWString ChengFengZuGeKuang1::GetComboText() const
{
    // A list-only box (style 2) shows the current row's text. Other styles return what is in the
    // edit box.
    if (style == 2)
        return GetItemText(GetCurrentIndex());
    return editBox.GetControlText();
}

void ChengFengZuGeKuang1::SetComboCaption(CWConstString text)
{
    captionText = CWString(text);
    // Without a window the caption is only stored. Measuring and drawing wait for the window.
    if (!HasWindow())
        return;
    MeasureComboCaption();
    RedrawComboBox();
}

void ChengFengZuGeKuang1::SetCurrentColour(uint32_t colour)
{
    currentColour = colour;
    if (colourMode > 0) {
        // Row 0 is the chooser row, so the search starts at row 1. With rows [chooser, 0x0000FF],
        // colour 0x0000FF selects row 1. An absent colour falls back to row 0, and no rows at all
        // gives -1.
        int32_t row = ItemCount() > 0 ? 0 : -1;
        for (int32_t i = 1; i < ItemCount(); ++i) {
            if (static_cast<uint32_t>(items[size_t(i)].value) == colour) {
                row = i;
                break;
            }
        }
        currentIndex = row;
    }
    RedrawComboBox();
}

void ChengFengZuGeKuang1::SetItemIcon(int32_t resourceId, int32_t index)
{
    ByteBuffer source;
    // Icon size: -1 by -1 before the window exists, then iconWidth by iconHeight when both are
    // set. Otherwise the icon is a textHeight square with the last flag set.
    if (!HasWindow())
        itemIcons.SetPicture(index, resourceId, source, -1, -1, false);
    else if (iconWidth != 0 && iconHeight != 0)
        itemIcons.SetPicture(index, resourceId, source, iconWidth, iconHeight, false);
    else
        itemIcons.SetPicture(index, resourceId, source, textHeight, textHeight, true);
    RedrawComboBox();
}

void ChengFengZuGeKuang1::RenderItemIcons()
{
    // Existing pictures are resized with the same rule SetItemIcon uses once the window exists.
    if (iconWidth != 0 && iconHeight != 0)
        itemIcons.ResizePictures(iconWidth, iconHeight, false);
    else
        itemIcons.ResizePictures(textHeight, textHeight, true);
}

// ---- Opening and closing

void ChengFengZuGeKuang1::ScrollListTo(int32_t target)
{
    // -1 means the wanted row is already visible. Without a scroll bar there is nothing to move.
    if (target == -1 || target == firstVisibleRow || !scrollBar)
        return;
    // The bar may still hold the range of an earlier list; give it this list's range first so
    // that the position is not clamped to the old one.
    const int32_t visible = GetVisibleRowCount();
    if (ItemCount() - visible > 0) {
        scrollBar->SetScrollTotal(ItemCount());
        scrollBar->SetScrollMaximum(ItemCount() - visible + 1);
    }
    // Bar positions are one-based. With 20 rows and 8 visible, the maximum is 13; target 12 means
    // position 13, which gives firstVisibleRow 12. Reading the position back keeps any clamping.
    scrollBar->SetScrollPosition(target + 1);
    firstVisibleRow = scrollBar->position - 1;
}

void ChengFengZuGeKuang1::ToggleDropDown()
{
    const std::weak_ptr<int> alive = Alive();
    // The flag is flipped before BeforeDropDown runs, so handlers already see the list as open.
    isOpen = isOpen ? 0 : 1;
    if (isOpen) {
        const int64_t veto = BeforeDropDown.Raise(*this);
        if (alive.expired())
            return;
        if (veto != 0) {
            // The list stays closed, so the next activation opens it again.
            isOpen = 0;
            return;
        }
        bool onCurrentRow = false;
        bool atTop = false;
        if (colourMode > 0) {
            IsVirtualKeyDown(kVkControl);
            // In colour mode, holding Ctrl while opening shows the current colour's row; otherwise
            // the list starts at the top.
            onCurrentRow = IsVirtualKeyDown(kVkControl);
            atTop = !onCurrentRow;
        } else if (colourMode == 0) {
            onCurrentRow = openPositioning == 1;
            atTop = openPositioning == 2;
        }
        if (onCurrentRow) {
            // When the typed text exactly matches a row, that row is made current before
            // positioning.
            if (style != 2 && ItemCount() > 0) {
                const CWString typed = GetComboText();
                for (int32_t i = 0; i < ItemCount(); ++i) {
                    if (items[size_t(i)].text == typed) {
                        if (GetCurrentIndex() != i)
                            SetCurrentItem(i);
                        break;
                    }
                }
            }
            const int32_t current = GetCurrentIndex();
            if (current != -1) {
                // The open state is applied first, so the visible row count and the scroll bar
                // belong to the open list.
                ApplyDropDownState();
                const int32_t visible = GetVisibleRowCount();
                int32_t target = -1;
                // With firstVisibleRow 0 and 8 visible rows, current 10 gives target 3, showing
                // rows 3 to 10. Current 5 gives -1, meaning no scroll.
                if (current < firstVisibleRow)
                    target = current;
                else if (current > firstVisibleRow + visible - 1)
                    target = current - visible + 1;
                ScrollListTo(target);
            }
        } else if (atTop && scrollBar) {
            // Position 1 is row 0.
            scrollBar->SetScrollPosition(1);
            firstVisibleRow = scrollBar->position - 1;
        }
        RedrawComboBox();
    } else {
        // Closing picks the hovered row when it can be chosen; otherwise the box is only redrawn.
        ChooseHoveredRow();
        if (alive.expired())
            return;
    }
    // Focus returns to the face only if the face had it and the list really closed.
    if (faceFocused && !isOpen && faceCanvas.HasWindow())
        faceCanvas.SetControlFocus();
}

void ChengFengZuGeKuang1::ChooseHoveredRow()
{
    const int32_t row = hoverRow;
    // A hover outside the rows, or on a row that cannot be chosen, only redraws.
    if (row < 0 || row >= ItemCount() || !items[size_t(row)].IsChoosable()) {
        RedrawComboBox();
        return;
    }
    const std::weak_ptr<int> alive = Alive();
    SetCurrentItem(row);
    if (alive.expired())
        return;
    if (colourMode > 0 && row == 0) {
        ChengFengYanSeXuanZeChuangKouLei chooser;
        const int result = chooser.RunColourChooser(*this, currentColour);
        if (alive.expired())
            return;
        if (result == -1) {
            // Cancelling the chooser resets the colour to itself. SetCurrentColour then reselects
            // the colour's own row instead of the chooser row that SetCurrentItem just set.
            SetCurrentColour(currentColour);
            return;
        }
        SetCurrentColour(static_cast<uint32_t>(result));
        // Any handler may run here, one that destroys this box too: only the liveness check
        // below touches the box afterwards.
        ProcessPendingMessages();
        if (!alive.expired())
            ColourChosen.Raise(*this);
    } else if (colourMode > 0) {
        // In colour mode, a swatch row's value is its colour.
        currentColour = static_cast<uint32_t>(items[size_t(row)].value);
        // Any handler may run here, one that destroys this box too: only the liveness check
        // below touches the box afterwards.
        ProcessPendingMessages();
        if (!alive.expired())
            ColourChosen.Raise(*this);
    } else if (style != 1) {
        // Any handler may run here, one that destroys this box too: only the liveness check
        // below touches the box afterwards.
        ProcessPendingMessages();
        if (!alive.expired())
            SelectionChanged.Raise(*this);
    } else {
        // In an editable box, ItemChosen is raised at once, without pending messages being
        // processed or a liveness check.
        ItemChosen.Raise(*this);
    }
}

// These are explicit instantiations matching the extern template declarations in the header.
template class Object<ComboListWindow, WindowForm>;
template class Object<ChengFengZuGeKuang1, ZuJianBuJuQi>;
