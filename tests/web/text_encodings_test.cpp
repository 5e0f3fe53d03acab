/*
 * Checks the text-encoding helpers. DetectTextEncoding guesses a charset name from bytes,
 * IsLikelyUtf8 and FindMetaCharset feed that guess, and CodePageName and GetEncodingBom map names
 * and marks. ConvertTextEncoding rewrites a byte buffer in place from one charset to another, and
 * file decoding is checked through DecodeBytesToText and DecodeBytesToUtf16. The expectations
 * assume the system code page is GBK: empty defaults, "ANSI" and SystemCodePageName all lead to
 * GBK. Byte inputs that hold a zero byte use the s suffix so the std::string keeps every byte
 * instead of stopping at the first NUL.
 */
#include "web/text_encodings.h"

#include "framework/system/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// Going through std::string_view keeps the full length of the std::string, so embedded zero bytes
// reach the buffer.
ByteBuffer Bytes(const std::string& bytes) { return ByteBuffer(std::string_view(bytes)); }

// One detect row: the bytes, whether they are an HTML page, the default name passed in, the
// expected name, and the expected mark length.
struct DetectCase {
    const char* label;
    std::string bytes;
    bool isHtml;
    const char16_t* defaultName;
    const char16_t* expected;
    int32_t expectedMark; // -7: left unchanged
};

} // namespace

TEST(TextEncodings, DetectTable)
{
    // A byte-order mark wins over everything, even a meta charset, and sets the mark to its
    // length: 3 for UTF-8 and 2 for UTF-16. Without a mark, a two-byte text with a zero second
    // byte gives UTF-16 and a zero first byte gives UTF-16BE. With isHtml a meta charset is
    // returned as written, except that UTF-16 names give UTF-8 and x-user-defined gives
    // windows-1252. Otherwise the bytes decide between UTF-8 and the default, or GBK when the
    // default is empty.
    const DetectCase cases[] = {
        {"empty, no default: the system code page", "", false, u"", u"GBK", -7},
        {"empty with a default", "", false, u"big5", u"big5", -7},
        {"UTF-8 mark", "\xEF\xBB\xBF", false, u"", u"UTF-8", 3},
        {"UTF-8 mark wins over a meta charset", "\xEF\xBB\xBF<meta charset=\"gbk\">", true, u"", u"UTF-8", 3},
        {"two bytes of a UTF-8 mark are no mark", "\xEF\xBB", false, u"", u"GBK", -7},
        {"UTF-16LE mark", "\xFF\xFE" "a\0"s, false, u"", u"UTF-16", 2},
        {"UTF-16BE mark", "\xFE\xFF\0a"s, false, u"", u"UTF-16BE", 2},
        {"zero second byte", "A\0"s, false, u"", u"UTF-16", -7},
        {"zero first byte", "\0A"s, false, u"", u"UTF-16BE", -7},
        {"meta charset in a page, as written", "<html><META http-equiv=x content=\"text/html; charset=Big5\">", true, u"", u"Big5", -7},
        {"HTML5 meta charset without quotes", "<meta charset=utf-8><p>plain</p>", true, u"", u"utf-8", -7},
        {"a meta charset in single quotes", "<meta charset='shift_jis'>", true, u"", u"shift_jis", -7},
        {"the first meta that names a charset", "<meta name=a><meta charset=\"euc-kr\"><meta charset=\"gbk\">", true, u"", u"euc-kr", -7},
        {"gb2312 page saved as UTF-8", "<meta charset=\"gb2312\">\xE4\xB8\xAD\xE6\x96\x87", true, u"", u"UTF-8", -7},
        {"gbk page really in GBK", "<meta charset=\"gbk\">\xD6\xD0\xCE\xC4", true, u"GB18030", u"gbk", -7},
        {"meta ignored without the HTML flag", "<meta charset=\"big5\">\xA4\xA4", false, u"", u"GBK", -7},
        {"UTF-8 text with a Chinese character", "caf\xC3\xA9 \xE4\xB8\xAD", false, u"", u"UTF-8", -7},
        // Two-byte UTF-8 that is also GBK reads as GBK where the fallback is GBK; accented-only
        // UTF-8 pays for it.
        {"accented-only UTF-8 reads as GBK", "caf\xC3\xA9", false, u"", u"GBK", -7},
        {"accented-only UTF-8 stays UTF-8 beside another default", "caf\xC3\xA9", false, u"big5", u"UTF-8", -7},
        {"系统 in GBK", "\xCF\xB5\xCD\xB3", false, u"", u"GBK", -7},
        {"学习 in GBK with a GBK default", "\xD1\xA7\xCF\xB0", false, u"gb2312", u"gb2312", -7},
        {"图片 in a GBK page without a charset", "<p>\xCD\xBC\xC6\xAC</p>", true, u"", u"GBK", -7},
        {"图片 in a page declared GBK", "<meta charset=gbk><p>\xCD\xBC\xC6\xAC</p>", true, u"", u"gbk", -7},
        // One NUL does not make a text UTF-16.
        {"a NUL after the first letter of a GBK text", "A\0\xCF\xB5\xCD\xB3\xD1\xA7\xCF\xB0\xCD\xBC\xC6\xAC\xD6\xD0\xCE\xC4"s, false, u"", u"GBK", -7},
        {"a NUL in a UTF-8 text", "\xE4\xB8\xAD\0\xE6\x96\x87 and some more text"s, false, u"", u"UTF-8", -7},
        {"a NUL first in a UTF-8 text", "\0\xE4\xB8\xAD\xE6\x96\x87 text."s, false, u"", u"UTF-8", -7},
        {"UTF-16LE text without a mark", "<\0p\0>\0-N\x87\x65"s, true, u"", u"UTF-16", -7},
        {"UTF-16BE text without a mark", "\0<\0p\0>N-e\x87"s, true, u"", u"UTF-16BE", -7},
        // A meta tag naming UTF-16 cannot describe ASCII-compatible bytes: browsers read UTF-8.
        {"meta utf-16 on an ASCII page", "<meta charset=\"utf-16\"><p>\xE4\xB8\xAD</p>", true, u"", u"UTF-8", -7},
        {"meta UTF-16LE on an ASCII page", "<meta charset=UTF-16LE>", true, u"", u"UTF-8", -7},
        {"meta utf-16be on an ASCII page", "<meta http-equiv=Content-Type content=\"text/html; charset=utf-16be\">", true, u"", u"UTF-8", -7},
        {"meta unicode on an ASCII page", "<meta charset=' unicode '>", true, u"", u"UTF-8", -7},
        {"meta x-user-defined is windows-1252", "<meta charset=x-user-defined>", true, u"", u"windows-1252", -7},
        {"meta X-User-Defined is windows-1252", "<META CHARSET=\"X-User-Defined\">", true, u"", u"windows-1252", -7},
        {"emoji text is UTF-8", "ok \xF0\x9F\x98\x80\xF0\x9F\x98\x81", false, u"big5", u"UTF-8", -7},
        {"GBK text falls back to the default", "\xD6\xD0\xCE\xC4", false, u"big5", u"big5", -7},
        {"plain ASCII is not UTF-8", "abc", false, u"", u"GBK", -7},
    };
    for (const DetectCase& c : cases) {
        // The mark starts at -7 so rows expecting -7 prove DetectTextEncoding did not write it
        // when no byte-order mark was found.
        int32_t mark = -7;
        const ByteBuffer bytes = Bytes(c.bytes);
        EXPECT_EQ(DetectTextEncoding(bytes, c.isHtml, &mark, c.defaultName), CWString(c.expected)) << c.label;
        EXPECT_EQ(mark, c.expectedMark) << c.label;
    }
}

TEST(TextEncodings, IsLikelyUtf8Table)
{
    // True needs at least one valid multi-byte sequence, since empty and pure ASCII give false. A
    // single bad byte beside one good sequence already gives false, and overlong forms, surrogates
    // and values above U+10FFFF count as bad.
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {"only ascii", false},
        {"\xC3\xA9", true},
        {"\xC3" "A", false},                   // one bad byte, no good sequence
        {"\xC3\xA9\xFF", false},               // one good, one bad
        {"\xE4\xB8\xAD", true},
        {"\xF0\x9F\x98\x80", true},            // a four-byte sequence is good
        {"\xF0\x9F\x98\x80\xF0\x9F\x98", false}, // a cut-off one is three bad bytes
        {"\xD6\xD0\xCE\xC4", false},           // GBK
        {"\xC1\xAA\xCD\xA8", false},           // 联通 in GBK: C1 is no lead byte
        {"\xC0\xAF\xC1\xBF\xC3\xA9", false}, // overlong forms
        {"\xE0\x80\xAF\xE4\xB8\xAD", false}, // an overlong three-byte form
        {"\xED\xA0\x80\xED\xBF\xBF\xC3\xA9", false}, // surrogates
        {"\xF4\x90\x80\x80\xF5\x80\x80\x80\xC3\xA9", false}, // above U+10FFFF
        {"\xF4\x8F\xBF\xBF", true},            // U+10FFFF itself
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(IsLikelyUtf8(Bytes(bytes)), expected) << bytes;
}

TEST(TextEncodings, FindMetaCharsetTable)
{
    // The tag and attribute names match without case, and blanks, tabs or newlines may surround
    // "=". A charset inside a content attribute is found, and an empty charset is skipped for the
    // next meta. A trailing "/" is not part of an unquoted value. A tag with no closing ">" or a
    // charset outside a meta gives nothing, and "charset" as part of another attribute's value is
    // not taken.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"", u""},
        {u"<meta charset=\"UTF-8\">", u"UTF-8"},
        {u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />", u"gb2312"},
        {u"<meta content='text/html; charset=big5'>", u"big5"},
        {u"<meta charset=koi8-r/>", u"koi8-r"},
        {u"<meta name=x><meta charset=\"\"><MeTa CharSet='euc-jp'>", u"euc-jp"},
        {u"<meta charset=\"gbk\"", u""}, // no ">" closes the tag
        {u"<p>charset=\"gbk\"</p>", u""},
        {u"<meta charset = \"big5\">", u"big5"},
        {u"<meta http-equiv=Content-Type content=\"text/html; charset = big5\">", u"big5"},
        {u"<meta\tcharset\n=\tgbk>", u"gbk"},
        {u"<meta name=charset-note charset='euc-kr'>", u"euc-kr"},
    };
    for (const auto& [page, expected] : cases)
        EXPECT_EQ(FindMetaCharset(page), CWString(expected)) << Utf8FromText(page);
}

TEST(TextEncodings, CodePageNameAndBom)
{
    // CodePageName maps code-page numbers to names; an unknown number such as 437 gives an empty
    // name.
    EXPECT_EQ(CodePageName(936), u"GBK");
    EXPECT_EQ(CodePageName(65001), u"UTF-8");
    EXPECT_EQ(CodePageName(1252), u"ISO-8859-1");
    EXPECT_EQ(CodePageName(708), u"ASMO-708"); // the first line of the table
    EXPECT_EQ(CodePageName(50932), u"_AUTODETECT");
    EXPECT_EQ(CodePageName(437), u"");
    EXPECT_EQ(CodePageName(2936), u""); // only the end of 52936
    // The other tests lean on this: an empty default and the name "ANSI" both end up as GBK.
    EXPECT_EQ(SystemCodePageName(), u"GBK");

    // GetEncodingBom matches names without case and treats plain UTF-16 as little-endian; "UTF8"
    // without the hyphen gets no mark, like GBK.
    EXPECT_EQ(GetEncodingBom(u"utf-16le").ToStdString(), "\xFF\xFE");
    EXPECT_EQ(GetEncodingBom(u"UTF-16").ToStdString(), "\xFF\xFE");
    EXPECT_EQ(GetEncodingBom(u"Utf-16BE").ToStdString(), "\xFE\xFF");
    EXPECT_EQ(GetEncodingBom(u"utf-8").ToStdString(), "\xEF\xBB\xBF");
    EXPECT_TRUE(GetEncodingBom(u"GBK").empty());
    EXPECT_TRUE(GetEncodingBom(u"UTF8").empty());
}

namespace {
// One convert row; skip is the count of leading bytes dropped before converting, and expected
// holds the bytes of the target charset.
struct ConvertCase {
    const char* label;
    std::string bytes;
    const char16_t* source;
    const char16_t* target;
    int32_t skip;
    std::string expected;
};
} // namespace

TEST(TextEncodings, ConvertTable)
{
    // UTF-16 output is little-endian, as the UTF-16BE row shows by turning "A\0" into "\0A". A
    // skip of 9 over 2 bytes gives nothing, and an unknown or empty source name empties the
    // buffer. Equal source and target names only drop the skipped bytes, so 3 bytes of mark go and
    // "x" stays. Charset labels are trimmed and matched without case, and a replacement label
    // turns the whole input into one U+FFFD.
    const ConvertCase cases[] = {
        {"GBK 81 40", "\x81\x40", u"GBK", u"UTF-16", 0, "\x02\x4E"},
        {"gb2312 through the converter", "\xD6\xD0", u"gb2312", u"utf-16le", 0, "\x2D\x4E"},
        {"gb2312 to UTF-8", "\xD6\xD0", u"gb2312", u"UTF-8", 0, "\xE4\xB8\xAD"},
        {"iso-8859-1 0x80 is the euro sign", "\x80", u"iso-8859-1", u"UTF-16", 0, "\xAC\x20"},
        {"big5", "\xA4\xA4", u"big5", u"UTF-16", 0, "\x2D\x4E"},
        // Big5 pages are read as Big5-HKSCS, as browsers do (bytes produced by iconv -t BIG5-HKSCS).
        {"big5 keeps the Hong Kong characters", "\x9D\xF5\xC9\x4E\x9D\xF8\x9D\xF7", u"big5", u"UTF-8", 0, "嗰冇啲咗"},
        {"cn-big5 keeps the Hong Kong characters", "\x9D\xF5\xC9\x4E\x9D\xF8\x9D\xF7", u"cn-big5", u"UTF-16", 0, "\xF0\x55\x87\x51\x72\x55\x97\x54"},
        {"big5 keeps the euro sign", "\xA3\xE1", u"big5", u"UTF-8", 0, "€"},
        {"UTF-8 to big5 writes Big5", "中€", u"UTF-8", u"big5", 0, "\xA4\xA4\xA3\xE1"},
        // The converter is flushed at the end of the text.
        {"windows-1258 keeps the last letter", "abc", u"windows-1258", u"UTF-8", 0, "abc"},
        {"cp1255 keeps the last letter", "abc", u"cp1255", u"UTF-16", 0, "a\0b\0c\0"s},
        {"cp1255 keeps the last Hebrew letter", "\xF9\xEC\xE5\xED", u"cp1255", u"UTF-8", 0, "שלום"},
        {"shift_jis", "\x82\xA0", u"shift_jis", u"UTF-16", 0, "\x42\x30"},
        {"UTF-16 to shift_jis", "\x42\x30", u"UTF-16", u"shift_jis", 0, "\x82\xA0"},
        {"UTF-16BE to UTF-16 keeps the mark as U+FEFF", "\xFE\xFF\0A"s, u"UTF-16BE", u"UTF-16", 0, "\xFF\xFE" "A\0"s},
        {"UTF-16BE to UTF-16 after skipping the mark", "\xFE\xFF\0A"s, u"UTF-16BE", u"UTF-16", 2, "A\0"s},
        {"UTF-16 to UTF-16BE", "A\0\x2D\x4E"s, u"UTF-16", u"UTF-16BE", 0, "\0A\x4E\x2D"s},
        {"UTF-16BE to UTF-8", "\x4E\x2D"s, u"UTF-16BE", u"UTF-8", 0, "\xE4\xB8\xAD"},
        {"UTF-8 to GBK", "\xE4\xB8\xAD", u"UTF-8", u"GBK", 0, "\xD6\xD0"},
        {"UTF8 means UTF-8", "\xE4\xB8\xAD", u"UTF8", u"UTF-16LE", 0, "\x2D\x4E"},
        {"ANSI is the system code page", "\xD6\xD0", u"ANSI", u"UTF-16", 0, "\x2D\x4E"},
        {"same name only skips", "\xEF\xBB\xBFx", u"UTF-8", u"utf-8", 3, "x"},
        {"a NUL does not end UTF-8", "a\0b"s, u"UTF-8", u"UTF-16", 0, "a\0\0\0b\0"s},
        {"a NUL does not end GBK", "\xD6\xD0\0\xCE\xC4"s, u"GBK", u"UTF-16", 0, "\x2D\x4E\0\0\x87\x65"s},
        {"skip larger than the bytes", "ab", u"GBK", u"UTF-16", 9, ""},
        {"unknown charset gives nothing", "abc", u"no-such-charset", u"UTF-16", 0, ""},
        {"empty source name gives nothing", "abc", u"", u"UTF-16", 0, ""},
        // Labels of the web's encodings, trimmed and without case.
        {"chinese", "\xD6\xD0", u"chinese", u"UTF-16", 0, "\x2D\x4E"},
        {"gb_2312", "\xD6\xD0", u"gb_2312", u"UTF-16", 0, "\x2D\x4E"},
        {"csbig5", "\xA4\xA4", u"csbig5", u"UTF-16", 0, "\x2D\x4E"},
        {"x-x-big5", "\xA4\xA4", u"x-x-big5", u"UTF-16", 0, "\x2D\x4E"},
        {"ms950", "\xA4\xA4", u"MS950", u"UTF-16", 0, "\x2D\x4E"},
        {"windows-31j", "\x82\xA0", u"windows-31j", u"UTF-16", 0, "\x42\x30"},
        {"csshiftjis keeps the circled digit", "\x87\x40", u"csshiftjis", u"UTF-16", 0, "\x60\x24"},
        {"ms_kanji keeps the circled digit", "\x87\x40", u"ms_kanji", u"UTF-16", 0, "\x60\x24"},
        {"x-euc-jp", "\xA4\xA2", u"x-euc-jp", u"UTF-16", 0, "\x42\x30"},
        {"korean", "\xB0\xA1", u"korean", u"UTF-16", 0, "\x00\xAC"s},
        {"ks_c_5601-1989", "\xB0\xA1", u"ks_c_5601-1989", u"UTF-16", 0, "\x00\xAC"s},
        {"unicode-1-1-utf-8", "\xE4\xB8\xAD", u"unicode-1-1-utf-8", u"UTF-16", 0, "\x2D\x4E"},
        {"x-cp1252 smart quote", "\x93", u"x-cp1252", u"UTF-16", 0, "\x1C\x20"},
        {"l1 smart quote", "\x93", u"l1", u"UTF-16", 0, "\x1C\x20"},
        {"iso8859-1 smart quote", "\x93", u"iso8859-1", u"UTF-16", 0, "\x1C\x20"},
        {"cp819 smart quote", "\x93", u"cp819", u"UTF-16", 0, "\x1C\x20"},
        {"ansi_x3.4-1968 smart quote", "\x93", u"ANSI_X3.4-1968", u"UTF-16", 0, "\x1C\x20"},
        {"a label with blanks around it", "\xA4\xA4", u" Big5\t", u"UTF-16", 0, "\x2D\x4E"},
        {"unicode is UTF-16LE", "A\0"s, u"unicode", u"UTF-8", 0, "A"},
        {"unicodefffe is UTF-16BE", "\0A"s, u"unicodefffe", u"UTF-8", 0, "A"},
        {"x-user-defined", "a\x80\xFF", u"x-user-defined", u"UTF-16", 0, "a\0\x80\xF7\xFF\xF7"s},
        {"replacement labels give one U+FFFD", "<script>", u"iso-2022-kr", u"UTF-16", 0, "\xFD\xFF"},
        {"hz-gb-2312 is a replacement label", "~{<:Ky2;S;~}", u"HZ-GB-2312", u"UTF-16", 0, "\xFD\xFF"},
        // GBK and GB2312 pages are read as GB18030: four-byte characters survive.
        {"gbk four-byte character", "\x81\x30\x81\x30\xD6\xD0", u"gbk", u"UTF-16", 0, "\x80\0\x2D\x4E"s},
        {"gb2312 four-byte character", "\x95\x32\x82\x36", u"gb2312", u"UTF-16", 0, "\x40\xD8\x00\xDC"s},
        {"GBK euro sign", "\x80" "a", u"GBK", u"UTF-16", 0, "\xAC\x20" "a\0"s},
        {"UTF-16 to gbk writes GBK", "\x2D\x4E", u"UTF-16", u"gb2312", 0, "\xD6\xD0"},
    };
    for (const ConvertCase& c : cases) {
        ByteBuffer bytes = Bytes(c.bytes);
        CWString source = c.source;
        CWString target = c.target;
        // The buffer is rewritten in place; source and target are passed as variables because the
        // call may rewrite them to the names it used, as the next test checks.
        ConvertTextEncoding(bytes, source, target, c.skip);
        EXPECT_EQ(bytes.ToStdString(), c.expected) << c.label;
    }
}

TEST(TextEncodings, ConvertRewritesNamesAndReportsFailure)
{
    // "utf8" comes back as "UTF-8". A target of "ANSI" becomes the fifth argument "big5" when one
    // is given, and without one "ANSI" becomes GBK. An unknown source name returns false and
    // leaves the buffer empty.
    ByteBuffer bytes = Bytes("x");
    CWString source = u"utf8";
    CWString target = u"ANSI";
    EXPECT_TRUE(ConvertTextEncoding(bytes, source, target, 0, u"big5"));
    EXPECT_EQ(source, u"UTF-8");
    EXPECT_EQ(target, u"big5");

    source = u"ANSI";
    target = u"UTF-16";
    EXPECT_TRUE(ConvertTextEncoding(bytes, source, target, 0));
    EXPECT_EQ(source, u"GBK");

    bytes = Bytes("abc");
    source = u"x-unknown";
    EXPECT_FALSE(ConvertTextEncoding(bytes, source, target, 0));
    EXPECT_TRUE(bytes.empty());
}

TEST(TextEncodings, ListContainsText)
{
    // Items are trimmed, so " UTF-8 " matches "UTF-8", and comparison keeps case. Empty text is
    // not found even beside an empty item, and each character of the separator argument splits the
    // list.
    EXPECT_TRUE(ListContainsText(u"UTF-8", u"GBK| UTF-8 |UTF-16", u"|"));
    EXPECT_FALSE(ListContainsText(u"utf-8", u"GBK|UTF-8", u"|"));
    EXPECT_FALSE(ListContainsText(u"", u"GBK||UTF-8", u"|"));
    EXPECT_TRUE(ListContainsText(u"b", u"a,b;c", u",;"));
}

TEST(TextEncodings, DecodeFiles)
{
    // Three files in a scratch folder: UTF-8 with a mark, GBK without one, and UTF-16LE with a
    // mark.
    TempFolder folder;
    const CWString withMark = folder.Join(u"mark.txt");
    const CWString gbk = folder.Join(u"gbk.txt");
    const CWString utf16 = folder.Join(u"utf16.txt");
    ASSERT_TRUE(FsWriteFileAtomic(withMark, Bytes("\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87")));
    ASSERT_TRUE(FsWriteFileAtomic(gbk, Bytes("\xD6\xD0\xCE\xC4")));
    ASSERT_TRUE(FsWriteFileAtomic(utf16, Bytes("\xFF\xFE\x2D\x4E")));

    CWString name;
    bool hasMark = false;
    // With an empty name the encoding is detected and written back into name, and hasMark reports
    // the mark that was found.
    EXPECT_EQ(DecodeBytesToText(withMark, name, &hasMark), u"中文");
    EXPECT_EQ(name, u"UTF-8");
    EXPECT_TRUE(hasMark);

    name.clear();
    // Even with the default u"系统默认" passed, the GBK bytes are named GBK and no mark is reported.
    EXPECT_EQ(DecodeBytesToText(gbk, name, &hasMark, u"系统默认"), u"中文");
    EXPECT_EQ(name, u"GBK");
    EXPECT_FALSE(hasMark);

    name = u"utf-16le"; // a given name drops its own mark
    EXPECT_EQ(DecodeBytesToText(utf16, name, &hasMark), u"中");
    EXPECT_TRUE(hasMark);

    name.clear();
    // A missing file yields empty text, yet name is still filled in with a non-empty name.
    EXPECT_EQ(DecodeBytesToText(folder.Join(u"missing.txt"), name, &hasMark), u"");
    EXPECT_FALSE(name.empty());

    ByteBuffer bytes;
    ByteBuffer raw;
    name.clear();
    // DecodeBytesToUtf16 leaves the UTF-16 result in bytes and the file's bytes unchanged in raw;
    // nullptr is passed where no mark report is wanted.
    DecodeBytesToUtf16(bytes, gbk, name, nullptr, &raw);
    EXPECT_EQ(raw.ToStdString(), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(TextFromUtf16Bytes(bytes), u"中文");
}
