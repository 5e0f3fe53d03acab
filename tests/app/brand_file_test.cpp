/*
 * Tests for the launcher's brand file. A body of seven separator-joined fields is written
 * enciphered behind a check value tied to an executable. Loading fills the global Brand* values
 * and rewrites the application name, or leaves the build unbranded. The tests also cover address
 * defaults, damaged or mismatched files, field splitting, rebranding an unpacked program folder,
 * and the key taken from an environment setting. The Brand* globals and the message box handler
 * are shared state, so every fixture resets them in SetUp and TearDown.
 */
#include "app/brand_file.h"

#include "framework/system/files.h"
#include "framework/ui/message_box.h"
#include "tests/support/temp_folder.h"
#include "tests/support/byte_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A body of seven fields as the launcher's brand file holds them.
ByteBuffer MakeBody(const std::vector<CWString>& texts, const ByteBuffer& logo, const ByteBuffer& hover)
{
    const ByteBuffer separator = SystemCodePageBytesFromText(kBrandFieldSeparator);
    ByteBuffer body;
    for (const CWString& text : texts) {
        body.Append(SystemCodePageBytesFromText(text));
        body.Append(separator);
    }
    // Logo and hover are appended as raw bytes, without code-page conversion, so binary content
    // survives. Five texts plus these two give exactly seven fields.
    body.Append(logo);
    body.Append(separator);
    body.Append(hover);
    return body;
}

class BrandFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The brand values are globals, so clearing them both before and after each test keeps one
        // test's load from leaking into the next.
        ClearBrandValues();
        // Writing and loading need an existing executable beside the brand file; its content only
        // has to be stable.
        ASSERT_TRUE(FsWriteFileAtomic(exePath, Bytes("MZ launcher executable")));
        // Records each message text and answers OK, so reported failures can be checked without a
        // dialog waiting for input.
        SetMessageBoxHandlerForTests([this](const MessageBoxRequest& request) {
            messages.push_back(request.text);
            return kIdOk;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHandlerForTests(nullptr);
        ClearBrandValues();
    }

    // Loads the brand file beside the fake launcher; returns the application name afterwards.
    CWString Load(bool letMismatchPass = true, bool* result = nullptr)
    {
        // On a successful load the part before the middle dot is replaced by the brand name, so an
        // unchanged result means nothing was taken.
        CWString appName = u"澄枫·软件匣舟";
        bool loaded = LoadOemBrandingFileFrom(exePath, rcPath, letMismatchPass, appName);
        if (result)
            *result = loaded;
        return appName;
    }

    void ExpectUnbranded()
    {
        EXPECT_FALSE(IsBrandedBuild());
        EXPECT_TRUE(BrandName.empty() && BrandContactNumber.empty() && BrandHomepage.empty());
        EXPECT_TRUE(BrandWebAddress.empty() && BrandTutorialAddress.empty());
        EXPECT_TRUE(BrandLogo.empty() && BrandLogoHover.empty());
    }

    TempFolder folder;
    CWString exePath = folder.Join(u"launcher.exe");
    CWString rcPath = folder.Join(kBrandFileName);
    std::vector<CWString> messages;
    // Explicit lengths keep the embedded zero bytes that a C-string constructor would stop at: 14
    // bytes of logo and 13 of hover.
    const ByteBuffer logo = ByteBuffer("\x89PNG\r\n\0\x01\xff logo", 14);
    const ByteBuffer hover = ByteBuffer("GIF89a\0\0hover", 13);
};

TEST_F(BrandFileTest, WrittenFileReadsBackToTheSevenValues)
{
    ByteBuffer body = MakeBody({u"星河科技", u"123456789", u"www.xinghe.cn", u"https://web.xinghe.cn/a",
                                u"http://tut.xinghe.cn"},
                               logo, hover);
    ASSERT_TRUE(WriteOemBrandingFile(exePath, rcPath, body));
    // The file on disk is enciphered: the brand name is not readable in it.
    ByteBuffer raw;
    ASSERT_TRUE(FsReadFile(rcPath, raw));
    // The file is the check value followed by a body of equal length, so enciphering adds no
    // bytes.
    EXPECT_EQ(raw.size(), kBrandCheckValueLength + body.size());
    EXPECT_EQ(raw.View().find(SystemCodePageBytesFromText(u"星河科技").View()), std::string_view::npos);

    bool result = false;
    EXPECT_EQ(Load(true, &result), u"星河科技·软件匣舟");
    EXPECT_TRUE(result);
    EXPECT_EQ(BrandName, u"星河科技");
    EXPECT_EQ(BrandContactNumber, u"123456789");
    EXPECT_EQ(BrandHomepage, u"www.xinghe.cn");
    EXPECT_EQ(BrandWebAddress, u"https://web.xinghe.cn/a");
    EXPECT_EQ(BrandTutorialAddress, u"http://tut.xinghe.cn");
    EXPECT_EQ(BrandLogo, logo);
    EXPECT_EQ(BrandLogoHover, hover);
}

TEST_F(BrandFileTest, AddressDefaults)
{
    struct Case {
        std::vector<CWString> texts;
        const char16_t* web;
        const char16_t* tutorial;
    };
    const Case cases[] = {
        {{u"星河"}, u"http://", u"http://"},
        {{u"星河", u"1", u"home.cn", u"", u""}, u"http://home.cn", u"http://home.cn"},
        {{u"星河", u"1", u"home.cn", u"HTTPS://Web.cn", u""}, u"HTTPS://Web.cn", u"HTTPS://Web.cn"},
        {{u"星河", u"1", u"", u"web.cn/x", u"tut.cn"}, u"http://web.cn/x", u"tut.cn"},
    };
    for (const Case& c : cases) {
        ByteBuffer body;
        // Separators go only between texts here and no logo or hover follows, so trailing fields
        // are absent and must load as empty.
        for (size_t i = 0; i < c.texts.size(); ++i) {
            if (i > 0)
                body.Append(SystemCodePageBytesFromText(kBrandFieldSeparator));
            body.Append(SystemCodePageBytesFromText(c.texts[i]));
        }
        ASSERT_TRUE(WriteOemBrandingFile(exePath, rcPath, body));
        Load();
        SCOPED_TRACE(Utf8FromText(c.web));
        EXPECT_EQ(BrandName, u"星河");
        EXPECT_EQ(BrandWebAddress, c.web);
        EXPECT_EQ(BrandTutorialAddress, c.tutorial);
        EXPECT_TRUE(BrandLogo.empty() && BrandLogoHover.empty());
    }
}

TEST_F(BrandFileTest, ShortOrUnsafeFilesLeaveTheBuildUnbranded)
{
    const ByteBuffer body = MakeBody({u"星河", u"1", u"h.cn", u"", u""}, logo, hover);
    ASSERT_TRUE(WriteOemBrandingFile(exePath, rcPath, body));
    ByteBuffer good;
    ASSERT_TRUE(FsReadFile(rcPath, good));

    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"missing file", [&] { ASSERT_TRUE(FsDeleteFile(rcPath)); }},
        {"truncated check value", [&] { ASSERT_TRUE(FsWriteFileAtomic(rcPath, ByteBuffer(good.data(), 20))); }},
        {"check value only", [&] { ASSERT_TRUE(WriteOemBrandingFile(exePath, rcPath, {})); }},
        {"brand name that names a path", [&] {
             ASSERT_TRUE(WriteOemBrandingFile(exePath, rcPath, MakeBody({u"..\\星河"}, logo, hover)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from the intact file, so damage from one case does not carry into
        // the next.
        ASSERT_TRUE(FsWriteFileAtomic(rcPath, good));
        c.damage();
        bool result = false;
        EXPECT_EQ(Load(true, &result), u"澄枫·软件匣舟");
        // Missing, short or refused files still report success and only leave the build unbranded;
        // only a mismatch without the pass flag returns false.
        EXPECT_TRUE(result);
        ExpectUnbranded();
    }
}

TEST_F(BrandFileTest, MismatchedCheckValueIsReadAllTheSameWithThePassFlag)
{
    const ByteBuffer body = MakeBody({u"星河", u"1", u"h.cn", u"", u""}, logo, hover);
    const CWString otherExe = folder.Join(u"other.exe");
    ASSERT_TRUE(FsWriteFileAtomic(otherExe, Bytes("MZ another executable")));
    // The check value is computed for a different executable, so it does not match exePath when
    // loading.
    ASSERT_TRUE(WriteOemBrandingFile(otherExe, rcPath, body));
    bool result = false;
    EXPECT_EQ(Load(true, &result), u"星河·软件匣舟");
    EXPECT_TRUE(result);
    EXPECT_EQ(BrandName, u"星河");
    // Without the flag the same file is a reported mismatch and nothing is taken from it.
    Load(false, &result);
    EXPECT_FALSE(result);
    ExpectUnbranded();
}

TEST_F(BrandFileTest, MismatchWithoutPassIsReported)
{
    // The first bytes of this text stand as a check value that cannot match, so without the pass
    // flag the load fails.
    ASSERT_TRUE(FsWriteFileAtomic(rcPath, Bytes("not a brand file at all, but long enough to hold a check value")));
    bool result = true;
    Load(false, &result);
    EXPECT_FALSE(result);
    ExpectUnbranded();
    // A missing file is no mismatch.
    ASSERT_TRUE(FsDeleteFile(rcPath));
    Load(false, &result);
    EXPECT_TRUE(result);
}

TEST_F(BrandFileTest, WriteRefusesMissingExecutableOrPath)
{
    // With no executable to compute a check value from, nothing is written at all.
    EXPECT_FALSE(WriteOemBrandingFile(folder.Join(u"absent.exe"), rcPath, Bytes("x")));
    EXPECT_FALSE(FsExists(rcPath));
    EXPECT_FALSE(WriteOemBrandingFile(exePath, u"", Bytes("x")));
}

TEST_F(BrandFileTest, SplitCutsAndPadsToSevenFields)
{
    const CWString sep = kBrandFieldSeparator;
    // "a", separator, separator, "c" splits into "a", empty, "c", and the remaining four fields
    // are padded as empty, giving seven.
    auto fields = SplitBrandFields(SystemCodePageBytesFromText(u"a" + sep + sep + u"c"));
    ASSERT_EQ(fields.size(), kBrandFieldCount);
    EXPECT_EQ(fields[0], Bytes("a"));
    EXPECT_TRUE(fields[1].empty());
    EXPECT_EQ(fields[2], Bytes("c"));
    EXPECT_TRUE(fields[6].empty());
    CWString many;
    for (int i = 0; i < 9; ++i)
        many += CWString(1, char16_t(u'0' + i)) + sep;
    // Nine digits, each followed by a separator, give ten pieces. Splitting keeps only seven, so
    // field 6 is just "6" and is not merged with the rest.
    fields = SplitBrandFields(SystemCodePageBytesFromText(many));
    ASSERT_EQ(fields.size(), kBrandFieldCount);
    EXPECT_EQ(fields[6], Bytes("6"));
}

class RebrandTest : public BrandFileTest {
protected:
    void SetUp() override
    {
        BrandFileTest::SetUp();
        BrandName = u"星河";
        BrandContactNumber = u"10086";
        BrandHomepage = u"https://www.xinghe.cn/about";
        BrandLogo = logo;
        BrandLogoHover = hover;
        ASSERT_TRUE(FsCreateFolders(unpacked));
    }
    void Put(CWConstString name, std::string_view content)
    {
        ASSERT_TRUE(FsWriteFileAtomic(unpacked + u"/" + CWString(name), Bytes(content)));
    }

    CWString unpacked = folder.Join(u"澄枫·记事本64");
    CWString branded = folder.Join(u"星河·记事本64");
};

TEST_F(RebrandTest, RenamesFilesWritesBrandFileAndRenamesFolder)
{
    Put(u"澄枫·记事本.exe", "MZ notepad");
    Put(u"澄枫·记事本.ini", "[a]");
    // The trailing backslash is accepted. Files starting with the old name get the new name, the
    // brand file is written from the current globals, and the folder prefix is swapped.
    RebrandProgram(unpacked + u"\\", u"澄枫·记事本", u"星河·记事本", u"http://home.cn", u"http://tut.cn");

    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(FsExists(unpacked));
    const CWString exe = branded + u"/星河·记事本.exe";
    EXPECT_TRUE(FsIsFile(exe));
    EXPECT_TRUE(FsIsFile(branded + u"/星河·记事本.ini"));
    EXPECT_FALSE(FsExists(branded + u"/澄枫·记事本.exe"));

    std::optional<ByteBuffer> body = ReadBrandFileBody(exe, branded + u"/" + kBrandFileName);
    ASSERT_TRUE(body.has_value());
    auto fields = SplitBrandFields(*body);
    EXPECT_EQ(TextFromSystemCodePage(fields[0]), u"星河");
    EXPECT_EQ(TextFromSystemCodePage(fields[1]), u"10086");
    // The homepage is stored with its scheme and path stripped, leaving only the host.
    EXPECT_EQ(TextFromSystemCodePage(fields[2]), u"www.xinghe.cn");
    EXPECT_EQ(TextFromSystemCodePage(fields[3]), u"http://home.cn");
    EXPECT_EQ(TextFromSystemCodePage(fields[4]), u"http://tut.cn");
    EXPECT_EQ(fields[5], logo);
    EXPECT_EQ(fields[6], hover);
}

TEST_F(RebrandTest, ReplacesThePreviousDownload)
{
    ASSERT_TRUE(FsCreateFolders(branded));
    // A folder left from an earlier run under the branded name is replaced by the new content, not
    // merged with it.
    ASSERT_TRUE(FsWriteFileAtomic(branded + u"/星河·记事本.exe", Bytes("MZ old")));
    Put(u"澄枫·记事本.exe", "MZ new");
    RebrandProgram(unpacked, u"澄枫·记事本", u"星河·记事本", u"", u"");
    ByteBuffer exe;
    ASSERT_TRUE(FsReadFile(branded + u"/星河·记事本.exe", exe));
    EXPECT_EQ(exe, Bytes("MZ new"));
    EXPECT_FALSE(FsExists(unpacked));
    EXPECT_TRUE(messages.empty());
}

TEST_F(RebrandTest, MissingExecutableIsReportedAndFolderKept)
{
    Put(u"其他.exe", "MZ");
    RebrandProgram(unpacked, u"澄枫·记事本", u"星河·记事本", u"", u"");
    // Without the executable nothing is renamed or written, and exactly one message is shown.
    EXPECT_EQ(messages, std::vector<CWString>{u"OEM失败，因为原始程序不存在！"});
    EXPECT_TRUE(FsIsFile(unpacked + u"/其他.exe"));
    EXPECT_FALSE(FsExists(unpacked + u"/" + kBrandFileName));
    EXPECT_FALSE(FsExists(branded));
}

TEST_F(RebrandTest, NamesThatLeaveTheFolderAreRefused)
{
    Put(u"澄枫·记事本.exe", "MZ notepad");
    const CWString outside = folder.Join(u"evil.exe");
    // Each refused name shows one message and leaves the executable and the surrounding folder
    // untouched, giving four messages in total.
    for (const char16_t* shown : {u"../evil", u"..\\evil", u"..", u"a:b"}) {
        RebrandProgram(unpacked, u"澄枫·记事本", shown, u"", u"");
        EXPECT_FALSE(FsExists(outside));
        EXPECT_TRUE(FsIsFile(unpacked + u"/澄枫·记事本.exe"));
    }
    EXPECT_EQ(messages.size(), 4u);
    // A brand name with a separator never renames the folder out of the program directory.
    BrandName = u"../x";
    RebrandProgram(unpacked, u"澄枫·记事本", u"星河·记事本", u"", u"");
    EXPECT_TRUE(FsIsFile(unpacked + u"/星河·记事本.exe"));
}

} // namespace

TEST_F(BrandFileTest, KeyComesFromTheSetting)
{
    const ByteBuffer body = MakeBody({u"星河", u"1", u"h.cn", u"", u""}, logo, hover);
    ::setenv("CF_BRAND_FILE_KEY", "another key", 1);
    EXPECT_EQ(BrandFileKey(), u"another key");
    ASSERT_TRUE(WriteOemBrandingFile(exePath, rcPath, body));
    bool result = false;
    Load(false, &result);
    EXPECT_TRUE(result);
    EXPECT_EQ(BrandName, u"星河");
    // Under the default key the same file no longer checks out.
    ::unsetenv("CF_BRAND_FILE_KEY");
    EXPECT_EQ(BrandFileKey(), kDefaultBrandFileKey);
    Load(false, &result);
    EXPECT_FALSE(result);
    ExpectUnbranded();
}
