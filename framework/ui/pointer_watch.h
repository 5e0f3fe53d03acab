#pragma once
// PointerLeaveWatch: tells its owner, through the event loop, when the pointer may no longer be
// over a control. With `left` true: the control's window reported that the pointer left it (for
// a place outside it and every window inside it, or for a window above it) and no return came
// before the call, or the window was hidden or went away. With `left` false: the window was moved
// or resized under a resting pointer, and where the pointer is decides. Nothing runs while the
// pointer rests, and nothing after Stop. One control at a time; main thread only. A copy watches
// nothing.

#include <functional>
#include <memory>

class WindowControl;

class PointerLeaveWatch {
public:
    PointerLeaveWatch();
    ~PointerLeaveWatch();
    PointerLeaveWatch(const PointerLeaveWatch&) : PointerLeaveWatch() {}
    PointerLeaveWatch& operator=(const PointerLeaveWatch&)
    {
        Stop();
        return *this;
    }

    // Watches the control's window in place of any earlier watch; a control without a window is
    // not watched.
    void Watch(const WindowControl& control, std::function<void(bool left)> changed);
    void Stop();
    bool IsWatching() const;

private:
    class Filter;
    std::unique_ptr<Filter> filter;
};
