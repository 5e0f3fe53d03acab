/*
 * Runs a small worker pool whose tasks are stored as one element in each of six parallel queues,
 * plus a gate that folds repeated job requests into one more run. AddThreadPoolTask appends under
 * the process-wide ThreadPoolLock and wakes sleepers through PoolChanged. Workers started by
 * SetThreadPoolWorkers loop in RunThreadPoolWorker: under the lock they take the front task or
 * sleep, then raise TaskDequeued with the lock released. A worker leaves when liveWorkers exceeds
 * workerLimit, and its finished flag lets a later call join it. The gate keeps busy and pending
 * flags under its own mutex, and UniqueQueueHold and RunInUniqueQueue repeat the job while pending
 * is set.
 */
#include "commandset/thread_pool.h"

#include "commandset/window_commands.h"
#include "framework/ui/messages.h"

#include <condition_variable>
#include <mutex>
#include <tuple>

namespace {
// Wakes the idle workers of every pool (they share one lock): a task was added, or the number of
// workers wanted went down. An idle worker waits for it rather than waking up to look, so that a
// pool started ahead costs nothing while the program is idle.
std::condition_variable_any& PoolChanged()
{
    // Lives as long as the lock (see ThreadPoolLock).
    static auto* changed = new std::condition_variable_any();
    return *changed;
}

// Moves the front element out and erases it, shifting the rest down one place; taking one element
// from every queue per task keeps them aligned.
template <class Queue>
typename Queue::value_type TakeFront(Queue& queue)
{
    typename Queue::value_type first = std::move(queue.front());
    queue.erase(queue.begin());
    return first;
}
} // namespace

// One lock for all pools lets the single PoolChanged condition variable wait on it; a notify wakes
// idle workers of every pool, and each rechecks only its own.
HuChiSuoLei& ThreadPoolLock()
{
    // Lives until the process ends: pools in other globals may still stop their workers during exit.
    static auto* lock = new HuChiSuoLei();
    return *lock;
}

// ---- Thread pool

ChengFengXianChengChiLei::ChengFengXianChengChiLei(const ChengFengXianChengChiLei& other) : Object()
{
    // The new object's counters are 0 and CopyFieldsFrom keeps them, so the copy runs no workers.
    CopyFieldsFrom(other);
}

ChengFengXianChengChiLei& ChengFengXianChengChiLei::operator=(const ChengFengXianChengChiLei& other)
{
    AssignObject(other);
    return *this;
}

// Workers run on this object, so they are stopped and joined before its members go away.
ChengFengXianChengChiLei::~ChengFengXianChengChiLei() { StopThreadPoolWorkers(); }

void ChengFengXianChengChiLei::CopyFieldsFrom(const ObjectBase& other)
{
    std::lock_guard guard(ThreadPoolLock());
    // The base copy covers every field listed in Fields, counters included; restoring them keeps
    // this pool at, say, limit 4 with 4 live even when the source has limit 0.
    const auto kept = std::tuple{workerLimit, liveWorkers, runningTasks};
    Object::CopyFieldsFrom(other);
    std::tie(workerLimit, liveWorkers, runningTasks) = kept;
    PoolChanged().notify_all(); // the tasks copied in are there to be taken
}

bool ChengFengXianChengChiLei::FieldsEqual(const ObjectBase& other) const
{
    std::lock_guard guard(ThreadPoolLock());
    return Object::FieldsEqual(other);
}

void ChengFengXianChengChiLei::WriteFields(ByteStreamWriter& writer) const
{
    std::lock_guard guard(ThreadPoolLock());
    Object::WriteFields(writer);
}

void ChengFengXianChengChiLei::DumpFields(CWString& out, int indent) const
{
    std::lock_guard guard(ThreadPoolLock());
    Object::DumpFields(out, indent);
}

bool ChengFengXianChengChiLei::CheckReadFields()
{
    // A fresh object that no worker sees yet: no lock needed.
    const size_t tasks = kindQueue.size();
    // TakeFirstTask pops from all six queues whenever kindQueue is non-empty, so a stream with
    // unequal lengths is rejected.
    return Object::CheckReadFields() && firstIntegerQueue.size() == tasks && secondIntegerQueue.size() == tasks
        && firstTextQueue.size() == tasks && secondTextQueue.size() == tasks && thirdTextQueue.size() == tasks;
}

void ChengFengXianChengChiLei::AddThreadPoolTask(int32_t kind, int32_t integer1, int32_t integer2, CWConstString text1,
                                                 CWConstString text2, CWConstString text3)
{
    // All six pushes happen under the lock, so no worker sees a half-added task.
    std::lock_guard guard(ThreadPoolLock());
    kindQueue.push_back(kind);
    firstIntegerQueue.push_back(integer1);
    secondIntegerQueue.push_back(integer2);
    firstTextQueue.emplace_back(text1);
    secondTextQueue.emplace_back(text2);
    thirdTextQueue.emplace_back(text3);
    PoolChanged().notify_all();
}

void ChengFengXianChengChiLei::SetThreadPoolWorkers(int32_t count)
{
    std::lock_guard guard(ThreadPoolLock());
    // Reaps threads that left after an earlier lowering, so workerThreads holds only threads not
    // yet joined.
    JoinFinishedWorkers();
    workerLimit = count;
    PoolChanged().notify_all(); // workers past the new number leave
    // liveWorkers rises under the lock before each thread starts, so a new worker counts itself;
    // from 2 live to limit 5 three threads start, and from 5 to 2 none start while three leave.
    while (liveWorkers < workerLimit) {
        ++liveWorkers;
        auto finished = std::make_shared<std::atomic<bool>>(false);
        // finished is set only after RunThreadPoolWorker returns, that is after the worker
        // released the lock, so joining it under the lock cannot block.
        std::thread thread([this, finished] {
            RunThreadPoolWorker();
            finished->store(true);
        });
        workerThreads.push_back({std::move(thread), std::move(finished)});
    }
}

void ChengFengXianChengChiLei::StopThreadPoolWorkers()
{
    std::vector<WorkerThread> leaving;
    {
        std::lock_guard guard(ThreadPoolLock());
        // Limit 0 makes every worker leave at its next check; liveWorkers is left for the workers
        // to count down.
        workerLimit = 0;
        leaving.swap(workerThreads);
        PoolChanged().notify_all();
    }
    // Joined outside the lock: a worker needs it to leave.
    for (WorkerThread& worker : leaving) {
        if (worker.thread.get_id() == std::this_thread::get_id()) {
            std::lock_guard guard(ThreadPoolLock());
            workerThreads.push_back(std::move(worker)); // a worker cannot wait for itself
            continue;
        }
        worker.thread.join();
    }
}

void ChengFengXianChengChiLei::JoinFinishedWorkers()
{
    for (auto worker = workerThreads.begin(); worker != workerThreads.end();) {
        if (worker->finished->load()) {
            // It has released the lock and only returns now.
            worker->thread.join();
            worker = workerThreads.erase(worker);
        } else {
            ++worker;
        }
    }
}

int32_t ChengFengXianChengChiLei::GetWorkerLimit() const
{
    std::lock_guard guard(ThreadPoolLock());
    return workerLimit;
}

int32_t ChengFengXianChengChiLei::GetLiveWorkers() const
{
    std::lock_guard guard(ThreadPoolLock());
    return liveWorkers;
}

int32_t ChengFengXianChengChiLei::GetRunningTasks() const
{
    std::lock_guard guard(ThreadPoolLock());
    return runningTasks;
}

int32_t ChengFengXianChengChiLei::GetWaitingTasks() const
{
    std::lock_guard guard(ThreadPoolLock());
    return static_cast<int32_t>(kindQueue.size());
}

bool ChengFengXianChengChiLei::TakeFirstTask(int32_t& kind, int32_t& integer1, int32_t& integer2, CWString& text1,
                                             CWString& text2, CWString& text3)
{
    // An empty kindQueue means no task; CheckReadFields keeps the other queues the same length.
    if (kindQueue.empty())
        return false;
    kind = TakeFront(kindQueue);
    integer1 = TakeFront(firstIntegerQueue);
    integer2 = TakeFront(secondIntegerQueue);
    text1 = TakeFront(firstTextQueue);
    text2 = TakeFront(secondTextQueue);
    text3 = TakeFront(thirdTextQueue);
    return true;
}

void ChengFengXianChengChiLei::RaiseTask(int32_t kind, int32_t integer1, int32_t integer2, const CWString& text1,
                                         const CWString& text2, const CWString& text3)
{
    // A handler that throws loses its task, not the worker (nothing on this thread could catch it).
    try {
        TaskDequeued.Raise(*this, kind, integer1, integer2, text1, text2, text3);
    } catch (...) {
    }
}

int ChengFengXianChengChiLei::RunThreadPoolWorker()
{
    // Runs once per worker before the loop; ProcessPendingMessages also runs after each task.
    SeedRandomForThread();
    ProcessPendingMessages();
    HuChiSuoLei& lock = ThreadPoolLock();
    for (;;) {
        int32_t kind = 0, integer1 = 0, integer2 = 0;
        CWString text1, text2, text3;
        {
            std::unique_lock guard(lock);
            // The exit check comes before taking a task, so a surplus worker leaves even while
            // tasks wait, and the remaining workers take them.
            if (liveWorkers > workerLimit) {
                --liveWorkers;
                return 0;
            }
            if (!TakeFirstTask(kind, integer1, integer2, text1, text2, text3)) {
                // The lock is released while asleep; after any wake-up the loop rechecks the limit
                // and the queue from the top.
                PoolChanged().wait(guard);
                continue;
            }
            // Raised in the same locked step that removed the task, so waiting plus running never
            // misses it.
            ++runningTasks;
        }
        // No lock is held here, so a handler may add tasks or query the pool.
        RaiseTask(kind, integer1, integer2, text1, text2, text3);
        {
            std::lock_guard guard(lock);
            --runningTasks;
        }
        ProcessPendingMessages();
    }
}

// ---- Gate

int32_t ChengFengDuiLieWeiYiLei::TryEnterUniqueQueue()
{
    std::lock_guard guard(mutex);
    // While busy, a request only sets pending; three requests during one run still give a single
    // extra run, since pending is a flag and not a count.
    if (busy == 1) {
        pending = 1;
        return 0;
    }
    busy = 1;
    return 1;
}

bool ChengFengDuiLieWeiYiLei::FinishUniqueQueueRun()
{
    std::lock_guard guard(mutex);
    // busy stays set, so the holder runs again with no other caller getting in between.
    if (pending == 1) {
        pending = 0;
        return true;
    }
    busy = 0;
    pending = 0;
    return false;
}

bool ChengFengDuiLieWeiYiLei::TakePendingRequest()
{
    std::lock_guard guard(mutex);
    if (pending != 1)
        return false;
    pending = 0;
    return true;
}

void ChengFengDuiLieWeiYiLei::ReleaseUniqueQueue()
{
    std::lock_guard guard(mutex);
    busy = 0;
    pending = 0;
}

bool ChengFengDuiLieWeiYiLei::IsUniqueQueueBusy() const
{
    // Locking changes the mutex even in a const query.
    std::lock_guard guard(const_cast<HuChiSuoLei&>(mutex));
    return busy == 1;
}

bool ChengFengDuiLieWeiYiLei::IsUniqueQueuePending() const
{
    std::lock_guard guard(const_cast<HuChiSuoLei&>(mutex));
    return pending == 1;
}

void ChengFengDuiLieWeiYiLei::CopyFieldsFrom(const ObjectBase& other)
{
    const auto& source = static_cast<const ChengFengDuiLieWeiYiLei&>(other);
    HuChiSuoLei sourceMutex = source.mutex;
    std::lock_guard guard(sourceMutex);
    Object::CopyFieldsFrom(other);
}

bool UniqueQueueHold::FinishRun()
{
    if (!held)
        return false;
    // After the final run the gate has already cleared busy, so held turns false and the
    // destructor's Release does nothing.
    held = gate.FinishUniqueQueueRun();
    return held;
}

void UniqueQueueHold::Release()
{
    if (!held)
        return;
    // Cleared first, so a second Release does nothing.
    held = false;
    gate.ReleaseUniqueQueue();
}

bool RunInUniqueQueue(ChengFengDuiLieWeiYiLei& gate, const std::function<void()>& job)
{
    // If job throws, hold's destructor releases the gate and clears any pending mark.
    UniqueQueueHold hold(gate);
    if (!hold.Entered())
        return false;
    do {
        job();
    } while (hold.FinishRun());
    return true;
}

// Instantiated here for the extern template declarations in the header.
template class Object<ChengFengXianChengChiLei>;
template class Object<ChengFengDuiLieWeiYiLei>;
template class Object<ChengFengDuiLieLei>;
