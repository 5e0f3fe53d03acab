// The online-upgrade window against a loopback server, in a temporary program folder: sizes
// unknown, old upgrade folders, closing during the transfer, archives that cannot be written or
// unpacked, and the progress callback's sampling and stopping.
#include "app/brand_file.h"
#include "app/online_upgrade_window.h"

#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "framework/core/clock.h"
#include "framework/system/files.h"
#include "framework/system/transfer.h"
#include "framework/ui/message_box.h"
#include "tests/framework/ui/ui_wait.h"
#include "tests/support/http_server.h"
#include "tests/support/rar_writer.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;

// Archives are sent as binary data, never compressed on the way.
const HttpHeaderList kBinary{{"Content-Type", "application/octet-stream"}};

class OnlineUpgradeWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearBrandValues();
        ASSERT_TRUE(server.IsListening());
        window.programDirectory = folder.Path() + u"\\";
        SetMessageBoxHandlerForTests([this](const MessageBoxRequest& request) {
            Seen seen{request.title, request.text, window.GetControlText(), window.progressBar.GetProgressPosition()};
            messages.push_back(seen);
            return answer ? answer(request) : kIdOk;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHandlerForTests(nullptr);
        SetTickSourceForTests(nullptr);
        ClearBrandValues();
        Settle();
    }

    CWString Path(CWConstString name) const { return folder.Path() + u"/" + CWString(name); }
    std::string Read(CWConstString name) const { return std::string(ReadFileToBuffer(Path(name)).View()); }

    static std::string Archive(std::vector<RarEntry> entries)
    {
        return std::string(WriteRarArchive(entries, RarFormat::Rar5).View());
    }
    std::string NewVersion() const
    {
        return Archive({RarFile(u"澄枫·软件匣舟", "new launcher"), RarFolder(u"docs"), RarFile(u"docs/readme.txt", "new")});
    }
    // Runs the window modally on the address, with a poll every 10 ms while it is shown.
    void Run(const CWString& address, const std::function<void()>& poll = {})
    {
        window.downloadAddress = address;
        QTimer ticker;
        if (poll) {
            QObject::connect(&ticker, &QTimer::timeout, poll);
            ticker.start(10);
        }
        window.ShowFormModal();
        ticker.stop();
    }

    struct Seen {
        CWString title;
        CWString text;
        CWString caption;
        int position = 0;
    };
    TempProgramFolder folder;
    LoopbackHttpServer server;
    ChengFengZaiXianShengJiChuangKouLei window;
    std::vector<Seen> messages;
    std::function<int(const MessageBoxRequest&)> answer;
};

TEST_F(OnlineUpgradeWindowTest, UnpacksIntoAFreshUpgradeFolderWithOrWithoutAContentLength)
{
    for (const bool chunked : {true, false}) {
        ChengFengZaiXianShengJiChuangKouLei fresh;
        fresh.programDirectory = folder.Path() + u"\\";
        ASSERT_TRUE(FsWriteFileAtomic(Path(u"升级目录/stale.txt"), ByteBuffer("left over")));
        server.Serve("/new.rar", HttpReply{200, kBinary, NewVersion(), 0, chunked});
        fresh.downloadAddress = server.UrlText("/new.rar");
        fresh.ShowFormModal();

        EXPECT_EQ(fresh.resultFlag, 1) << "chunked " << chunked;
        EXPECT_TRUE(messages.empty()) << (messages.empty() ? std::string() : Utf8FromText(messages[0].text));
        EXPECT_FALSE(fresh.HasWindow());
        EXPECT_EQ(fresh.upgradeFolder, u"升级目录\\");
        EXPECT_EQ(fresh.statusText, u"下载已完成");
        EXPECT_EQ(fresh.state, 0);
        EXPECT_EQ(Read(u"升级目录/澄枫·软件匣舟"), "new launcher");
        EXPECT_EQ(Read(u"升级目录/docs/readme.txt"), "new");
        EXPECT_FALSE(FsExists(Path(u"升级目录/stale.txt")));
        EXPECT_FALSE(FsExists(Path(u"软件匣舟.rar")));
    }
}

TEST_F(OnlineUpgradeWindowTest, AnArchiveThatCannotBeWrittenFillsTheBarAndNamesItsPath)
{
    ASSERT_TRUE(FsWriteFileAtomic(Path(u"软件匣舟.rar/inside.txt"), ByteBuffer("a folder in the way")));
    server.Serve("/new.rar", HttpReply{200, kBinary, NewVersion()});
    Run(server.UrlText("/new.rar"));

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, u"软件匣舟");
    // The path as this system writes it.
    EXPECT_EQ(messages[0].text, u"已经下载成功，但是无法保存下载文件，请检查该位置是否可用：" + folder.Path() + u"/软件匣舟.rar");
    EXPECT_EQ(messages[0].caption, u"无法保存压缩包");
    EXPECT_EQ(messages[0].position, 100);
    EXPECT_EQ(window.resultFlag, 0);
    EXPECT_FALSE(window.HasWindow());
    EXPECT_EQ(Read(u"软件匣舟.rar/inside.txt"), "a folder in the way");
}

TEST_F(OnlineUpgradeWindowTest, FailuresAreToldOnceAndLeaveTheResultAtZero)
{
    struct Case {
        bool branded;
        std::string path;
        HttpReply reply;
        CWString message;
        bool archiveKept;
        bool fileInTheFolderPlace = false;
    } cases[] = {
        {false, "/missing.rar", HttpReply{404, {}, "not here"}, u"下载失败，请检查网络是否畅通，再重试下载！", false},
        // An archive of no use goes in either build; a good one that could not be written out
        // stays in an unbranded build for unpacking by hand.
        {false, "/broken.rar", HttpReply{200, kBinary, "this is no archive"}, UnpackFailureText(true, true), false},
        {true, "/broken.rar", HttpReply{200, kBinary, "this is no archive"}, UnpackFailureText(true, true), false},
        {false, "/blocked.rar", HttpReply{200, kBinary, NewVersion()}, UnpackFailureText(false, false), true, true},
        {true, "/blocked.rar", HttpReply{200, kBinary, NewVersion()}, UnpackFailureText(false, true), false, true},
        {false, "", HttpReply{}, u"异常：没有下载地址！", false},
    };
    for (Case& c : cases) {
        ChengFengZaiXianShengJiChuangKouLei fresh;
        fresh.programDirectory = folder.Path() + u"\\";
        BrandName = c.branded ? u"某牌" : u"";
        messages.clear();
        (void)FsDeleteFile(Path(u"软件匣舟.rar"));
        (void)FsDeleteTree(Path(u"升级目录"));
        if (c.fileInTheFolderPlace) {
            ASSERT_TRUE(FsWriteFileAtomic(Path(u"升级目录"), ByteBuffer("a file in the way")));
        }
        if (!c.path.empty())
            server.Serve(c.path, c.reply);
        fresh.downloadAddress = c.path.empty() ? CWString() : server.UrlText(c.path);
        fresh.ShowFormModal();
        ASSERT_EQ(messages.size(), 1u) << c.path;
        EXPECT_EQ(messages[0].text, c.message);
        EXPECT_EQ(messages[0].title, u"软件匣舟");
        EXPECT_EQ(fresh.resultFlag, 0);
        EXPECT_FALSE(fresh.HasWindow());
        EXPECT_EQ(FsExists(Path(u"软件匣舟.rar")), c.archiveKept) << c.path << " branded " << c.branded;
    }
    EXPECT_NE(UnpackFailureText(false, false).find(u"你也可以手动去匣舟目录下找到本软件压缩包"), CWString::npos);
    EXPECT_EQ(UnpackFailureText(false, true).find(u"你也可以手动去匣舟目录下找到本软件压缩包"), CWString::npos);
}

// The transfer stalls half-way (the server holds the body), so the window shows its progress
// and the close question arrives during the transfer.
class UpgradeWindowClosingTest : public OnlineUpgradeWindowTest {
protected:
    void SetUp() override
    {
        OnlineUpgradeWindowTest::SetUp();
        const ByteBuffer big = PatternBytes(0, 300000);
        server.Serve("/new.rar", HttpReply{200, kBinary, Archive({RarFile(u"澄枫·软件匣舟", big.View())})});
        server.HoldBodiesAfter(100000);
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [this] {
            released = true;
            server.ReleaseBodies();
        });
        answer = [this](const MessageBoxRequest& request) {
            if (request.text == u"当前正在升级中，确定退出升级吗？")
                ++questions;
            return closeAnswer;
        };
    }
    // True once the caption shows bytes received (the first sample comes after a second).
    bool ShowsProgress() const { return window.HasWindow() && window.GetControlText().find(u" > ") != CWString::npos; }

    int closeAnswer = kIdOk;
    int questions = 0;
    bool closeAsked = false;
    bool released = false;
    QTimer safety;
};

TEST_F(UpgradeWindowClosingTest, ConfirmingStopsAStalledTransferWithoutAFailureMessage)
{
    bool shot = false;
    Run(server.UrlText("/new.rar"), [&] {
        if (!closeAsked && ShowsProgress()) {
            // Screenshot of the window mid-transfer.
            shot = SaveScreenshot(window.Widget()->grab().toImage(), "online_upgrade_window.png");
            const std::string caption = Utf8FromText(window.GetControlText()); // the window system has it within a frame
            EXPECT_NE(caption.find(" KB > 97.66 KB (每秒"), std::string::npos) << caption;
            EXPECT_GT(window.progressBar.GetProgressPosition(), 0);
            EXPECT_LT(window.progressBar.GetProgressPosition(), 100);
            closeAsked = true;
            EXPECT_TRUE(window.CloseForm());
            // Nothing lets the body go on before the transfer was stopped; only a bound.
            safety.start(30000);
        }
    });
    EXPECT_TRUE(shot);
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(released) << "the closed window did not stop the stalled transfer";
    EXPECT_EQ(messages.size(), 1u) << "only the question, no download-failure message";
    EXPECT_EQ(window.closing, 1);
    EXPECT_EQ(window.resultFlag, 0);
    EXPECT_FALSE(FsExists(Path(u"升级目录")));
    EXPECT_FALSE(FsExists(Path(u"软件匣舟.rar")));
}

// The launcher's end (the tray's exit, with this window open) ends its transfers: the window
// closes without a failure message, as a window the user closed.
TEST_F(UpgradeWindowClosingTest, TheLaunchersEndDuringTheTransferClosesTheWindowWithoutAFailureMessage)
{
    struct TransfersBack {
        ~TransfersBack() { ResumeTransfers(); }
    } transfersBack;
    bool ended = false;
    Run(server.UrlText("/new.rar"), [&] {
        if (!ended && ShowsProgress()) {
            ended = true;
            EndTransfers();
            safety.start(30000);
        }
    });
    EXPECT_TRUE(ended);
    EXPECT_FALSE(window.HasWindow());
    EXPECT_FALSE(released) << "the end of the transfers did not stop the stalled transfer";
    EXPECT_TRUE(messages.empty()) << "a box after the launcher's end: " << Utf8FromText(messages.empty() ? CWString() : messages[0].text);
    EXPECT_EQ(window.closing, 1);
    EXPECT_EQ(window.resultFlag, 0);
    EXPECT_FALSE(FsExists(Path(u"升级目录")));
    EXPECT_FALSE(FsExists(Path(u"软件匣舟.rar")));
}

TEST_F(UpgradeWindowClosingTest, CancellingTheQuestionLetsTheDownloadFinish)
{
    closeAnswer = kIdCancel;
    Run(server.UrlText("/new.rar"), [&] {
        if (!closeAsked && ShowsProgress()) {
            closeAsked = true;
            EXPECT_FALSE(window.CloseForm());
            EXPECT_TRUE(window.HasWindow());
            server.ReleaseBodies();
        }
    });
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(window.closing, 0);
    EXPECT_EQ(window.resultFlag, 1);
    EXPECT_EQ(ReadFileToBuffer(Path(u"升级目录/澄枫·软件匣舟")), PatternBytes(0, 300000));
}

TEST_F(OnlineUpgradeWindowTest, ClosingBeforeTheTimerFiredAsksNothing)
{
    window.downloadAddress = server.UrlText("/new.rar");
    ASSERT_TRUE(window.CreateFormWindow());
    EXPECT_EQ(window.progressBar.GetControlId(), 101);
    EXPECT_EQ(window.timer.GetControlId(), 102);
    EXPECT_TRUE(window.CloseForm());
    EXPECT_TRUE(messages.empty());
    Settle();
    EXPECT_EQ(server.RequestCount(), 0);
}

// The callback's sampling, with the clock in the test's hands.
TEST_F(OnlineUpgradeWindowTest, ProgressFollowsTheBytesAndTheStallsAndAClosedWindowStopsAStall)
{
    uint64_t now = 50000;
    SetTickSourceForTests([&] { return now; });
    window.state = 2;
    window.tickSample = static_cast<int64_t>(now);
    auto report = [&](int64_t totalBytes, int64_t doneBytes) {
        return ChengFengZaiXianShengJiChuangKouLei::OnUpgradeProgress(&window, totalBytes, doneBytes, 0, 0);
    };

    EXPECT_EQ(report(0, 0), 0);
    EXPECT_EQ(report(0, 2048), 0); // within the first second: counted, not shown
    EXPECT_EQ(window.total, 2048);
    EXPECT_TRUE(window.statusText.empty());
    now += 2000;
    EXPECT_EQ(report(0, 4096), 0);
    EXPECT_EQ(window.total, 4096);
    EXPECT_EQ(window.percent, 100);
    EXPECT_EQ(window.statusText, u"4 KB > 4 KB (每秒2 KB)");
    // Seconds without a byte: the speed falls to 0 instead of standing at the last figure, and
    // the next bytes are measured from there, not from the last second that brought bytes.
    now += 5000;
    EXPECT_EQ(report(0, 4096), 0);
    EXPECT_EQ(window.statusText, u"4 KB > 4 KB (每秒" + FormatByteSize(0) + u")");
    now += 500;
    EXPECT_EQ(report(0, 6144), 0); // within the second after that sample: not shown yet
    EXPECT_EQ(window.statusText, u"4 KB > 4 KB (每秒" + FormatByteSize(0) + u")");
    now += 500;
    EXPECT_EQ(report(0, 6144), 0);
    EXPECT_EQ(window.statusText, u"6 KB > 6 KB (每秒2 KB)");

    // Confirmed closing sets the state to 0: the next call stops the transfer, bytes or not.
    window.state = 0;
    EXPECT_EQ(report(10000, 4096), 1);
    EXPECT_EQ(report(0, 0), 1);
}

} // namespace
