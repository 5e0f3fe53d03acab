/*
 * Draws and drives ChengFengGunDongTiao2, a scroll bar painted on its own canvases. Free functions
 * turn length, thickness, maximum, total and position into a ScrollBarGeometry (track, thumb size
 * and start, pixels per position), hit-test a coordinate along the bar, and map clicks and drags
 * back to positions from 1 to maximum. The control turns mouse, wheel and timer input into a new
 * position under positionLock, then asks for a redraw. RedrawScrollBar sends requests made off the
 * main thread to it and queues the rest, and DrainRequests paints them one at a time. Each paint
 * stores the thumb's placement, which later hit-tests use, and raises PositionChanged when the
 * clamped position differs from the last one reported.
 */
#include "components/scroll_bar.h"

#include "components/component_helpers.h"
#include "framework/ui/input_state.h"
#include "framework/ui/notice_window.h"
#include "framework/system/process.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace {
constexpr ColorRef kBarBackground = 0xECECEC;
constexpr ColorRef kBarFill = 0xEEF5FF;
constexpr ColorRef kActivePen = 0x8050FF;
constexpr ColorRef kIdlePen = 0xB99D7F;
constexpr int kCornerEllipse = 5;
constexpr int kTrackingIntervalMs = 30;

// Saturates instead of wrapping, so sums such as position plus step stop at the int32 limits.
int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Clamping in double limits fractional or huge results before the conversion; callers pass
// geometry.maximum, which is at least 1.
int32_t ClampPosition(double position, int32_t maximum)
{
    return static_cast<int32_t>(std::clamp(position, 1.0, static_cast<double>(maximum)));
}

// When total exceeds maximum, the thumb is track/total * (total - maximum); otherwise it is the
// track less minimumPixels per position, and never less than thickness. For track 100 and maximum
// 10, total 50 gives 100/50*40 = 80, and total 5 with minimumPixels 4 gives 100 - 40 = 60. The
// division only runs when total exceeds a maximum of at least 1, so total is never 0 there.
int32_t ThumbLengthFor(int32_t track, int32_t thickness, int32_t maximum, int32_t total, int32_t minimumPixels)
{
    int64_t thumb = 0;
    if (total > maximum)
        thumb = static_cast<int64_t>(static_cast<double>(track) / total * (int64_t(total) - maximum));
    else
        thumb = int64_t(track) - int64_t(maximum) * minimumPixels;
    return ClampToInt32(std::max<int64_t>(thumb, thickness));
}

// A square of the bar (horizontal: along x) as left, top, right, bottom, shrunk by inset.
JuXingLei SquareAlong(int32_t start, int32_t side, bool vertical, int32_t inset)
{
    // Along the bar the square spans start to start+side, and across it 0 to side, each side moved
    // inward by inset.
    if (vertical)
        return JuXingLei(inset, start + inset, side - inset, start + side - inset);
    return JuXingLei(start + inset, inset, start + side - inset, side - inset);
}

void DrawButtonSquare(painter& canvas, const JuXingLei& square)
{
    canvas.DrawRectangle(square.left, square.top, square.right, square.bottom);
    canvas.DrawRoundRectangle(square.left, square.top, square.right, square.bottom, kCornerEllipse, kCornerEllipse);
}

void PaintEndButton(painter& canvas, const ScrollBarGeometry& geometry, bool vertical, int32_t button, bool active,
                    bool pressed)
{
    const int32_t side = geometry.thickness;
    // Button 1 sits at the start of the bar, and any other value at the far end.
    const int32_t start = button == 1 ? 0 : geometry.length - side;
    canvas.SetPen(painter::kPenSolid, 1, active ? kActivePen : kIdlePen);
    DrawButtonSquare(canvas, SquareAlong(start, side, vertical, 0));
    if (active && pressed) {
        // A pressed active button gets nested outlines at insets of side/8, side/4 and side/2.66,
        // otherwise a single one at side/5.33; side 16 gives insets 2, 4, 6, or 3.
        for (const int32_t inset : {side / 8, side / 4, static_cast<int32_t>(side / 2.66)})
            DrawButtonSquare(canvas, SquareAlong(start, side, vertical, inset));
    } else {
        DrawButtonSquare(canvas, SquareAlong(start, side, vertical, static_cast<int32_t>(side / 5.33)));
    }
}

void PaintThumb(painter& canvas, const ScrollBarGeometry& geometry, bool vertical, bool active)
{
    canvas.SetPen(painter::kPenSolid, 1, active ? kActivePen : kIdlePen);
    const int32_t start = geometry.thumbStart;
    const int32_t end = geometry.thumbStart + geometry.thumbLength;
    const int32_t side = geometry.thickness;
    if (vertical)
        canvas.DrawRoundRectangle(0, start, side, end, kCornerEllipse, kCornerEllipse);
    else
        canvas.DrawRoundRectangle(start, 0, end, side, kCornerEllipse, kCornerEllipse);
    // Grip lines cross the thumb around its centre: five lines two pixels apart when the thumb is
    // longer than 10, else two adjacent ones.
    const int32_t centre = geometry.thumbStart + geometry.thumbLength / 2;
    static constexpr int32_t kLongGrip[] = {-4, -2, 0, 2, 4};
    static constexpr int32_t kShortGrip[] = {-1, 0};
    const auto drawGrips = [&](const auto& offsets) {
        for (const int32_t offset : offsets) {
            const int32_t at = centre + offset;
            if (vertical)
                canvas.DrawLine(0, at, side, at);
            else
                canvas.DrawLine(at, 0, at, side);
        }
    };
    if (geometry.thumbLength > 10)
        drawGrips(kLongGrip);
    else
        drawGrips(kShortGrip);
}

// Eight bytes, part then pressed, in native byte order. Equal bytes mean an equal request, which
// DrainRequests relies on to merge duplicates.
ByteBuffer MakeRequest(int32_t part, int32_t pressed)
{
    ByteBuffer request(8);
    std::memcpy(request.data(), &part, 4);
    std::memcpy(request.data() + 4, &pressed, 4);
    return request;
}

void ReadRequest(const ByteBuffer& request, int32_t& part, int32_t& pressed)
{
    std::memcpy(&part, request.data(), 4);
    std::memcpy(&pressed, request.data() + 4, 4);
}
} // namespace

ScrollBarGeometry ComputeScrollBarGeometry(int32_t length, int32_t thickness, int32_t maximum, int32_t total,
                                           int32_t position, int32_t minimumPixelsPerPosition)
{
    ScrollBarGeometry g;
    g.length = length;
    g.thickness = thickness;
    g.maximum = std::max(maximum, 1);
    // The track is the bar less both end buttons and one pixel beside each; length 200 and
    // thickness 16 give 166.
    g.track = ClampToInt32(int64_t(length) - (2 * int64_t(thickness) + 2));
    g.thumbLength = ThumbLengthFor(g.track, thickness, g.maximum, total, minimumPixelsPerPosition);
    // Positions are spread over what the track has beyond the thumb; with nothing to spread over
    // (a single position, or a bar too short for its thumb) every position sits at the start.
    if (g.maximum > 1 && g.track > g.thumbLength)
        g.pixelsPerPosition = double(g.track - g.thumbLength) / double(g.maximum - 1);
    g.position = std::clamp(position, 1, g.maximum);
    // The thumb starts one pixel past the first button and moves pixelsPerPosition per position.
    // Track 166, thumb 66 and maximum 11 give 10 pixels per position, so position 3 starts at
    // round(2*10)+16+1 = 37.
    g.thumbStart = ClampToInt32(std::lround((g.position - 1) * g.pixelsPerPosition) + int64_t(thickness) + 1);
    return g;
}

// Tested in order, so the end buttons take precedence over the thumb, and the thumb includes its
// last pixel; None is never returned.
ScrollBarPart ScrollBarPartAt(const ScrollBarGeometry& geometry, int32_t g)
{
    if (g < geometry.thickness)
        return ScrollBarPart::FirstButton;
    if (g > geometry.length - geometry.thickness)
        return ScrollBarPart::SecondButton;
    if (g < geometry.thumbStart)
        return ScrollBarPart::TrackBefore;
    if (g <= geometry.thumbStart + geometry.thumbLength)
        return ScrollBarPart::Thumb;
    return ScrollBarPart::TrackAfter;
}

// Picks the position whose thumb start lies under the click: the offset past the first button,
// less the thumb length when the click is after the thumb, divided by pixels per position and
// rounded up. With thickness 16 and 10 pixels per position, a click at 60 before the thumb gives
// ceil((44-1)/10) = 5. With no spread the position stays.
int32_t TrackClickPosition(const ScrollBarGeometry& geometry, int32_t g)
{
    if (geometry.pixelsPerPosition <= 0.0)
        return geometry.position;
    double m = double(g) - geometry.thickness;
    if (ScrollBarPartAt(geometry, g) == ScrollBarPart::TrackAfter)
        m -= geometry.thumbLength;
    return ClampPosition(std::ceil((m - 1) / geometry.pixelsPerPosition), geometry.maximum);
}

// Each started span of pixelsPerPosition pixels counts as a whole position: moving 25 pixels
// forward from position 4 at 10 pixels per position gives ceil(2.5) = 3 steps, that is position 7.
// A movement of 0 gives 0 steps.
int32_t DragPosition(const ScrollBarGeometry& geometry, int32_t anchorPosition, int32_t moved)
{
    if (geometry.pixelsPerPosition <= 0.0)
        return ClampPosition(anchorPosition, geometry.maximum);
    const double steps = std::ceil(std::abs(double(moved)) / geometry.pixelsPerPosition);
    return ClampPosition(moved >= 1 ? anchorPosition + steps : anchorPosition - steps, geometry.maximum);
}

// Clears to the background, then paints both end buttons and the thumb with the fill brush;
// activePart 1 or 2 highlights that button, and a value matching ScrollBarPart::Thumb highlights
// the thumb.
void PaintScrollBarFace(painter& canvas, const ScrollBarGeometry& geometry, bool vertical, int32_t activePart,
                        bool pressed)
{
    canvas.SetBackgroundColour(kBarBackground);
    canvas.ClearPainter();
    canvas.SetBrushColour(kBarFill);
    for (const int32_t button : {1, 2})
        PaintEndButton(canvas, geometry, vertical, button, activePart == button, pressed);
    PaintThumb(canvas, geometry, vertical, activePart == int32_t(ScrollBarPart::Thumb));
}

// ---- The control

ChengFengGunDongTiao2::ChengFengGunDongTiao2() { MeasureScrollBar(); }

ChengFengGunDongTiao2::ChengFengGunDongTiao2(const ChengFengGunDongTiao2& other) = default;

// The bindings made in BindEvents go through receiver, which is detached here.
ChengFengGunDongTiao2::~ChengFengGunDongTiao2() { receiver.Detach(); }

void ChengFengGunDongTiao2::CopyScrollBarProperties(const ChengFengGunDongTiao2& other) { AssignObject(other); }

// Also stops the tracking timer and empties the queue; DrainRequests checks for that emptied queue
// after each paint.
void ChengFengGunDongTiao2::DestroyScrollBar()
{
    receiver.Detach();
    trackingTimer.SetTimerInterval(0);
    DestroyControlWindow();
    std::lock_guard guard(queueLock);
    requestQueue.clear();
}

std::unique_ptr<ChengFengGunDongTiao2> NewScrollBar() { return std::make_unique<ChengFengGunDongTiao2>(); }

void ChengFengGunDongTiao2::CreateChildren()
{
    // drawingCanvas stays hidden and is painted off screen; PaintRequest copies its picture onto
    // displayCanvas.
    drawingCanvas.SetControlVisible(false);
    AddChildControl(drawingCanvas, 0, 0, 0, 0);
    AddChildControl(trackingTimer, 0, 0, 0, 0);
    AddChildControl(displayCanvas, 0, 0, 0, 0);
    drawingCanvas.SetControlTip(kScrollBarTip);
    displayCanvas.SetControlTip(kScrollBarTip);
    SetTooltipStyle(0x008000, ScaleByDpi(3));
}

void ChengFengGunDongTiao2::BindEvents()
{
    // Both canvases get the same handlers, so input works whichever of them is under the pointer.
    for (painter* canvas : {&drawingCanvas, &displayCanvas}) {
        BindThrough(canvas->LeftButtonDown, receiver,
                    [this](WindowControl&, int x, int y, int modifiers) { HandleLeftButtonDown(x, y, modifiers); });
        BindThrough(canvas->LeftButtonUp, receiver,
                    [this](WindowControl&, int x, int y, int modifiers) { HandleLeftButtonUp(x, y, modifiers); });
        BindThrough(canvas->RightButtonDown, receiver,
                    [this](WindowControl&, int x, int y, int) { HandleRightButtonDown(x, y); });
        BindThrough(canvas->RightButtonUp, receiver, [this](WindowControl&, int, int, int) { HandleRightButtonUp(); });
        BindThrough(canvas->MouseWheelTurned, receiver,
                    [this](WindowControl&, int delta, int, int, int) { HandleWheel(delta); });
    }
    BindThrough(trackingTimer.TimerElapsed, receiver, [this](timer1&) { HandleTrackingTick(); });
}

void ChengFengGunDongTiao2::OnClientResized(int clientWidth, int clientHeight)
{
    ZuJianBuJuQi::OnClientResized(clientWidth, clientHeight);
    // A zero or negative size is ignored, and the canvases and measurements keep their last
    // values.
    if (clientWidth <= 0 || clientHeight <= 0)
        return;
    drawingCanvas.MoveControl(0, 0, clientWidth, clientHeight);
    displayCanvas.MoveControl(0, 0, clientWidth, clientHeight);
    // Measuring must follow the move, since MeasureScrollBar reads drawingCanvas's new size.
    MeasureScrollBar();
    RedrawScrollBar(0, 0);
}

// ---- Actions

void ChengFengGunDongTiao2::SetPositionLocked(int32_t newPosition)
{
    // position is written under positionLock because PaintRequest reads and clamps it under the
    // same lock, and RedrawScrollBar allows callers off the main thread.
    std::lock_guard guard(positionLock);
    position = newPosition;
}

void ChengFengGunDongTiao2::SetScrollPosition(int32_t newPosition)
{
    SetPositionLocked(newPosition);
    RedrawScrollBar(0, 0);
}

void ChengFengGunDongTiao2::SetScrollTotal(int32_t newTotal)
{
    // An unchanged total or maximum skips the redraw; SetScrollPosition redraws every time.
    if (total == newTotal)
        return;
    total = newTotal;
    RedrawScrollBar(0, 0);
}

void ChengFengGunDongTiao2::SetScrollMaximum(int32_t newMaximum)
{
    if (maximum == newMaximum)
        return;
    maximum = newMaximum;
    RedrawScrollBar(0, 0);
}

void ChengFengGunDongTiao2::MeasureScrollBar()
{
    // Without a window yet, length and thickness are 0, as they are when the constructor runs.
    const bool measured = drawingCanvas.HasWindow();
    const int32_t width = measured ? drawingCanvas.GetControlWidth() : 0;
    const int32_t height = measured ? drawingCanvas.GetControlHeight() : 0;
    length = vertical ? height : width;
    thickness = vertical ? width : height;
}

ScrollBarGeometry ChengFengGunDongTiao2::CurrentGeometry() const
{
    // The minimum pixels per position is scaled by the DPI factor and truncated.
    return ComputeScrollBarGeometry(length, thickness, maximum, total, position,
                                    static_cast<int32_t>(minimumPixelsPerPosition * GetCachedDpiScale()));
}

void ChengFengGunDongTiao2::RedrawScrollBar(int32_t part, int32_t pressed, int32_t)
{
    // With redrawing off, a request is dropped, not queued for later.
    if (redrawEnabled == 0)
        return;
    // Before the main thread is known there is no other thread to hand the painting to.
    if (!IsMainThread() && MainThreadId != std::thread::id()) {
        // Painting and the events it raises belong to the main thread.
        PostToMainThread([bar = WeakControlRef(*this), part, pressed] {
            if (auto* target = dynamic_cast<ChengFengGunDongTiao2*>(bar.Get()))
                target->RedrawScrollBar(part, pressed);
        });
        return;
    }
    // The picture is painted here and now; the display canvas shows it with the next paint of
    // the window. Nothing else is dispatched: a redraw comes in the middle of its caller's work
    // (a list being refilled, a search), where a click or a key must not run.
    {
        std::lock_guard guard(queueLock);
        requestQueue.push_back(MakeRequest(part, pressed));
        // busy marks a DrainRequests loop in progress. A request made while painting, for example
        // by a PositionChanged handler, is only queued and painted by that loop, so painting never
        // recurses.
        if (busy != 0)
            return; // the painting under way takes it next
        busy = 1;
    }
    DrainRequests();
}

void ChengFengGunDongTiao2::DrainRequests()
{
    // The queue lock is held only to change the queue, never while a request paints: painting
    // raises PositionChanged, whose handlers take their owners' locks and may ask for a redraw.
    for (;;) {
        ByteBuffer request;
        {
            std::lock_guard guard(queueLock);
            if (requestQueue.empty()) {
                busy = 0;
                return;
            }
            request = requestQueue.front();
            // Later copies equal to the taken request are dropped, since they would paint the same
            // picture. The taken request stays at the front while it paints, so an equal one
            // queued meanwhile is kept and painted afterwards.
            requestQueue.erase(std::remove(requestQueue.begin() + 1, requestQueue.end(), request), requestQueue.end());
        }
        int32_t part = 0, pressed = 0;
        ReadRequest(request, part, pressed);
        PaintRequest(part, pressed);
        std::lock_guard guard(queueLock);
        // A handler may have emptied the queue (the bar destroyed) while the request painted.
        if (!requestQueue.empty() && requestQueue.front() == request)
            requestQueue.erase(requestQueue.begin());
    }
}

void ChengFengGunDongTiao2::PaintRequest(int32_t part, int32_t pressed)
{
    ScrollBarGeometry geometry;
    {
        std::lock_guard guard(positionLock);
        geometry = CurrentGeometry();
        // The clamped position is written back, so an out-of-range position becomes 1..maximum at
        // the next paint. The thumb values stored after this are the ones hit-testing uses.
        position = geometry.position;
    }
    pixelsPerPosition = geometry.pixelsPerPosition;
    thumbLength = geometry.thumbLength;
    thumbStart = geometry.thumbStart;
    PaintScrollBarFace(drawingCanvas, geometry, vertical != 0, part, pressed != 0);
    drawingCanvas.CopyPainterImage(displayCanvas);
    // PositionChanged is raised only once the new picture is on displayCanvas, and only for a
    // position different from the last one reported.
    if (geometry.position != lastReported) {
        lastReported = geometry.position;
        PositionChanged.Raise(*this, geometry.position);
    }
}

// ---- Input

int32_t ChengFengGunDongTiao2::CursorAlong() const
{
    const PointI cursor = GetCursorScreenPosition();
    return vertical ? cursor.y : cursor.x;
}

void ChengFengGunDongTiao2::StartTracking()
{
    // A drag is measured from the cursor's screen coordinate at the press and from the position at
    // that moment. The timer polls every kTrackingIntervalMs until the left button is up.
    anchor = CursorAlong();
    anchorPosition = position;
    tracking = 1;
    trackingTimer.SetTimerInterval(kTrackingIntervalMs);
}

void ChengFengGunDongTiao2::HandleLeftButtonDown(int x, int y, int modifiers)
{
    // Hit-testing uses the thumb as it was last painted, the thing the user sees.
    ScrollBarGeometry painted = CurrentGeometry();
    painted.thumbLength = thumbLength;
    painted.thumbStart = thumbStart;
    painted.pixelsPerPosition = pixelsPerPosition;
    const int32_t g = CoordinateAlong(x, y);
    switch (ScrollBarPartAt(painted, g)) {
    case ScrollBarPart::FirstButton:
    case ScrollBarPart::SecondButton: {
        const bool first = ScrollBarPartAt(painted, g) == ScrollBarPart::FirstButton;
        activePart = first ? 1 : 2;
        // A button click steps at once by step, saturating; the clamp to 1..maximum happens when
        // painting.
        SetPositionLocked(ClampToInt32(int64_t(position) + (first ? -int64_t(step) : int64_t(step))));
        RedrawScrollBar(activePart, 1);
        StartTracking();
        break;
    }
    case ScrollBarPart::Thumb:
        activePart = 3;
        dragging = 1;
        StartTracking();
        break;
    case ScrollBarPart::TrackBefore:
    case ScrollBarPart::TrackAfter:
    case ScrollBarPart::None:
        activePart = 0;
        // A track click jumps to the position computed from the painted thumb.
        SetPositionLocked(TrackClickPosition(painted, g));
        RedrawScrollBar(0, 0);
        break;
    }
    // Raised after the position is set and the redraw requested, whatever part was hit.
    BarPressed.Raise(*this, x, y, modifiers);
    MousePressed.Raise(*this, x, y, modifiers);
}

void ChengFengGunDongTiao2::HandleLeftButtonUp(int x, int y, int modifiers)
{
    BarReleased.Raise(*this, x, y, modifiers);
    MouseReleased.Raise(*this, x, y, modifiers);
}

void ChengFengGunDongTiao2::HandleRightButtonDown(int x, int y)
{
    const int32_t g = CoordinateAlong(x, y);
    // A right click on the first button jumps to 1, and on the second to maximum. Elsewhere
    // activePart keeps its previous value and only a redraw follows.
    if (g < thickness) {
        activePart = 1;
        SetPositionLocked(1);
    } else if (g > length - thickness) {
        activePart = 2;
        SetPositionLocked(maximum);
    }
    RedrawScrollBar(activePart, 1);
}

void ChengFengGunDongTiao2::HandleRightButtonUp()
{
    activePart = 0;
    RedrawScrollBar(0, 0);
}

void ChengFengGunDongTiao2::HandleWheel(int delta)
{
    // Each full 120 of delta is one notch, and a smaller remainder is ignored; a positive delta
    // lowers the position.
    const int notches = delta / 120;
    {
        std::lock_guard guard(positionLock);
        position = ClampToInt32(int64_t(position) - notches);
    }
    RedrawScrollBar(0, 0);
}

void ChengFengGunDongTiao2::HandleTrackingTick()
{
    // Once the left button is up, the timer stops, any press ends, and DragFinished is raised only
    // if the thumb was being dragged.
    if (!IsVirtualKeyDown(kVkLeftButton)) {
        trackingTimer.SetTimerInterval(0);
        tracking = 0;
        const bool wasDragging = dragging != 0;
        dragging = 0;
        activePart = 0;
        RedrawScrollBar(0, 0);
        if (wasDragging)
            DragFinished.Raise(*this);
        return;
    }
    // Only a thumb drag follows the cursor; a held end button does nothing further here.
    if (tracking == 0 || activePart != 3)
        return;
    lastCursor = CursorAlong();
    ScrollBarGeometry painted = CurrentGeometry();
    // Only pixelsPerPosition comes from the last paint. The drag is counted from the anchor each
    // tick, not step by step, so rounding never accumulates.
    painted.pixelsPerPosition = pixelsPerPosition;
    dragPosition = DragPosition(painted, anchorPosition, lastCursor - anchor);
    // A redraw is requested only when the drag lands on a new position.
    if (dragPosition != position) {
        SetPositionLocked(dragPosition);
        RedrawScrollBar(3, 1);
    }
}

template class Object<ChengFengGunDongTiao2, ZuJianBuJuQi>;
