// The WebView2 check's decisions with a stand-in probe, a loopback file storage and a private
// installer folder; the real setup of this system (the probe answers "present").
#include "app/brand_file.h"
#include "app/webview2_check.h"

#include "commandset/path_commands.h"
#include "framework/ui/clipboard.h"
#include "framework/system/files.h"
#include "framework/ui/message_box.h"
#include "framework/system/shell.h"
#include "tests/framework/ui/ui_wait.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

// These are the two questions the check may show: the first when an installer file is ready to
// run, the second when only the download page can be offered.
constexpr char16_t kInstallerQuestion[] = u"本机缺少Edge运行时组件，已经下载好安装包，立刻安装？\r\n安装后才能使用软件的浏览器功能！";
constexpr char16_t kPageQuestion[] = u"本机缺少Edge运行时组件，是否弹出下载，再手动安装？\r\n安装后才能使用软件的浏览器功能！";

// symlink_status reads the bits of the path itself, so a symbolic link reports its own bits rather
// than those of the folder it points to.
std::filesystem::perms Permissions(CWConstString path)
{
    return std::filesystem::symlink_status(NativePath(path)).permissions() & std::filesystem::perms::mask;
}

class WebView2CheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The checked flag and brand values are shared by the whole process. They are cleared so
        // an earlier test can neither skip the probe nor change the page address.
        webView2Checked = false;
        ClearBrandValues();
        ASSERT_TRUE(server.IsListening());
        // The private folder is made before every test; tests that need it absent delete it
        // themselves.
        ASSERT_TRUE(FsEnsurePrivateFolder(privateFolder));
        // The probe counts its calls so a test can see whether a second check probes again.
        setup.runtimeInstalled = [this] {
            ++probes;
            return installed;
        };
        // The installer comes from the loopback server, so every download attempt shows up in its
        // request count.
        setup.installerPath = privateFolder + u"/MicrosoftEdgeSetupDev.exe";
        setup.installerAddress = server.UrlText("/MicrosoftEdgeSetupDev.exe");
        setup.downloadPage = u"https://pages.example/go.html?Edge";
        // Every question is recorded as title|text and answered with the fixture's answer. Each
        // one must use OK/Cancel with a question icon and no owner window.
        SetMessageBoxHandlerForTests([this](const MessageBoxRequest& request) {
            asked.push_back(request.title + u"|" + request.text);
            EXPECT_EQ(request.flags, kMbOkCancel | kMbIconQuestion);
            EXPECT_FALSE(request.hasOwner);
            return answer;
        });
        // Opening a target is only recorded and reported as done, so nothing is launched.
        SetShellHandlerForTests([this](const ShellRequest& request) {
            opened.push_back(request.target);
            return true;
        });
    }
    void TearDown() override
    {
        // The handlers are removed and the shared flag and brand values reset so later tests see
        // the real behaviour.
        SetMessageBoxHandlerForTests(nullptr);
        SetShellHandlerForTests(nullptr);
        webView2Checked = false;
        ClearBrandValues();
    }

    TempFolder folder;
    const CWString privateFolder = folder.Join(u"private");
    LoopbackHttpServer server;
    WebView2CheckSetup setup;
    bool installed = false;
    int probes = 0;
    int answer = kIdOk;
    std::vector<CWString> asked;
    std::vector<CWString> opened;
};

TEST_F(WebView2CheckTest, AnInstalledRuntimePassesAndIsNotAskedForAgain)
{
    // Once the runtime is found, the flag is set. The second call then returns true without
    // probing, asking or touching the server.
    installed = true;
    EXPECT_TRUE(EnsureWebView2Runtime(setup));
    EXPECT_TRUE(EnsureWebView2Runtime(setup));
    EXPECT_EQ(probes, 1);
    EXPECT_TRUE(webView2Checked);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(server.RequestCount(), 0);
}

// Runtime missing: what lies in the private folder and what the file storage answers decide
// between the installer question and the page offer; OK accepts (false), Cancel declines (true).
TEST_F(WebView2CheckTest, TheOfferFollowsTheInstallerAtHandAndTheDownload)
{
    enum class Offer { Installer, Page };
    struct Case {
        const char* name;
        int64_t leftover;   // bytes of an installer already there; -1: none
        HttpReply reply;    // what the file storage answers
        int answer;
        Offer offer;
        int requests;
        int64_t keptSize;   // the installer file afterwards; -1: none
    } cases[] = {
        {"installer at hand", 200000, HttpReply{200, {}, std::string(10, 'x')}, kIdOk, Offer::Installer, 0, 200000},
        {"installer at hand, declined", 200000, HttpReply{}, kIdCancel, Offer::Installer, 0, 200000},
        {"downloaded", -1, HttpReply{200, {}, "", 200000}, kIdOk, Offer::Installer, 1, 200000},
        {"empty leftover, downloaded", 0, HttpReply{200, {}, "", 200000}, kIdOk, Offer::Installer, 1, 200000},
        {"error page", -1, HttpReply{200, {}, std::string(50000, 'e')}, kIdOk, Offer::Page, 1, -1},
        {"error page, declined", -1, HttpReply{200, {}, std::string(50000, 'e')}, kIdCancel, Offer::Page, 1, -1},
        {"exactly the limit", -1, HttpReply{200, {}, std::string(102400, 'e')}, kIdOk, Offer::Page, 1, -1},
        {"large 404", -1, HttpReply{404, {}, "", 200000}, kIdOk, Offer::Page, 1, -1}, // an HTTP error is not asked twice
        {"small leftover", 102400, HttpReply{200, {}, "", 200000}, kIdOk, Offer::Page, 0, 102400},
    };
    // Each case starts with the flag clear, no records, an empty clipboard and no installer file.
    // It then writes a leftover of the given size if there is one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        webView2Checked = false;
        asked.clear();
        opened.clear();
        (void)SetClipboardText(u"");
        (void)FsDeleteFile(setup.installerPath);
        // A 200000-byte leftover is used without any request. One of exactly 102400 bytes is
        // neither used nor replaced, so the page is offered. An empty one is replaced by a
        // download.
        if (c.leftover >= 0) {
            ASSERT_TRUE(FsWriteFileAtomic(setup.installerPath, PatternBytes(0, static_cast<size_t>(c.leftover))));
        }
        server.Serve("/MicrosoftEdgeSetupDev.exe", c.reply);
        const int before = server.RequestCount();
        answer = c.answer;

        // Both OK paths return false and leave the flag clear, so the check runs again next time.
        // Cancel returns true and sets the flag.
        const bool result = EnsureWebView2Runtime(setup);
        EXPECT_EQ(result, c.answer == kIdCancel);
        EXPECT_EQ(webView2Checked, c.answer == kIdCancel);
        // The server keeps its total across cases, so only this case's requests are counted.
        EXPECT_EQ(server.RequestCount() - before, c.requests);
        // A downloaded body of 102400 bytes or less is not kept: keptSize -1 means no installer
        // file may remain.
        EXPECT_EQ(FsFileSize(setup.installerPath), c.keptSize);
        if (c.offer == Offer::Installer) {
            EXPECT_EQ(asked, std::vector<CWString>{CWString(u"信息:|") + kInstallerQuestion});
            if (c.answer == kIdOk) {
                // The installer is opened by its native path, converted back to text.
                EXPECT_EQ(opened, std::vector<CWString>{TextFromUtf8(NativePath(setup.installerPath))});
            }
        } else {
            EXPECT_EQ(asked, std::vector<CWString>{CWString(u"下载地址已复制|") + kPageQuestion});
            // The page address is put on the clipboard before the page question, whatever the
            // answer, which is why the title says it was copied.
            EXPECT_EQ(GetClipboardText(), setup.downloadPage);
            if (c.answer == kIdOk) {
                EXPECT_EQ(opened, std::vector<CWString>{setup.downloadPage});
            }
        }
        if (c.answer == kIdCancel) {
            EXPECT_TRUE(opened.empty());
        }
    }
}

// The installer's folder, not made before, is made when the installer is needed, this user's alone.
TEST_F(WebView2CheckTest, ADownloadedInstallerIsANewFileOnlyTheUserReaches)
{
    // With the private folder deleted, the check has to make it again before it can save the
    // download.
    ASSERT_TRUE(FsDeleteTree(privateFolder));
    server.Serve("/MicrosoftEdgeSetupDev.exe", HttpReply{200, {}, "", 150000});
    answer = kIdCancel;
    // Cancel still keeps the downloaded installer, but the result is true.
    EXPECT_TRUE(EnsureWebView2Runtime(setup));
    // The saved file must match PatternBytes(0, 150000), the body served for a reply that gives
    // only a size.
    EXPECT_EQ(ReadFileToBuffer(setup.installerPath), PatternBytes(0, 150000));
    // Both the new file and its new folder get owner read, write and execute, and nothing for
    // group or others.
    EXPECT_EQ(Permissions(setup.installerPath), std::filesystem::perms::owner_all);
    EXPECT_EQ(Permissions(privateFolder), std::filesystem::perms::owner_all);
}

// No installer path, or a folder for it that cannot be made this user's alone (a link another
// user may have put there): nothing is downloaded or read, and the page is offered.
TEST_F(WebView2CheckTest, WithoutAPrivateFolderNothingIsDownloadedAndThePageIsOffered)
{
    // The link points at the real private folder, which already holds a 200000-byte installer
    // large enough to be used. The check must still not reach it through the link.
    const CWString linked = folder.Join(u"linked");
    std::filesystem::create_directory_symlink(NativePath(privateFolder), NativePath(linked));
    ASSERT_TRUE(FsWriteFileAtomic(privateFolder + u"/MicrosoftEdgeSetupDev.exe", PatternBytes(0, 200000)));
    server.Serve("/MicrosoftEdgeSetupDev.exe", HttpReply{200, {}, "", 150000});
    // An empty installer path and a path through the link both lead straight to the page offer
    // with no request. With OK the result is false.
    for (const CWString& installerPath : {CWString(), linked + u"/MicrosoftEdgeSetupDev.exe"}) {
        SCOPED_TRACE(Utf8FromText(installerPath));
        webView2Checked = false;
        asked.clear();
        opened.clear();
        setup.installerPath = installerPath;
        EXPECT_FALSE(EnsureWebView2Runtime(setup));
        EXPECT_EQ(server.RequestCount(), 0);
        EXPECT_EQ(asked, std::vector<CWString>{CWString(u"下载地址已复制|") + kPageQuestion});
        EXPECT_EQ(opened, std::vector<CWString>{setup.downloadPage});
    }
}

TEST(PrivateFolder, IsMadePrivateAndNeverReachedThroughALink)
{
    TempFolder folder;
    const CWString open = folder.Join(u"open");
    ASSERT_TRUE(FsCreateFolders(open));
    // Opening the folder to everyone first shows that FsEnsurePrivateFolder narrows an existing
    // folder to the owner alone.
    std::filesystem::permissions(NativePath(open), std::filesystem::perms::all);
    EXPECT_TRUE(FsEnsurePrivateFolder(open));
    EXPECT_EQ(Permissions(open), std::filesystem::perms::owner_all);

    const CWString link = folder.Join(u"link");
    std::filesystem::create_directory_symlink(NativePath(open), NativePath(link));
    // A link to that same folder is refused, and so is a folder whose parent does not exist.
    EXPECT_FALSE(FsEnsurePrivateFolder(link));
    EXPECT_FALSE(FsEnsurePrivateFolder(folder.Join(u"missing/deeper")));

    // A new file is never written through an existing name or link.
    const CWString target = folder.Join(u"target.txt");
    ASSERT_TRUE(FsWriteFileAtomic(target, ByteBuffer("keep")));
    const CWString pointing = folder.Join(u"pointing.exe");
    std::filesystem::create_symlink(NativePath(target), NativePath(pointing));
    // FsCreateNewFile fails both for a link to an existing file and for the existing file itself,
    // and the target keeps its contents.
    EXPECT_FALSE(FsCreateNewFile(pointing, ByteBuffer("x"), 0700));
    EXPECT_FALSE(FsCreateNewFile(target, ByteBuffer("x"), 0700));
    EXPECT_EQ(ReadFileToBuffer(target), ByteBuffer("keep"));
}

TEST(WebView2CheckOnThisSystem, TheProbeAnswersPresentSoNothingIsOfferedOrDownloaded)
{
    webView2Checked = false;
    ClearBrandValues();
    int boxes = 0;
    // The real probe is used here, so the handler only counts boxes; none may appear.
    SetMessageBoxHandlerForTests([&](const MessageBoxRequest&) { return ++boxes, kIdOk; });
    EXPECT_TRUE(IsWebView2RuntimeInstalled());
    EXPECT_TRUE(EnsureWebView2Runtime());
    EXPECT_TRUE(webView2Checked);
    EXPECT_EQ(boxes, 0);
    SetMessageBoxHandlerForTests(nullptr);
    webView2Checked = false;

    // Nothing is made in the temporary folder for an installer that is never needed.
    TempFolder temporary;
    // TMPDIR and CF_FILES_HOST are set for building the default setup and restored right after, so
    // the test does not leave them changed.
    const char* savedTemporary = std::getenv("TMPDIR");
    const std::string previousTemporary = savedTemporary ? savedTemporary : "";
    setenv("TMPDIR", NativePath(temporary.Path()).c_str(), 1);
    setenv("CF_FILES_HOST", "127.0.0.1:9", 1);
    // Called without a setup, the check builds its own from the environment. Because the runtime
    // is present, it must not make the installer folder in the temporary folder.
    EXPECT_TRUE(EnsureWebView2Runtime());
    webView2Checked = false;
    // The default setup is read while both variables are set, so its address and installer path
    // come from them.
    WebView2CheckSetup real = DefaultWebView2CheckSetup();
    unsetenv("CF_FILES_HOST");
    if (savedTemporary)
        setenv("TMPDIR", previousTemporary.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::is_empty(NativePath(temporary.Path()))) << "a folder was made at the start";
    EXPECT_TRUE(real.runtimeInstalled());
    EXPECT_EQ(real.installerAddress, u"https://127.0.0.1:9/MicrosoftEdgeSetupDev.exe");
    EXPECT_EQ(real.downloadPage, u"https://www.chengfengsoft.example/go.html?Edge");
    // The installer folder name carries the effective user id, so each user gets a separate folder
    // under the temporary folder.
    EXPECT_EQ(real.installerPath, temporary.Path() + u"/cf-launcher-" + TextFromAscii(std::to_string(::geteuid())) +
                                      u"/MicrosoftEdgeSetupDev.exe");
    // With a brand name set, the default page switches to kWebView2DownloadPageBranded.
    BrandName = u"某牌";
    EXPECT_EQ(DefaultWebView2CheckSetup().downloadPage, kWebView2DownloadPageBranded);
    ClearBrandValues();
}

} // namespace
