#include "framework/ui/pointer_watch.h"

#include "framework/ui/window_control.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <utility>

class PointerLeaveWatch::Filter : public QObject {
public:
    Filter(QWidget* widget, std::function<void(bool)> call) : watched(widget), changed(std::move(call))
    {
        widget->installEventFilter(this);
        connect(widget, &QObject::destroyed, this, [this] { Note(true); });
    }

    // No call from now on; the object itself may still be on the stack of its own call.
    void Disarm()
    {
        if (watched) {
            watched->removeEventFilter(this);
            QObject::disconnect(watched, nullptr, this, nullptr);
        }
        changed = nullptr;
    }
    bool IsCalling() const { return calling; }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == watched) {
            switch (event->type()) {
            case QEvent::Enter:
                leftPending = false;
                break;
            case QEvent::Leave:
            case QEvent::Hide:
                Note(true);
                break;
            case QEvent::Move:
            case QEvent::Resize:
                Note(false);
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    // One call for the events of one dispatch: Qt's own enter and leave handling is done by then,
    // and the owner's handlers may do anything to the windows.
    void Note(bool left)
    {
        leftPending = leftPending || left;
        if (posted)
            return;
        posted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                posted = false;
                const bool wasLeft = std::exchange(leftPending, false);
                if (!changed)
                    return;
                const std::function<void(bool)> call = changed;
                const QPointer<QObject> alive(this);
                calling = true;
                call(wasLeft);
                if (alive)
                    calling = false;
            },
            Qt::QueuedConnection);
    }

    QPointer<QWidget> watched;
    std::function<void(bool)> changed;
    bool leftPending = false;
    bool posted = false;
    bool calling = false;
};

PointerLeaveWatch::PointerLeaveWatch() = default;

PointerLeaveWatch::~PointerLeaveWatch() { Stop(); }

void PointerLeaveWatch::Watch(const WindowControl& control, std::function<void(bool left)> changed)
{
    Stop();
    if (QWidget* widget = control.Widget())
        filter = std::make_unique<Filter>(widget, std::move(changed));
}

void PointerLeaveWatch::Stop()
{
    if (!filter)
        return;
    filter->Disarm();
    // The filter's own call may be what stops it: then it goes once that call has returned.
    if (filter->IsCalling())
        filter.release()->deleteLater();
    else
        filter.reset();
}

bool PointerLeaveWatch::IsWatching() const { return filter != nullptr; }
