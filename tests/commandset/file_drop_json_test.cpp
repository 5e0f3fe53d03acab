/*
 * Covers ChengFengWenJianTuoFangLei, which hands each dropped path to its DroppedFileReceived
 * event with the total count and an index. The tests also check how copying and AssignObject treat
 * that binding. ChengFengJSONLei and its node tree are checked for defaults, deep copies, and the
 * stream round trip. A cut-short stream leaves the target equal to a new object, and node nesting
 * is accepted only up to ObjectBase::kMaxStreamNesting. The file member is shared by copies, and
 * the descriptor closes only when the last holder goes.
 */
#include "commandset/file_drop_json.h"

#include "framework/system/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Records one event's arguments; the defaulted == lets whole vectors of events be compared.
struct DroppedFile {
    int32_t count, index;
    CWString name;
    bool operator==(const DroppedFile&) const = default;
};

TEST(FileDrop, DeliversEachFileInOrder)
{
    ChengFengWenJianTuoFangLei drop;
    std::vector<DroppedFile> seen;
    drop.DroppedFileReceived.Bind([&](ObjectBase& sender, int32_t count, int32_t index, CWString name) -> int64_t {
        EXPECT_EQ(&sender, &drop);
        seen.push_back({count, index, std::move(name)});
        return 0;
    });
    // Count is the total number of paths and index is zero-based, raised once per path in list
    // order.
    drop.DeliverDroppedFiles({u"/a/一.txt", u"/b/two"});
    EXPECT_EQ(seen, (std::vector<DroppedFile>{{2, 0, u"/a/一.txt"}, {2, 1, u"/b/two"}}));

    // An empty list raises nothing, so the record stays at the two earlier events.
    drop.DeliverDroppedFiles({});
    EXPECT_EQ(seen.size(), 2u);
}

TEST(FileDrop, BindingStaysWithTheObjectItWasMadeOn)
{
    ChengFengWenJianTuoFangLei bound;
    int calls = 0;
    bound.userValue = 3;
    bound.DroppedFileReceived.Bind([&](ObjectBase&, int32_t, int32_t, CWString) -> int64_t { return ++calls; });

    // The copy takes userValue but not the binding, so delivering on it reaches no handler.
    ChengFengWenJianTuoFangLei copy = bound;
    EXPECT_EQ(copy.userValue, 3);
    EXPECT_FALSE(copy.DroppedFileReceived.IsBound());
    copy.DeliverDroppedFiles({u"x"});
    EXPECT_EQ(calls, 0);

    ChengFengWenJianTuoFangLei fresh;
    // AssignObject takes the other object's values but leaves the receiver's binding in place.
    // Since EqualsObject still holds afterwards, the binding is not part of equality.
    ASSERT_TRUE(bound.AssignObject(fresh));
    EXPECT_EQ(bound.userValue, 0);
    EXPECT_TRUE(bound.DroppedFileReceived.IsBound());
    EXPECT_TRUE(bound.EqualsObject(fresh));
}

ChengFengJSONJieDian Node(CWString name, std::vector<ChengFengJSONJieDian> children = {})
{
    ChengFengJSONJieDian node;
    node.nodeName = std::move(name);
    node.children = std::move(children);
    return node;
}

TEST(JsonRecords, DefaultsCopiesAndStreamForm)
{
    const ChengFengJSONLei empty;
    EXPECT_EQ(empty.blockSize, 10240);
    EXPECT_FALSE(empty.file.IsOpen());
    EXPECT_TRUE(empty.node.children.empty());

    ChengFengJSONLei document;
    document.sourceText = u"{}";
    document.node = Node(u"root", {Node(u"a", {Node(u"a1")}), Node(u"b")});
    document.readBuffer = ByteBuffer("abc");
    // This position needs more than 32 bits, so the round trip at the read below checks that it
    // survives whole.
    document.filePosition = int64_t(1) << 40;

    ChengFengJSONLei copy = document;
    EXPECT_TRUE(copy.EqualsObject(document));
    copy.node.children[0].children[0].nodeValue = u"changed";
    EXPECT_FALSE(copy.EqualsObject(document)); // the tree is copied, not shared
    EXPECT_EQ(document.node.children[0].children[0].nodeValue, u"");

    ByteBuffer bytes;
    ByteStreamWriter writer(bytes);
    document.WriteToStream(writer);
    ChengFengJSONLei read;
    ByteStreamReader reader(bytes);
    ASSERT_TRUE(read.ReadFromStream(reader));
    EXPECT_TRUE(read.EqualsObject(document));

    // Dropping the last byte must fail the read and leave broken equal to a default object.
    bytes.resize(bytes.size() - 1);
    ChengFengJSONLei broken;
    ByteStreamReader shortReader(bytes);
    EXPECT_FALSE(broken.ReadFromStream(shortReader));
    EXPECT_TRUE(broken.EqualsObject(empty));

    document.ResetObject();
    EXPECT_TRUE(document.EqualsObject(empty));
}

// A chain of depth nodes, each the only child of the one before.
ChengFengJSONJieDian DeepNode(int depth)
{
    ChengFengJSONJieDian node;
    node.nodeName = u"leaf";
    // Wraps the leaf depth - 1 times, so depth 3 gives root, child, leaf; depth 1 returns the leaf
    // alone.
    for (int level = 1; level < depth; ++level) {
        ChengFengJSONJieDian outer;
        outer.depth = level;
        outer.children.push_back(std::move(node));
        node = std::move(outer);
    }
    return node;
}

TEST(JsonRecords, DeepTreesReadUpToTheNestingLimit)
{
    // The node itself is one level, so the limit counts it; a document adds its own level.
    struct Case {
        int depth;
        bool accepted;
    };
    // The chain exactly at kMaxStreamNesting is still read; one more level is refused.
    for (const Case c : {Case{1000, true}, Case{ObjectBase::kMaxStreamNesting, true},
                         Case{ObjectBase::kMaxStreamNesting + 1, false}}) {
        ByteBuffer bytes;
        ByteStreamWriter writer(bytes);
        DeepNode(c.depth).WriteToStream(writer);
        ChengFengJSONJieDian read;
        // A preset name shows that a refused read leaves the target unchanged.
        read.nodeName = u"kept";
        ByteStreamReader reader(bytes);
        ASSERT_EQ(read.ReadFromStream(reader), c.accepted) << c.depth;
        if (!c.accepted) {
            EXPECT_EQ(read.nodeName, u"kept");
            continue;
        }
        // All written bytes must be consumed, not just a prefix.
        EXPECT_TRUE(reader.AtEnd());
        // The loop counts from 1 for the root and adds one per child level, so a chain of 3 counts
        // 3.
        int depth = 1;
        const ChengFengJSONJieDian* node = &read;
        for (; !node->children.empty(); node = &node->children.front())
            ++depth;
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(node->nodeName, u"leaf");
    }
}

// Whether this process still holds a descriptor for the file.
bool ProcessHoldsFile(const std::string& nativePath)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // With an error_code, read_symlink does not throw; a failed entry yields an empty path
        // that matches nothing.
        if (std::filesystem::read_symlink(entry.path(), error) == nativePath)
            return true;
    }
    return false;
}

TEST(JsonRecords, CopiesShareTheFileUntilTheLastOneGoes)
{
    TempFolder folder;
    const std::string native = folder.NativeJoin("doc.json");
    {
        ChengFengJSONLei document;
        ASSERT_TRUE(document.file.OpenFile(folder.Join(u"doc.json"), WenJianDouXieLei::OpenMode::Write));
        // The copy shares the open file rather than opening it again.
        ChengFengJSONLei copy = document;
        EXPECT_TRUE(copy.EqualsObject(document));
        ASSERT_TRUE(document.file.WriteBytes(ByteBuffer("one,")));
        // Closing through document drops only its own hold: the descriptor stays open for copy,
        // which can still write, while document can no longer write.
        document.file.CloseFile();
        EXPECT_TRUE(ProcessHoldsFile(native));
        ASSERT_TRUE(copy.file.WriteBytes(ByteBuffer("two")));
        EXPECT_FALSE(document.file.WriteBytes(ByteBuffer("x")));

        ChengFengJSONLei other;
        ASSERT_TRUE(other.file.OpenFile(folder.Join(u"doc.json"), WenJianDouXieLei::OpenMode::Read));
        EXPECT_FALSE(other.EqualsObject(copy)); // another open of the same file is another file
    }
    // Once every holder is out of scope the descriptor is released, and both writes are in the
    // file in order.
    EXPECT_FALSE(ProcessHoldsFile(native));
    ByteBuffer content;
    ASSERT_TRUE(FsReadFile(folder.Join(u"doc.json"), content));
    EXPECT_EQ(content.ToStdString(), "one,two");
}

} // namespace
