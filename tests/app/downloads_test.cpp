// Downloads against the demo catalogue server: the queue with its limit, transfers without a
// size, stops (stalled, queued, unpacking), failures and their message, download-all, the update
// check and the upgrade of installed programs; a screenshot of rows mid-download.

#include "downloads_fixture.h"

#include "app/brand_file.h"
#include "app/program_directory.h"
#include "app/program_install.h"
#include "framework/core/clock.h"
#include "framework/system/files.h"
#include "framework/ui/notice_window.h"
#include "framework/system/process.h"
#include "framework/system/program_runner.h"
#include "tools/demo/demo_catalogue.h"
#include "tools/demo/demo_server_process.h"
#include "tests/support/byte_helpers.h"
#include "tests/support/http_server.h"
#include "tests/support/rar_writer.h"
#include "tests/support/screenshots.h"

#include <unistd.h>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {
constexpr char16_t kFailureText[] = u"下载失败，请检查网络是否畅通，再重试下载！";

TEST_F(Downloads, ThreeDownloadsWithLimitOneQueueAndRunInIndexOrderOnOneThread)
{
    // a's transfer is held, so that b and c are queued behind it however slow the machine is;
    // stopping a then frees its place, and its thread takes the queue.
    Serve({"--programs", "5", "--threads", "1", "--stall", ArchivePath(1)});
    const int32_t a = IndexAt(1), b = IndexAt(2), c = IndexAt(3);
    // What every install step of b and c sees, read on its worker while the step runs: b's and
    // c's states there say which one is being installed and what the other one does meanwhile,
    // however long the main thread waits between two looks.
    struct Step {
        DownloadState b, c;
        bool bInstalled;
        size_t workers;
        std::thread::id thread;
    };
    const CWString bExecutable = folder.Join(window->GetProgramName(b, true) + u"/" + window->programTable[b].name + u".exe");
    std::mutex stepsLock;
    std::vector<Step> steps;
    SetInstallStepObserverForTests([&] {
        const Step step{State(b), State(c), FsIsFile(bExecutable), window->downloads.WorkerCount(), std::this_thread::get_id()};
        std::lock_guard guard(stepsLock);
        steps.push_back(step);
    });
    struct EndObserving {
        std::function<void()> end;
        ~EndObserving() { end(); }
    } endObserving{[&] {
        window->StopDownloadsForExit();
        SetInstallStepObserverForTests({});
    }};

    ASSERT_TRUE(window->StartDownload(a));
    EXPECT_FALSE(window->StartDownload(a)) << "a second start of a busy record";
    ASSERT_TRUE(WaitUntil([&] { return State(a) == DownloadState::Downloading; }));
    ASSERT_TRUE(window->StartDownload(c));
    ASSERT_TRUE(window->StartDownload(b));
    ASSERT_TRUE(WaitUntil([&] { return State(b) == DownloadState::Queued && State(c) == DownloadState::Queued; }));
    EXPECT_EQ(StatusText(b), u"同时下载最多 1 个，正在排队..");
    EXPECT_TRUE(Busy(a));

    // The lower index goes first, on a's thread: a queued record has no worker of its own. b may
    // have been installed already when the main thread looks next, so what holds at the end is
    // checked, and the order on the steps.
    ASSERT_TRUE(window->RequestDownloadStop(a));
    ASSERT_TRUE(WaitForQuiet());
    EXPECT_FALSE(Installed(a));
    for (const int32_t index : {b, c}) {
        EXPECT_TRUE(Installed(index));
        EXPECT_FALSE(ArchiveLeft(index));
        EXPECT_EQ(window->programTable[index].compareResult, kUpToDate) << "the record was rebuilt";
    }
    EXPECT_TRUE(boxes.empty());

    std::lock_guard guard(stepsLock);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().b, DownloadState::Unpacking) << "c was installed first";
    EXPECT_EQ(steps.back().c, DownloadState::Unpacking) << "c was not installed last";
    for (const Step& step : steps) {
        if (step.b == DownloadState::Unpacking)
            EXPECT_EQ(step.c, DownloadState::Queued) << "c left the queue while b was installed";
        else if (step.c == DownloadState::Unpacking)
            EXPECT_TRUE(step.b == DownloadState::Idle && step.bInstalled) << "c was installed before b had ended";
        else
            ADD_FAILURE() << "an install step of neither b nor c";
        EXPECT_EQ(step.workers, 1u) << "the queue was taken by a worker of its own";
        EXPECT_EQ(step.thread, steps.front().thread) << "b and c ran on two threads";
    }
}

// A click on the name of a program that is not there downloads it on a worker, like every other
// download, and opens it once its worker let go. A second such click while the first download
// runs holds nothing up: the first program is installed, idle and opened while the second one's
// transfer is still held.
TEST_F(Downloads, NameClickDownloadsRunOnWorkersAndEachEndsOnItsOwn)
{
    Serve({"--programs", "5", "--threads", "2", "--stall", ArchivePath(2)});
    const CWString firstName = DemoName(1), heldName = DemoName(2);
    TempFolder noTools; // nothing here runs Windows programs: the opening only counts the use
    PathGuard path(noTools.NativeJoin("bin"));
    SetBinfmtFolderForTests(noTools.Path());
    // The first program's worker waits in its install until the second click has been made, so
    // that the click comes while the first download runs however fast or slow the machine is.
    // The gate opens when the test ends in any way, and the workers are joined before the
    // observer goes.
    struct InstallGate {
        std::mutex lock;
        std::condition_variable changed;
        bool reached = false;
        bool open = false;
        bool onMainThread = false;
        void Open()
        {
            {
                std::lock_guard guard(lock);
                open = true;
            }
            changed.notify_all();
        }
    };
    const auto gate = std::make_shared<InstallGate>();
    SetInstallStepObserverForTests([gate] {
        std::unique_lock guard(gate->lock);
        gate->reached = true;
        if (IsMainThread()) {
            gate->onMainThread = true; // no click could come while the main thread waits here
            return;
        }
        gate->changed.wait_for(guard, std::chrono::minutes(3), [&] { return gate->open; });
    });
    struct CloseGate {
        std::function<void()> close;
        ~CloseGate() { close(); }
    } closeGate{[&] {
        gate->Open();
        window->StopDownloadsForExit();
        SetInstallStepObserverForTests({});
    }};
    // A click that waited in a download of its own would wait for the gate, or for the held
    // transfer, for ever: once one click has run for a minute, the gate opens and the downloads
    // are stopped so that the test ends.
    bool clickBlocked = false;
    QTimer unblock;
    unblock.setSingleShot(true);
    QObject::connect(&unblock, &QTimer::timeout, [&] {
        clickBlocked = true;
        gate->Open();
        window->StopAllDownloads();
    });
    const auto click = [&](CWConstString name) {
        unblock.start(60000);
        window->OpenProgram(IndexOf(name), false);
        unblock.stop();
    };
    click(firstName);
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard guard(gate->lock);
            return gate->reached;
        },
        120000))
        << "the first download never reached its install";
    EXPECT_EQ(Record(firstName)->useCount, 0);
    click(heldName);
    gate->Open();
    ASSERT_TRUE(WaitUntil([&] { return Record(firstName)->useCount == 1; }, 120000)) << "not opened when done";
    EXPECT_FALSE(clickBlocked) << "a click waited in a download of its own until the held one was stopped";
    {
        std::lock_guard guard(gate->lock);
        EXPECT_FALSE(gate->onMainThread) << "the first download was installed on the main thread";
    }
    EXPECT_TRUE(Installed(IndexOf(firstName)));
    EXPECT_EQ(State(IndexOf(firstName)), DownloadState::Idle);
    EXPECT_EQ(Record(firstName)->compareResult, kUpToDate);
    EXPECT_NE(State(IndexOf(heldName)), DownloadState::Idle) << "the held download holds its place";
    EXPECT_EQ(Running(), 1);
    window->StopAllDownloads();
    ASSERT_TRUE(WaitForQuiet());
    SetBinfmtFolderForTests(u"");
    EXPECT_FALSE(Installed(IndexOf(heldName)));
    EXPECT_EQ(Record(heldName)->useCount, 0) << "a stopped download opens nothing";
    for (const CWString& box : boxes)
        EXPECT_EQ(box.rfind(u"无法打开：", 0), 0u) << Utf8FromText(box);
}

// The row shows what the transfer does now: once a second passes without a byte, the speed
// reads 0 instead of the last one measured; the total and the bytes so far stay, and a stopped
// record ends the transfer at the next report.
TEST_F(Downloads, TheSpeedShownFollowsAStalledTransfer)
{
    LoadCatalogue(CatalogueText({{u"甲"}}));
    window->BuildSoftwareTable(-1, false);
    uint64_t now = 100000;
    SetTickSourceForTests([&] { return now; });
    {
        std::lock_guard guard(window->downloads.Lock());
        RuanJianXinXi& record = window->programTable[0];
        record.downloadState = DownloadState::Downloading;
        record.statusText = u"准备下载中..";
        record.tickAtLastSample = static_cast<int64_t>(now);
    }
    const CWString total = FormatByteSize(8192) + u" > ";
    const struct {
        const char* name;
        uint64_t at;
        int64_t done;
        CWString text;
        int32_t percent;
    } reports[] = {
        {"no byte yet", 100500, 0, u"准备下载中..", 0},
        {"first second", 101000, 2048, total + FormatByteSize(2048) + u" (每秒" + FormatByteSize(2048) + u")", 25},
        {"within the second", 101500, 2048, total + FormatByteSize(2048) + u" (每秒" + FormatByteSize(2048) + u")", 25},
        {"a second without bytes", 102000, 2048, total + FormatByteSize(2048) + u" (每秒" + FormatByteSize(0) + u")", 25},
        {"still nothing", 105000, 2048, total + FormatByteSize(2048) + u" (每秒" + FormatByteSize(0) + u")", 25},
        {"bytes again", 106000, 4096, total + FormatByteSize(4096) + u" (每秒" + FormatByteSize(2048) + u")", 50},
    };
    for (const auto& report : reports) {
        SCOPED_TRACE(report.name);
        now = report.at;
        EXPECT_EQ(window->OnDownloadProgress(0, 8192, report.done), 0);
        EXPECT_EQ(StatusText(0), report.text);
        EXPECT_EQ(window->programTable[0].percent, report.percent);
    }
    // A stop during the stall ends the transfer at its next report.
    ASSERT_TRUE(window->RequestDownloadStop(0));
    now += 1000;
    EXPECT_NE(window->OnDownloadProgress(0, 8192, 4096), 0);
    SetTickSourceForTests({});
    std::lock_guard guard(window->downloads.Lock());
    window->programTable[0].downloadState = DownloadState::Idle;
}

// A click on the name of a program that is not there, while the limit is reached: its download
// waits in the queue, the hint goes at once, and the program is not opened when its download
// later finishes. A queued one that is stopped leaves no hint either.
TEST_F(Downloads, ANameClickThatHasToQueueDropsTheHintAndOpensNothing)
{
    Serve({"--programs", "5", "--threads", "1", "--stall", ArchivePath(1)});
    const int32_t held = IndexAt(1);
    const CWString queuedName = DemoName(2), stoppedName = DemoName(3);
    TempFolder noTools; // nothing here runs Windows programs: an opening would end in a box
    PathGuard path(noTools.NativeJoin("bin"));
    SetBinfmtFolderForTests(noTools.Path());
    ASSERT_TRUE(window->StartDownload(held));
    ASSERT_TRUE(WaitUntil([&] { return State(held) == DownloadState::Downloading; }));
    const auto hintShown = [&] { return window->GetControlText().find(u"还没有下载") != CWString::npos; };
    for (const CWString& name : {queuedName, stoppedName}) {
        SCOPED_TRACE(Utf8FromText(name));
        window->OpenProgram(IndexOf(name), false);
        EXPECT_EQ(State(IndexOf(name)), DownloadState::Queued);
        EXPECT_FALSE(hintShown()) << "the hint stays while the download waits in the queue";
    }
    ASSERT_TRUE(window->RequestDownloadStop(IndexOf(stoppedName)));
    EXPECT_FALSE(hintShown());

    // The held one lets go: the queued one is downloaded and installed, and not opened.
    ASSERT_TRUE(window->RequestDownloadStop(held));
    ASSERT_TRUE(WaitForQuiet());
    Settle(); // what the worker posted is handled
    SetBinfmtFolderForTests(u"");
    EXPECT_TRUE(Installed(IndexOf(queuedName)));
    EXPECT_FALSE(Installed(IndexOf(stoppedName)));
    EXPECT_EQ(Record(queuedName)->useCount, 0) << "a queued name click opened its program";
    EXPECT_FALSE(window->LaunchTimer.IsTimerRunning());
    EXPECT_TRUE(boxes.empty()) << Utf8FromText(boxes.empty() ? CWString() : boxes[0]);
    EXPECT_FALSE(hintShown());
}

TEST_F(Downloads, ABodyWithoutSizeIsInstalled)
{
    Serve({"--programs", "3", "--no-size"});
    const int32_t index = IndexAt(1);
    ASSERT_TRUE(window->StartDownload(index));
    ASSERT_TRUE(WaitForQuiet());
    EXPECT_TRUE(Installed(index));
    EXPECT_EQ(window->programTable[index].total, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Downloads, StopEndsAStalledTransferAndAQueuedOneWithoutMessage)
{
    Serve({"--programs", "4", "--threads", "1", "--stall", ArchivePath(1)});
    const int32_t stalled = IndexAt(1), queued = IndexAt(2);
    ASSERT_TRUE(window->StartDownload(stalled));
    ASSERT_TRUE(WaitUntil([&] { return StatusText(stalled) == u"准备下载中.."; }));
    ASSERT_TRUE(window->StartDownload(queued));
    ASSERT_TRUE(WaitUntil([&] { return State(queued) == DownloadState::Queued; }));

    // No update check while downloads run.
    window->OnDownloadButton(window->updateCheckButton, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], u"正在下载中，不能检测更新！请等待下载完成再操作。");
    boxes.clear();

    window->downloadAllState = ZhuChuangKouLei::DownloadAllState::Running;
    window->OnDownloadButton(window->downloadAllButton, 0);
    EXPECT_EQ(State(queued), DownloadState::Idle);
    // Without the stop check ahead of the "no bytes yet" return, the transfer would wait for
    // its 30-minute time-out.
    ASSERT_TRUE(WaitForQuiet());
    ASSERT_TRUE(WaitUntil([&] { return window->downloadAllState == ZhuChuangKouLei::DownloadAllState::Idle; }));
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(Installed(stalled));
    EXPECT_FALSE(Installed(queued));
    EXPECT_EQ(window->downloadAllButton.GetButtonTitle(), u"全部下载");
    EXPECT_EQ(window->downloadAllState, ZhuChuangKouLei::DownloadAllState::Idle);

    // A stopped record starts again.
    window->BuildSoftwareTable(-1, false);
    EXPECT_TRUE(window->StartDownload(queued));
    ASSERT_TRUE(WaitForQuiet());
    EXPECT_TRUE(Installed(queued));
}

// A stop asked for at any point of a download ends with the record idle once its worker has let
// go: while transferring, while taken and before its worker began, while queued. The row then
// takes a new download by a click, and the update check is no longer refused.
TEST_F(Downloads, AStoppedRecordGoesIdleOnceItsWorkerLetsGoAndDownloadsAgain)
{
    Serve({"--programs", "4", "--threads", "1", "--stall", ArchivePath(1)});
    const int32_t stalled = IndexAt(1), other = IndexAt(2);
    // While transferring: the status zone starts, the same zone stops.
    Click(stalled, 1);
    ASSERT_TRUE(WaitUntil([&] { return StatusText(stalled) == u"准备下载中.."; }));
    // While queued behind it: idle at once, no worker holds it.
    Click(other, 1);
    ASSERT_TRUE(WaitUntil([&] { return State(other) == DownloadState::Queued; }));
    Click(other, 1);
    EXPECT_EQ(State(other), DownloadState::Idle);
    Click(stalled, 1);
    // The worker may have let go already on a slow machine: stopping, or already idle.
    const DownloadState afterStop = State(stalled);
    EXPECT_TRUE(afterStop == DownloadState::Stopping || afterStop == DownloadState::Idle) << int(afterStop);
    ASSERT_TRUE(WaitUntil([&] { return State(stalled) == DownloadState::Idle; })) << "the row stays stopping";
    ASSERT_TRUE(WaitForQuiet());

    // Started, before its worker began: the worker looks at its record under the lock held here.
    {
        std::lock_guard hold(window->downloads.Lock());
        ASSERT_TRUE(window->StartDownload(other));
        ASSERT_TRUE(window->RequestDownloadStop(other));
        EXPECT_EQ(State(other), DownloadState::Stopping);
    }
    ASSERT_TRUE(WaitForQuiet()) << "a record stopped before its worker began stays stopping";
    EXPECT_FALSE(Installed(other));

    window->OnDownloadButton(window->updateCheckButton, 0);
    EXPECT_TRUE(boxes.empty()) << "the update check was refused with nothing downloading";
    Click(other, 1);
    ASSERT_TRUE(WaitForQuiet());
    EXPECT_TRUE(Installed(other));
    Click(stalled, 1);
    EXPECT_NE(State(stalled), DownloadState::Idle) << "the stopped row takes a new download";
    EXPECT_TRUE(boxes.empty());
}

// Download-all's stop leaves a held record to its worker: a start that comes before that worker
// has let go is refused, so that no two workers ever serve one record.
TEST_F(Downloads, AStopIsNeverUndoneByALaterStart)
{
    Serve({"--programs", "3", "--threads", "1", "--stall", ArchivePath(1)});
    const int32_t stalled = IndexAt(1);
    window->OnDownloadButton(window->downloadAllButton, 0);
    ASSERT_TRUE(WaitUntil([&] { return State(stalled) == DownloadState::Downloading; }));
    {
        // A worker lets go of its record under this lock: held here, it cannot in between.
        std::lock_guard hold(window->downloads.Lock());
        window->OnDownloadButton(window->downloadAllButton, 0);
        EXPECT_EQ(window->downloadAllButton.GetButtonTitle(), u"正在停止");
        EXPECT_FALSE(window->StartDownload(stalled)) << "a second worker for a stopped record";
        EXPECT_EQ(window->programTable[stalled].stopRequest, 1);
    }
    ASSERT_TRUE(WaitForQuiet());
    ASSERT_TRUE(WaitUntil([&] { return window->downloadAllButton.GetButtonTitle() == u"全部下载"; }));
    EXPECT_TRUE(boxes.empty());
}

// A pin or a use counted while a download runs is saved, but no row moves under a running
// download: the table is sorted once the downloads have ended.
TEST_F(Downloads, APinWhileADownloadRunsMovesItsRowOnceTheDownloadsEnd)
{
    Serve({"--programs", "4", "--threads", "2", "--stall", ArchivePath(1)});
    const int32_t held = IndexAt(1);
    ASSERT_TRUE(window->StartDownload(held));
    ASSERT_TRUE(WaitUntil([&] { return StatusText(held) == u"准备下载中.."; }));
    const int32_t last = static_cast<int32_t>(window->programTable.size()) - 1;
    const CWString pinned = window->programTable[last].name;
    Hover(last, 6);
    window->TogglePin();
    window->SortSoftwareTable(false, -1);
    EXPECT_EQ(window->programTable[last].name, pinned) << "a row moved under a running download";
    EXPECT_NE(TextFromUtf16Bytes(ReadFileToBuffer(SettingsPath())).find(u"[是否置顶]\r\n" + pinned + u"=真"), CWString::npos);
    window->StopAllDownloads();
    ASSERT_TRUE(WaitForQuiet());
    ASSERT_TRUE(WaitUntil([&] { return window->programTable[0].name == pinned; })) << "no sort once the downloads ended";
    EXPECT_TRUE(boxes.empty());
}

// Handlers run while the table build dispatches messages: an update check and download-all are
// refused there (they would replace the table under the build, or start workers on records that
// are still being filled), and the build ends with every record.
TEST_F(Downloads, UpdateCheckAndDownloadAllDuringATableBuildAreRefused)
{
    Serve({"--programs", "40", "--threads", "3"});
    const auto identities = [&] {
        std::vector<std::pair<CWString, int32_t>> names;
        for (const RuanJianXinXi& record : window->programTable)
            names.emplace_back(record.name, record.isX64);
        return names;
    };
    const auto expected = identities();
    bool clicked = false;
    ZhuChuangKouLei::DownloadAllState afterClick = ZhuChuangKouLei::DownloadAllState::Running;
    PostToMainThread([&] {
        clicked = true;
        window->OnDownloadButton(window->updateCheckButton, 0);
        window->OnDownloadButton(window->downloadAllButton, 0);
        afterClick = window->downloadAllState;
    });
    window->BuildSoftwareTable(-1, false);
    ASSERT_TRUE(clicked) << "the build dispatched no message";
    EXPECT_EQ(afterClick, ZhuChuangKouLei::DownloadAllState::Idle) << "download-all started during the build";
    EXPECT_EQ(window->downloads.WorkerCount(), 0u);
    EXPECT_EQ(identities(), expected);
    EXPECT_EQ(window->updateCheckButton.GetButtonTitle(), u"检测更新");
    ASSERT_TRUE(WaitForQuiet());
    EXPECT_TRUE(boxes.empty());
}

// A program downloaded from a click on its name is opened once its worker has ended; an update
// check run as soon as the downloads are quiet rebuilds the table from a smaller catalogue,
// before or after the opening. The program is opened where it now is.
TEST_F(Downloads, AProgramDownloadedFromItsNameIsOpenedWhereItIsAfterAnUpdateCheck)
{
    Serve({"--programs", "12", "--threads", "1"});
    const int32_t first = IndexAt(1);
    const CWString name = DemoName(1);
    const size_t before = window->programTable.size();
    bool checked = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (window->downloads.IsQuiet() && Installed(first) && !checked) {
            checked = true;
            server.Stop();
            ASSERT_TRUE(server.Start({"--programs", "3", "--threads", "1"}));
            window->configAddress = TextFromUtf8(server.Url("/box/box.rar"));
            window->OnDownloadButton(window->updateCheckButton, 0);
        }
    });
    check.start(1);
    // Nothing here runs Windows programs: the opening ends in a message that names the program.
    TempFolder noTools;
    PathGuard path(noTools.NativeJoin("bin"));
    SetBinfmtFolderForTests(noTools.Path());
    window->DownloadProgram(first, true);
    ASSERT_TRUE(WaitUntil([&] { return checked && !boxes.empty(); }));
    check.stop();
    SetBinfmtFolderForTests(u"");
    EXPECT_LT(window->programTable.size(), before) << "the update check did not run there";
    const RuanJianXinXi* record = Record(name);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->compareResult, kUpToDate);
    // Opened where it is now.
    EXPECT_EQ(record->useCount, 1);
    ASSERT_EQ(boxes.size(), 1u);
    const CWString exe = window->GetProgramExePath(static_cast<int32_t>(record - window->programTable.data()));
    EXPECT_EQ(boxes[0].rfind(u"无法打开：" + PathFromNative(NativePath(exe)), 0), 0u) << Utf8FromText(boxes[0]);
}

// Closing the launcher while a slow and a stalled download run: the stop requests go out, both
// workers are joined before the call returns, and neither program counts as installed.
TEST_F(Downloads, ExitWithDownloadsRunningJoinsEveryWorkerAndInstallsNothingHalfway)
{
    Serve({"--programs", "4", "--threads", "5", "--rate", "20000", "--archive-size", "400000", "--stall", ArchivePath(2)});
    const int32_t slow = IndexAt(1), stalled = IndexAt(2);
    ASSERT_TRUE(window->StartDownload(slow));
    ASSERT_TRUE(window->StartDownload(stalled));
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard guard(window->downloads.Lock());
        return window->programTable[slow].downloadState == DownloadState::Downloading && window->programTable[slow].total > 0;
    }));

    window->StopDownloadsForExit();
    EXPECT_EQ(window->downloads.WorkerCount(), 0u) << "every worker is joined before the window goes";
    EXPECT_EQ(State(slow), DownloadState::Idle);
    EXPECT_EQ(State(stalled), DownloadState::Idle);
    EXPECT_FALSE(Installed(slow));
    EXPECT_FALSE(Installed(stalled));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Downloads, TheForcedUpgradeKeepsRunningDownloadsAndAnUpdateCheckRefusesStarts)
{
    Serve({"--programs", "4", "--threads", "5", "--stall", ArchivePath(1), "--forced-upgrade", "第一次"});
    const int32_t stalled = IndexAt(1);
    window->OnDownloadButton(window->downloadAllButton, 0);
    ASSERT_TRUE(WaitUntil([&] { return Running() == 1 && State(stalled) == DownloadState::Downloading; }));
    EXPECT_EQ(window->downloadAllButton.GetButtonTitle(), u"停止下载");

    // Reading the caption, the forced run would have stopped every download instead.
    window->CheckForcedUpgrade();
    EXPECT_EQ(State(stalled), DownloadState::Downloading);
    EXPECT_EQ(window->downloadAllState, ZhuChuangKouLei::DownloadAllState::Running);
    EXPECT_EQ(window->downloadAllButton.GetButtonTitle(), u"停止下载");

    window->updateCheckRunning = 1;
    EXPECT_FALSE(window->StartDownload(IndexAt(2)));
    EXPECT_EQ(window->StartAllDownloads(0), 0);
    window->updateCheckRunning = 0;

    window->OnDownloadButton(window->downloadAllButton, 0);
    ASSERT_TRUE(WaitForQuiet());
    ASSERT_TRUE(WaitUntil([&] { return window->downloadAllState == ZhuChuangKouLei::DownloadAllState::Idle; }));
    EXPECT_FALSE(window->downloads.IsSilent());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Downloads, AStopWhileUnpackingIsIgnored)
{
    Serve({"--programs", "3"});
    const int32_t index = IndexAt(1);
    ASSERT_TRUE(window->StartDownload(index));
    ASSERT_TRUE(WaitForUnpackingWithoutDispatch(index, 60));
    window->StopAllDownloads();
    EXPECT_EQ(State(index), DownloadState::Unpacking);
    EXPECT_EQ(window->programTable[index].stopRequest, 0);
    ASSERT_TRUE(WaitForQuiet());
    EXPECT_TRUE(Installed(index));
    EXPECT_EQ(window->programTable[index].compareResult, kUpToDate);
    EXPECT_TRUE(boxes.empty());
}

// The exit does not wait for a long unpacking: it ends it where it is, nothing of it counts as
// installed, no box is shown, and the next start clears the staging folder and the archive.
TEST_F(Downloads, TheExitEndsAnUnpackingUnderWayAndTheNextStartClearsWhatItLeft)
{
    // Many files: the unpacking lasts far longer than the look below takes to see it begin.
    Serve({"--programs", "3", "--many-files", "20000"});
    const int32_t index = IndexAt(1);
    const CWString name = window->GetProgramName(index, true);
    ASSERT_TRUE(window->StartDownload(index));
    ASSERT_TRUE(WaitForUnpackingWithoutDispatch(index, 60));
    window->StopDownloadsForExit();
    EXPECT_EQ(window->downloads.WorkerCount(), 0u);
    EXPECT_FALSE(Installed(index)) << "the exit waited for the whole unpacking";
    EXPECT_FALSE(FsExists(folder.Join(name))) << "a part of the program was put in place";
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(FsIsFolder(folder.Join(u".unpacking-" + name)));
    EXPECT_TRUE(ArchiveLeft(index));
    RemoveUnfinishedUnpacking();
    EXPECT_FALSE(FsExists(folder.Join(u".unpacking-" + name)));
    EXPECT_FALSE(ArchiveLeft(index));
}

TEST_F(Downloads, FailuresAreReportedOnceAndOnlyForTheOnlyDownload)
{
    Serve({"--programs", "5", "--threads", "3", "--fail", ArchivePath(1), "--cut", ArchivePath(2), "--stall", ArchivePath(3)});
    const struct {
        const char* name;
        int position;
        const char16_t* text;
    } cases[] = {
        {"404", 1, u"下载失败，服务器上没有这个文件（HTTP 状态 404），请稍后再重试下载！"},
        {"cut transfer", 2, kFailureText},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        const int32_t index = IndexAt(row.position);
        ASSERT_TRUE(window->StartDownload(index));
        ASSERT_TRUE(WaitForQuiet());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], row.text);
        EXPECT_FALSE(Installed(index));
        EXPECT_FALSE(ArchiveLeft(index));
        EXPECT_EQ(State(index), DownloadState::Idle);

        // With a second download running, the same failure is silent.
        boxes.clear();
        const int32_t stalled = IndexAt(3);
        ASSERT_TRUE(window->StartDownload(stalled));
        ASSERT_TRUE(WaitUntil([&] { return State(stalled) == DownloadState::Downloading; }));
        ASSERT_TRUE(window->StartDownload(index));
        ASSERT_TRUE(WaitUntil([&] { return State(index) == DownloadState::Idle && Running() == 1; }));
        window->StopAllDownloads();
        ASSERT_TRUE(WaitForQuiet());
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(Downloads, DownloadAllThenUpdateCheckThenUpgradeOfInstalledProgramsOnly)
{
    Serve({"--threads", "3"});
    const size_t records = window->programTable.size();
    // Read while the workers are being started: on a slow machine every download may have
    // ended by the time the click returns.
    CWString captionWhileStarting;
    PostToMainThread([&] { captionWhileStarting = window->downloadAllButton.GetButtonTitle(); });
    window->OnDownloadButton(window->downloadAllButton, 0);
    EXPECT_EQ(captionWhileStarting, u"停止下载");
    int32_t mostRunning = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            mostRunning = std::max(mostRunning, Running());
            return window->downloadAllState == ZhuChuangKouLei::DownloadAllState::Idle;
        },
        120000));
    ASSERT_TRUE(WaitForQuiet());
    EXPECT_LE(mostRunning, 3);
    EXPECT_EQ(window->downloadAllButton.GetButtonTitle(), u"全部下载");
    for (size_t i = 0; i < records; ++i) {
        EXPECT_TRUE(Installed(static_cast<int32_t>(i))) << Utf8FromText(window->GetProgramName(static_cast<int32_t>(i), true));
        EXPECT_EQ(window->programTable[i].compareResult, kUpToDate);
    }
    EXPECT_TRUE(boxes.empty());

    // The newer catalogue raises about half of the programs; one of those is removed first.
    server.Stop();
    DemoSettings newerSettings;
    newerSettings.newer = true;
    const DemoCatalogue newer = MakeDemoCatalogue(newerSettings);
    const auto firstRaised = std::find_if(newer.programs.begin(), newer.programs.end(),
                                          [](const DemoProgram& program) { return program.raisedWhenNewer; });
    ASSERT_NE(firstRaised, newer.programs.end());
    const CWString removed = firstRaised->name;
    ASSERT_TRUE(FsDeleteTree(folder.Join(removed)));
    ASSERT_TRUE(server.Start({"--threads", "3", "--newer"}));
    window->configAddress = TextFromUtf8(server.Url("/box/box.rar"));
    window->OnDownloadButton(window->updateCheckButton, 0);
    EXPECT_EQ(window->updateCheckButton.GetButtonTitle(), u"检测更新");
    int raised = 0;
    for (const DemoProgram& program : newer.programs) {
        const int32_t index = IndexOf(program.name);
        const int32_t expected = program.name == removed ? kNotInstalled : program.raisedWhenNewer ? kUpdateAvailable : kUpToDate;
        EXPECT_EQ(window->programTable[index].compareResult, expected) << Utf8FromText(program.name);
        raised += expected == kUpdateAvailable ? 1 : 0;
    }
    ASSERT_GT(raised, 0);

    // The right button upgrades the installed programs only.
    window->OnDownloadButtonReleased(window->downloadAllButton);
    ASSERT_TRUE(WaitUntil([&] { return window->downloadAllState == ZhuChuangKouLei::DownloadAllState::Idle; }, 120000));
    ASSERT_TRUE(WaitForQuiet());
    for (const DemoProgram& program : newer.programs) {
        const int32_t index = IndexOf(program.name);
        if (program.name == removed) {
            EXPECT_FALSE(Installed(index));
            EXPECT_EQ(window->programTable[index].compareResult, kNotInstalled);
        } else {
            EXPECT_EQ(window->programTable[index].compareResult, kUpToDate) << Utf8FromText(program.name);
            EXPECT_EQ(window->programTable[index].localVersion, program.version);
        }
    }
    EXPECT_TRUE(boxes.empty());
}

// While a failure box is up, the row no longer reads as downloading or unpacking: the download
// has ended, and the row shows it idle (its start waits until the box is answered). Afterwards
// the record is idle and starts again.
TEST_F(Downloads, AFailureBoxShowsTheRowNoLongerDownloadingOrUnpacking)
{
    Serve({"--programs", "3", "--fail", ArchivePath(1), "--evil-archive", Utf8FromText(DemoName(2))});
    const struct {
        const char* name;
        int position;
        const char16_t* boxStart;
    } cases[] = {
        {"transfer failed", 1, u"下载失败"},
        {"unpacking failed", 2, u"解压失败"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const int32_t index = IndexAt(row.position);
        std::vector<DownloadState> statesAtBox;
        std::vector<bool> startZoneOpenAtBox;
        SetMessageBoxHandlerForTests([&](const MessageBoxRequest& request) {
            boxes.push_back(request.text);
            statesAtBox.push_back(State(index));
            startZoneOpenAtBox.push_back(!window->IsZoneDisabled(index, 1));
            return kIdOk;
        });
        boxes.clear();
        ASSERT_TRUE(window->StartDownload(index));
        ASSERT_TRUE(WaitForQuiet());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind(row.boxStart, 0), 0u) << Utf8FromText(boxes[0]);
        EXPECT_NE(statesAtBox[0], DownloadState::Downloading);
        EXPECT_NE(statesAtBox[0], DownloadState::Unpacking);
        EXPECT_FALSE(startZoneOpenAtBox[0]) << "a new start while the worker still holds the record";
        EXPECT_EQ(State(index), DownloadState::Idle);
        EXPECT_FALSE(window->IsZoneDisabled(index, 1));
    }
}

TEST_F(Downloads, ArchiveEntriesLeavingTheProgramFolderFailTheUnpackAndInstallNothing)
{
    Serve({"--programs", "3", "--evil-archive", Utf8FromText(DemoName(1))});
    const int32_t index = IndexAt(1);
    ASSERT_TRUE(window->StartDownload(index));
    ASSERT_TRUE(WaitForQuiet());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(u"解压失败：", 0), 0u);
    EXPECT_FALSE(FsExists(folder.Join(DemoName(1)))) << "no half-unpacked folder";
    EXPECT_FALSE(FsExists(folder.Join(u"../demo-escape.txt")));
    for (const FolderEntry& entry : FsListFolder(folder.Path()))
        EXPECT_EQ(entry.name.rfind(u".unpacking-", 0), CWString::npos) << "staging folder left behind";
}

// A failed unpack in an unbranded build keeps the archive for unpacking by hand only when the
// archive was read and its files could not be placed; an archive that is itself of no use is
// deleted, and the hint that points to it left out. An installed copy stays as it was.
TEST_F(Downloads, AFailedUnpackKeepsTheArchiveOnlyWhenItCouldBeUnpackedByHand)
{
    Serve({"--programs", "3", "--evil-archive", Utf8FromText(DemoName(1))});
    const int32_t evil = IndexAt(1), blocked = IndexAt(2);
    // A file where the program's folder goes: the archive is fine, its files cannot be placed.
    ASSERT_TRUE(FsWriteFileAtomic(folder.Join(DemoName(2)), ByteBuffer(std::string_view("in the way"))));
    const CWString installedExe = Install(DemoName(1), DemoName(1), u"1.0.0.0");
    ByteBuffer installedBytes;
    ASSERT_TRUE(FsReadFile(installedExe, installedBytes));
    const struct {
        const char* name;
        int32_t index;
        bool archiveKept;
    } cases[] = {{"an entry leaving the folder", evil, false}, {"a file in the program folder's place", blocked, true}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        ASSERT_TRUE(window->StartDownload(row.index));
        ASSERT_TRUE(WaitForQuiet());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind(u"解压失败：", 0), 0u);
        EXPECT_EQ(boxes[0].find(u"你也可以手动去匣舟目录下找到本软件压缩包") != CWString::npos, row.archiveKept);
        EXPECT_EQ(ArchiveLeft(row.index), row.archiveKept);
        for (const FolderEntry& entry : FsListFolder(folder.Path()))
            EXPECT_EQ(entry.name.rfind(u".unpacking-", 0), CWString::npos) << "staging folder left behind";
    }
    ByteBuffer afterBytes;
    ASSERT_TRUE(FsReadFile(installedExe, afterBytes));
    EXPECT_TRUE(afterBytes == installedBytes) << "the installed copy was touched";
    EXPECT_TRUE(FsIsFile(folder.Join(DemoName(2))));
}

// An archive whose program folder holds the executable under another name (here in capitals)
// installs nothing: the installed program keeps every file, the box names what is missing, and
// neither the archive (of no use by hand either) nor the unpacked files are left.
TEST_F(Downloads, AnUpgradeWhoseArchiveLacksTheExecutableKeepsTheInstalledProgram)
{
    Serve({"--programs", "3"});
    const int32_t index = IndexAt(1);
    const CWString name = DemoName(1);
    const CWString installedExe = Install(name, name, u"1.0.0.0");
    const CWString userFile = folder.Join(name + u"/我的设置.ini");
    ASSERT_TRUE(FsWriteFileAtomic(userFile, ByteBuffer(std::string_view("mine"))));
    ByteBuffer installedBytes;
    ASSERT_TRUE(FsReadFile(installedExe, installedBytes));
    LoopbackHttpServer archives;
    const ByteBuffer archive = WriteRarArchive({RarFolder(name), RarFile(name + u"/" + name + u".EXE", "new build"),
                                                RarFile(name + u"/数据.txt", "new data"), RarFile(name + u"/我的设置.ini", "new")},
                                               RarFormat::Rar5);
    archives.Serve("/wrong-case.rar", HttpReply{200, {}, archive.ToStdString()});
    {
        std::lock_guard state(window->downloads.Lock());
        window->programTable[index].downloadAddress = archives.UrlText("/wrong-case.rar");
    }
    ASSERT_TRUE(window->StartDownload(index));
    ASSERT_TRUE(WaitForQuiet());
    ASSERT_EQ(archives.RequestCount("/wrong-case.rar"), 1);
    EXPECT_TRUE(FileBytes(installedExe) == installedBytes) << "the installed executable was touched";
    EXPECT_EQ(FileBytes(userFile).ToStdString(), "mine");
    EXPECT_FALSE(FsExists(folder.Join(name + u"/数据.txt"))) << "a file of the new version was moved in";
    EXPECT_FALSE(FsExists(folder.Join(name + u"/" + name + u".EXE")));
    EXPECT_FALSE(ArchiveLeft(index));
    for (const FolderEntry& entry : FsListFolder(folder.Path()))
        EXPECT_EQ(entry.name.rfind(u".unpacking-", 0), CWString::npos) << "staging folder left behind";
    EXPECT_EQ(State(index), DownloadState::Idle);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(u"解压失败：", 0), 0u) << Utf8FromText(boxes[0]);
    EXPECT_NE(boxes[0].find(u"“" + name + u".exe”"), CWString::npos) << Utf8FromText(boxes[0]);
}

// What an unpacking cut short by the end of the process leaves (its staging folder and the
// archive it read) is cleared; names that only look alike, links and a kept archive stay.
TEST(UnfinishedUnpacking, RemovesStagingFoldersAndTheirArchivesOnly)
{
    TempProgramFolder folder;
    TempFolder outside;
    SetProgramDirectoryForTests(folder.Path());
    const auto write = [](const CWString& path) { return FsWriteFileAtomic(path, ByteBuffer(std::string_view("x"))); };
    ASSERT_TRUE(FsCreateFolders(folder.Join(u".unpacking-澄枫·甲/澄枫·甲/sub")));
    ASSERT_TRUE(write(folder.Join(u".unpacking-澄枫·甲/澄枫·甲/sub/a.exe")));
    ASSERT_TRUE(write(folder.Join(u"澄枫·甲.rar")));
    ASSERT_TRUE(FsCreateFolders(folder.Join(u".unpacking-澄枫·乙")));
    ASSERT_TRUE(write(outside.Join(u"kept.txt")));
    ASSERT_TRUE(FsCreateFolders(outside.Join(u"澄枫·乙.rar")));
    ASSERT_EQ(::symlink(outside.NativeJoin("澄枫·乙.rar").c_str(), NativePath(folder.Join(u"澄枫·乙.rar")).c_str()), 0);
    ASSERT_EQ(::symlink(outside.NativeJoin("").c_str(), NativePath(folder.Join(u".unpacking-澄枫·丙")).c_str()), 0);
    ASSERT_TRUE(write(folder.Join(u".unpacking-澄枫·丁")));
    ASSERT_TRUE(FsCreateFolders(folder.Join(u".unpacking-")));
    ASSERT_TRUE(FsCreateFolders(folder.Join(u".Unpacking-澄枫·戊")));
    ASSERT_TRUE(write(folder.Join(u"澄枫·己.rar")));
    ASSERT_TRUE(FsCreateFolders(folder.Join(u"sub/.unpacking-澄枫·庚")));

    RemoveUnfinishedUnpacking();
    std::vector<CWString> names;
    for (const FolderEntry& entry : FsListFolder(folder.Path()))
        names.push_back(entry.name);
    std::vector<CWString> kept = {u".Unpacking-澄枫·戊", u".unpacking-", u".unpacking-澄枫·丙", u".unpacking-澄枫·丁",
                                  u"sub", u"澄枫·乙.rar", u"澄枫·己.rar"};
    std::sort(names.begin(), names.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names, kept);
    EXPECT_TRUE(FsIsFile(outside.Join(u"kept.txt")));
    EXPECT_TRUE(FsIsFolder(outside.Join(u"澄枫·乙.rar")));
    EXPECT_TRUE(FsIsFolder(folder.Join(u"sub/.unpacking-澄枫·庚")));
    SetProgramDirectoryForTests(u"");
}

TEST_F(Downloads, ABrandedBuildRebrandsTheProgramAndDeletesAFailedArchive)
{
    BrandName = u"星河";
    // Free programs and mini games have no records in a branded build.
    const DemoCatalogue demo = MakeDemoCatalogue({});
    const auto brokenProgram = std::find_if(demo.programs.begin() + 2, demo.programs.end(),
                                            [](const DemoProgram& program) { return program.type == 0; });
    ASSERT_NE(brokenProgram, demo.programs.end());
    Serve({"--programs", "12", "--evil-archive", Utf8FromText(brokenProgram->name)});
    const CWString plain = DemoName(1).substr(CWString(u"澄枫·").size());
    const int32_t index = IndexOf(u"星河·" + plain);
    ASSERT_TRUE(window->StartDownload(index));
    ASSERT_TRUE(WaitForQuiet());
    EXPECT_TRUE(FsIsFile(folder.Join(u"星河·" + plain + u"/星河·" + plain + u".exe")));
    EXPECT_FALSE(FsExists(folder.Join(DemoName(1))));
    EXPECT_EQ(window->programTable[index].compareResult, kUpToDate);
    EXPECT_TRUE(boxes.empty());

    const CWString broken = u"星河·" + brokenProgram->name.substr(CWString(u"澄枫·").size());
    const int32_t failing = IndexOf(broken);
    ASSERT_TRUE(window->StartDownload(failing));
    ASSERT_TRUE(WaitForQuiet());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].find(u"你也可以手动去匣舟目录下找到本软件压缩包"), CWString::npos);
    EXPECT_FALSE(ArchiveLeft(failing));
    EXPECT_FALSE(FsExists(folder.Join(broken)));
    EXPECT_FALSE(FsExists(folder.Join(brokenProgram->name)));
}

TEST_F(Downloads, ScreenshotOfRowsMidDownload)
{
    // Every transfer is held, the 64-bit variants' too: one download holds the place and the
    // others wait, however slow the machine is and whichever record takes the place first.
    std::vector<std::string> switches = {"--programs", "6", "--threads", "1"};
    const DemoCatalogue catalogue = MakeDemoCatalogue({});
    for (int position = 0; position < 6; ++position) {
        const DemoProgram& program = catalogue.programs.at(position);
        switches.insert(switches.end(), {"--stall", program.archivePath});
        if (!program.x64ArchivePath.empty())
            switches.insert(switches.end(), {"--stall", program.x64ArchivePath});
    }
    Serve(switches);
    // The first showing builds the table again from the catalogue just fetched.
    window->SetControlVisible(true);
    ASSERT_TRUE(WaitUntil([&] { return window->tableReady == 1; }));
    window->OnDownloadButton(window->downloadAllButton, 0);
    const int32_t records = static_cast<int32_t>(window->programTable.size());
    ASSERT_TRUE(WaitUntil([&] {
        int32_t queued = 0;
        for (int32_t i = 0; i < records; ++i)
            queued += State(i) == DownloadState::Queued ? 1 : 0;
        return Running() == 1 && queued == records - 1;
    }));
    window->RedrawVisibleRows(false);
    Settle();
    const QImage shot = window->Widget()->grab().toImage();
    EXPECT_TRUE(SaveScreenshot(shot, "downloads_mid_download.png"));
    // On screen, the held row and the queued ones show the progress frame where an idle row
    // shows its links.
    constexpr QRgb kProgressFrame = qRgb(0xE9, 0x83, 0x83);
    const int right = window->ListBufferSurface.GetClientWidth() - window->scrollBar.GetControlWidth() - window->rowGap;
    const int shownRows = std::min<int>(static_cast<int>(window->programTable.size()), window->LastVisibleRow(false) + 1);
    ASSERT_GT(shownRows, 2);
    int inDownload = 0;
    for (int row = 0; row < shownRows; ++row) {
        const QPoint point(window->ListSurface.GetControlLeft() + right - 5,
                           window->ListSurface.GetControlTop() + row * window->RowPitch() + window->rowHeight / 2);
        const bool busy = State(row) != DownloadState::Idle;
        inDownload += busy ? 1 : 0;
        EXPECT_EQ(shot.pixel(point) == kProgressFrame, busy) << "row " << row;
    }
    EXPECT_GT(inDownload, 1);
    EXPECT_EQ(window->downloadAllButton.GetButtonTitle(), u"停止下载");
    window->OnDownloadButton(window->downloadAllButton, 0);
    // The held worker may have let go before the click returns: stopping, or idle already.
    const CWString titleAfterStop = window->downloadAllButton.GetButtonTitle();
    EXPECT_TRUE(titleAfterStop == u"正在停止" || titleAfterStop == u"全部下载") << Utf8FromText(titleAfterStop);
    ASSERT_TRUE(WaitForQuiet());
    ASSERT_TRUE(WaitUntil([&] { return window->downloadAllButton.GetButtonTitle() == u"全部下载"; }));
}
} // namespace
