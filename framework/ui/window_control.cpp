/*
 * Wraps one widget, or a widget-less ControlBridge, behind a control object that keeps every
 * setting in its own fields, so settings made before the window exists are applied when it is
 * created and reads fall back to them when there is none. Control and bridge meet in a shared
 * ControlLink: the bridge is reached through it, and its owner pointer, guarded by its lock, is
 * repointed on move and cleared on destruction. Weak references and posted work hold only the
 * link, so they find nothing once the control is gone. Widgets are touched on the main thread;
 * repaints and messages from workers are posted there.
 */
#include "framework/ui/window_control.h"

#include "framework/ui/control_bridge.h"
#include "framework/core/clock.h"
#include "framework/ui/notice_window.h"
#include "framework/system/process.h"
#include "framework/ui/qt_font.h"
#include "framework/core/qt_text.h"

#include <QApplication>
#include <QCursor>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

namespace {
// Unknown ids, 0 among them, fall to the arrow; SetControlCursor unsets the cursor for 0 instead
// of calling this.
Qt::CursorShape CursorShapeFor(int cursorId)
{
    switch (cursorId) {
    case kCursorIBeam:
        return Qt::IBeamCursor;
    case kCursorWait:
        return Qt::WaitCursor;
    case kCursorCross:
        return Qt::CrossCursor;
    case kCursorSizeWE:
        return Qt::SizeHorCursor;
    case kCursorSizeNS:
        return Qt::SizeVerCursor;
    case kCursorSizeAll:
        return Qt::SizeAllCursor;
    case kCursorNo:
        return Qt::ForbiddenCursor;
    case kCursorHand:
        return Qt::PointingHandCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// Turns width and height into an exclusive right and bottom: a QRect at (10, 20) sized 30 by 40
// gives 10, 20, 40, 60.
JuXingLei RectFrom(const QRect& rect) { return JuXingLei(rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()); }
} // namespace

// A control starts with a link of its own, owner set and no bridge, so HasWindow is false until a
// window is created.
WindowControl::WindowControl() { TakeFreshLink(); }

WindowControl::WindowControl(const WindowControl& other)
    : Object<WindowControl>(other), tagText(other.tagText), text(other.text), fontDescription(other.fontDescription),
      tipText(other.tipText), cursorId(other.cursorId), visible(other.visible), enabled(other.enabled),
      tabStop(other.tabStop), left(other.left), top(other.top), width(other.width), height(other.height),
      controlId(other.controlId), parentControl(other.parentControl), acceptFiles(other.acceptFiles)
{
    // A copy shares the original's window without owning it.
    if (other.HasWindow())
        link = other.link;
    else
        TakeFreshLink();
}

WindowControl::WindowControl(WindowControl&& other) noexcept
    : Object<WindowControl>(other), tagText(std::move(other.tagText)), text(std::move(other.text)),
      fontDescription(std::move(other.fontDescription)), tipText(std::move(other.tipText)), cursorId(other.cursorId),
      visible(other.visible), enabled(other.enabled), tabStop(other.tabStop), left(other.left), top(other.top),
      width(other.width), height(other.height), controlId(other.controlId), parentControl(other.parentControl),
      acceptFiles(other.acceptFiles), ownsWindow(other.ownsWindow), lastClientWidth(other.lastClientWidth),
      lastClientHeight(other.lastClientHeight), link(std::move(other.link))
{
    // The lock keeps a WeakControlRef or a posted message on another thread from reading the owner
    // halfway through the change.
    if (link && link->owner == &other) {
        std::lock_guard guard(link->lock);
        link->owner = this;
    }
    // The moved-from object gets a fresh link, so its destructor neither deletes the window nor
    // clears the owner it no longer holds.
    other.ownsWindow = false;
    other.TakeFreshLink();
}

WindowControl& WindowControl::operator=(const WindowControl& other)
{
    if (this != &other) {
        CopyFieldsFrom(other);
        // A copy that only shares a window leaves that window's settings alone.
        if (HasWindow() && ownsWindow)
            ApplyAllSettings();
    }
    return *this;
}

WindowControl::~WindowControl()
{
    // After the application object is gone no widget may be touched any more.
    if (ownsWindow && HasWindow() && QCoreApplication::instance() != nullptr) {
        // No events from a destructor: the derived parts are gone already.
        QWidget* widget = Widget();
        // The bridge is taken before DetachWindow clears link->bridge; with no widget, the bridge
        // alone is deleted later.
        ControlBridge* bridge = Bridge();
        DetachWindow();
        if (widget) {
            widget->hide();
            DeleteWindowWhenUnused(widget);
        } else {
            bridge->deleteLater();
        }
    }
    // Cleared under the lock so weak references and pending posts see null rather than a destroyed
    // object; a copy never reaches this, as its link's owner is another object.
    if (link && link->owner == this) {
        std::lock_guard guard(link->lock);
        link->owner = nullptr;
    }
}

void WindowControl::TakeFreshLink()
{
    link = std::make_shared<ControlLink>();
    link->owner = this;
}

// True only while a bridge sits in the link; a copy sharing a live window reports true too.
bool WindowControl::HasWindow() const { return link && link->bridge != nullptr; }
ControlBridge* WindowControl::Bridge() const { return link ? link->bridge : nullptr; }
QWidget* WindowControl::Widget() const { return link && link->bridge ? link->bridge->WidgetPointer() : nullptr; }

// The default widget; a control may return nullptr here and then lives as a bridge alone.
QWidget* WindowControl::MakeWidget(QWidget* parent) { return new QWidget(parent); }

int WindowControl::FocusPolicyFor(bool stop) const { return stop ? Qt::StrongFocus : Qt::NoFocus; }

bool WindowControl::CreateControlWindow(WindowControl& parent, int newLeft, int newTop, int newWidth, int newHeight)
{
    // Fails when this control already has a window or the parent has none to hang it on.
    if (HasWindow() || !parent.HasWindow())
        return false;
    if (link->owner != this)
        TakeFreshLink(); // a copy that shared another window gets a link of its own
    parentControl = &parent;
    left = newLeft;
    top = newTop;
    width = newWidth;
    height = newHeight;
    QWidget* parentWidget = parent.Widget();
    QWidget* widget = MakeWidget(parentWidget);
    // A widget-less control hangs its bridge on the parent's bridge, so DetachWindow on the parent
    // still finds it among its children.
    QObject* bridgeParent = widget ? static_cast<QObject*>(widget) : static_cast<QObject*>(parent.Bridge());
    if (widget) {
        // Mouse events the control leaves unhandled do not travel on to the parent widget.
        widget->setAttribute(Qt::WA_NoMousePropagation);
        widget->setGeometry(left, top, width, height);
    }
    new ControlBridge(link, widget, bridgeParent);
    ownsWindow = true;
    // The settings go on before OnWindowCreated and visibility after it, so the widget is not
    // shown half set up.
    ApplyAllSettings();
    OnWindowCreated();
    if (HasWindow() && Widget()) {
        Widget()->setVisible(visible);
        // Gives OnClientResized the first size at once; the -1 left by DetachWindow makes sure
        // this call is heard.
        NoteClientSize(GetClientWidth(), GetClientHeight());
    }
    return HasWindow();
}

bool WindowControl::CreateTopLevelWindow(int newWidth, int newHeight, QWidget* owner)
{
    if (HasWindow())
        return false;
    if (link->owner != this)
        TakeFreshLink();
    parentControl = nullptr;
    // Here owner is a Qt parent widget; a control that makes no widget cannot be a top-level
    // window.
    QWidget* widget = MakeWidget(owner);
    if (!widget)
        return false;
    widget->resize(newWidth, newHeight);
    // A place of 0, 0 is left to the window manager rather than forced.
    if (left != 0 || top != 0)
        widget->move(left, top);
    new ControlBridge(link, widget, widget);
    ownsWindow = true;
    ApplyAllSettings();
    OnWindowCreated();
    return HasWindow();
}

void WindowControl::ApplyAllSettings()
{
    QWidget* widget = Widget();
    if (!widget)
        return;
    ApplyText();
    // An empty description or cursor 0 leaves Qt's inherited font and cursor in place.
    if (!fontDescription.empty())
        widget->setFont(FontFromDescription(fontDescription, widget->font()));
    widget->setToolTip(ToQString(tipText));
    if (cursorId != 0)
        widget->setCursor(CursorShapeFor(cursorId));
    widget->setEnabled(enabled);
    widget->setFocusPolicy(static_cast<Qt::FocusPolicy>(FocusPolicyFor(tabStop)));
    widget->setAcceptDrops(acceptFiles);
    // Always on, so pointer moves arrive without a button held.
    widget->setMouseTracking(true);
}

void WindowControl::DetachWindow()
{
    if (!HasWindow())
        return;
    ControlBridge* bridge = link->bridge;
    // findChildren searches recursively, so nested controls are reached; under a widget it also
    // meets this control's own bridge, which is skipped.
    if (QWidget* widget = bridge->WidgetPointer()) {
        // Children first: their objects must stop using windows that are about to go.
        const auto inner = widget->findChildren<ControlBridge*>();
        for (ControlBridge* child : inner)
            if (child != bridge && child->Owner() && child->Owner() != this)
                child->Owner()->DetachWindow();
    } else {
        const auto inner = bridge->findChildren<ControlBridge*>();
        for (ControlBridge* child : inner)
            if (child->Owner() && child->Owner() != this)
                child->Owner()->DetachWindow();
    }
    // Only after the children are detached is this bridge disconnected; the widget itself stays
    // for the caller to delete.
    bridge->Disconnect();
    link->bridge = nullptr;
    ownsWindow = false;
    // -1 matches no real size, so the next NoteClientSize always reaches OnClientResized.
    lastClientWidth = lastClientHeight = -1;
    OnWindowDetached();
}

void WindowControl::DestroyControlWindow()
{
    if (!HasWindow())
        return;
    // A copy does not own the window; the request goes to the owning control, which does the
    // detaching and deleting.
    if (!ownsWindow) {
        // A copy destroys the shared window through its owner.
        if (WindowControl* owner = link->owner)
            owner->DestroyControlWindow();
        return;
    }
    ControlBridge* bridge = link->bridge;
    QWidget* widget = bridge->WidgetPointer();
    DetachWindow();
    if (widget) {
        widget->hide();
        DeleteWindowWhenUnused(widget);
    } else {
        bridge->deleteLater();
    }
}

bool WindowControl::SetControlParent(WindowControl& newParent)
{
    QWidget* widget = Widget();
    if (!widget || !newParent.Widget())
        return false;
    // Qt hides a widget whose parent changes, so its own shown or hidden state is restored
    // afterwards.
    const bool wasVisible = !widget->isHidden();
    widget->setParent(newParent.Widget());
    parentControl = &newParent;
    widget->setVisible(wasVisible);
    return true;
}

CWString WindowControl::GetControlText() const { return text; }

void WindowControl::SetControlText(CWConstString newText)
{
    text = CWString(newText);
    // Only a top-level window shows the text, as its title; a child stores it.
    if (Widget())
        ApplyText();
}

namespace {
// A window's title is a property on the X server that the window manager redraws from; each
// write costs a round trip. Titles that change faster than a frame (a hint per program while a
// list is built) are written once per frame: the first at once, the others as the last of them
// when the frame's time is up. A hidden window's title is written at once.
constexpr int kTitleFrameMs = 16;
constexpr char kTitleText[] = "cfTitleText";
constexpr char kTitleWrittenAt[] = "cfTitleWrittenAt";
constexpr char kTitlePending[] = "cfTitlePending";

void WriteTitle(QWidget* window)
{
    window->setProperty(kTitlePending, false);
    window->setProperty(kTitleWrittenAt, QVariant::fromValue<qulonglong>(GetTickCount64Ms()));
    window->setWindowTitle(window->property(kTitleText).toString());
}

void SetWindowTitleOncePerFrame(QWidget* window, const QString& title)
{
    window->setProperty(kTitleText, title);
    // A hidden window has nothing drawn from its title, so the frame limit is not needed and the
    // write goes out at once.
    if (!window->isVisible()) {
        WriteTitle(window);
        return;
    }
    // A write is already waiting; it will read kTitleText when it fires, so the newest title goes
    // out with it.
    if (window->property(kTitlePending).toBool())
        return;
    // Example: written at 100 ms, a new title at 105 ms finds due 116, so a timer writes in 11 ms;
    // titles at 108 and 112 just replace the text.
    const uint64_t due = window->property(kTitleWrittenAt).toULongLong() + kTitleFrameMs;
    const uint64_t now = GetTickCount64Ms();
    if (now >= due) {
        WriteTitle(window);
        return;
    }
    window->setProperty(kTitlePending, true);
    // The window is the timer's context: a window that goes first takes the write with it.
    QTimer::singleShot(static_cast<int>(due - now), window, [window] { WriteTitle(window); });
}
} // namespace

void WindowControl::ApplyText()
{
    if (QWidget* widget = Widget(); widget && widget->isWindow())
        SetWindowTitleOncePerFrame(widget, ToQString(text));
}

void WindowControl::SetControlFont(CWConstString description)
{
    fontDescription = CWString(description);
    // Unlike ApplyAllSettings, the new description is built over the application font, not the
    // widget's current one.
    if (QWidget* widget = Widget())
        widget->setFont(FontFromDescription(fontDescription, QApplication::font()));
}

void WindowControl::SetControlTip(CWConstString newTip)
{
    tipText = CWString(newTip);
    QWidget* widget = Widget();
    if (!widget)
        return;
    // Taken before the change, to know whether the tip on screen belongs to this widget.
    const QString shownTip = widget->toolTip();
    widget->setToolTip(ToQString(tipText));
    // Qt leaves a tip on the screen when its widget's text changes or goes, until the pointer
    // leaves the window; a changed or removed tooltip goes at once (as a removed tool's tip does
    // on Windows), and a new text shows after the usual pause.
    if (QToolTip::isVisible() && !shownTip.isEmpty() && QToolTip::text() == shownTip && shownTip != widget->toolTip())
        QToolTip::hideText();
}

void WindowControl::SetControlCursor(int cursor)
{
    cursorId = cursor;
    QWidget* widget = Widget();
    if (!widget)
        return;
    // Unsetting lets the widget take its parent's cursor again.
    if (cursor == 0)
        widget->unsetCursor();
    else
        widget->setCursor(CursorShapeFor(cursor));
}

bool WindowControl::IsControlVisible() const
{
    QWidget* widget = Widget();
    // isHidden reads the widget's own flag, so a control inside a hidden parent still reports
    // true; with no window, the stored flag is returned.
    return widget ? !widget->isHidden() : visible;
}

void WindowControl::SetControlVisible(bool show)
{
    visible = show;
    if (QWidget* widget = Widget())
        widget->setVisible(show);
}

void WindowControl::SetControlEnabled(bool enable)
{
    enabled = enable;
    if (QWidget* widget = Widget())
        widget->setEnabled(enable);
}

void WindowControl::SetTabStop(bool stop)
{
    tabStop = stop;
    if (QWidget* widget = Widget())
        widget->setFocusPolicy(static_cast<Qt::FocusPolicy>(FocusPolicyFor(stop)));
}

// A top-level window's place includes its frame; a child's is its own rectangle in the parent.
static QRect OuterGeometry(const QWidget* widget) { return widget->isWindow() ? widget->frameGeometry() : widget->geometry(); }

int WindowControl::GetControlLeft() const
{
    QWidget* widget = Widget();
    // Left and top are relative to the parent for a child and on screen for a top-level window.
    return widget ? OuterGeometry(widget).x() : left;
}

int WindowControl::GetControlTop() const
{
    QWidget* widget = Widget();
    return widget ? OuterGeometry(widget).y() : top;
}

int WindowControl::GetControlWidth() const
{
    QWidget* widget = Widget();
    return widget ? OuterGeometry(widget).width() : width;
}

int WindowControl::GetControlHeight() const
{
    QWidget* widget = Widget();
    return widget ? OuterGeometry(widget).height() : height;
}

int WindowControl::GetClientWidth() const
{
    QWidget* widget = Widget();
    // Without a window the client size is 0, not the stored size.
    return widget ? widget->width() : 0;
}

int WindowControl::GetClientHeight() const
{
    QWidget* widget = Widget();
    return widget ? widget->height() : 0;
}

void WindowControl::MoveControl(int newLeft, int newTop, int newWidth, int newHeight)
{
    // The kKeep values take the current place or size, from the window if there is one, otherwise
    // from the stored fields.
    const int l = newLeft == kKeepPosition ? GetControlLeft() : newLeft;
    const int t = newTop == kKeepPosition ? GetControlTop() : newTop;
    const int w = newWidth == kKeepSize ? GetControlWidth() : newWidth;
    const int h = newHeight == kKeepSize ? GetControlHeight() : newHeight;
    left = l;
    top = t;
    width = w;
    height = h;
    QWidget* widget = Widget();
    if (!widget)
        return;
    if (widget->isWindow()) {
        // Outer size in, client size to Qt: the frame stays what the window system gives.
        const int frameWidth = widget->frameGeometry().width() - widget->width();
        const int frameHeight = widget->frameGeometry().height() - widget->height();
        // resize is clamped to the minimum and maximum, so a fixed-size window is freed for the
        // move and fixed again at its new size.
        const bool fixedSize = widget->minimumSize() == widget->maximumSize();
        if (fixedSize) {
            widget->setMinimumSize(0, 0);
            widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        widget->move(l, t);
        widget->resize(std::max(0, w - frameWidth), std::max(0, h - frameHeight));
        if (fixedSize)
            widget->setFixedSize(widget->size());
    } else {
        // Negative sizes become 0; the stored fields still hold what was asked.
        widget->setGeometry(l, t, std::max(0, w), std::max(0, h));
    }
    // Hidden widgets get their resize event only when shown; the control hears of it now.
    NoteClientSize(GetClientWidth(), GetClientHeight());
}

void WindowControl::NoteClientSize(int clientWidth, int clientHeight)
{
    // Skips repeat sizes so OnClientResized runs only when the client size changes.
    if (clientWidth == lastClientWidth && clientHeight == lastClientHeight)
        return;
    lastClientWidth = clientWidth;
    lastClientHeight = clientHeight;
    OnClientResized(clientWidth, clientHeight);
}

JuXingLei WindowControl::GetWindowScreenRect() const
{
    QWidget* widget = Widget();
    if (!widget)
        return {};
    // A top-level window's rectangle includes its frame; a child's is the same as its client
    // rectangle.
    if (widget->isWindow())
        return RectFrom(widget->frameGeometry());
    return RectFrom(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
}

JuXingLei WindowControl::GetClientScreenRect() const
{
    QWidget* widget = Widget();
    if (!widget)
        return {};
    return RectFrom(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
}

PointI WindowControl::ClientToScreen(PointI point) const
{
    QWidget* widget = Widget();
    // Without a window the point comes back unchanged.
    if (!widget)
        return point;
    const QPoint global = widget->mapToGlobal(QPoint(point.x, point.y));
    return {global.x(), global.y()};
}

PointI WindowControl::ScreenToClient(PointI point) const
{
    QWidget* widget = Widget();
    if (!widget)
        return point;
    const QPoint local = widget->mapFromGlobal(QPoint(point.x, point.y));
    return {local.x(), local.y()};
}

void WindowControl::SetControlFocus()
{
    if (QWidget* widget = Widget())
        widget->setFocus(Qt::OtherFocusReason);
}

bool WindowControl::HasControlFocus() const
{
    QWidget* widget = Widget();
    return widget && widget->hasFocus();
}

void WindowControl::SetAcceptFiles(bool accept)
{
    acceptFiles = accept;
    if (QWidget* widget = Widget())
        widget->setAcceptDrops(accept);
}

void WindowControl::BringControlToTop()
{
    if (QWidget* widget = Widget())
        widget->raise();
}

void WindowControl::RepaintControl()
{
    // On the main thread the widget is marked for repainting at once; update only queues a paint.
    if (IsMainThread()) {
        if (QWidget* widget = Widget())
            widget->update();
        return;
    }
    // Widgets are touched on the main thread only: a worker's repaint is handed over, once for
    // all the drawing done until it runs.
    if (link->repaintPosted.exchange(true))
        return;
    std::weak_ptr<ControlLink> target = link;
    PostToMainThread([target] {
        const std::shared_ptr<ControlLink> current = target.lock();
        if (!current)
            return;
        // Cleared before the update so a repaint asked during or after it posts again.
        current->repaintPosted = false;
        if (current->bridge)
            if (QWidget* widget = current->bridge->WidgetPointer())
                widget->update();
    });
}

void WindowControl::PostControlMessage(uint32_t message, intptr_t wParam, intptr_t lParam)
{
    // Only a weak pointer goes with the post, so a link freed before it runs cancels it.
    std::weak_ptr<ControlLink> target = link;
    PostToMainThread([target, message, wParam, lParam] {
        const std::shared_ptr<ControlLink> current = target.lock();
        if (!current)
            return;
        WindowControl* owner = nullptr;
        {
            std::lock_guard guard(current->lock);
            // The owner is read under the lock because a move or destructor may change it from
            // another thread.
            owner = current->owner;
        }
        // Dropped when the control is gone or has lost its window by the time the post runs.
        if (owner && owner->HasWindow())
            owner->AnyMessage.Raise(*owner, message, wParam, lParam);
    });
}

int WindowControl::SendControlMessage(uint32_t message, intptr_t wParam, intptr_t lParam)
{
    // Handlers run at once on the calling thread, and their result is returned.
    return AnyMessage.Raise(*this, message, wParam, lParam);
}

WeakControlRef::WeakControlRef(const WindowControl& control) : link(control.link) {}

// Null once the link is freed or its owner cleared; a moved control is found at its new address.
WindowControl* WeakControlRef::Get() const
{
    const std::shared_ptr<ControlLink> current = link.lock();
    if (!current)
        return nullptr;
    std::lock_guard guard(current->lock);
    return current->owner;
}

WindowControl* WeakControlRef::GetWithWindow() const
{
    WindowControl* control = Get();
    // Also null for a live control that has no window.
    return control != nullptr && control->HasWindow() ? control : nullptr;
}

template class Object<WindowControl>;
