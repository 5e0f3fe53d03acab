// The item store of the tree/list box: the byte layout, reading and changing items, tree
// navigation (searching and through complete indexes alike) and the displayed rows.
#include "components/tree_box.h"
#include "components/tree_box_bytes.h"
#include "components/tree_box_items.h"
#include "tests/components/tree_box_test_trees.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {
// Each int is cut to its low byte.
ByteBuffer Bytes(std::initializer_list<int> values)
{
    ByteBuffer bytes;
    for (int value : values)
        bytes.push_back(uint8_t(value));
    return bytes;
}

ByteBuffer Concat(std::initializer_list<ByteBuffer> parts)
{
    ByteBuffer all;
    for (const ByteBuffer& part : parts)
        all.Append(part);
    return all;
}

// What every lookup answers for one item, with the triples it hands out.
struct ItemAnswers {
    int32_t parent, root, previous, next, descendants;
    ZhengShuShuZuLei parentPos, previousPos, nextPos, subtreeOut;
    bool operator==(const ItemAnswers&) const = default;
};

// Each query gets its own fresh input triple, so no answer depends on what an earlier query left
// behind; the output triples are kept for comparison.
ItemAnswers Ask(TreeItemStore& store, int32_t item)
{
    ItemAnswers answers{};
    ZhengShuShuZuLei pos;
    answers.parent = store.GetParentItem(item, pos, answers.parentPos);
    ZhengShuShuZuLei rootPos;
    answers.root = store.GetRootItem(item, rootPos);
    ZhengShuShuZuLei previousPos;
    answers.previous = store.GetPreviousSibling(item, previousPos, answers.previousPos);
    ZhengShuShuZuLei nextPos;
    answers.next = store.GetNextSibling(item, nextPos, answers.nextPos);
    ZhengShuShuZuLei subtreePos;
    answers.descendants = store.GetSubtreeInfo(item, subtreePos, answers.subtreeOut, false);
    return answers;
}
} // namespace

TEST(TreeItemStore, ItemBytesAreLaidOutExactly)
{
    const ByteBuffer text = Bytes({0x61, 0, 0x62, 0, 0x63, 0});
    const ByteBuffer separator = Bytes({1, 2, 3, 4});
    const ByteBuffer head = Bytes({0, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0, 0});
    const ByteBuffer colours = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});

    TreeItemStore full;
    full.AddTreeBoxItem(u"abc", 2, 0, 7);
    // A full record is text, separator, head and colours, in that order: 6 + 4 + 18 + 8 = 36
    // bytes.
    EXPECT_EQ(full.ItemBuffer, Concat({text, separator, head, colours}));
    EXPECT_EQ(full.ItemBuffer.size(), 36u);
    EXPECT_EQ(full.ItemCount, 1);

    TreeItemStore compact;
    // Compact records can be chosen on an empty store.
    ASSERT_TRUE(compact.UseCompactRecords());
    compact.AddTreeBoxItem(u"abc", 2, 0, 7);
    EXPECT_EQ(compact.ItemBuffer, Concat({text, separator, head}));
    EXPECT_EQ(compact.RecordLength, 18);
    ZhengShuShuZuLei pos;
    // A compact record has no colour bytes, and its text colour reads as -1.
    EXPECT_EQ(compact.GetItemTextColour(0, pos), -1);
    EXPECT_EQ(compact.GetItemValue(0), 7);
    EXPECT_FALSE(compact.UseCompactRecords()); // not once items exist
}

TEST(TreeItemStore, SeparatorBytesInATextBecomeReplacementCharacters)
{
    const ByteBuffer separator = Bytes({1, 2, 3, 4});
    struct Case {
        CWString text;
        CWString stored;
    };
    const Case cases[] = {
        {u"a\u0201\u0403b", u"a\uFFFD\u0403b"},             // in step with the code units
        {u"\u0100\u0302\u0004", u"\uFFFD\u0302\u0004"},       // across three units
        {u"\u0201\u0403\u0201\u0403", u"\uFFFD\u0403\uFFFD\u0403"},
        {u"\u0102\u0304", u"\u0102\u0304"},                   // other bytes stay
        {u"软件", u"软件"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithoutSeparatorBytes(c.text, separator), c.stored);
        TreeItemStore store;
        store.AddTreeBoxItem(c.text, -1, 0, 1);
        store.AddTreeBoxItem(u"next", -1, 0, 2);
        EXPECT_EQ(store.GetItemText(0), c.stored);
        EXPECT_EQ(store.GetItemValue(1), 2);
        ZhengShuShuZuLei pos;
        ASSERT_TRUE(store.SetItem(1, c.text, kKeepFlags, kKeepCheck, pos, true));
        EXPECT_EQ(store.GetItemText(1), c.stored);
        // Counting over the whole buffer still finds exactly two items, so no separator is left
        // inside a text.
        EXPECT_EQ(store.CountItemsInRange({0, int32_t(store.ItemBuffer.size()) - 1}), 2);
    }
}

TEST(TreeItemStore, ReadersRejectItemsOutsideTheList)
{
    TreeItemStore store;
    store.AddTreeBoxItem(u"", 3, 0, 5);
    store.AddTreeBoxItem(u"b", 4, 0, 6);
    ZhengShuShuZuLei pos;
    ASSERT_TRUE(store.LocateItem(1, pos, -1));
    // An empty text: the separator comes first, and the next item starts right after the record.
    EXPECT_EQ(pos, (ZhengShuShuZuLei{30, 61, 0}));
    // Negative, one past the end and both extremes give the default answers, and setting fails.
    for (int32_t item : {-1, 2, INT32_MIN, INT32_MAX}) {
        ZhengShuShuZuLei none;
        EXPECT_EQ(store.GetItemValue(item), 0);
        EXPECT_EQ(store.GetItemFlags(item, none), kNoFlags);
        EXPECT_EQ(store.GetItemIcon(item, none), -1);
        EXPECT_EQ(store.GetItemText(item), u"");
        EXPECT_EQ(store.GetParentItem(item), -1);
        EXPECT_FALSE(store.LocateItem(item, none, -1));
        EXPECT_FALSE(store.SetItem(item, u"x", 1, 1, none, true));
    }
    // A triple that names no item is refused, not read.
    ZhengShuShuZuLei wrong{0, 5, 0};
    EXPECT_EQ(store.GetItemValue(0, wrong), 0);
}

TEST(TreeItemStore, LevelsMustKeepTheTreeWellFormed)
{
    TreeItemStore store;
    // The first item must be at level 0; after that each may go at most one level deeper than the
    // previous item, and never below 0.
    EXPECT_FALSE(store.AddTreeBoxItemAtLevel(u"a", -1, 0, 1));
    EXPECT_TRUE(store.AddTreeBoxItemAtLevel(u"a", -1, 0, 0));
    EXPECT_FALSE(store.AddTreeBoxItemAtLevel(u"b", -1, 0, 2));
    EXPECT_FALSE(store.AddTreeBoxItemAtLevel(u"b", -1, 0, -1));
    EXPECT_TRUE(store.AddTreeBoxItemAtLevel(u"b", -1, 0, 1));
    EXPECT_TRUE(store.AddTreeBoxItemAtLevel(u"c", -1, 0, 2));
    EXPECT_TRUE(store.AddTreeBoxItemAtLevel(u"d", -1, 0, 0));
    EXPECT_EQ(store.ItemCount, 4);
}

TEST(TreeItemStore, IconsAreRefusedOnlyWhenEmpty)
{
    TreeItemStore store;
    // Icons get indexes 0, 1, ... in the order added.
    EXPECT_EQ(store.AddTreeBoxIcon(WeiTuDuiXiangLei::Filled(40, 40, 0x00FF00)), 0);
    EXPECT_EQ(store.AddTreeBoxIcon(WeiTuDuiXiangLei::Filled(32, 16, 0x0000FF)), 1);
    EXPECT_EQ(store.IconSize, 32); // the newest icon decides, even when an earlier one was larger
    // An empty bitmap is refused with -1 and changes neither the list nor the size.
    EXPECT_EQ(store.AddTreeBoxIcon(WeiTuDuiXiangLei()), -1);
    EXPECT_EQ(store.IconList.size(), 2u);
    // One draw mode of -1 for each accepted icon.
    EXPECT_EQ(store.IconDrawModes, (ZhengShuShuZuLei{-1, -1}));
    EXPECT_EQ(store.IconSize, 32);
}

TEST(TreeItemStore, FlagsAndCheckStatesFollowTheirTables)
{
    struct FlagCase {
        int32_t start, argument;
        uint8_t expected;
    };
    // kToggleExpanded flips the 2 flag for values 0 to 3 but leaves 7 as it is; kKeepFlags keeps
    // the value, and any other value is stored as given.
    const FlagCase flagCases[] = {{0, kToggleExpanded, 2}, {2, kToggleExpanded, 0}, {1, kToggleExpanded, 3},
                                  {3, kToggleExpanded, 1}, {7, kToggleExpanded, 7}, {3, kKeepFlags, 3},
                                  {0, 9, 9}};
    for (const FlagCase& c : flagCases) {
        TreeItemStore store;
        store.AddTreeBoxItem(u"x", -1, 0, 0);
        ZhengShuShuZuLei pos;
        ASSERT_TRUE(store.SetItem(0, std::nullopt, c.start, kKeepCheck, pos, true));
        ASSERT_TRUE(store.SetItem(0, std::nullopt, c.argument, kKeepCheck, pos, true));
        EXPECT_EQ(store.GetItemFlags(0, pos), c.expected) << c.start << " " << c.argument;
    }
    TreeItemStore store;
    store.AddTreeBoxItem(u"x", -1, 0, 0);
    ZhengShuShuZuLei pos;
    ASSERT_TRUE(store.SetItem(0, std::nullopt, 3, kKeepCheck, pos, true));
    // Collapsing clears only the 2 flag: 3 becomes 1, and expanding sets it back to 3.
    ASSERT_TRUE(store.SetItemExpanded(0, false, false, pos));
    EXPECT_EQ(store.GetItemFlags(0, pos), 1);
    ASSERT_TRUE(store.SetItemExpanded(0, true, false, pos));
    EXPECT_EQ(store.GetItemFlags(0, pos), 3);

    struct CheckCase {
        int32_t stateCount;
        std::vector<uint8_t> cycle;
    };
    // Two states cycle 0, 1; three cycle 0, 1, 2; a count of 0 cycles like three.
    const CheckCase checkCases[] = {{2, {0, 1, 0, 1}}, {3, {0, 1, 2, 0}}, {0, {0, 1, 2, 0}}};
    for (const CheckCase& c : checkCases) {
        store.CheckStateCount = c.stateCount;
        ASSERT_TRUE(store.SetItem(0, std::nullopt, kKeepFlags, 0, pos, true));
        for (uint8_t expected : c.cycle) {
            EXPECT_EQ(store.GetItemCheckState(0, pos), expected);
            ASSERT_TRUE(store.SetItem(0, std::nullopt, kKeepFlags, kAdvanceCheck, pos, true));
        }
    }
    // A state outside the cycle does not advance.
    ASSERT_TRUE(store.SetItem(0, std::nullopt, kKeepFlags, 3, pos, true));
    ASSERT_TRUE(store.SetItem(0, std::nullopt, kKeepFlags, kAdvanceCheck, pos, true));
    EXPECT_EQ(store.GetItemCheckState(0, pos), 3);
}

TEST(TreeItemStore, ANewTextMovesTheRecordAlong)
{
    TreeItemStore store;
    FillStore(store, {0, 1, 1, 0});
    const size_t before = store.ItemBuffer.size();
    ZhengShuShuZuLei pos;
    ASSERT_TRUE(store.SetItem(1, u"a much longer text than before", 1, 2, pos, true));
    // The 30-letter text takes 60 bytes in place of the old text's bytes, and the rest of the
    // buffer moves along.
    EXPECT_EQ(store.ItemBuffer.size(), before - ItemTextFor(1).size() * 2 + 60);
    EXPECT_EQ(store.GetItemText(1), u"a much longer text than before");
    // A fresh triple, since item 1's record has moved.
    ZhengShuShuZuLei fresh;
    EXPECT_EQ(store.GetItemFlags(1, fresh), 1);
    EXPECT_EQ(store.GetItemCheckState(1, fresh), 2);
    EXPECT_EQ(store.GetItemValue(1), 10);
    // Values of items after the moved record stay, each item's value being ten times its index.
    EXPECT_EQ(store.GetItemValue(3), 30);
    EXPECT_EQ(store.GetNextSibling(1), 2);
    // An empty text is accepted and leaves the next item's text intact.
    ASSERT_TRUE(store.SetItem(1, u"", kKeepFlags, kKeepCheck, fresh, true));
    EXPECT_EQ(store.GetItemText(1), u"");
    EXPECT_EQ(store.GetItemText(2), ItemTextFor(2));
}

// Every fixture, every item: searching and the complete indexes give the model's answers and
// the same triples.
TEST(TreeItemStore, NavigationIsTheSameWithAndWithoutIndexes)
{
    // A fixed seed keeps the random fixture the same on every run.
    std::mt19937 random(7);
    const std::vector<std::vector<int32_t>> fixtures = {
        {0, 1, 2, 1, 0}, {0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5}, {0}, {0, 1, 1, 2, 2, 1, 0, 1, 0},
        RandomLevels(random, 200, 5)};
    for (const std::vector<int32_t>& levels : fixtures) {
        const LevelModel model{levels};
        TreeItemStore store;
        FillStore(store, levels);
        std::vector<ItemAnswers> searched;
        for (int32_t i = 0; i < model.Count(); ++i) {
            const ItemAnswers answers = Ask(store, i);
            EXPECT_EQ(answers.parent, model.Parent(i)) << i;
            EXPECT_EQ(answers.root, model.Root(i)) << i;
            EXPECT_EQ(answers.previous, model.PreviousSibling(i)) << i;
            EXPECT_EQ(answers.next, model.NextSibling(i)) << i;
            EXPECT_EQ(answers.descendants, model.Descendants(i)) << i;
            searched.push_back(answers);
        }
        // Answering by searching does not complete the parent index.
        ASSERT_FALSE(store.IsParentIndexComplete());

        store.StartItemIndexing();
        // Every query is asked again once the indexes are complete.
        ASSERT_TRUE(WaitForCompleteIndexes(store));
        for (int32_t i = 0; i < model.Count(); ++i)
            EXPECT_EQ(Ask(store, i), searched[size_t(i)]) << "item " << i << " of " << model.Count();
        for (int32_t i = 0; i < model.Count(); ++i)
            EXPECT_EQ(store.GetItemValue(i), i * 10);
    }
}

TEST(TreeItemStore, CollapsingAndExpandingSplicesTheDisplayedRows)
{
    TreeItemStore store;
    FillStore(store, {0, 1, 1, 1, 0});
    ZhengShuShuZuLei pos;
    ASSERT_TRUE(store.SetItem(0, std::nullopt, 2, kKeepCheck, pos, true));
    // Sets the rows and the indexed size by hand, as a paint does.
    store.DisplayRowCount = store.BuildDisplayRows(-1, nullptr, nullptr);
    store.IndexedBufferSize = int32_t(store.ItemBuffer.size());
    EXPECT_EQ(store.DisplayRowCount, 5);
    const ByteBuffer expanded = store.DisplayRows;
    // Five rows take 32 bytes; collapsing row 0 takes 18 of them off with its three children.
    EXPECT_EQ(expanded.size(), 32u);
    EXPECT_EQ(store.ItemAtDisplayPosition(1), 0);
    // Display positions count from 1; 0 and one past the last row give -1.
    EXPECT_EQ(store.ItemAtDisplayPosition(0), -1);
    EXPECT_EQ(store.ItemAtDisplayPosition(6), -1);

    ZhengShuShuZuLei fresh;
    ASSERT_TRUE(store.SetItemExpanded(0, false, false, fresh));
    EXPECT_EQ(store.DisplayRows.size(), expanded.size() - 18);
    EXPECT_EQ(store.DisplayRowCount, 2);
    // After the collapse, display position 2 is item 4.
    EXPECT_EQ(store.ItemAtDisplayPosition(2), 4);
    EXPECT_EQ(store.DisplayPositionOfItem(2), 1); // not displayed
    fresh.clear();
    ASSERT_TRUE(store.SetItemExpanded(0, true, false, fresh));
    // Expanding again restores the very same bytes.
    EXPECT_EQ(store.DisplayRows, expanded);
    EXPECT_EQ(store.DisplayRowCount, 5);
}

// Random expand and collapse sequences: the spliced list always equals a full rebuild and the
// model's list.
TEST(TreeItemStore, SplicedRowsEqualAFullRebuild)
{
    std::mt19937 random(11);
    for (int round = 0; round < 6; ++round) {
        const LevelModel model{RandomLevels(random, 120, 4)};
        TreeItemStore store;
        FillStore(store, model.levels);
        // Odd rounds run with complete indexes, even rounds by searching.
        if (round % 2 == 1) {
            store.StartItemIndexing();
            ASSERT_TRUE(WaitForCompleteIndexes(store));
        }
        std::vector<bool> expanded(size_t(model.Count()), false);
        for (int32_t i = 0; i < model.Count(); ++i) {
            // Each item starts expanded or collapsed at random.
            expanded[size_t(i)] = random() % 2 == 0;
            ZhengShuShuZuLei pos;
            ASSERT_TRUE(store.SetItem(i, std::nullopt, expanded[size_t(i)] ? 2 : 0, kKeepCheck, pos, true));
        }
        store.DisplayRowCount = store.BuildDisplayRows(-1, nullptr, nullptr);
        store.IndexedBufferSize = int32_t(store.ItemBuffer.size());
        for (int step = 0; step < 150; ++step) {
            const int32_t item = int32_t(random() % uint32_t(model.Count()));
            ZhengShuShuZuLei pos;
            // Here each call toggles the item, so the model's flag is flipped to match.
            ASSERT_TRUE(store.SetItemExpanded(item, false, true, pos));
            expanded[size_t(item)] = !expanded[size_t(item)];

            const std::vector<int32_t> shown = model.Displayed(expanded);
            ASSERT_EQ(store.DisplayRowCount, int32_t(shown.size()));
            for (size_t k = 0; k < shown.size(); ++k)
                ASSERT_EQ(store.ItemAtDisplayPosition(int32_t(k) + 1), shown[k]) << "step " << step;
            // -1 marks that the rows were not spliced, so a full rebuild stands in for the next
            // paint.
            if (store.IndexedBufferSize == -1) {
                // The item toggled was hidden: the next paint rebuilds the list.
                store.DisplayRowCount = store.BuildDisplayRows(-1, nullptr, nullptr);
                store.IndexedBufferSize = int32_t(store.ItemBuffer.size());
                continue;
            }
            const ByteBuffer spliced = store.DisplayRows;
            // A full rebuild must give the same count and the same bytes as the splicing did.
            EXPECT_EQ(store.BuildDisplayRows(-1, nullptr, nullptr), int32_t(shown.size()));
            ASSERT_EQ(store.DisplayRows, spliced) << "step " << step;
        }
    }
}

namespace {
// Layout fields that disagree, each applied to a store of three items (levels 0, 1, 1).
struct LayoutCase {
    const char* label;
    void (*damage)(TreeItemStore&);
};
const LayoutCase kBrokenLayouts[] = {
    {"item count below 0", [](TreeItemStore& s) { s.ItemCount = -1; }},
    {"item count INT_MIN", [](TreeItemStore& s) { s.ItemCount = INT32_MIN; }},
    {"more items than the buffer holds", [](TreeItemStore& s) { s.ItemCount = 1000; }},
    {"record shorter than its head", [](TreeItemStore& s) { s.RecordLength = kCompactRecordLength - 1; }},
    {"record length below 0", [](TreeItemStore& s) { s.RecordLength = -30; }},
    {"record length huge", [](TreeItemStore& s) { s.RecordLength = INT32_MAX; }},
    {"separator longer than declared", [](TreeItemStore& s) { s.ItemSeparator.Append(ByteBuffer("\x05\x06")); }},
    {"separator length 0", [](TreeItemStore& s) { s.SeparatorLength = 0; }},
    {"separator length below 0", [](TreeItemStore& s) { s.SeparatorLength = -4; }},
};

// Levels 0, 1, 1 with values 1, 2, 3.
void FillThree(TreeItemStore& store)
{
    ASSERT_TRUE(store.AddTreeBoxItemAtLevel(u"a", -1, 1, 0));
    ASSERT_TRUE(store.AddTreeBoxItemAtLevel(u"b", -1, 2, 1));
    ASSERT_TRUE(store.AddTreeBoxItemAtLevel(u"c", -1, 3, 1));
}
} // namespace

TEST(TreeItemStore, AStoreWhoseLayoutFieldsDisagreeIsEmpty)
{
    {
        TreeItemStore sound;
        FillThree(sound);
        EXPECT_TRUE(sound.StoreLayoutSound());
        EXPECT_EQ(sound.ItemsInStore(), 3);
    }
    for (const LayoutCase& c : kBrokenLayouts) {
        TreeItemStore store;
        FillThree(store);
        c.damage(store);
        // Kept to show that nothing below writes to the buffer.
        const ByteBuffer bytes = store.ItemBuffer;
        EXPECT_FALSE(store.StoreLayoutSound()) << c.label;
        EXPECT_EQ(store.ItemsInStore(), 0) << c.label;
        EXPECT_EQ(store.BuildDisplayRows(-1, nullptr, nullptr), 0) << c.label;
        EXPECT_EQ(store.ItemAtDisplayPosition(1), -1) << c.label;
        for (int32_t item : {0, 1, 2}) {
            ZhengShuShuZuLei pos;
            EXPECT_FALSE(store.LocateItem(item, pos, -1)) << c.label;
            EXPECT_EQ(store.GetItemText(item), u"") << c.label;
            EXPECT_EQ(store.GetItemValue(item), 0) << c.label;
            EXPECT_EQ(store.GetParentItem(item), -1) << c.label;
            EXPECT_EQ(store.GetNextSibling(item), -1) << c.label;
            EXPECT_FALSE(store.SetItem(item, u"x", 3, 1, pos, true)) << c.label;
        }
        // Adding refuses too, and the index passes find nothing to index.
        store.AddTreeBoxItem(u"d", -1, 0, 4);
        EXPECT_FALSE(store.AddTreeBoxItemAtLevel(u"e", -1, 5, 0)) << c.label;
        store.StartItemIndexing();
        store.WaitForIndexPasses();
        EXPECT_EQ(store.GetItemStartOffset(0), -1) << c.label;
        // An empty store maps offset 0 to item 0.
        EXPECT_EQ(store.ItemIndexAtOffset(0, -1, false), 0) << c.label;
        EXPECT_EQ(store.ItemBuffer, bytes) << c.label;
    }
}

TEST(TreeItemStore, RecordLevelsNoTreeHasReadAsUnreadable)
{
    for (const int32_t level : {INT32_MIN, -1, 3, INT32_MAX}) {
        TreeItemStore store;
        FillThree(store);
        ZhengShuShuZuLei pos;
        // Item 0 is expanded so that the rows built below can show items 0 and 1.
        ASSERT_TRUE(store.SetItemExpanded(0, true, false, pos));
        ASSERT_TRUE(store.LocateItem(2, pos, -1));
        // pos[1] is the record's last byte: item 2 starts at 64 after two 32-byte items, its
        // record ends at 95, and 95 + 1 - 26 = 70 is the record's start, to which the level's
        // offset is added.
        const int64_t levelAt = int64_t(pos[1]) + 1 - store.RecordLength + kRecordLevel;
        std::memcpy(store.ItemBuffer.data() + levelAt, &level, 4);
        for (const bool indexed : {false, true}) {
            if (indexed) {
                store.StartItemIndexing();
                store.WaitForIndexPasses();
            }
            ZhengShuShuZuLei none;
            // The same answers come back with and without the index passes.
            EXPECT_EQ(store.GetItemLevel(2, none), -1) << level;
            EXPECT_FALSE(store.LocateItem(2, none, -1)) << level;
            EXPECT_EQ(store.GetPreviousSibling(2), -1) << level;
            EXPECT_EQ(store.GetParentItem(2), -1) << level;
            // Item 1's subtree and next sibling depend on reading item 2, so they come back as 0
            // and -1.
            EXPECT_EQ(store.GetSubtreeInfo(1, false), 0) << level;
            EXPECT_EQ(store.GetNextSibling(1), -1) << level;
            // A triple the caller hands in with such a level is refused as well.
            ZhengShuShuZuLei handed{pos[0], pos[1], level};
            EXPECT_EQ(store.GetPreviousSibling(2, handed, none), -1) << level;
            EXPECT_EQ(store.GetItemValue(2, handed), 0) << level;
            // The items before it stay readable.
            EXPECT_EQ(store.GetItemText(1), u"b") << level;
            // Rows for items 0 and 1 are still built.
            EXPECT_EQ(store.BuildDisplayRows(-1, nullptr, nullptr), 2) << level;
        }
    }
}

namespace {
// The object's stream bytes as WriteToStream writes them.
ByteBuffer StreamOf(const ObjectBase& object)
{
    ByteBuffer bytes;
    ByteStreamWriter writer(bytes);
    object.WriteToStream(writer);
    return bytes;
}
} // namespace

TEST(TreeItemStore, ABoxStreamWithADamagedStoreIsRefused)
{
    ChengFengShuXingKuang1 kept;
    kept.AutoRedraw = 0;
    // The target for each read starts with this one item, so a refused read can be seen to keep
    // it.
    kept.AddTreeBoxItem(u"kept", -1, 0, 9);

    ChengFengShuXingKuang1 sound;
    sound.AutoRedraw = 0;
    FillThree(sound);
    {
        ChengFengShuXingKuang1 target;
        const ByteBuffer bytes = StreamOf(sound);
        ByteStreamReader reader(bytes);
        ASSERT_TRUE(target.ReadFromStream(reader));
        EXPECT_EQ(target.ItemsInStore(), 3);
        // A sound stream round-trips all three items.
        EXPECT_EQ(target.GetItemText(2), u"c");
    }
    for (const LayoutCase& c : kBrokenLayouts) {
        ChengFengShuXingKuang1 damaged = sound;
        c.damage(damaged);
        const ByteBuffer bytes = StreamOf(damaged);
        ChengFengShuXingKuang1 target = kept;
        ByteStreamReader reader(bytes);
        EXPECT_FALSE(target.ReadFromStream(reader)) << c.label;
        // The refusal also marks the reader as failed, and the target keeps its single item.
        EXPECT_TRUE(reader.Failed()) << c.label;
        EXPECT_EQ(target.ItemCount, 1) << c.label;
        EXPECT_EQ(target.GetItemText(0), u"kept") << c.label;
    }
}

TEST(TreeItemStore, ABoxStreamWhosePoolQueuesDisagreeIsRefused)
{
    // The box streams its pool: find the pool's bytes in the box's and shorten one queue.
    ChengFengShuXingKuang1 box;
    box.AutoRedraw = 0;
    box.threadPool.AddThreadPoolTask(7, 1, 2, u"池中任务甲", u"池中任务乙", u"池中任务丙");
    const ByteBuffer boxBytes = StreamOf(box);
    const ByteBuffer poolBytes = StreamOf(box.threadPool);
    const std::string whole = boxBytes.ToStdString();
    // The pool's own stream must appear exactly once inside the box's, or the offsets below would
    // be ambiguous.
    const size_t at = whole.find(poolBytes.ToStdString());
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(whole.find(poolBytes.ToStdString(), at + 1), std::string::npos);

    // The pool's kind queue (count 1, kind 7) comes after the limit, the live count and the
    // empty list of unused integers.
    ByteBuffer damaged = boxBytes;
    // Three 4-byte values come before the kind count: 3 × 4 = 12.
    const size_t kindCount = at + 12;
    ASSERT_EQ(tree_bytes::ReadInt32(damaged, int64_t(kindCount), -1), 1);
    ASSERT_EQ(tree_bytes::ReadInt32(damaged, int64_t(kindCount) + 4, -1), 7);
    // Drops the one kind entry and sets the count to 0, so the kind queue no longer matches the
    // task still waiting.
    damaged.erase(damaged.begin() + int64_t(kindCount) + 4, damaged.begin() + int64_t(kindCount) + 8);
    ASSERT_TRUE(tree_bytes::WriteInt32(damaged, int64_t(kindCount), 0));

    ChengFengShuXingKuang1 target;
    target.AutoRedraw = 0;
    ByteStreamReader reader(damaged);
    EXPECT_FALSE(target.ReadFromStream(reader));
    // The refused read leaves no waiting task behind.
    EXPECT_EQ(target.threadPool.GetWaitingTasks(), 0);

    ByteStreamReader soundReader(boxBytes);
    // The same reader type accepts the undamaged bytes, with the one task waiting.
    ASSERT_TRUE(target.ReadFromStream(soundReader));
    EXPECT_EQ(target.threadPool.GetWaitingTasks(), 1);
}
