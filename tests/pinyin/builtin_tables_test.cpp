/*
 * Checks the built-in constant texts: the line layout of the code page table, where FindText finds
 * its lines, and the fixed user agent, text sample and date template strings.
 */
#include "pinyin/builtin_tables.h"

#include <gtest/gtest.h>

TEST(BuiltinTables, CodePageTableLinesAndSearch)
{
    EXPECT_EQ(CodePageTable.size(), 920u);
    size_t lineEnds = 0;
    // Each search resumes two units past the last match, so every "\r\n" pair is counted once.
    for (size_t at = CodePageTable.find(u"\r\n"); at != CWString::npos; at = CodePageTable.find(u"\r\n", at + 2))
        ++lineEnds;
    EXPECT_EQ(lineEnds, 32u) << "a leading line end and one after each of the 31 lines";
    EXPECT_EQ(CodePageTable.rfind(u"\r\n708,ASMO-708,阿拉伯字符 (ASMO 708)\r\n", 0), 0u);
    const CWString lastLine = u"\r\n65001,utf-8,Unicode (UTF-8) \r\n";
    ASSERT_GE(CodePageTable.size(), lastLine.size());
    EXPECT_EQ(CodePageTable.substr(CodePageTable.size() - lastLine.size()), lastLine);

    const struct {
        const char16_t* key;
        int64_t at;
    } searches[] = {{u"\r\n708,", 0}, {u"\r\n437,", -1}, {u"\r\n93,", -1}};
    for (const auto& s : searches)
        EXPECT_EQ(FindText(CodePageTable, s.key), s.at) << Utf8FromText(s.key);
    EXPECT_GT(FindText(CodePageTable, u"\r\n936,gbk,"), 0);
    EXPECT_EQ(FindText(CodePageTable, u"\r\n65001,"), int64_t(CodePageTable.size() - lastLine.size()));
}

TEST(BuiltinTables, FixedTexts)
{
    EXPECT_EQ(EdgeUserAgent,
              u"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/106.0.0.0 "
              u"Safari/537.36 Edg/106.0.1370.52");
    EXPECT_EQ(TextHeightSample, u"澄aA枫");
    EXPECT_EQ(TextHeightSample.size(), 4u);
    // GlyphSampleText is the same object as TextHeightSample, not an equal copy.
    EXPECT_EQ(&GlyphSampleText, &TextHeightSample);
    ASSERT_GT(DateTimeTemplates.size(), kChineseDateTemplate);
    EXPECT_EQ(DateTimeTemplates[kChineseDateTemplate], u"[年]年[月]月[日]日");
}
