#pragma once
// DownloadScheduler: the one owner of the program downloads. It holds the download state of every
// record of the program table, the queue (the records in state 1, taken in table order), the
// worker threads, the limit of simultaneous transfers and the lock that guards them and the
// table's order and storage. Every change of a record's download state is one of its methods;
// the table is sorted, rebuilt and resized only under its lock (WithTable), so no worker ever reads
// a record that is being moved.
//
// Record states: 0 idle, 1 queued, 2 downloading, 4 unpacking, 5 stopping (stopped or failed, its
// worker not yet let go; 3, taken, is no longer used: a start takes its place at once). A record
// in state 2, 4 or 5 has exactly one worker, a queued or idle one none.
//
//   Start        0 -> 2 (a place is free: a worker is started on it) or 0 -> 1 (limit reached)
//   LetGo        the worker's end of one download: 2, 4 or 5 -> 0; then, in the same step, the
//                first queued record of the table 1 -> 2 on the same worker
//   Stop         1 -> 0; 2 -> 5 (4 cannot be stopped: the unpacking finishes, unless Close
//                came: the launcher's end leaves it where it is)
//   BeginUnpack  2 -> 4 once the archive is saved, unless a stop came
//   EndFailed    2 or 4 -> 5 when the download failed: its worker still holds the record while it
//                tells the user (the row shows idle meanwhile, and no start takes it)
//   StopAll      Stop for every record, and the mark that ends a download-all still starting
//   Close        refuses every later start, then StopAll; JoinAll waits for the workers
// Only an idle record can be started, so a stop is never undone by a start while its worker still
// runs. Every download runs on a worker, one started from a program's name too ("open when done"
// is a flag of the request, handed back once its worker let go; a request that had to wait in the
// queue loses it).
//
// Threads: every method may be called from any thread; the events are called outside the lock.

#include "app/download_worker_threads.h"
#include "app/program_record.h"
#include "framework/core/mutex.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

// What names one record of the program table whatever its position: its name and variant. A
// sort moves records, so whoever holds on to a record across message dispatch or from another
// thread keeps this, not an index.
struct RecordIdentity {
    CWString name;
    int32_t isX64 = 0;
    auto operator<=>(const RecordIdentity&) const = default;
};

class DownloadScheduler {
public:
    struct Request {
        RecordIdentity identity;
        bool openWhenDone = false;
    };
    // What the scheduler tells its owner, always outside its lock.
    struct Events {
        // Runs one download of a record the scheduler set to state 2, on a worker; true once the
        // program was installed.
        std::function<bool(const Request&)> run;
        // The row of a record changed (its index then).
        std::function<void(int32_t index)> rowChanged;
        // A worker ended its last download.
        std::function<void()> workerEnded;
        // A request to open when done ended (its outcome waits in TakeEndedOpenRequests).
        std::function<void()> openRequestEnded;
    };
    enum class StartResult { Refused, Started, Queued };

    DownloadScheduler() = default;
    // A copy is unbound and empty: the workers and the table belong to the window that has them.
    DownloadScheduler(const DownloadScheduler&) {}
    DownloadScheduler& operator=(const DownloadScheduler&) { return *this; }
    bool operator==(const DownloadScheduler&) const { return true; }

    void Bind(ObjectArray<RuanJianXinXi>* programTable, Events events);
    // The lock of the states and of the table; copies of it share its mutex.
    HuChiSuoLei& Lock() { return lock; }

    // Sets the most simultaneous transfers (at least 1).
    void SetLimit(int32_t limit);
    int32_t Limit();
    // Download-all's silent mode (the forced upgrade): failures show no box.
    void SetSilent(bool silent);
    bool IsSilent();

    StartResult Start(const RecordIdentity& identity, bool openWhenDone);
    // False when there was nothing to stop.
    bool Stop(int32_t index);
    // Stops every record; returns the rows that changed.
    std::vector<int32_t> StopAll();
    // Changes at every StopAll: a download-all that dispatches between its starts ends its loop
    // when it sees a change.
    uint64_t StopAllCount();
    // Refuses every later start and stops everything; JoinAll then waits for the workers,
    // dispatching messages.
    void Close();
    void JoinAll();
    bool IsClosing() const { return workers.IsClosing(); }

    // The worker's steps (from Events::run).
    bool BeginUnpack(const RecordIdentity& identity);
    // The download failed; false when it had ended already (stopped, gone).
    bool EndFailed(const RecordIdentity& identity);
    // True when the transfer of the record must end: stopped, gone or no longer downloading.
    bool StopRequested(const RecordIdentity& identity);

    // Downloads that hold a place (state 2, 4 or 5).
    int32_t Running();
    size_t WorkerCount() { return workers.Count(); }
    // No worker, nothing holding a place, every record idle.
    bool IsQuiet();
    // Under the lock: some record is not idle or holds a place.
    bool AnyDownloadLocked();

    // Runs change with the table under the lock (sorts, builds, record writes workers read).
    template <typename Change>
    auto WithTable(Change change)
    {
        std::lock_guard guard(lock);
        return change(*table);
    }
    // Where the record is now (hint first), -1 when gone. Under the lock, or on the main thread
    // (the only one that changes the table). A search of the positions last seen, not a walk of
    // the table: the walk runs only when a sort or a build has moved the record.
    int32_t Find(const RecordIdentity& identity, int32_t hint = -1) const;

    // A sort refused while downloads ran is asked for again once they end.
    void WantSort() { sortWanted = true; }
    bool TakeSortWanted();

    struct EndedOpenRequest {
        RecordIdentity identity;
        bool installed = false;
    };
    std::vector<EndedOpenRequest> TakeEndedOpenRequests();

private:
    // Changes the record of identity under the lock when change agrees (returns true), then
    // tells that its row changed; false when it did not or the record is gone.
    template <typename Change>
    bool ChangeHeldRecord(const RecordIdentity& identity, Change change)
    {
        int32_t at = -1;
        {
            std::lock_guard guard(lock);
            at = Find(identity);
            if (at < 0 || !change((*table)[at]))
                return false;
        }
        events.rowChanged(at);
        return true;
    }
    void WorkerLoop(Request request);
    // Under the lock.
    bool StopLocked(RuanJianXinXi& record);
    std::optional<Request> TakeNextQueuedLocked();

    HuChiSuoLei lock;
    ObjectArray<RuanJianXinXi>* table = nullptr;
    // Each identity's position when the table was last walked (the first record of it); its own
    // lock, as the main thread finds records without the scheduler's.
    mutable std::mutex positionsLock;
    mutable std::map<RecordIdentity, int32_t> positions;
    Events events;
    DownloadWorkerThreads workers;
    int32_t limit = 1;
    int32_t running = 0;
    bool silent = false;
    bool sortWanted = false;
    uint64_t stopAllCount = 0;
    std::set<RecordIdentity> openWhenDone;
    std::vector<EndedOpenRequest> endedOpenRequests;
};
