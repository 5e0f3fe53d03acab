#include "framework/ui/notice_window.h"

#include "framework/system/process.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace {
// The posted calls wait here, under a lock of our own, for the main thread to take them; the
// queued wake-up that Qt delivers carries nothing but the function that takes the oldest one.
// So everything a call holds is handed over under a lock that a thread checker can follow.
std::mutex postedLock;
std::deque<std::function<void()>> postedCalls;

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
} // namespace

void PostToMainThread(std::function<void()> call)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || !call)
        return;
    {
        std::lock_guard guard(postedLock);
        postedCalls.push_back(std::move(call));
    }
    // The application object lives on the main thread, so a queued call to it runs there; one
    // wake-up per call keeps the calls in the order they were posted.
    QMetaObject::invokeMethod(application, &RunOldestPostedCall, Qt::QueuedConnection);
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
