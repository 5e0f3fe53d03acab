#pragma once
// ChengFengGunDongTiao2: the drawn scroll bar. Two square end buttons, a track and a thumb map
// the bar to positions 1..maximum; PositionChanged is raised by a painting whose position differs
// from the one last reported. Painting is asked for by RedrawScrollBar requests, which are
// queued: a request made while the bar paints (from a PositionChanged handler, or from messages
// its handlers dispatch) is painted after the current one, equal requests once. A request
// paints at once and dispatches no messages of its own.
//
// Threads: the bar, its input and its painting belong to the main thread. Owners may write the
// position from a worker under positionLock; a RedrawScrollBar from a worker is handed to the
// main thread. The bar must outlive the handlers bound to it; destroying it detaches its own
// bindings first.
//
// Press handling along the bar (g = x for a horizontal bar, y for a vertical one):
//   g < thickness                 first end button: position -= step, tracked until release
//   g > length - thickness        second end button: position += step, tracked until release
//   on the thumb                  thumb drag: the 30 ms timer follows the cursor
//   elsewhere on the track        the position under the cursor, at once

#include "framework/ui/container.h"
#include "framework/core/event_receiver.h"
#include "framework/core/mutex.h"
#include "framework/ui/painter.h"
#include "framework/ui/window_timer.h"

#include <cstdint>
#include <memory>

inline constexpr char16_t kScrollBarTip[] = u"单击空白处可以定位该位置，右击方框可以定位到开头或末尾";

// The parts of the bar that input and painting name (the active part field holds 0 to 3).
enum class ScrollBarPart : int32_t { None = 0, FirstButton = 1, SecondButton = 2, Thumb = 3, TrackBefore = 4, TrackAfter = 5 };

// Everything painting and hit-testing need, computed from the bar's measures alone.
struct ScrollBarGeometry {
    int32_t length = 0;    // pixels along the bar
    int32_t thickness = 0; // pixels across (the end buttons' side)
    int32_t maximum = 1;   // the highest position, at least 1
    int32_t position = 1;  // clamped to 1..maximum
    int32_t track = 0;     // length - (2 x thickness + 2)
    int32_t thumbLength = 0;
    int32_t thumbStart = 0; // pixels from the bar's start
    // (track - thumb) / (maximum - 1); 0 when the positions cannot be spread over the track
    // (maximum 1, or a track no longer than the thumb).
    double pixelsPerPosition = 0.0;

    bool operator==(const ScrollBarGeometry&) const = default;
};

// The geometry of a bar; a maximum below 1 counts as 1. minimumPixelsPerPosition is in pixels
// (already scaled); a total above the maximum sizes the thumb instead.
ScrollBarGeometry ComputeScrollBarGeometry(int32_t length, int32_t thickness, int32_t maximum, int32_t total,
                                           int32_t position, int32_t minimumPixelsPerPosition);
// The part under coordinate g along the bar.
ScrollBarPart ScrollBarPartAt(const ScrollBarGeometry& geometry, int32_t g);
// The position a press on the track at g selects (1..maximum); the current position when the
// geometry spreads no positions.
int32_t TrackClickPosition(const ScrollBarGeometry& geometry, int32_t g);
// The position a thumb drag reaches after moving `moved` pixels from where anchorPosition was.
int32_t DragPosition(const ScrollBarGeometry& geometry, int32_t anchorPosition, int32_t moved);
// Paints the whole bar onto canvas: background, both end buttons (activePart highlighted, drawn
// pressed when pressed), the thumb and its grip lines.
void PaintScrollBarFace(painter& canvas, const ScrollBarGeometry& geometry, bool vertical, int32_t activePart,
                        bool pressed);

class ChengFengGunDongTiao2 : public Object<ChengFengGunDongTiao2, ZuJianBuJuQi> {
public:
    static constexpr char kClassName[] = "ChengFengGunDongTiao2";

    // ---- Construction (ConstructScrollBar; a copy is CopyScrollBarProperties)
    ChengFengGunDongTiao2();
    ChengFengGunDongTiao2(const ChengFengGunDongTiao2& other);
    ChengFengGunDongTiao2& operator=(const ChengFengGunDongTiao2& other) = default;
    ~ChengFengGunDongTiao2() override;
    // Copies every field and child control of other (its event bindings stay its own).
    void CopyScrollBarProperties(const ChengFengGunDongTiao2& other);
    // Detaches the bar's own bindings for good (pending events are dropped) and destroys its
    // window; the object is then only waiting to be deleted.
    void DestroyScrollBar();

    // ---- Properties (owners set step, vertical, maximum, total and redrawEnabled directly)
    int32_t step = 1;
    int32_t vertical = 0; // set before the window is created
    int32_t maximum = 100;
    int32_t position = 1; // clamped to 1..maximum when painted
    int32_t lastReported = 0;
    int32_t dragPosition = 0;
    double pixelsPerPosition = 0.0;
    int32_t tracking = 0;
    int32_t anchor = 0;         // cursor screen coordinate along the bar at the press
    int32_t anchorPosition = 0; // position at the press
    int32_t thumbLength = 0;
    int32_t thumbStart = 0;
    int32_t activePart = 0; // ScrollBarPart 0..3
    int32_t thickness = 0;
    int32_t length = 0;
    int32_t lastCursor = 0;
    int32_t dragging = 0;
    HuChiSuoLei positionLock;
    int32_t minimumPixelsPerPosition = 5; // design pixels, scaled when used
    int32_t total = 0;
    ObjectArray<ByteBuffer> requestQueue; // 8-byte requests: active part, pressed flag
    int32_t busy = 0;
    HuChiSuoLei queueLock;
    int32_t redrawEnabled = 1;

    // ---- Events (sender first)
    EventBinding<ChengFengGunDongTiao2&, int> PositionChanged;          // new position
    EventBinding<ChengFengGunDongTiao2&, int, int, int> BarPressed;     // x, y, modifiers
    EventBinding<ChengFengGunDongTiao2&, int, int, int> BarReleased;    // x, y, modifiers
    EventBinding<ChengFengGunDongTiao2&> DragFinished;
    // The same moments as BarPressed and BarReleased, raised right after them, for owners that
    // know them by these names.
    EventBinding<ChengFengGunDongTiao2&, int, int, int> MousePressed;
    EventBinding<ChengFengGunDongTiao2&, int, int, int> MouseReleased;

    // ---- Actions
    // Under the position lock sets the position, then repaints.
    void SetScrollPosition(int32_t newPosition);
    void SetScrollTotal(int32_t newTotal);
    void SetScrollMaximum(int32_t newMaximum);
    // Length and thickness from the drawing canvas's window (0 and 0 without one).
    void MeasureScrollBar();
    // Asks for a painting; owners pass zeros (the third value is accepted and not used).
    void RedrawScrollBar(int32_t part = 0, int32_t pressed = 0, int32_t unused = 0);
    // The geometry the next painting would use.
    ScrollBarGeometry CurrentGeometry() const;

    // ---- Input (the canvases' events arrive here; tests call them directly)
    void HandleLeftButtonDown(int x, int y, int modifiers);
    void HandleLeftButtonUp(int x, int y, int modifiers);
    void HandleRightButtonDown(int x, int y);
    void HandleRightButtonUp();
    void HandleWheel(int delta);
    void HandleTrackingTick();

    // Child controls: the hidden drawing canvas, the tracking timer, the visible display canvas.
    painter drawingCanvas;
    timer1 trackingTimer;
    painter displayCanvas;

    static constexpr auto Fields()
    {
        using C = ChengFengGunDongTiao2;
        return std::tuple{CF_FIELD(C, step),           CF_FIELD(C, vertical),         CF_FIELD(C, maximum),
                          CF_FIELD(C, position),       CF_FIELD(C, lastReported),     CF_FIELD(C, dragPosition),
                          CF_FIELD(C, pixelsPerPosition), CF_FIELD(C, tracking),      CF_FIELD(C, anchor),
                          CF_FIELD(C, anchorPosition), CF_FIELD(C, thumbLength),      CF_FIELD(C, thumbStart),
                          CF_FIELD(C, activePart),     CF_FIELD(C, thickness),        CF_FIELD(C, length),
                          CF_FIELD(C, lastCursor),     CF_FIELD(C, dragging),         CF_FIELD(C, positionLock),
                          CF_FIELD(C, minimumPixelsPerPosition), CF_FIELD(C, total),  CF_FIELD(C, requestQueue),
                          CF_FIELD(C, busy),           CF_FIELD(C, queueLock),        CF_FIELD(C, redrawEnabled),
                          CF_FIELD(C, drawingCanvas),  CF_FIELD(C, trackingTimer),    CF_FIELD(C, displayCanvas)};
    }

protected:
    void CreateChildren() override;
    void BindEvents() override;
    void OnClientResized(int clientWidth, int clientHeight) override;

private:
    void DrainRequests();
    void PaintRequest(int32_t part, int32_t pressed);
    void StartTracking();
    int32_t CoordinateAlong(int x, int y) const { return vertical ? y : x; }
    int32_t CursorAlong() const;
    void SetPositionLocked(int32_t newPosition);

    EventReceiverRef receiver;
};
extern template class Object<ChengFengGunDongTiao2, ZuJianBuJuQi>;

// Allocates and constructs a scroll bar owned by the caller.
std::unique_ptr<ChengFengGunDongTiao2> NewScrollBar();
