// Downloads meeting what else the launcher does meanwhile: sorts while a worker takes the queue,
// a stop while download-all is still starting, the exit while a worker's box is open, other
// downloads while a worker's box is open, a use counted with a sort in its save, a locate that
// takes over another, the update check during the start-up fetch, transfers once the launcher is
// ending, and a program file larger than a file-size limit lets it write. Then the scheduler's own
// rules with downloads the test holds: its events run outside its lock, and a closed scheduler
// starts nothing.

#include "downloads_fixture.h"

#include "app/program_directory.h"
#include "framework/system/program_runner.h"
#include "framework/system/transfer.h"
#include "framework/ui/notice_window.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/http_server.h"
#include "tests/support/watchdog.h"
#include "web/web_access.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <archive.h>
#include <archive_entry.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace {
class DownloadFaults : public Downloads {
protected:
    // The lines of the server's request log that ask for path.
    int Requests(const TempFolder& logFolder, const std::string& path) const
    {
        const std::string log = ReadFileToBuffer(logFolder.Join(u"requests.log")).ToStdString();
        int count = 0;
        for (size_t at = log.find("GET " + path + "\n"); at != std::string::npos; at = log.find("GET " + path + "\n", at + 1))
            ++count;
        return count;
    }
};

// A gzip-compressed tar holding one file of `size` zero bytes at `path`: a small archive of a large file.
std::string CompressedTarOfZeros(const TempFolder& temp, const std::string& path, size_t size)
{
    const std::string file = temp.NativeJoin("zeros.tar.gz");
    archive* writer = archive_write_new();
    bool ok = archive_write_set_format_pax_restricted(writer) == ARCHIVE_OK && archive_write_add_filter_gzip(writer) == ARCHIVE_OK &&
              archive_write_open_filename(writer, file.c_str()) == ARCHIVE_OK;
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, path.c_str());
    archive_entry_set_mode(entry, AE_IFREG | 0755);
    archive_entry_set_size(entry, static_cast<la_int64_t>(size));
    ok = ok && archive_write_header(writer, entry) == ARCHIVE_OK;
    const std::string block(65536, '\0');
    for (size_t done = 0; ok && done < size; done += block.size())
        ok = archive_write_data(writer, block.data(), std::min(block.size(), size - done)) > 0;
    archive_entry_free(entry);
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    EXPECT_TRUE(ok);
    return ReadFileToBuffer(PathFromNative(file)).ToStdString();
}

} // namespace

// An archive whose program file is larger than a file-size limit of the process lets a file be
// (`ulimit -f`; a FAT32 disk takes no file of 4 GiB either) is sound: the unpacking fails on the
// disk, the box says so, and the archive is kept for unpacking by hand instead of being deleted
// and downloaded again for the same failure.
TEST_F(DownloadFaults, AFileLargerThanTheDiskTakesKeepsTheArchiveAndBlamesTheDisk)
{
    Serve({"--programs", "3"});
    const int32_t index = IndexAt(1);
    const std::string name = Utf8FromText(DemoName(1));
    const TempFolder temp;
    LoopbackHttpServer archives;
    archives.Serve("/large.rar", HttpReply{200, {}, CompressedTarOfZeros(temp, name + "/" + name + ".exe", size_t(20) << 20)});
    {
        std::lock_guard state(window->downloads.Lock());
        window->programTable[index].downloadAddress = archives.UrlText("/large.rar");
    }
    {
        const FileSizeLimit limit(rlim_t(10) << 20);
        ASSERT_TRUE(limit.set);
        ASSERT_TRUE(window->StartDownload(index));
        ASSERT_TRUE(WaitForQuiet());
    }
    ASSERT_EQ(archives.RequestCount("/large.rar"), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], UnpackFailureText(false, false)) << Utf8FromText(boxes[0]);
    EXPECT_TRUE(ArchiveLeft(index)) << "a sound archive was deleted";
    EXPECT_FALSE(Installed(index));
    for (const FolderEntry& entry : FsListFolder(folder.Path()))
        EXPECT_EQ(entry.name.rfind(u".unpacking-", 0), CWString::npos) << "staging folder left behind";
}

namespace {

// A worker that ended its download takes the next queued record while the main thread asks for
// sorts again and again (pins flipping): no row moves while any record is busy, every queued
// record is still downloaded, none is left taken without a worker, the table is in display order
// once the downloads have ended, and 检测更新 is not refused afterwards.
TEST_F(DownloadFaults, SortsAskedForWhileAWorkerTakesTheQueueWaitForTheEndAndLoseNoQueuedRecord)
{
    Serve({"--programs", "12", "--threads", "1"});
    const int32_t count = static_cast<int32_t>(window->programTable.size());
    const auto order = [&] {
        std::vector<RecordIdentity> identities;
        std::lock_guard guard(window->downloads.Lock());
        for (int32_t i = 0; i < count; ++i)
            identities.push_back(window->IdentityOf(i));
        return identities;
    };
    // Pinned records first: what any sort of these records (no uses counted) brings about.
    const auto pinnedFirst = [&] {
        std::lock_guard guard(window->downloads.Lock());
        for (int32_t i = 1; i < count; ++i)
            if (window->programTable[i].pinned != 0 && window->programTable[i - 1].pinned == 0)
                return false;
        return true;
    };
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // A join that waited for a worker still at work (a start's, a look at the workers') would
        // wait for good: that worker waits for the main thread to rebuild its record.
        Watchdog watchdog("round " + std::to_string(round) + "'s downloads and sorts", std::chrono::seconds(120));
        std::vector<RecordIdentity> started;
        for (int32_t i = 0; i < count && started.size() < 3; ++i) {
            if (!Installed(i) && window->StartDownload(i))
                started.push_back(window->IdentityOf(i));
        }
        ASSERT_EQ(started.size(), 3u);
        const std::vector<RecordIdentity> orderWhileBusy = order();
        int flips = 0;
        int sortsPutOff = 0;
        ASSERT_TRUE(WaitUntil([&] {
            {
                // From the last row up: a pinned record there is out of place at once.
                std::lock_guard guard(window->downloads.Lock());
                RuanJianXinXi& record = window->programTable[count - 1 - flips++ % count];
                record.pinned = record.pinned != 0 ? 0 : 1;
            }
            window->SortSoftwareTable(false, -1);
            // Read after the sort: nothing starts meanwhile, so busy now means busy during it.
            bool busy = false;
            {
                std::lock_guard guard(window->downloads.Lock());
                busy = window->downloads.AnyDownloadLocked();
            }
            if (busy) {
                EXPECT_EQ(order(), orderWhileBusy) << "a row moved while a download was busy";
                sortsPutOff += pinnedFirst() ? 0 : 1;
            }
            return window->downloads.IsQuiet();
        })) << "a queued record stays busy";
        EXPECT_GT(sortsPutOff, 0) << "no sort was asked for while the downloads were busy";
        Settle();
        EXPECT_TRUE(pinnedFirst()) << "the table was not sorted once the downloads ended";
        for (const RecordIdentity& identity : started)
            EXPECT_TRUE(Installed(window->IndexOfRecord(identity))) << Utf8FromText(identity.name) << identity.isX64;
    }
    {
        Watchdog watchdog("the update check after the downloads", std::chrono::seconds(60));
        window->OnDownloadButton(window->updateCheckButton, 0);
    }
    EXPECT_TRUE(boxes.empty()) << "the update check was refused: " << (boxes.empty() ? std::string() : Utf8FromText(boxes[0]));
}

// 停止下载 clicked while 全部下载 still starts its downloads (it dispatches messages after each
// start): no download is started after the stop, and the caption comes back.
TEST_F(DownloadFaults, AStopWhileDownloadAllStartsEndsTheStarting)
{
    std::vector<std::string> switches = {"--programs", "7", "--threads", "5"};
    const DemoCatalogue catalogue = MakeDemoCatalogue({});
    for (int position = 0; position < 7; ++position) {
        switches.insert(switches.end(), {"--stall", catalogue.programs.at(position).archivePath});
        if (!catalogue.programs.at(position).x64ArchivePath.empty())
            switches.insert(switches.end(), {"--stall", catalogue.programs.at(position).x64ArchivePath});
    }
    Serve(switches);
    bool stopped = false;
    PostToMainThread([&] {
        stopped = true;
        window->OnDownloadButton(window->downloadAllButton, 0); // the button now reads 停止下载
    });
    window->OnDownloadButton(window->downloadAllButton, 0);
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(WaitForQuiet()) << "downloads started after the stop are still held";
    ASSERT_TRUE(WaitUntil([&] { return window->downloadAllButton.GetButtonTitle() == u"全部下载"; }));
    EXPECT_EQ(window->downloadAllState, ZhuChuangKouLei::DownloadAllState::Idle);
    EXPECT_TRUE(boxes.empty());
}

// The tray's exit confirmed while a worker's 下载失败 box is open (the worker waits for its answer,
// the main thread does not): the exit returns with the window gone and every worker joined, the
// waiting one included, and no other box follows.
TEST_F(DownloadFaults, ExitConfirmedWhileAWorkersFailureBoxIsOpenEndsWithEveryWorkerJoined)
{
    AppName = u"澄枫·软件匣舟";
    Serve({"--programs", "3", "--fail", ArchivePath(1)});
    bool exitAsked = false;
    // When the exit returned inside the box's answer: whether the window was still there, and the
    // workers not yet joined.
    std::optional<bool> windowKeptWhenExitReturned;
    size_t workersWhenExitReturned = 0;
    SetMessageBoxHandlerForTests([&](const MessageBoxRequest& request) {
        boxes.push_back(request.text);
        if (request.text.rfind(u"下载失败", 0) == 0 && !exitAsked) {
            exitAsked = true;
            // Skipped exit handling inside the box waits for the box's own answer for good.
            Watchdog watchdog("the exit confirmed inside a worker's box", std::chrono::seconds(60));
            window->OnTrayIconEvent(3); // the confirmation is answered OK below
            windowKeptWhenExitReturned = window->HasWindow();
            workersWhenExitReturned = window->downloads.WorkerCount();
        }
        return kIdOk;
    });
    ASSERT_TRUE(window->StartDownload(IndexAt(1)));
    ASSERT_TRUE(WaitUntil([&] { return !window->HasWindow(); })) << "the exit never finished";
    EXPECT_TRUE(exitAsked);
    ASSERT_TRUE(windowKeptWhenExitReturned.has_value()) << "the exit did not return";
    EXPECT_FALSE(*windowKeptWhenExitReturned) << "the exit waited for the worker's box";
    EXPECT_EQ(workersWhenExitReturned, 0u) << "the exit returned before the waiting worker was joined";
    EXPECT_EQ(window->downloads.WorkerCount(), 0u);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], u"确定要退出《澄枫·软件匣舟》吗？");
    AppName.clear();
}

// A worker's 下载失败 box left open does not hold the main thread: what it was doing when the box
// came goes on (here the test's own wait), a download-all started while the box is open starts
// every other program, and they download and install with the box still open. Its answer then
// ends the failed download. (Real boxes: the box left open is what is tested.)
TEST_F(DownloadFaults, OtherDownloadsFinishWhileAWorkersFailureBoxIsOpen)
{
    Serve({"--programs", "4", "--threads", "3", "--cut", ArchivePath(0)});
    SetMessageBoxHandlerForTests({});
    const auto openBox = []() -> QMessageBox* {
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(shown); box && box->isVisible())
                return box;
        return nullptr;
    };
    // Waits as WaitUntil does. A box that held the main thread would keep the wait from ever
    // returning: only when the wait has outlived its bound is such a box closed, so that the wait
    // returns and fails. The box the test saw open is closed by the test, once it has seen the
    // other downloads end.
    const auto waitUnlessABoxHolds = [&](const std::function<bool()>& done) {
        constexpr int kBoundMs = 60000;
        QTimer held;
        held.setSingleShot(true);
        QObject::connect(&held, &QTimer::timeout, [&] {
            if (QMessageBox* box = openBox())
                box->done(0);
        });
        held.start(kBoundMs + 10000);
        return WaitUntil(done, kBoundMs);
    };
    const int32_t failing = IndexAt(0);
    const RecordIdentity failingIdentity = window->IdentityOf(failing);
    ASSERT_TRUE(window->StartDownload(failing));
    ASSERT_TRUE(waitUnlessABoxHolds([&] { return openBox() != nullptr; })) << "the failure box held the main thread";
    EXPECT_TRUE(openBox()->text().startsWith(QString::fromUtf16(u"下载失败")));
    window->OnDownloadButton(window->downloadAllButton, 0);
    std::vector<RecordIdentity> others;
    for (int32_t i = 0; i < static_cast<int32_t>(window->programTable.size()); ++i)
        if (window->IdentityOf(i) != failingIdentity)
            others.push_back(window->IdentityOf(i));
    ASSERT_GE(others.size(), 4u);
    const auto allInstalled = [&] {
        return std::all_of(others.begin(), others.end(), [&](const RecordIdentity& identity) {
            const int32_t at = window->IndexOfRecord(identity);
            return at >= 0 && Installed(at) && State(at) == DownloadState::Idle;
        });
    };
    EXPECT_TRUE(waitUnlessABoxHolds(allInstalled)) << "the other downloads stood still";
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr) << "the box was closed before the other downloads ended";
    // The failed download holds its record until its box is answered.
    EXPECT_NE(State(window->IndexOfRecord(failingIdentity)), DownloadState::Idle);
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(WaitForQuiet());
    EXPECT_EQ(openBox(), nullptr);
    EXPECT_FALSE(Installed(window->IndexOfRecord(failingIdentity)));
    EXPECT_TRUE(WaitUntil([&] { return window->downloadAllButton.GetButtonTitle() == u"全部下载"; }));
}

// Opening an installed program counts a use, whose save dispatches messages: a sort that runs
// there moves the program. The list then follows the opened program, not the one that came to its
// old row.
TEST_F(DownloadFaults, OpeningFollowsItsProgramWhenASortRunsInTheUseCountSave)
{
    LoadCatalogue(CatalogueText({{u"甲"}, {u"乙"}, {u"丙"}}));
    window->BuildSoftwareTable(-1, false);
    Install(u"澄枫·丙", u"澄枫·丙", u"1.0.0.0");
    window->BuildSoftwareTable(-1, false);
    ASSERT_EQ(window->programTable[2].name, u"澄枫·丙");
    TempFolder noTools;
    PathGuard path(noTools.NativeJoin("bin"));
    SetBinfmtFolderForTests(noTools.Path());
    // In the save: 乙 goes to the top (丙 with its new use second), then 甲 gains uses unsorted.
    bool sorted = false;
    PostToMainThread([&] {
        sorted = true;
        window->programTable[1].useCount = 5;
        window->SortSoftwareTable(false, -1);
        window->programTable[2].useCount = 3;
    });
    std::vector<CWString> highlighted;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (window->highlightRow >= 0)
            highlighted.push_back(window->programTable[window->highlightRow].name);
    });
    watch.start(20);
    window->OpenProgram(2, false);
    window->LaunchTimer.SetTimerInterval(0);
    SetBinfmtFolderForTests(u"");
    ASSERT_TRUE(sorted) << "the save dispatched no message";
    ASSERT_FALSE(highlighted.empty()) << "no row was located";
    for (const CWString& name : highlighted)
        EXPECT_EQ(name, u"澄枫·丙");
    EXPECT_EQ(Record(u"澄枫·丙")->useCount, 1);
}

// Return on a search result while an earlier locate still blinks: the list scrolls to the new
// row and opens it, as a Return does.
TEST_F(DownloadFaults, ALocateThatOpensTakesOverABlinkingOneAndStillOpens)
{
    LoadCatalogue(CatalogueText({{u"甲"}, {u"乙"}, {u"丙"}}));
    Install(u"澄枫·丙", u"澄枫·丙", u"1.0.0.0");
    window->BuildSoftwareTable(-1, false);
    const int32_t opened = IndexOf(u"澄枫·丙");
    TempFolder noTools;
    PathGuard path(noTools.NativeJoin("bin"));
    SetBinfmtFolderForTests(noTools.Path());
    QTimer::singleShot(0, [&] { window->LocateProgram(opened, true); });
    window->LocateProgram(IndexOf(u"澄枫·甲"), false);
    window->LaunchTimer.SetTimerInterval(0);
    SetBinfmtFolderForTests(u"");
    EXPECT_EQ(Record(u"澄枫·丙")->useCount, 1) << "the open of the later locate was dropped";
    EXPECT_EQ(window->locatingRow, -1);
}

// The exit confirmed while a locate runs (its waits dispatch messages): the locate ends with the
// window and opens nothing, neither the program asked for nor one that would follow.
TEST_F(DownloadFaults, TheExitEndsALocateUnderWayAndItOpensNothing)
{
    Install(u"澄枫·乙", u"澄枫·乙", u"1.0.0.0");
    TempFolder noTools;
    PathGuard path(noTools.NativeJoin("bin"));
    SetBinfmtFolderForTests(noTools.Path());
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "a locate that opens" : "a locate that blinks");
        ASSERT_TRUE(CreateHiddenWindow());
        LoadCatalogue(CatalogueText({{u"甲"}, {u"乙"}}));
        window->BuildSoftwareTable(-1, false);
        const int32_t located = IndexOf(u"澄枫·乙");
        const int32_t usesBefore = Record(u"澄枫·乙")->useCount;
        bool exited = false;
        PostToMainThread([&] {
            exited = true;
            window->ExitLauncher();
            // A second locate that opens, asked for right after: the running one would take it over.
            window->LocateProgram(located, true);
        });
        window->LocateProgram(located, open);
        ASSERT_TRUE(exited) << "the locate dispatched no message";
        EXPECT_FALSE(window->HasWindow());
        EXPECT_EQ(Record(u"澄枫·乙")->useCount, usesBefore) << "a program was opened after the exit";
        EXPECT_FALSE(window->LaunchTimer.IsTimerRunning());
        EXPECT_EQ(window->locatingRow, -1);
        EXPECT_EQ(window->highlightRow, -1);
    }
    SetBinfmtFolderForTests(u"");
}

// 检测更新 clicked while the start-up fetch of the catalogue runs starts no second fetch.
TEST_F(DownloadFaults, TheUpdateCheckDuringTheStartUpFetchIsRefused)
{
    TempFolder logs;
    ASSERT_TRUE(server.Start({"--programs", "3", "--rate", "4000", "--request-log", logs.NativeJoin("requests.log")}));
    AppSettings.currentSection = u"主界面";
    SetConfigText(u"配置网址", TextFromUtf8(server.Url("/box/box.rar")));
    bool clicked = false;
    std::function<void()> click = [&] {
        if (!window || Requests(logs, "/box/box.rar") == 0) {
            QTimer::singleShot(5, click);
            return;
        }
        clicked = true;
        window->OnDownloadButton(window->updateCheckButton, 0);
    };
    QTimer::singleShot(0, click);
    ASSERT_TRUE(ShowFreshWindow());
    ASSERT_TRUE(clicked) << "the click came after the start-up";
    EXPECT_EQ(Requests(logs, "/box/box.rar"), 1);
    EXPECT_EQ(window->updateCheckButton.GetButtonTitle(), u"检测更新");
}

// Once the launcher is ending, a transfer of a handle made afterwards (the banner's news timer
// firing while the exit waits for the workers) fails at once and asks the server nothing.
TEST_F(DownloadFaults, NoTransferStartsOnceTheLauncherIsEnding)
{
    TempFolder logs;
    ASSERT_TRUE(server.Start({"--programs", "3", "--request-log", logs.NativeJoin("requests.log")}));
    window->OnMainWindowClosing();
    ChengFengWangYeFangWenLei access;
    WangYeFangWenXiangYingLei response;
    TransferRequest request;
    request.address = TextFromUtf8(server.Url("/box/box.txt"));
    access.ExecuteRequest(request, response);
    ResumeTransfers();
    EXPECT_TRUE(response.aborted);
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(Requests(logs, "/box/box.txt"), 0);
}

// The tray's exit confirmed over a worker's real 下载失败 box (the worker waits for it below on
// the same stack): the box closes by itself, as its close button would close it, and the launcher
// ends with every worker joined.
TEST_F(DownloadFaults, ExitConfirmedOverAWorkersOpenFailureBoxClosesTheBox)
{
    AppName = u"澄枫·软件匣舟";
    Serve({"--programs", "3", "--fail", ArchivePath(1)});
    SetMessageBoxHandlerForTests(nullptr);
    // The modal box first (the exit's question), else any box shown (a worker's failure box
    // blocks no window).
    const auto shownBox = []() -> QMessageBox* {
        if (auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); modal != nullptr && modal->isVisible())
            return modal;
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(shown); box != nullptr && box->isVisible())
                return box;
        return nullptr;
    };
    bool exitAsked = false;
    std::optional<bool> boxOpenAfterExit;
    // The user: the exit from the tray over the failure box, OK to its question.
    QTimer user, answerer;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QMessageBox* box = shownBox();
        if (box == nullptr || exitAsked || !box->text().startsWith(QStringLiteral("下载失败")))
            return;
        exitAsked = true;
        {
            // Skipped exit handling over the box waits for the box's answer for good.
            Watchdog watchdog("the exit confirmed over a worker's open box", std::chrono::seconds(60));
            window->OnTrayIconEvent(3);
        }
        // Read as the exit returns: a closed box is hidden at once.
        boxOpenAfterExit = shownBox() != nullptr;
    });
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (QMessageBox* box = shownBox(); box != nullptr && box->text().contains(QStringLiteral("确定要退出")))
            box->button(QMessageBox::Ok)->click();
    });
    // A bound only: a box left open is closed after it, and the test fails on what it saw (a box
    // it closed; a slow machine may reach the bound with no box left, which is no failure).
    QTimer safety;
    safety.setSingleShot(true);
    bool closedBySafety = false;
    QObject::connect(&safety, &QTimer::timeout, [&] {
        while (QMessageBox* box = shownBox()) {
            closedBySafety = true;
            box->done(QMessageBox::Ok);
        }
    });
    user.start(5);
    answerer.start(5);
    safety.start(30000);
    ASSERT_TRUE(window->StartDownload(IndexAt(1)));
    ASSERT_TRUE(WaitUntil([&] { return !window->HasWindow(); }, 60000)) << "the exit never finished";
    EXPECT_TRUE(exitAsked);
    ASSERT_TRUE(boxOpenAfterExit.has_value());
    EXPECT_FALSE(*boxOpenAfterExit) << "the failure box stayed open after the exit was confirmed";
    EXPECT_FALSE(closedBySafety) << "a box stayed open until the bound";
    EXPECT_EQ(window->downloads.WorkerCount(), 0u);
    AppName.clear();
}

// A download scheduler over a small table whose downloads the test holds: each waits until the
// test lets it end, with the outcome it is given. Every event notes whether the scheduler's lock
// was free while it ran: another thread tries to take it (the caller would hold it all along).
class DownloadSchedulerRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char16_t* name : {u"澄枫·甲", u"澄枫·乙", u"澄枫·丙", u"澄枫·丁"}) {
            RuanJianXinXi record;
            record.name = name;
            table.push_back(record);
        }
        DownloadScheduler::Events events;
        events.run = [this](const DownloadScheduler::Request& request) {
            Note("run");
            std::unique_lock guard(mutex);
            ran.push_back(request.identity.name);
            changed.notify_all();
            changed.wait(guard, [&] { return outcomes.count(request.identity.name) != 0; });
            const Outcome outcome = outcomes[request.identity.name];
            guard.unlock();
            // Both are refused once the record was stopped.
            if (outcome == Outcome::Installed)
                return scheduler.BeginUnpack(request.identity);
            (void)scheduler.EndFailed(request.identity);
            return false;
        };
        events.rowChanged = [this](int32_t) { Note("row changed"); };
        events.workerEnded = [this] { Note("worker ended"); };
        events.openRequestEnded = [this] { Note("open request ended"); };
        scheduler.Bind(&table, std::move(events));
        scheduler.SetLimit(1);
    }
    void TearDown() override
    {
        {
            // Whatever still waits ends, so that the join below returns.
            std::lock_guard guard(mutex);
            for (const RuanJianXinXi& record : table)
                outcomes.emplace(record.name, Outcome::Failed);
            changed.notify_all();
        }
        scheduler.Close();
        scheduler.JoinAll();
    }

    enum class Outcome { Installed, Failed };
    static RecordIdentity Identity(const char16_t* name) { return {name, 0}; }
    void Finish(const char16_t* name, Outcome outcome)
    {
        std::lock_guard guard(mutex);
        outcomes[name] = outcome;
        changed.notify_all();
    }
    // Waits (bounded) until the download of name runs.
    bool WaitUntilRunning(const char16_t* name)
    {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(30),
                                [&] { return std::find(ran.begin(), ran.end(), name) != ran.end(); });
    }
    bool WaitForEvent(const std::string& name, int count)
    {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return events[name] >= count; });
    }
    DownloadState State(int32_t index)
    {
        std::lock_guard guard(scheduler.Lock());
        return table[index].downloadState;
    }
    // Waits (bounded) until the record at index is in state.
    bool WaitForState(int32_t index, DownloadState state)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (State(index) != state && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return State(index) == state;
    }
    void Note(const std::string& name)
    {
        bool free = false;
        std::thread probe([&] {
            // Bounded: held by the caller, the lock stays taken for as long as the probe tries.
            for (int attempt = 0; attempt < 2000 && !free; ++attempt) {
                if (scheduler.Lock().TryLock()) {
                    scheduler.Lock().Unlock();
                    free = true;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
        probe.join();
        std::lock_guard guard(mutex);
        ++events[name];
        if (!free)
            underLock.insert(name);
        changed.notify_all();
    }

    ObjectArray<RuanJianXinXi> table;
    DownloadScheduler scheduler;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<CWString, Outcome> outcomes;
    std::vector<CWString> ran;
    std::map<std::string, int> events;
    std::set<std::string> underLock;
};

// One worker takes a download to open when done, the queue behind it, and a stop: every event
// (a row changed, an open request ended, the worker ended) runs with the scheduler's lock free.
TEST_F(DownloadSchedulerRules, EventsRunOutsideTheLock)
{
    EXPECT_EQ(scheduler.Start(Identity(u"澄枫·甲"), true), DownloadScheduler::StartResult::Started);
    EXPECT_EQ(scheduler.Start(Identity(u"澄枫·乙"), false), DownloadScheduler::StartResult::Queued);
    EXPECT_EQ(scheduler.Start(Identity(u"澄枫·丙"), false), DownloadScheduler::StartResult::Queued);
    ASSERT_TRUE(WaitUntilRunning(u"澄枫·甲"));
    EXPECT_TRUE(scheduler.Stop(Identity(u"澄枫·丙")));
    Finish(u"澄枫·甲", Outcome::Installed);
    ASSERT_TRUE(WaitUntilRunning(u"澄枫·乙")) << "the queued record was not taken";
    Finish(u"澄枫·乙", Outcome::Failed);
    ASSERT_TRUE(WaitForEvent("worker ended", 1));
    scheduler.JoinAll();
    EXPECT_EQ(ran, (std::vector<CWString>{u"澄枫·甲", u"澄枫·乙"}));
    const std::vector<DownloadScheduler::EndedOpenRequest> opened = scheduler.TakeEndedOpenRequests();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].identity.name, u"澄枫·甲");
    EXPECT_TRUE(opened[0].installed);
    EXPECT_EQ(events["open request ended"], 1);
    // Three starts, the unpacking, the failure, two ends and the queued record the first end took.
    EXPECT_GE(events["row changed"], 8);
    EXPECT_EQ(underLock, std::set<std::string>{}) << "events called with the scheduler's lock held";
    for (int32_t i = 0; i < static_cast<int32_t>(table.size()); ++i)
        EXPECT_EQ(State(i), DownloadState::Idle) << i;
}

// The limit lowered below the downloads that run: three run, the limit goes down to 2 and a fourth
// waits. The first to end leaves the queue alone (two still run), the second lets it move on.
TEST_F(DownloadSchedulerRules, ALoweredLimitHoldsTheQueueUntilTheRunningFitUnderIt)
{
    scheduler.SetLimit(3);
    for (const char16_t* name : {u"澄枫·甲", u"澄枫·乙", u"澄枫·丙"})
        EXPECT_EQ(scheduler.Start(Identity(name), false), DownloadScheduler::StartResult::Started) << Utf8FromText(name);
    for (const char16_t* name : {u"澄枫·甲", u"澄枫·乙", u"澄枫·丙"})
        ASSERT_TRUE(WaitUntilRunning(name)) << Utf8FromText(name);
    scheduler.SetLimit(2);
    EXPECT_EQ(scheduler.Start(Identity(u"澄枫·丁"), false), DownloadScheduler::StartResult::Queued);
    Finish(u"澄枫·甲", Outcome::Installed);
    // Letting go of a record and taking the queue are one step: once it is idle, the queue was
    // looked at.
    ASSERT_TRUE(WaitForState(0, DownloadState::Idle));
    EXPECT_EQ(State(3), DownloadState::Queued) << "the queued record started with the limit reached";
    EXPECT_EQ(scheduler.Running(), 2);
    Finish(u"澄枫·乙", Outcome::Failed);
    ASSERT_TRUE(WaitUntilRunning(u"澄枫·丁")) << "the queued record stayed queued below the limit";
    EXPECT_EQ(State(1), DownloadState::Idle);
    EXPECT_EQ(scheduler.Running(), 2);
    Finish(u"澄枫·丙", Outcome::Installed);
    Finish(u"澄枫·丁", Outcome::Installed);
    ASSERT_TRUE(WaitForEvent("worker ended", 3));
    scheduler.JoinAll();
    EXPECT_EQ(scheduler.Running(), 0);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(State(i), DownloadState::Idle) << i;
}

// Close stops what runs and what waits, and refuses every start after it, also while its worker
// has not let go yet: nothing more runs, and the record stays idle.
TEST_F(DownloadSchedulerRules, AClosedSchedulerStartsNothing)
{
    EXPECT_EQ(scheduler.Start(Identity(u"澄枫·甲"), false), DownloadScheduler::StartResult::Started);
    EXPECT_EQ(scheduler.Start(Identity(u"澄枫·乙"), false), DownloadScheduler::StartResult::Queued);
    ASSERT_TRUE(WaitUntilRunning(u"澄枫·甲"));
    scheduler.Close();
    EXPECT_TRUE(scheduler.IsClosing());
    EXPECT_EQ(State(0), DownloadState::Stopping);
    EXPECT_EQ(State(1), DownloadState::Idle);
    EXPECT_EQ(scheduler.Start(Identity(u"澄枫·丙"), false), DownloadScheduler::StartResult::Refused);
    EXPECT_EQ(State(2), DownloadState::Idle);
    Finish(u"澄枫·甲", Outcome::Failed);
    ASSERT_TRUE(WaitForEvent("worker ended", 1));
    scheduler.JoinAll();
    for (const char16_t* name : {u"澄枫·甲", u"澄枫·乙", u"澄枫·丙"})
        EXPECT_EQ(scheduler.Start(Identity(name), false), DownloadScheduler::StartResult::Refused) << Utf8FromText(name);
    EXPECT_EQ(ran, std::vector<CWString>{u"澄枫·甲"});
    EXPECT_EQ(scheduler.WorkerCount(), 0u);
    EXPECT_EQ(scheduler.Running(), 0);
    for (int32_t i = 0; i < static_cast<int32_t>(table.size()); ++i)
        EXPECT_EQ(State(i), DownloadState::Idle) << i;
}

// An owner may leave events unset (none at all, or only the download): the downloads still run
// to their end and their records go idle; an unset event is never called (that would end the
// program from a worker).
TEST_F(DownloadSchedulerRules, EventsLeftUnsetAreNotCalled)
{
    for (const bool withRun : {false, true}) {
        ObjectArray<RuanJianXinXi> bareTable = table;
        DownloadScheduler bare;
        std::atomic<int> unpacked{0};
        DownloadScheduler::Events events;
        if (withRun)
            events.run = [&](const DownloadScheduler::Request& request) {
                const bool began = bare.BeginUnpack(request.identity);
                unpacked += began ? 1 : 0;
                return began;
            };
        bare.Bind(&bareTable, std::move(events));
        EXPECT_EQ(bare.Start(Identity(u"澄枫·甲"), true), DownloadScheduler::StartResult::Started) << withRun;
        EXPECT_NE(bare.Start(Identity(u"澄枫·乙"), false), DownloadScheduler::StartResult::Refused) << withRun;
        EXPECT_TRUE(WaitUntil([&] { return bare.IsQuiet(); }, 30000)) << withRun;
        bare.JoinAll();
        EXPECT_EQ(unpacked.load(), withRun ? 2 : 0);
        for (const RuanJianXinXi& record : bareTable)
            EXPECT_EQ(record.downloadState, DownloadState::Idle) << withRun;
        // Only the download that started at once was to open when done.
        const std::vector<DownloadScheduler::EndedOpenRequest> opened = bare.TakeEndedOpenRequests();
        ASSERT_EQ(opened.size(), 1u) << withRun;
        EXPECT_EQ(opened[0].installed, withRun);
    }
}
} // namespace
