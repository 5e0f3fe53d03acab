#include "framework/ui/notice_window.h"

#include "framework/core/thread_checker.h"
#include "framework/system/process.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace {
// The posted calls wait here, under a lock of our own, for the main thread to take them; the
// event that wakes the main thread carries nothing, its receiver takes the oldest call. So
// everything a call holds is handed over under a lock that a thread checker can follow; what it
// cannot follow is the wake-up event itself, which passes through Qt's queue: it is told of that
// hand-over (the main thread's queue channel).
std::mutex postedLock;
std::deque<std::function<void()>> postedCalls;
char mainThreadQueue;

void RunOldestPostedCall()
{
    std::function<void()> call;
    {
        std::lock_guard guard(postedLock);
        if (postedCalls.empty())
            return;
        call = std::move(postedCalls.front());
        postedCalls.pop_front();
    }
    call();
}

QEvent::Type WakeUpEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Lives on the main thread and runs the oldest posted call for each wake-up it receives.
class PostedCallReceiver : public QObject {
public:
    bool event(QEvent* event) override
    {
        NoteHandOverTaken(&mainThreadQueue);
        if (event->type() != WakeUpEventType())
            return QObject::event(event);
        RunOldestPostedCall();
        return true;
    }
};

// Made on first use, by whichever thread posts first, and moved to the application's thread;
// kept for the life of the process (the caller holds postedLock).
QObject* WakeUpReceiver(QCoreApplication* application)
{
    static PostedCallReceiver* receiver = nullptr;
    if (receiver == nullptr) {
        receiver = new PostedCallReceiver;
        receiver->moveToThread(application->thread());
    }
    return receiver;
}
} // namespace

void NoteMainThreadQueueTaken() { NoteHandOverTaken(&mainThreadQueue); }

void PostToMainThread(std::function<void()> call)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || !call)
        return;
    QObject* receiver = nullptr;
    {
        std::lock_guard guard(postedLock);
        postedCalls.push_back(std::move(call));
        receiver = WakeUpReceiver(application);
    }
    // One wake-up per call keeps the calls in the order they were posted. The event is made
    // before the hand-over is noted: the main thread reads it.
    auto* wakeUp = new QEvent(WakeUpEventType());
    NoteHandOverSent(&mainThreadQueue);
    QCoreApplication::postEvent(receiver, wakeUp);
}

int64_t CallOnMainThread(const std::function<int64_t()>& call)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || !call)
        return 0;
    if (application->thread() == QThread::currentThread())
        return call();
    // The worker waits on a lock and condition of its own, not in Qt's blocking connection, so
    // that a thread checker can follow the hand-over both ways. A call that goes unrun (dropped
    // with the posted calls) ends the wait with 0, as the blocking connection does.
    struct Handover {
        std::mutex lock;
        std::condition_variable changed;
        bool finished = false;
        int64_t result = 0;
        void Finish(int64_t value)
        {
            std::lock_guard guard(lock);
            if (!finished) {
                result = value;
                finished = true;
            }
            changed.notify_all();
        }
    };
    struct FinishWhenGone {
        std::shared_ptr<Handover> handover;
        ~FinishWhenGone()
        {
            if (handover)
                handover->Finish(0);
        }
    };
    const auto handover = std::make_shared<Handover>();
    auto finisher = std::make_shared<FinishWhenGone>();
    finisher->handover = handover;
    PostToMainThread([&call, handover, finisher] { handover->Finish(call()); });
    finisher.reset();
    std::unique_lock guard(handover->lock);
    handover->changed.wait(guard, [&] { return handover->finished; });
    return handover->result;
}
