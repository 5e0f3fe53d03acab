// ChengFengShuXingKuang1: construction, children, the routing of their events, clearing.
#include "components/tree_box.h"

#include "commandset/font_description.h"
#include "components/component_helpers.h"
#include "framework/ui/dpi.h"
#include "framework/ui/input_state.h"

#include <cmath>

namespace {
constexpr int kEditDelayMs = 200;
constexpr int kResizePollMs = 50;
} // namespace

// ---- Construction and destruction

ChengFengShuXingKuang1::ChengFengShuXingKuang1()
{
    SetBackgroundColour(kButtonFaceColour);
    verticalBar.vertical = 1;
    verticalBar.SetControlVisible(false);
    horizontalBar.SetControlVisible(false);
    horizontalBackdrop.SetControlVisible(false);
    verticalBackdrop.SetControlVisible(false);
    InPlaceEditor.SetControlVisible(false);
    DrawingCanvas.SetControlVisible(false);
    for (painter* canvas : {&DrawingCanvas, &DisplayCanvas}) {
        canvas->SetBackgroundColour(0xFFFFFF);
        canvas->SetControlFont(kDefaultFontDescription);
        canvas->SetTextColour(0);
    }
    DrawingCanvas.SetTabStop(false);
    horizontalBackdrop.SetTabStop(false);
    verticalBackdrop.SetTabStop(false);
    BindHandler(fileDrop.DroppedFileReceived, [this](ObjectBase& sender, int32_t count, int32_t index, CWString name) {
        OnFileDropped(sender, count, index, name);
    });
    BindHandler(hoverTracker.ComponentLeft,
                [this](ChengFengYiRuYiChuShiJianLei&, WindowControl*, WindowControl*, int32_t) { MouseLeft.Raise(*this); });
}

ChengFengShuXingKuang1::ChengFengShuXingKuang1(const ChengFengShuXingKuang1& other)
    : Object(other), TreeItemStore(other)
{
    CopyFieldsFrom(other);
    BindHandler(fileDrop.DroppedFileReceived, [this](ObjectBase& sender, int32_t count, int32_t index, CWString name) {
        OnFileDropped(sender, count, index, name);
    });
    BindHandler(hoverTracker.ComponentLeft,
                [this](ChengFengYiRuYiChuShiJianLei&, WindowControl*, WindowControl*, int32_t) { MouseLeft.Raise(*this); });
}

ChengFengShuXingKuang1& ChengFengShuXingKuang1::operator=(const ChengFengShuXingKuang1& other)
{
    AssignObject(other);
    return *this;
}

ChengFengShuXingKuang1::~ChengFengShuXingKuang1()
{
    // Children's and timers' events on their way are dropped from here on.
    receiver.Detach();
    StopIndexPasses();
}

void ChengFengShuXingKuang1::CopyFieldsFrom(const ObjectBase& other)
{
    Object::CopyFieldsFrom(other);
    // The copy runs no pass and no paint yet.
    PaintGate.ReleaseUniqueQueue();
}

bool ChengFengShuXingKuang1::CheckReadFields() { return Object::CheckReadFields() && StoreLayoutSound(); }

void ChengFengShuXingKuang1::OnItemAppended(CWConstString text, int32_t icon, int32_t value)
{
    if (ItemAdded.IsBound())
        ItemAdded.Raise(*this, CWString(text), icon, -1, value, 0, 0, -1, -1, 0);
}

// ---- Children

void ChengFengShuXingKuang1::CreateChildren()
{
    SetTooltipStyle(kTipTextColour, DesignToPixels(3));
    // The surfaces, the backdrops and the bars' lengths get their sizes from the first pass once
    // the box is shown: a box that stays hidden (a result list nobody opened yet) holds no
    // pictures but the bars' one-pixel faces. The bars keep their thickness, which the layout
    // reads (a bar given no length would take its default one).
    AddChildControl(verticalBar, 456, 16, 16, 1);
    AddChildControl(horizontalBar, 0, 312, 1, 16);
    AddChildControl(horizontalBackdrop, 23, 311, 0, 16);
    AddChildControl(verticalBackdrop, 439, 23, 16, 0);
    AddChildControl(InPlaceEditor, -218, -282, 80, 24);
    AddChildControl(DrawingCanvas, 249, 0, 0, 0);
    AddChildControl(DisplayCanvas, 0, 0, 0, 0);
    AddChildControl(EditTimer, 172, 262, 21, 21);
    AddChildControl(ResizeTimer, 294, 262, 21, 21);
    // Qt stacks later children above earlier ones; the bars, their backdrops and the editor
    // belong above the list surface.
    horizontalBackdrop.BringControlToTop();
    verticalBackdrop.BringControlToTop();
    verticalBar.BringControlToTop();
    horizontalBar.BringControlToTop();
    InPlaceEditor.BringControlToTop();
    verticalBar.MeasureScrollBar();
    verticalBar.RedrawScrollBar(0, 0);
}

void ChengFengShuXingKuang1::BindCanvasChild(WindowControl& child)
{
    BindThrough(child.KeyDown, receiver, [this](WindowControl&, int key, int modifiers) {
        return HandleTreeBoxKey(key, modifiers);
    });
    BindThrough(child.MouseWheelTurned, receiver,
                [this](WindowControl&, int delta, int, int, int) { OnCanvasWheel(delta); return 1; });
    BindThrough(child.MouseMoved, receiver, [this](WindowControl& sender, int x, int y, int modifiers) {
        OnCanvasMouseMoved(sender, x, y, modifiers);
    });
    BindThrough(child.LeftButtonDown, receiver, [this](WindowControl& sender, int x, int y, int) {
        const PointI point = ToCanvasPoint(sender, x, y);
        return HandleTreeBoxClick(kLeftButton, point.x, point.y);
    });
    BindThrough(child.LeftButtonUp, receiver, [this](WindowControl& sender, int x, int y, int) {
        return HandleTreeBoxLeftUp(ToCanvasPoint(sender, x, y).y);
    });
    BindThrough(child.LeftDoubleClick, receiver, [this](WindowControl& sender, int x, int y, int) {
        return HandleTreeBoxDoubleClick(ToCanvasPoint(sender, x, y).x);
    });
    BindThrough(child.RightButtonDown, receiver, [this](WindowControl& sender, int x, int y, int) {
        return &sender == &DisplayCanvas ? HandleTreeBoxClick(kRightButton, x, y) : 0;
    });
    BindThrough(child.LostFocus, receiver, [this](WindowControl& sender) {
        if (&sender == &DisplayCanvas)
            FocusLost.Raise(*this);
    });
}

void ChengFengShuXingKuang1::BindEvents()
{
    BindThrough(ContainerResized, receiver, [this](ZuJianBuJuQi&, int, int) { return HandleTreeBoxResize(); });
    BindThrough(ContainerShown, receiver, [this](ZuJianBuJuQi&) {
        WindowShown = 1;
        FitSurfacesToHeight();
        LayoutAndPaintTreeBox(-1);
    });
    BindThrough(ContainerHidden, receiver, [this](ZuJianBuJuQi&) {
        WindowShown = 0;
        ListHidden.Raise(*this);
    });
    for (ChengFengGunDongTiao2* bar : {&verticalBar, &horizontalBar}) {
        BindThrough(bar->PositionChanged, receiver,
                    [this](ChengFengGunDongTiao2& sender, int position) { OnScrollBarPositionChanged(sender, position); });
        BindThrough(bar->DragFinished, receiver, [this](ChengFengGunDongTiao2& sender) { OnScrollBarReleased(sender); });
        BindThrough(bar->KeyDown, receiver,
                    [this](WindowControl&, int key, int modifiers) { return HandleTreeBoxKey(key, modifiers); });
    }
    for (WindowControl* child : std::initializer_list<WindowControl*>{&horizontalBackdrop, &verticalBackdrop,
                                                                      &DrawingCanvas, &DisplayCanvas})
        BindCanvasChild(*child);
    BindThrough(DisplayCanvas.FilesDropped, receiver,
                [this](WindowControl&, const WenBenShuZuLei& names) { fileDrop.DeliverDroppedFiles(names); });
    BindThrough(InPlaceEditor.LostFocus, receiver, [this](WindowControl& sender) { FinishInPlaceEdit(sender); });
    BindThrough(InPlaceEditor.KeyDown, receiver, [this](WindowControl& sender, int key, int) {
        if (key == kVkReturn)
            FinishInPlaceEdit(sender);
    });
    for (timer1* timer : {&EditTimer, &ResizeTimer})
        BindThrough(timer->TimerElapsed, receiver, [this](timer1& sender) { OnTreeBoxTimer(sender); });
}

void ChengFengShuXingKuang1::OnWindowDetached()
{
    // The window goes: the pool's workers may leave (a later paint brings them back).
    if (threadPool.GetWorkerLimit() != 0)
        threadPool.SetThreadPoolWorkers(0);
    WindowShown = 0;
}

// ---- Clearing
// Emptied as a new box: no items, icons or hit tables, no current row, top item 0, indexes reset,
// an empty picture. AutoRedraw stays 0 until the caller has added the new items and sets it
// back (then SetCurrentRow or a repaint shows them).

void ChengFengShuXingKuang1::ClearTreeBox()
{
    if (Editing != 0)
        FinishInPlaceEdit(InPlaceEditor);
    AutoRedraw = 0;
    ClearItemBuffer();
    IndexedBufferSize = -1;
    CurrentItem = -1;
    TopItem = 0;
    // The hit tables name rows of the old items; a click dispatched while the bar repaints
    // below must not reach them.
    RowItems.clear();
    RowExpanderX.clear();
    RowCheckX.clear();
    RowIconX.clear();
    RowTextEndX.clear();
    TopItemLocation.clear();
    ClippedRowTexts.clear();
    HoverItem = -1;
    LastHoverItem = -1;
    EditPending = 0;
    verticalBar.SetScrollPosition(0);
    LayoutAndPaintTreeBox(-1);
    ClearIcons();
    // The picture of a new box: empty, no bars. The next pass (once AutoRedraw is back) lays
    // it out again.
    DrawingCanvas.ClearPainter();
    DisplayCanvas.ClearPainter();
    for (WindowControl* part : std::initializer_list<WindowControl*>{&verticalBar, &horizontalBar, &verticalBackdrop,
                                                                     &horizontalBackdrop})
        part->SetControlVisible(false);
    VerticalBarShown = 0;
    HorizontalBarShown = 0;
}

// ---- Event routing

bool ChengFengShuXingKuang1::IsCanvasChild(const WindowControl& sender) const
{
    return &sender == &DisplayCanvas || &sender == &DrawingCanvas || &sender == &horizontalBackdrop ||
           &sender == &verticalBackdrop;
}

PointI ChengFengShuXingKuang1::ToCanvasPoint(const WindowControl& sender, int32_t x, int32_t y) const
{
    if (&sender == &DisplayCanvas || !IsCanvasChild(sender))
        return {x, y};
    // A backdrop lies elsewhere in the box than the list surface: its point is moved over.
    return {sender.GetControlLeft() + x - DisplayCanvas.GetControlLeft(),
            sender.GetControlTop() + y - DisplayCanvas.GetControlTop()};
}

int32_t ChengFengShuXingKuang1::VerticalBarAllowance() const
{
    if (VerticalBarShown == 0)
        return 0;
    return verticalBar.HasWindow() ? verticalBar.GetControlWidth() + 1 : 1;
}

void ChengFengShuXingKuang1::OnScrollBarPositionChanged(ChengFengGunDongTiao2& sender, int32_t position)
{
    if (Editing != 0) {
        FinishInPlaceEdit(InPlaceEditor);
        DisplayCanvas.SetControlFocus();
    }
    if (&sender == &verticalBar) {
        LayoutAndPaintTreeBox(ItemAtDisplayPosition(position));
        return;
    }
    if (&sender != &horizontalBar)
        return;
    if (position == horizontalBar.maximum) {
        // At the end the list's right edge meets the visible area's right edge.
        const int32_t v = VerticalBarAllowance();
        const int32_t left = DisplayCanvas.HasWindow() ? GetClientWidth() - DisplayCanvas.GetControlWidth() - v
                                                       : GetClientWidth() - v;
        DisplayCanvas.SetControlLeft(left);
        return;
    }
    DisplayCanvas.SetControlLeft((1 - position) * LetterHeight);
}

void ChengFengShuXingKuang1::OnScrollBarReleased(ChengFengGunDongTiao2& sender)
{
    if (&sender != &verticalBar)
        return;
    LayoutAndPaintTreeBox(-1);
    if (StickToEnd != 0) {
        StickToEnd = 0;
        verticalBar.SetScrollPosition(verticalBar.maximum);
    }
}

void ChengFengShuXingKuang1::OnCanvasWheel(int32_t delta)
{
    if (VerticalBarShown == 0)
        return;
    const int32_t notches = delta / 120;
    {
        std::lock_guard guard(verticalBar.positionLock);
        verticalBar.position -= notches;
    }
    verticalBar.RedrawScrollBar(0, 0);
}

void ChengFengShuXingKuang1::OnCanvasMouseMoved(WindowControl& sender, int32_t x, int32_t y, int32_t modifiers)
{
    const PointI point = ToCanvasPoint(sender, x, y);
    const int32_t boxX = DisplayCanvas.GetControlLeft() + point.x;
    const int32_t boxY = DisplayCanvas.GetControlTop() + point.y;
    hoverTracker.TrackMouseHover(*this, boxX, boxY);
    MouseMoved.Raise(*this, boxX, boxY, modifiers);
    HandleTreeBoxMouseMove(sender, point.x, point.y);
}

bool ChengFengShuXingKuang1::IsLeftButtonDown() const { return IsVirtualKeyDown(kVkLeftButton); }

void ChengFengShuXingKuang1::OnTreeBoxTimer(timer1& sender)
{
    if (&sender == &ResizeTimer) {
        if (IsLeftButtonDown())
            return;
        ResizeTimer.SetTimerInterval(0);
        LayoutAndPaintTreeBox(-1);
        return;
    }
    if (&sender != &EditTimer)
        return;
    EditTimer.SetTimerInterval(0);
    if (EditPending == 0)
        return;
    EditPending = 0;
    if (ClickedRow >= 0 && ClickedRow < int32_t(RowItems.size()))
        BeginInPlaceEdit(GetCurrentRow(), ClickedRow);
}

void ChengFengShuXingKuang1::OnFileDropped(ObjectBase& sender, int32_t count, int32_t index, const CWString& name)
{
    if (&sender != &fileDrop)
        return;
    if (index == 0)
        droppedFiles.clear();
    droppedFiles.push_back(name);
    if (index + 1 == count)
        DroppedFiles.Raise(*this, droppedFiles);
}

void ChengFengShuXingKuang1::FitSurfacesToHeight()
{
    if (!HasWindow() || GetClientWidth() == 0 || GetClientHeight() == 0)
        return;
    DrawingCanvas.SetControlHeight(GetClientHeight());
    DisplayCanvas.SetControlHeight(GetClientHeight());
}

void ChengFengShuXingKuang1::PrepareSurfacesAhead()
{
    if (!HasWindow() || WindowShown != 0 || GetClientWidth() == 0 || GetClientHeight() == 0)
        return;
    // The sizes the first pass gives them: FitSurfacesToHeight's height, PlaceSurfaces' width
    // (rows wider than the box get fresh memory then).
    for (painter* canvas : {&DrawingCanvas, &DisplayCanvas})
        canvas->PrepareSurfaceMemory(GetClientWidth(), GetClientHeight());
}

int32_t ChengFengShuXingKuang1::HandleTreeBoxResize()
{
    // A hidden box is fitted when it is shown.
    if (!HasWindow() || GetClientWidth() == 0 || GetClientHeight() == 0 || WindowShown == 0)
        return 0;
    FitSurfacesToHeight();
    if (!IsLeftButtonDown()) {
        LayoutAndPaintTreeBox(-1);
        return 0;
    }
    // A resize by dragging: repaint once the button is released.
    if (!ResizeTimer.IsTimerRunning())
        ResizeTimer.SetTimerInterval(kResizePollMs);
    return 0;
}

int32_t ChengFengShuXingKuang1::HandleTreeBoxLeftUp(int32_t y)
{
    if (EditPending == 0)
        return 0;
    ReleaseRow = DisplayRowAt(y);
    if (ReleaseRow == ClickedRow && ReleaseRow >= 0 && ReleaseRow < int32_t(RowItems.size()))
        EditTimer.SetTimerInterval(kEditDelayMs);
    else
        EditPending = 0;
    return 0;
}

int32_t ChengFengShuXingKuang1::DisplayRowAt(int32_t y) const
{
    const int32_t pitch = RowSpacing + RowHeight;
    return pitch > 0 ? (y - Margin) / pitch : -1;
}

template class Object<ChengFengShuXingKuang1, ZuJianBuJuQi>;
