// The main window's side of the downloads: the scheduler's wiring, the download start of a row,
// what the workers hand to the main thread (row repaints, the end of the last download, the
// programs to open when done), and the launcher's exit, which ends them. The worker threads
// themselves are in download_worker_threads.cpp.

#include "app/main_window.h"

#include "commandset/window_commands.h"
#include "components/icon_cache.h"
#include "dialogs/input_box.h"
#include "framework/system/process.h"
#include "framework/system/transfer.h"
#include "framework/ui/messages.h"

#include <set>
#include <utility>

void ZhuChuangKouLei::BindDownloadScheduler()
{
    DownloadScheduler::Events events;
    events.run = [this](const DownloadScheduler::Request& request) { return RunDownload(request); };
    events.rowChanged = [this](int32_t index) { RepaintRecordRow(index); };
    // Messages posted after the window has gone are dropped.
    events.workerEnded = [this] { PostControlMessage(kDownloadsEndedMessage, 0, 0); };
    events.openRequestEnded = [this] { PostControlMessage(kOpenRequestsEndedMessage, 0, 0); };
    downloads.Bind(&programTable, std::move(events));
}

bool ZhuChuangKouLei::StartDownload(int32_t index)
{
    if (updateCheckRunning != 0 || tableBuilding != 0 || index < 0 || index >= static_cast<int32_t>(programTable.size()))
        return false;
    return downloads.Start(IdentityOf(index), false) != DownloadScheduler::StartResult::Refused;
}

void ZhuChuangKouLei::WaitForDownloadWorkers() { downloads.JoinAll(); }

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
        OnDownloadsEnded();
        return true;
    }
    if (message == kOpenRequestsEndedMessage) {
        OpenFinishedRequests();
        return true;
    }
    if (message == kFinishExitMessage) {
        if (exitWanted != 0 && workerCallsOnStack == 0)
            ExitLauncher();
        return true;
    }
    if (message == kDownloadFinishedMessage && wParam == 0) {
        RebuildAnnouncedRecords();
        return true;
    }
    return false;
}

void ZhuChuangKouLei::OnDownloadsEnded()
{
    // A start may have come in between: only a window whose records are all idle goes idle.
    if (downloads.AnyDownload() || startingAllDownloads != 0)
        return;
    if (downloadAllState != DownloadAllState::Idle) {
        downloadAllState = DownloadAllState::Idle;
        downloadAllButton.SetButtonTitle(u"全部下载");
        downloads.SetSilent(false);
    }
    // A pin or a use counted while the downloads ran moves its row now.
    if (downloads.TakeSortWanted())
        SortSoftwareTable(false, -1);
}

void ZhuChuangKouLei::OpenFinishedRequests()
{
    // The table is being replaced: the update check opens them once it is done.
    if (tableBuilding != 0 || updateCheckRunning != 0)
        return;
    for (const DownloadScheduler::EndedOpenRequest& ended : downloads.TakeEndedOpenRequests()) {
        SetTitleHint(u"", u"");
        const int32_t at = ended.installed ? IndexOfRecord(ended.identity) : -1;
        if (at >= 0)
            OpenProgram(at, true);
    }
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
    // Every running or queued download is told to stop and no new one starts; an unpacking stops
    // at its next entry (nothing is moved into place unless every entry came out, and the next
    // start clears what it left). The join waits for the workers to let go of their records.
    downloads.Close();
    WaitForDownloadWorkers();
}

bool ZhuChuangKouLei::EndLauncher()
{
    // The downloads are told to stop first, so that a transfer the end cuts short is no failure
    // to report. Then every transfer ends and no new one starts (a fetch that waits with
    // messages flowing is woken and unwinds at once, also one that receives nothing), and the
    // input box goes, so no loop keeps the process after the window.
    downloads.Close();
    EndTransfers();
    DestroyInputBoxWindow();
    // The rendered-icon cache is written back at every end, the tray's exit as the window's close,
    // and only when its content changed; a failed write is tried again at the next end.
    (void)SaveRenderedIconCache();
    if (workerCallsOnStack > 0) {
        // A worker waits for a box or question it asked for, further down this stack: joining it
        // here would wait for good. The downloads stop now; the join and the window's end follow
        // once that call returned (kFinishExitMessage).
        exitWanted = 1;
        SetControlVisible(false);
        return false;
    }
    exitWanted = 0;
    StopDownloadsForExit();
    return true;
}

void ZhuChuangKouLei::ExitLauncher()
{
    if (EndLauncher())
        DestroyFormWindow();
}
