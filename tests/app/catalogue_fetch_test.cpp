// The catalogue fetch against a loopback server: the decision table of local copy, due fetch
// and network, the title hints, the files written, both roads and the refused catalogues.

#include "main_window_fixture.h"

#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "framework/core/clock.h"
#include "framework/system/files.h"
#include "framework/ui/notice_window.h"
#include "tests/framework/system/held_reply.h"
#include "tests/support/http_server.h"
#include "tests/support/rar_writer.h"

namespace {
const CWString kNetworkCatalogue = CatalogueText({{u"网络软件", u"2.0"}});
const CWString kLocalCatalogue = CatalogueText({{u"本地软件", u"1.0"}});

std::string GbkWithZero(const CWString& text)
{
    ByteBuffer bytes = SystemCodePageBytesFromText(text);
    bytes.push_back(0);
    return bytes.ToStdString();
}

std::string CatalogueArchive(const CWString& text, RarFormat format = RarFormat::Rar5)
{
    return WriteRarArchive({RarFile(u"box.txt", SystemCodePageBytesFromText(text).ToStdString()),
                            RarFile(u"说明.txt", "readme")},
                           format)
        .ToStdString();
}

class CatalogueFetch : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        ASSERT_TRUE(server.IsListening());
    }
    // Serves reply at path and records the main window's title while each request is answered
    // (the main thread keeps its messages flowing during the transfer).
    void ServeRecordingTitle(const std::string& path, HttpReply reply)
    {
        server.Serve(path, [this, reply](const HttpRequestRecord&) {
            CallOnMainThread([this] {
                titles.push_back(window->GetControlText());
                return 0;
            });
            return reply;
        });
    }
    void WriteLocalCopy(const CWString& text) { ASSERT_TRUE(WriteWholeFile(folder.Join(u"box.txt"), ByteBuffer(GbkWithZero(text)))); }
    CWString LocalCopy() const { return TextFromSystemCodePage(ReadFileToBuffer(folder.Join(u"box.txt"))); }
    bool CatalogueHas(CWConstString section) const { return window->Catalogue.sectionIndex.count(CWString(section)) != 0; }

    LoopbackHttpServer server;
    std::vector<CWString> titles;
};

constexpr char16_t kTitle[] = u"澄枫·软件匣舟 v2.53.0.0"; // the banner wrote the version in
} // namespace

// The stored fetch time is read as a plain decimal number: an infinite, NaN or hexadecimal time
// would make the local copy look fresh for ever, so such a text reads as 0 (the fetch is due).
TEST_F(CatalogueFetch, TheStoredFetchTimeIsAPlainDecimalNumber)
{
    const std::pair<const char16_t*, double> cases[] = {
        {u"46000.5", 46000.5}, {u"46000.5x", 46000.5}, {u"4.6E+4", 46000}, {u"inf", 0},  {u"INF", 0},
        {u"nan", 0},           {u"0x1p20", 0},         {u"1e999", 0},       {u"46000,5", 46000}, {u"", 0},
    };
    for (const auto& [stored, expected] : cases) {
        AppSettings.currentSection = u"主界面";
        ASSERT_TRUE(SetConfigText(u"上次读取配置时间", stored));
        ASSERT_TRUE(CreateHiddenWindow());
        EXPECT_EQ(window->lastCatalogueFetchTime, expected) << Utf8FromText(stored);
    }
}

TEST_F(CatalogueFetch, DecisionTable)
{
    const DateTimeValue now = CurrentDate();
    const struct Row {
        const char* name;
        bool atStart;
        bool localCopy;
        DateTimeValue lastFetch;
        bool networkOk;
        bool result;
        const char16_t* hint; // nullptr: no request and no hint
        const char16_t* parsedSection;
        bool fetchTimeSet;
    } rows[] = {
        {"fresh local copy", true, true, now - 6, true, true, nullptr, u"澄枫·本地软件", false},
        {"local copy, never fetched", true, true, 0, true, true, u"距离上次读取网络配置文件已超一周，正在重新读取网络配置文件..", u"澄枫·网络软件", true},
        {"local copy, due, network down", true, true, now - 8, false, true, u"距离上次读取网络配置文件已超一周，正在重新读取网络配置文件..", u"澄枫·本地软件", true},
        {"first start", true, false, 0, true, true, u"本地离线配置文件不存在，正在重新读取网络配置文件..", u"澄枫·网络软件", true},
        {"no local copy, recent fetch", true, false, now - 2, true, true, u"本地离线配置文件不存在，正在读取网络配置文件..", u"澄枫·网络软件", true},
        {"first start, network down", true, false, 0, false, false, u"本地离线配置文件不存在，正在重新读取网络配置文件..", nullptr, false},
        {"update check", false, true, now - 2, true, true, u"正在读取网络配置文件..", u"澄枫·网络软件", true},
        {"update check, network down", false, true, now - 2, false, false, u"正在读取网络配置文件..", u"澄枫·先前", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        (void)FsDeleteFile(folder.Join(u"box.txt"));
        titles.clear();
        boxes.clear();
        AppSettings.LoadConfigFile(SettingsPath());
        LoadCatalogue(CatalogueText({{u"先前"}}));
        if (row.localCopy)
            WriteLocalCopy(kLocalCatalogue);
        ServeRecordingTitle("/box/box.rar", row.networkOk ? HttpReply{200, {}, CatalogueArchive(kNetworkCatalogue)} : HttpReply{404});
        const int requestsBefore = server.RequestCount();
        window->configAddress = server.UrlText("/box/box.rar");
        window->lastCatalogueFetchTime = row.lastFetch;

        const DateTimeValue before = CurrentDate();
        EXPECT_EQ(window->LoadNetworkConfig(row.atStart), row.result);
        const DateTimeValue after = CurrentDate();

        EXPECT_EQ(window->GetControlText(), kTitle); // the hint is gone afterwards
        // A failing server is asked again by the web access's retry.
        EXPECT_EQ(server.RequestCount() > requestsBefore, row.hint != nullptr);
        EXPECT_EQ(window->catalogueFetchTried, row.hint ? 1 : 0);
        if (row.hint) {
            EXPECT_FALSE(titles.empty());
            for (const CWString& title : titles)
                EXPECT_EQ(title, CWString(kTitle) + u" - " + row.hint);
        }
        if (row.parsedSection) {
            EXPECT_TRUE(CatalogueHas(row.parsedSection));
        }
        AppSettings.currentSection = u"主界面";
        const CWString storedTime = AppSettings.GetConfigText(u"上次读取配置时间", u"");
        if (row.fetchTimeSet) {
            EXPECT_GE(window->lastCatalogueFetchTime, before);
            EXPECT_LE(window->lastCatalogueFetchTime, after);
            EXPECT_EQ(storedTime, DoubleToText(window->lastCatalogueFetchTime));
        } else {
            EXPECT_EQ(window->lastCatalogueFetchTime, row.lastFetch);
            EXPECT_EQ(storedTime, u"");
        }
        // box.txt: the text in use, in the system code page with one zero byte, or untouched.
        if (row.result && row.hint)
            EXPECT_EQ(ReadFileToBuffer(folder.Join(u"box.txt")).ToStdString(),
                      GbkWithZero(row.networkOk ? kNetworkCatalogue : kLocalCatalogue));
        else if (row.localCopy)
            EXPECT_EQ(ReadFileToBuffer(folder.Join(u"box.txt")).ToStdString(), GbkWithZero(kLocalCatalogue));
        else
            EXPECT_FALSE(FsExists(folder.Join(u"box.txt")));
        EXPECT_FALSE(FsExists(folder.Join(u"box.rar")));
        EXPECT_EQ(boxes, row.result ? std::vector<CWString>{}
                                    : std::vector<CWString>{u"读取网络配置文件失败！请检查网络是否畅通，或咨询作者获得本地离线配置文件！"});
    }
    // Every entry of the archive lands in the program directory.
    EXPECT_TRUE(FsIsFile(folder.Join(u"说明.txt")));
}

TEST_F(CatalogueFetch, GbkCatalogueWithChineseNamesInARar4Archive)
{
    const CWString text = CatalogueText({{u"站点文章批量同步器", u"3.1.4"}, {u"图片批量处理", u"1.0", 1, u"", u"图像, 工具"}});
    server.Serve("/box/box.rar", HttpReply{200, {}, CatalogueArchive(text, RarFormat::Rar4)});
    window->configAddress = server.UrlText("/box/box.rar");
    ASSERT_TRUE(window->LoadNetworkConfig(false));
    EXPECT_EQ(window->Catalogue.GetConfigValue(u"澄枫·站点文章批量同步器", u"最新版本", u""), u"3.1.4");
    EXPECT_EQ(window->Catalogue.GetConfigValue(u"澄枫·图片批量处理", u"标签", u""), u"图像, 工具");
    EXPECT_EQ(LocalCopy(), text + CWString(1, u'\0'));
}

TEST_F(CatalogueFetch, ArchiveRoadByExtensionInAnyCaseTextRoadOtherwise)
{
    server.Serve("/BOX.RAR", HttpReply{200, {}, CatalogueArchive(kNetworkCatalogue)});
    window->configAddress = server.UrlText("/BOX.RAR");
    ASSERT_TRUE(window->LoadNetworkConfig(false));
    EXPECT_TRUE(CatalogueHas(u"澄枫·网络软件"));

    // With a query string after the extension the body is a text, here UTF-8, stored in GBK.
    const CWString utf8Text = CatalogueText({{u"文本软件", u"5.0"}});
    server.Serve("/box/box.rar", HttpReply{200, {{"Content-Type", "text/plain; charset=utf-8"}}, Utf8FromText(utf8Text)});
    window->configAddress = server.UrlText("/box/box.rar?v=2");
    ASSERT_TRUE(window->LoadNetworkConfig(false));
    EXPECT_TRUE(CatalogueHas(u"澄枫·文本软件"));
    EXPECT_EQ(ReadFileToBuffer(folder.Join(u"box.txt")).ToStdString(), GbkWithZero(utf8Text));
    EXPECT_EQ(server.Requests().back().target, "/box/box.rar?v=2");
    EXPECT_EQ(server.Requests().back().Header("Referer"), "");
}

TEST_F(CatalogueFetch, WhatIsNoCatalogueFailsTheFetchAndKeepsTheLocalCopy)
{
    const struct {
        const char* name;
        const char* path;
        HttpReply reply;
    } cases[] = {
        {"archive without box.txt", "/box/box.rar", HttpReply{200, {}, WriteRarArchive({RarFile(u"其他.txt", "x")}, RarFormat::Rar5).ToStdString()}},
        {"archive whose box.txt has no launcher section", "/box/box.rar",
         HttpReply{200, {}, WriteRarArchive({RarFile(u"box.txt", "<html>portal</html>")}, RarFormat::Rar5).ToStdString()}},
        {"not an archive", "/box/box.rar", HttpReply{200, {}, "<html><body>502 Bad Gateway</body></html>"}},
        {"an HTML page on the text road", "/box/box.txt",
         HttpReply{200, {{"Content-Type", "text/html; charset=utf-8"}}, "<html><body>请登录</body></html>"}},
        // The archive's BOX.TXT lands beside the old box.txt, which must not pass for the fresh one.
        {"archive naming its catalogue in capitals", "/box/box.rar",
         HttpReply{200, {}, WriteRarArchive({RarFile(u"BOX.TXT", SystemCodePageBytesFromText(kNetworkCatalogue).ToStdString())},
                                             RarFormat::Rar5)
                                .ToStdString()}},
        {"an entry leaving the folder", "/box/box.rar",
         HttpReply{200, {}, WriteRarArchive({RarFile(u"box.txt", SystemCodePageBytesFromText(kNetworkCatalogue).ToStdString()),
                                              RarFile(u"../escaped.txt", "x")},
                                             RarFormat::Rar5)
                                .ToStdString()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Serve(c.path, c.reply);
        window->configAddress = server.UrlText(c.path);
        // Update check: no local text in use, so the user is told and the old catalogue stays.
        WriteLocalCopy(kLocalCatalogue);
        LoadCatalogue(CatalogueText({{u"先前"}}));
        boxes.clear();
        EXPECT_FALSE(window->LoadNetworkConfig(false));
        EXPECT_TRUE(CatalogueHas(u"澄枫·先前"));
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(LocalCopy(), kLocalCatalogue + CWString(1, u'\0'));
        // At start with a due fetch the local copy is used silently.
        window->lastCatalogueFetchTime = 0;
        boxes.clear();
        EXPECT_TRUE(window->LoadNetworkConfig(true));
        EXPECT_TRUE(CatalogueHas(u"澄枫·本地软件"));
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(LocalCopy(), kLocalCatalogue + CWString(1, u'\0'));
        EXPECT_FALSE(FsExists(folder.Join(u"box.rar")));
    }
    EXPECT_FALSE(FsExists(GetParentPath(folder.Path()) + u"/escaped.txt"));
}

// The window is closed while the fetch waits on a server that never answers (the wait dispatches
// the close): the fetch is cut off at once, and the launcher, which is ending, shows nothing and
// writes or notes nothing, on either road, whether a local copy exists or not.
TEST_F(CatalogueFetch, AClosedWindowEndsTheFetchAndNothingIsShownOrWritten)
{
    const std::string archive = CatalogueArchive(kNetworkCatalogue);
    const std::string text = GbkWithZero(kNetworkCatalogue);
    const struct {
        const char* name;
        const char* path;
        const std::string& lateReply;
        bool localCopy;
    } cases[] = {
        {"first start, archive road", "/box/box.rar", archive, false},
        {"due fetch, archive road", "/box/box.rar", archive, true},
        {"due fetch, text road", "/box/box.txt", text, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(CreateHiddenWindow());
        (void)FsDeleteFile(folder.Join(u"box.txt"));
        if (c.localCopy)
            WriteLocalCopy(kLocalCatalogue);
        AppSettings.LoadConfigFile(SettingsPath());
        boxes.clear();
        HeldReply never(HttpReply{200, {}, c.lateReply});
        server.Serve(c.path, never.Handler([this] { PostToMainThread([this] { window->CloseForm(); }); }));
        const int requests = server.RequestCount();
        window->configAddress = server.UrlText(c.path);
        window->lastCatalogueFetchTime = 0;

        EXPECT_FALSE(window->LoadNetworkConfig(true));
        EXPECT_FALSE(never.Answered()) << "the fetch was cut off, not answered";
        EXPECT_FALSE(window->HasWindow());
        EXPECT_EQ(server.RequestCount(), requests + 1);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(window->lastCatalogueFetchTime, 0);
        AppSettings.currentSection = u"主界面";
        EXPECT_EQ(AppSettings.GetConfigText(u"上次读取配置时间", u""), u"");
        if (c.localCopy)
            EXPECT_EQ(ReadFileToBuffer(folder.Join(u"box.txt")).ToStdString(), GbkWithZero(kLocalCatalogue));
        else
            EXPECT_FALSE(FsExists(folder.Join(u"box.txt")));
        EXPECT_FALSE(FsExists(folder.Join(u"box.rar")));
    }
}
