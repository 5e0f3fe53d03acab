/*
 * Runs thread timers: a ChengFengShiZhongLei with a positive interval owns a repeating system
 * timer and an entry in a process-wide registry from id to object address, guarded by its own
 * lock. Each tick looks its id up and raises TimerTicked on the object found, so a tick for a
 * removed id does nothing. Constructing either class reseeds the C random generator, which also
 * picks the ids.
 */
#include "commandset/thread_timer.h"

#include "commandset/random_seeding.h"
#include "framework/core/clock.h"

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {
void SeedFromTickCount()
{
    // Reseeds on every construction, not only the first.
    RandomSeeded = 1;
    std::srand(static_cast<unsigned>(GetTickCount64Ms()));
}

// Raises the tick of the timer registered under id, if any, outside the registry lock.
void DeliverTick(int32_t id)
{
    // The address is read under the lock and the event raised after releasing it, so a handler is
    // not run holding the registry lock.
    ChengFengShiZhongLei* timer = nullptr;
    {
        std::lock_guard guard(ThreadTimerRegistryLock());
        const auto& entries = ThreadTimerRegistry().entries;
        const auto found = entries.find(id);
        if (found != entries.end())
            timer = reinterpret_cast<ChengFengShiZhongLei*>(found->second);
    }
    if (timer != nullptr)
        timer->TimerTicked.Raise(*timer);
}
} // namespace

BianZhengShuDaoBianZhengShuHaXiBiao& ThreadTimerRegistry()
{
    static auto* registry = new BianZhengShuDaoBianZhengShuHaXiBiao();
    return *registry;
}

HuChiSuoLei& ThreadTimerRegistryLock()
{
    static auto* lock = new HuChiSuoLei();
    return *lock;
}

ChengFengShiZhongLei::ChengFengShiZhongLei() { SeedFromTickCount(); }

ChengFengShiZhongLei& ChengFengShiZhongLei::operator=(const ChengFengShiZhongLei& other)
{
    if (this != &other) {
        // The copy takes id, interval and text but no system timer, so it stays stopped until
        // SetThreadTimerInterval starts it.
        StopOwnTimer();
        timerId = other.timerId;
        interval = other.interval;
        text = other.text;
    }
    return *this;
}

ChengFengShiZhongLei::~ChengFengShiZhongLei()
{
    if (interval != 0)
        SetThreadTimerInterval(0);
    StopOwnTimer();
}

bool ChengFengShiZhongLei::IsTimerRunning() const { return systemTimer.Get() != nullptr; }

void ChengFengShiZhongLei::StopOwnTimer()
{
    if (systemTimer.Get() == nullptr)
        return;
    systemTimer.Reset(nullptr);
    std::lock_guard guard(ThreadTimerRegistryLock());
    auto& entries = ThreadTimerRegistry().entries;
    // Only this object's own entry: a copy carries the same id but never owns it.
    const auto found = entries.find(timerId);
    if (found != entries.end() && found->second == reinterpret_cast<intptr_t>(this))
        entries.erase(found);
}

void ChengFengShiZhongLei::SetThreadTimerInterval(int32_t newInterval)
{
    // Interval 100 while running returns here; interval 100 on a stopped copy goes on and starts
    // the timer.
    if (newInterval == interval && (newInterval < 1 || IsTimerRunning()))
        return;
    if (timerId != 0) {
        StopOwnTimer();
        timerId = 0;
    }
    interval = newInterval;
    if (interval < 1)
        return;
    SeedRandomIfUnseeded();
    std::lock_guard guard(ThreadTimerRegistryLock());
    auto& entries = ThreadTimerRegistry().entries;
    // Random 0 to 10000 plus the current time, stepped past 0 and ids in use: 1042 taken gives
    // 1043.
    int32_t id = static_cast<int32_t>(std::rand() % 10001 + static_cast<int64_t>(std::time(nullptr)));
    while (id == 0 || entries.count(id) != 0)
        ++id;
    // On failure timerId stays 0 and no entry is added, but interval keeps the new value.
    if (!systemTimer.StartRepeating(interval, [id] { DeliverTick(id); }))
        return; // no event loop to tick through: the timer stays stopped
    timerId = id;
    // StopOwnTimer removes the entry only when it still holds this address.
    entries[id] = reinterpret_cast<intptr_t>(this);
}

ChengFengShiZhongJingTaiLei::ChengFengShiZhongJingTaiLei() { SeedFromTickCount(); }

template class Object<ChengFengShiZhongLei>;
template class Object<ChengFengShiZhongJingTaiLei>;
