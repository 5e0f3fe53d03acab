#include "commandset/thread_pool.h"
#include "framework/core/event_receiver.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;

// Waits (bounded) until done() holds; polls because the pool itself has no signal to wait on. The
// bound only ends a wait for something that does not come, on a slow, busy machine too.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 60000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A latch the test opens; handlers wait on it with a bound, which only a failed test reaches: the
// tasks it holds count as running however long the test takes to look.
class Latch {
public:
    void Open()
    {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
    bool Wait()
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 60s, [&] { return open; });
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
};

struct TaskRecord {
    int32_t kind, integer1, integer2;
    CWString text1, text2, text3;
    bool operator==(const TaskRecord&) const = default;
};
} // namespace

TEST(ThreadPool, TasksQueuedWithoutWorkersRunInOrderWithTheirArguments)
{
    std::mutex lock;
    std::vector<TaskRecord> seen;
    ChengFengXianChengChiLei pool;
    BindHandler(pool.TaskDequeued, [&](ChengFengXianChengChiLei& sender, int32_t kind, int32_t a, int32_t b,
                                       const CWString& t1, const CWString& t2, const CWString& t3) {
        EXPECT_EQ(&sender, &pool);
        std::lock_guard guard(lock);
        seen.push_back({kind, a, b, t1, t2, t3});
    });
    const std::vector<TaskRecord> tasks = {
        {1, 10, -20, u"甲", u"", u"third"}, {2, 0, 0, u"", u"", u""}, {-7, INT32_MAX, INT32_MIN, u"a", u"b", u"c"}};
    for (const TaskRecord& task : tasks)
        pool.AddThreadPoolTask(task.kind, task.integer1, task.integer2, task.text1, task.text2, task.text3);
    EXPECT_EQ(pool.GetWaitingTasks(), 3); // nothing runs while the limit is 0
    EXPECT_EQ(pool.GetLiveWorkers(), 0);
    {
        std::lock_guard guard(lock);
        EXPECT_TRUE(seen.empty());
    }

    pool.SetThreadPoolWorkers(1);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard guard(lock);
        return seen.size() == tasks.size();
    }));
    std::lock_guard guard(lock);
    EXPECT_EQ(seen, tasks);
}

TEST(ThreadPool, WorkerCountFollowsTheLimit)
{
    Latch release;
    std::atomic<int> started{0};
    ChengFengXianChengChiLei pool;
    BindHandler(pool.TaskDequeued, [&](ChengFengXianChengChiLei&, int32_t, int32_t, int32_t, const CWString&,
                                       const CWString&, const CWString&) {
        ++started;
        release.Wait();
    });
    pool.SetThreadPoolWorkers(4);
    EXPECT_EQ(pool.GetLiveWorkers(), 4);
    pool.SetThreadPoolWorkers(4);
    EXPECT_EQ(pool.GetLiveWorkers(), 4);

    // Four busy workers cannot leave, so lowering and raising again starts only the difference.
    for (int i = 0; i < 4; ++i)
        pool.AddThreadPoolTask(i, 0, 0, u"", u"", u"");
    ASSERT_TRUE(WaitFor([&] { return started == 4; }));
    EXPECT_EQ(pool.GetRunningTasks(), 4);
    pool.SetThreadPoolWorkers(2);
    EXPECT_EQ(pool.GetLiveWorkers(), 4);
    pool.SetThreadPoolWorkers(6);
    EXPECT_EQ(pool.GetLiveWorkers(), 6);

    release.Open();
    ASSERT_TRUE(WaitFor([&] { return pool.GetRunningTasks() == 0; }));
    pool.SetThreadPoolWorkers(0);
    EXPECT_TRUE(WaitFor([&] { return pool.GetLiveWorkers() == 0; }));
}

namespace {
// The threads of this process, by id.
std::set<std::string> ThreadIds()
{
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename().string());
    return ids;
}

// How many times the thread gave up the processor of its own accord (woke up and slept again).
long VoluntarySwitches(const std::string& thread)
{
    std::ifstream status("/proc/self/task/" + thread + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}
} // namespace

// Idle workers wait for a task, not wake to look for one: a pool started ahead of its first task
// costs nothing while the program is idle. (Waking every few milliseconds, four workers would
// give up the processor a hundred times in this quarter of a second.)
TEST(ThreadPool, IdleWorkersSleepUntilATaskComes)
{
    std::atomic<int> ran{0};
    ChengFengXianChengChiLei pool;
    BindHandler(pool.TaskDequeued, [&](ChengFengXianChengChiLei&, int32_t, int32_t, int32_t, const CWString&,
                                       const CWString&, const CWString&) { ++ran; });
    const std::set<std::string> before = ThreadIds();
    pool.SetThreadPoolWorkers(4);
    std::vector<std::string> workers;
    for (const std::string& id : ThreadIds())
        if (!before.count(id))
            workers.push_back(id);
    ASSERT_EQ(workers.size(), 4u);
    // Each worker once through its loop and asleep, by a task it ran.
    for (int i = 0; i < 4; ++i)
        pool.AddThreadPoolTask(i, 0, 0, u"", u"", u"");
    ASSERT_TRUE(WaitFor([&] { return ran == 4 && pool.GetRunningTasks() == 0; }));

    long switches = 0;
    for (const std::string& worker : workers)
        switches -= VoluntarySwitches(worker);
    std::this_thread::sleep_for(250ms); // the span observed, not a wait for an event
    for (const std::string& worker : workers)
        switches += VoluntarySwitches(worker);
    EXPECT_LE(switches, 8) << "the idle workers kept waking up";

    // A task added later still wakes a worker.
    pool.AddThreadPoolTask(9, 0, 0, u"", u"", u"");
    EXPECT_TRUE(WaitFor([&] { return ran == 5; }));
}

TEST(ThreadPool, DestructionWaitsForRunningTasksAndWorkers)
{
    std::atomic<int> inHandler{0};
    std::atomic<int> finished{0};
    {
        ChengFengXianChengChiLei pool;
        BindHandler(pool.TaskDequeued, [&](ChengFengXianChengChiLei& sender, int32_t, int32_t, int32_t,
                                           const CWString&, const CWString&, const CWString&) {
            ++inHandler;
            std::this_thread::sleep_for(2ms);
            sender.GetWaitingTasks(); // touches the pool while it is being destroyed
            ++finished;
            --inHandler;
        });
        for (int i = 0; i < 40; ++i)
            pool.AddThreadPoolTask(i, 0, 0, u"", u"", u"");
        pool.SetThreadPoolWorkers(4);
        ASSERT_TRUE(WaitFor([&] { return finished > 0; }));
    }
    // Every handler that started has ended, and the workers are joined: none can start another.
    EXPECT_EQ(inHandler, 0);
    EXPECT_GT(finished, 0);
}

TEST(ThreadPool, AThrowingHandlerLosesItsTaskNotTheWorker)
{
    std::atomic<int> done{0};
    ChengFengXianChengChiLei pool;
    BindHandler(pool.TaskDequeued, [&](ChengFengXianChengChiLei&, int32_t kind, int32_t, int32_t, const CWString&,
                                       const CWString&, const CWString&) {
        if (kind == 1)
            throw std::runtime_error("task failed");
        ++done;
    });
    pool.AddThreadPoolTask(1, 0, 0, u"", u"", u"");
    pool.AddThreadPoolTask(2, 0, 0, u"", u"", u"");
    pool.SetThreadPoolWorkers(1);
    ASSERT_TRUE(WaitFor([&] { return done == 1; }));
    EXPECT_EQ(pool.GetRunningTasks(), 0);
    EXPECT_EQ(pool.GetLiveWorkers(), 1);
}

TEST(ThreadPool, ACopyTakesTheWaitingTasksButNoWorkers)
{
    Latch release;
    ChengFengXianChengChiLei pool;
    BindHandler(pool.TaskDequeued, [&](ChengFengXianChengChiLei&, int32_t, int32_t, int32_t, const CWString&,
                                       const CWString&, const CWString&) { release.Wait(); });
    pool.AddThreadPoolTask(1, 0, 0, u"", u"", u"");
    pool.SetThreadPoolWorkers(1);
    ASSERT_TRUE(WaitFor([&] { return pool.GetRunningTasks() == 1; }));
    pool.AddThreadPoolTask(2, 5, 6, u"x", u"y", u"z");

    ChengFengXianChengChiLei copy(pool);
    EXPECT_EQ(copy.GetWorkerLimit(), 0);
    EXPECT_EQ(copy.GetLiveWorkers(), 0);
    EXPECT_EQ(copy.GetRunningTasks(), 0);
    EXPECT_EQ(copy.GetWaitingTasks(), 1);
    EXPECT_FALSE(copy.TaskDequeued.IsBound());

    // Resetting the running pool keeps its own worker bookkeeping.
    pool.ResetObject();
    EXPECT_EQ(pool.GetWaitingTasks(), 0);
    EXPECT_EQ(pool.GetLiveWorkers(), 1);
    EXPECT_EQ(pool.GetRunningTasks(), 1);
    release.Open();
}

TEST(UniqueQueue, RefusedCallersLeaveOneFurtherRun)
{
    ChengFengDuiLieWeiYiLei gate;
    EXPECT_EQ(gate.TryEnterUniqueQueue(), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(gate.TryEnterUniqueQueue(), 0);
    EXPECT_TRUE(gate.FinishUniqueQueueRun()); // one more run, however many were refused
    EXPECT_FALSE(gate.FinishUniqueQueueRun());
    EXPECT_FALSE(gate.IsUniqueQueueBusy());
    EXPECT_EQ(gate.TryEnterUniqueQueue(), 1);

    // A copy shares the mutex and starts from the marks it saw.
    ChengFengDuiLieWeiYiLei copy(gate);
    EXPECT_EQ(copy.busy, 1);
    gate.ReleaseUniqueQueue();
    EXPECT_EQ(gate.TryEnterUniqueQueue(), 1);
}

TEST(UniqueQueue, AFailingJobStillReleasesTheGate)
{
    ChengFengDuiLieWeiYiLei gate;
    EXPECT_THROW(RunInUniqueQueue(gate, [] { throw std::runtime_error("job failed"); }), std::runtime_error);
    EXPECT_FALSE(gate.IsUniqueQueueBusy());
    int runs = 0;
    EXPECT_TRUE(RunInUniqueQueue(gate, [&] { ++runs; }));
    EXPECT_EQ(runs, 1);
}

TEST(UniqueQueue, ConcurrentRequestsNeverOverlapAndTheLastOneIsServed)
{
    ChengFengDuiLieWeiYiLei gate;
    std::atomic<int> requests{0};
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> lastSeen{0};
    auto job = [&] {
        if (++inside > 1)
            ++overlaps;
        lastSeen = requests.load();
        std::this_thread::yield();
        --inside;
    };
    std::vector<std::thread> callers;
    for (int t = 0; t < 8; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                ++requests;
                RunInUniqueQueue(gate, job);
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(overlaps, 0);
    // Every request was made before some run started: the final run saw all of them.
    EXPECT_EQ(lastSeen, 8 * 500);
    EXPECT_FALSE(gate.IsUniqueQueueBusy());
}

namespace {
// A pool's stream form with queues of the given lengths (kind, integer 1, integer 2, three texts).
ByteBuffer PoolStream(const std::array<uint32_t, 6>& lengths)
{
    ByteBuffer bytes;
    ByteStreamWriter writer(bytes);
    writer.WriteValue<int32_t>(0); // worker limit
    writer.WriteValue<int32_t>(0); // live workers
    writer.WriteValue<uint32_t>(0); // unused integers
    for (size_t queue = 0; queue < 3; ++queue) {
        writer.WriteValue<uint32_t>(lengths[queue]);
        for (uint32_t i = 0; i < lengths[queue]; ++i)
            writer.WriteValue<int32_t>(int32_t(i + 1));
    }
    for (size_t queue = 3; queue < 6; ++queue) {
        writer.WriteValue<uint32_t>(lengths[queue]);
        for (uint32_t i = 0; i < lengths[queue]; ++i)
            writer.WriteText(u"t");
    }
    writer.WriteValue<int32_t>(0); // running tasks
    return bytes;
}
} // namespace

TEST(ThreadPool, AStreamWithQueuesOfUnequalLengthIsRefused)
{
    const std::array<uint32_t, 6> equal{2, 2, 2, 2, 2, 2};
    std::vector<std::array<uint32_t, 6>> rows{equal};
    for (size_t queue = 0; queue < 6; ++queue) {
        std::array<uint32_t, 6> shorter = equal;
        shorter[queue] = 1;
        rows.push_back(shorter);
    }
    for (const auto& lengths : rows) {
        const bool accepted = lengths == equal;
        const ByteBuffer bytes = PoolStream(lengths);
        ChengFengXianChengChiLei pool;
        pool.AddThreadPoolTask(9, 0, 0, u"kept", u"", u"");
        std::atomic<int> runs{0};
        BindHandler(pool.TaskDequeued, [&](ChengFengXianChengChiLei&, int32_t, int32_t, int32_t, const CWString&,
                                           const CWString&, const CWString&) { ++runs; });
        ByteStreamReader reader(bytes);
        ASSERT_EQ(pool.ReadFromStream(reader), accepted);
        EXPECT_TRUE(accepted || reader.Failed());
        EXPECT_EQ(pool.GetWaitingTasks(), accepted ? 2 : 1);
        const int expected = pool.GetWaitingTasks();
        pool.SetThreadPoolWorkers(1);
        EXPECT_TRUE(WaitFor([&] { return runs.load() == expected && pool.GetWaitingTasks() == 0; }));
        pool.StopThreadPoolWorkers();
    }
}
