// The banner's news against a loopback file storage: the tip forms, the picture and what is
// refused as one, the timer that starts the fetch, a branded build, a main window that closes
// while a request runs; and the launcher's exit during the banner's waits (a news request to a
// file storage that never answers, the open explanation).
#include "banner_test_form.h"
#include "main_window_fixture.h"

#include "app/maker_hosts.h"
#include "app/banner_news.h"
#include "dialogs/input_box.h"
#include "framework/system/files.h"
#include "framework/ui/notice_window.h"
#include "framework/core/qt_text.h"
#include "framework/ui/resources.h"
#include "tests/framework/system/held_reply.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_folder.h"

#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <thread>

using namespace std::chrono_literals;

namespace {
constexpr char16_t kBuiltTip[] = u"最新推荐包括官方新出软件、升级记录等信息。";

std::string SquareSvg(const std::string& fill, const std::string& inner = "")
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\" viewBox=\"0 0 20 20\">"
           "<rect width=\"20\" height=\"20\" fill=\"" + fill + "\"/>" + inner + "</svg>";
}

HttpReply Ok(std::string body, const char* type = "text/plain; charset=utf-8")
{
    return HttpReply{200, {{"Content-Type", type}}, std::move(body)};
}

class BannerNewsTest : public BannerTest {
protected:
    void SetUp() override
    {
        BannerTest::SetUp();
        ASSERT_TRUE(server.IsListening());
        ::setenv(kFilesHostVariable, ("127.0.0.1:" + std::to_string(server.Port())).c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv(kFilesHostVariable);
        BannerTest::TearDown();
    }

    // A shown form whose banner fetches only when told to.
    std::unique_ptr<BannerHostForm> ShowForm()
    {
        auto form = std::make_unique<BannerHostForm>();
        form->banner.newsDelaySeconds = 0;
        EXPECT_TRUE(ShowBannerForm(*form));
        form->banner.logoTimer.SetTimerInterval(0);
        return form;
    }

    LoopbackHttpServer server;
};

TEST(BannerNewsHost, TheFileStorageHostComesFromTheEnvironmentWhenSet)
{
    ::unsetenv(kFilesHostVariable);
    EXPECT_EQ(FilesHost(), kMakerFilesHost);
    ::setenv(kFilesHostVariable, "", 1);
    EXPECT_EQ(FilesHost(), kMakerFilesHost);
    ::setenv(kFilesHostVariable, "127.0.0.1:8123", 1);
    EXPECT_EQ(FilesHost(), u"127.0.0.1:8123");
    ::unsetenv(kFilesHostVariable);
}

TEST(BannerNewsPicture, OnlyClosedSvgTextUpToOneMegabyteIsACandidate)
{
    const std::string big = SquareSvg("red", "<!--" + std::string(kLargestNewsPicture, 'x') + "-->");
    const std::pair<std::string, bool> cases[] = {
        {SquareSvg("red"), true},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"4\" height=\"4\"/></SVG>", true},
        {"<html><body>404 Not Found</body></html>", false},
        {"", false},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\">", false},
        {big, false},
        {big.substr(0, kLargestNewsPicture - 6) + "</svg>", true},
    };
    for (const auto& [text, candidate] : cases)
        EXPECT_EQ(IsNewsPictureCandidate(ByteBuffer(text)), candidate) << text.substr(0, 60);
}

// ---- Against the loopback file storage

TEST_F(BannerNewsTest, TheTipFormsReplaceExtendOrLeaveTheTips)
{
    struct Case {
        const char* name;
        std::optional<std::string> served; // nothing: the file is missing
        CWString expected;
    } cases[] = {
        {"two asterisks and a text", "**新软件上架", u"新软件上架"},
        {"one asterisk and a text", "*新软件上架", CWString(kBuiltTip) + u"新软件上架"},
        {"two asterisks alone", "**", u""},
        {"lines stay part of the tip", "**第一行\r\n第二行", u"第一行\r\n第二行"},
        {"a lone asterisk", "*", kBuiltTip},
        {"empty", "", kBuiltTip},
        {"no mark", "新软件上架*", kBuiltTip},
        {"missing file", std::nullopt, kBuiltTip},
    };
    for (const Case& c : cases) {
        if (c.served)
            server.Serve("/NewsInfo/icon.txt", Ok(*c.served));
        else
            server.Serve("/NewsInfo/icon.txt", HttpReply{404, {{"Content-Type", "text/html"}}, "<html>Not Found</html>"});
        const auto form = ShowForm();
        ChengFengPinPaiHengFuLei1& b = form->banner;
        b.FetchNewsIcon();
        EXPECT_EQ(b.newsButton.GetButtonToolTip(), c.expected) << c.name;
        EXPECT_EQ(b.newsLink.GetControlTip(), c.expected) << c.name;
        EXPECT_EQ(b.newsLink.Widget()->toolTip(), ToQString(c.expected)) << c.name;
    }
    // Each case asked for the tip once; each request is a plain GET.
    ASSERT_EQ(server.RequestCount("/NewsInfo/icon.txt"), static_cast<int>(std::size(cases)));
    for (const HttpRequestRecord& request : server.Requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_TRUE(request.Header("Referer").empty()) << "no Referer header";
        EXPECT_TRUE(request.body.empty());
    }
}

TEST_F(BannerNewsTest, ThePictureIsTakenOnlyFromARenderableSvgAndLoadsNothingFromOutside)
{
    TempFolder folder;
    const CWString redPng = folder.Join(u"red.png");
    ASSERT_TRUE(FsWriteFileAtomic(redPng, WeiTuDuiXiangLei::Filled(20, 20, 0x0000FF).ToPngBytes()));
    const std::string outside = "<image href=\"file://" + ToQString(redPng).toStdString()
                                + "\" x=\"0\" y=\"0\" width=\"20\" height=\"20\"/>";
    struct Case {
        const char* name;
        HttpReply reply;
        bool taken;
    } cases[] = {
        {"an SVG", Ok(SquareSvg("#0000FF"), "image/svg+xml"), true},
        {"closing tag in capitals",
         Ok("<s:svg xmlns:s=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\"><s:rect width=\"20\" height=\"20\" "
            "fill=\"#0000FF\"/><s:desc><![CDATA[</SVG>]]></s:desc></s:svg>"),
         true},
        {"an error page", HttpReply{404, {{"Content-Type", "text/html"}}, "<html><body>404 Not Found</body></html>"}, false},
        {"a page with an SVG inside", Ok("<html><body>" + SquareSvg("#0000FF") + "</body></html>", "text/html"), false},
        {"larger than 1 MB", Ok(SquareSvg("#0000FF", "<!--" + std::string(kLargestNewsPicture, 'x') + "-->")), false},
        {"nothing", HttpReply{404, {}, ""}, false},
        {"an outside picture", Ok(SquareSvg("#0000FF", outside), "image/svg+xml"), true},
    };
    for (const Case& c : cases) {
        server.Serve("/NewsInfo/icon.svg", c.reply);
        server.Serve("/NewsInfo/icon.txt", Ok("**tip"));
        const int textRequests = server.RequestCount("/NewsInfo/icon.txt");
        const auto form = ShowForm();
        ChengFengAnNiu1& button = form->banner.newsButton;
        const WeiTuDuiXiangLei builtIn = button.pictures[kButtonNormal];
        ASSERT_FALSE(builtIn.IsEmpty());
        form->banner.FetchNewsIcon();
        const WeiTuDuiXiangLei& now = button.pictures[kButtonNormal];
        EXPECT_EQ(server.RequestCount("/NewsInfo/icon.txt"), textRequests + 1) << "the tip is fetched anyway: " << c.name;
        EXPECT_EQ(button.GetButtonToolTip(), u"tip") << c.name;
        if (!c.taken) {
            EXPECT_TRUE(now.EqualsObject(builtIn)) << c.name;
            EXPECT_EQ(button.svgSources[kButtonNormal], LoadResourceBytes(kNewsPictureResource)) << c.name;
            continue;
        }
        EXPECT_EQ(button.svgSources[kButtonNormal], ByteBuffer(c.reply.body)) << c.name;
        EXPECT_EQ(now.GetWidth(), 55) << c.name;
        // Red would come from the outside picture only.
        EXPECT_EQ(now.GetPixelArgb(27, 27), 0xFF0000FFu) << c.name;
        EXPECT_TRUE(button.pictures[kButtonHover].IsEmpty()) << "the hover picture is derived again: " << c.name;
    }
}

TEST_F(BannerNewsTest, TheTimerFetchesOnceAfterTheDelay)
{
    server.Serve("/NewsInfo/icon.svg", Ok(SquareSvg("#0000FF"), "image/svg+xml"));
    server.Serve("/NewsInfo/icon.txt", Ok("**一次"));
    BannerHostForm form;
    form.banner.newsDelaySeconds = 1;
    ASSERT_TRUE(ShowBannerForm(form));
    ASSERT_TRUE(WaitUntil([&] { return form.banner.newsButton.GetButtonToolTip() == u"一次"; }));
    EXPECT_FALSE(form.banner.newsTimer.IsTimerRunning()) << "stopped by the fetch";
    EXPECT_EQ(form.banner.newsTimer.GetTimerInterval(), 0);
    EXPECT_EQ(server.RequestCount("/NewsInfo/icon.svg"), 1);
    EXPECT_EQ(server.RequestCount("/NewsInfo/icon.txt"), 1);
}

TEST_F(BannerNewsTest, ABrandedBuildFetchesTooAndUpdatesTheHiddenButton)
{
    BrandName = u"青松";
    BrandContactNumber = u"123456789";
    server.Serve("/NewsInfo/icon.txt", Ok("*。"));
    const auto form = ShowForm();
    ASSERT_FALSE(form->banner.newsButton.IsControlVisible());
    form->banner.FetchNewsIcon();
    EXPECT_EQ(form->banner.newsButton.GetButtonToolTip(), CWString(kBuiltTip) + u"。");
    EXPECT_EQ(form->banner.newsLink.GetControlTip(), CWString(kBuiltTip) + u"。");
}

TEST_F(BannerNewsTest, AMainWindowClosedDuringTheRequestIsNotTouchedAfterIt)
{
    for (const bool deleteObjects : {true, false}) {
        std::unique_ptr<BannerHostForm> form = ShowForm();
        std::atomic<bool> closed = false;
        // The window closes while the picture request waits: the banner's fetch dispatches
        // messages then, and the reply goes out only once the form is gone.
        server.Serve("/NewsInfo/icon.svg", [&](const HttpRequestRecord&) {
            PostToMainThread([&] {
                if (deleteObjects)
                    form.reset();
                else
                    form->DestroyFormWindow();
                closed = true;
            });
            // Bounded (a minute), should the close never come.
            for (int i = 0; i < 12000 && !closed; ++i)
                std::this_thread::sleep_for(5ms);
            return Ok(SquareSvg("#0000FF"), "image/svg+xml");
        });
        server.Serve("/NewsInfo/icon.txt", Ok("**tip"));
        const int textRequests = server.RequestCount("/NewsInfo/icon.txt");
        ChengFengPinPaiHengFuLei1& banner = form->banner;
        banner.FetchNewsIcon();
        EXPECT_TRUE(closed);
        EXPECT_EQ(server.RequestCount("/NewsInfo/icon.txt"), textRequests) << "the fetch stopped after the closing";
        if (!deleteObjects) {
            EXPECT_EQ(form->banner.newsButton.GetButtonToolTip(), kBuiltTip);
            EXPECT_EQ(form->banner.newsButton.svgSources[kButtonNormal], LoadResourceBytes(kNewsPictureResource));
        }
        form.reset();
        Settle();
    }
}

// ---- The launcher's exit during the banner's waits

// The two ways the launcher ends: the tray's exit (confirmed) and the close box.
const struct {
    const char* name;
    void (*run)(ZhuChuangKouLei&);
} kExitPaths[] = {
    {"the tray's exit", [](ZhuChuangKouLei& window) { window.OnTrayIconEvent(3); }},
    {"the close box", [](ZhuChuangKouLei& window) { window.CloseForm(); }},
};

class LauncherExitTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.IsListening());
        ::setenv(kFilesHostVariable, ("127.0.0.1:" + std::to_string(server.Port())).c_str(), 1);
        ProgramFolderTest::SetUp();
        AppName = u"澄枫·软件匣舟";
    }
    void TearDown() override
    {
        AppName.clear();
        ProgramFolderTest::TearDown();
        ::unsetenv(kFilesHostVariable);
    }

    LoopbackHttpServer server;
};

// The exit runs while the picture request waits on a file storage that never answers (the wait
// dispatches it): the request is cut off at once, no second attempt or tip request follows, and
// the fetch returns, so nothing keeps the event loop from ending.
TEST_F(LauncherExitTest, TheExitEndsTheNewsRequestAndTheFetchReturns)
{
    for (const auto& path : kExitPaths) {
        SCOPED_TRACE(path.name);
        ASSERT_TRUE(CreateHiddenWindow());
        HeldReply never(Ok(SquareSvg("#0000FF"), "image/svg+xml"));
        server.Serve("/NewsInfo/icon.svg", never.Handler([&] { PostToMainThread([&] { path.run(*window); }); }));
        server.Serve("/NewsInfo/icon.txt", Ok("**tip"));
        const int requests = server.RequestCount();
        window->banner.FetchNewsIcon();
        EXPECT_FALSE(never.Answered()) << "the request was cut off, not answered";
        EXPECT_FALSE(window->HasWindow());
        EXPECT_EQ(server.RequestCount(), requests + 1);
    }
}

// The exit runs while the explanation (the input box) is open (the box's wait dispatches it):
// the box closes with the window and its wait returns. Only a fault leaves the box open; a
// watchdog then closes it after a long bound, so the test fails instead of hanging.
TEST_F(LauncherExitTest, TheExitClosesTheExplanationAndEndsItsWait)
{
    for (const auto& path : kExitPaths) {
        SCOPED_TRACE(path.name);
        ASSERT_TRUE(CreateHiddenWindow());
        bool openAtTheExit = false;
        QTimer::singleShot(0, [&] {
            openAtTheExit = AppInputBox.HasWindow();
            path.run(*window);
        });
        ExplanationWatchdog watchdog(20000);
        window->banner.OnBannerLinkPressed(window->banner.explanationLink);
        EXPECT_TRUE(openAtTheExit);
        EXPECT_FALSE(watchdog.closedIt) << "the box outlived the exit";
        EXPECT_FALSE(AppInputBox.HasWindow());
        EXPECT_FALSE(window->HasWindow());
    }
}

} // namespace
