#pragma once
// ChengFengShiZhongLei: a thread timer. Its interval is in milliseconds; below 1 it stops. Ticks
// come through the event loop of the thread that started it (a thread without one never ticks)
// and raise TimerTicked there. A process-wide registry maps each running timer's id to its
// object; a tick whose id is no longer registered is dropped, and no lock is held while a
// handler runs, so a handler may stop, restart or destroy its own timer.
//
// A copy takes the id and interval but runs nothing: it starts stopped, and destroying or
// stopping it never touches the original's timer.
//
// ChengFengShiZhongJingTaiLei: the static clock; constructing one seeds the C random generator.

#include "framework/core/event_binding.h"
#include "framework/core/mutex.h"
#include "framework/core/object_base.h"
#include "framework/ui/window_timer.h"

#include "commandset/integer_tables.h"

#include <cstdint>

class ChengFengShiZhongLei : public Object<ChengFengShiZhongLei> {
public:
    static constexpr char kClassName[] = "ChengFengShiZhongLei";

    // Seeds the constructing thread's C random generator from the tick count.
    ChengFengShiZhongLei();
    ChengFengShiZhongLei(const ChengFengShiZhongLei& other) = default;
    ChengFengShiZhongLei& operator=(const ChengFengShiZhongLei& other);
    ~ChengFengShiZhongLei() override;

    // Starts, restarts (the next tick one full interval later) or, below 1, stops the timer.
    // The interval a running timer already has changes nothing.
    void SetThreadTimerInterval(int32_t newInterval);
    int32_t GetTimerInterval() const { return interval; }
    int32_t GetTimerId() const { return timerId; }
    // True while this object's own system timer runs.
    bool IsTimerRunning() const;

    EventBinding<ChengFengShiZhongLei&> TimerTicked;

    int32_t timerId = 0;
    int32_t interval = 0;
    CWString text; // only copied, compared and streamed

    static constexpr auto Fields()
    {
        return std::tuple{CF_FIELD(ChengFengShiZhongLei, timerId), CF_FIELD(ChengFengShiZhongLei, interval),
                          CF_FIELD(ChengFengShiZhongLei, text)};
    }

protected:
    void BeforeOverwrite() override { StopOwnTimer(); }

private:
    void StopOwnTimer();
    TimerHolder systemTimer;
};
extern template class Object<ChengFengShiZhongLei>;

// Id of each running thread timer to the address of its object; changed only under the lock.
// Both live until the process ends (timers in other globals may stop during exit).
BianZhengShuDaoBianZhengShuHaXiBiao& ThreadTimerRegistry();
HuChiSuoLei& ThreadTimerRegistryLock();

class ChengFengShiZhongJingTaiLei : public Object<ChengFengShiZhongJingTaiLei> {
public:
    static constexpr char kClassName[] = "ChengFengShiZhongJingTaiLei";

    ChengFengShiZhongJingTaiLei();

    int32_t first = 0;
    int32_t second = 0;
    int32_t third = 0;
    CWString text;

    static constexpr auto Fields()
    {
        return std::tuple{CF_FIELD(ChengFengShiZhongJingTaiLei, first), CF_FIELD(ChengFengShiZhongJingTaiLei, second),
                          CF_FIELD(ChengFengShiZhongJingTaiLei, third), CF_FIELD(ChengFengShiZhongJingTaiLei, text)};
    }
};
extern template class Object<ChengFengShiZhongJingTaiLei>;
