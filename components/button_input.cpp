// Mouse, focus and key handling of ChengFengAnNiu1 and the events it raises.
//
// States: 0 normal, 1 hover, 2 pressed, 3 disabled. Every transition repaints.
//
//   from                 input                                   to         events
//   0 normal             mouse move                              1 hover    MouseEntered
//   1 or 2               the window reports the pointer's leave  0 normal   -
//                        (or moved away from under it)
//   0 or 1               left button down                        2 pressed  BeforeClick, Clicked
//   0 or 1               right button down                       2 pressed  -
//   2 pressed            left button up                          1 hover    -
//   2 pressed            right button up                         1 hover    MouseReleased
//   2 pressed            BeforeClick returns 1                   0 normal   (no Clicked)
//   any but 3            left double click                       unchanged  DoubleClicked
//   any                  the owner sets 3                        3 disabled; left only by the owner
//
// A double click arrives as press, release, double click, release: the second release, within
// 500 ms of the first press and while the display canvas has the focus, counts as a click of
// its own (press seen is 0 then). A disabled button raises no click, double-click or release
// event and does not toggle checked.
//
// After raising an event the handlers check that the button still exists: a handler may have
// destroyed it, and then nothing of it is touched again.
#include "components/drawn_button.h"

#include "framework/core/clock.h"
#include "framework/ui/input_state.h"

namespace {
constexpr int64_t kSecondClickWindowMs = 500;

int64_t Now() { return static_cast<int64_t>(GetTickCount64Ms()); }
} // namespace

void ChengFengAnNiu1::BindEvents()
{
    for (painter* canvas : {&hiddenCanvas, &displayCanvas}) {
        BindThrough(canvas->LeftButtonDown, receiver, [this](WindowControl&, int, int, int) { ButtonClick(); });
        BindThrough(canvas->LeftButtonUp, receiver, [this](WindowControl&, int, int, int) { ButtonRelease(true); });
        BindThrough(canvas->LeftDoubleClick, receiver, [this](WindowControl&, int, int, int) { ButtonDoubleClick(); });
        BindThrough(canvas->RightButtonDown, receiver, [this](WindowControl&, int, int, int) { ButtonRightPress(); });
        BindThrough(canvas->RightButtonUp, receiver, [this](WindowControl&, int, int, int) { ButtonRightRelease(); });
        BindThrough(canvas->MouseMoved, receiver,
                    [this](WindowControl&, int x, int y, int modifiers) { ButtonMouseMove(x, y, modifiers); });
        BindThrough(canvas->GotFocus, receiver, [this](WindowControl& sender) { ButtonFocusChanged(sender, true); });
        BindThrough(canvas->LostFocus, receiver, [this](WindowControl& sender) { ButtonFocusChanged(sender, false); });
        BindThrough(canvas->KeyDown, receiver, [this](WindowControl& sender, int key, int modifiers) {
            ButtonKeyDown(sender, key, modifiers);
        });
    }
    BindThrough(hoverTimer.TimerElapsed, receiver, [this](timer1&) { PollButtonHover(); });
}

bool ChengFengAnNiu1::ButtonClick()
{
    lastPressTime = Now();
    pressSeen = 1;
    if (state != kButtonDisabled)
        state = kButtonPressed;
    const std::weak_ptr<int> alive = Alive();
    if (state != kButtonDisabled) {
        checked = checked != 0 ? 0 : 1;
        const int64_t veto = BeforeClick.Raise(*this);
        if (alive.expired())
            return false;
        if (veto == 1) {
            checked = checked != 0 ? 0 : 1;
            if (state != kButtonDisabled)
                state = kButtonNormal;
            RedrawButton();
            return true;
        }
    }
    RedrawButton();
    if (state != kButtonDisabled)
        Clicked.Raise(*this);
    return !alive.expired();
}

bool ChengFengAnNiu1::ButtonRelease(bool clickAllowed)
{
    // A negative difference (a clock that went back) counts as within the window too.
    const bool secondClick = clickAllowed && pressSeen == 0 && Now() - lastPressTime < kSecondClickWindowMs
        && displayHasFocus != 0;
    if (secondClick && !ButtonClick())
        return false;
    pressSeen = 0;
    if (state != kButtonDisabled)
        state = kButtonHover;
    RedrawButton();
    return true;
}

bool ChengFengAnNiu1::ButtonRightPress()
{
    lastPressTime = Now();
    pressSeen = 1;
    if (state != kButtonDisabled)
        state = kButtonPressed;
    RedrawButton();
    return true;
}

bool ChengFengAnNiu1::ButtonRightRelease()
{
    ButtonRelease(false);
    if (state == kButtonDisabled)
        return true;
    const std::weak_ptr<int> alive = Alive();
    MouseReleased.Raise(*this);
    return !alive.expired();
}

bool ChengFengAnNiu1::ButtonDoubleClick()
{
    if (state == kButtonDisabled)
        return true;
    const std::weak_ptr<int> alive = Alive();
    DoubleClicked.Raise(*this);
    return !alive.expired();
}

bool ChengFengAnNiu1::ButtonMouseMove(int x, int y, int modifiers)
{
    if (!hoverWatch.IsWatching()) {
        const PointI cursor = GetCursorScreenPosition();
        hoverX = x;
        hoverY = y;
        hoverCursorX = cursor.x;
        hoverCursorY = cursor.y;
        hoverWatch.Watch(*this, [this](bool leftWindow) { CheckHoverLeave(leftWindow); });
    }
    if (state == kButtonNormal) {
        state = kButtonHover;
        RedrawButton();
    }
    const std::weak_ptr<int> alive = Alive();
    MouseEntered.Raise(*this, x, y, modifiers);
    if (alive.expired())
        return false;
    // Owners that track the cursor bind the button's own mouse-move event.
    MouseMoved.Raise(*this, x, y, modifiers);
    return !alive.expired();
}

void ChengFengAnNiu1::PollButtonHover()
{
    const PointI cursor = GetCursorScreenPosition();
    const int x = hoverX + cursor.x - hoverCursorX;
    const int y = hoverY + cursor.y - hoverCursorY;
    const bool inside = x >= 0 && x <= hiddenCanvas.GetClientWidth() && y >= 0 && y <= hiddenCanvas.GetClientHeight();
    if (!inside)
        EndHover();
}

void ChengFengAnNiu1::CheckHoverLeave(bool leftWindow)
{
    if (!leftWindow) {
        // Moved or resized under the resting pointer: where the button is now decides.
        const PointI point = ScreenToClient(GetCursorScreenPosition());
        if (point.x >= 0 && point.x <= hiddenCanvas.GetClientWidth() && point.y >= 0 && point.y <= hiddenCanvas.GetClientHeight())
            return;
    }
    EndHover();
}

void ChengFengAnNiu1::EndHover()
{
    hoverWatch.Stop();
    hoverTimer.SetTimerInterval(0);
    if (state != kButtonDisabled) {
        state = kButtonNormal;
        RedrawButton();
    }
}

void ChengFengAnNiu1::ButtonFocusChanged(const WindowControl& sender, bool hasFocus)
{
    if (&sender == &displayCanvas)
        displayHasFocus = hasFocus ? 1 : 0;
}

bool ChengFengAnNiu1::ButtonKeyDown(const WindowControl& sender, int virtualKey, int modifiers)
{
    if (&sender != &displayCanvas)
        return true;
    const std::weak_ptr<int> alive = Alive();
    KeyPressed.Raise(*this, virtualKey, modifiers & kModifierMask);
    return !alive.expired();
}
