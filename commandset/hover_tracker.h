#pragma once
// ChengFengYiRuYiChuShiJianLei: mouse enter/leave detection for the components of a window.
// Owners feed it their components' mouse moves (TrackMouseHover); it raises ComponentEntered
// when the cursor comes onto a watched component and ComponentLeft once the cursor has left it,
// also where no mouse move arrives: the component's window reports the pointer's leaving (outside
// it, or onto a window above it), is hidden, goes away, or moves from under the resting pointer.
// Moving straight from one watched component to another raises ComponentLeft for the old one
// first. Nothing runs while the pointer rests: the poll timer of 50 ms runs only while the
// cursor is outside the window but inside the extra width or height beyond it.
//
// The tracked component is held weakly and its position is read afresh at every check, so a
// component that moves, loses its window or is destroyed while tracked ends the tracking
// (ComponentLeft then carries nullptr for a destroyed component). Main thread only.

#include "commandset/thread_timer.h"
#include "framework/core/event_receiver.h"
#include "framework/ui/pointer_watch.h"
#include "framework/ui/window_control.h"

#include <cstdint>

class ChengFengYiRuYiChuShiJianLei : public Object<ChengFengYiRuYiChuShiJianLei> {
public:
    static constexpr char kClassName[] = "ChengFengYiRuYiChuShiJianLei";

    ChengFengYiRuYiChuShiJianLei() = default;
    ChengFengYiRuYiChuShiJianLei(const ChengFengYiRuYiChuShiJianLei&) = default;
    ChengFengYiRuYiChuShiJianLei& operator=(const ChengFengYiRuYiChuShiJianLei&) = default;
    // Detaches first: a tick on its way no longer reaches the tracker; no ComponentLeft is raised.
    ~ChengFengYiRuYiChuShiJianLei() override;

    // From a mouse-move handler: (x, y) in component's coordinates. 1 when this call made the
    // component the tracked one (after ComponentEntered), 0 otherwise. source is not used.
    int32_t TrackMouseHover(WindowControl& component, int32_t x, int32_t y, WindowControl* source = nullptr);
    // 0 when (x, y) lies inside the component's window (plus the extra width and height), else 1.
    int32_t IsPointInComponent(int32_t x, int32_t y, const WindowControl& component) const;
    // The poll timer's tick; ticks of other timers are ignored.
    void PollHoverLeave(ChengFengShiZhongLei& sender);
    // Raises ComponentLeft and returns the handler's result (0 when unbound).
    int64_t FireHoverLeave(WindowControl* component, WindowControl* componentAgain, int32_t extra);
    WindowControl* GetTrackedComponent() const { return trackedComponent.Get(); }
    bool IsTracking() const { return hovering != 0; }
    bool IsPolling() const { return pollTimer.IsTimerRunning(); }

    // (sender, component, component again, extra value)
    EventBinding<ChengFengYiRuYiChuShiJianLei&, WindowControl*, WindowControl*, int32_t> ComponentLeft;
    EventBinding<ChengFengYiRuYiChuShiJianLei&, WindowControl*, WindowControl*, int32_t> ComponentEntered;

    int32_t entryX = 0;
    int32_t entryY = 0;
    int32_t entryCursorX = 0;
    int32_t entryCursorY = 0;
    ChengFengShiZhongLei pollTimer;
    int32_t extraValue = 0;
    int32_t extraHeight = 0;
    int32_t extraWidth = 0;
    int32_t hovering = 0;
    int32_t componentLeft = 0;
    int32_t componentTop = 0;

    static constexpr auto Fields()
    {
        using C = ChengFengYiRuYiChuShiJianLei;
        return std::tuple{CF_FIELD(C, entryX),     CF_FIELD(C, entryY),      CF_FIELD(C, entryCursorX),
                          CF_FIELD(C, entryCursorY), CF_FIELD(C, pollTimer), CF_FIELD(C, extraValue),
                          CF_FIELD(C, extraHeight), CF_FIELD(C, extraWidth), CF_FIELD(C, hovering),
                          CF_FIELD(C, componentLeft), CF_FIELD(C, componentTop)};
    }

private:
    // Set once this object has bound its own poll timer (a copy binds its own).
    struct PollBinding {
        bool bound = false;
        PollBinding() = default;
        PollBinding(const PollBinding&) {}
        PollBinding& operator=(const PollBinding&) { return *this; }
    };
    void EnsurePollBound();
    void RememberEntry(WindowControl& component, int32_t x, int32_t y);
    // After the tracked component's window reported what may end the hover (see PointerLeaveWatch).
    void CheckHoverLeave(bool leftWindow);
    // Where the cursor is, in the tracked component's coordinates as it lies now.
    PointI CursorInComponent(const WindowControl& component) const;
    void Leave();

    WeakControlRef trackedComponent;
    EventReceiverRef receiver;
    PollBinding pollBinding;
    PointerLeaveWatch leaveWatch;
};
extern template class Object<ChengFengYiRuYiChuShiJianLei>;
