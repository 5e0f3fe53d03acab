/*
 * Checks that ChengFengZiTiLei1 turns its fields into a comma-separated text of face name, size
 * and five integers, and parses that text back. The table cases show blanks, tabs and line breaks
 * around a field are dropped, and a number takes its leading digits and is clamped to the int32
 * range. Missing fields become 0 and fields past the seventh are ignored.
 */
#include "commandset/font_description.h"

#include <gtest/gtest.h>

namespace {

TEST(FontDescription, NewObjectFormatsTheDefault)
{
    EXPECT_EQ(ChengFengZiTiLei1().FormatFontDescription(), kDefaultFontDescription);
    EXPECT_EQ(CWString(kDefaultFontDescription), u"微软雅黑, 11, 0, 0, 0, 0, 0");
}

TEST(FontDescription, ParseAndFormatTable)
{
    struct Case {
        CWString description, formatted;
    };
    // In flag positions, 1, 真 and TRUE read as 1, while false, 2 and yes read as 0.
    const Case cases[] = {
        {u"宋体,12,真,false,TRUE,0,900", u"宋体, 12, 1, 0, 1, 0, 900"},
        {u"微软雅黑, 11, 0, 0, 0, 0, 0", u"微软雅黑, 11, 0, 0, 0, 0, 0"},
        {u"", u", 0, 0, 0, 0, 0, 0"}, // not the defaults: callers substitute those themselves
        {u"Arial, 9", u"Arial, 9, 0, 0, 0, 0, 0"},
        {u"A, 9, 2, yes, 1 , \t1\r\n, 0", u"A, 9, 0, 0, 1, 1, 0"},
        {u"A, 12px, 0, 0, 0, 0, 45deg", u"A, 12, 0, 0, 0, 0, 45"},
        {u"A, -3, 0, 0, 0, 0, -900", u"A, -3, 0, 0, 0, 0, -900"},
        {u"A, abc, 0, 0, 0, 0, +7", u"A, 0, 0, 0, 0, 0, 7"},
        {u"A, 99999999999, 0, 0, 0, 0, -99999999999", u"A, 2147483647, 0, 0, 0, 0, -2147483648"},
        {u"A, 1, 1, 1, 1, 1, 1, 8, 9", u"A, 1, 1, 1, 1, 1, 1"},
        {u"  Segoe UI  ,,", u"Segoe UI, 0, 0, 0, 0, 0, 0"},
    };
    for (const Case& c : cases) {
        ChengFengZiTiLei1 font;
        font.ParseFontDescription(c.description);
        EXPECT_EQ(font.FormatFontDescription(), c.formatted) << Utf8FromText(c.description);
    }
}

TEST(FontDescription, FieldsSetDirectly)
{
    ChengFengZiTiLei1 font;
    font.userValue = 42;
    font.ParseFontDescription(u"Mono, 10");
    EXPECT_EQ(font.faceName, u"Mono");
    EXPECT_EQ(font.size, 10);
    EXPECT_EQ(font.userValue, 42); // not part of the text
    // Formatting writes any nonzero flag as 1, including a negative one.
    font.bold = 5;
    font.underline = -1;
    EXPECT_EQ(font.FormatFontDescription(), u"Mono, 10, 1, 0, 1, 0, 0");
}

} // namespace
