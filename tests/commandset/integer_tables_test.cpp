/*
 * Checks the integer-keyed tables: their text dump, cloning, assignment and reset, and that the
 * class record's factory builds the matching table kind. The dump tests reuse one output string,
 * so each DumpToText call must replace whatever the string held before rather than append to it.
 */
#include "commandset/integer_tables.h"

#include <gtest/gtest.h>

TEST(IntegerTables, DumpListsEntriesBySignedKey)
{
    ChangZhengShuDaoZhengShuHaXiBiao empty;
    CWString out = u"old";
    empty.DumpToText(out);
    EXPECT_EQ(out, u"哈希表成员数: 0\r\n");

    BianZhengShuDaoBianZhengShuHaXiBiao numbers;
    numbers.entries[5] = 50;
    numbers.entries[-1] = -10;
    numbers.entries[0] = 0;
    // Keys come out in ascending signed order (-1, 0, 5), not in insertion order, and every entry
    // line ends with "\r\n" like the count line.
    numbers.DumpToText(out);
    EXPECT_EQ(out, u"哈希表成员数: 3\r\n关键字: -1; 对应值: -10\r\n关键字: 0; 对应值: 0\r\n关键字: 5; 对应值: 50\r\n");

    BianZhengShuDaoWenBenXingHaXiBiao texts;
    texts.entries[7] = u"图标";
    texts.entries[-3] = u"";
    texts.DumpToText(out);
    EXPECT_EQ(out, u"哈希表成员数: 2\r\n关键字: -3; 对应值: \r\n关键字: 7; 对应值: 图标\r\n");

    ChangZhengShuDaoZhengShuHaXiBiao wide;
    // The most negative 64-bit key must still print with its sign and all nineteen digits.
    wide.entries[INT64_MIN] = 1;
    wide.DumpToText(out);
    EXPECT_EQ(out, u"哈希表成员数: 1\r\n关键字: -9223372036854775808; 对应值: 1\r\n");
}

TEST(IntegerTables, CopiesAreIndependent)
{
    ChangZhengShuDaoZhengShuHaXiBiao source;
    source.entries[1] = 10;
    // CloneObject hands back a base object, so the cast is needed to reach entries; edits to the
    // clone must leave the source's single entry as it was.
    auto clone = source.CloneObject();
    auto& copy = static_cast<ChangZhengShuDaoZhengShuHaXiBiao&>(*clone);
    copy.entries[1] = 11;
    copy.entries[2] = 20;
    EXPECT_EQ(source.entries, (std::map<int64_t, int32_t>{{1, 10}}));

    ChangZhengShuDaoZhengShuHaXiBiao assigned;
    ASSERT_TRUE(assigned.AssignObject(copy));
    EXPECT_TRUE(assigned.EqualsObject(copy));
    // Self-assignment has to succeed without emptying the table, so both entries stay.
    ASSERT_TRUE(assigned.AssignObject(assigned));
    EXPECT_EQ(assigned.entries.size(), 2u);
    // A table of another kind is refused.
    EXPECT_FALSE(assigned.AssignObject(BianZhengShuDaoBianZhengShuHaXiBiao()));
    assigned.ResetObject();
    EXPECT_TRUE(assigned.entries.empty());
}

TEST(IntegerTables, ClassRecordServesAsFactory)
{
    const ClassInfo& info = GetLongToIntTableClass();
    // The factory's object is taken over by the unique_ptr, which deletes it at the end of the
    // test.
    std::unique_ptr<ObjectBase> table(info.factory());
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->IsKindOf(ChangZhengShuDaoZhengShuHaXiBiao::StaticClassInfo()));
    EXPECT_FALSE(table->IsKindOf(BianZhengShuDaoBianZhengShuHaXiBiao::StaticClassInfo()));
}
