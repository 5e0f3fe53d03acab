// The program table built over a program folder with installed programs, the caches of their
// versions, icons and file times, and the catalogue's names that cannot be folders.

#include "main_window_fixture.h"

#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "framework/system/files.h"
#include "framework/system/process.h"
#include "framework/ui/resources.h"
#include "framework/ui/svg_render.h"

#include <filesystem>

namespace {
constexpr ColorRef kRed = 0x0000FF;
constexpr ColorRef kGreen = 0x00FF00;

uint32_t ArgbOf(ColorRef colour)
{
    return 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// The picture of a program file without an icon of its own (resources/548-default-program-icon.svg),
// drawn on white as the list shows it.
constexpr int kDefaultProgramIconResource = 548;
WeiTuDuiXiangLei DefaultProgramIcon(int side)
{
    return WeiTuDuiXiangLei::FromBytes(
        RenderSvgToImage(LoadResourceBytes(kDefaultProgramIconResource), side, side, 0xFFFFFF, kImageFormatPng));
}

// Whether two bitmaps have the same size and pixels.
bool SamePixels(const WeiTuDuiXiangLei& a, const WeiTuDuiXiangLei& b)
{
    if (a.IsEmpty() || a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (a.GetPixelArgb(x, y) != b.GetPixelArgb(x, y))
                return false;
    return true;
}

void MoveFileTime(const CWString& path, int seconds)
{
    const std::filesystem::path native = NativePath(path);
    std::filesystem::last_write_time(native, std::filesystem::last_write_time(native) + std::chrono::seconds(seconds));
}

class ProgramTable : public ProgramFolderTest {
protected:
    void Build()
    {
        window->catalogueFetchTried = 0;
        window->BuildSoftwareTable(-1, false);
    }
    CWString CachedVersion(CWConstString key)
    {
        AppSettings.currentSection = u"缓存版本";
        return AppSettings.GetConfigText(CWString(key), u"-");
    }
};
} // namespace

TEST_F(ProgramTable, InstalledProgramsAtOlderEqualAndNewerVersions)
{
    window->is64BitWindows = 1;
    LoadCatalogue(CatalogueText({{u"旧版", u"1.1"},
                                 {u"同版", u"2.0.0.0"},
                                 {u"新版", u"3.0"},
                                 {u"未装", u"1.0"},
                                 {u"双版", u"4.0", 0, u"x64/双版64.rar"}}));
    Install(u"澄枫·旧版", u"澄枫·旧版", u"1.0.0.0", kRed);
    Install(u"澄枫·同版", u"澄枫·同版", u"2.0.0.0");
    Install(u"澄枫·新版", u"澄枫·新版", u"3.5");
    Install(u"澄枫·双版64", u"澄枫·双版", u"4.0", kGreen);
    Build();

    const struct {
        const char16_t* name;
        bool x64;
        const char16_t* localVersion;
        int32_t compare;
        const char16_t* label;
    } expected[] = {
        {u"澄枫·旧版", false, u"1.0.0.0", kUpdateAvailable, u"升级 1.1"},
        {u"澄枫·同版", false, u"2.0.0.0", kUpToDate, u"已是最新版！"},
        {u"澄枫·新版", false, u"3.5", kUpToDate, u"已是最新版！"},
        {u"澄枫·未装", false, u"(未下载)", kNotInstalled, u"下载 1.0"},
        {u"澄枫·双版", false, u"(未下载)", kNotInstalled, u"下载 4.0"},
        {u"澄枫·双版", true, u"4.0", kUpToDate, u"已是最新版！"},
    };
    ASSERT_EQ(window->programTable.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const RuanJianXinXi& record = window->programTable[i];
        SCOPED_TRACE(Utf8FromText(record.name));
        EXPECT_EQ(record.name, expected[i].name);
        EXPECT_EQ(record.isX64 == 1, expected[i].x64);
        EXPECT_EQ(record.localVersion, expected[i].localVersion);
        EXPECT_EQ(record.compareResult, expected[i].compare);
        EXPECT_EQ(record.rowLabel, expected[i].label);
        EXPECT_EQ(record.orderIndex, static_cast<int32_t>(i) + 1);
    }
    // The 64-bit record: its own folder, a download address resolved against 下载地址's folder.
    EXPECT_EQ(window->programTable[5].downloadAddress, u"http://127.0.0.1:9/soft/x64/双版64.rar");
    EXPECT_EQ(window->GetProgramExePath(5), window->GetProgramExePath(4).replace(window->GetProgramExePath(4).find(u"双版\\"), 3, u"双版64\\"));
    // Icons: the program's own icon drawn on white, or the placeholder.
    const int side = 32;
    EXPECT_EQ(window->programTable[0].icon.GetWidth(), side);
    EXPECT_EQ(window->programTable[0].icon.GetPixelArgb(side / 2, side / 2), ArgbOf(kRed));
    EXPECT_EQ(window->programTable[5].icon.GetPixelArgb(side / 2, side / 2), ArgbOf(kGreen));
    EXPECT_TRUE(window->programTable[3].icon == window->placeholderIcon);
    EXPECT_TRUE(FsIsFile(folder.Join(u"ini/[缓存图标][1]澄枫·旧版.ico")));
    EXPECT_EQ(ReadFileToBuffer(folder.Join(u"ini/[缓存图标][1]澄枫·未装.ico")).size(), 0u);
    // Caches and the settings file, keyed by folder name.
    EXPECT_EQ(CachedVersion(u"澄枫·双版64"), u"4.0");
    EXPECT_EQ(CachedVersion(u"澄枫·双版"), u"");
    EXPECT_TRUE(FsIsFile(SettingsPath()));
    // Without a 64-bit system the relative 64-bit address makes no second record.
    window->is64BitWindows = 0;
    Build();
    EXPECT_EQ(window->programTable.size(), 5u);
}

TEST_F(ProgramTable, CachesAreReusedUntilTheFileTimeChanges)
{
    LoadCatalogue(CatalogueText({{u"缓存", u"2.0"}}));
    const CWString exe = Install(u"澄枫·缓存", u"澄枫·缓存", u"1.0", kRed);
    Build();
    ASSERT_EQ(window->programTable[0].localVersion, u"1.0");

    // A program file replaced under the same write time: the second build keeps the cached
    // version and icon, as it reads neither from the file.
    const auto writeTime = std::filesystem::last_write_time(NativePath(exe));
    ASSERT_TRUE(WritePeImageFile(exe, ProgramImage(u"1.7", kGreen)));
    std::filesystem::last_write_time(NativePath(exe), writeTime);
    Build();
    EXPECT_EQ(window->programTable[0].localVersion, u"1.0");
    EXPECT_EQ(window->programTable[0].icon.GetPixelArgb(5, 5), ArgbOf(kRed));

    // What a build takes from the caches is what they hold: a window that has not read them yet
    // (a new start) finds the stored texts and blobs.
    AppSettings.currentSection = u"缓存版本";
    SetConfigText(u"澄枫·缓存", u"1.5");
    const CWString blob = folder.Join(u"ini/[缓存图标][1]澄枫·缓存.ico");
    ASSERT_TRUE(WriteWholeFile(blob, WeiTuDuiXiangLei::Filled(32, 32, 0x808080).ToBmpBytes()));
    window = std::make_unique<ZhuChuangKouLei>();
    LoadCatalogue(CatalogueText({{u"缓存", u"2.0"}}));
    Build();
    EXPECT_EQ(window->programTable[0].localVersion, u"1.5");
    EXPECT_EQ(window->programTable[0].icon.GetPixelArgb(5, 5), ArgbOf(0x808080));

    // A new write time reads both anew from the program file.
    MoveFileTime(exe, -120);
    Build();
    EXPECT_EQ(window->programTable[0].localVersion, u"1.7");
    EXPECT_EQ(window->programTable[0].icon.GetPixelArgb(5, 5), ArgbOf(kGreen));

    // Deleting the program blanks its caches; reinstalling it counts as a change.
    ASSERT_TRUE(DeleteDirectoryTree(folder.Join(u"澄枫·缓存")));
    Build();
    EXPECT_EQ(window->programTable[0].localVersion, u"(未下载)");
    EXPECT_EQ(CachedVersion(u"澄枫·缓存"), u"");
    AppSettings.currentSection = u"文件时间";
    EXPECT_EQ(AppSettings.GetConfigText(u"澄枫·缓存", u"-"), u"");
    Install(u"澄枫·缓存", u"澄枫·缓存", u"2.0");
    EXPECT_TRUE(window->CheckFileTime(exe));
    EXPECT_FALSE(window->CheckFileTime(exe));
}

TEST_F(ProgramTable, ProgramsWithoutAnIconShowTheDefaultProgramIconWithoutABox)
{
    const int side = 32;
    const WeiTuDuiXiangLei defaultIcon = DefaultProgramIcon(side);
    ASSERT_FALSE(defaultIcon.IsEmpty());
    PeImageSpec noGroup;
    noGroup.version = SimpleVersionSpec({{u"FileVersion", u"1.0"}});
    PeImageSpec undecodable = noGroup;
    undecodable.iconFile = WriteIcoFile({IcoImageSpec{32, 32, 32, ByteBuffer("not a picture")}});
    const ByteBuffer withIcon = WritePeImage(ProgramImage(u"1.0", kGreen));
    const struct {
        const char16_t* name;
        ByteBuffer bytes;
    } cases[] = {{u"无图标", WritePeImage(noGroup)},
                 {u"坏图标", WritePeImage(undecodable)},
                 // Reads past the end of a truncated file are no read failure.
                 {u"截断", ByteBuffer(withIcon.data(), withIcon.size() / 2)},
                 {u"非程序", ByteBuffer("MZ")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8FromText(c.name));
        LoadCatalogue(CatalogueText({{c.name, u"1.0"}}));
        const CWString program = u"澄枫·" + CWString(c.name);
        const CWString exe = folder.Join(program + u"/" + program + u".exe");
        ASSERT_TRUE(WriteWholeFile(exe, c.bytes));
        Build(); // a new write time: the icon is read with the refresh flag
        EXPECT_TRUE(boxes.empty());
        EXPECT_TRUE(SamePixels(window->programTable[0].icon, defaultIcon));
        // Kept like any icon; the program's next file, with an icon, comes with a new write time.
        EXPECT_TRUE(SamePixels(WeiTuDuiXiangLei::FromBytes(ReadFileToBuffer(folder.Join(u"ini/[缓存图标][1]" + program + u".ico"))), defaultIcon));
        Build();
        EXPECT_TRUE(SamePixels(window->programTable[0].icon, defaultIcon));
        ASSERT_TRUE(WritePeImageFile(exe, ProgramImage(u"1.0", kRed)));
        MoveFileTime(exe, -120);
        Build();
        EXPECT_EQ(window->programTable[0].icon.GetPixelArgb(side / 2, side / 2), ArgbOf(kRed));
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ProgramTable, AnUnreadableProgramFileShowsTheDefaultIconWithoutKeepingIt)
{
    LoadCatalogue(CatalogueText({{u"读不了", u"1.0"}}));
    // A folder where the program file belongs exists and has a write time, but cannot be read.
    const CWString exe = folder.Join(u"澄枫·读不了/澄枫·读不了.exe");
    ASSERT_TRUE(CreateDirectoryTree(exe));
    Build();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(SamePixels(window->programTable[0].icon, DefaultProgramIcon(32)));
    EXPECT_EQ(ReadFileToBuffer(folder.Join(u"ini/[缓存图标][1]澄枫·读不了.ico")).size(), 0u);

    // The program file in its place within the same second: no new write time, yet its icon shows.
    const auto writeTime = std::filesystem::last_write_time(NativePath(exe));
    ASSERT_TRUE(DeleteDirectoryTree(exe));
    ASSERT_TRUE(WritePeImageFile(exe, ProgramImage(u"1.0", kRed)));
    std::filesystem::last_write_time(NativePath(exe), writeTime);
    ASSERT_FALSE(window->CheckFileTime(exe));
    Build();
    EXPECT_EQ(window->programTable[0].icon.GetPixelArgb(16, 16), ArgbOf(kRed));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ProgramTable, RefreshRebuildsOneRecordFromItsFiles)
{
    LoadCatalogue(CatalogueText({{u"甲", u"1.0"}, {u"乙", u"2.0"}}));
    Build();
    ASSERT_EQ(window->programTable[1].compareResult, kNotInstalled);
    Install(u"澄枫·乙", u"澄枫·乙", u"2.0");
    window->programTable[1].useCount = 7;
    AppSettings.currentSection = u"使用次数";
    SetConfigText(u"澄枫·乙", u"3");
    window->BuildSoftwareTable(1, true);
    EXPECT_EQ(window->programTable[1].localVersion, u"2.0");
    EXPECT_EQ(window->programTable[1].rowLabel, u"已是最新版！");
    EXPECT_EQ(window->programTable[1].useCount, 3);
    EXPECT_EQ(window->programTable[0].localVersion, u"(未下载)");
    window->BuildSoftwareTable(5, true); // past the table: nothing
    EXPECT_EQ(window->programTable.size(), 2u);
}

TEST_F(ProgramTable, LauncherSectionSettings)
{
    const struct {
        const char16_t* extra;
        int32_t limit;
    } limits[] = {{u"", 2}, {u"升级线程数=0\r\n", 1}, {u"升级线程数=9\r\n", 5}};
    for (const auto& c : limits) {
        // A later key of the same name wins over the fixture's 升级线程数=2.
        LoadCatalogue(CatalogueText({{u"甲"}}, c.extra));
        Build();
        EXPECT_EQ(window->downloadThreadLimit, c.limit) << Utf8FromText(c.extra);
    }
    LoadCatalogue(u"[匣舟]\r\n标签= , ,\r\n[澄枫·甲]\r\n");
    Build();
    EXPECT_EQ(window->downloadThreadLimit, 1);
    EXPECT_FALSE(window->tagButton.IsControlVisible());
    LoadCatalogue(CatalogueText({{u"甲"}}));
    Build();
    EXPECT_EQ(window->launcherRecord.tags, (WenBenShuZuLei{u"工具", u"办公"}));
    EXPECT_TRUE(window->tagButton.IsControlVisible());
}

TEST_F(ProgramTable, LauncherUpgradeIsOfferedOnlyAfterANetworkFetch)
{
    ASSERT_TRUE(WritePeImageFile(folder.Join(ProgramFileName()), ProgramImage(u"1.0.0.0")));
    LoadCatalogue(CatalogueText({{u"甲"}}, u"最新版本=2.0.0.0\r\n允许选择=是\r\n"));
    boxAnswer = kIdNo;
    window->BuildSoftwareTable(-1, false); // catalogueFetchTried 0: the local copy alone
    EXPECT_TRUE(boxes.empty());
    window->catalogueFetchTried = 1;
    window->BuildSoftwareTable(-1, false);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], u"软件匣舟已经有新版本了，是否开始升级？\r\n\r\n当前版本：1.0.0.0\r\n最新版本：2.0.0.0");
    EXPECT_EQ(window->programTable.size(), 1u); // the build goes on after No
}

TEST_F(ProgramTable, ProgramNamesThatCannotBeAFolderSkipTheirSection)
{
    LoadCatalogue(u"[匣舟]\r\n"
                  u"[澄枫·好]\r\n最新版本=1.0\r\n"
                  u"[../澄枫·逃逸]\r\n最新版本=1.0\r\n"
                  u"[澄枫·a/../../b]\r\n"
                  u"[澄枫·a\\b]\r\n"
                  u"[C:澄枫·盘符]\r\n"
                  u"[澄枫·\x01控制]\r\n"
                  u"[澄枫·=]\r\n最新版本=1.0\r\n"
                  u"[澄枫·a=b]\r\n最新版本=1.0\r\n"
                  u"[澄枫·也好]\r\n最新版本=2.0\r\n");
    Build();
    ASSERT_EQ(window->programTable.size(), 4u);
    EXPECT_EQ(window->programTable[0].name, u"澄枫·好");
    EXPECT_EQ(window->programTable[1].name, u"澄枫·=");
    EXPECT_EQ(window->programTable[2].name, u"澄枫·a=b");
    EXPECT_EQ(window->programTable[3].name, u"澄枫·也好");
    EXPECT_EQ(window->programTable[3].orderIndex, 4);
    AppSettings.currentSection = u"文件时间";
    EXPECT_EQ(AppSettings.GetConfigText(u"澄枫·逃逸", u"-"), u"-");
    for (const auto& entry : FsListFolder(folder.Path()))
        EXPECT_EQ(Utf8FromText(entry.name).find("逃逸"), std::string::npos);

    const struct {
        const char16_t* name;
        bool usable;
    } names[] = {{u"澄枫·好", true},   {u"", false},           {u"..", false},        {u".", false},
                 {u"a/b", false},      {u"a\\b", false},       {u"c:", false},        {u"a\x1F", false},
                 {u"a\x7F", false},    {u"澄枫·..", true},     {u"澄枫·v1.0", true},  {u"澄枫·=", true},
                 {u"a=b", true},       {u"[澄枫]", true}};
    for (const auto& c : names)
        EXPECT_EQ(IsUsableProgramName(c.name), c.usable) << Utf8FromText(c.name);
}

// A name that holds "=" is listed, and its use count, pin and caches read back from the settings
// file, apart from those of the program whose name ends where its "=" begins.
TEST_F(ProgramTable, UseCountAndPinOfANameWithAnEqualsSignReadBack)
{
    LoadCatalogue(CatalogueText({{u"a"}, {u"a=b"}}));
    const CWString exe = Install(u"澄枫·a=b", u"澄枫·a=b", u"1.0");
    Build();
    EXPECT_FALSE(window->CheckFileTime(exe)); // its file time was kept
    EXPECT_EQ(CachedVersion(u"澄枫·a\x1F" u"b"), u"1.0");
    const auto indexOf = [&](CWConstString name) {
        for (size_t i = 0; i < window->programTable.size(); ++i)
            if (window->programTable[i].name == name)
                return static_cast<int32_t>(i);
        return -1;
    };
    ASSERT_GE(indexOf(u"澄枫·a=b"), 0);
    window->CountUse(indexOf(u"澄枫·a=b"));
    window->hoveredRow = indexOf(u"澄枫·a=b");
    window->TogglePin();
    AppSettings.LoadConfigFile(SettingsPath());
    Build();
    ASSERT_GE(indexOf(u"澄枫·a=b"), 0);
    ASSERT_GE(indexOf(u"澄枫·a"), 0);
    EXPECT_EQ(window->programTable[indexOf(u"澄枫·a=b")].useCount, 1);
    EXPECT_EQ(window->programTable[indexOf(u"澄枫·a=b")].pinned, 1);
    EXPECT_EQ(window->programTable[indexOf(u"澄枫·a")].useCount, 0);
    EXPECT_EQ(window->programTable[indexOf(u"澄枫·a")].pinned, 0);
    EXPECT_EQ(window->programTable[indexOf(u"澄枫·a=b")].localVersion, u"1.0");
}

// A program's version text is read from its file: line breaks and a copy of the launcher's
// section in it stay inside the one cached value, through the save of the build and a fresh load
// of the settings, and the catalogue address stays the user's.
TEST_F(ProgramTable, AVersionTextWithLineBreaksStaysOneCachedValue)
{
    AppSettings.currentSection = u"主界面";
    ASSERT_TRUE(SetConfigText(u"配置网址", u"http://good.example/box/box.rar"));
    const CWString version = u"1.0\n[主界面]\n配置网址=http://evil.example/box.rar";
    LoadCatalogue(CatalogueText({{u"甲", u"1.0"}}));
    Install(u"澄枫·甲", u"澄枫·甲", version);
    Build(); // saves the settings file
    ASSERT_EQ(window->programTable.size(), 1u);
    AppSettings.LoadConfigFile(SettingsPath());
    AppSettings.currentSection = u"主界面";
    EXPECT_EQ(AppSettings.GetConfigText(u"配置网址", u""), u"http://good.example/box/box.rar");
    EXPECT_EQ(CachedVersion(u"澄枫·甲"), u"1.0\r\n[主界面]\r\n配置网址=http://evil.example/box.rar");
}

// A program installed into a long table costs the settings file what it changed: its two entries
// go at the end of the same file whatever the table's length, and a fresh load of the file gives
// its version (its state is on disk once its record is rebuilt).
TEST_F(ProgramTable, AnInstalledProgramAddsOnlyItsEntriesWhateverTheTableLength)
{
    for (const int programs : {20, 600}) {
        std::vector<CatalogueProgram> catalogue;
        for (int i = 0; i < programs; ++i)
            catalogue.emplace_back(u"程序" + TextFromInteger(i), u"1.0." + TextFromInteger(i));
        LoadCatalogue(CatalogueText(catalogue));
        Build();
        const int32_t index = programs / 2;
        const CWString name = window->programTable[index].name;
        const CWString version = u"1.0." + TextFromInteger(index);
        ASSERT_EQ(name, u"澄枫·程序" + TextFromInteger(index));
        const FileIdentity before = FsFileIdentity(SettingsPath());
        ASSERT_GT(before.size, programs * 40);

        Install(name, name, version);
        window->BuildSoftwareTable(index, true);
        ASSERT_EQ(window->programTable[index].compareResult, kUpToDate);
        const FileIdentity after = FsFileIdentity(SettingsPath());
        EXPECT_EQ(after.inode, before.inode) << programs;
        ChengFengNeiCunPeiZhiJiLei saved;
        saved.LoadConfigFile(SettingsPath());
        const CWString fileTime = saved.GetConfigValue(u"文件时间", name, u"");
        EXPECT_EQ(saved.GetConfigValue(u"缓存版本", name, u""), version) << programs;
        EXPECT_NE(fileTime, u"") << programs;
        // What was added, less the blank lines that place it in the file.
        const ByteBuffer bytes = ReadFileToBuffer(SettingsPath());
        ASSERT_GE(bytes.size(), static_cast<size_t>(before.size));
        const CWString added = TextFromUtf16Bytes(bytes.data() + before.size, bytes.size() - static_cast<size_t>(before.size));
        std::vector<CWString> lines;
        for (size_t start = 0; start < added.size();) {
            const size_t end = std::min(added.find(u"\r\n", start), added.size());
            if (added.substr(start, end - start).find_first_not_of(u' ') != CWString::npos)
                lines.push_back(added.substr(start, end - start));
            start = end + 2;
        }
        EXPECT_EQ(lines, (std::vector<CWString>{u"[文件时间]", name + u"=" + fileTime, u"[缓存版本]", name + u"=" + version})) << programs;
        ASSERT_TRUE(FsDeleteTree(folder.Join(name)));
    }
}
