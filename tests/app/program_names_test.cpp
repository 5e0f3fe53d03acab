// Names and paths of records, a branded build's overrides and dropped sections, and the
// catalogue's forced upgrade.

#include "main_window_fixture.h"

#include "app/brand_file.h"
#include "commandset/path_commands.h"

namespace {
class ProgramNames : public ProgramFolderTest {
protected:
    void TearDown() override
    {
        ClearBrandValues();
        ProgramFolderTest::TearDown();
    }
};
} // namespace

TEST_F(ProgramNames, UnbrandedNamesAndPaths)
{
    window->is64BitWindows = 1;
    LoadCatalogue(CatalogueText({{u"甲", u"1.0", 0, u"http://h/x64.rar"}}));
    window->BuildSoftwareTable(-1, false);
    ASSERT_EQ(window->programTable.size(), 2u);
    EXPECT_EQ(window->GetProgramName(1, true), u"澄枫·甲64");
    EXPECT_EQ(window->GetProgramName(1, false), u"澄枫·甲");
    EXPECT_EQ(window->GetBrandedProgramName(1, true), u"澄枫·甲64");
    EXPECT_EQ(window->GetProgramExePath(1), ProgramDirectoryText() + u"澄枫·甲64\\澄枫·甲.exe");
    EXPECT_EQ(window->programTable[1].downloadAddress, u"http://h/x64.rar"); // an absolute address is kept
}

TEST_F(ProgramNames, BrandedBuildUsesItsNamesAndOverridesAndDropsFreePrograms)
{
    BrandName = u"易达";
    ASSERT_TRUE(WriteWholeFile(folder.Join(u"chengfeng.rcx"),
                               SystemCodePageBytesFromText(u"[易达·甲]\r\n软件主页=http://brand/甲\r\n视频教程=http://brand/甲/教程\r\n")));
    window->LoadOemOverrides();
    LoadCatalogue(CatalogueText({{u"甲"}, {u"免费", u"1.0", 1}, {u"游戏", u"1.0", 2}, {u"丙"}}));
    window->BuildSoftwareTable(-1, false);
    ASSERT_EQ(window->programTable.size(), 2u);
    EXPECT_EQ(window->programTable[0].name, u"易达·甲");
    EXPECT_EQ(window->programTable[0].homepage, u"http://brand/甲");
    EXPECT_EQ(window->programTable[0].tutorial, u"http://brand/甲/教程");
    EXPECT_EQ(window->programTable[1].name, u"易达·丙");
    EXPECT_EQ(window->programTable[1].homepage, u""); // the catalogue's own homepage is not used
    EXPECT_EQ(window->programTable[1].orderIndex, 2);
    EXPECT_EQ(window->GetBrandedProgramName(1, false), u"澄枫·丙");
    EXPECT_EQ(window->GetProgramExePath(1), ProgramDirectoryText() + u"易达·丙\\易达·丙.exe");
}

// A record finds its own section again whatever the brand: here the brand stands before the first
// "澄枫" of one section name and after it in another.
TEST_F(ProgramNames, BrandedRecordsFindTheirOwnSectionWhateverTheBrand)
{
    BrandName = u"易";
    LoadCatalogue(CatalogueText({}) + u"[易澄枫·甲]\r\n下载地址=http://h/甲.rar\r\n最新版本=2.0\r\n"
                                      u"[澄枫·易乙]\r\n下载地址=http://h/乙.rar\r\n最新版本=3.0\r\n");
    window->BuildSoftwareTable(-1, false);
    ASSERT_EQ(window->programTable.size(), 2u);
    EXPECT_EQ(window->programTable[0].name, u"易易·甲");
    EXPECT_EQ(window->programTable[1].name, u"易·易乙");
    EXPECT_EQ(window->GetBrandedProgramName(0, false), u"易澄枫·甲");
    EXPECT_EQ(window->GetBrandedProgramName(1, false), u"澄枫·易乙");
    for (int32_t index : {0, 1})
        window->BuildSoftwareTable(index, true);
    EXPECT_EQ(window->programTable[0].downloadAddress, u"http://h/甲.rar");
    EXPECT_EQ(window->programTable[0].latestVersion, u"2.0");
    EXPECT_EQ(window->programTable[1].downloadAddress, u"http://h/乙.rar");
    EXPECT_EQ(window->programTable[1].latestVersion, u"3.0");
}

TEST_F(ProgramNames, ForcedUpgradeRunsOncePerValue)
{
    // A value an earlier launcher marked as a key of its own counts as carried out.
    AppSettings.currentSection = u"强制升级";
    ASSERT_TRUE(SetConfigBool(u"旧的", true));
    ASSERT_TRUE(AppSettings.SaveConfigFile(AppSettings.path));
    const struct {
        const char16_t* value; // nullptr: no key
        bool runs;
    } steps[] = {{u"第一次", true}, {u"第一次", false}, {u"第二次", true}, {nullptr, false}, {u"第一次", false},
                 {u"旧的", false},   {u"v=1", true},     {u"v=1", false},    {u"[x", true},    {u"[x", false},
                 {u"a\x1e" u"b", true}, {u"a\x1e" u"b", false}, {u"v", true},   {u"v=1", false},
                 {u"已执行1", true},    {u"已执行1", false}};
    for (const auto& step : steps) {
        LoadCatalogue(CatalogueText({{u"甲"}}, step.value ? u"强制升级=" + CWString(step.value) + u"\r\n" : CWString()));
        // A run marks its value and saves the settings before it starts the updates, so the
        // settings file changes exactly when the forced upgrade ran.
        const ByteBuffer before = ReadFileToBuffer(SettingsPath());
        // Every step is a start: the marks come from the file.
        AppSettings.LoadConfigFile(SettingsPath());
        window->CheckForcedUpgrade();
        const bool ran = ReadFileToBuffer(SettingsPath()) != before;
        EXPECT_EQ(ran, step.runs) << (step.value ? Utf8FromText(step.value) : "(none)");
    }
    // Marked and saved before it runs: a value that can be a key as a key of its own, the rest
    // (and a value that would read as a numbered entry) as numbered entries, each as it was.
    ChengFengNeiCunPeiZhiJiLei file;
    file.LoadConfigFile(SettingsPath());
    CWString saved;
    file.SerializeConfigText(saved, false);
    EXPECT_NE(saved.find(u"[强制升级]\r\n[x=真\r\nv=真\r\n已执行1=v=1\r\n已执行2=a\x1e" u"b\r\n已执行3=已执行1\r\n"
                         u"旧的=真\r\n第一次=真\r\n第二次=真\r\n"),
              CWString::npos)
        << Utf8FromText(saved);
}

// After a download in a branded build the folder gets the name the record looks for, also when
// the program's own name holds the maker's name.
TEST_F(ProgramNames, BrandedFolderIsWhereTheRecordLooks)
{
    BrandName = u"易达";
    LoadCatalogue(CatalogueText({{u"澄枫笔记"}}));
    window->BuildSoftwareTable(-1, false);
    ASSERT_EQ(window->programTable.size(), 1u);
    EXPECT_EQ(window->programTable[0].name, u"易达·澄枫笔记");
    const CWString delivered = window->GetBrandedProgramName(0, false);
    EXPECT_EQ(delivered, u"澄枫·澄枫笔记");
    const CWString unpacked = ProgramDirectoryText() + window->GetBrandedProgramName(0, true);
    ASSERT_TRUE(WriteWholeFile(unpacked + u"\\" + delivered + u".exe", ByteBuffer("MZ")));
    RebrandProgram(unpacked, delivered, window->GetProgramName(0, false), u"", u"");
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(FsIsFile(window->GetProgramExePath(0))) << Utf8FromText(window->GetProgramExePath(0));
    EXPECT_FALSE(FsExists(unpacked));
}
