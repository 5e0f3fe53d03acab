// What the download scheduler promises the window around a worker's hand-back, its own end and
// download-all's start loop: a worker lets go of its record only once the main thread rebuilt it,
// a worker waiting for its hand-back lets go once the window is gone, and the download-all button
// keeps reading 停止下载 while the loop that starts the downloads is still under way, also when a
// download ends in one of its dispatches.

#include "downloads_fixture.h"

#include "framework/system/program_runner.h"
#include "framework/ui/notice_window.h"
#include "tests/support/watchdog.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {
class DownloadPromises : public Downloads {
protected:
    // Waits, dispatching nothing, until the worker of identity waits for the main thread to rebuild
    // its record (its hand-back).
    bool WaitForHandBackWithoutDispatch(const RecordIdentity& identity, int timeoutSeconds)
    {
        const auto waiting = [&] {
            std::lock_guard guard(window->refreshSetLock);
            return window->refreshSet.count(identity) != 0;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        while (!waiting() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return waiting();
    }
    // Runs every message posted so far, and those its handlers post meanwhile.
    static void RunPostedSoFar()
    {
        bool reached = false;
        PostToMainThread([&] { reached = true; });
        ASSERT_TRUE(WaitUntil([&] { return reached; }));
    }
};

// A worker lets go of its record only once the main thread has rebuilt it: a program downloaded
// from a click on its name (opened when done) with a second download queued behind it (one place).
// A handler in the rebuild's dispatch holds the rebuild there, before the record is read again,
// and dispatches meanwhile: a worker let go too early would start the queued download and have
// the program opened while the row still reads 下载. The row shows the installed version at both.
TEST_F(DownloadPromises, TheRowShowsTheInstalledVersionBeforeTheQueueMovesOnOrTheProgramOpens)
{
    Serve({"--programs", "4", "--threads", "1"});
    TempFolder noTools; // nothing runs Windows programs here: an opening only counts its use
    PathGuard path(noTools.NativeJoin("bin"));
    SetBinfmtFolderForTests(noTools.Path());
    const CWString openedName = DemoName(1);
    const RecordIdentity opened = window->IdentityOf(IndexAt(1)), queued = window->IdentityOf(IndexAt(2));
    // What the row of the opened program read when the queue moved on, and when it was opened.
    std::optional<int32_t> rowWhenQueueMoved, rowWhenOpened;
    const auto look = [&] {
        const int32_t at = window->IndexOfRecord(opened);
        const int32_t row = window->downloads.WithTable([&](const ObjectArray<RuanJianXinXi>& table) { return table[at].compareResult; });
        if (!rowWhenQueueMoved && window->DownloadStateOf(window->IndexOfRecord(queued)) != DownloadState::Queued)
            rowWhenQueueMoved = row;
        if (!rowWhenOpened && Record(openedName)->useCount > 0)
            rowWhenOpened = row;
    };
    bool rebuilding = false, held = false;
    std::optional<bool> heldInTheRebuild;
    window->AnyMessage.Bind([&](WindowControl&, uint32_t message, intptr_t wParam, intptr_t lParam) -> int64_t {
        if (message != kDownloadFinishedMessage || held)
            return window->OnMainWindowMessage(message, wParam, lParam);
        held = true;
        PostToMainThread([&] {
            heldInTheRebuild = rebuilding;
            // The bound only gives a worker let go too early the time to show it.
            (void)WaitUntil(
                [&] {
                    look();
                    return rowWhenQueueMoved && rowWhenOpened;
                },
                2000);
        });
        rebuilding = true;
        const int64_t result = window->OnMainWindowMessage(message, wParam, lParam);
        rebuilding = false;
        return result;
    });
    window->OpenProgram(IndexAt(1), false);
    ASSERT_TRUE(Busy(IndexAt(1))) << "the name click started no download";
    // The first worker cannot let go before the main thread dispatches: the second waits.
    ASSERT_TRUE(window->StartDownload(IndexAt(2)));
    ASSERT_EQ(window->DownloadStateOf(IndexAt(2)), DownloadState::Queued);
    ASSERT_TRUE(WaitUntil(
        [&] {
            look();
            return rowWhenQueueMoved && rowWhenOpened && window->downloads.IsQuiet();
        },
        120000))
        << "the queued download or the opening never came";
    window->LaunchTimer.SetTimerInterval(0);
    SetBinfmtFolderForTests(u"");
    ASSERT_EQ(heldInTheRebuild, std::optional<bool>(true)) << "the handler did not run in the rebuild's dispatch";
    EXPECT_EQ(*rowWhenQueueMoved, kUpToDate) << "the queued download started before the row showed the installed version";
    EXPECT_EQ(*rowWhenOpened, kUpToDate) << "the program was opened before its row showed the installed version";
    EXPECT_EQ(Record(openedName)->useCount, 1);
    EXPECT_TRUE(Installed(window->IndexOfRecord(queued)));
    // The opening ends in a box that names the program, as nothing runs it here.
    for (const CWString& box : boxes)
        EXPECT_EQ(box.rfind(u"无法打开：", 0), 0u) << Utf8FromText(box);
}

// The window goes while a worker waits in its hand-back: the message that would have it rebuild
// the record is dropped with the window, so only the scheduler's closing releases the worker. The
// window's end then finishes within seconds, and the worker went on to its end (its archive gone).
TEST_F(DownloadPromises, TheWindowsEndReleasesAWorkerWaitingInItsHandBack)
{
    Serve({"--programs", "2"});
    const int32_t index = IndexAt(0);
    const RecordIdentity identity = window->IdentityOf(index);
    const CWString archive = folder.Join(window->GetProgramName(index, true) + u".rar");
    ASSERT_TRUE(window->StartDownload(index));
    ASSERT_TRUE(WaitForHandBackWithoutDispatch(identity, 120)) << "the worker never reached its hand-back";
    window->DestroyFormWindow();
    {
        Watchdog watchdog("the end of a window whose worker waits in its hand-back", std::chrono::seconds(60));
        window.reset();
    }
    EXPECT_FALSE(FsExists(archive)) << "the released worker did not go on to its end";
    ASSERT_TRUE(CreateHiddenWindow());
}

// 全部下载 starts two downloads and dispatches messages after each start. In the dispatch after
// the first start that download runs to its end, and its worker's end is handled while every
// record is idle: the button still reads 停止下载, and so it does once the loop has started the
// second download (held by the server), until the downloads are stopped and that one ends too.
TEST_F(DownloadPromises, DownloadAllStaysRunningWhenADownloadEndsWhileItsLoopStillStarts)
{
    const DemoCatalogue catalogue = MakeDemoCatalogue({});
    // Every archive is held but the first program's own: the table's first row.
    std::vector<std::string> switches = {"--programs", "2", "--threads", "3"};
    for (const DemoProgram& program : {catalogue.programs.at(0), catalogue.programs.at(1)}) {
        if (program.index != 0)
            switches.insert(switches.end(), {"--stall", program.archivePath});
        if (program.HasX64())
            switches.insert(switches.end(), {"--stall", program.x64ArchivePath});
    }
    Serve(switches);
    const int32_t count = static_cast<int32_t>(window->programTable.size());
    ASSERT_GE(count, 2);
    ASSERT_EQ(window->IdentityOf(0), (RecordIdentity{DemoName(0), 0})) << "download-all would start a held download first";

    struct Seen {
        bool othersIdle = false;
        bool firstEnded = false;
        CWString caption;
        ZhuChuangKouLei::DownloadAllState state = ZhuChuangKouLei::DownloadAllState::Idle;
    };
    std::optional<Seen> seen;
    PostToMainThread([&] {
        // The loop's dispatch after its first start.
        Seen now;
        now.othersIdle = true;
        for (int32_t i = 1; i < count; ++i)
            now.othersIdle = now.othersIdle && window->DownloadStateOf(i) == DownloadState::Idle;
        now.firstEnded = WaitUntil([&] { return window->downloads.IsQuiet(); }, 120000);
        // The worker's end was posted before it was joined: handled by now.
        RunPostedSoFar();
        now.caption = window->downloadAllButton.GetButtonTitle();
        now.state = window->downloadAllState;
        seen = now;
    });
    window->OnDownloadButton(window->downloadAllButton, 0);
    ASSERT_TRUE(seen.has_value()) << "download-all dispatched no message";
    ASSERT_TRUE(seen->othersIdle) << "the dispatch came after more than one start";
    ASSERT_TRUE(seen->firstEnded) << "the first download did not end";
    EXPECT_TRUE(Installed(window->IndexOfRecord({DemoName(0), 0})));
    EXPECT_EQ(seen->caption, u"停止下载") << "a download's end made download-all idle while its loop still started";
    EXPECT_EQ(seen->state, ZhuChuangKouLei::DownloadAllState::Running);
    EXPECT_GT(Running(), 0) << "the held download was not started";
    EXPECT_EQ(window->downloadAllButton.GetButtonTitle(), u"停止下载") << "download-all reads idle while a download runs";
    EXPECT_EQ(window->downloadAllState, ZhuChuangKouLei::DownloadAllState::Running);
    // What 停止下载 does (a click on a button that wrongly reads 全部下载 would start more).
    window->StopAllDownloads();
    ASSERT_TRUE(WaitForQuiet());
    EXPECT_TRUE(WaitUntil([&] { return window->downloadAllButton.GetButtonTitle() == u"全部下载"; }));
    EXPECT_EQ(window->downloadAllState, ZhuChuangKouLei::DownloadAllState::Idle);
}
} // namespace
