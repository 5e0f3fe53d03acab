// The download workers: their threads, the download start of a row, and what the workers hand
// to the main thread (row repaints, the end of the last download).

#include "app/main_window.h"

#include "framework/messages.h"
#include "framework/process.h"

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
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// ---- The main window's side

bool ZhuChuangKouLei::DownloadThreadEntry(int32_t index)
{
    if (updateCheckRunning != 0 || downloadWorkers.IsClosing())
        return false;
    {
        // Marked before the thread exists: a second click on the row finds the record busy.
        std::lock_guard guard(recordStateLock);
        if (index < 0 || index >= static_cast<int32_t>(programTable.size())
            || programTable[index].downloadState != DownloadState::Idle)
            return false;
        programTable[index].downloadState = DownloadState::TakenFromQueue;
        programTable[index].stopRequest = 0;
    }
    if (downloadWorkers.Start([this, index] { DownloadProgram(index, false, true); }))
        return true;
    std::lock_guard guard(recordStateLock);
    if (programTable[index].downloadState == DownloadState::TakenFromQueue)
        programTable[index].downloadState = DownloadState::Idle;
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

bool ZhuChuangKouLei::OnDownloadMessage(uint32_t message, intptr_t, intptr_t lParam)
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
    return false;
}
