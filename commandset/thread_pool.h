#pragma once
// The thread pool and the two queue classes of the command set.
//
// ChengFengXianChengChiLei: a small thread pool. Tasks are records (kind, two integers, three
// texts) in a first-in first-out queue; each worker takes one, raises TaskDequeued with it on
// its own thread and looks again. Idle workers sleep until something wakes them: a new task, a
// lowered limit, the stop, or tasks copied in. Raising the worker limit starts threads at once;
// lowering it wakes the idle workers, and the surplus leave when they next look at the queue.
// Destroying a pool lowers the limit to 0 and waits until every worker has left.
//
// ChengFengDuiLieWeiYiLei: a gate that folds repeated requests for one job into at most one
// further run: the first caller gets the job, later callers only mark it pending. The holder
// runs the job again while requests are pending and then releases the gate.
//
// ChengFengDuiLieLei: a queue record (elements, a number, a lock and an event); only held.
//
// Threads: AddThreadPoolTask and the queries may be called from any thread. SetThreadPoolWorkers,
// StopThreadPoolWorkers and destruction belong to the pool's owner and must not run inside the
// pool's own TaskDequeued handler (a worker cannot wait for itself). The gate is safe from any
// thread; copies of a gate share its mutex.

#include "framework/core/containers.h"
#include "framework/core/event_binding.h"
#include "framework/core/mutex.h"
#include "framework/core/object_base.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// The lock of every thread pool in the process: queues, worker limits, live-worker and
// running-task counts. Held only to change those, never while a handler runs.
HuChiSuoLei& ThreadPoolLock();

class ChengFengXianChengChiLei : public Object<ChengFengXianChengChiLei> {
public:
    static constexpr char kClassName[] = "ChengFengXianChengChiLei";

    ChengFengXianChengChiLei() = default;
    // A copy takes the waiting tasks but no workers: it starts with limit 0 and none running.
    ChengFengXianChengChiLei(const ChengFengXianChengChiLei& other);
    // Assignment replaces the waiting tasks; this pool's own workers and limit stay.
    ChengFengXianChengChiLei& operator=(const ChengFengXianChengChiLei& other);
    ~ChengFengXianChengChiLei() override;

    // Appends a task; it waits while no worker runs.
    void AddThreadPoolTask(int32_t kind, int32_t integer1, int32_t integer2, CWConstString text1, CWConstString text2,
                           CWConstString text3);
    // Sets the worker limit and starts workers until as many live as the limit asks; 0 or less
    // makes every worker leave when it next looks.
    void SetThreadPoolWorkers(int32_t count);
    // Sets the limit to 0 and waits until every worker has left (a running task ends first).
    void StopThreadPoolWorkers();

    int32_t GetWorkerLimit() const;
    int32_t GetLiveWorkers() const;
    int32_t GetRunningTasks() const;
    int32_t GetWaitingTasks() const;

    // Raised on the worker thread: (pool, kind, integer 1, integer 2, text 1, text 2, text 3);
    // the texts are the worker's own copies. The result is ignored.
    EventBinding<ChengFengXianChengChiLei&, int32_t, int32_t, int32_t, const CWString&, const CWString&, const CWString&>
        TaskDequeued;

    static constexpr auto Fields()
    {
        using C = ChengFengXianChengChiLei;
        return std::tuple{CF_FIELD(C, workerLimit),      CF_FIELD(C, liveWorkers),        CF_FIELD(C, unusedIntegers),
                          CF_FIELD(C, kindQueue),        CF_FIELD(C, firstIntegerQueue),  CF_FIELD(C, secondIntegerQueue),
                          CF_FIELD(C, firstTextQueue),   CF_FIELD(C, secondTextQueue),    CF_FIELD(C, thirdTextQueue),
                          CF_FIELD(C, runningTasks),     CF_FIELD(C, TaskDequeued)};
    }

protected:
    // The counters describe this pool's own threads, so copying, resetting or reading a stream
    // keeps them; the queues are copied under the pool lock.
    void CopyFieldsFrom(const ObjectBase& other) override;
    bool FieldsEqual(const ObjectBase& other) const override;
    void WriteFields(ByteStreamWriter& writer) const override;
    void DumpFields(CWString& out, int indent) const override;
    // A task is one element of each queue: the six queues must be equally long.
    bool CheckReadFields() override;

private:
    struct WorkerThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    // The body of each worker thread.
    int RunThreadPoolWorker();
    // Takes the first task when one waits (pool lock held by the caller).
    bool TakeFirstTask(int32_t& kind, int32_t& integer1, int32_t& integer2, CWString& text1, CWString& text2,
                       CWString& text3);
    void RaiseTask(int32_t kind, int32_t integer1, int32_t integer2, const CWString& text1, const CWString& text2,
                   const CWString& text3);
    // Joins workers that have already left (pool lock held by the caller).
    void JoinFinishedWorkers();

    int32_t workerLimit = 0;
    int32_t liveWorkers = 0;
    ZhengShuShuZuLei unusedIntegers;
    ZhengShuShuZuLei kindQueue;
    ZhengShuShuZuLei firstIntegerQueue;
    ZhengShuShuZuLei secondIntegerQueue;
    WenBenShuZuLei firstTextQueue;
    WenBenShuZuLei secondTextQueue;
    WenBenShuZuLei thirdTextQueue;
    int32_t runningTasks = 0;

    // Threads this pool started and has not joined yet (pool lock).
    std::vector<WorkerThread> workerThreads;
};
extern template class Object<ChengFengXianChengChiLei>;

class ChengFengDuiLieWeiYiLei : public Object<ChengFengDuiLieWeiYiLei> {
public:
    static constexpr char kClassName[] = "ChengFengDuiLieWeiYiLei";

    ChengFengDuiLieWeiYiLei() = default;
    ChengFengDuiLieWeiYiLei(const ChengFengDuiLieWeiYiLei& other) : Object() { CopyFieldsFrom(other); }
    ChengFengDuiLieWeiYiLei& operator=(const ChengFengDuiLieWeiYiLei& other)
    {
        AssignObject(other);
        return *this;
    }

    // 1: the caller now holds the gate and runs the job. 0: a run is going on; it has been told
    // to run once more.
    int32_t TryEnterUniqueQueue();
    // The holder's end of a run: true (the pending mark cleared) when the job must run again,
    // false when the gate has been released.
    [[nodiscard]] bool FinishUniqueQueueRun();
    // The running job's look at the pending mark: true, and cleared, when a request came in.
    [[nodiscard]] bool TakePendingRequest();
    // Clears busy and pending: the holder gives the gate up.
    void ReleaseUniqueQueue();
    bool IsUniqueQueueBusy() const;
    bool IsUniqueQueuePending() const;

    HuChiSuoLei mutex;
    int32_t busy = 0;
    int32_t pending = 0;

    static constexpr auto Fields()
    {
        using C = ChengFengDuiLieWeiYiLei;
        return std::tuple{CF_FIELD(C, mutex), CF_FIELD(C, busy), CF_FIELD(C, pending)};
    }

protected:
    // Reads the source's marks under its mutex, which the copy then shares.
    void CopyFieldsFrom(const ObjectBase& other) override;
};
extern template class Object<ChengFengDuiLieWeiYiLei>;

// Holds a gate for one job and releases it however the job ends (early return or exception).
//
//   UniqueQueueHold hold(gate);
//   if (!hold.Entered()) return;          // another run will pick the request up
//   do { RunJob(); } while (hold.FinishRun());
class UniqueQueueHold {
public:
    explicit UniqueQueueHold(ChengFengDuiLieWeiYiLei& gate) : gate(gate), held(gate.TryEnterUniqueQueue() == 1) {}
    UniqueQueueHold(const UniqueQueueHold&) = delete;
    UniqueQueueHold& operator=(const UniqueQueueHold&) = delete;
    ~UniqueQueueHold() { Release(); }

    bool Entered() const { return held; }
    // True when the job must run again; false once the gate is released.
    [[nodiscard]] bool FinishRun();
    void Release();

private:
    ChengFengDuiLieWeiYiLei& gate;
    bool held;
};

// Runs job through the gate: when the gate is free, job runs now and again as long as requests
// came in meanwhile (true); otherwise the running holder is told to run once more (false).
bool RunInUniqueQueue(ChengFengDuiLieWeiYiLei& gate, const std::function<void()>& job);

class ChengFengDuiLieLei : public Object<ChengFengDuiLieLei> {
public:
    static constexpr char kClassName[] = "ChengFengDuiLieLei";

    ObjectArray<ByteBuffer> elements;
    int32_t number = 0;
    HuChiSuoLei mutex;
    EventBinding<ChengFengDuiLieLei&> QueueEvent; // nothing raises it

    static constexpr auto Fields()
    {
        using C = ChengFengDuiLieLei;
        return std::tuple{CF_FIELD(C, elements), CF_FIELD(C, number), CF_FIELD(C, mutex), CF_FIELD(C, QueueEvent)};
    }
};
extern template class Object<ChengFengDuiLieLei>;
