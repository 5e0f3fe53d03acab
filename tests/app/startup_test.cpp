// Start-up: the globals and their order, the help text, the maker's hosts with their
// environment overrides, and the start routine over missing, empty and present settings files.

#include "main_window_fixture.h"

#include "app/brand_file.h"
#include "app/maker_hosts.h"
#include "app/startup.h"
#include "commandset/path_commands.h"
#include "commandset/random_seeding.h"
#include "commandset/text_helpers.h"
#include "components/icon_cache.h"
#include "pinyin/builtin_tables.h"
#include "pinyin/pinyin_syllables.h"
#include "tests/support/closed_port.h"
#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <optional>

namespace {
// Sets an environment variable for one test and puts the old value back.
class EnvironmentGuard {
public:
    EnvironmentGuard(const char* name, const char* value) : name(name)
    {
        if (const char* old = std::getenv(name))
            saved = old, hadOld = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentGuard()
    {
        if (hadOld)
            ::setenv(name, saved.c_str(), 1);
        else
            ::unsetenv(name);
    }

private:
    const char* name;
    std::string saved;
    bool hadOld = false;
};
} // namespace

TEST(StartupGlobals, BuiltInOrderWithTheirInitialValues)
{
    BuildStartupGlobals();
    BuildStartupGlobals(); // a second call builds nothing again
    EXPECT_EQ(StartupGlobalsBuilt(),
              (WenBenShuZuLei{u"AppName", u"AppInputBox", u"AppHelpText", u"static clock 1", u"static clock 2", u"static clock 3"}));
    EXPECT_EQ(RandomSeeded.load(), 1);

    const struct {
        const char* global;
        bool holds;
    } table[] = {
        {"AppName empty", AppName.empty()},
        {"AppHelpText empty", AppHelpText.empty()},
        {"brand texts empty", BrandName.empty() && BrandContactNumber.empty() && BrandHomepage.empty()
                                  && BrandWebAddress.empty() && BrandTutorialAddress.empty()},
        {"brand pictures empty", BrandLogo.empty() && BrandLogoHover.empty()},
        {"TextHeightSample", TextHeightSample == u"澄aA枫"},
        {"CodePageTable", CodePageTable.size() == 920 && CodePageTable.find(u"\r\n708,") == 0
                              && CodePageTable.find(u"\r\n65001,") != CWString::npos
                              && CodePageTable.find(u"\r\n437,") == CWString::npos},
        {"EdgeUserAgent", EdgeUserAgent == u"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                           u"Chrome/106.0.0.0 Safari/537.36 Edg/106.0.1370.52"},
        {"IconSetCache is the rendered-icon cache", &IconSetCache == &RenderedIconCache},
        {"pinyin syllables", PinyinSyllables.size() == 431 && !PinyinSyllablesWithTones.empty()},
    };
    for (const auto& row : table)
        EXPECT_TRUE(row.holds) << row.global;
}

TEST(StartupGlobals, HelpText)
{
    const CWString text = BuildAppHelpText();
    std::vector<CWString> lines;
    for (size_t start = 0;;) {
        const size_t end = text.find(u"\r\n", start);
        lines.push_back(text.substr(start, end == CWString::npos ? CWString::npos : end - start));
        if (end == CWString::npos)
            break;
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], u"澄枫软件(" + CWString(kMakerWebHost) + u")出品的旗下系列软件快速下载、升级和打开工具。");
    EXPECT_EQ(lines[5], CWString(84, u'-'));
    for (size_t blank : {1, 6, 8, 10, 12})
        EXPECT_TRUE(lines[blank].empty()) << blank;
    EXPECT_EQ(lines[13], u"在下载时，你可以随时点击停止。如果出现下载失败等情况，可以重试或关掉程序重开下载，一般就可以了。");
}

TEST(MakerHosts, EnvironmentReplacesAHostOnlyByAHostAndPort)
{
    const struct {
        const char* value;
        const char16_t* updateHost;
    } cases[] = {
        {nullptr, kMakerUpdateHost},
        {"127.0.0.1:8080", u"127.0.0.1:8080"},
        {"demo.local", u"demo.local"},
        {"evil.example/path", kMakerUpdateHost},
        {"user@evil.example", kMakerUpdateHost},
        {"http://evil.example", kMakerUpdateHost},
        {"host:0", kMakerUpdateHost},
        {"host:65536", kMakerUpdateHost},
        {"host:", kMakerUpdateHost},
        {"", kMakerUpdateHost},
    };
    for (const auto& c : cases) {
        EnvironmentGuard update("CF_UPDATE_HOST", c.value);
        EnvironmentGuard files("CF_FILES_HOST", c.value);
        EXPECT_EQ(UpdateHost(), c.updateHost) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(FilesHost(), c.updateHost == kMakerUpdateHost ? CWString(kMakerFilesHost) : CWString(c.updateHost));
    }
}

// The start routine sets what a started launcher has: the main window pointer, its saved title,
// the settings, the application's name and help text, the brand and the program directory. Each
// case puts them back, and so does the fixture when a case stops half-way.
class StartApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildStartupGlobals();
        SetMessageBoxHandlerForTests([](const MessageBoxRequest&) { return kIdOk; });
    }
    void TearDown() override
    {
        PutBack();
        SetMessageBoxHandlerForTests({});
    }
    static void PutBack()
    {
        Settle();
        MainWindowPointer = nullptr;
        SavedMainWindowTitle.clear();
        AppSettings.LoadConfigFile(u"");
        AppName.clear();
        AppHelpText.clear();
        ClearBrandValues();
        SetProgramDirectoryForTests(u"");
    }
};

// The start routine in this process: settings missing, empty (no bytes), only a byte-order mark,
// or naming their own address; the window's defaults follow from what is there. What an
// unpacking cut short by an earlier run left is cleared on the way.
TEST_F(StartApplication, SettingsFileGivesDefaultsWhenMissingOrEmpty)
{
    const std::string closed = ClosedLoopbackAddress(); // nothing listens there: the fetch fails at once
    EnvironmentGuard update("CF_UPDATE_HOST", closed.c_str());
    const CWString defaultAddress = u"http://" + TextFromUtf8(closed) + u"/box/box.rar";
    TempFolder home;
    EnvironmentGuard config("XDG_CONFIG_HOME", home.NativeJoin("config").c_str());
    ByteBuffer ownAddress("\xFF\xFE");
    ownAddress.Append(Utf16BytesFromText(u"[主界面]\r\n配置网址=x://a\r\n"));
    const struct {
        const char* name;
        std::optional<ByteBuffer> settings; // none: no file
        CWString address;
    } cases[] = {
        {"missing", std::nullopt, defaultAddress},
        {"empty", ByteBuffer(), defaultAddress},
        {"byte-order mark only", ByteBuffer("\xFF\xFE"), defaultAddress},
        {"own address", ownAddress, u"x://a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder;
        SetProgramDirectoryForTests(folder.Path());
        ByteBuffer catalogue = SystemCodePageBytesFromText(CatalogueText({{u"甲"}}));
        ASSERT_TRUE(WriteWholeFile(folder.Join(u"box.txt"), catalogue));
        if (c.settings) {
            ASSERT_TRUE(WriteWholeFile(folder.Join(u"软件配置.ini"), *c.settings));
        }
        ASSERT_TRUE(WriteWholeFile(folder.Join(u".unpacking-澄枫·甲/澄枫·甲/part.bin"), ByteBuffer("x")));
        ASSERT_TRUE(WriteWholeFile(folder.Join(u"澄枫·甲.rar"), ByteBuffer("x")));
        {
            startup_class startup;
            EXPECT_EQ(StartupObject, &startup);
            EXPECT_EQ(startup.StartupEntry(), 1);
            EXPECT_EQ(AppName, u"澄枫·软件匣舟");
            EXPECT_EQ(AppHelpText, BuildAppHelpText());
            EXPECT_EQ(AppSettings.path, folder.Join(u"软件配置.ini").replace(folder.Path().size(), 1, u"\\"));
            ASSERT_TRUE(startup.mainWindow.HasWindow());
            EXPECT_EQ(GetApplicationMainForm(), &startup.mainWindow);
            EXPECT_EQ(startup.mainWindow.configAddress, c.address);
            EXPECT_FALSE(FsExists(folder.Join(u".unpacking-澄枫·甲")));
            EXPECT_FALSE(FsExists(folder.Join(u"澄枫·甲.rar")));
            EXPECT_TRUE(WaitUntil([&] { return startup.mainWindow.tableReady == 1; }));
            // The window stops being the main form before it goes: destroying the main form ends
            // the message loop, and with no loop running Qt keeps that end pending, so that every
            // modal loop of a later test would return at once.
            SetApplicationMainForm(nullptr);
            startup.mainWindow.DestroyFormWindow();
        }
        EXPECT_EQ(StartupObject, nullptr);
        PutBack();
    }
}
