// The background indexes: their contents, when they count as complete, and the passes under
// load (refills racing with lookups, the store destroyed while passes run). The stress cases run
// in the normal suite; the sanitizer configuration runs them under ThreadSanitizer.
#include "components/tree_box_bytes.h"
#include "components/tree_box_items.h"
#include "tests/components/tree_box_test_trees.h"

#include <gtest/gtest.h>

#include <random>

namespace {
// Reads the buffer as consecutive 4-byte integers and drops a tail shorter than 4 bytes; a 20-byte
// index gives five values.
ZhengShuShuZuLei Int32s(const ByteBuffer& buffer)
{
    ZhengShuShuZuLei values;
    for (size_t at = 0; at + 4 <= buffer.size(); at += 4)
        values.push_back(tree_bytes::ReadInt32(buffer, int64_t(at), 0));
    return values;
}

// Compares every lookup with the model item by item. Each item's value is expected to be i × 10.
// An ASSERT failure returns only from this helper, so callers see the failure but keep running.
void ExpectModelAnswers(TreeItemStore& store, const LevelModel& model)
{
    for (int32_t i = 0; i < model.Count(); ++i) {
        ASSERT_EQ(store.GetParentItem(i), model.Parent(i)) << i;
        ASSERT_EQ(store.GetNextSibling(i), model.NextSibling(i)) << i;
        ASSERT_EQ(store.GetPreviousSibling(i), model.PreviousSibling(i)) << i;
        ASSERT_EQ(store.GetSubtreeInfo(i, false), model.Descendants(i)) << i;
        ASSERT_EQ(store.GetItemValue(i), i * 10) << i;
    }
}

class TreeIndexes : public ::testing::TestWithParam<int32_t> {}; // parameter: UseThreadPool
} // namespace

TEST_P(TreeIndexes, IndexesHoldTheTreeOfTheBuffer)
{
    TreeItemStore store;
    store.UseThreadPool = GetParam();
    // Levels 0, 1, 2, 1, 0 build a with children bb and d, "" under bb, and e as a second root.
    // The expected indexes below follow this tree.
    ASSERT_TRUE(store.AddTreeBoxItemAtLevel(u"a", -1, 0, 0));
    ASSERT_TRUE(store.AddTreeBoxItemAtLevel(u"bb", -1, 0, 1));
    ASSERT_TRUE(store.AddTreeBoxItemAtLevel(u"", -1, 0, 2));
    ASSERT_TRUE(store.AddTreeBoxItemAtLevel(u"d", -1, 0, 1));
    ASSERT_TRUE(store.AddTreeBoxItemAtLevel(u"e", -1, 0, 0));
    store.StartItemIndexing();
    ASSERT_TRUE(WaitForCompleteIndexes(store));
    // With the pool the worker limit is 4; without it the limit is 0.
    EXPECT_EQ(store.threadPool.GetWorkerLimit(), GetParam() != 0 ? 4 : 0);

    const ByteBuffer starts = {3, 4, 0, 0, 0, 0, 3, 4, 32, 0, 0, 0, 3, 4, 66, 0, 0, 0, 3, 4, 96, 0, 0, 0,
                               3, 4, 128, 0, 0, 0, 3, 4};
    EXPECT_EQ(store.ItemStartIndex, starts);
    // a and e are roots (-1); bb and d hang under a (0); "" hangs under bb (1).
    EXPECT_EQ(Int32s(store.ParentIndex), (ZhengShuShuZuLei{-1, 0, 1, 0, -1}));
    EXPECT_EQ(Int32s(store.PreviousSiblingIndex), (ZhengShuShuZuLei{-1, -1, -1, 1, 0}));
    // The sibling and last-descendant indexes hold 0, not -1, where there is no sibling or
    // descendant. So a's next sibling is e (4), bb's is d (3), and the rest read 0.
    EXPECT_EQ(Int32s(store.NextSiblingIndex), (ZhengShuShuZuLei{4, 3, 0, 0, 0}));
    // a's last descendant is d (3), bb's is "" (2), and the leaves hold 0.
    EXPECT_EQ(Int32s(store.LastDescendantIndex), (ZhengShuShuZuLei{3, 2, 0, 0, 0}));
    // Item 1 starts at byte 32. Item 5 is past the count of five, so its start is -1.
    EXPECT_EQ(store.GetItemStartOffset(1), 32);
    EXPECT_EQ(store.GetItemStartOffset(5), -1);
    // Offset 96 is where item 3 starts, so the lookup gives 3 rather than the count.
    EXPECT_EQ(store.ItemIndexAtOffset(96, -1, false), 3);
    EXPECT_EQ(store.ItemIndexAtOffset(97, -1, false), 5); // no item starts there: ItemCount

    // Switching the pool off lets its workers go at the next start.
    store.UseThreadPool = 0;
    store.StartItemIndexing();
    EXPECT_EQ(store.threadPool.GetWorkerLimit(), 0);
}

TEST_P(TreeIndexes, AFlatListIndexesAsSiblings)
{
    TreeItemStore store;
    store.UseThreadPool = GetParam();
    FillStore(store, std::vector<int32_t>(6, 0));
    store.StartItemIndexing();
    ASSERT_TRUE(WaitForCompleteIndexes(store));
    // All six items are roots. Each next sibling points one ahead, except the last, which holds 0.
    // Every last-descendant entry holds 0.
    EXPECT_EQ(Int32s(store.ParentIndex), ZhengShuShuZuLei(6, -1));
    EXPECT_EQ(Int32s(store.PreviousSiblingIndex), (ZhengShuShuZuLei{-1, 0, 1, 2, 3, 4}));
    EXPECT_EQ(Int32s(store.NextSiblingIndex), (ZhengShuShuZuLei{1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(Int32s(store.LastDescendantIndex), ZhengShuShuZuLei(6, 0));
}

TEST_P(TreeIndexes, APassOverAnEmptyBufferCompletesNothing)
{
    TreeItemStore store;
    store.UseThreadPool = GetParam();
    store.StartItemIndexing();
    // On an empty buffer a pass finishes without marking anything done and snapshots size 0. A
    // later fill is not complete until indexing is started again.
    store.WaitForIndexPasses();
    EXPECT_EQ(store.ItemStartIndexPass.done, 0);
    EXPECT_EQ(store.ItemStartIndexPass.sizeSnapshot, 0);
    EXPECT_FALSE(store.IsItemIndexComplete());
    FillStore(store, {0, 1});
    EXPECT_FALSE(store.IsItemIndexComplete());
    store.StartItemIndexing();
    EXPECT_TRUE(WaitForCompleteIndexes(store));
}

// A refill to the very same byte size is another buffer: its old indexes do not count.
TEST_P(TreeIndexes, ARefillOfTheSameSizeIsNotTakenAsIndexed)
{
    TreeItemStore store;
    store.UseThreadPool = GetParam();
    // Both models have six items filled the same way, so the two buffers match in byte size
    // (checked below) and differ only in levels. Size alone cannot tell them apart.
    const LevelModel first{{0, 1, 2, 1, 0, 1}};
    const LevelModel second{{0, 0, 1, 1, 2, 0}};
    FillStore(store, first.levels);
    store.StartItemIndexing();
    ASSERT_TRUE(WaitForCompleteIndexes(store));
    const size_t size = store.ItemBuffer.size();

    store.ClearItemBuffer();
    FillStore(store, second.levels);
    ASSERT_EQ(store.ItemBuffer.size(), size);
    EXPECT_FALSE(store.IsItemIndexComplete());
    EXPECT_FALSE(store.IsParentIndexComplete());
    // Before reindexing, the lookups must answer for the second tree from the buffer itself, not
    // from the first tree's indexes.
    ExpectModelAnswers(store, second);
    store.StartItemIndexing();
    ASSERT_TRUE(WaitForCompleteIndexes(store));
    ExpectModelAnswers(store, second);
}

// Levels that jump or go negative leave the tree indexes incomplete; the lookups keep searching.
TEST_P(TreeIndexes, ABrokenLevelStopsThePassIncomplete)
{
    // -1 is a negative level; 3 jumps from level 1 to 3, skipping 2. Either is written over item
    // 2's level.
    for (int32_t broken : {-1, 3}) {
        TreeItemStore store;
        store.UseThreadPool = GetParam();
        FillStore(store, {0, 1, 1, 0});
        ZhengShuShuZuLei pos;
        ASSERT_TRUE(store.LocateItem(2, pos, -1));
        ASSERT_TRUE(tree_bytes::WriteInt32(store.ItemBuffer, pos[1] - store.RecordLength + 1, broken));
        store.StartItemIndexing();
        store.WaitForIndexPasses();
        // Start offsets are unaffected, so the item index completes, while every tree index stops
        // incomplete.
        EXPECT_TRUE(store.IsItemIndexComplete());
        EXPECT_FALSE(store.IsParentIndexComplete()) << broken;
        EXPECT_FALSE(store.IsSiblingIndexComplete()) << broken;
        EXPECT_FALSE(store.IsLastDescendantIndexComplete()) << broken;
        // Item 1 comes before the damaged item, and its parent 0 is still found by searching.
        EXPECT_EQ(store.GetParentItem(1), 0);
    }
}

// Refills of random trees while the passes of earlier fills still run: every lookup answers for
// the buffer as it is, whether or not an index is complete at that moment.
TEST_P(TreeIndexes, RefillsRacingWithPassesNeverGiveStaleAnswers)
{
    // The seed depends on the parameter, so the pool and plain threads see different random trees.
    // Each round has 20 to 419 items, up to level 4.
    std::mt19937 random(GetParam() + 3);
    TreeItemStore store;
    store.UseThreadPool = GetParam();
    for (int round = 0; round < 60; ++round) {
        const LevelModel model{RandomLevels(random, 20 + int32_t(random() % 400), 4)};
        store.ClearItemBuffer();
        FillStore(store, model.levels);
        store.StartItemIndexing();
        for (int probe = 0; probe < 40; ++probe) {
            const int32_t i = int32_t(random() % uint32_t(model.Count()));
            ASSERT_EQ(store.GetParentItem(i), model.Parent(i)) << "round " << round;
            ASSERT_EQ(store.GetNextSibling(i), model.NextSibling(i)) << "round " << round;
            // Passing true counts the item itself, so the answer is its descendants plus one.
            ASSERT_EQ(store.GetSubtreeInfo(i, true), model.Descendants(i) + 1) << "round " << round;
            ZhengShuShuZuLei pos;
            ASSERT_TRUE(store.LocateItem(i, pos, -1));
            ASSERT_EQ(store.GetItemValue(i, pos), i * 10);
        }
        // Some lookups above met complete indexes and some did not (it depends on timing);
        // these rounds surely answer through the indexes.
        if (round % 10 == 9) {
            ASSERT_TRUE(WaitForCompleteIndexes(store));
            ExpectModelAnswers(store, model);
        }
    }
}

TEST_P(TreeIndexes, DestroyingTheStoreWhilePassesRunWaitsForThem)
{
    std::mt19937 random(5);
    // 30000 items keep the passes running long enough for the destruction below to meet them
    // mid-run.
    const std::vector<int32_t> levels = RandomLevels(random, 30000, 3);
    for (int round = 0; round < 4; ++round) {
        auto store = std::make_unique<TreeItemStore>();
        store->UseThreadPool = GetParam();
        FillStore(*store, levels);
        store->StartItemIndexing();
        // The added item changes the buffer under the running passes before they are restarted. A
        // round passes if nothing crashes or hangs.
        ASSERT_TRUE(store->AddTreeBoxItemAtLevel(u"one more", -1, 0, 0));
        store->StartItemIndexing(); // the running passes start over
        store.reset();              // must stop and join them before the buffers go
    }
    SUCCEED();
}

TEST_P(TreeIndexes, ACopyHasItsOwnPassesAndKeepsFinishedIndexes)
{
    TreeItemStore store;
    store.UseThreadPool = GetParam();
    const LevelModel model{{0, 1, 1, 2, 0}};
    FillStore(store, model.levels);
    store.StartItemIndexing();
    ASSERT_TRUE(WaitForCompleteIndexes(store));
    // The copy keeps the finished indexes but starts with no live workers. Changing the copy
    // leaves the original's indexes complete.
    TreeItemStore copy(store);
    EXPECT_TRUE(copy.IsParentIndexComplete());
    EXPECT_EQ(copy.threadPool.GetLiveWorkers(), 0);
    // "more" at level 1 follows e at level 0, so its parent is item 4. Its value 50 keeps the i ×
    // 10 pattern.
    ASSERT_TRUE(copy.AddTreeBoxItemAtLevel(u"more", -1, 50, 1));
    EXPECT_FALSE(copy.IsParentIndexComplete());
    EXPECT_TRUE(store.IsParentIndexComplete());
    copy.StartItemIndexing();
    ASSERT_TRUE(WaitForCompleteIndexes(copy));
    EXPECT_EQ(copy.GetParentItem(5), 4);
}

// Names the instances Threads and Pool, after UseThreadPool 0 and 1.
INSTANTIATE_TEST_SUITE_P(ThreadsAndPool, TreeIndexes, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param != 0 ? std::string("Pool") : std::string("Threads");
                         });

// A buffer damaged from outside (the application writes fields directly): every lookup and pass
// stays inside the buffers and answers with items of the list or its none value.
TEST(TreeIndexesDamage, DamagedBuffersAreReadSafely)
{
    std::mt19937 random(23);
    for (int round = 0; round < 120; ++round) {
        TreeItemStore store;
        FillStore(store, RandomLevels(random, 1 + int32_t(random() % 60), 3));
        const int32_t trueCount = store.ItemCount;
        // One to six random bytes are damaged. One write in five puts a small value from 1 to 4,
        // the rest a random byte.
        for (int damage = int(random() % 6); damage >= 0; --damage)
            store.ItemBuffer[random() % store.ItemBuffer.size()] = uint8_t(random() % 5 == 0 ? 1 + random() % 4 : random());
        // A third of the rounds also cut the buffer to a random shorter length, possibly to
        // nothing.
        if (random() % 3 == 0)
            store.ItemBuffer.resize(random() % store.ItemBuffer.size());
        // The count may now be anything from 0 up to three more than the items actually filled.
        store.ItemCount = int32_t(random() % uint32_t(trueCount + 4));
        // -1 and 0 are always accepted, even when ItemCount is 0.
        auto inRange = [&](int32_t item) { return item >= -1 && item < std::max(store.ItemCount, 1); };
        // The first pass probes with no indexes built. The second probes after passes have run
        // over the damaged buffer.
        for (int pass = 0; pass < 2; ++pass) {
            // Probes one item before the list and one past its count, as well as every item in it.
            for (int32_t i = -1; i <= store.ItemCount; ++i) {
                ZhengShuShuZuLei pos;
                ZhengShuShuZuLei out;
                EXPECT_TRUE(inRange(store.GetParentItem(i, pos, out)));
                pos.clear();
                EXPECT_TRUE(inRange(store.GetPreviousSibling(i, pos, out)));
                pos.clear();
                EXPECT_TRUE(inRange(store.GetNextSibling(i, pos, out)));
                pos.clear();
                store.GetSubtreeInfo(i, pos, out, true);
                pos.clear();
                EXPECT_TRUE(inRange(store.GetRootItem(i, pos)));
                store.GetItemText(i);
                pos.clear();
                // Toggles expansion and advances the check state, so the damaged buffer is also
                // written to, not only read.
                store.SetItem(i, std::nullopt, kToggleExpanded, kAdvanceCheck, pos, true);
            }
            store.DisplayRowCount = store.BuildDisplayRows(-1, nullptr, nullptr);
            store.IndexedBufferSize = int32_t(store.ItemBuffer.size());
            store.StartItemIndexing();
            store.WaitForIndexPasses();
        }
    }
}
