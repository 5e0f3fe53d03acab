// The download states, the queue and the workers: see download_scheduler.h for the state table.

#include "app/download_scheduler.h"

#include "commandset/text_helpers.h"

#include <algorithm>
#include <utility>

void DownloadScheduler::Bind(ObjectArray<RuanJianXinXi>* programTable, Events newEvents)
{
    table = programTable;
    events = std::move(newEvents);
}

void DownloadScheduler::SetLimit(int32_t newLimit)
{
    std::lock_guard guard(lock);
    limit = std::max(1, newLimit);
}

int32_t DownloadScheduler::Limit()
{
    std::lock_guard guard(lock);
    return limit;
}

void DownloadScheduler::SetSilent(bool newSilent)
{
    std::lock_guard guard(lock);
    silent = newSilent;
}

bool DownloadScheduler::IsSilent()
{
    std::lock_guard guard(lock);
    return silent;
}

int32_t DownloadScheduler::Find(const RecordIdentity& identity, int32_t hint) const
{
    const auto matches = [&](const RuanJianXinXi& record) { return record.isX64 == identity.isX64 && record.name == identity.name; };
    std::lock_guard guard(lock);
    if (table == nullptr)
        return -1;
    const int32_t count = static_cast<int32_t>(table->size());
    if (hint >= 0 && hint < count && matches((*table)[hint]))
        return hint;
    auto seen = positions.find(identity);
    if (seen != positions.end() && seen->second < count && matches((*table)[seen->second]))
        return seen->second;
    // A walk finds whether the record is still there; only then were the positions stale, and
    // they are learnt again (a record that is gone costs no rebuild).
    int32_t at = -1;
    for (int32_t i = 0; i < count && at < 0; ++i)
        if (matches((*table)[i]))
            at = i;
    if (at < 0)
        return -1;
    positions.clear();
    for (int32_t i = 0; i < count; ++i)
        positions.try_emplace(RecordIdentity::Of((*table)[i]), i);
    return at;
}

DownloadScheduler::StartResult DownloadScheduler::Start(const RecordIdentity& identity, bool openRequested)
{
    int32_t at = -1;
    StartResult result = StartResult::Refused;
    {
        std::lock_guard guard(lock);
        at = Find(identity);
        if (at < 0 || workers.IsClosing() || identity.name.empty())
            return StartResult::Refused;
        RuanJianXinXi& record = (*table)[at];
        if (record.downloadState != DownloadState::Idle)
            return StartResult::Refused;
        record.stopRequest = 0;
        if (running >= limit) {
            record.percent = 0;
            record.statusText = u"同时下载最多 " + TextFromInteger(limit) + u" 个，正在排队..";
            record.downloadState = DownloadState::Queued;
            result = StartResult::Queued;
        } else {
            // The place is taken before the thread exists: a second click finds the record busy,
            // and the worker's first look finds it downloading wherever a sort moved it.
            record.downloadState = DownloadState::Downloading;
            ++running;
            const Request request{identity, openRequested};
            if (!workers.Start([this, request] { WorkerLoop(request); })) {
                record.downloadState = DownloadState::Idle;
                --running;
                return StartResult::Refused;
            }
            result = StartResult::Started;
        }
        // Only a download that starts at once opens its program when done; one that waits in
        // the queue is downloaded like any other.
        if (openRequested && result == StartResult::Started)
            openWhenDone.insert(identity);
        else
            openWhenDone.erase(identity);
    }
    TellRowChanged(at);
    return result;
}

bool DownloadScheduler::StopLocked(RuanJianXinXi& record)
{
    switch (record.downloadState) {
    case DownloadState::Queued:
        // No worker holds a queued record; it leaves the queue at once.
        record.stopRequest = 1;
        record.downloadState = DownloadState::Idle;
        openWhenDone.erase(RecordIdentity::Of(record));
        return true;
    case DownloadState::Downloading:
    case DownloadState::TakenFromQueue:
        // Its worker still holds the record (and its archive) until the transfer ends; a new
        // download must wait for that, or two would write the same archive.
        record.stopRequest = 1;
        record.downloadState = DownloadState::Stopping;
        return true;
    default:
        return false;
    }
}

bool DownloadScheduler::Stop(const RecordIdentity& identity)
{
    std::lock_guard guard(lock);
    const int32_t at = Find(identity);
    return at >= 0 && StopLocked((*table)[at]);
}

std::vector<RecordIdentity> DownloadScheduler::StopAll()
{
    std::vector<RecordIdentity> changed;
    std::lock_guard guard(lock);
    ++stopAllCount;
    if (table == nullptr)
        return changed;
    for (RuanJianXinXi& record : *table)
        if (StopLocked(record))
            changed.push_back(RecordIdentity::Of(record));
    return changed;
}

uint64_t DownloadScheduler::StopAllCount()
{
    std::lock_guard guard(lock);
    return stopAllCount;
}

void DownloadScheduler::Close()
{
    {
        std::lock_guard guard(lock);
        workers.MarkClosing();
    }
    (void)StopAll();
}

void DownloadScheduler::JoinAll() { workers.JoinAll(); }

bool DownloadScheduler::BeginUnpack(const RecordIdentity& identity)
{
    return ChangeHeldRecord(identity, [](RuanJianXinXi& record) {
        // A stop that came after the last byte still counts: the saved archive then goes unused.
        if (MustEnd(&record))
            return false;
        record.downloadState = DownloadState::Unpacking;
        record.percent = 100;
        record.statusText = u"正在解压..";
        return true;
    });
}

bool DownloadScheduler::EndFailed(const RecordIdentity& identity)
{
    return ChangeHeldRecord(identity, [](RuanJianXinXi& record) {
        if (record.downloadState != DownloadState::Downloading && record.downloadState != DownloadState::Unpacking)
            return false;
        record.downloadState = DownloadState::Stopping;
        return true;
    });
}

bool DownloadScheduler::MustEnd(const RuanJianXinXi* record)
{
    return record == nullptr || record->stopRequest != 0 || record->downloadState != DownloadState::Downloading;
}

bool DownloadScheduler::StopRequested(const RecordIdentity& identity)
{
    std::lock_guard guard(lock);
    const int32_t at = Find(identity);
    return MustEnd(at < 0 ? nullptr : &(*table)[at]);
}

int32_t DownloadScheduler::Running()
{
    std::lock_guard guard(lock);
    return running;
}

bool DownloadScheduler::AnyDownload()
{
    std::lock_guard guard(lock);
    return AnyDownloadLocked();
}

bool DownloadScheduler::AnyDownloadLocked()
{
    return running != 0
        || (table != nullptr
            && std::any_of(table->begin(), table->end(), [](const RuanJianXinXi& record) { return record.downloadState != DownloadState::Idle; }));
}

bool DownloadScheduler::IsQuiet()
{
    if (workers.Count() != 0)
        return false;
    std::lock_guard guard(lock);
    return !AnyDownloadLocked();
}

void DownloadScheduler::WantSort()
{
    std::lock_guard guard(lock);
    sortWanted = true;
}

bool DownloadScheduler::TakeSortWanted()
{
    std::lock_guard guard(lock);
    const bool wanted = sortWanted;
    sortWanted = false;
    return wanted;
}

std::vector<DownloadScheduler::EndedOpenRequest> DownloadScheduler::TakeEndedOpenRequests()
{
    std::lock_guard guard(lock);
    return std::exchange(endedOpenRequests, {});
}

std::optional<DownloadScheduler::Request> DownloadScheduler::TakeNextQueuedLocked()
{
    if (workers.IsClosing() || running >= limit)
        return std::nullopt;
    for (RuanJianXinXi& record : *table) {
        if (record.downloadState == DownloadState::Queued) {
            record.downloadState = DownloadState::Downloading;
            ++running;
            // A request that waited in the queue lost its opening when done (see Start).
            return Request{RecordIdentity::Of(record), false};
        }
    }
    return std::nullopt;
}

void DownloadScheduler::TellRowChanged(int32_t at)
{
    if (at >= 0 && events.rowChanged)
        events.rowChanged(at);
}

bool DownloadScheduler::RunDownload(const Request& request) { return events.run && events.run(request); }

void DownloadScheduler::WorkerLoop(Request request)
{
    for (;;) {
        const bool installed = RunDownload(request);
        std::optional<Request> next;
        int32_t at = -1;
        int32_t nextAt = -1;
        bool openEnded = false;
        {
            // Letting go and looking at the queue are one step under the lock that sorts and
            // rebuilds take: no record moves or changes state in between.
            std::lock_guard guard(lock);
            at = Find(request.identity);
            if (at >= 0) {
                DownloadState& state = (*table)[at].downloadState;
                if (state == DownloadState::Downloading || state == DownloadState::Unpacking || state == DownloadState::Stopping)
                    state = DownloadState::Idle;
            }
            --running;
            if (openWhenDone.erase(request.identity) != 0 && request.openWhenDone) {
                endedOpenRequests.push_back({request.identity, installed});
                openEnded = true;
            }
            next = TakeNextQueuedLocked();
            if (next)
                nextAt = Find(next->identity);
        }
        TellRowChanged(at);
        TellRowChanged(nextAt);
        if (openEnded && events.openRequestEnded)
            events.openRequestEnded();
        if (!next)
            break;
        request = std::move(*next);
    }
    if (events.workerEnded)
        events.workerEnded();
}
