// Title hints, address schemes, waiting while events flow, opening targets, key state and
// processes.
#include "commandset/random_seeding.h"
#include "commandset/window_commands.h"
#include "framework/ui/clipboard.h"
#include "framework/core/clock.h"
#include "framework/ui/input_state.h"
#include "framework/ui/message_box.h"
#include "framework/ui/notice_window.h"
#include "framework/system/shell.h"
#include "framework/ui/window_timer.h"
#include "tests/framework/ui/ui_wait.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
// While an object of this type lives, every message box request is recorded in shown and answered
// with OK instead of being displayed; the destructor removes the handler.
class MessageBoxes {
public:
    MessageBoxes()
    {
        SetMessageBoxHandlerForTests([this](const MessageBoxRequest& request) {
            shown.push_back(request);
            return kIdOk;
        });
    }
    ~MessageBoxes() { SetMessageBoxHandlerForTests(nullptr); }
    std::vector<MessageBoxRequest> shown;
};

class TitleHintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cases call SetTitleHint repeatedly, yet each title is built on T rather than on the
        // previous hint, so the base title is saved once; clearing it makes each test read the
        // window's title again.
        SavedMainWindowTitle.clear();
        form.SetControlText(u"T");
        ASSERT_TRUE(form.CreateFormWindow());
        // SetTitleHint writes to whichever form this pointer names.
        MainWindowPointer = &form;
    }
    void TearDown() override
    {
        // Reset before the form member is destroyed, so no later test finds a pointer to a freed
        // window.
        MainWindowPointer = nullptr;
        SavedMainWindowTitle.clear();
    }
    WindowForm form;
};

TEST_F(TitleHintTest, HintFollowsTheSavedTitleWithAnOptionalWait)
{
    // The wait text goes in verbatim when it is kept (" 4s" keeps its space and its suffix), while
    // empty, zero, negative and non-numeric texts drop the wait part entirely.
    struct Case {
        const char16_t* wait;
        const char16_t* title;
    } cases[] = {
        {u"3", u"T - 等待 3 秒后，H"}, {u"2.5", u"T - 等待 2.5 秒后，H"}, {u"", u"T - H"},
        {u"0", u"T - H"},            {u"-1", u"T - H"},               {u"abc", u"T - H"},
        {u" 4s", u"T - 等待  4s 秒后，H"},
    };
    for (const Case& c : cases) {
        SetTitleHint(u"H", c.wait);
        EXPECT_EQ(form.GetControlText(), c.title) << Utf8FromText(c.wait);
    }
    // An empty hint puts back the bare saved title.
    SetTitleHint(u"", u"");
    EXPECT_EQ(form.GetControlText(), u"T");
}

TEST_F(TitleHintTest, EmptyTitleStaysEmptyAndIsReadAgain)
{
    form.SetControlText(u"");
    SetTitleHint(u"", u"");
    EXPECT_EQ(form.GetControlText(), u"");
    SetTitleHint(u"H", u"");
    // Even with an empty title the hint is joined with " - ".
    EXPECT_EQ(form.GetControlText(), u" - H");
}

TEST_F(TitleHintTest, ADestroyedMainWindowFallsBackToTheMessageBox)
{
    MessageBoxes boxes;
    // Destroying the window clears MainWindowPointer, as the next line checks, so SetTitleHint can
    // only report through an ownerless information box.
    form.DestroyFormWindow();
    EXPECT_FALSE(MainWindowPointer);
    SetTitleHint(u"late", u"");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"还没有设置主窗口指针，无法设置标题提示");
    EXPECT_EQ(boxes.shown[0].title, u"信息:");
    EXPECT_EQ(boxes.shown[0].flags, kMbIconInformation);
    EXPECT_FALSE(boxes.shown[0].hasOwner);
}

TEST(AddressSchemeTest, CompletesSchemesAsTold)
{
    struct Case {
        const char16_t* address;
        const char16_t* result;
        const char16_t* callerAfter;
    } cases[] = {
        {u"//a/b", u"https://a/b", u"https://a/b"}, {u"Http", u"Http", u"Http"},
        {u"", u"http://", u""},                       {u"a.b/c", u"http://a.b/c", u"a.b/c"},
        {u"ftp://x", u"http://ftp://x", u"ftp://x"},  {u"HTTPS://x", u"HTTPS://x", u"HTTPS://x"},
    };
    for (const Case& c : cases) {
        CWString address = c.address;
        EXPECT_EQ(EnsureHttpScheme(address), c.result) << Utf8FromText(c.address);
        EXPECT_EQ(address, c.callerAfter);
    }
    // Only a leading double slash is completed: a single slash, an empty text and a full address
    // come back unchanged.
    EXPECT_EQ(CompleteSchemeRelativeUrl(u"/a"), u"/a");
    EXPECT_EQ(CompleteSchemeRelativeUrl(u""), u"");
    EXPECT_EQ(CompleteSchemeRelativeUrl(u"http://a"), u"http://a");
}

// The timer is a child control, so its ticks arrive through the form's event loop, which is what a
// pumping wait must keep running.
class TimerHost : public Object<TimerHost, WindowForm> {
public:
    static constexpr char kClassName[] = "TimerHost";
    timer1 timer;

protected:
    void CreateChildren() override { AddChildControl(timer, 0, 0, 21, 21); }
};

TEST(WaitPumpingMessagesTest, ReturnsOnItsFlagAndRunsTimersMeanwhile)
{
    TimerHost host;
    ASSERT_TRUE(host.CreateFormWindow());
    LuoJiXingLei stop;
    int ticks = 0;
    // The handler raises the stop flag on the third tick.
    host.timer.TimerElapsed.Bind([&](timer1&) -> int64_t {
        if (++ticks == 3)
            stop.Set(true);
        return 0;
    });
    host.timer.SetTimerInterval(5);
    // The 60 s time-out is far beyond the 15 ms of three ticks, so the call can only end through
    // the flag.
    WaitPumpingMessages(stop, 60000);
    // The timer goes on ticking every 5 ms: a wait that passed the flag by would have run more
    // ticks (thousands, had it waited for its time-out), however slow the machine.
    EXPECT_EQ(ticks, 3);
}

TEST(WaitPumpingMessagesTest, TimeOutsAndARaisedFlagReturnAtOnce)
{
    uint64_t now = 1000;
    // Each look at the replaced clock adds 4 ticks, so elapsed ticks count clock reads: a limit of
    // 8 allows the starting read and one more.
    SetTickSourceForTests([&] { return now += 4; });
    // A time-out of 0 or less neither waits nor dispatches: the posted call stays pending.
    int posted = 0;
    // This call runs only if a wait dispatches pending work, which makes it a probe for
    // dispatching.
    PostToMainThread([&] { ++posted; });
    for (const int64_t timeout : {int64_t(0), int64_t(-5)}) {
        const uint64_t before = now;
        WaitPumpingMessages(timeout);
        EXPECT_LE(now - before, 8u) << timeout << ": the start and one look at the clock, no sleeping pass";
        EXPECT_EQ(posted, 0) << timeout;
    }
    const uint64_t before = now;
    // A flag that is already raised returns at once, and the posted call stays pending.
    WaitPumpingMessages(LuoJiXingLei(true), 100000);
    EXPECT_LE(now - before, 8u); // the start and one look at the clock, no sleeping pass
    EXPECT_EQ(posted, 0);
    // At 4 ticks per read, 40 ticks take about ten reads, and this wait does dispatch the posted
    // call.
    WaitPumpingMessages(40); // the full time-out passes on the replaced clock, dispatching
    EXPECT_GE(now - before, 40u);
    EXPECT_EQ(posted, 1);
    SetTickSourceForTests(nullptr);
}

class OpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shell requests are recorded and answered with answer instead of reaching the system.
        SetShellHandlerForTests([this](const ShellRequest& request) {
            requests.push_back(request);
            return answer;
        });
    }
    void TearDown() override { SetShellHandlerForTests(nullptr); }
    std::vector<ShellRequest> requests;
    bool answer = true;
    // Members are built in declaration order, so message boxes are captured from before SetUp
    // until after TearDown.
    MessageBoxes boxes;
};

TEST_F(OpenTest, WebAddressesOpenAndReportTrueAndTheSearchHostLosesWww)
{
    CWString target = u"https://www.search.example.com/s?q=1 and https://www.search.example.com/x";
    // Web addresses report true whatever the shell answers.
    answer = false; // even when no browser opens it
    EXPECT_TRUE(OpenUrlInBrowser(target, u""));
    EXPECT_EQ(target, u"https://search.example.com/s?q=1 and https://search.example.com/x");
    CWString other = u"http://www.other.example/";
    EXPECT_TRUE(OpenUrlInBrowser(other, u""));
    EXPECT_EQ(other, u"http://www.other.example/");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(OpenTest, OtherSchemesAndFailuresGoToTheClipboardWithAMessage)
{
    // An ftp address and a missing file both fail the same way: the text goes to the clipboard and
    // one box names it; neither makes a shell request, as the final check confirms.
    for (const char16_t* text : {u"ftp://files.example/a", u"/no/such/file.exe"}) {
        CWString target = text;
        boxes.shown.clear();
        EXPECT_FALSE(OpenUrlInBrowser(target, u""));
        EXPECT_EQ(GetClipboardText(), text);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"打开失败：" + CWString(text) + u"\r\n\r\n已将该地址复制，请手动到我的电脑粘贴打开！");
    }
    EXPECT_TRUE(requests.empty());
}

TEST_F(OpenTest, FilesOpenWithoutAShell)
{
    CWString target = u"/tmp";
    // A second argument that reads like a shell command still yields exactly one request, of kind
    // OpenDocument.
    EXPECT_TRUE(OpenUrlInBrowser(target, u"; rm -rf /"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ShellRequest::Kind::OpenDocument);
}

TEST(KeyAndProcessTest, KeyStateComesThroughTheSeam)
{
    // The first member, left null here, is the cursor source; the second reports only key 17 as
    // down.
    SetInputStateForTests({nullptr, [](int key) { return key == 17; }});
    EXPECT_TRUE(IsKeyDown(17));
    EXPECT_FALSE(IsKeyDown(16));
    // An empty state gives the real input back.
    SetInputStateForTests({});
}

TEST(KeyAndProcessTest, FindsAProcessByItsExecutableNameWithoutCase)
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    ASSERT_GT(length, 0);
    const std::string own(path, static_cast<size_t>(length));
    const CWString name = TextFromUtf8(own.substr(own.find_last_of('/') + 1));
    // The own executable's name, read from /proc/self/exe and searched in upper case, tests the
    // search without regard to case.
    const int32_t found = FindProcessIdByName(AsciiUpperText(name));
    ASSERT_NE(found, 0);
    const std::string exe = "/proc/" + std::to_string(found) + "/exe";
    const ssize_t foundLength = ::readlink(exe.c_str(), path, sizeof(path) - 1);
    ASSERT_GT(foundLength, 0);
    // Another program of the same name (another checkout's tests) may be the one found, from a
    // folder of its own: only the file names compare.
    const std::string foundPath(path, static_cast<size_t>(foundLength));
    EXPECT_EQ(TextFromUtf8(foundPath.substr(foundPath.find_last_of('/') + 1)), name);
    // A name with a folder part matches nothing, since only bare file names are compared.
    EXPECT_EQ(FindProcessIdByName(u"/proc/" + name), 0);
    EXPECT_EQ(FindProcessIdByName(u"no-such-program-here.exe"), 0);
}

TEST(KeyAndProcessTest, SeedingSetsTheFlag)
{
    // Cleared first so that only this call can have set the flag.
    RandomSeeded = 0;
    SeedRandomForThread();
    EXPECT_EQ(RandomSeeded.load(), 1);
}
} // namespace
