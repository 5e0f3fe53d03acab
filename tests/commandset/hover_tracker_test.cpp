// Enter and leave detection with a fake cursor and the leave reports of the components' windows:
// entering, moving across, leaving where no mouse move comes, a component that moves, one that
// goes away, and no timer while the pointer rests.
#include "commandset/hover_tracker.h"
#include "framework/ui/input_state.h"
#include "framework/ui/painter.h"
#include "framework/ui/window_form.h"
#include "tests/framework/ui/ui_wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {
class HoverForm : public Object<HoverForm, WindowForm> {
public:
    static constexpr char kClassName[] = "HoverForm";
    painter a;
    painter b;

protected:
    void CreateChildren() override
    {
        AddChildControl(a, 10, 10, 50, 30);
        AddChildControl(b, 60, 10, 50, 30);
    }
};

class HoverTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetInputStateForTests({[this] { return cursor; }, nullptr});
        ASSERT_TRUE(form.CreateFormWindow());
        tracker.ComponentEntered.Bind([this](ChengFengYiRuYiChuShiJianLei&, WindowControl* c, WindowControl*, int32_t) -> int64_t {
            events.push_back(std::string("enter ") + Name(c));
            return 0;
        });
        tracker.ComponentLeft.Bind([this](ChengFengYiRuYiChuShiJianLei&, WindowControl* c, WindowControl*, int32_t) -> int64_t {
            events.push_back(std::string("leave ") + Name(c));
            return 0;
        });
    }
    void TearDown() override { SetInputStateForTests({}); }

    std::string Name(const WindowControl* c) const { return c == &form.a ? "a" : c == &form.b ? "b" : "none"; }
    // Puts the fake cursor on a point of a component and feeds the move to the tracker.
    int32_t MoveOver(WindowControl& component, int x, int y)
    {
        cursor = component.ClientToScreen({x, y});
        return tracker.TrackMouseHover(component, x, y, &component);
    }
    // What the window system tells a window the pointer left or entered.
    static void Report(WindowControl& component, QEvent::Type type)
    {
        QEvent event(type);
        QCoreApplication::sendEvent(component.Widget(), &event);
    }
    // No timer of the tracker runs, and none is registered.
    bool NoTimer() const
    {
        std::lock_guard guard(ThreadTimerRegistryLock());
        return !tracker.pollTimer.IsTimerRunning() && ThreadTimerRegistry().entries.count(tracker.pollTimer.GetTimerId()) == 0;
    }

    PointI cursor{-1000, -1000};
    HoverForm form;
    ChengFengYiRuYiChuShiJianLei tracker;
    std::vector<std::string> events;
};

TEST_F(HoverTrackerTest, EnterMoveAcrossAndLeaveWithoutAMouseMove)
{
    EXPECT_EQ(MoveOver(form.a, 5, 5), 1);
    EXPECT_EQ(MoveOver(form.a, 6, 6), 0);
    EXPECT_EQ(MoveOver(form.a, -1, 6), 0); // a point outside changes nothing
    EXPECT_EQ(MoveOver(form.b, 1, 1), 1);  // straight onto the next one
    EXPECT_EQ(events, (std::vector<std::string>{"enter a", "leave a", "enter b"}));
    EXPECT_TRUE(tracker.IsTracking());

    cursor = {-1000, -1000}; // off the window, where no move is reported
    Report(form.b, QEvent::Leave);
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 4; }));
    EXPECT_EQ(events.back(), "leave b");
    EXPECT_FALSE(tracker.IsTracking());
    EXPECT_EQ(tracker.hovering, 0);

    EXPECT_EQ(MoveOver(form.b, 2, 2), 1); // back on after leaving
    EXPECT_EQ(events.back(), "enter b");
}

// While the pointer rests on a component nothing runs: no timer, and no leave however long it
// rests. A leave the window reports ends the hover, also for a window above the component (the
// cursor still within its rectangle); a leave followed by a return before it is looked at does not.
TEST_F(HoverTrackerTest, NothingRunsWhileThePointerRestsAndTheWindowTellsTheLeave)
{
    EXPECT_EQ(MoveOver(form.a, 5, 5), 1);
    EXPECT_TRUE(NoTimer());
    WaitUntil([] { return false; }, 150);
    EXPECT_TRUE(NoTimer());
    EXPECT_EQ(events, (std::vector<std::string>{"enter a"}));

    Report(form.a, QEvent::Leave);
    Report(form.a, QEvent::Enter);
    WaitUntil([] { return false; }, 50);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_TRUE(tracker.IsTracking());

    Report(form.a, QEvent::Leave); // onto a window above it: the cursor has not moved
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events.back(), "leave a");
    EXPECT_TRUE(NoTimer());
    EXPECT_EQ(MoveOver(form.a, 6, 6), 1);
}

// Extra height counts below the window, where no window reports the cursor: only there is the
// cursor polled, until it leaves that margin or comes back onto the window.
TEST_F(HoverTrackerTest, TheExtraMarginBeyondTheWindowIsPolled)
{
    tracker.extraHeight = 20;
    EXPECT_EQ(MoveOver(form.a, 5, 25), 1);
    cursor = form.a.ClientToScreen({5, 40}); // below the window, within the margin
    Report(form.a, QEvent::Leave);
    ASSERT_TRUE(WaitUntil([&] { return tracker.IsPolling(); }));
    EXPECT_EQ(events.size(), 1u);
    cursor = form.a.ClientToScreen({5, 10}); // back on the window: its reports take over
    ASSERT_TRUE(WaitUntil([&] { return !tracker.IsPolling(); }));
    EXPECT_TRUE(tracker.IsTracking());
    cursor = form.a.ClientToScreen({5, 40});
    Report(form.a, QEvent::Leave);
    ASSERT_TRUE(WaitUntil([&] { return tracker.IsPolling(); }));
    cursor = form.a.ClientToScreen({5, 60}); // past the margin
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events.back(), "leave a");
    EXPECT_TRUE(NoTimer());
}

TEST_F(HoverTrackerTest, AComponentMovedFromUnderTheRestingPointerIsLeft)
{
    EXPECT_EQ(MoveOver(form.a, 5, 5), 1);
    // The component moves away beneath the resting cursor: the cursor is no longer on it.
    form.a.SetControlLeft(200);
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events.back(), "leave a");
}

TEST_F(HoverTrackerTest, AComponentThatGoesAwayEndsTheTracking)
{
    auto extra = std::make_unique<painter>();
    form.AddChildControl(*extra, 120, 10, 40, 30);
    cursor = extra->ClientToScreen({3, 3});
    EXPECT_EQ(tracker.TrackMouseHover(*extra, 3, 3), 1);
    extra.reset();
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events.back(), "leave none");
    EXPECT_FALSE(tracker.IsTracking());
}

TEST_F(HoverTrackerTest, DestroyingATrackingTrackerRaisesNothingAndLeavesNoTimer)
{
    auto second = std::make_unique<ChengFengYiRuYiChuShiJianLei>();
    int left = 0;
    second->ComponentLeft.Bind([&](ChengFengYiRuYiChuShiJianLei&, WindowControl*, WindowControl*, int32_t) -> int64_t { return ++left; });
    cursor = form.a.ClientToScreen({5, 5});
    EXPECT_EQ(second->TrackMouseHover(form.a, 5, 5), 1);
    const int32_t id = second->pollTimer.GetTimerId();
    second.reset();
    {
        std::lock_guard guard(ThreadTimerRegistryLock());
        EXPECT_EQ(ThreadTimerRegistry().entries.count(id), 0u);
    }
    cursor = {-1000, -1000};
    Report(form.a, QEvent::Leave);
    WaitUntil([] { return false; }, 120);
    EXPECT_EQ(left, 0);
}

TEST_F(HoverTrackerTest, ExtraSizeWidensTheInside)
{
    EXPECT_EQ(tracker.IsPointInComponent(49, 29, form.a), 0);
    EXPECT_EQ(tracker.IsPointInComponent(50, 29, form.a), 1);
    tracker.extraWidth = 5;
    EXPECT_EQ(tracker.IsPointInComponent(54, 29, form.a), 0);
    EXPECT_EQ(tracker.IsPointInComponent(0, -1, form.a), 1);
}
} // namespace
