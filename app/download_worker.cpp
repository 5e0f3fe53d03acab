// The download workers: their threads, the download start of a row, and what the workers hand
// to the main thread (row repaints, the end of the last download).

#include "app/main_window.h"

#include "framework/ui/messages.h"
#include "framework/system/process.h"

#include <algorithm>
#include <chrono>
#include <system_error>

// ---- DownloadWorkerThreads

DownloadWorkerThreads::~DownloadWorkerThreads()
{
    // The window joins its workers before it goes (JoinAll); whatever is left here has ended
    // its work or is joined without pumping, as there is no window any more.
    closing = true;
    std::lock_guard guard(lock);
    for (Worker& worker : workers)
        if (worker.thread.joinable())
            worker.thread.join();
}

bool DownloadWorkerThreads::Start(std::function<void()> work)
{
    JoinFinished();
    Worker worker;
    try {
        worker.thread = std::thread([work = std::move(work), done = worker.done] {
            work();
            done->store(true);
        });
    } catch (const std::system_error&) {
        return false;
    }
    std::lock_guard guard(lock);
    workers.push_back(std::move(worker));
    return true;
}

void DownloadWorkerThreads::JoinFinished()
{
    std::list<Worker> finished;
    {
        std::lock_guard guard(lock);
        for (auto it = workers.begin(); it != workers.end();) {
            auto next = std::next(it);
            if (it->done->load())
                finished.splice(finished.end(), workers, it);
            it = next;
        }
    }
    for (Worker& worker : finished)
        worker.thread.join();
}

size_t DownloadWorkerThreads::Count()
{
    JoinFinished();
    std::lock_guard guard(lock);
    return workers.size();
}

void DownloadWorkerThreads::JoinAll()
{
    closing = true;
    while (Count() != 0) {
        // Any handler may run here, this one again too: the closing mark refuses new starts, and
        // the workers' hand-backs and message boxes are answered meanwhile.
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// ---- The main window's side

bool ZhuChuangKouLei::DownloadThreadEntry(int32_t index)
{
    if (updateCheckRunning != 0 || tableBuilding != 0 || downloadWorkers.IsClosing())
        return false;
    RecordIdentity identity;
    {
        // Marked before the thread exists: a second click on the row finds the record busy.
        std::lock_guard guard(recordStateLock);
        if (index < 0 || index >= static_cast<int32_t>(programTable.size())
            || programTable[index].downloadState != DownloadState::Idle)
            return false;
        programTable[index].downloadState = DownloadState::TakenFromQueue;
        programTable[index].stopRequest = 0;
        identity = IdentityOf(index);
    }
    if (downloadWorkers.Start([this, identity] { DownloadRecords(identity, false, true); }))
        return true;
    std::lock_guard guard(recordStateLock);
    const int32_t at = IndexOfRecord(identity, index);
    if (at >= 0 && programTable[at].downloadState == DownloadState::TakenFromQueue)
        programTable[at].downloadState = DownloadState::Idle;
    return false;
}

void ZhuChuangKouLei::WaitForDownloadWorkers() { downloadWorkers.JoinAll(); }

void ZhuChuangKouLei::RepaintRecordRow(int32_t index)
{
    // Painting belongs to the main thread; a worker asks for it. A message that arrives after
    // the window has gone is dropped.
    if (IsMainThread())
        DrawSoftwareList({index}, false);
    else
        PostControlMessage(kRecordRowChangedMessage, 0, index);
}

bool ZhuChuangKouLei::OnDownloadMessage(uint32_t message, intptr_t wParam, intptr_t lParam)
{
    if (message == kRecordRowChangedMessage) {
        const int32_t index = static_cast<int32_t>(lParam);
        if (index >= 0 && index < static_cast<int32_t>(programTable.size()))
            DrawSoftwareList({index}, false);
        return true;
    }
    if (message == kDownloadsEndedMessage) {
        std::lock_guard active(activeDownloadLock);
        std::lock_guard state(recordStateLock);
        // A start may have come in between: only a window whose records are all idle goes idle
        // (a record taken by a worker that has not begun yet counts as busy).
        const bool allIdle = std::all_of(programTable.begin(), programTable.end(), [](const RuanJianXinXi& record) {
            return record.downloadState == DownloadState::Idle;
        });
        if (runningDownloads == 0 && allIdle && downloadAllState != DownloadAllState::Idle) {
            downloadAllState = DownloadAllState::Idle;
            downloadAllButton.SetButtonTitle(u"全部下载");
            silentDownloads = 0;
        }
        return true;
    }
    if (message == kDownloadFinishedMessage && wParam == 0) {
        RebuildAnnouncedRecords();
        return true;
    }
    return false;
}

void ZhuChuangKouLei::RebuildAnnouncedRecords()
{
    // Each announced record is rebuilt where it is now (the table may have been sorted since
    // its worker posted), then released for its worker; one the table no longer holds is only
    // released. The rebuild dispatches messages, so a nested run may rebuild a record once more,
    // which does no harm.
    std::set<RecordIdentity> announced;
    {
        std::lock_guard guard(refreshSetLock);
        announced = refreshSet;
    }
    for (const RecordIdentity& identity : announced) {
        const int32_t at = IndexOfRecord(identity);
        if (at >= 0)
            BuildSoftwareTable(at, true);
        std::lock_guard guard(refreshSetLock);
        refreshSet.erase(identity);
    }
}

void ZhuChuangKouLei::StopDownloadsForExit()
{
    // A record being unpacked finishes its unpacking (stopping it halfway would leave a
    // half-unpacked folder); every other running or queued one is told to stop, and the join
    // waits for the workers to let go of them.
    for (int32_t i = 0; i < static_cast<int32_t>(programTable.size()); ++i)
        (void)RequestDownloadStop(i);
    WaitForDownloadWorkers();
}
