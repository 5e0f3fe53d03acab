/*
 * Tests the program record type: its defaults, clones and assignment that share icon pixels, and
 * its byte stream. FilledRecord sets every field away from its default, so a field that a copy, a
 * stream or a dump misses makes the comparisons fail. StreamOf writes a record through a
 * ByteStreamWriter. ExpectedBytes builds the stream a small record must give, byte by byte, so the
 * layout and field order are checked as well as the round trip.
 */
#include "app/program_record.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

RuanJianXinXi FilledRecord()
{
    RuanJianXinXi record;
    record.isX64 = 1;
    record.name = u"澄枫·记事本";
    record.localVersion = u"1.2.0.1";
    record.latestVersion = u"1.3";
    record.homepage = u"https://example.invalid/home";
    record.tutorial = u"https://example.invalid/video";
    record.downloadAddress = u"https://example.invalid/a64.rar";
    record.programType = kMiniGame;
    // Red 0x99, green 0x66, blue 0x33, so the tests below read the pixel back as ARGB 0xFF996633.
    record.icon = WeiTuDuiXiangLei::Filled(4, 3, 0x00336699); // COLORREF: red in the low byte
    record.rowLabel = u"升级 1.3";
    record.compareResult = kUpdateAvailable;
    record.pinned = 1;
    record.useCount = 17;
    record.orderIndex = 5;
    record.downloadState = DownloadState::Unpacking;
    record.percent = 100;
    // The 64-bit fields get values above 32 bits, so a write or read of only the low half would
    // change them: here 8589934599.
    record.bytesAtLastSample = (int64_t(1) << 33) + 7;
    record.tickAtLastSample = (int64_t(5) << 40) + 3;
    record.statusText = u"正在解压..";
    // (3 << 32) + 1 = 12884901889, the text the dump test looks for.
    record.total = (int64_t(3) << 32) + 1;
    record.stopRequest = 1;
    record.tags = {u"工具", u"", u"文本"};
    return record;
}

ByteBuffer StreamOf(const RuanJianXinXi& record)
{
    ByteBuffer bytes;
    ByteStreamWriter writer(bytes);
    record.WriteToStream(writer);
    return bytes;
}

// Little-endian pieces of an expected stream, written out by hand.
struct ExpectedBytes {
    ByteBuffer bytes;
    // Writes the low width bytes of value, least significant first: Int(0x0102, 2) gives 02 01.
    void Int(uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void Int32(int32_t value) { Int(static_cast<uint32_t>(value), 4); }
    void Int64(int64_t value) { Int(static_cast<uint64_t>(value), 8); }
    void Ascii(const char* text)
    {
        const size_t length = std::char_traits<char>::length(text);
        // The prefix counts bytes of UTF-16 including the terminator: "ab" gives 6, then 61 00 62
        // 00 00 00. An empty text is a zero prefix with no characters.
        Int32(length ? static_cast<int32_t>(2 * (length + 1)) : 0);
        for (size_t i = 0; length && i <= length; ++i)
            Int(static_cast<uint8_t>(text[i]), 2);
    }
};

} // namespace

TEST(ProgramRecord, StartsAtTheDefaults)
{
    const RuanJianXinXi record;
    EXPECT_EQ(record.isX64, 0);
    EXPECT_TRUE(record.name.empty() && record.localVersion.empty() && record.latestVersion.empty());
    EXPECT_TRUE(record.homepage.empty() && record.tutorial.empty() && record.downloadAddress.empty());
    EXPECT_EQ(record.programType, kOrdinaryProgram);
    EXPECT_TRUE(record.icon.IsEmpty());
    EXPECT_TRUE(record.rowLabel.empty() && record.statusText.empty() && record.tags.empty());
    EXPECT_EQ(record.compareResult, kNotInstalled);
    // The OR is zero only when each of these fields is zero.
    EXPECT_EQ(record.pinned | record.useCount | record.orderIndex | record.percent | record.stopRequest, 0);
    EXPECT_EQ(record.downloadState, DownloadState::Idle);
    EXPECT_EQ(record.bytesAtLastSample | record.tickAtLastSample | record.total, 0);
    EXPECT_TRUE(record.IsKindOf(RuanJianXinXi::StaticClassInfo()));
}

TEST(ProgramRecord, CopiesAreIndependentButShareTheIconPixels)
{
    const RuanJianXinXi source = FilledRecord();
    std::unique_ptr<ObjectBase> clone = source.CloneObject();
    auto& copy = static_cast<RuanJianXinXi&>(*clone);
    EXPECT_TRUE(copy.EqualsObject(source));
    // Equal Image() values mean the clone shares the source's pixels rather than holding its own.
    EXPECT_EQ(copy.icon.Image(), source.icon.Image());

    // The 64-bit record is made from a clone and then changed; the source must not follow.
    copy.downloadAddress = u"other";
    copy.tags.push_back(u"新");
    // Changing the clone's pixel must leave the source's pixel at 0xFF996633, as checked below.
    copy.icon.SetPixelArgb(0, 0, 0xFF000000);
    EXPECT_EQ(source.downloadAddress, u"https://example.invalid/a64.rar");
    EXPECT_EQ(source.tags.size(), 3u);
    EXPECT_EQ(source.icon.GetPixelArgb(0, 0), 0xFF996633u);
    EXPECT_FALSE(copy.EqualsObject(source));

    // Destroying a clone leaves the source's icon valid.
    std::unique_ptr<ObjectBase> second = source.CloneObject();
    // Both clones are destroyed, in the opposite order to their creation, before the source's icon
    // is read again.
    second.reset();
    clone.reset();
    EXPECT_EQ(source.icon.GetWidth(), 4);
    EXPECT_EQ(source.icon.GetPixelArgb(3, 2), 0xFF996633u);
}

TEST(ProgramRecord, AssignAndReset)
{
    const RuanJianXinXi source = FilledRecord();
    RuanJianXinXi target;
    target.icon = WeiTuDuiXiangLei::Filled(1, 1, 0);
    ASSERT_TRUE(target.AssignObject(source));
    EXPECT_TRUE(target.EqualsObject(source));
    EXPECT_EQ(target.icon.Image(), source.icon.Image());

    // Assigning a record to itself must keep its tags.
    ASSERT_TRUE(target.AssignObject(target));
    EXPECT_EQ(target.tags, source.tags);

    // A record refuses an object of another class.
    EXPECT_FALSE(target.AssignObject(WeiTuDuiXiangLei()));

    target.ResetObject();
    EXPECT_TRUE(target.EqualsObject(RuanJianXinXi()));
    EXPECT_EQ(source.icon.GetPixelArgb(0, 0), 0xFF996633u);
}

TEST(ProgramRecord, StreamRoundTripKeepsEveryField)
{
    const RuanJianXinXi source = FilledRecord();
    const ByteBuffer bytes = StreamOf(source);
    RuanJianXinXi read;
    ByteStreamReader reader(bytes);
    ASSERT_TRUE(read.ReadFromStream(reader));
    // AtEnd shows the reader consumed exactly the bytes the writer produced.
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_TRUE(read.EqualsObject(source));
    EXPECT_EQ(read.bytesAtLastSample, (int64_t(1) << 33) + 7);
    EXPECT_EQ(read.tickAtLastSample, (int64_t(5) << 40) + 3);
    EXPECT_EQ(read.total, (int64_t(3) << 32) + 1);
    EXPECT_EQ(read.tags, (WenBenShuZuLei{u"工具", u"", u"文本"}));
    EXPECT_EQ(read.icon.GetPixelArgb(2, 1), 0xFF996633u);
}

TEST(ProgramRecord, StreamLayoutOfASmallRecord)
{
    RuanJianXinXi record;
    record.isX64 = 1;
    record.name = u"N";
    record.programType = kFreeProgram;
    record.compareResult = kUpToDate;
    record.useCount = -2;
    record.downloadState = DownloadState::Queued;
    record.bytesAtLastSample = 0x0102030405060708;
    record.total = -1;
    record.tags = {u"ab"};

    // The expected bytes follow the stream's field order. kFreeProgram is written as 1, kUpToDate
    // as 2 and Queued as 1. Texts use the Ascii form, and tags are a count followed by each text.
    ExpectedBytes expected;
    expected.Int32(1);     // x64 variant
    expected.Ascii("N");   // name
    for (int i = 0; i < 4; ++i)
        expected.Ascii(""); // local and latest version, homepage, tutorial
    expected.Ascii("");    // download address
    expected.Int32(1);     // type
    expected.Int32(0);     // icon: no picture
    expected.Ascii("");    // row label
    expected.Int32(2);     // compare result
    expected.Int32(0);     // pinned
    expected.Int32(-2);    // use count
    expected.Int32(0);     // order index
    expected.Int32(1);     // download state
    expected.Int32(0);     // percent
    // bytesAtLastSample comes out as 08 07 06 05 04 03 02 01.
    expected.Int64(0x0102030405060708);
    expected.Int64(0);     // tick at last sample
    expected.Ascii("");    // status text
    expected.Int64(-1);    // total
    expected.Int32(0);     // stop request
    expected.Int32(1);     // tags: one text
    expected.Ascii("ab");
    EXPECT_EQ(StreamOf(record), expected.bytes);
}

TEST(ProgramRecord, AShortStreamFailsAndLeavesTheRecordAlone)
{
    const ByteBuffer bytes = StreamOf(FilledRecord());
    RuanJianXinXi untouched;
    untouched.name = u"keep";
    // Covers every prefix up to 200 bytes, then every 37th, each shorter than the full stream.
    for (size_t length = 0; length < bytes.size(); length += (length < 200 ? 1 : 37)) {
        RuanJianXinXi target = untouched;
        ByteStreamReader reader(bytes.data(), length);
        EXPECT_FALSE(target.ReadFromStream(reader)) << length;
        // -3 is the error the reader reports for a stream that ends too early.
        EXPECT_EQ(reader.ErrorCode(), -3) << length;
        // A failed read must leave the target equal to its state before the read.
        EXPECT_TRUE(target.EqualsObject(untouched)) << length;
    }
}

TEST(ProgramRecord, DumpNamesEveryField)
{
    CWString dump;
    FilledRecord().DumpToText(dump);
    // rfind at position 0 returns 0 only when the dump starts with the class name.
    EXPECT_EQ(dump.rfind(u"RuanJianXinXi", 0), 0u);
    for (const char16_t* line : {u"name: 澄枫·记事本", u"downloadState: 4", u"total: 12884901889", u"tags: 3 elements"})
        EXPECT_NE(dump.find(line), CWString::npos) << Utf8FromText(line);
}
