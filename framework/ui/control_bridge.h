#pragma once
// The Qt side of a WindowControl (framework/ only): one bridge per control window. It filters
// the window's events into the control's event cells and lets posted messages find the control.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

class WindowControl;
class QEvent;

// Shared by a control and the copies that share its window.
struct ControlLink {
    std::mutex lock;               // guards owner for posting threads
    WindowControl* owner = nullptr; // the object that owns the window (or will create one)
    class ControlBridge* bridge = nullptr; // main thread only
    std::atomic<bool> repaintPosted{false}; // a worker's repaint is on its way
};

class ControlBridge : public QObject {
    Q_OBJECT
public:
    // widget may be null (a timer): the bridge then lives as a child of parentObject.
    ControlBridge(std::shared_ptr<ControlLink> link, QWidget* widget, QObject* parentObject);
    ~ControlBridge() override;

    WindowControl* Owner() const { return link ? link->owner : nullptr; }
    QWidget* WidgetPointer() const { return widget.data(); }
    const std::shared_ptr<ControlLink>& Link() const { return link; }
    // The window is going away: the bridge stops passing events.
    void Disconnect();

    // Watches another widget (a scroll area's viewport) for input on behalf of the control.
    void WatchInputOf(QWidget* inner);

    bool swallowNextContextMenu = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool HandleMouse(QObject* watched, QEvent* event);
    bool HandleKey(QEvent* event);
    bool HandleDrop(QEvent* event);
    bool HandleWheel(QObject* watched, QEvent* event);

    std::shared_ptr<ControlLink> link;
    QPointer<QWidget> widget;
    // A mouse event that an inner widget leaves unaccepted travels on to the control's own
    // widget as a copy (same type, time stamp, button and screen point); it is raised once,
    // where it was seen first.
    struct InnerMouseEvent {
        int type = 0;
        quint64 stamp = 0;
        int button = 0;
        QPoint screenPoint;
        bool valid = false;
    } lastInnerMouseEvent;
};

// Finds the bridge of a widget made by a control, or nullptr.
ControlBridge* BridgeOfWidget(const QWidget* widget);

// Deletes a control's window once no event of it or of a window inside it is being handled
// further down the stack: a handler may dispatch messages (a wait, a box), and what runs there
// may destroy the window whose event is still on its way (the tray's exit during a click's wait).
// Qt's own deferred deletion looks only at how deep the dispatch was when it was asked for.
void DeleteWindowWhenUnused(QWidget* widget);
