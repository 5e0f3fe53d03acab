// The download-all and update-check buttons, and the click of the tag button and the tag
// buttons, which share their handler.
//
// The download-all function is a state of its own (downloadAllState); the caption only shows it:
//   Idle     click: StartAllDownloads -> Running ("停止下载"), or stays Idle when nothing started
//   Running  click: StopAllDownloads -> Stopping ("正在停止"); the forced upgrade only starts more
//   Stopping click: StopAllDownloads again
//   any      the last download ended and every record is idle -> Idle ("全部下载")

#include "app/main_window.h"

#include "framework/ui/message_box.h"
#include "framework/ui/messages.h"

#include <algorithm>
#include <vector>

int ZhuChuangKouLei::OnDownloadButton(ChengFengAnNiu1& sender, int32_t mode)
{
    if (&sender == &tagButton) {
        if (ResultList.IsControlVisible()) {
            ResultList.SetControlVisible(false);
            TagPanel.SetControlVisible(false);
        } else if (!(TagPanel.HasWindow() && TagPanel.IsControlVisible())) {
            ShowTagPanel();
        }
    } else if (&sender == &downloadAllButton) {
        if (downloadAllState == DownloadAllState::Idle)
            StartAllDownloads(mode);
        else
            StopAllDownloads();
    } else if (&sender == &updateCheckButton) {
        RunUpdateCheck();
    } else {
        OnTagButtonClicked(sender);
    }
    return 0;
}

int32_t ZhuChuangKouLei::StartAllDownloads(int32_t mode)
{
    if (updateCheckRunning != 0 || startingAllDownloads != 0 || tableBuilding != 0)
        return 0;
    const DownloadAllState before = downloadAllState;
    downloadAllState = DownloadAllState::Running;
    downloadAllButton.SetButtonTitle(u"停止下载");
    startingAllDownloads = 1;
    // The records are chosen first and then started one by one by identity: messages are
    // dispatched after each start, and what runs then (a name click counting a use, a pin)
    // may sort the table. A record stopped, started or gone meanwhile is refused by the start;
    // a stop of every download (停止下载, the exit) ends the loop.
    const uint64_t stopsBefore = downloads.StopAllCount();
    std::vector<RecordIdentity> chosen;
    downloads.WithTable([&](const ObjectArray<RuanJianXinXi>& table) {
        for (const RuanJianXinXi& record : table) {
            if (record.downloadState == DownloadState::Idle
                && (mode == 1 ? record.compareResult == kUpdateAvailable
                              : record.compareResult == kUpdateAvailable || record.compareResult == kNotInstalled))
                chosen.push_back(RecordIdentity::Of(record));
        }
    });
    int32_t started = 0;
    for (const RecordIdentity& identity : chosen) {
        if (downloads.StopAllCount() != stopsBefore || updateCheckRunning != 0 || tableBuilding != 0)
            break;
        // A thread that cannot be started leaves its record idle; it still counts as a start.
        (void)downloads.Start(identity, false);
        ++started;
        // Any handler may run here (a stop of every download ends the loop above).
        ProcessPendingMessages();
    }
    startingAllDownloads = 0;
    if (started == 0 && before != DownloadAllState::Running) {
        downloadAllState = before;
        downloadAllButton.SetButtonTitle(before == DownloadAllState::Idle ? u"全部下载" : u"正在停止");
        if (before == DownloadAllState::Idle)
            downloads.SetSilent(false);
        return 0;
    }
    // Downloads that ended while the workers were being started found the start under way.
    OnDownloadsEnded();
    return started;
}

void ZhuChuangKouLei::StopAllDownloads()
{
    downloadAllState = DownloadAllState::Stopping;
    downloadAllButton.SetButtonTitle(u"正在停止");
    // Queued records leave the queue at once, held ones wait in Stopping for their worker (a
    // transfer ends at its next progress report); unpacking goes on. A download-all still
    // starting its workers starts no more.
    for (const RecordIdentity& stopped : downloads.StopAll())
        if (const int32_t row = IndexOfRecord(stopped); row >= 0)
            DrawSoftwareList({row}, false);
    OnDownloadsEnded();
}

void ZhuChuangKouLei::RunUpdateCheck()
{
    // A full build while the first one runs would replace the table under it, and a second
    // catalogue fetch beside the first (the start-up's, or a check under way) would do the same:
    // the click is left unanswered, as the table is on its way.
    if (tableBuilding != 0 || updateCheckRunning != 0)
        return;
    // A worker that has let go of its records may still be on its way out: the table is rebuilt
    // only once every worker has ended.
    const bool busy = startingAllDownloads != 0 || !downloads.IsQuiet();
    if (busy) {
        (void)ShowMessageBox(nullptr, u"正在下载中，不能检测更新！请等待下载完成再操作。", u"信息:", kMbOk | kMbIconInformation);
        return;
    }
    updateCheckRunning = 1;
    updateCheckButton.SetButtonTitle(u"正在更新..");
    ListSurface.SetControlEnabled(false);
    if (LoadNetworkConfig(false)) {
        BuildSoftwareTable(-1, false);
        paintedRows.clear();
        RedrawVisibleRows(false);
    }
    UpdateScrollRange();
    ListSurface.SetControlEnabled(true);
    ListSurface.SetControlVisible(true);
    updateCheckButton.SetButtonTitle(u"检测更新");
    updateCheckRunning = 0;
    // The tag panel is built anew from the new catalogue's tags when it opens next.
    for (ChengFengAnNiu1& button : tagButtons)
        button.DestroyControlWindow();
    tagButtons.clear();
    TagPanel.DestroyControlWindow();
    // Downloads to open when done that ended during the check are opened where they are now.
    OpenFinishedRequests();
    CheckForcedUpgrade();
}
