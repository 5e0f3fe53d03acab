/*
 * Builds small executable images with the test PE writer, saves them in a temporary folder and
 * checks what ReadVersionInfo returns as a ChengFengBanBenXinXiLei. The cases cover 32- and 64-bit
 * images and reading only the string table named by the first translation. They also check that
 * members stay empty when a string, the translation list, the version resource or the file itself
 * is missing. The last test checks the structure's text dump and its byte-stream round trip.
 */
#include "app/version_info.h"

#include "tests/support/pe_writer.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace {
// Writes the image under the given name and returns its full path. A failed write is recorded as a
// test failure, but the path is still returned, so the following read sees a missing file.
CWString WriteProgram(const TempFolder& folder, const CWString& name, const PeImageSpec& spec)
{
    const CWString path = folder.Join(name);
    EXPECT_TRUE(WritePeImageFile(path, spec));
    return path;
}
} // namespace

TEST(VersionInfo, ReadsTheFirstTranslationsTable)
{
    TempFolder folder;
    // The same expectations hold for a 32-bit and a 64-bit image, so both layouts are read the
    // same way.
    for (const bool is64Bit : {false, true}) {
        PeImageSpec spec;
        spec.is64Bit = is64Bit;
        spec.version = SimpleVersionSpec({{u"FileVersion", u"2.53.0.0"}, {u"ProductName", u"澄枫·软件匣舟"}, {u"Comments", u""}});
        // A second table in another language is never read.
        spec.version->stringTables.push_back({u"040904b0", {{u"CompanyName", u"other"}}});
        const ChengFengBanBenXinXiLei info = ReadVersionInfo(WriteProgram(folder, is64Bit ? u"a64.exe" : u"a.exe", spec));
        EXPECT_EQ(info.fileVersion, u"2.53.0.0");
        EXPECT_EQ(info.productName, u"澄枫·软件匣舟");
        EXPECT_EQ(info.comments, u"");
        EXPECT_EQ(info.companyName, u"");
    }
}

TEST(VersionInfo, MissingPiecesLeaveMembersEmpty)
{
    TempFolder folder;
    PeImageSpec onlySpecial;
    onlySpecial.version = SimpleVersionSpec({{u"SpecialBuild", u"内测"}});
    const ChengFengBanBenXinXiLei special = ReadVersionInfo(WriteProgram(folder, u"s.exe", onlySpecial));
    EXPECT_EQ(special.specialBuild, u"内测");
    ChengFengBanBenXinXiLei expected;
    expected.specialBuild = u"内测";
    EXPECT_TRUE(special == expected);

    PeImageSpec noTranslation;
    noTranslation.version = SimpleVersionSpec({{u"FileVersion", u"1.0"}});
    // With the translation list emptied, no string table is chosen, so even the FileVersion that
    // is present stays empty.
    noTranslation.version->translations.clear();
    EXPECT_TRUE(ReadVersionInfo(WriteProgram(folder, u"t.exe", noTranslation)) == ChengFengBanBenXinXiLei());

    // An image with no version resource at all, and a path with no file behind it, both give a
    // default-constructed structure.
    EXPECT_TRUE(ReadVersionInfo(WriteProgram(folder, u"none.exe", PeImageSpec{})) == ChengFengBanBenXinXiLei());
    EXPECT_TRUE(ReadVersionInfo(folder.Join(u"missing.exe")) == ChengFengBanBenXinXiLei());
}

TEST(VersionInfo, DumpAndStreamForms)
{
    ChengFengBanBenXinXiLei info;
    info.fileVersion = u"1.2";
    CWString dump;
    info.DumpToText(dump);
    // rfind with a start of 0 is a prefix test. The dump must begin with the type heading, the
    // member count and the first four members numbered from 1, each line ending in CRLF.
    EXPECT_EQ(dump.rfind(u"<版本信息类_> 总共 12 个成员:\r\n1. 注释: \r\n2. 公司名称: \r\n3. 文件说明: \r\n4. 文件版本: 1.2\r\n", 0), 0u);
    EXPECT_NE(dump.find(u"12. 特殊版本: \r\n"), CWString::npos);

    // Twelve texts in member order: eleven empty (count 0) and "1.2" with its terminating zero.
    ByteBuffer stream;
    ByteStreamWriter writer(stream);
    info.WriteToStream(writer);
    // Each of the eleven empty texts takes only its four-byte count. "1.2" takes a four-byte count
    // plus eight bytes: three UTF-16 units and a terminating zero at two bytes each. So the total
    // is 44 + 4 + 8 = 56.
    EXPECT_EQ(stream.size(), 11 * 4 + 4 + 8u);
    EXPECT_EQ(stream[12], 8); // the fourth member's byte count
    ChengFengBanBenXinXiLei back;
    ByteStreamReader reader(stream);
    ASSERT_TRUE(back.ReadFromStream(reader));
    EXPECT_TRUE(back == info);
}
