#include "commandset/line_reader.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
    const char16_t* text;
    const char16_t* separator;
    std::vector<CWString> lines;
};

std::vector<CWString> ReadAll(ChengFengDouRuYiHangLei& reader)
{
    std::vector<CWString> lines;
    CWString line;
    while (reader.position <= reader.lastIndex) {
        reader.ReadNextLine(line);
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(LineReader, CutsAtTheChosenSeparatorOnly)
{
    const LineCase cases[] = {
        {u"a\r\nb", u"", {u"a", u"b"}},
        {u"a\r\n", u"", {u"a"}},                    // a final separator opens no empty line
        {u"\r\n\r\nx", u"", {u"", u"", u"x"}},
        {u"", u"", {}},
        {u"x\r\ny\nz\n", u"", {u"x", u"y\nz\n"}},   // "\r\n" somewhere: lone "\n" stay inside
        {u"a\rb\nc", u"", {u"a", u"b\nc"}},         // "\r" and "\n" never adjacent: cut at "\r"
        {u"a\nb\n", u"\r\n", {u"a", u"b"}},         // "\r\n" asks for the automatic choice
        {u"a|b||c", u"|", {u"a", u"b", u"", u"c"}},
        {u"a<>b<>", u"<>", {u"a", u"b"}},
    };
    for (const auto& c : cases) {
        ChengFengDouRuYiHangLei reader;
        reader.text = c.text;
        reader.PrepareLineReader(c.separator);
        EXPECT_EQ(ReadAll(reader), c.lines) << "text: " << Utf8FromText(c.text);
    }
}

TEST(LineReader, ReportsTheFoundSeparatorAndStopsAtTheEnd)
{
    ChengFengDouRuYiHangLei reader;
    reader.text = u"ab\r\ncd";
    reader.PrepareLineReader(u"");
    EXPECT_EQ(reader.separator, u"\r\n");
    EXPECT_EQ(reader.lastIndex, 5);

    CWString line;
    CWString found = u"stale";
    EXPECT_EQ(reader.ReadNextLine(line, &found), 4);
    EXPECT_EQ(line, u"ab");
    EXPECT_EQ(found, u"\r\n");
    EXPECT_EQ(reader.lineEnd, 2);

    EXPECT_EQ(reader.ReadNextLine(line, &found), 8);
    EXPECT_EQ(line, u"cd");
    EXPECT_EQ(found, u"");
    EXPECT_EQ(reader.lineEnd, 6);

    // Past the end: the line is emptied, the position stays.
    line = u"stale";
    EXPECT_EQ(reader.ReadNextLine(line), 8);
    EXPECT_EQ(line, u"");
}
