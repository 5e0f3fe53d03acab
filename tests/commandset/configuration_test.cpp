/*
 * Tests the INI-style settings store through the process-wide AppSettings and separate
 * ChengFengPeiZhiLei instances. The cases cover how texts, truth values and integers are stored
 * and read, and which keys and sections are refused. Line breaks are stored as a 0x1E marker, so a
 * value can never turn into extra lines of the saved file. Blob files sit in an ini folder beside
 * the settings file, named from the section and key, with the settings file's stem in front unless
 * it is 软件配置. A recorded hash per blob lets an unchanged write be skipped.
 */
#include "commandset/configuration.h"
#include "commandset/text_helpers.h"
#include "framework/system/files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/byte_helpers.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// AppSettings is process-wide: every test starts from the empty set.
class Configuration : public ::testing::Test {
protected:
    void SetUp() override { AppSettings.ResetObject(); }
    void TearDown() override { AppSettings.ResetObject(); }

    // Loads from a file in the temporary folder, which need not exist. The path is kept, and later
    // saves and blob file names are based on it.
    void LoadSettings(CWConstString fileName) { AppSettings.LoadConfigFile(folder.Join(fileName)); }

    TempFolder folder;
};

} // namespace

TEST_F(Configuration, TextsKeepLineBreaksAsMarker)
{
    // SetConfigText and the other free helpers write to AppSettings in its currentSection.
    AppSettings.currentSection = u"主界面";
    // A lone LF or CR is a line break too; all read back as "\r\n".
    EXPECT_TRUE(SetConfigText(u"k", u"a\r\nb\nc\r"));
    // Each of CRLF, LF and CR becomes one 0x1E marker, so the stored value is a, marker, b,
    // marker, c, marker.
    EXPECT_EQ(AppSettings.GetConfigValue(u"主界面", u"k", u""), u"a\x1e" u"b\x1e" u"c\x1e");
    EXPECT_EQ(AppSettings.GetConfigText(u"k", u""), u"a\r\nb\r\nc\r\n");
    AppSettings.SetConfigValue(u"主界面", u"raw", u"x\x1ey");
    // GetConfigText turns every marker back into CRLF. This covers a marker written directly and
    // one in the default.
    EXPECT_EQ(AppSettings.GetConfigText(u"raw", u""), u"x\r\ny");
    EXPECT_EQ(AppSettings.GetConfigText(u"missing", u"d\x1e"), u"d\r\n");
}

// A program's version text comes from its file: one that holds line breaks and what looks like
// a section of the launcher stays one value of 缓存版本 through a save and a fresh load.
TEST_F(Configuration, AVersionTextCannotWriteOtherSettings)
{
    // A known 配置网址 is set first so the test can show that the version texts leave it alone.
    LoadSettings(u"软件配置.ini");
    AppSettings.currentSection = u"主界面";
    ASSERT_TRUE(SetConfigText(u"配置网址", u"http://good.example/box/box.rar"));
    const CWString versions[] = {
        u"1.0\n[主界面]\n配置网址=http://evil.example/box.rar",
        u"1.0\r[主界面]\r配置网址=http://evil.example/box.rar",
        u"1.0\r\n[主界面]\r\n配置网址=http://evil.example/box.rar\r\n",
    };
    // Each version text uses a different line break. After a save and a fresh load, 配置网址 must be
    // unchanged, and the version must read back as one value with every break as CRLF.
    for (const CWString& version : versions) {
        AppSettings.currentSection = u"缓存版本";
        ASSERT_TRUE(SetConfigText(u"澄枫·甲", version));
        ASSERT_TRUE(AppSettings.SaveConfigFile(AppSettings.path));
        AppSettings.LoadConfigFile(AppSettings.path);
        AppSettings.currentSection = u"主界面";
        EXPECT_EQ(AppSettings.GetConfigText(u"配置网址", u""), u"http://good.example/box/box.rar") << Utf8FromText(version);
        AppSettings.currentSection = u"缓存版本";
        EXPECT_EQ(AppSettings.GetConfigText(u"澄枫·甲", u""), ReplaceSubstring(MarkLineBreaks(version), u"\x1e", u"\r\n"))
            << Utf8FromText(version);
    }
    // The last text, already using CRLF, comes back exactly as written.
    EXPECT_EQ(AppSettings.GetConfigText(u"澄枫·甲", u""), u"1.0\r\n[主界面]\r\n配置网址=http://evil.example/box.rar\r\n");
}

TEST_F(Configuration, KeysTheFileCannotGiveBackAreRefused)
{
    AppSettings.currentSection = u"强制升级";
    // The refused writes include a key containing = and a key containing a line break. The key [
    // is refused with the value ] but accepted with the value x.
    EXPECT_FALSE(SetConfigBool(u"v=1", true));
    EXPECT_FALSE(SetConfigText(u"a\nb", u"x"));
    EXPECT_FALSE(SetConfigText(u"[", u"]"));
    EXPECT_TRUE(SetConfigText(u"[", u"x"));
    // A section name holding a line break refuses every write. So only one section exists
    // afterwards, and the refused v=1 key is absent.
    AppSettings.currentSection = u"a\r\nb";
    EXPECT_FALSE(SetConfigText(u"k", u"v"));
    EXPECT_FALSE(SetConfigBool(u"k", true));
    WenBenShuZuLei names;
    EXPECT_EQ(AppSettings.ListConfigSections(names, u"", u"", false), 1);
    EXPECT_EQ(AppSettings.GetConfigValue(u"强制升级", u"v", u"missing"), u"missing");
}

TEST_F(Configuration, TruthValues)
{
    AppSettings.currentSection = u"是否置顶";
    struct BoolCase {
        const char16_t* stored; // nullptr: missing
        bool defaultValue;
        bool expected;
    };
    // Only the exact texts 真 and 假 count. Anything else stored (真 with a trailing blank, true, 1
    // or empty) reads as false, and only a missing key gives the default.
    const BoolCase cases[] = {
        {nullptr, true, true}, {nullptr, false, false}, {u"真", false, true}, {u"假", true, false},
        {u"true", true, false}, {u"1", true, false},    {u"真 ", true, false}, {u"", true, false},
    };
    for (const auto& c : cases) {
        AppSettings.DeleteConfigEntry(u"是否置顶", u"k");
        if (c.stored)
            AppSettings.SetConfigValue(u"是否置顶", u"k", c.stored);
        EXPECT_EQ(GetConfigBool(u"k", c.defaultValue), c.expected) << (c.stored ? Utf8FromText(c.stored) : "missing");
    }
    // Writing a truth value stores 真 or 假.
    EXPECT_TRUE(SetConfigBool(u"a", true));
    EXPECT_TRUE(SetConfigBool(u"b", false));
    EXPECT_EQ(AppSettings.GetConfigValue(u"是否置顶", u"a", u""), u"真");
    EXPECT_EQ(AppSettings.GetConfigValue(u"是否置顶", u"b", u""), u"假");
}

TEST_F(Configuration, Integers)
{
    ChengFengPeiZhiLei set;
    set.currentSection = u"使用次数";
    // Leading blanks and one sign are skipped, then leading digits are read, and 0 results when no
    // digit follows. Values beyond 32 bits clamp: 2147483648 is one past INT_MAX and reads as
    // INT_MAX, while -2147483648 reads exactly as INT_MIN.
    const std::pair<const char16_t*, int32_t> cases[] = {
        {u"42abc", 42},       {u"abc", 0},         {u"-7", -7},         {u" \t+12", 12},
        {u"99999999999", INT_MAX}, {u"-99999999999", INT_MIN}, {u"2147483648", INT_MAX}, {u"-2147483648", INT_MIN},
        {u"", 0},             {u"- 5", 0},
    };
    for (const auto& [stored, expected] : cases) {
        set.SetConfigValue(u"使用次数", u"k", stored);
        EXPECT_EQ(set.GetConfigInt(u"k", 99), expected) << Utf8FromText(stored);
    }
    // The default 99 above never appears, since an empty value reads as 0. Only a missing key
    // gives the default.
    EXPECT_EQ(set.GetConfigInt(u"missing", -3), -3);
}

TEST_F(Configuration, ReadersUseTheirOwnSetWritersUseAppSettings)
{
    // A ChengFengPeiZhiLei parsed from text reads its own entries, while SetConfigText writes only
    // to AppSettings, so catalogue still reads 2.0.
    ChengFengPeiZhiLei catalogue;
    catalogue.ParseConfigText(u"[匣舟]\r\n最新版本=2.0");
    catalogue.currentSection = u"匣舟";
    AppSettings.currentSection = u"主界面";
    EXPECT_EQ(catalogue.GetConfigText(u"最新版本", u""), u"2.0");
    EXPECT_TRUE(SetConfigText(u"最新版本", u"3.0"));
    EXPECT_EQ(catalogue.GetConfigText(u"最新版本", u""), u"2.0");
    EXPECT_EQ(AppSettings.GetConfigValue(u"主界面", u"最新版本", u""), u"3.0");
}

TEST_F(Configuration, BlobFileNames)
{
    struct NameCase {
        const char16_t* settingsFile; // relative to the folder, "\" or "/"
        const char16_t* blobFile;
    };
    const NameCase cases[] = {
        {u"软件配置.ini", u"ini/[缓存图标]abc.ico"},
        {u"x.ini", u"ini/x[缓存图标]abc.ico"},
        {u"sub\\软件配置.ini", u"sub/ini/[缓存图标]abc.ico"},
        {u"sub\\other.cfg.ini", u"sub/ini/other.cfg[缓存图标]abc.ico"},
    };
    // Each case loads a different settings path. blobHashes is cleared before the read, so the
    // read starts as for a key never written.
    for (const auto& c : cases) {
        AppSettings.ResetObject();
        LoadSettings(c.settingsFile);
        AppSettings.currentSection = u"缓存图标";
        EXPECT_TRUE(WriteConfigBlob(u"abc.ico", Bytes("icon")));
        EXPECT_EQ(FileBytes(folder.Join(c.blobFile)), Bytes("icon")) << Utf8FromText(c.settingsFile);
        AppSettings.blobHashes.clear();
        EXPECT_EQ(ReadConfigBlob(u"abc.ico"), Bytes("icon"));
    }
}

TEST_F(Configuration, UnchangedBlobIsNotRewritten)
{
    LoadSettings(u"软件配置.ini");
    AppSettings.currentSection = u"s";
    const CWString file = folder.Join(u"ini/[s]k");
    ASSERT_TRUE(WriteConfigBlob(u"k", Bytes("data")));
    // The file is changed outside the store. Writing the same bytes again is skipped because the
    // recorded hash matches, so the outside contents remain.
    ASSERT_TRUE(FsWriteFileAtomic(file, Bytes("outside")));
    EXPECT_TRUE(WriteConfigBlob(u"k", Bytes("data")));
    EXPECT_EQ(FileBytes(file), Bytes("outside"));

    // Read back and written unchanged: not rewritten either.
    AppSettings.blobHashes.clear();
    // Reading records the hash of what it read, so writing those same bytes back is skipped and
    // the later outside contents survive.
    const ByteBuffer read = ReadConfigBlob(u"k", Bytes("default"));
    EXPECT_EQ(read, Bytes("outside"));
    ASSERT_TRUE(FsWriteFileAtomic(file, Bytes("again")));
    EXPECT_TRUE(WriteConfigBlob(u"k", read));
    EXPECT_EQ(FileBytes(file), Bytes("again"));
}

TEST_F(Configuration, DefaultsAndEmptyBlobs)
{
    LoadSettings(u"软件配置.ini");
    AppSettings.currentSection = u"s";
    // A missing file gives the default, and writing that default back creates nothing.
    EXPECT_EQ(ReadConfigBlob(u"missing", Bytes("default")), Bytes("default"));
    // After a read that found no file and gave the default, writing that default back creates
    // nothing.
    EXPECT_TRUE(WriteConfigBlob(u"missing", Bytes("default")));
    EXPECT_FALSE(FsExists(folder.Join(u"ini/[s]missing")));
    EXPECT_TRUE(ReadConfigBlob(u"none").empty());
    // An empty buffer for a never-read key writes nothing.
    EXPECT_TRUE(WriteConfigBlob(u"fresh", ByteBuffer()));
    EXPECT_FALSE(FsExists(folder.Join(u"ini/[s]fresh")));
    // An existing empty file gives an empty result, not the default.
    ASSERT_TRUE(FsWriteFileAtomic(folder.Join(u"ini/[s]empty"), ByteBuffer()));
    EXPECT_TRUE(ReadConfigBlob(u"empty", Bytes("default")).empty());
}

TEST_F(Configuration, FailedBlobWriteIsTriedAgain)
{
    LoadSettings(u"软件配置.ini");
    AppSettings.currentSection = u"s";
    // A file where the "ini" folder should be makes the write fail.
    ASSERT_TRUE(FsWriteFileAtomic(folder.Join(u"ini"), Bytes("blocker")));
    // The write fails while a file stands where the ini folder should be. The failure is not
    // recorded as saved, so the same write succeeds once the blocker is removed.
    EXPECT_FALSE(WriteConfigBlob(u"k", Bytes("data")));
    ASSERT_TRUE(FsDeleteFile(folder.Join(u"ini")));
    EXPECT_TRUE(WriteConfigBlob(u"k", Bytes("data")));
    EXPECT_EQ(FileBytes(folder.Join(u"ini/[s]k")), Bytes("data"));
}

TEST_F(Configuration, BlobsRefusedOutsideTheBlobFolder)
{
    LoadSettings(u"软件配置.ini");
    struct RefusedCase {
        const char16_t* section;
        const char16_t* key;
    };
    const RefusedCase cases[] = {{u"s", u"../escape"}, {u"s", u"..\\escape"}, {u"a/b", u"k"}, {u"a\\..", u"k"}};
    for (const auto& c : cases) {
        AppSettings.currentSection = c.section;
        EXPECT_FALSE(WriteConfigBlob(c.key, Bytes("data"))) << Utf8FromText(c.key);
        EXPECT_EQ(ReadConfigBlob(c.key, Bytes("default")), Bytes("default"));
    }
    EXPECT_FALSE(FsExists(folder.Join(u"escape")));
    EXPECT_FALSE(FsExists(folder.Join(u"ini")));
    EXPECT_TRUE(AppSettings.blobHashes.empty());
}

TEST_F(Configuration, NoSettingsPathMeansNoBlobs)
{
    // After ResetObject there is no settings path. Reads give the default or empty bytes, and
    // writes fail without creating a file under /ini.
    AppSettings.currentSection = u"cf-blob-test";
    EXPECT_EQ(ReadConfigBlob(u"k", Bytes("default")), Bytes("default"));
    EXPECT_TRUE(ReadConfigBlob(u"k").empty());
    EXPECT_FALSE(WriteConfigBlob(u"k", Bytes("data")));
    EXPECT_FALSE(FsExists(u"/ini/[cf-blob-test]k"));
}

TEST_F(Configuration, ValueCopyCarriesEveryLevel)
{
    LoadSettings(u"软件配置.ini");
    AppSettings.currentSection = u"s";
    AppSettings.SetConfigValue(u"s", u"k", u"v");
    // blobHashes gets an entry so the copy is compared on more than the values.
    AppSettings.blobHashes[u"[s]k"] = 5;
    ChengFengMFCZuJianPeiZhiLei copy;
    // AssignObject copies AppSettings into a ChengFengMFCZuJianPeiZhiLei. Changing the copy
    // afterwards leaves AppSettings reading v, so the copy holds its own entries.
    ASSERT_TRUE(copy.AssignObject(AppSettings));
    EXPECT_TRUE(copy.EqualsObject(AppSettings));
    copy.SetConfigValue(u"s", u"k", u"changed");
    EXPECT_EQ(AppSettings.GetConfigText(u"k", u""), u"v");
    // A plain configuration is not of the application's kind.
    EXPECT_FALSE(copy.AssignObject(ChengFengPeiZhiLei()));
}
