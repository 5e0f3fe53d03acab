/*
 * Checks the reflection-based object model: each class derives from Object<Self, Base> and lists
 * its members with CF_FIELD in a static Fields tuple, from which cloning, assignment, equality,
 * reset, text dumps and binary stream reading and writing follow. The fixtures are a base record
 * with one field of each kind, a derived record with nested objects and a BeforeOverwrite hook, a
 * class with no field list of its own, a class whose CheckReadFields refuses bad data, and a
 * self-nested class that moves what it read through AdoptReadFields. CustomFieldTraits lets Tally,
 * a plain struct that counts its copies, be a field, so a test can show that reading makes no
 * copies.
 */
#include "framework/core/containers.h"
#include "framework/core/mutex.h"
#include "framework/core/object_base.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

class SampleRecord : public Object<SampleRecord> {
public:
    // The dump's first line shows this name, and IsKindOf matches a ClassInfo made apart when only
    // this name agrees.
    static constexpr char kClassName[] = "SampleRecord";
    // These defaults, 7, true, 1.5 and u"名字", are what ResetObject must restore.
    int32_t count = 7;
    bool flag = true;
    double when = 1.5;
    CWString name = u"名字";
    ByteBuffer bytes;
    WenBenShuZuLei lines;
    WenBenDaoZhengShuHaXiBiao table;
    HuChiSuoLei lock;
    // The order here is the stream's order: count comes first, which is why the stream test finds
    // it in the first four bytes.
    static constexpr auto Fields()
    {
        return std::tuple{CF_FIELD(SampleRecord, count), CF_FIELD(SampleRecord, flag), CF_FIELD(SampleRecord, when),
                          CF_FIELD(SampleRecord, name),  CF_FIELD(SampleRecord, bytes), CF_FIELD(SampleRecord, lines),
                          CF_FIELD(SampleRecord, table), CF_FIELD(SampleRecord, lock)};
    }
};

class DerivedRecord : public Object<DerivedRecord, SampleRecord> {
public:
    static constexpr char kClassName[] = "DerivedRecord";
    std::vector<SampleRecord> children;
    int overwrites = 0; // not a field: counts the hook
    // ResetObject and a successful AssignObject each call this hook once; a refused assignment
    // does not.
    void BeforeOverwrite() override { ++overwrites; }
    // Only the derived member is listed; the base's fields come from SampleRecord's list, ahead of
    // these in the stream.
    static constexpr auto Fields() { return std::tuple{CF_FIELD(DerivedRecord, children)}; }
};

// Derives without a field list of its own.
class Plain : public Object<Plain, SampleRecord> {
public:
    static constexpr char kClassName[] = "Plain";
};

DerivedRecord FilledRecord()
{
    DerivedRecord record;
    record.count = -3;
    // The s suffix keeps the embedded zero and the surrogate pair, so copying and streaming must
    // not stop at a zero unit.
    record.name = u"a\0b😀"s;
    // A zero byte and 0xFF inside the buffer check that bytes are kept as given.
    record.bytes = ByteBuffer(std::string_view("\x00\x01\xFF", 3));
    record.lines = {u"x", u""};
    record.table = {{u"k", 1}, {u"键", 2}};
    SampleRecord child;
    child.count = 99;
    // The child with count 99 is the one the dump test finds indented; the second keeps its
    // defaults.
    record.children = {child, SampleRecord()};
    return record;
}

// Counts its copies; moves are free.
struct Tally {
    int32_t value = 0;
    // Static, so the test resets it to 0 before the reads it measures.
    static inline int copies = 0;
    Tally() = default;
    Tally(const Tally& other) : value(other.value) { ++copies; }
    Tally& operator=(const Tally& other)
    {
        value = other.value;
        ++copies;
        return *this;
    }
    Tally(Tally&&) noexcept = default;
    Tally& operator=(Tally&&) noexcept = default;
};
} // namespace

// Opts Tally into field handling: its stream form is its 32-bit value, its dump is that number as
// text, and equality compares the value, so it can be a field without being an Object.
template <>
struct CustomFieldTraits<Tally> {
    static constexpr bool enabled = true;
    static void Write(ByteStreamWriter& w, const Tally& tally) { w.WriteValue(tally.value); }
    // Returns the reader's own result, so a stream cut inside this value fails the field and with
    // it the whole read.
    static bool Read(ByteStreamReader& r, Tally& tally) { return r.ReadValue(tally.value); }
    static CWString Dump(const Tally& tally) { return TextFromInteger(tally.value); }
    static bool Equal(const Tally& a, const Tally& b) { return a.value == b.value; }
};

namespace {


// A pair of bounds whose read refuses low > high.
class Bounds : public Object<Bounds> {
public:
    static constexpr char kClassName[] = "Bounds";
    int32_t low = 0;
    int32_t high = 0;
    static constexpr auto Fields() { return std::tuple{CF_FIELD(Bounds, low), CF_FIELD(Bounds, high)}; }

protected:
    // The base check runs first; a low above high then refuses the read, and the refused-read test
    // expects the target to keep its old values.
    bool CheckReadFields() override { return Object::CheckReadFields() && low <= high; }
};

class BoundsList : public Object<BoundsList> {
public:
    static constexpr char kClassName[] = "BoundsList";
    CWString name;
    std::vector<Bounds> items;
    static constexpr auto Fields() { return std::tuple{CF_FIELD(BoundsList, name), CF_FIELD(BoundsList, items)}; }
};

// A self-nested node that takes over what it read by moving it.
class Chain : public Object<Chain> {
public:
    static constexpr char kClassName[] = "Chain";
    Tally tally;
    std::vector<Chain> inner;
    static constexpr auto Fields() { return std::tuple{CF_FIELD(Chain, tally), CF_FIELD(Chain, inner)}; }

protected:
    // Takes over the freshly read object's fields by moving them, so reading a 200-deep chain
    // makes no Tally copies.
    void AdoptReadFields(ObjectBase& fresh) override { MoveFieldsFrom(static_cast<Chain&>(fresh)); }
};

// depth nodes, each holding the next; tally = depth of the node.
Chain MakeChain(int depth)
{
    // For depth 3: level 1 is a node with tally 1, level 2 wraps it in a node with tally 2, level
    // 3 wraps that; the outermost has tally 3, the innermost tally 1.
    Chain chain;
    for (int level = 1; level <= depth; ++level) {
        Chain outer;
        outer.tally.value = level;
        // At level 1 chain is still the empty default, so it is not nested and the innermost node
        // has no children.
        if (level > 1)
            outer.inner.push_back(std::move(chain));
        chain = std::move(outer);
    }
    return chain;
}

ByteBuffer StreamOf(const ObjectBase& object)
{
    ByteBuffer stream;
    ByteStreamWriter writer(stream);
    object.WriteToStream(writer);
    return stream;
}

} // namespace

TEST(ObjectBase, CopyIsIndependentAndEqual)
{
    DerivedRecord original = FilledRecord();
    auto clone = original.CloneObject();
    ASSERT_TRUE(clone->EqualsObject(original));
    auto& copy = static_cast<DerivedRecord&>(*clone);
    // Changing the copy's nested vector and map must leave the original as it was: the clone is
    // deep.
    copy.children[0].count = 100;
    copy.table[u"k"] = 5;
    EXPECT_FALSE(copy.EqualsObject(original));
    EXPECT_EQ(original.children[0].count, 99);
    EXPECT_EQ(original.table.at(u"k"), 1);
}

TEST(ObjectBase, AssignCallsHookAndRefusesOtherKinds)
{
    DerivedRecord target;
    const DerivedRecord source = FilledRecord();
    ASSERT_TRUE(target.AssignObject(source));
    EXPECT_EQ(target.overwrites, 1);
    EXPECT_TRUE(target == source);

    // A base object is not of the derived kind; a derived one is of the base's kind.
    SampleRecord base;
    EXPECT_FALSE(target.AssignObject(base));
    // The refused assignment did not call BeforeOverwrite.
    EXPECT_EQ(target.overwrites, 1);
    EXPECT_TRUE(base.AssignObject(source));
    EXPECT_EQ(base.count, -3);
    EXPECT_FALSE(base.EqualsObject(source)); // different classes never compare equal
}

TEST(ObjectBase, ResetRestoresDefaults)
{
    DerivedRecord record = FilledRecord();
    record.ResetObject();
    EXPECT_TRUE(record == DerivedRecord());
    EXPECT_EQ(record.count, 7);
    EXPECT_EQ(record.name, u"名字");
    // ResetObject went through the hook once, and overwrites, not being a field, was not reset.
    EXPECT_EQ(record.overwrites, 1);
}

TEST(ObjectBase, KindOfFollowsTheBaseChain)
{
    DerivedRecord record;
    EXPECT_TRUE(record.IsKindOf(SampleRecord::StaticClassInfo()));
    EXPECT_TRUE(record.IsKindOf(ObjectBase::StaticClassInfo()));
    EXPECT_FALSE(SampleRecord().IsKindOf(DerivedRecord::StaticClassInfo()));
    // Records of one class made apart still denote the same class.
    const ClassInfo twin = MakeClassInfo("SampleRecord", nullptr, nullptr);
    EXPECT_TRUE(record.IsKindOf(twin));
    // The factory makes a new object of the class, owned here by the unique_ptr.
    std::unique_ptr<ObjectBase> made(DerivedRecord::StaticClassInfo().factory());
    EXPECT_STREQ(made->GetClassInfo().className, "DerivedRecord");
}

TEST(ObjectBase, StreamRoundTripAndBrokenStreams)
{
    const DerivedRecord original = FilledRecord();
    ByteBuffer stream;
    ByteStreamWriter writer(stream);
    original.WriteToStream(writer);

    // Fields in order, little-endian: the first is the 32-bit count.
    ASSERT_GE(stream.size(), 4u);
    // -3 as a little-endian int32 is FD FF FF FF, so bytes 0 and 3 show both the value and the
    // byte order.
    EXPECT_EQ(stream[0], 0xFD);
    EXPECT_EQ(stream[3], 0xFF);

    DerivedRecord restored;
    ByteStreamReader reader(stream);
    ASSERT_TRUE(restored.ReadFromStream(reader));
    // The read consumed the whole stream, leaving no trailing bytes.
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_TRUE(restored == original);

    // Every truncation fails and leaves the target as it was.
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        DerivedRecord target;
        // The short reader sees only the first cut bytes, from none up to all but the last.
        ByteStreamReader shortReader(stream.data(), cut);
        EXPECT_FALSE(target.ReadFromStream(shortReader)) << "cut at " << cut;
        EXPECT_TRUE(target == DerivedRecord()) << "cut at " << cut;
    }

    // A text is its byte count with the terminating zero, then the units: "名字" is 6 bytes.
    ByteBuffer textStream;
    ByteStreamWriter textWriter(textStream);
    textWriter.WriteText(u"名字");
    textWriter.WriteText(u"");
    // The 6 counts two UTF-16 units and the zero unit, 3 × 2 bytes; the empty text is a length of
    // zero with no units, so the stream ends in four zero bytes.
    EXPECT_EQ(textStream.ToStdString(), std::string("\x06\0\0\0\x0D\x54\x57\x5B\0\0\0\0\0\0", 14));
    ByteStreamReader textReader(textStream);
    // second starts as "x" so that reading the empty text must clear it.
    CWString first, second = u"x";
    ASSERT_TRUE(textReader.ReadText(first));
    ASSERT_TRUE(textReader.ReadText(second));
    EXPECT_EQ(first, u"名字");
    EXPECT_EQ(second, u"");

    // A count larger than the stream can hold is refused without allocating it.
    ByteBuffer broken;
    ByteStreamWriter brokenWriter(broken);
    brokenWriter.WriteValue<int32_t>(1);
    brokenWriter.WriteValue<uint8_t>(1);
    brokenWriter.WriteValue<double>(0);
    // The three values above stand for count, flag and when, so this one is read as name's length,
    // far more bytes than the stream holds.
    brokenWriter.WriteValue<uint32_t>(0x7FFFFFFF); // text length
    SampleRecord sample;
    ByteStreamReader brokenReader(broken);
    EXPECT_FALSE(sample.ReadFromStream(brokenReader));
}

TEST(ObjectBase, DumpNamesEveryField)
{
    CWString dump;
    FilledRecord().DumpToText(dump);
    // rfind at position 0 checks that the dump begins with the class name line.
    EXPECT_EQ(dump.rfind(u"DerivedRecord\r\n", 0), 0u);
    // A true flag dumps as 真, and containers show their element count.
    for (const char16_t* name : {u"count: -3", u"flag: 真", u"lines: 2 elements", u"children: 2 elements\r\n"})
        EXPECT_NE(dump.find(name), CWString::npos) << Utf8FromText(name);
    EXPECT_NE(dump.find(u"    count: 99"), CWString::npos); // nested object, indented
}

TEST(ObjectBase, ClassWithoutOwnFieldsAddsNothing)
{
    ByteBuffer plainStream, baseStream;
    ByteStreamWriter plainWriter(plainStream), baseWriter(baseStream);
    Plain().WriteToStream(plainWriter);
    SampleRecord().WriteToStream(baseWriter);
    // Plain's stream is byte for byte SampleRecord's.
    EXPECT_EQ(plainStream, baseStream);
}

TEST(ObjectBase, NullMarkTellsAbsentFromEmpty)
{
    EXPECT_TRUE(MakeNullObject<SampleRecord>().IsNullObject());
    EXPECT_FALSE(SampleRecord().IsNullObject());
}

TEST(ObjectBase, ARefusedReadLeavesTheObjectAndFailsTheStream)
{
    BoundsList good;
    good.name = u"good";
    good.items.resize(2);
    good.items[1].high = 5;
    const ByteBuffer goodStream = StreamOf(good);
    BoundsList bad = good;
    bad.items[1].low = 6; // low above high in the second element
    const ByteBuffer badStream = StreamOf(bad);

    BoundsList target;
    target.name = u"kept";
    ByteStreamReader badReader(badStream);
    // Only the second element breaks its rule, yet the whole read fails, not just that element.
    EXPECT_FALSE(target.ReadFromStream(badReader));
    // The refusal also marks the reader failed, not only the return value.
    EXPECT_TRUE(badReader.Failed());
    EXPECT_EQ(target.name, u"kept");
    // Neither the name nor the first element read before the refusal reached the target.
    EXPECT_TRUE(target.items.empty());

    ByteStreamReader goodReader(goodStream);
    // The same target then reads a good stream, so a refused read leaves it usable.
    ASSERT_TRUE(target.ReadFromStream(goodReader));
    EXPECT_TRUE(target == good);
}

TEST(ObjectBase, NestingDeeperThanTheLimitIsABrokenStream)
{
    struct Case {
        int depth;
        bool accepted;
    };
    // The limit itself is accepted and one level more refused.
    for (const Case c : {Case{1, true}, Case{ObjectBase::kMaxStreamNesting, true},
                         Case{ObjectBase::kMaxStreamNesting + 1, false}}) {
        const ByteBuffer stream = StreamOf(MakeChain(c.depth));
        Chain target;
        // -1 shows whether a refused read left the target untouched.
        target.tally.value = -1;
        ByteStreamReader reader(stream);
        EXPECT_EQ(target.ReadFromStream(reader), c.accepted) << c.depth;
        EXPECT_EQ(target.tally.value, c.accepted ? c.depth : -1) << c.depth;
        // A refused read stops before the stream's end.
        EXPECT_EQ(reader.AtEnd(), c.accepted) << c.depth;
    }
}

TEST(ObjectBase, AClassThatMovesWhatItReadCopiesNothing)
{
    // 200 levels are read back in the test, so this depth must be within kMaxStreamNesting.
    const ByteBuffer stream = StreamOf(MakeChain(200));
    Chain target;
    // Reset after the stream is built, so only copies made while reading count.
    Tally::copies = 0;
    ByteStreamReader reader(stream);
    ASSERT_TRUE(target.ReadFromStream(reader));
    EXPECT_EQ(Tally::copies, 0);
    const Chain* node = &target;
    int depth = 1;
    // Walks down through each front child to the innermost node, counting levels; that node was
    // made at level 1, so its tally is 1.
    while (!node->inner.empty()) {
        node = &node->inner.front();
        ++depth;
    }
    EXPECT_EQ(depth, 200);
    EXPECT_EQ(node->tally.value, 1);
}
