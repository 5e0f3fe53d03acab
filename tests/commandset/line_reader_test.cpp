/*
 * Exercises the line reader: how PrepareLineReader settles the separator and lastIndex, how
 * ReadNextLine advances position up to lastIndex, and how ReadFromStream checks a written reader's
 * fields against its text. Every reader here is set up in the same order: text is assigned first,
 * then PrepareLineReader runs, then lines are read.
 */
#include "commandset/line_reader.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
    const char16_t* text;
    const char16_t* separator;
    std::vector<CWString> lines;
};

// Reads until position passes lastIndex, which is the index of the text's last unit (5 for
// "ab\r\ncd"), so an empty text yields no lines at all.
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
    // An empty separator, or "\r\n", lets the reader choose: "\r\n" when the text contains it
    // anywhere, otherwise a single "\r" or "\n" as found, as the cases below show.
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
    // The returned position counts the line and its separator: 0 + 2 + 2 = 4; lineEnd records
    // where the line itself stopped, index 2.
    EXPECT_EQ(reader.ReadNextLine(line, &found), 4);
    EXPECT_EQ(line, u"ab");
    EXPECT_EQ(found, u"\r\n");
    EXPECT_EQ(reader.lineEnd, 2);

    // No separator follows the last line, so found is emptied, yet the position still advances by
    // the separator length: 4 + 2 + 2 = 8, while lineEnd is 4 + 2 = 6.
    EXPECT_EQ(reader.ReadNextLine(line, &found), 8);
    EXPECT_EQ(line, u"cd");
    EXPECT_EQ(found, u"");
    EXPECT_EQ(reader.lineEnd, 6);

    // Past the end: the line is emptied, the position stays.
    line = u"stale";
    // Position 8 already lies beyond lastIndex 5, so nothing is read and the position is returned
    // unchanged.
    EXPECT_EQ(reader.ReadNextLine(line), 8);
    EXPECT_EQ(line, u"");
}

TEST(LineReader, AStreamWithFieldsThatDisagreeIsRefused)
{
    struct Case {
        const char* label;
        int32_t lastIndex;
        int32_t separatorLength;
        bool accepted;
    };
    // The text "ab\ncd" is 5 units long; its separator "\n" 1 unit.
    const Case cases[] = {
        {"as prepared", 4, 1, true},
        {"at the text's end", 5, 1, true},
        {"past the text", 6, 1, false},
        {"far past the text", INT32_MAX, 1, false},
        {"before the text", -7, 1, true}, // nothing left to read
        {"separator shorter than its text", 4, 0, false},
        {"separator longer than its text", 4, 2, false},
        {"negative separator length", 4, -1, false},
    };
    for (const Case& c : cases) {
        ChengFengDouRuYiHangLei source;
        source.text = u"ab\ncd";
        source.PrepareLineReader(u"\n");
        // Position 3 puts the reader at "cd", so a valid stream leaves at most one line to read.
        source.position = 3;
        source.lastIndex = c.lastIndex;
        source.separatorLength = c.separatorLength;
        ByteBuffer bytes;
        ByteStreamWriter writer(bytes);
        source.WriteToStream(writer);

        ChengFengDouRuYiHangLei target;
        // A refused stream must leave the target's existing text untouched, which this preset
        // value lets the test see.
        target.text = u"kept";
        ByteStreamReader reader(bytes);
        ASSERT_EQ(target.ReadFromStream(reader), c.accepted) << c.label;
        if (!c.accepted) {
            EXPECT_EQ(target.text, u"kept") << c.label;
            continue;
        }
        const std::vector<CWString> rest = ReadAll(target);
        EXPECT_LE(rest.size(), 1u) << c.label;
    }
}
