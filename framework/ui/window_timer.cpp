/*
 * Runs the Qt timers behind timer1. TimerHolder owns one QTimer and, when it lets go, stops it and
 * defers its deletion, so a tick handler may replace or drop the very timer that is running. Every
 * Start of a timer1 builds a new QTimer and hands it to the holder, which disposes of the old one.
 * A tick finds its timer1 through the shared self pointer, which the move constructor points at
 * the new object and the destructor clears.
 */
#include "framework/ui/window_timer.h"

#include <QCoreApplication>
#include <QTimer>

void TimerHolder::Deleter::operator()(QTimer* timer) const
{
    // The timer may be the one whose tick is running now.
    timer->stop();
    timer->deleteLater();
}

TimerHolder::~TimerHolder() = default;

void TimerHolder::Reset(QTimer* next) { timer.reset(next); }

bool TimerHolder::StartRepeating(int milliseconds, std::function<void()> tick)
{
    // Clearing first means a failed start leaves the holder empty and the previous timer stopped.
    Reset(nullptr);
    if (QCoreApplication::instance() == nullptr)
        return false;
    auto* next = new QTimer();
    next->setTimerType(Qt::PreciseTimer);
    // Using the timer as the connection context means deleting the timer also disconnects tick.
    QObject::connect(next, &QTimer::timeout, next, std::move(tick));
    next->start(milliseconds);
    Reset(next);
    return true;
}

timer1::timer1() { SetTabStop(false); }

// Only the interval is copied; the TimerHolder copy constructor yields an empty holder and self
// gets a fresh pointer, so the copy starts stopped.
timer1::timer1(const timer1& other) : Object<timer1, WindowControl>(other), interval(other.interval) {}

timer1::timer1(timer1&& other) noexcept
    : Object<timer1, WindowControl>(std::move(other)), interval(other.interval), timer(std::move(other.timer)),
      self(std::move(other.self))
{
    // Ticks already bound to the moved-from timer now reach this object; the source gets its own
    // self, so its destructor clears only that one.
    if (self)
        *self = this;
    other.self = std::make_shared<timer1*>(&other);
}

timer1& timer1::operator=(const timer1& other)
{
    if (this != &other) {
        WindowControl::operator=(other);
        interval = other.interval;
    }
    return *this;
}

timer1::~timer1()
{
    *self = nullptr;
    timer.Reset(nullptr);
}

bool timer1::MayRun() const { return HasWindow(); }

bool timer1::IsTimerRunning() const { return timer.Get() != nullptr && timer.Get()->isActive(); }

void timer1::SetTimerInterval(int milliseconds)
{
    interval = milliseconds;
    // An interval of 500 with a window restarts the timer, so the next tick comes 500 ms from now;
    // 0 or no window stops it.
    if (interval <= 0 || !MayRun())
        Stop();
    else
        Start();
}

void timer1::Start()
{
    auto* next = new QTimer();
    next->setTimerType(Qt::PreciseTimer);
    // A weak reference, so a tick that fires after the object is destroyed finds nullptr and
    // raises nothing.
    std::weak_ptr<timer1*> target = self;
    QObject::connect(next, &QTimer::timeout, next, [target] {
        const std::shared_ptr<timer1*> current = target.lock();
        if (current && *current)
            (*current)->TimerElapsed.Raise(**current);
    });
    next->start(interval);
    timer.Reset(next);
}

void timer1::Stop() { timer.Reset(nullptr); }

void timer1::OnWindowCreated()
{
    // An interval set before the window existed takes effect here.
    if (interval > 0)
        Start();
}

void timer1::OnWindowDetached() { Stop(); }

template class Object<timer1, WindowControl>;
