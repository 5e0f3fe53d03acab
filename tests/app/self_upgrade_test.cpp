// The three processes of the self-upgrade on real copies of a stand-in launcher (the probe) in a
// temporary program folder, against a loopback server; the arguments the start-up acts on; and
// the failure reports of StartSelfUpgrade in this process.
#include "app/brand_file.h"
#include "app/maker_hosts.h"
#include "app/self_upgrade.h"
#include "commandset/configuration.h"

#include "commandset/path_commands.h"
#include "framework/system/files.h"
#include "framework/ui/message_box.h"
#include "framework/ui/notice_window.h"
#include "framework/system/process.h"
#include "framework/system/shell.h"
#include "framework/system/transfer.h"
#include "tests/framework/system/held_reply.h"
#include "tests/framework/ui/ui_wait.h"
#include "tests/support/http_server.h"
#include "tests/support/rar_writer.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <string>

namespace {

// Three sanitized processes start one after another, each copying a large executable: on a busy
// two-core machine that took more than a minute once.
constexpr int kProcessWaitMs = 180000;

std::string Utf8(CWConstString text) { return Utf8FromText(text); }

// A program folder holding a copy of the probe under the launcher's name, its settings and its
// version, served an upgrade archive from a loopback server.
class SelfUpgradeProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.IsListening());
        ASSERT_TRUE(FsReadFile(TextFromUtf8(CF_SELF_UPGRADE_PROBE), probe));
        ASSERT_TRUE(FsCopyFile(TextFromUtf8(CF_SELF_UPGRADE_PROBE), Path(kUnbrandedLauncherName), true));
        Write(u"version.txt", "1");
        Write(u"软件配置.ini", settings);
        Write(u"docs/readme.txt", "old readme");
    }

    CWString Path(CWConstString name) const { return folder.Path() + u"/" + CWString(name); }
    // The launcher's own form of its folder: the directory with a trailing backslash.
    CWString ProgramDirectory() const { return folder.Path() + u"\\"; }
    void Write(CWConstString name, std::string_view text) { ASSERT_TRUE(FsWriteFileAtomic(Path(name), ByteBuffer(text))); }
    std::string Read(CWConstString name) const { return std::string(ReadFileToBuffer(Path(name)).View()); }
    std::string Log() const { return Read(u"marker.log"); }

    bool WaitForLog(const std::string& part) const
    {
        return WaitUntil([&] { return Log().find(part) != std::string::npos; }, kProcessWaitMs);
    }

    // Serves the new version: the launcher's build under its target name, its version and a
    // changed document, plus whatever the test adds.
    void ServeUpgrade(CWConstString launcherName, std::vector<RarEntry> extra = {})
    {
        std::vector<RarEntry> entries{RarFile(launcherName, probe.View()), RarFile(u"version.txt", "2"),
                                      RarFolder(u"docs"), RarFile(u"docs/readme.txt", "new readme")};
        entries.insert(entries.end(), extra.begin(), extra.end());
        const ByteBuffer archive = WriteRarArchive(entries, RarFormat::Rar5);
        ASSERT_FALSE(archive.empty());
        server.Serve("/upgrade.rar", HttpReply{200, {{"Content-Type", "application/octet-stream"}}, std::string(archive.View())});
        Write(u"upgrade-address.txt", Utf8(server.UrlText("/upgrade.rar")));
    }

    void StartLauncher(CWConstString name, const std::vector<CWString>& arguments = {})
    {
        ASSERT_GT(StartProcess(Path(name), arguments, folder.Path()), 0);
    }

    TempProgramFolder folder;
    LoopbackHttpServer server;
    ByteBuffer probe;
    const std::string settings = "[主界面]\r\n配置地址=http://config.example/box.rar\r\n";
};

TEST_F(SelfUpgradeProtocolTest, OldDownloadsHelperMergesAndStartsTheNewOneWhichDeletesTheHelper)
{
    ServeUpgrade(kUnbrandedLauncherName);
    StartLauncher(kUnbrandedLauncherName);
    ASSERT_TRUE(WaitForLog("start 澄枫·软件匣舟 version 2")) << Log();

    const std::string helper = Utf8(ProgramDirectory() + u"升级自身_澄枫·软件匣舟");
    const std::string expected = "start 澄枫·软件匣舟 version 1\n"
                                 "helper 升级自身_澄枫·软件匣舟\n"
                                 "start 澄枫·软件匣舟 version 2 [2] [" + helper + "]\n";
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(server.RequestCount("/upgrade.rar"), 1);
    // The new build replaced the old one whole and can still run; the helper is gone.
    EXPECT_EQ(ReadFileToBuffer(Path(kUnbrandedLauncherName)), probe);
    EXPECT_FALSE(FsExists(Path(u"升级自身_澄枫·软件匣舟")));
    EXPECT_FALSE(FsExists(Path(kUpgradeFolderName)));
    EXPECT_FALSE(FsExists(Path(u"软件匣舟.rar")));
    EXPECT_EQ(Read(u"docs/readme.txt"), "new readme");
    // The old launcher saved what its start noted before it handed over; the rest is kept.
    ChengFengPeiZhiLei saved;
    saved.LoadConfigFile(Path(u"软件配置.ini"));
    saved.currentSection = u"主界面";
    EXPECT_EQ(saved.GetConfigText(u"上次读取配置时间", u""), u"46000.5");
    EXPECT_EQ(saved.GetConfigText(u"配置地址", u""), u"http://config.example/box.rar");
}

TEST_F(SelfUpgradeProtocolTest, ABrandedBuildGivesTheNewExecutableTheBrandsNameAndTheHelperStartsIt)
{
    Write(u"brand-name.txt", "某牌");
    ServeUpgrade(kUnbrandedLauncherName);
    StartLauncher(kUnbrandedLauncherName);
    ASSERT_TRUE(WaitForLog("start 某牌·软件匣舟 version 2")) << Log();
    EXPECT_NE(Log().find("helper 升级自身_澄枫·软件匣舟\n"), std::string::npos);
    EXPECT_EQ(ReadFileToBuffer(Path(u"某牌·软件匣舟")), probe);
    EXPECT_FALSE(FsExists(Path(u"升级自身_澄枫·软件匣舟")));
    EXPECT_FALSE(FsExists(Path(kUpgradeFolderName)));
}

// A folder stands where the archive has a file, so that one copy of the merge fails whatever
// the user's rights are (a read-only file does not stop its owner's replace-by-rename).
TEST_F(SelfUpgradeProtocolTest, AMergeThatFailsHalfWayKeepsTheUpgradeFolderAndTheLauncherStillStarts)
{
    ASSERT_TRUE(FsCreateFolders(Path(u"blocked.dat")));
    Write(u"blocked.dat/inside.txt", "in the way");
    ServeUpgrade(kUnbrandedLauncherName, {RarFile(u"blocked.dat", "replacement")});
    StartLauncher(kUnbrandedLauncherName);
    ASSERT_TRUE(WaitForLog("helper 升级自身_澄枫·软件匣舟")) << Log();

    const std::string log = Log();
    EXPECT_NE(log.find("自动覆盖旧版本时失败"), std::string::npos) << log;
    EXPECT_NE(log.find("新版本的文件仍保留在：" + Utf8(ProgramDirectory()) + "升级目录\\"), std::string::npos) << log;
    EXPECT_EQ(log.find("[2]"), std::string::npos) << "nothing is started after a failed merge";
    // Every file of the new version is still in the upgrade folder.
    EXPECT_EQ(ReadFileToBuffer(Path(u"升级目录/澄枫·软件匣舟")), probe);
    EXPECT_EQ(Read(u"升级目录/blocked.dat"), "replacement");
    EXPECT_EQ(Read(u"升级目录/version.txt"), "2");

    // The launcher the user starts by hand runs.
    const size_t before = Log().size();
    StartLauncher(kUnbrandedLauncherName);
    ASSERT_TRUE(WaitUntil([&] { return Log().find("start 澄枫·软件匣舟 version", before) != std::string::npos; }, kProcessWaitMs))
        << Log();
}

TEST_F(SelfUpgradeProtocolTest, ANewLauncherThatCannotStartIsReportedByTheHelper)
{
    const ByteBuffer archive = WriteRarArchive({RarFile(kUnbrandedLauncherName, "no program at all")}, RarFormat::Rar5);
    server.Serve("/upgrade.rar", HttpReply{200, {{"Content-Type", "application/octet-stream"}}, std::string(archive.View())});
    Write(u"upgrade-address.txt", Utf8(server.UrlText("/upgrade.rar")));
    StartLauncher(kUnbrandedLauncherName);
    ASSERT_TRUE(WaitForLog("helper 升级自身_澄枫·软件匣舟")) << Log();
    EXPECT_NE(Log().find("匣舟已升级，但是无法启动新版本：" + Utf8(ProgramDirectory()) + "澄枫·软件匣舟"), std::string::npos) << Log();
    EXPECT_EQ(Read(kUnbrandedLauncherName), "no program at all");
    EXPECT_FALSE(FsExists(Path(kUpgradeFolderName)));
}

TEST_F(SelfUpgradeProtocolTest, AFailedDownloadOpensTheFallbackPageAndTheOldLauncherGoesOn)
{
    Write(u"upgrade-address.txt", Utf8(server.UrlText("/missing.rar")));
    StartLauncher(kUnbrandedLauncherName);
    ASSERT_TRUE(WaitForLog("upgrade failed")) << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("message 软件匣舟: 下载失败，请检查网络是否畅通，再重试下载！"), std::string::npos) << log;
    EXPECT_NE(log.find("message 信息:: 匣舟升级失败！"), std::string::npos) << log;
    EXPECT_NE(log.find("open http://fallback.example/download"), std::string::npos) << log;
    EXPECT_FALSE(FsExists(Path(u"升级自身_澄枫·软件匣舟")));
}

// The helper acts only on the exact form the launcher writes; anything else starts normally.
TEST_F(SelfUpgradeProtocolTest, TheHelperRefusesForeignFormsAndNeverMergesAnEmptyFolder)
{
    ASSERT_TRUE(FsCopyFile(Path(kUnbrandedLauncherName), Path(u"升级自身_澄枫·软件匣舟"), true));
    const CWString upgradeFolder = ProgramDirectory() + u"升级目录\\";
    struct Case {
        std::vector<CWString> arguments;
    } foreign[] = {
        {{u"1", folder.Path() + u"/升级目录/", kUnbrandedLauncherName}},       // not the launcher's own spelling
        {{u"1", ProgramDirectory() + u"别处\\", kUnbrandedLauncherName}},        // another folder
        {{u"1", upgradeFolder, u"../外面·软件匣舟"}},                            // a target outside the folder
        {{u"1", upgradeFolder, u"other-program"}},                               // not the launcher's name
        {{u"3", upgradeFolder, kUnbrandedLauncherName}},
    };
    int starts = 0;
    for (const Case& c : foreign) {
        StartLauncher(u"升级自身_澄枫·软件匣舟", c.arguments);
        ++starts;
        ASSERT_TRUE(WaitUntil([&] {
            const std::string log = Log();
            size_t count = 0;
            for (size_t at = log.find("start "); at != std::string::npos; at = log.find("start ", at + 1))
                ++count;
            return count == static_cast<size_t>(starts);
        }, kProcessWaitMs)) << Log();
    }
    EXPECT_EQ(Log().find("helper"), std::string::npos) << Log();

    // The exact form with an empty upgrade folder: reported, nothing merged or deleted.
    ASSERT_TRUE(FsCreateFolders(Path(kUpgradeFolderName)));
    StartLauncher(u"升级自身_澄枫·软件匣舟", {u"1", upgradeFolder, kUnbrandedLauncherName});
    ASSERT_TRUE(WaitForLog("helper 升级自身_澄枫·软件匣舟")) << Log();
    EXPECT_NE(Log().find("升级目录不存在或为空"), std::string::npos) << Log();
    EXPECT_EQ(Read(u"version.txt"), "1");
    EXPECT_EQ(Read(u"软件配置.ini"), settings);
    EXPECT_TRUE(FsIsFile(Path(kUnbrandedLauncherName)));
}

TEST_F(SelfUpgradeProtocolTest, WithoutATargetNameTheHelperStartsTheLauncherNamedLikeItself)
{
    ASSERT_TRUE(FsCopyFile(Path(kUnbrandedLauncherName), Path(u"升级自身_澄枫·软件匣舟"), true));
    ASSERT_TRUE(FsWriteFileAtomic(Path(u"升级目录/澄枫·软件匣舟"), probe));
    Write(u"升级目录/version.txt", "2");
    StartLauncher(u"升级自身_澄枫·软件匣舟", {u"1", ProgramDirectory() + u"升级目录\\"});
    ASSERT_TRUE(WaitForLog("start 澄枫·软件匣舟 version 2")) << Log();
    EXPECT_FALSE(FsExists(Path(u"升级自身_澄枫·软件匣舟")));
    EXPECT_FALSE(FsExists(Path(kUpgradeFolderName)));
}

// In this process (named test_app, not a helper copy) no mode 1 is ever acted on, and mode 2
// deletes only a helper copy beside the executable.
TEST(SelfUpgradeArguments, OnlyTheLaunchersOwnFormsAreActedOn)
{
    const CWString helperBeside = GetModuleDirectory() + u"升级自身_test_app";
    TempFolder elsewhere;
    const CWString foreignFile = elsewhere.Join(u"升级自身_test_app");
    ASSERT_TRUE(FsWriteFileAtomic(helperBeside, ByteBuffer("helper")));
    ASSERT_TRUE(FsWriteFileAtomic(foreignFile, ByteBuffer("keep")));

    struct Case {
        std::vector<CWString> arguments;
    } cases[] = {
        {{}},
        {{u"1"}},
        {{u"2"}},
        {{u"1", SelfUpgradeFolderPath(), SelfUpgradeTargetName()}}, // this process is no helper copy
        {{u"7", helperBeside}},
        {{u"2", foreignFile}},
        {{u"2", GetModuleDirectory() + u"test_app"}},
        {{u"2", GetModuleDirectory() + u"升级自身_x\\..\\test_app"}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(HandleSelfUpgradeArguments(c.arguments));
    EXPECT_TRUE(FsExists(helperBeside));
    EXPECT_TRUE(FsExists(foreignFile));
    EXPECT_TRUE(FsExists(GetExecutablePath()));

    EXPECT_FALSE(HandleSelfUpgradeArguments({u"2", helperBeside}));
    EXPECT_FALSE(FsExists(helperBeside));
}

TEST(SelfUpgradeNames, TargetFolderAndHelperFollowTheBrandAndTheExecutable)
{
    ClearBrandValues();
    EXPECT_EQ(SelfUpgradeTargetName(), u"澄枫·软件匣舟");
    BrandName = u"某牌";
    EXPECT_EQ(SelfUpgradeTargetName(), u"某牌·软件匣舟");
    ClearBrandValues();
    EXPECT_EQ(SelfUpgradeFolderPath(), GetModuleDirectory() + u"升级目录\\");
    EXPECT_EQ(SelfUpgradeHelperPath(), GetModuleDirectory() + u"升级自身_test_app");
}

TEST(SelfUpgradeHosts, TheFileStorageHostComesFromTheEnvironmentWhenItNamesAHost)
{
    struct Case {
        const char* value;
        CWString host;
    } cases[] = {{nullptr, kMakerFilesHost},
                 {"127.0.0.1:8080", u"127.0.0.1:8080"},
                 {"files.example", u"files.example"},
                 {"", kMakerFilesHost},
                 {"evil.example/path", kMakerFilesHost},
                 {"user@evil.example", kMakerFilesHost}};
    for (const Case& c : cases) {
        if (c.value)
            setenv("CF_FILES_HOST", c.value, 1);
        else
            unsetenv("CF_FILES_HOST");
        EXPECT_EQ(FilesHost(), c.host) << (c.value ? c.value : "(unset)");
    }
    unsetenv("CF_FILES_HOST");
}

// Failures before the helper exists are told in this process; the launcher goes on.
class StartSelfUpgradeFailureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearBrandValues();
        SetMessageBoxHandlerForTests([this](const MessageBoxRequest& request) {
            messages.push_back(request.title + u"|" + request.text);
            return kIdOk;
        });
        SetShellHandlerForTests([this](const ShellRequest& request) {
            opened.push_back(request.target);
            return true;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHandlerForTests(nullptr);
        SetShellHandlerForTests(nullptr);
        ClearBrandValues();
        Settle();
    }
    LoopbackHttpServer server;
    std::vector<CWString> messages;
    std::vector<CWString> opened;
};

TEST_F(StartSelfUpgradeFailureTest, TheManualDownloadPageFollowsTheBuildAndTheFallback)
{
    struct Case {
        CWString brand;
        CWString fallback;
        CWString homepage;
        CWString page;
    } cases[] = {
        {u"", u"example.org/new", u"", u"http://example.org/new"},
        {u"", u"https://example.org/new", u"", u"https://example.org/new"},
        {u"", u"", u"http://home.example/", u"http://home.example/"},
        {u"", u"", u"", u"http://www.chengfengsoft.example/"},
        {u"某牌", u"example.org/new", u"", u"http://brand.example"},
    };
    for (const Case& c : cases) {
        messages.clear();
        opened.clear();
        BrandName = c.brand;
        BrandHomepage = c.brand.empty() ? CWString() : u"brand.example";
        EXPECT_FALSE(StartSelfUpgrade(server.UrlText("/missing.rar"), c.fallback, c.homepage));
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], u"软件匣舟|下载失败，请检查网络是否畅通，再重试下载！");
        EXPECT_EQ(messages[1], u"信息:|匣舟升级失败！请在接下来弹出的浏览器页面自己下载新版本匣舟解压覆盖！");
        EXPECT_EQ(opened, std::vector<CWString>{c.page}) << Utf8(c.fallback);
    }
    EXPECT_FALSE(FsExists(SelfUpgradeHelperPath()));
}

} // namespace

namespace {

// The launcher's exit or close runs while the download waits on a server that never answers: the
// download is cut off and the launcher, which is ending, reports nothing, opens no page and hands
// over to no helper.
TEST_F(StartSelfUpgradeFailureTest, AnExitDuringTheDownloadEndsItWithoutReportOrHandOver)
{
    HeldReply never(HttpReply{404});
    server.Serve("/new.rar", never.Handler([] { PostToMainThread(CancelTransfers); }));
    EXPECT_FALSE(StartSelfUpgrade(server.UrlText("/new.rar"), u"fallback.example"));
    EXPECT_FALSE(never.Answered()) << "the download was cut off, not answered";
    EXPECT_EQ(server.RequestCount("/new.rar"), 1);
    for (const CWString& message : messages)
        EXPECT_EQ(message.find(u"匣舟升级失败"), CWString::npos) << Utf8(message);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(FsExists(SelfUpgradeHelperPath()));
}

// The user closes the upgrade window during the download and confirms: the upgrade did not
// happen, so the user is told so and gets the page to download the new version by hand.
TEST_F(StartSelfUpgradeFailureTest, ACancelledUpgradeIsToldAsAFailureAndOpensTheManualDownloadPage)
{
    HeldReply never(HttpReply{404});
    server.Serve("/new.rar", never.Handler([] {
        PostToMainThread([] {
            if (QWidget* upgradeWindow = QApplication::activeModalWidget())
                upgradeWindow->close();
        });
    }));
    EXPECT_FALSE(StartSelfUpgrade(server.UrlText("/new.rar"), u"fallback.example"));
    EXPECT_EQ(messages, (std::vector<CWString>{u"信息:|当前正在升级中，确定退出升级吗？",
                                                u"信息:|匣舟升级失败！请在接下来弹出的浏览器页面自己下载新版本匣舟解压覆盖！"}));
    EXPECT_EQ(opened, std::vector<CWString>{u"http://fallback.example"});
    EXPECT_FALSE(FsExists(SelfUpgradeHelperPath()));
}

// The helper copy cannot be made (a folder stands at its path): told, and this process goes on.
TEST_F(StartSelfUpgradeFailureTest, AHelperThatCannotBeMadeKeepsTheLauncherRunning)
{
    const CWString helper = SelfUpgradeHelperPath();
    const CWString upgradeFolder = RemoveTrailingBackslash(SelfUpgradeFolderPath());
    ASSERT_FALSE(FsExists(upgradeFolder));
    ASSERT_TRUE(FsWriteFileAtomic(helper + u"/in-the-way.txt", ByteBuffer("x")));
    const ByteBuffer archive = WriteRarArchive({RarFile(kUnbrandedLauncherName, "new build")}, RarFormat::Rar5);
    server.Serve("/new.rar", HttpReply{200, {{"Content-Type", "application/octet-stream"}}, std::string(archive.View())});

    EXPECT_FALSE(StartSelfUpgrade(server.UrlText("/new.rar"), u"fallback.example"));
    EXPECT_EQ(messages, std::vector<CWString>{u"信息:|创建升级自身程序失败！请检查是否被杀毒拦截"});
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(ReadFileToBuffer(upgradeFolder + u"/" + kUnbrandedLauncherName), ByteBuffer("new build"));
    EXPECT_TRUE(FsDeleteTree(helper));
    EXPECT_TRUE(FsDeleteTree(upgradeFolder));
}

} // namespace
