#include "framework/core/text.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {
struct DecodeCase {
    const char* label;
    std::string bytes;
    std::string charset;
    std::u16string expected;
};
} // namespace

TEST(Text, DecodeTable)
{
    const DecodeCase cases[] = {
        {"GBK lead 81 40", "\x81\x40", "gbk", u"\u4E02"},
        {"gb2312 name maps to 936", "\xD6\xD0\xCE\xC4", "GB2312", u"中文"},
        {"iso-8859-1 0x80 is the euro sign", "\x80", "iso-8859-1", u"€"},
        {"big5", "\xA4\xA4", "big5", u"中"},
        {"shift_jis", "\x82\xA0", "shift_jis", u"あ"},
        {"utf-16be", "\x00\x41\x4E\x2D"s, "utf-16be", u"A中"},
        {"utf-16be keeps its byte-order mark as text", "\xFE\xFF\x00\x41"s, "UTF-16BE", u"\uFEFFA"},
        {"utf-8 invalid byte in the middle", "a\xFF" "b", "utf-8", u"a\uFFFDb"},
        {"utf-8 truncated sequence then ASCII", "\xE4\xB8z", "utf-8", u"\uFFFDz"},
        {"utf-8 overlong form", "\xC0\xAF", "utf-8", u"\uFFFD\uFFFD"},
        {"utf-8 four-byte sequence", "\xF0\x9F\x98\x80", "utf-8", u"😀"},
        {"NUL in the middle is kept", "a\0b"s, "utf-8", u"a\0b"s},
        {"GBK NUL in the middle is kept", "\xD6\xD0\0\xCE\xC4"s, "gbk", u"中\0文"s},
        {"GBK invalid trail byte", "\x81\x20x", "gbk", u"\uFFFD x"},
        // windows-1258 and windows-1255 hold a letter back until they know no combining mark follows.
        {"windows-1258 keeps the last letter", "abc", "windows-1258", u"abc"},
        {"windows-1255 keeps the last letter", "abc", "windows-1255", u"abc"},
        {"windows-1258 keeps the letter before a bad byte", "ab\x81" "c", "windows-1258", u"ab\uFFFDc"},
        {"windows-1255 keeps the last Hebrew letter", "\xF9\xEC\xE5\xED", "windows-1255", u"שלום"},
        {"windows-1255 keeps the letter before a bad byte", "\xF9\x81\xE5", "windows-1255", u"ש\uFFFDו"},
        {"windows-1258 letter with a combining mark", "a\xEC", "windows-1258", u"\u00E1"},
        // Bytes produced by iconv -t BIG5-HKSCS.
        {"Big5-HKSCS Cantonese characters", "\x9D\xF5\xC9\x4E\x9D\xF8\x9D\xF7", "big5-hkscs", u"嗰冇啲咗"},
        {"Big5-HKSCS has the euro sign of Big5", "\xA3\xE1" "a", "big5-hkscs", u"€a"},
    };
    for (const DecodeCase& c : cases) {
        CWString out;
        ASSERT_TRUE(DecodeCharset(c.bytes.data(), c.bytes.size(), c.charset, out)) << c.label;
        EXPECT_EQ(out, c.expected) << c.label;
    }
    CWString out;
    EXPECT_FALSE(DecodeCharset("x", 1, "no-such-charset", out));
}

TEST(Text, EncodeRoundTrips)
{
    const CWString sample = u"中文 abc 澄枫";
    for (const char* charset : {"utf-8", "gbk", "utf-16le", "utf-16be", "gb18030"}) {
        ByteBuffer bytes;
        ASSERT_TRUE(EncodeCharset(sample, charset, bytes)) << charset;
        CWString back;
        ASSERT_TRUE(DecodeCharset(bytes.data(), bytes.size(), charset, back)) << charset;
        EXPECT_EQ(back, sample) << charset;
    }
    // A character the code page lacks becomes "?" and the rest survives.
    ByteBuffer latin;
    ASSERT_TRUE(EncodeCharset(u"a中😀b", "iso-8859-1", latin));
    EXPECT_EQ(latin.ToStdString(), "a??b");
}

TEST(Text, SystemCodePageAndUtf16)
{
    EXPECT_EQ(TextFromSystemCodePage(std::string_view("\xB3\xCE\xB7\xE3")), u"澄枫");
    EXPECT_EQ(SystemCodePageBytesFromText(u"澄枫").ToStdString(), "\xB3\xCE\xB7\xE3");
    const ByteBuffer le = Utf16BytesFromText(u"A😀");
    EXPECT_EQ(le.ToStdString(), "\x41\x00\x3D\xD8\x00\xDE"s);
    EXPECT_EQ(TextFromUtf16Bytes(le), u"A😀");
    EXPECT_EQ(TextFromUtf16Bytes("\x41\x00\x42", 3), u"A\uFFFD"); // odd last byte
    EXPECT_EQ(Utf8FromText(u"a\xD800z"), "a\xEF\xBF\xBDz"); // lone surrogate
    EXPECT_EQ(TextFromUtf8(Utf8FromText(u"澄枫😀")), u"澄枫😀");
}

TEST(Text, Utf8Validity)
{
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ascii", true},
        {"a\0b"s, true},
        {"\xE4\xB8\xAD\xE6\x96\x87", true},     // 中文
        {"\xF0\x9F\x98\x80", true},              // 😀
        {"\xF4\x8F\xBF\xBF", true},              // U+10FFFF
        {"\xD6\xD0\xCE\xC4", false},             // 中文 in GBK
        {"\xE4\xB8", false},                      // cut off at the end
        {"\xE4\xB8z", false},                     // cut off before ASCII
        {"\xC0\xAF", false},                      // overlong
        {"\xE0\x80\xAF", false},                  // overlong, three bytes
        {"\xED\xA0\x80", false},                  // a surrogate
        {"\xF4\x90\x80\x80", false},              // above U+10FFFF
        {"\x80", false},                           // a lone continuation byte
        {"\xFF", false},
    };
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(IsValidUtf8(bytes), valid) << testing::PrintToString(bytes);
}

TEST(Text, ReadsBetterAsGbkThanUtf8Table)
{
    const std::pair<std::string, bool> cases[] = {
        {"\xCF\xB5\xCD\xB3", true},             // 系统 in GBK, "ϵͳ" in UTF-8
        {"\xD1\xA7\xCF\xB0", true},             // 学习, "ѧϰ"
        {"\xCD\xBC\xC6\xAC", true},             // 图片, "ͼƬ"
        {"[\xCF\xB5\xCD\xB3]\r\nk=1", true},   // among ASCII
        {"\xCF\xB5\xCD\xB3\xD6\xD0", true},     // 系统中: not UTF-8 at all, still GBK
        {"caf\xC3\xA9", true},                    // the price: UTF-8 "café" reads as GBK "caf茅"
        {"\xCE\xB1\xD0\x96", true},             // Greek and Cyrillic alike
        {"caf\xC3\xA9 \xE4\xB8\xAD", false},      // one three-byte character decides for UTF-8
        {"\xF0\x9F\x98\x80\xC3\xA9", false},      // so does a four-byte one
        {"", false},
        {"plain ascii", false},
        {"\xD6\xD0\xCE\xC4", false},             // 中文 in GBK: no UTF-8 sequence to mistake
        {"\xC3\xA9\xFF", false},                  // FF is no GBK byte
        {"\xC3\xA9\x81", false},                  // a GBK lead byte without its trail
        {"\xC3\xA9\x81\x30\x81\x30", true},       // a GB18030 four-byte form is GBK text too
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(ReadsBetterAsGbkThanUtf8(bytes), expected) << testing::PrintToString(bytes);
}

TEST(Text, LooksLikeUtf16Table)
{
    const auto le = [](const std::u16string& text) { return Utf16BytesFromText(text).ToStdString(); };
    const auto be = [](const std::u16string& text) { return Utf16BytesFromText(text, ByteOrder::BigEndian).ToStdString(); };
    const std::string utf8WithNul = "[\xE4\xB8\xBB]\n\xE5\xAE\xBD=800\0\nx=1234\n"s; // 22 bytes, NUL at 13
    const struct {
        const char* label;
        std::string bytes;
        bool littleEndian;
        bool bigEndian;
    } cases[] = {
        {"one ASCII letter", "A\0"s, true, false},
        {"one ASCII letter, big-endian", "\0A"s, false, true},
        {"an ini text", le(u"[主界面]\r\n配置网址=http://澄枫/a\r\n"), true, false},
        {"the same big-endian", be(u"[主界面]\r\n配置网址=http://澄枫/a\r\n"), false, true},
        {"one ASCII character in eight", le(u"二三四五六七八="), true, false},
        {"fewer", le(u"二三四五六七八九="), false, false},
        // Read the other way round, U+XX00 characters are ASCII ones.
        {"U+XX00 characters outnumber ASCII", le(u"一丁三=\u4E00\u5100"), false, true},
        {"odd length", "A\0B"s, false, false},
        {"empty", "", false, false},
        {"no zero byte", "\xD6\xD0\xCE\xC4", false, false},
        {"UTF-8 with a NUL at an odd place", utf8WithNul + "ab", false, false},
        {"UTF-8 with a NUL at an even place", "a" + utf8WithNul + "b\n", false, false},
        {"a NUL ending GBK text", "\xD6\xD0\xCE\xC4" "abcdefghijkl\xD6\0"s, false, false},
        // Below 16 bytes one NUL is one character in eight: such a short text is taken for UTF-16.
        {"a NUL ending a short GBK text", "\xD6\xD0\xCE\xC4" "abcdefghij\xD6\0"s, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LooksLikeUtf16(c.bytes, ByteOrder::LittleEndian), c.littleEndian) << c.label;
        EXPECT_EQ(LooksLikeUtf16(c.bytes, ByteOrder::BigEndian), c.bigEndian) << c.label;
    }
}

TEST(Text, AsciiCaseAndSearch)
{
    EXPECT_TRUE(EqualsIgnoreAsciiCase(u"HTTP://Ä", u"http://Ä"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase(u"Ä", u"ä")); // only ASCII letters fold
    EXPECT_EQ(FindText(u"abcABC", u"AB"), 3);
    EXPECT_EQ(FindText(u"abcABC", u"AB", 0, true), 0);
    EXPECT_EQ(FindText(u"abcABC", u"AB", 1, true), 3);
    EXPECT_EQ(FindText(u"abc", u"x", 0, true), -1);
    EXPECT_EQ(FindText(u"abc", u"", 9), -1);
}
