/*
 * Connects a Qt widget to its WindowControl. A ControlBridge filters the widget's events, and a
 * scroll area's viewport events too, turning mouse, wheel, key, focus, drop, resize and show
 * events into the control's events. Handlers can destroy the control mid-event, so the code reads
 * Owner() again after raising events. Window deletions asked for during a handled event wait until
 * no event of that window or its descendants is still being handled.
 */
#include "framework/ui/control_bridge.h"

#include "framework/ui/qt_input.h"
#include "framework/core/qt_text.h"
#include "framework/ui/window_control.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// The widgets whose events the bridges are handling now, innermost last, and the windows whose
// deletion waits for one of those events to be done (main thread only).
std::vector<QPointer<QWidget>> eventsUnderWay;
// Windows whose deletion was asked for while one of their own events, or a descendant's, was being
// handled.
std::vector<QPointer<QWidget>> deletionsWaiting;

// Walks up from each busy widget through its parents, so a window is busy when it or any
// descendant is handling an event; widgets already deleted start at null and match nothing.
bool HoldsEventUnderWay(const QWidget* window)
{
    return std::any_of(eventsUnderWay.begin(), eventsUnderWay.end(), [window](const QPointer<QWidget>& busy) {
        for (const QObject* object = busy.data(); object != nullptr; object = object->parent())
            if (object == window)
                return true;
        return false;
    });
}

// Marks one event of a widget as under way while a bridge handles it.
class EventUnderWay {
public:
    // Pushed in the constructor and popped in the destructor, so nested events form a stack.
    explicit EventUnderWay(QWidget* widget) { eventsUnderWay.emplace_back(widget); }
    ~EventUnderWay()
    {
        eventsUnderWay.pop_back();
        if (deletionsWaiting.empty())
            return;
        // Deleted later from here: Qt delivers this event on once the filter returned.
        std::vector<QPointer<QWidget>> waiting;
        // The list is swapped out first because DeleteWindowWhenUnused may put a window back when
        // an outer event is still under way; it then waits for that outer event to end.
        waiting.swap(deletionsWaiting);
        for (const QPointer<QWidget>& window : waiting)
            if (window)
                DeleteWindowWhenUnused(window);
    }
    EventUnderWay(const EventUnderWay&) = delete;
    EventUnderWay& operator=(const EventUnderWay&) = delete;
};
} // namespace

void DeleteWindowWhenUnused(QWidget* widget)
{
    // For example, a form closed from a button's click handler waits, because the button's event
    // is under way inside it; a window with no event under way is deleted later at once.
    if (HoldsEventUnderWay(widget))
        deletionsWaiting.emplace_back(widget);
    else
        widget->deleteLater();
}

ControlBridge::ControlBridge(std::shared_ptr<ControlLink> sharedLink, QWidget* watchedWidget, QObject* parentObject)
    : QObject(parentObject), link(std::move(sharedLink)), widget(watchedWidget)
{
    // The control reaches this bridge through the shared link; the destructor and Disconnect clear
    // it only while it still points here, so a newer bridge on the same link is left alone.
    link->bridge = this;
    if (watchedWidget) {
        watchedWidget->installEventFilter(this);
        // A scroll area's mouse input arrives at its viewport, so the viewport is watched too,
        // with mouse tracking on so that moves arrive without a pressed button.
        if (auto* scrollArea = qobject_cast<QAbstractScrollArea*>(watchedWidget))
            WatchInputOf(scrollArea->viewport());
    }
}

ControlBridge::~ControlBridge()
{
    // Qt may delete the window on its own (a parent deleted elsewhere): the control hears of it.
    if (link && link->bridge == this)
        link->bridge = nullptr;
}

void ControlBridge::Disconnect()
{
    if (widget)
        widget->removeEventFilter(this);
    if (link && link->bridge == this)
        link->bridge = nullptr;
    link.reset();
}

void ControlBridge::WatchInputOf(QWidget* inner)
{
    inner->installEventFilter(this);
    inner->setMouseTracking(true);
}

ControlBridge* BridgeOfWidget(const QWidget* widget)
{
    if (widget == nullptr)
        return nullptr;
    // Only a direct child bridge that watches this very widget counts.
    for (QObject* child : widget->children())
        if (auto* bridge = qobject_cast<ControlBridge*>(child); bridge && bridge->WidgetPointer() == widget)
            return bridge;
    return nullptr;
}

bool ControlBridge::eventFilter(QObject* watched, QEvent* event)
{
    WindowControl* owner = Owner();
    if (owner == nullptr || widget.isNull())
        return false;
    // Marked for as long as the filter runs, so a deletion asked for by any handler it calls
    // waits.
    const EventUnderWay underWay(static_cast<QWidget*>(watched));
    // Only the main widget's events go to the control's own filter, which can consume them before
    // any translation.
    if (watched == widget && owner->FilterWindowEvent(*event))
        return true;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return HandleMouse(watched, event);
    case QEvent::Wheel:
        return HandleWheel(watched, event);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Only the main widget's keys are translated; keys seen on the viewport pass through.
        return watched == widget && HandleKey(event);
    case QEvent::FocusIn:
        if (watched == widget)
            owner->GotFocus.Raise(*owner);
        return false;
    case QEvent::FocusOut:
        if (watched == widget)
            owner->LostFocus.Raise(*owner);
        return false;
    case QEvent::ContextMenu:
        // A control whose owner handles the right button shows no menu of Qt's own.
        if (owner->RightButtonDown.IsBound() || owner->RightButtonUp.IsBound()) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return HandleDrop(event);
    case QEvent::Resize:
        if (watched == widget)
            owner->NoteClientSize(widget->width(), widget->height());
        return false;
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == widget)
            owner->OnShownOrHidden(event->type() == QEvent::Show);
        return false;
    default:
        return false;
    }
}

bool ControlBridge::HandleMouse(QObject* watched, QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    const InnerMouseEvent seen{int(event->type()), mouse->timestamp(), int(mouse->button()),
                               mouse->globalPosition().toPoint(), true};
    // A viewport event left unconsumed reaches the scroll area itself next. The inner event is
    // remembered, and a matching one on the main widget (same type, timestamp, button and screen
    // point) is skipped, so each press raises once. Seeing the main widget clears the memory.
    const InnerMouseEvent previous = std::exchange(lastInnerMouseEvent, watched != widget ? seen : InnerMouseEvent{});
    if (watched == widget && previous.valid && previous.type == seen.type && previous.stamp == seen.stamp
        && previous.button == seen.button && previous.screenPoint == seen.screenPoint)
        return false;
    QPoint position = mouse->position().toPoint();
    // Viewport positions are mapped into the main widget, so handlers always get the control's
    // client coordinates.
    if (watched != widget)
        position = static_cast<QWidget*>(watched)->mapTo(widget, position);
    const int x = position.x(), y = position.y();
    const int modifiers = ModifierBitsFromQt(mouse->modifiers());
    const MouseEventScope scope({seen.screenPoint.x(), seen.screenPoint.y()});
    WindowControl* owner = Owner();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) {
            const int result = owner->LeftButtonDown.Raise(*owner, x, y, modifiers);
            // The handler may destroy the control; AfterLeftButtonDown runs only if it still
            // exists, and its result decides whether the press is consumed.
            if (WindowControl* still = Owner())
                return still->AfterLeftButtonDown(result);
        } else if (mouse->button() == Qt::RightButton) {
            owner->RightButtonDown.Raise(*owner, x, y, modifiers);
        }
        return false;
    case QEvent::MouseButtonDblClick:
        // Windows semantics: the second press of a double click arrives as the double click only.
        if (mouse->button() == Qt::LeftButton)
            owner->LeftDoubleClick.Raise(*owner, x, y, modifiers);
        else if (mouse->button() == Qt::RightButton)
            owner->RightButtonDown.Raise(*owner, x, y, modifiers);
        return false;
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton)
            owner->LeftButtonUp.Raise(*owner, x, y, modifiers);
        else if (mouse->button() == Qt::RightButton)
            owner->RightButtonUp.Raise(*owner, x, y, modifiers);
        return false;
    default:
        // Only MouseMove reaches here.
        owner->MouseMoved.Raise(*owner, x, y, modifiers);
        return false;
    }
}

bool ControlBridge::HandleWheel(QObject* watched, QEvent* event)
{
    auto* wheel = static_cast<QWheelEvent*>(event);
    QPoint position = wheel->position().toPoint();
    if (watched != widget)
        position = static_cast<QWidget*>(watched)->mapTo(widget, position);
    const int delta = wheel->angleDelta().y();
    const int modifiers = ModifierBitsFromQt(wheel->modifiers());
    WindowControl* owner = Owner();
    // A bound wheel handler takes the wheel and consumes it.
    if (owner->MouseWheelTurned.IsBound()) {
        owner->MouseWheelTurned.Raise(*owner, delta, position.x(), position.y(), modifiers);
        return true;
    }
    // As WM_MOUSEWHEEL: the delta in the high word of wParam, the screen point in lParam; a
    // message nobody consumes goes on to the parent windows, as the default window procedure does.
    const QPoint global = wheel->globalPosition().toPoint();
    // For example, a delta of 120 gives wParam 0x00780000 and -120 a negative value; a point of
    // (300, 200) gives lParam 0x00C8012C, with y in the high word and x's low 16 bits in the low
    // word.
    const intptr_t wParam = static_cast<intptr_t>(static_cast<int32_t>(static_cast<uint32_t>(delta) << 16));
    const intptr_t lParam = static_cast<intptr_t>((static_cast<uint32_t>(global.y()) << 16) | (static_cast<uint32_t>(global.x()) & 0xFFFF));
    if (owner->AnyMessage.Raise(*owner, kWmMouseWheel, wParam, lParam) != 0)
        return true;
    // Returning false lets Qt deliver the wheel to the scroll area.
    if (qobject_cast<QAbstractScrollArea*>(widget))
        return false; // the scroll area scrolls itself
    // Owner() is read again because the handler may have destroyed the control; parents get the
    // message nearest first until one returns nonzero, and the wheel is consumed either way.
    for (WindowControl* parent = Owner() ? Owner()->GetParentControl() : nullptr; parent != nullptr;
         parent = parent->GetParentControl()) {
        if (parent->AnyMessage.Raise(*parent, kWmMouseWheel, wParam, lParam) != 0)
            break;
    }
    return true;
}

bool ControlBridge::HandleKey(QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    NoteKeyEvent(*key);
    const int virtualKey = VirtualKeyFromQtKey(key->key(), key->modifiers());
    const int modifiers = ModifierBitsFromQt(key->modifiers());
    WindowControl* owner = Owner();
    // Releases raise KeyUp only and are never consumed.
    if (event->type() == QEvent::KeyRelease) {
        owner->KeyUp.Raise(*owner, virtualKey, modifiers);
        return false;
    }
    owner->KeyDown.Raise(*owner, virtualKey, modifiers);
    if (WindowControl* current = Owner())
        current->AfterKeyDown(virtualKey, modifiers);
    const QString typed = key->text();
    // Each UTF-16 unit is raised as its own CharTyped, so a character beyond the BMP arrives as
    // two surrogates.
    for (const QChar unit : typed) {
        WindowControl* current = Owner();
        if (current == nullptr)
            return true;
        // Control characters other than Enter, Tab, Backspace and Esc are not typed characters.
        if (unit.unicode() < 32 && unit != u'\r' && unit != u'\t' && unit != u'\b' && unit != u'\x1b')
            continue;
        // A negative result consumes the key and skips the remaining units.
        if (current->CharTyped.Raise(*current, unit.unicode()) < 0)
            return true;
    }
    // Otherwise the key is consumed only when the control was destroyed during handling; else it
    // goes on to the widget.
    return Owner() == nullptr;
}

bool ControlBridge::HandleDrop(QEvent* event)
{
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* data = drop->mimeData();
    // Only drags carrying at least one local file URL are taken; other drags go on to the widget.
    if (data == nullptr || !data->hasUrls())
        return false;
    WenBenShuZuLei paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.push_back(FromQString(url.toLocalFile()));
    if (paths.empty())
        return false;
    // Enter and move events are only accepted, which lets the drop happen; the Drop itself raises
    // FilesDropped with the local paths in URL order.
    if (event->type() != QEvent::Drop) {
        drop->acceptProposedAction();
        return true;
    }
    drop->acceptProposedAction();
    WindowControl* owner = Owner();
    owner->FilesDropped.Raise(*owner, paths);
    return true;
}
