// Item text of the combo box: separators, header lines, LF pairing, escapes, numbers, and the row
// operations' answers for indexes outside the rows.
#include "dialogs/combo_box.h"
#include "dialogs/combo_items.h"

#include <gtest/gtest.h>

namespace {
struct RowExpect {
    const char16_t* text;
    int32_t value, icon, extra, state;
};

// Each case feeds its text to a fresh combo's SetItemsText and checks the row count, all five
// fields of every row, and the field separator left in force. emptyIconMeansFirst decides how a
// missing icon field reads: with it set, the icon is 0; without it, -1 (compare "two rows" and
// "empty icon -1"). The extra value reads as -1 and the state as 0 whenever those fields are
// absent.
TEST(ComboItems, ItemTextTable)
{
    struct Case {
        const char16_t* name;
        const char16_t* itemText;
        bool emptyIconMeansFirst;
        std::vector<RowExpect> rows;
        const char16_t* separatorAfter;
    };
    // Worked cases. In "clamped", 4278190080 becomes 2147483647 and -9999999999 becomes INT32_MIN.
    // In "LF pairs", LF-only text is taken two lines at a time, with the second line read as the
    // value (non-numbers give 0), so "A\nB\nC" keeps only A. "trailing CRLF" leaves a third, empty
    // row. "spaces and signs" skips leading blanks, reads a sign and stops at the first non-digit.
    // An empty field reads as 0.
    const Case cases[] = {
        {u"two rows", u"A|1\r\nB|2", true, {{u"A", 1, 0, -1, 0}, {u"B", 2, 0, -1, 0}}, u"|"},
        {u"empty icon -1", u"A|1\r\nB|2", false, {{u"A", 1, -1, -1, 0}, {u"B", 2, -1, -1, 0}}, u"|"},
        {u"header", u"{参数分隔符}##\r\nA##5##2##7##1", true, {{u"A", 5, 2, 7, 1}}, u"##"},
        {u"empty separator", u"{参数分隔符}\r\na|b|c\r\nd", true, {{u"a|b|c", 0, 0, -1, 0}, {u"d", 0, 0, -1, 0}}, u""},
        {u"escape", u"a{124}b|3|{124}", true, {{u"a|b", 3, 0, -1, 0}}, u"|"},
        {u"six fields", u"A|1|2|3|4|5|6", true, {{u"A", 1, 2, 3, 4}}, u"|"},
        {u"separator row", u"A\r\n[-]\r\nB", true, {{u"A", 0, 0, -1, 0}, {u"[-]", 0, 0, -1, 0}, {u"B", 0, 0, -1, 0}}, u"|"},
        {u"LF pairs", u"A\nB\nC\nD", true, {{u"A", 0, 0, -1, 0}, {u"C", 0, 0, -1, 0}}, u"|"},
        {u"LF values", u"A\n7\nC\n8", true, {{u"A", 7, 0, -1, 0}, {u"C", 8, 0, -1, 0}}, u"|"},
        {u"LF odd", u"A\nB\nC", true, {{u"A", 0, 0, -1, 0}}, u"|"},
        {u"trailing CRLF", u"A\r\nB\r\n", true, {{u"A", 0, 0, -1, 0}, {u"B", 0, 0, -1, 0}, {u"", 0, 0, -1, 0}}, u"|"},
        {u"hex is not read", u"X|0xFF000000", true, {{u"X", 0, 0, -1, 0}}, u"|"},
        {u"clamped", u"X|4278190080|-9999999999", true, {{u"X", 2147483647, -2147483647 - 1, -1, 0}}, u"|"},
        {u"button face", u"X|-16777216", true, {{u"X", -16777216, 0, -1, 0}}, u"|"},
        {u"spaces and signs", u"X| +12abc|  -3||x", true, {{u"X", 12, -3, -1, 0}}, u"|"},
        {u"empty", u"", true, {}, u"|"},
    };
    // Every case gets a new combo, because a header separator stays in force for later texts and
    // would leak into the next case.
    for (const Case& c : cases) {
        ChengFengZuGeKuang1 combo;
        combo.emptyIconMeansFirst = c.emptyIconMeansFirst ? 1 : 0;
        combo.SetItemsText(c.itemText);
        const auto at = ::testing::Message() << Utf8FromText(c.name);
        // ASSERT ends this case before the row loop indexes past a short items vector.
        ASSERT_EQ(combo.items.size(), c.rows.size()) << at;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const ChengFengXiangMu& row = combo.items[i];
            EXPECT_EQ(row.text, CWString(c.rows[i].text)) << at << " row " << i;
            EXPECT_EQ(row.value, c.rows[i].value) << at << " row " << i;
            EXPECT_EQ(row.iconIndex, c.rows[i].icon) << at << " row " << i;
            EXPECT_EQ(row.extraValue, c.rows[i].extra) << at << " row " << i;
            EXPECT_EQ(row.state, c.rows[i].state) << at << " row " << i;
        }
        EXPECT_EQ(combo.fieldSeparator, CWString(c.separatorAfter)) << at;
    }
}

// The "##" set by the header still splits "B##6##1", which has no header of its own, so the value
// is 6 and the icon is 1.
TEST(ComboItems, HeaderSeparatorStaysForLaterTextsAndLfHeaderIsPairedFirst)
{
    ChengFengZuGeKuang1 combo;
    combo.SetItemsText(u"{参数分隔符}##\r\nA##5");
    combo.SetItemsText(u"B##6##1");
    ASSERT_EQ(combo.items.size(), 1u);
    EXPECT_EQ(combo.items[0].value, 6);
    EXPECT_EQ(combo.items[0].iconIndex, 1);

    // In LF-only text the header is joined with the next line before line 0 is examined: the
    // separator becomes "##" + "|" + that line (the separator in force when pairing).
    ChengFengZuGeKuang1 lf;
    // The header and X form one LF pair, so the pair is consumed as the header and no row is left.
    lf.SetItemsText(u"{参数分隔符}##\nX");
    EXPECT_TRUE(lf.items.empty());
    EXPECT_EQ(lf.fieldSeparator, u"##|X");
}

TEST(ComboItems, FindSeparatorInsertAtTopAndValueTexts)
{
    ChengFengZuGeKuang1 combo;
    combo.SetItemsText(u"A\r\n[-]\r\nB\r\n[-]");
    // Only the first "[-]" row counts: index 1, not 3.
    EXPECT_EQ(combo.FindSeparatorItem(), 1);
    combo.SetItemsText(u"A");
    EXPECT_EQ(combo.FindSeparatorItem(), -1);

    // An empty value text adds nothing to valueTexts, and the row's value stays 0 rather than
    // taking the second argument.
    combo.InsertItemAtTop(u"first", 1, u"");
    EXPECT_EQ(combo.items[0].value, 0);
    EXPECT_TRUE(combo.valueTexts.empty());
    // Each distinct non-empty value text is stored once, and the row's value becomes its index.
    // "cmd /c" is 0 both times and "other" is 1, while the second argument lands in iconIndex (z
    // gets 3).
    combo.InsertItemAtTop(u"x", 1, u"cmd /c");
    combo.InsertItemAtTop(u"y", 2, u"other");
    combo.InsertItemAtTop(u"z", 3, u"cmd /c");
    ASSERT_EQ(combo.items.size(), 5u);
    EXPECT_EQ(combo.items[0].text, u"z");
    EXPECT_EQ(combo.items[0].value, 0);
    EXPECT_EQ(combo.items[1].value, 1);
    EXPECT_EQ(combo.items[2].value, 0);
    EXPECT_EQ(combo.items[0].extraValue, -1);
    EXPECT_EQ(combo.items[0].iconIndex, 3);
    EXPECT_EQ(combo.valueTexts, (WenBenShuZuLei{u"cmd /c", u"other"}));
    // A new item text clears the value texts.
    combo.SetItemsText(u"Q");
    EXPECT_TRUE(combo.valueTexts.empty());
}

TEST(ComboItems, IndexesOutsideTheRowsChangeNothingAndReportFailure)
{
    ChengFengZuGeKuang1 combo;
    combo.SetItemsText(u"A|1\r\nB|2");
    struct Case {
        int32_t index;
        bool valid;
    };
    // Covers -1, one past the last row, and far out on both sides, with 0 as the one valid index.
    for (const Case c : {Case{-1, false}, Case{2, false}, Case{100, false}, Case{-100, false}, Case{0, true}}) {
        const auto at = ::testing::Message() << "index " << c.index;
        // Each case works on its own combo, since the valid case renames and removes row 0 and
        // would change the rows for the next index.
        ChengFengZuGeKuang1 copy;
        copy.SetItemsText(u"A|1\r\nB|2");
        EXPECT_EQ(copy.GetItemText(c.index), c.valid ? u"A" : u"") << at;
        EXPECT_EQ(copy.GetItemValue(c.index), c.valid ? 1 : 0) << at;
        // For index 0, SetItemText succeeds and RemoveItem then drops that row, leaving one. Any
        // other index fails both calls and leaves both rows, "A" first.
        EXPECT_EQ(copy.SetItemText(c.index, u"N"), c.valid) << at;
        EXPECT_EQ(copy.RemoveItem(c.index), c.valid) << at;
        EXPECT_EQ(copy.items.size(), c.valid ? 1u : 2u) << at;
        if (!c.valid) {
            EXPECT_EQ(copy.items[0].text, u"A") << at;
        }
    }
}

TEST(ComboItems, RequestedRowBeforeTheRowsExistBecomesCurrent)
{
    ChengFengZuGeKuang1 combo;
    // With no rows yet, the request is kept in requestedIndex and currentIndex stays -1.
    combo.SetCurrentItem(1);
    EXPECT_EQ(combo.currentIndex, -1);
    EXPECT_EQ(combo.requestedIndex, 1);
    // The rows arrive and the kept request, via restoreIndex, becomes current. Row 1 is "B", which
    // also fills the edit box.
    combo.SetItemsText(u"A\r\nB\r\nC");
    EXPECT_EQ(combo.restoreIndex, 1);
    EXPECT_EQ(combo.GetCurrentIndex(), 1);
    EXPECT_EQ(combo.GetComboText(), u"B");
    EXPECT_EQ(combo.editBox.GetControlText(), u"B");
    // A current row that no longer exists is cleared with its text.
    combo.SetCurrentItem(2);
    // A one-row text has no row 2, so the current index drops to -1 and the edit box empties.
    combo.SetItemsText(u"A");
    EXPECT_EQ(combo.GetCurrentIndex(), -1);
    EXPECT_EQ(combo.editBox.GetControlText(), u"");
}

TEST(ComboItems, StreamAndEquality)
{
    ChengFengXiangMu row;
    row.text = CWString(u"文本");
    row.value = -2;
    row.iconIndex = 3;
    row.extraValue = -1;
    row.state = 0x808080;
    ByteBuffer bytes;
    ByteStreamWriter writer(bytes);
    // The round trip must reproduce every field, including a negative value and a non-zero state.
    // The next check shows that state takes part in ==.
    row.WriteToStream(writer);
    ChengFengXiangMu back;
    ByteStreamReader reader(bytes);
    ASSERT_TRUE(back.ReadFromStream(reader));
    EXPECT_TRUE(back == row);
    back.state = 0;
    EXPECT_FALSE(back == row);
    // A short stream leaves the row unchanged.
    ByteBuffer cut = bytes;
    // Dropping the last two bytes makes the read fail. The row must still equal a default one, so
    // a failed read writes no partial fields.
    cut.resize(cut.size() - 2);
    ChengFengXiangMu untouched;
    ByteStreamReader shortReader(cut);
    EXPECT_FALSE(untouched.ReadFromStream(shortReader));
    EXPECT_TRUE(untouched == ChengFengXiangMu());
}
} // namespace
