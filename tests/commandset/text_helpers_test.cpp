/*
 * Pins the behaviour of the text, byte and number helpers with table-driven cases: each row holds
 * the inputs and the expected result, and a loop feeds every row to one helper and tags a failure
 * with its input. ExtractBetween is called several times with one shared position, so the tests
 * show how that position carries from call to call. The last test installs a numeric locale whose
 * decimal separator is a comma on the calling thread. It then checks that numbers are still
 * written and read with a point, and it skips when no such locale can be loaded or built.
 */
#include "commandset/text_helpers.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <locale.h>
#include <optional>
#include <random>

namespace {

TEST(ReplaceSubstring, Cases)
{
    // One row per call: count -1 replaces every match, and ignoreCase lets "ab" match "Ab", as the
    // rows below show.
    struct Case {
        CWString text, search, replacement;
        int32_t start, count;
        bool ignoreCase;
        CWString expected;
    };
    const Case cases[] = {
        {u"a-b-c", u"-", u"+", 0, -1, false, u"a+b+c"},
        {u"a-b-c", u"-", u"+", 0, 1, false, u"a+b-c"},
        {u"a-b-c", u"-", u"+", 2, 1, false, u"a-b+c"},     // first occurrence at or after the start
        {u"a-b-c", u"-", u"+", -5, -1, false, u"a+b+c"},   // a negative start counts as 0
        {u"a-b-c", u"-", u"+", 5, -1, false, u"a-b-c"},    // start at the end
        {u"a-b-c", u"-", u"+", 0, 0, false, u"a-b-c"},     // count 0
        {u"a-b-c", u"", u"+", 0, -1, false, u"a-b-c"},     // empty search
        {u"ab", u"abc", u"+", 0, -1, false, u"ab"},        // search longer than the text
        {u"xx", u"x", u"xx", 0, -1, false, u"xxxx"},       // replacements are not scanned again
        {u"AbAb", u"ab", u"c", 0, -1, false, u"AbAb"},
        {u"AbAb", u"ab", u"c", 0, -1, true, u"cc"},
        {u"行\r\n行\r\n", u"\r\n", MakeLineBreakMarker(), 0, -1, false, u"行\x1E行\x1E"},
    };
    for (const Case& c : cases) {
        // Names the text and search of the row in any failure inside the loop; they are converted
        // to UTF-8 so gtest can print them.
        SCOPED_TRACE(Utf8FromText(c.text + u" / " + c.search));
        EXPECT_EQ(ReplaceSubstring(c.text, c.search, c.replacement, c.start, c.count, c.ignoreCase), c.expected);
    }
}

// One position is shared by all three calls, so each search starts where the previous match ended,
// and starts collects where each left marker was found.
TEST(ExtractBetween, WalksATextAndRecordsStarts)
{
    const CWString page = u"<meta a><META b><meta c";
    int32_t position = 0;
    ZhengShuShuZuLei starts;
    EXPECT_EQ(ExtractBetween(page, u"<meta", u">", position, &starts), u" a");
    // Eight is one past the '>' at index 7, so the next search begins at the second tag.
    EXPECT_EQ(position, 8);
    EXPECT_EQ(ExtractBetween(page, u"<meta", u">", position, &starts), u" b"); // markers ignore ASCII case
    EXPECT_EQ(position, 16);
    EXPECT_EQ(ExtractBetween(page, u"<meta", u">", position, &starts), u""); // no right marker after the third
    // On failure the position becomes -2, and the third left marker at 16 is not added to starts,
    // which is why only two entries are expected.
    EXPECT_EQ(position, -2);
    EXPECT_EQ(starts, (ZhengShuShuZuLei{0, 8}));
}

TEST(ExtractBetween, MarkerCases)
{
    int32_t position = 0;
    // An empty right marker takes everything up to the end, and the position becomes the text
    // length, 8.
    EXPECT_EQ(ExtractBetween(u"k=v;rest", u"=", u"", position), u"v;rest");
    EXPECT_EQ(position, 8);

    position = 0;
    EXPECT_EQ(ExtractBetween(u"abc", u"x", u"c", position), u"");
    EXPECT_EQ(position, -2);

    // A start past the 3-character text fails with -2, even though both markers occur in the text.
    position = 10;
    EXPECT_EQ(ExtractBetween(u"abc", u"a", u"c", position), u"");
    EXPECT_EQ(position, -2);

    // An empty left marker starts at the given position, so a walk goes on from where it was.
    position = 0;
    EXPECT_EQ(ExtractBetween(u"a,b,c", u"", u",", position), u"a");
    // Two is one past the first ',', so the next call reads "b".
    EXPECT_EQ(position, 2);
    EXPECT_EQ(ExtractBetween(u"a,b,c", u"", u",", position), u"b");
    // With both markers empty the rest of the text from position 4 is returned, and the position
    // moves to the length, 5.
    EXPECT_EQ(ExtractBetween(u"a,b,c", u"", u"", position), u"c");
    EXPECT_EQ(position, 5);
    // At the end of the text even two empty markers fail, so a walk over the text ends with -2.
    EXPECT_EQ(ExtractBetween(u"a,b,c", u"", u"", position), u"");
    EXPECT_EQ(position, -2);

    // The position argument is left out here; because the left marker includes the preceding
    // "\r\n", the "52936," line does not match and "GBK" is read from the "936," line.
    EXPECT_EQ(ExtractBetween(u"\r\n52936,HZ,x\r\n936,GBK,y", u"\r\n936,", u","), u"GBK");
}

TEST(TextTrimming, TrimAndTwoCharPrefix)
{
    // Leading and trailing ideographic spaces, no-break spaces, tabs and CR LF are removed, while
    // the inner space stays.
    CWString text = u"\u3000\u00A0 \t a b\r\n\u3000";
    TrimText(text);
    EXPECT_EQ(text, u"a b");
    text = u" \u3000 ";
    TrimText(text);
    EXPECT_EQ(text, u"");

    struct Case {
        CWString text, prefix, expected;
    };
    // As the rows show, the first two characters of the text, or fewer in a shorter text, must
    // equal the whole prefix. "ab" with prefix "a" and "abc" with prefix "abc" are kept, while an
    // empty prefix removes up to two characters in every case.
    const Case cases[] = {
        {u"0xFF", u"0x", u"FF"}, {u"0yFF", u"0x", u"0yFF"}, {u"abc", u"", u"c"},  {u"a", u"", u""},
        {u"a", u"a", u""},       {u"ab", u"a", u"ab"},      {u"abc", u"abc", u"abc"},
    };
    for (const Case& c : cases) {
        CWString changed = c.text;
        RemoveTwoCharPrefix(changed, c.prefix);
        EXPECT_EQ(changed, c.expected) << Utf8FromText(c.text + u" / " + c.prefix);
    }
}

TEST(JoinTexts, SeparatorsPrefixesAndBaseNames)
{
    const WenBenShuZuLei elements = {u"a", u"", u"b"};
    // With the third argument false the empty element is dropped, so only one separator appears.
    EXPECT_EQ(JoinTexts(elements, u"; ", false), u"a; b");
    EXPECT_EQ(JoinTexts(elements, u"; ", true), u"a; ; b");
    // An empty list joins to an empty text even when empty elements are kept.
    EXPECT_EQ(JoinTexts({}, u"; ", true), u"");

    CWString separator = u"\r\n";
    // The fourth argument reduces each path to its file name without its last extension, for both
    // '\' and '/' separators, and wraps it in the given prefix and suffix: "two.tar.gz" becomes
    // "[two.tar]".
    EXPECT_EQ(JoinTexts({u"C:\\x\\one.txt", u"/tmp/two.tar.gz"}, separator, false, true, {}, u"[", u"]"),
              u"[one]\r\n[two.tar]");
}

TEST(JoinTexts, DrawsEachSeparatorFromTheChoices)
{
    const WenBenShuZuLei choices = {u"|", u"#"};
    CWString separator = u"unused";
    // Fifty one-character elements give 49 separators, 99 characters in all. The separators sit at
    // the odd indexes, and the separator passed by reference is left holding one of the choices.
    const CWString joined = JoinTexts(WenBenShuZuLei(50, u"x"), separator, true, false, choices);
    ASSERT_EQ(joined.size(), 99u);
    for (size_t i = 1; i < joined.size(); i += 2)
        EXPECT_TRUE(joined[i] == u'|' || joined[i] == u'#');
    EXPECT_TRUE(separator == u"|" || separator == u"#");
}

TEST(DecodePercentEscapes, Cases)
{
    struct Case {
        CWString text, expected;
    };
    // Escapes decode as UTF-8 bytes with hex digits in either case. A '%' without two hex digits
    // stays as written, '+' is not turned into a space, and an incomplete byte sequence becomes
    // U+FFFD.
    const Case cases[] = {
        {u"%E4%B8%AD", u"中"},
        {u"中%E4%B8%ADa", u"中中a"},
        {u"%e4%b8%ad", u"中"},
        {u"100%zz", u"100%zz"},
        {u"a%4", u"a%4"},
        {u"%", u"%"},
        {u"a+b%20c", u"a+b c"},
        {u"%F0%9F%98%80", u"\U0001F600"},
        // Characters already present stay whole, surrogate pairs included, next to escapes.
        {u"\U0001F600%41\U0001F600", u"\U0001F600A\U0001F600"},
        {u"%E4%B8\U0001F600", u"\uFFFD\U0001F600"}, // a cut escape sequence does not swallow a neighbour
        {u"", u""},
    };
    for (const Case& c : cases) {
        CWString text = c.text;
        DecodePercentEscapes(text);
        EXPECT_EQ(text, c.expected) << Utf8FromText(c.text);
    }
}

TEST(MarkLineBreaks, EveryLineBreakBecomesOneMarker)
{
    // CR LF counts as one break, while a lone CR or LF each count as one, so "\n\r" gives two
    // markers and "\r\r\n\n" gives three; a marker already present passes through.
    const std::pair<CWString, CWString> cases[] = {
        {u"", u""},
        {u"abc", u"abc"},
        {u"a\r\nb", u"a\x1e" u"b"},
        {u"a\nb", u"a\x1e" u"b"},
        {u"a\rb", u"a\x1e" u"b"},
        {u"a\n\rb", u"a\x1e\x1e" u"b"},
        {u"\r\r\n\n", u"\x1e\x1e\x1e"},
        {u"\r", u"\x1e"},
        {u"x\x1e", u"x\x1e"},
        {u"\U0001F600\n", u"\U0001F600\x1e"},
    };
    for (const auto& [text, marked] : cases)
        EXPECT_EQ(MarkLineBreaks(text), marked) << Utf8FromText(text);
}

TEST(ByteRanges, CopyAndFindBackward)
{
    const ByteBuffer buffer("0123401234");
    // CopyByteRange takes a start and a length; 8 with length 5 is cut at the end of the 10-byte
    // buffer, leaving "34".
    EXPECT_EQ(CopyByteRange(buffer, 2, 3), ByteBuffer("234"));
    EXPECT_EQ(CopyByteRange(buffer, 8, 5), ByteBuffer("34"));
    // A start at or past the end, a negative start or a negative length each give an empty buffer.
    EXPECT_TRUE(CopyByteRange(buffer, 10, 1).empty());
    EXPECT_TRUE(CopyByteRange(buffer, -1, 1).empty());
    EXPECT_TRUE(CopyByteRange(buffer, 0, -1).empty());
    EXPECT_TRUE(CopyByteRange({}, 0, 1).empty());

    const ByteBuffer sequence("34");
    // A position past the end finds the last "34", at 8.
    EXPECT_EQ(FindBytesBackward(buffer, sequence, 100), 8);
    EXPECT_EQ(FindBytesBackward(buffer, sequence, 9), 3); // a match must end at or before the position
    EXPECT_EQ(FindBytesBackward(buffer, sequence, 5), 3);
    // The match at 3 ends before index 5, which lies past position 4, so nothing is found.
    EXPECT_EQ(FindBytesBackward(buffer, sequence, 4), -1);
    EXPECT_EQ(FindBytesBackward(buffer, sequence, -1), -1);
    EXPECT_EQ(FindBytesBackward(buffer, {}, 5), -1);
    EXPECT_TRUE(MakeEmptyByteBuffer().empty());
}

TEST(Hashes, KnownValues)
{
    // An empty buffer hashes to 0 in both hash functions.
    EXPECT_EQ(HashBuffer(ByteBuffer()), 0);
    EXPECT_EQ(HashBuffer(ByteBuffer("abc")), 3389);
    // Word 1, then byte 2: ((5 * 5 + 1) * 5 + 2).
    EXPECT_EQ(HashBuffer(ByteBuffer{1, 0, 0, 0, 2}), 132);
    // The top bit is dropped: 4 * 5 + 0x80000000.
    EXPECT_EQ(HashBuffer(ByteBuffer{0, 0, 0, 0x80}), 20);

    EXPECT_EQ(HashBytes64(ByteBuffer()), 0);
    EXPECT_EQ(HashBytes64(ByteBuffer("abc")), 302159);
    // The UTF-16 bytes of "abc" differ from its narrow bytes, so this hash differs from the one
    // for "abc" as plain bytes.
    EXPECT_EQ(HashBytes64(Utf16BytesFromText(u"abc")), 16875376146);
}

TEST(Hashes, LongBuffersWrapWithoutOverflow)
{
    // Past 8 MB the byte-times-place products wrap in 32 bits and the 64-bit sum wraps many times.
    ByteBuffer bytes(9'000'000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(HashBuffer(bytes), 628359216);
    EXPECT_EQ(HashBytes64(bytes), 8018763925811779632);
}

TEST(ShellSorts, DoublesEndDescendingWithTheirIndexes)
{
    XiaoShuShuZuLei values = {1, 3, 2};
    ZhengShuShuZuLei indexes = {0, 1, 2};
    // The values end in descending order, and every swap is applied to indexes as well, so
    // indexes[k] still names the original slot of values[k].
    ShellSortDoublesWithIndex(values, indexes);
    EXPECT_EQ(values, (XiaoShuShuZuLei{3, 2, 1}));
    EXPECT_EQ(indexes, (ZhengShuShuZuLei{1, 2, 0}));

    // A fixed seed and values drawn from 0 to 49 among 200 give many duplicates; the check at the
    // end relies only on each value matching its index, not on the order of equal values.
    std::mt19937 random(7);
    values.clear();
    indexes.clear();
    for (int32_t i = 0; i < 200; ++i) {
        values.push_back(static_cast<double>(random() % 50));
        indexes.push_back(i);
    }
    const XiaoShuShuZuLei original = values;
    ShellSortDoublesWithIndex(values, indexes);
    EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend()));
    for (size_t k = 0; k < values.size(); ++k)
        EXPECT_EQ(values[k], original[static_cast<size_t>(indexes[k])]);
}

TEST(ShellSorts, IntsAscendWithTheirTexts)
{
    // INT32_MIN is included to show that ascending order holds at the bottom of the range, with
    // each text moving along with its number.
    ZhengShuShuZuLei values = {5, -1, 3, INT32_MIN, 4};
    WenBenShuZuLei texts = {u"e", u"a", u"c", u"min", u"d"};
    ShellSortIntsWithTexts(values, texts);
    EXPECT_EQ(values, (ZhengShuShuZuLei{INT32_MIN, -1, 3, 4, 5}));
    EXPECT_EQ(texts, (WenBenShuZuLei{u"min", u"a", u"c", u"d", u"e"}));
}

TEST(ShellSorts, StopAtTheShorterArray)
{
    XiaoShuShuZuLei values = {1, 2, 3, 4};
    ZhengShuShuZuLei indexes = {0, 1};
    ShellSortDoublesWithIndex(values, indexes);
    // Only the first two values, as many as there are indexes, are sorted; 3 and 4 keep their
    // places.
    EXPECT_EQ(values, (XiaoShuShuZuLei{2, 1, 3, 4}));
    EXPECT_EQ(indexes, (ZhengShuShuZuLei{1, 0}));

    ZhengShuShuZuLei ints = {3, 2, 1};
    WenBenShuZuLei texts = {u"c", u"b"};
    ShellSortIntsWithTexts(ints, texts);
    // With two texts only 3 and 2 are sorted, so 1 stays last even though it is the smallest.
    EXPECT_EQ(ints, (ZhengShuShuZuLei{2, 3, 1}));
    EXPECT_EQ(texts, (WenBenShuZuLei{u"b", u"c"}));

    ZhengShuShuZuLei longer = {2, 1};
    WenBenShuZuLei moreTexts = {u"b", u"a", u"kept"};
    ShellSortIntsWithTexts(longer, moreTexts);
    // A longer text array is sorted over the shorter length, and "kept" is left in place.
    EXPECT_EQ(moreTexts, (WenBenShuZuLei{u"a", u"b", u"kept"}));
}

TEST(EstimateWrappedTextHeight, Rows)
{
    // 15 characters + "\r\n": 16 bytes give 2 rows of 10, the final line break 1 more row.
    EXPECT_EQ(EstimateWrappedTextHeight(u"123456789012345\r\n", 60), 36);
    // With the default metrics a width of 60 holds 10 characters per row and each row is 12 high,
    // so 3 rows give 36.
    EXPECT_EQ(EstimateWrappedTextHeight(u"a\r\n\r\nb", 60), 36);   // an empty middle line still takes a row
    // Five Chinese characters take 10 bytes; with 1 more that makes 11, which needs 2 rows of 10,
    // so the result is 24.
    EXPECT_EQ(EstimateWrappedTextHeight(u"中文中文中", 60), 24);   // 10 code-page bytes + 1
    EXPECT_EQ(EstimateWrappedTextHeight(u"", 60), 0);

    ChengFengWeiZhiLei metrics;
    metrics.width = 8;
    metrics.height = 20;
    // A width of 32 at 8 per character holds 4 per row; 7 characters plus 1 make 8 bytes, which
    // fill 2 rows of 20, giving 40.
    EXPECT_EQ(EstimateWrappedTextHeight(u"1234567", 32, metrics), 40); // 8 bytes, 4 per row
}

TEST(EstimateWrappedTextHeight, AtLeastOneCharacterPerRow)
{
    // A width below one character still fits one per row: 3 bytes plus 1 make 4 rows of 12, giving
    // 48.
    EXPECT_EQ(EstimateWrappedTextHeight(u"abc", 3), 48); // narrower than a character: 4 rows
    EXPECT_EQ(EstimateWrappedTextHeight(u"abc", -10), 48);
    ChengFengWeiZhiLei zeroWidth;
    zeroWidth.height = 10;
    // The expected 20 is two rows of height 10.
    EXPECT_EQ(EstimateWrappedTextHeight(u"abc", 2, zeroWidth), 20);
}

TEST(NumberTexts, ByteSizes)
{
    struct Case {
        int64_t bytes;
        CWString expected;
    };
    // Each unit is 1024 of the one below, and one decimal is shown only when it is not zero. At
    // 1048575 the unit is still KB, since the value is below 1048576, and 1023.999 rounds to 1024.
    const Case cases[] = {
        {0, u"0 B"},
        {1023, u"1023 B"},
        {1024, u"1 KB"},
        {1536, u"1.5 KB"},
        {1048575, u"1024 KB"}, // the unit is chosen before rounding
        {1048576, u"1 MB"},
        {1610612736, u"1.5 GB"},
        {int64_t(1) << 50, u"1 PB"},
        {INT64_MAX, u"8 EB"},
        {-5, u"-5 B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatByteSize(c.bytes), c.expected) << c.bytes;
}

TEST(NumberTexts, Durations)
{
    struct Case {
        int64_t milliseconds;
        CWString expected;
    };
    const int64_t day = 86'400'000;
    // 45 days gives 1.5 of the month unit and 540 days gives 1.5 of the year unit, so these steps
    // are 30 and 360 days; 1234 shows that up to two decimals are kept.
    const Case cases[] = {
        {0, u"0 毫秒"},           {999, u"999 毫秒"},       {1500, u"1.5 秒"},           {90'000, u"1.5 分"},
        {5'400'000, u"1.5 时"},   {day * 3 / 2, u"1.5 天"}, {day * 45, u"1.5 月"},       {day * 540, u"1.5 年"},
        {1234, u"1.23 秒"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDuration(c.milliseconds), c.expected) << c.milliseconds;
}

TEST(NumberTexts, LeadingIntegersReadLikeTheCLibraryAndClamp)
{
    // Reading works like strtol: ASCII whitespace is skipped, then one optional sign and ASCII
    // digits are read, and the result is held within the int32 range instead of overflowing.
    const std::pair<CWString, int32_t> cases[] = {
        {u"", 0},
        {u"   ", 0},
        {u"abc", 0},
        {u"42abc", 42},
        {u" \t\r\n\v\f-17", -17},
        {u"+8", 8},
        {u"-", 0},
        {u"+-5", 0},
        {u"- 5", 0},
        {u"\u3000" u"5", 0}, // only ASCII blanks are skipped
        {u"\uFF15", 0},       // and only ASCII digits read
        {u"007", 7},
        {u"2147483647", INT32_MAX},
        {u"2147483648", INT32_MAX},
        {u"-2147483648", INT32_MIN},
        {u"-2147483649", INT32_MIN},
        {u"99999999999999999999999", INT32_MAX},
        {u"-99999999999999999999999", INT32_MIN},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ReadLeadingInteger(text), expected) << Utf8FromText(text);
}

TEST(NumberTexts, LeadingDecimalsArePlainDecimalNumbersOnly)
{
    // Only the sign, digits, a point and an exponent with digits are read. nan, inf and hex forms
    // give 0, a hex form reading only its leading "0", and a value too large for a double gives 0,
    // not an infinity.
    const std::pair<CWString, double> cases[] = {
        {u"45000.75", 45000.75},
        {u"45000.5abc", 45000.5},
        {u" \t-1.5", -1.5},
        {u"+2", 2},
        {u".5", 0.5},
        {u"5.", 5},
        {u"1e3", 1000},
        {u"1E+3", 1000},
        {u"25E-1", 2.5},
        {u"5e", 5},   // an exponent without digits is not read
        {u"5e+x", 5},
        {u"45000,75", 45000}, // "," is no decimal separator in any locale
        {u"", 0},
        {u".", 0},
        {u"-", 0},
        {u"e5", 0},
        {u"nan", 0},
        {u"NAN", 0},
        {u"-nan(1)", 0},
        {u"inf", 0},
        {u"-Infinity", 0},
        {u"0x1p20", 0},   // hexadecimal: the leading "0" only
        {u"0X10", 0},
        {u"1e400", 0},    // too large for a double
        {u"-1e400", 0},
        {u"\uFF15", 0},   // only ASCII digits
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ReadLeadingDecimal(text), expected) << Utf8FromText(text);
}

TEST(NumberTexts, DoubleTextAndTruthValues)
{
    EXPECT_EQ(DoubleToText(0.0000001), u"0");
    EXPECT_EQ(DoubleToText(45000.5), u"45000.5");
    // Up to 15 significant digits are kept, so the rounding error of 0.1 + 0.2 disappears and the
    // 19-digit value below is cut to 15.
    EXPECT_EQ(DoubleToText(0.1 + 0.2), u"0.3");
    EXPECT_EQ(DoubleToText(-45000.75), u"-45000.75");
    // Large and small values are written with a signed exponent of at least two digits.
    EXPECT_EQ(DoubleToText(1.5e20), u"1.5E+20");
    EXPECT_EQ(DoubleToText(0.00001), u"1E-05");
    EXPECT_EQ(DoubleToText(1234567890123456789.0), u"1.23456789012346E+18");
    EXPECT_EQ(DoubleToText(46000.123456789012), u"46000.123456789");
    EXPECT_EQ(BoolToDigitText(true), u"1");
    EXPECT_EQ(BoolToDigitText(false), u"0");

    // Surrounding blanks are trimmed, then only "真", "1" and "true" in any case count as true;
    // "yes", "2" and a text holding both words are false.
    const std::pair<CWString, bool> cases[] = {
        {u"真", true},  {u" TRUE ", true}, {u"\t1\r\n", true}, {u"True", true}, {u"", false},
        {u"假", false}, {u"false", false}, {u"0", false},      {u"yes", false}, {u"2", false}, {u"真 假", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TextToBool(text), expected) << Utf8FromText(text);
}

// A numeric locale whose decimal separator is ",": the system's de_DE.UTF-8, else one compiled
// from the system's German locale source into a throw-away folder (newlocale honours LOCPATH).
class GermanNumericLocale {
public:
    // The installed locale is tried first, and compiling is attempted only if it is missing.
    GermanNumericLocale()
    {
        // Only LC_NUMERIC is taken, since the tests depend only on the decimal separator.
        locale = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
        if (locale == nullptr)
            Compile();
    }
    ~GermanNumericLocale()
    {
        if (locale != nullptr)
            freelocale(locale);
    }
    // A copy would call freelocale a second time on the same handle, so copying is removed.
    GermanNumericLocale(const GermanNumericLocale&) = delete;
    GermanNumericLocale& operator=(const GermanNumericLocale&) = delete;

    // Null means no German locale could be had, and missingReason then gives the skip message.
    locale_t locale = nullptr;
    std::string missingReason;

private:
    void Compile()
    {
        // Both the source and localedef are checked before running anything, so a missing tool
        // produces a clear skip reason instead of a failed build.
        if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE") || std::system("command -v localedef >/dev/null 2>&1") != 0) {
            missingReason = "de_DE.UTF-8 is not installed, and there is no localedef and German locale source to build it";
            return;
        }
        const std::string target = folder.NativeJoin("de_DE.UTF-8");
        // localedef warns (and exits with 1) about details of the source, but writes the locale.
        (void)std::system(("localedef -c -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1").c_str());
        // The old LOCPATH is saved so it can be restored; otherwise later locale lookups in the
        // process would keep searching the temporary folder.
        const char* previous = std::getenv("LOCPATH");
        const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("LOCPATH", Utf8FromText(folder.Path()).c_str(), 1);
        // LOCPATH is set just for this newlocale call and restored directly after it.
        locale = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
        if (saved)
            setenv("LOCPATH", saved->c_str(), 1);
        else
            unsetenv("LOCPATH");
        if (locale == nullptr)
            missingReason = "de_DE.UTF-8 is not installed and could not be built with localedef";
    }

    TempFolder folder;
};

// The calling thread uses the locale while the guard lives, as a program does after setlocale
// (Qt sets the user's locale at start).
class ThreadLocaleGuard {
public:
    // uselocale returns the thread's previous locale, which is kept so the destructor can
    // reinstall it.
    explicit ThreadLocaleGuard(locale_t locale) : previous(uselocale(locale)) {}
    ~ThreadLocaleGuard() { uselocale(previous); }
    ThreadLocaleGuard(const ThreadLocaleGuard&) = delete;
    ThreadLocaleGuard& operator=(const ThreadLocaleGuard&) = delete;

private:
    locale_t previous;
};

TEST(NumberTexts, WrittenAndReadAlikeInEveryLocale)
{
    GermanNumericLocale german;
    if (german.locale == nullptr)
        GTEST_SKIP() << german.missingReason;
    // The guard is declared after german, so it is destroyed first and restores the thread's
    // locale before freelocale releases the German one.
    ThreadLocaleGuard guard(german.locale);
    char check[16];
    // If the locale did not write "1,5" the test below would prove nothing, so the test stops
    // here.
    std::snprintf(check, sizeof(check), "%.1f", 1.5);
    ASSERT_STREQ(check, "1,5") << "the locale in use writes numbers the German way";

    const std::pair<double, CWString> written[] = {
        {1.5, u"1.5"}, {45000.75, u"45000.75"}, {-0.25, u"-0.25"}, {1.5e20, u"1.5E+20"},
    };
    for (const auto& [value, text] : written) {
        EXPECT_EQ(DoubleToText(value), text) << value;
        // Each value must survive a round trip: it is written with a point and read back to the
        // same double.
        EXPECT_EQ(ReadLeadingDecimal(text), value) << Utf8FromText(text);
    }
    // Under the German locale the comma still ends the number, so only 45000 is read.
    EXPECT_EQ(ReadLeadingDecimal(u"45000,75"), 45000);
    EXPECT_EQ(FormatByteSize(1536), u"1.5 KB");
    EXPECT_EQ(FormatDuration(1500), u"1.5 秒");
}

} // namespace
