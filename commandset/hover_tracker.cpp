#include "commandset/hover_tracker.h"

#include "framework/ui/input_state.h"

namespace {
constexpr int32_t kMarginPollMs = 50;
} // namespace

ChengFengYiRuYiChuShiJianLei::~ChengFengYiRuYiChuShiJianLei()
{
    receiver.Detach();
    leaveWatch.Stop();
    pollTimer.SetThreadTimerInterval(0);
}

void ChengFengYiRuYiChuShiJianLei::EnsurePollBound()
{
    if (pollBinding.bound)
        return;
    pollBinding.bound = true;
    BindThrough(pollTimer.TimerTicked, receiver, [this](ChengFengShiZhongLei& sender) { PollHoverLeave(sender); });
}

int32_t ChengFengYiRuYiChuShiJianLei::IsPointInComponent(int32_t x, int32_t y, const WindowControl& component) const
{
    const JuXingLei rect = component.GetWindowScreenRect();
    const bool outside = x < 0 || x > rect.Width() - 1 + extraWidth || y < 0 || y > rect.Height() - 1 + extraHeight;
    return outside ? 1 : 0;
}

void ChengFengYiRuYiChuShiJianLei::RememberEntry(WindowControl& component, int32_t x, int32_t y)
{
    componentLeft = component.GetControlLeft();
    componentTop = component.GetControlTop();
    entryX = x;
    entryY = y;
    const PointI cursor = GetCursorScreenPosition();
    entryCursorX = cursor.x;
    entryCursorY = cursor.y;
}

int32_t ChengFengYiRuYiChuShiJianLei::TrackMouseHover(WindowControl& component, int32_t x, int32_t y, WindowControl*)
{
    EnsurePollBound();
    WindowControl* tracked = trackedComponent.Get();
    if (hovering != 0 && tracked == &component) {
        if (component.GetControlLeft() != componentLeft || component.GetControlTop() != componentTop)
            RememberEntry(component, x, y);
        return 0;
    }
    if (IsPointInComponent(x, y, component) != 0)
        return 0;
    // Onto another component: the one before is left first (nothing watches or polls otherwise).
    if (trackedComponent.IsSet() || hovering != 0)
        Leave();
    trackedComponent = WeakControlRef(component);
    RememberEntry(component, x, y);
    extraValue = 0;
    // The window tells when the pointer leaves it; nothing runs while the pointer rests.
    leaveWatch.Watch(component, [this](bool leftWindow) { CheckHoverLeave(leftWindow); });
    hovering = 1;
    ComponentEntered.Raise(*this, &component, &component, extraValue);
    return 1;
}

PointI ChengFengYiRuYiChuShiJianLei::CursorInComponent(const WindowControl& component) const
{
    return component.ScreenToClient(GetCursorScreenPosition());
}

void ChengFengYiRuYiChuShiJianLei::CheckHoverLeave(bool leftWindow)
{
    if (hovering == 0)
        return;
    WindowControl* component = trackedComponent.Get();
    if (component != nullptr && component->HasWindow() && component->IsControlVisible()) {
        const PointI point = CursorInComponent(*component);
        const bool inside = IsPointInComponent(point.x, point.y, *component) == 0;
        if (!leftWindow && inside)
            return; // moved or resized, and still under the pointer
        if (leftWindow && inside && (point.x >= component->GetControlWidth() || point.y >= component->GetControlHeight())) {
            // Beyond the window but within its extra width or height: no window reports the
            // cursor's moves there, so they are polled until it leaves that margin.
            pollTimer.SetThreadTimerInterval(kMarginPollMs);
            return;
        }
    }
    Leave();
}

void ChengFengYiRuYiChuShiJianLei::PollHoverLeave(ChengFengShiZhongLei& sender)
{
    if (&sender != &pollTimer)
        return;
    WindowControl* component = trackedComponent.Get();
    if (component != nullptr && component->HasWindow()) {
        // Where the component is now, not where it was when the hover began.
        const PointI point = CursorInComponent(*component);
        if (IsPointInComponent(point.x, point.y, *component) == 0) {
            // Back over the window itself: its events take over again.
            if (point.x < component->GetControlWidth() && point.y < component->GetControlHeight())
                pollTimer.SetThreadTimerInterval(0);
            return;
        }
    }
    Leave();
}

void ChengFengYiRuYiChuShiJianLei::Leave()
{
    leaveWatch.Stop();
    pollTimer.SetThreadTimerInterval(0);
    WindowControl* component = trackedComponent.Get();
    trackedComponent.Reset();
    hovering = 0;
    FireHoverLeave(component, component, extraValue);
}

int64_t ChengFengYiRuYiChuShiJianLei::FireHoverLeave(WindowControl* component, WindowControl* componentAgain, int32_t extra)
{
    return ComponentLeft.Raise(*this, component, componentAgain, extra);
}

template class Object<ChengFengYiRuYiChuShiJianLei>;
