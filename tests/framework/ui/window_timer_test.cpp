// The window timer: ticks, stopping and destroying from its own handler, copies, containers.
#include "framework/core/event_receiver.h"
#include "framework/ui/window_form.h"
#include "framework/ui/window_timer.h"
#include "tests/framework/ui/ui_wait.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// A form whose only child is one timer, placed in CreateChildren, so the timer's window comes and
// goes with the form's window.
class TimerForm : public Object<TimerForm, WindowForm> {
public:
    static constexpr char kClassName[] = "TimerForm";
    timer1 timer;

protected:
    // Placing the timer as a child is what ties its ticking to the form's window, as the last test
    // checks.
    void CreateChildren() override { AddChildControl(timer, 0, 0, 21, 21); }
};

TEST(WindowTimerTest, TicksUntilItsHandlerStopsIt)
{
    TimerForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    timer1& timer = form.timer;
    int ticks = 0;
    BindHandler(timer.TimerElapsed, [&](timer1& sender) {
        // The third tick sets the interval to 0, which stops the timer from inside its own
        // handler.
        if (++ticks == 3)
            sender.SetTimerInterval(0);
    });
    timer.SetTimerInterval(5);
    EXPECT_TRUE(timer.IsTimerRunning());
    ASSERT_TRUE(WaitUntil([&] { return ticks == 3 && !timer.IsTimerRunning(); }));
    // The predicate never holds, so this only lets time pass; a tick after the stop would show as
    // a fourth count.
    WaitUntil([] { return false; }, 40);
    EXPECT_EQ(ticks, 3);
}

TEST(WindowTimerTest, AHandlerMayDestroyItsOwnTimer)
{
    TimerForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    auto timer = std::make_unique<timer1>();
    form.AddChildControl(*timer, 0, 0, 0, 0);
    int ticks = 0;
    BindHandler(timer->TimerElapsed, [&](timer1&) {
        ++ticks;
        // Resetting the owning pointer destroys the timer during its own tick; the wait below then
        // checks that no further tick arrives.
        timer.reset();
    });
    timer->SetTimerInterval(1);
    ASSERT_TRUE(WaitUntil([&] { return timer == nullptr; }));
    WaitUntil([] { return false; }, 20);
    EXPECT_EQ(ticks, 1);
}

TEST(WindowTimerTest, ACopyStartsStoppedAndLeavesTheOriginalRunning)
{
    TimerForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    timer1& original = form.timer;
    int originalTicks = 0;
    BindHandler(original.TimerElapsed, [&](timer1&) { ++originalTicks; });
    original.SetTimerInterval(5);
    {
        // A copy keeps the interval but not the running state, and destroying it at the end of the
        // block must leave the original ticking.
        timer1 copy = original;
        EXPECT_EQ(copy.GetTimerInterval(), 5);
        EXPECT_FALSE(copy.IsTimerRunning());
    }
    EXPECT_TRUE(original.IsTimerRunning());
    ASSERT_TRUE(WaitUntil([&] { return originalTicks >= 2; }));
}

TEST(WindowTimerTest, APlacedTimerTicksOnlyWhileItsContainerHasAWindow)
{
    TimerForm form;
    int ticks = 0;
    BindHandler(form.timer.TimerElapsed, [&](timer1&) { ++ticks; });
    form.timer.SetTimerInterval(5); // stored: the window is not there yet
    // No window exists yet, so the stored interval only starts once the form window is created.
    EXPECT_FALSE(form.timer.IsTimerRunning());
    ASSERT_TRUE(form.CreateFormWindow());
    EXPECT_EQ(form.timer.GetControlId(), 101);
    ASSERT_TRUE(WaitUntil([&] { return ticks > 0; }));
    form.DestroyFormWindow();
    // Destroying the form window stops the timer, and the wait below confirms that the count stays
    // still.
    EXPECT_FALSE(form.timer.IsTimerRunning());
    const int before = ticks;
    WaitUntil([] { return false; }, 30);
    EXPECT_EQ(ticks, before);
}
} // namespace
