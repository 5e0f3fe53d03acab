#pragma once
// timer1: a window timer. Its interval is in milliseconds; 0 or below stops it, any other value
// (re)starts it, so the next tick comes one full interval later. Like any window timer it
// ticks only while it has a window: placed in a container (AddChildControl), from the creation
// of the container's window to its destruction; an interval set before is kept for then. Ticks
// raise TimerElapsed on the main thread; a handler may stop, restart or destroy its timer.
// A copy starts stopped.

#include "framework/ui/window_control.h"

#include <functional>
#include <memory>

class QTimer;

class TimerHolder {
public:
    TimerHolder() = default;
    TimerHolder(const TimerHolder&) {}
    TimerHolder& operator=(const TimerHolder&) { return *this; }
    TimerHolder(TimerHolder&& other) noexcept = default;
    TimerHolder& operator=(TimerHolder&& other) noexcept = default;
    ~TimerHolder();
    QTimer* Get() const { return timer.get(); }
    void Reset(QTimer* next);
    // Replaces the held timer by a precise repeating one of the calling thread's event loop,
    // which calls tick every interval. False, with the holder empty, when there is no application
    // object whose event loop could run it.
    bool StartRepeating(int milliseconds, std::function<void()> tick);
    bool operator==(const TimerHolder&) const { return true; }

private:
    struct Deleter {
        void operator()(QTimer* timer) const;
    };
    std::unique_ptr<QTimer, Deleter> timer;
};

class timer1 : public Object<timer1, WindowControl> {
public:
    static constexpr char kClassName[] = "timer1";

    timer1();
    timer1(const timer1& other);
    timer1(timer1&& other) noexcept;
    timer1& operator=(const timer1& other);
    ~timer1() override;

    int GetTimerInterval() const { return interval; }
    void SetTimerInterval(int milliseconds);
    bool IsTimerRunning() const;

    EventBinding<timer1&> TimerElapsed;

    static constexpr auto Fields() { return std::tuple{CF_FIELD(timer1, interval)}; }

protected:
    QWidget* MakeWidget(QWidget*) override { return nullptr; }
    void OnWindowCreated() override;
    void OnWindowDetached() override;

private:
    bool MayRun() const;
    void Start();
    void Stop();

    int interval = 0;
    TimerHolder timer;
    // Lets a tick find this object after a move; a copy gets its own.
    std::shared_ptr<timer1*> self = std::make_shared<timer1*>(this);
};
extern template class Object<timer1, WindowControl>;
