#pragma once
// DownloadScheduler: the one owner of the program downloads. It holds the download state of every
// record of the program table, the queue (the records in state 1, taken in table order), the
// worker threads, the limit of simultaneous transfers and the lock that guards them and the
// table's order and storage. Every change of a record's download state is one of its methods;
// every other change of the table that a worker can read (a sort, a build, a record's catalogue
// fields, a download's progress) is made through WithTable, under the same lock, so no worker
// ever reads a record that is being moved or written.
//
// Record states: 0 idle, 1 queued, 2 downloading, 4 unpacking, 5 stopping (stopped or failed, its
// worker not yet let go). No step enters 3 (taken from the queue): a worker that lets go of its
// record takes the first queued one straight to 2 in the same step. A record in state 2, 4 or 5
// has exactly one worker, a queued or idle one none.
//
//   Start        0 -> 2 (a place is free: a worker is started on it) or 0 -> 1 (limit reached)
//   letting go   the worker's end of one download: 2, 4 or 5 -> 0; then, in the same step, the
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
    static RecordIdentity Of(const RuanJianXinXi& record) { return {record.name, record.isX64}; }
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
    // The lock of the states and of the table, its only name (copies of it share its mutex). The
    // launcher reaches the table through WithTable and the methods below; the lock itself is for
    // a caller that must hold the states still across calls of its own.
    HuChiSuoLei& Lock() const { return lock; }

    // Sets the most simultaneous transfers (at least 1).
    void SetLimit(int32_t limit);
    int32_t Limit();
    // Download-all's silent mode (the forced upgrade): failures show no box.
    void SetSilent(bool silent);
    bool IsSilent();

    StartResult Start(const RecordIdentity& identity, bool openWhenDone);
    // False when there was nothing to stop (or no such record).
    bool Stop(const RecordIdentity& identity);
    // Stops every record; returns those that changed.
    std::vector<RecordIdentity> StopAll();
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
    // What a stop means, said once for every step of a download: the transfer of the record ends
    // and nothing more is done for it when the record is gone (null), a stop was asked for, or it
    // no longer reads as downloading (stopped, failed). Under the lock.
    static bool MustEnd(const RuanJianXinXi* record);
    // MustEnd for the record of identity, under the lock.
    bool StopRequested(const RecordIdentity& identity);

    // Downloads that hold a place (state 2, 4 or 5).
    int32_t Running();
    size_t WorkerCount() { return workers.Count(); }
    // No worker, nothing holding a place, every record idle.
    bool IsQuiet();
    // Some record is not idle or holds a place; AnyDownloadLocked under the lock (inside
    // WithTable).
    bool AnyDownload();
    bool AnyDownloadLocked();

    // The one road to the table: runs change(table) under the lock and returns what it returns.
    // Every change of the table that a worker can read goes this way (sorts, builds, a record's
    // catalogue fields, pins and use counts, a download's progress), and so do the reads that
    // must see a record whole. change must not dispatch messages or wait for another thread.
    template <typename Change>
    auto WithTable(Change change)
    {
        std::lock_guard guard(lock);
        return change(*table);
    }
    // Where the record is now (hint first), -1 when gone; under the lock, which it takes itself.
    // A search of the positions last seen, not a walk of the table: the walk runs only when a
    // sort or a build has moved the record.
    int32_t Find(const RecordIdentity& identity, int32_t hint = -1) const;

    // A sort refused while downloads ran is asked for again once they end.
    void WantSort();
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
        TellRowChanged(at);
        return true;
    }
    // The events, each told only when its owner set it (a scheduler may run unbound in a test).
    void TellRowChanged(int32_t at);
    bool RunDownload(const Request& request);
    void WorkerLoop(Request request);
    // Under the lock.
    bool StopLocked(RuanJianXinXi& record);
    std::optional<Request> TakeNextQueuedLocked();

    mutable HuChiSuoLei lock;
    ObjectArray<RuanJianXinXi>* table = nullptr;
    // Each identity's position when the table was last walked (the first record of it).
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
