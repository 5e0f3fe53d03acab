// The drawn button's input: the state table walked with a fake clock and cursor, the events
// it raises, the hover poll, real mouse input through the window, and a button that its own
// handler destroys.
#include "button_test_form.h"

#include "framework/core/clock.h"
#include "framework/ui/input_state.h"

#include <QTest>

#include <memory>
#include <string>

namespace {
// Move to Key raise the display canvas's own events, CursorOut and CursorIn move the fake cursor,
// Poll fires one hover-timer tick, and Wait moves the fake clock.
enum class Input { Move, LeftDown, LeftUp, LeftDouble, RightDown, RightUp, Focus, Blur, Key, CursorOut, CursorIn, Poll, Wait };

struct Step {
    Input input;
    int32_t stateAfter; // -1: not checked
    int waitMs = 0;     // for Wait: how far the clock moves (may be negative)
};

class ButtonInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both seams capture this, so a step can change now or cursor between events and the
        // button reads the new value.
        SetTickSourceForTests([this] { return now; });
        SetInputStateForTests({[this] { return cursor; }, nullptr});
        // Waits for the button's first shown event, so painting and input handling have begun
        // before any step.
        ASSERT_TRUE(ShowButtonForm(form));
        // BeforeClick answers with veto; the veto case shows that a nonzero answer stops the
        // click, so no clicked event follows and checked stays 0.
        Record(button.BeforeClick, "before", [this] { return veto; });
        Record(button.Clicked, "clicked");
        Record(button.DoubleClicked, "double");
        Record(button.MouseReleased, "released");
        BindHandler(button.MouseEntered, [this](ChengFengAnNiu1&, int x, int y, int) {
            log += "entered(" + std::to_string(x) + "," + std::to_string(y) + ") ";
        });
        BindHandler(button.KeyPressed, [this](ChengFengAnNiu1&, int key, int modifiers) {
            log += "key(" + std::to_string(key) + "," + std::to_string(modifiers) + ") ";
        });
    }
    void TearDown() override
    {
        SetTickSourceForTests(nullptr);
        SetInputStateForTests({});
    }

    // Each handler appends its name and a space to log, making the order of events one string to
    // compare; result, when given, supplies the handler's return value.
    void Record(EventBinding<ChengFengAnNiu1&>& event, std::string name, std::function<int()> result = nullptr)
    {
        BindHandler(event, [this, name, result](ChengFengAnNiu1&) {
            log += name + " ";
            return result ? result() : 0;
        });
    }

    // Feeds one input the way the display canvas's window delivers it.
    void Feed(const Step& step)
    {
        painter& canvas = button.displayCanvas;
        switch (step.input) {
        // Every mouse event lands at (20,10), inside the 204 by 38 button of ButtonTestForm.
        case Input::Move: canvas.MouseMoved.Raise(canvas, 20, 10, 0); break;
        case Input::LeftDown: canvas.LeftButtonDown.Raise(canvas, 20, 10, 0); break;
        case Input::LeftUp: canvas.LeftButtonUp.Raise(canvas, 20, 10, 0); break;
        case Input::LeftDouble: canvas.LeftDoubleClick.Raise(canvas, 20, 10, 0); break;
        case Input::RightDown: canvas.RightButtonDown.Raise(canvas, 20, 10, 0); break;
        case Input::RightUp: canvas.RightButtonUp.Raise(canvas, 20, 10, 0); break;
        case Input::Focus: canvas.GotFocus.Raise(canvas); break;
        case Input::Blur: canvas.LostFocus.Raise(canvas); break;
        // The table expects key(13,32768): the 0x0001 bit is masked away and only the Shift
        // modifier remains.
        case Input::Key: canvas.KeyDown.Raise(canvas, kVkReturn, kModifierShift | 0x0001); break;
        // 300 px to the right lies past the button's 204 px width, so the next poll finds the
        // cursor off it.
        case Input::CursorOut: cursor = {cursor.x + 300, cursor.y}; break;
        case Input::CursorIn: cursor = {500, 500}; break;
        case Input::Poll: button.hoverTimer.TimerElapsed.Raise(button.hoverTimer); break;
        // Going through int64_t lets a negative waitMs wrap the unsigned clock backwards: -2000
        // turns 120000 into 118000.
        case Input::Wait: now += static_cast<uint64_t>(static_cast<int64_t>(step.waitMs)); break;
        }
    }

    // Declared before form, so the unit scale is in place when the button is built and is restored
    // only after the form has gone.
    ScaleGuard scale{1.0};
    ButtonTestForm form;
    ChengFengAnNiu1& button = form.button;
    uint64_t now = 100000;
    // The polls treat this point as over the button, as the hover cases show when they keep state
    // 1 here.
    PointI cursor{500, 500};
    int veto = 0;
    std::string log;
};

TEST_F(ButtonInputTest, InputSequencesMoveTheStateAndRaiseEventsByTable)
{
    using I = Input;
    // States as the case names use them: 0 normal, 1 hover, 2 pressed, 3 disabled. With focus, a
    // second release within 500 ms of the first click clicks again, and the clock going backwards
    // counts as within that time; without focus, or at 500 ms, it does not. In the last hover case
    // the pressed button raises its click at the outside poll with no release, so the press alone
    // is enough.
    struct Case {
        const char* name;
        int32_t startState;
        bool checkable;
        int veto;
        std::vector<Step> steps;
        std::string events;
        int32_t checked;
    } cases[] = {
        {"single click", 0, false, 0,
         {{I::Move, 1}, {I::LeftDown, 2}, {I::LeftUp, 1}},
         "entered(20,10) before clicked ", 1},
        {"double click with focus clicks twice", 0, false, 0,
         {{I::Focus, 0}, {I::LeftDown, 2}, {I::LeftUp, 1}, {I::Wait, -1, 120}, {I::LeftDouble, 1}, {I::LeftUp, 1}},
         "before clicked double before clicked ", 0},
        {"double click without focus clicks once", 0, false, 0,
         {{I::LeftDown, 2}, {I::LeftUp, 1}, {I::LeftDouble, 1}, {I::LeftUp, 1}},
         "before clicked double ", 1},
        {"focus lost before the second release", 0, false, 0,
         {{I::Focus, 0}, {I::LeftDown, 2}, {I::LeftUp, 1}, {I::Blur, 1}, {I::LeftDouble, 1}, {I::LeftUp, 1}},
         "before clicked double ", 1},
        {"second release after 500 ms is no click", 0, false, 0,
         {{I::Focus, 0}, {I::LeftDown, 2}, {I::LeftUp, 1}, {I::Wait, -1, 500}, {I::LeftDouble, 1}, {I::LeftUp, 1}},
         "before clicked double ", 1},
        {"clock going back counts as within 500 ms", 0, false, 0,
         {{I::Focus, 0}, {I::LeftDown, 2}, {I::LeftUp, 1}, {I::Wait, -1, -2000}, {I::LeftDouble, 1}, {I::LeftUp, 1}},
         "before clicked double before clicked ", 0},
        {"veto keeps checked and the normal state", 0, true, 1,
         {{I::LeftDown, 0}, {I::LeftUp, 1}},
         "before ", 0},
        {"disabled raises nothing but MouseEntered", 3, false, 0,
         {{I::Focus, 3}, {I::Move, 3}, {I::LeftDown, 3}, {I::LeftUp, 3}, {I::LeftDouble, 3}, {I::LeftUp, 3},
          {I::RightDown, 3}, {I::RightUp, 3}, {I::CursorOut, 3}, {I::Poll, 3}},
         "entered(20,10) ", 0},
        {"right click releases, never clicks", 0, false, 0,
         {{I::RightDown, 2}, {I::RightUp, 1}},
         "released ", 0},
        {"check toggles with every click", 0, true, 0,
         {{I::LeftDown, 2}, {I::LeftUp, 1}, {I::Wait, -1, 1000}, {I::LeftDown, 2}, {I::LeftUp, 1}, {I::LeftDown, 2}, {I::LeftUp, 1}},
         "before clicked before clicked before clicked ", 1},
        {"hover ends when the cursor left at a poll", 0, false, 0,
         {{I::Move, 1}, {I::Poll, 1}, {I::CursorOut, 1}, {I::Poll, 0}, {I::CursorIn, 0}, {I::Move, 1}},
         "entered(20,10) entered(20,10) ", 0},
        {"pressed ends at a poll outside", 0, false, 0,
         {{I::Move, 1}, {I::LeftDown, 2}, {I::CursorOut, 2}, {I::Poll, 0}},
         "entered(20,10) before clicked ", 1},
        {"keys only while focused on the display canvas, modifiers masked", 0, false, 0,
         {{I::Key, 0}},
         "key(13,32768) ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case resets these fields by hand, because the cases share one button and would
        // otherwise leak state, focus and an earlier press into each other.
        button.state = c.startState;
        button.checkStyle = c.checkable ? 1 : 0;
        button.checked = 0;
        button.pressSeen = 0;
        button.displayHasFocus = 0;
        // An interval of 0 stops any hover poll left running by the previous case.
        button.hoverTimer.SetTimerInterval(0);
        cursor = {500, 500};
        // 10 s on, so no click from the previous case falls inside the 500 ms double-click window.
        now += 10000;
        veto = c.veto;
        log.clear();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            Feed(c.steps[i]);
            // A stateAfter of -1 marks a step whose state is not checked.
            if (c.steps[i].stateAfter >= 0) {
                EXPECT_EQ(button.state, c.steps[i].stateAfter) << "after step " << i;
            }
        }
        EXPECT_EQ(log, c.events);
        EXPECT_EQ(button.checked, c.checked);
    }
}

TEST_F(ButtonInputTest, EveryTransitionRepaints)
{
    auto background = [&] { return button.displayCanvas.GetPixelColour(2, 2); };
    // (2,2) samples the background near the corner: ECECEC when normal, FBF1E5 on hover.
    EXPECT_EQ(background(), 0xECECECu);
    Feed({Input::Move, 1});
    EXPECT_EQ(background(), 0xFBF1E5u);
    Feed({Input::CursorOut, 1});
    Feed({Input::Poll, 0});
    EXPECT_EQ(background(), 0xECECECu);
    // With the pressed colour replaced, the green pixel proves the repaint uses the current
    // state's entry at the time of drawing.
    button.backgroundColours[kButtonPressed] = 0x00FF00;
    Feed({Input::RightDown, 2});
    EXPECT_EQ(background(), 0x00FF00u);
    Feed({Input::RightUp, 1});
    EXPECT_EQ(background(), 0xFBF1E5u);
}

TEST_F(ButtonInputTest, FocusAndKeysCountOnlyFromTheDisplayCanvas)
{
    // Focus and keys arriving on the hidden canvas change nothing and raise nothing.
    painter& hidden = button.hiddenCanvas;
    hidden.GotFocus.Raise(hidden);
    EXPECT_EQ(button.displayHasFocus, 0);
    hidden.KeyDown.Raise(hidden, kVkSpace, 0);
    EXPECT_EQ(log, "");
    Feed({Input::Focus, 0});
    EXPECT_EQ(button.displayHasFocus, 1);
    Feed({Input::Blur, 0});
    EXPECT_EQ(button.displayHasFocus, 0);
}

TEST_F(ButtonInputTest, RealMouseInputThroughTheWindow)
{
    // Real input needs the real clock, since timing comes from the event loop.
    SetTickSourceForTests(nullptr);
    QWidget* widget = button.displayCanvas.Widget();
    ASSERT_NE(widget, nullptr);
    // The hover poll reads the cursor through the seam: keep it where the real input points.
    const QPoint onButton = widget->mapToGlobal(QPoint(30, 12));
    cursor = {onButton.x(), onButton.y()};
    // Qt sends no move when the pointer is already there (an earlier test may have left it).
    QTest::mouseMove(widget, QPoint(2, 2));
    QTest::mouseMove(widget, QPoint(30, 12));
    EXPECT_TRUE(WaitUntil([&] { return button.state == kButtonHover; }));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(30, 12));
    EXPECT_NE(log.find("before clicked "), std::string::npos);
    // After the click the pointer still rests on the button, so the state falls back to hover, not
    // to normal.
    EXPECT_EQ(button.state, kButtonHover);
    log.clear();
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, QPoint(30, 12));
    EXPECT_NE(log.find("released "), std::string::npos);
    EXPECT_EQ(log.find("clicked"), std::string::npos);
}

// While the pointer rests on the button nothing runs; the hover ends when the button's window
// reports the pointer's leave, or when the button moves from under the resting pointer.
TEST_F(ButtonInputTest, HoverEndsWhenTheWindowReportsTheLeaveAndNothingRunsBefore)
{
    SetTickSourceForTests(nullptr);
    // Sends a bare Enter or Leave event synchronously to the button's own widget.
    const auto report = [&](QEvent::Type type) {
        QEvent event(type);
        QCoreApplication::sendEvent(button.Widget(), &event);
    };
    cursor = button.ClientToScreen({20, 10});
    Feed({Input::Move, 1});
    // The hover begins without starting the poll timer.
    EXPECT_FALSE(button.hoverTimer.IsTimerRunning());
    // 150 ms with events flowing: nothing moves the state while the pointer rests.
    WaitUntil([] { return false; }, 150);
    EXPECT_EQ(button.state, kButtonHover);
    EXPECT_FALSE(button.hoverTimer.IsTimerRunning());

    report(QEvent::Leave);
    // The pointer returns before the leave is acted on, so the hover stays.
    report(QEvent::Enter); // back before the report was looked at
    Settle();
    EXPECT_EQ(button.state, kButtonHover);
    report(QEvent::Leave);
    EXPECT_TRUE(WaitUntil([&] { return button.state == kButtonNormal; }));

    Feed({Input::Move, 1});
    ASSERT_EQ(button.state, kButtonHover);
    // Moving the button 400 px from under the resting pointer ends the hover with no leave
    // reported.
    button.SetControlLeft(button.GetControlLeft() + 400);
    EXPECT_TRUE(WaitUntil([&] { return button.state == kButtonNormal; }));
    EXPECT_FALSE(button.hoverTimer.IsTimerRunning());
}

TEST_F(ButtonInputTest, ButtonDestroyedByItsClickedHandlerIsNotTouchedAgain)
{
    // Through DestroyButton: the window goes at once, its objects once dispatch has unwound.
    BindHandler(button.Clicked, [this](ChengFengAnNiu1& sender) { sender.DestroyButton(); });
    // A QPointer turns null when its widget is deleted, so the deferred deletion can be checked
    // without touching freed memory.
    QPointer<QWidget> display = button.displayCanvas.Widget();
    QTest::mouseClick(display.data(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 12));
    // The window is gone as soon as the click returns, but its widget object is deleted only once
    // pending events have run.
    EXPECT_FALSE(button.HasWindow());
    EXPECT_FALSE(button.hoverTimer.IsTimerRunning());
    Settle();
    EXPECT_TRUE(display.isNull());

    // The object itself deleted by the handler of the click that a second release makes.
    ButtonTestForm host;
    ASSERT_TRUE(host.CreateFormWindow());
    // Held in a unique_ptr so that the handler can delete the button while its own code is still
    // running.
    auto owned = std::make_unique<ChengFengAnNiu1>();
    ASSERT_NE(host.AddChildControl(*owned, 0, 0, 100, 30), 0);
    int clicks = 0;
    BindHandler(owned->Clicked, [&](ChengFengAnNiu1&) {
        if (++clicks == 2)
            owned.reset();
    });
    ChengFengAnNiu1* raw = owned.get();
    // Focus lets the second release count as a click, as in the table's focused double-click case.
    raw->displayHasFocus = 1;
    EXPECT_TRUE(raw->ButtonClick());
    EXPECT_TRUE(raw->ButtonRelease(true));
    // The false result tells the caller the button no longer exists; raw is not touched after this
    // call.
    EXPECT_FALSE(raw->ButtonRelease(true)) << "the second release clicked, and the handler deleted the button";
    EXPECT_EQ(owned, nullptr);
    Settle();
}

TEST_F(ButtonInputTest, ButtonDeletedByItsHandlerDuringRealInput)
{
    ButtonTestForm host;
    ASSERT_TRUE(host.CreateFormWindow());
    auto owned = std::make_unique<ChengFengAnNiu1>();
    ASSERT_NE(host.AddChildControl(*owned, 0, 0, 100, 30), 0);
    // A press alone raises Clicked, so the handler deletes the button while the press is still
    // being dispatched.
    BindHandler(owned->Clicked, [&](ChengFengAnNiu1&) { owned.reset(); });
    QPointer<QWidget> display = owned->displayCanvas.Widget();
    QTest::mousePress(display.data(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(owned, nullptr);
    Settle();
    // Once events have settled, the widget of the deleted button has been destroyed as well.
    EXPECT_TRUE(display.isNull());
}
} // namespace
