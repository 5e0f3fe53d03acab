// The thread timer: starting, stopping, the same interval, negative intervals, the registry,
// copies and handlers that stop or destroy their own timer.
#include "commandset/random_seeding.h"
#include "commandset/thread_timer.h"
#include "tests/framework/ui/ui_wait.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// Counts the registry entries whose object field holds this timer's address, reading them under
// the registry lock because the registry is shared by all timers.
size_t EntriesFor(const ChengFengShiZhongLei& timer)
{
    std::lock_guard guard(ThreadTimerRegistryLock());
    size_t count = 0;
    for (const auto& [id, object] : ThreadTimerRegistry().entries)
        if (object == reinterpret_cast<intptr_t>(&timer))
            ++count;
    return count;
}

TEST(ThreadTimerTest, IntervalTableStartsRestartsAndStops)
{
    ChengFengShiZhongLei timer;
    struct Step {
        int32_t interval;
        bool running;
        bool newId; // a new system timer was started
    } steps[] = {
        {50, true, true}, {50, true, false}, {80, true, true}, {0, false, false},
        {-3, false, false}, {-3, false, false}, {0, false, false}, {20, true, true},
    };
    int32_t lastId = 0;
    for (const Step& step : steps) {
        timer.SetThreadTimerInterval(step.interval);
        EXPECT_EQ(timer.GetTimerInterval(), step.interval);
        EXPECT_EQ(timer.IsTimerRunning(), step.running) << step.interval;
        EXPECT_EQ(EntriesFor(timer), step.running ? 1u : 0u) << step.interval;
        EXPECT_EQ(timer.GetTimerId() != 0, step.running);
        // Ids are compared only while running, because a stopped timer reports 0.
        if (step.running) {
            EXPECT_EQ(timer.GetTimerId() != lastId, step.newId) << step.interval;
        }
        lastId = timer.GetTimerId();
    }
}

TEST(ThreadTimerTest, TicksReachTheHandlerWhichMayStopItsTimer)
{
    ChengFengShiZhongLei timer;
    int ticks = 0;
    // The handler stops its own timer on the second tick, and the following pause checks that no
    // third tick arrives.
    timer.TimerTicked.Bind([&](ChengFengShiZhongLei& sender) -> int64_t {
        if (++ticks == 2)
            sender.SetThreadTimerInterval(0);
        return 0;
    });
    timer.SetThreadTimerInterval(5);
    ASSERT_TRUE(WaitUntil([&] { return ticks == 2; }));
    EXPECT_FALSE(timer.IsTimerRunning());
    // A condition that never holds makes WaitUntil run its whole bound, used here as a plain
    // pause.
    WaitUntil([] { return false; }, 30);
    EXPECT_EQ(ticks, 2);
}

TEST(ThreadTimerTest, AHandlerMayDestroyItsTimerAndNoEntryIsLeft)
{
    auto timer = std::make_unique<ChengFengShiZhongLei>();
    const ChengFengShiZhongLei* address = timer.get();
    int ticks = 0;
    timer->TimerTicked.Bind([&](ChengFengShiZhongLei&) -> int64_t {
        ++ticks;
        // The timer is destroyed from inside its own tick; the checks below expect one tick only
        // and no entry left under the old address.
        timer.reset();
        return 0;
    });
    timer->SetThreadTimerInterval(2);
    ASSERT_TRUE(WaitUntil([&] { return timer == nullptr; }));
    WaitUntil([] { return false; }, 20);
    EXPECT_EQ(ticks, 1);
    std::lock_guard guard(ThreadTimerRegistryLock());
    for (const auto& [id, object] : ThreadTimerRegistry().entries)
        EXPECT_NE(object, reinterpret_cast<intptr_t>(address));
}

TEST(ThreadTimerTest, ACopyStartsStoppedAndItsEndLeavesTheOriginalRunning)
{
    ChengFengShiZhongLei original;
    int ticks = 0;
    original.TimerTicked.Bind([&](ChengFengShiZhongLei&) -> int64_t { return ++ticks; });
    original.SetThreadTimerInterval(5);
    {
        // The copy takes the id but not a running state, so stopping and destroying it and the
        // assigned timer leave the original's single entry in place.
        ChengFengShiZhongLei copy = original;
        EXPECT_EQ(copy.GetTimerId(), original.GetTimerId());
        EXPECT_FALSE(copy.IsTimerRunning());
        copy.SetThreadTimerInterval(0); // stopping the copy is its own business
        ChengFengShiZhongLei assigned;
        assigned = original;
        EXPECT_FALSE(assigned.IsTimerRunning());
    }
    EXPECT_TRUE(original.IsTimerRunning());
    EXPECT_EQ(EntriesFor(original), 1u);
    EXPECT_TRUE(WaitUntil([&] { return ticks >= 2; }));
}

TEST(ThreadTimerTest, ConstructionSeedsTheRandomGenerator)
{
    // The flag is cleared before each construction, so each kind of timer must set it to 1 itself.
    RandomSeeded = 0;
    ChengFengShiZhongLei timer;
    EXPECT_EQ(RandomSeeded.load(), 1);
    RandomSeeded = 0;
    ChengFengShiZhongJingTaiLei clock;
    EXPECT_EQ(RandomSeeded.load(), 1);
}
} // namespace
