/*
 * Tests the position record and the fixed-layout structure classes. The record's eleven int32
 * fields are reached through a table of member pointers, so each check runs over every field in
 * the table's order. The structure classes keep raw bytes either in their own storage or in an
 * outside block they refer to, and comparison looks at the bytes wherever they lie.
 */
#include "commandset/position_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using IntField = int32_t ChengFengWeiZhiLei::*;
// The table's order must match the stream layout, since the byte check below expects field k at
// offset 4k.
constexpr IntField kAllFields[] = {
    &ChengFengWeiZhiLei::deriveFlag, &ChengFengWeiZhiLei::left,   &ChengFengWeiZhiLei::top,
    &ChengFengWeiZhiLei::right,      &ChengFengWeiZhiLei::bottom, &ChengFengWeiZhiLei::width,
    &ChengFengWeiZhiLei::height,     &ChengFengWeiZhiLei::extra,  &ChengFengWeiZhiLei::nestedCount,
    &ChengFengWeiZhiLei::start,      &ChengFengWeiZhiLei::end,
};

// Fills the fields with 100, 101, …, 110 in table order, so each field holds a distinct value that
// identifies it.
ChengFengWeiZhiLei NumberedRecord()
{
    ChengFengWeiZhiLei record;
    int32_t value = 100;
    for (IntField field : kAllFields)
        record.*field = value++;
    return record;
}

TEST(PositionRecord, DefaultsAndDerivedCorners)
{
    ChengFengWeiZhiLei record;
    EXPECT_EQ(record.deriveFlag, 1);
    for (IntField field : kAllFields) {
        if (field != &ChengFengWeiZhiLei::deriveFlag) {
            EXPECT_EQ(record.*field, 0);
        }
    }

    record.left = 10;
    record.top = 20;
    // With deriveFlag at 1, each size sets the far corner: right = 10 + 5 - 1 = 14, bottom = 20 +
    // 7 - 1 = 26.
    record.SetWidth(5);
    record.SetHeight(7);
    EXPECT_EQ(record.right, 14);
    EXPECT_EQ(record.bottom, 26);

    // With deriveFlag at 0 the sizes are stored, but the corners keep their earlier values.
    record.deriveFlag = 0;
    record.SetWidth(50);
    record.SetHeight(70);
    EXPECT_EQ(record.width, 50);
    EXPECT_EQ(record.height, 70);
    EXPECT_EQ(record.right, 14);
    EXPECT_EQ(record.bottom, 26);
}

TEST(PositionRecord, AssignmentComparisonAndStreamTakeAllElevenFields)
{
    const ChengFengWeiZhiLei source = NumberedRecord();
    ChengFengWeiZhiLei copy;
    ASSERT_TRUE(copy.AssignObject(source));
    EXPECT_TRUE(copy.EqualsObject(source));
    for (IntField field : kAllFields) {
        ChengFengWeiZhiLei changed = source;
        // Raising any single field must break equality, so EqualsObject has to compare all eleven.
        changed.*field += 1;
        EXPECT_FALSE(changed.EqualsObject(source));
    }

    ByteBuffer bytes;
    ByteStreamWriter writer(bytes);
    source.WriteToStream(writer);
    // Eleven fields of 4 bytes each give 44 bytes with nothing else in the stream; memcpy reads
    // each value without assuming the buffer is aligned.
    ASSERT_EQ(bytes.size(), 44u);
    for (size_t k = 0; k < 11; ++k) {
        int32_t value = 0;
        std::memcpy(&value, bytes.data() + 4 * k, 4);
        EXPECT_EQ(value, 100 + int32_t(k));
    }
    ChengFengWeiZhiLei read;
    ByteStreamReader reader(bytes);
    ASSERT_TRUE(read.ReadFromStream(reader));
    EXPECT_TRUE(read.EqualsObject(source));
}

TEST(StructureClasses, CompareBytesWhereverTheyLie)
{
    JieGouRECTJuXing own;
    own.Set({1, 2, 3, 4});
    int32_t block[4] = {1, 2, 3, 4};
    JieGouRECTJuXing referring;
    // After ReferTo, the object reads the outside block, so changing the block changes both the
    // comparison and Get.
    referring.bytes.ReferTo(block);
    EXPECT_TRUE(referring.bytes.RefersOutside());
    EXPECT_TRUE(own.EqualsObject(referring));
    block[3] = 5;
    EXPECT_FALSE(own.EqualsObject(referring));
    EXPECT_EQ(referring.Get().bottom, 5);
}

TEST(StructureClasses, CopiesHoldTheirOwnBytes)
{
    int32_t block[4] = {1, 2, 3, 4};
    JieGouRECTJuXing referring;
    referring.bytes.ReferTo(block);

    // A copy takes the referred bytes into its own storage, so later writes to block do not reach
    // it.
    JieGouRECTJuXing copy = referring;
    EXPECT_FALSE(copy.bytes.RefersOutside());
    block[0] = 9;
    EXPECT_EQ(copy.Get().left, 1);

    // Assigning into an object that refers to a block fills its own storage and leaves the block alone.
    int32_t target[4] = {7, 7, 7, 7};
    JieGouRECTJuXing assigned;
    assigned.bytes.ReferTo(target);
    ASSERT_TRUE(assigned.AssignObject(copy));
    EXPECT_FALSE(assigned.bytes.RefersOutside());
    EXPECT_EQ(assigned.Get().left, 1);
    EXPECT_EQ(target[0], 7);

    assigned.ResetObject();
    EXPECT_EQ(assigned.Get().left, 0);
    EXPECT_EQ(assigned.Get().bottom, 0);
}

TEST(StructureClasses, BitmapInfoHeaderLayoutAndNoStreamForm)
{
    jgBITMAPINFOHEADERwtxxt header;
    // The header is not preset, so biSize starts at zero rather than the header size.
    EXPECT_EQ(header.Get().biSize, 0u); // not preset
    BitmapInfoHeaderValue value;
    value.biSize = 40;
    value.biWidth = 3;
    value.biHeight = -2;
    value.biPlanes = 1;
    value.biBitCount = 32;
    header.Set(value);
    const uint8_t* bytes = header.bytes.Data();
    // Offsets 0, 4, 8, 12 and 14 follow the bitmap info header layout; -2 shows as 0xFE in its low
    // byte at offset 8, which holds for little-endian storage.
    EXPECT_EQ(bytes[0], 40);
    EXPECT_EQ(bytes[4], 3);
    EXPECT_EQ(bytes[8], 0xFE);
    EXPECT_EQ(bytes[12], 1);
    EXPECT_EQ(bytes[14], 32);

    jgBITMAPINFOHEADERwtxxt other;
    // A default header differs from a filled one, and a structure of another class is never equal.
    EXPECT_FALSE(header.EqualsObject(other));
    other.Set(value);
    EXPECT_TRUE(header.EqualsObject(other));
    EXPECT_TRUE(header.IsKindOf(JieGouJiChuLei::StaticClassInfo()));
    EXPECT_FALSE(header.EqualsObject(JieGouRECTJuXing()));

    ByteBuffer stream;
    ByteStreamWriter writer(stream);
    header.WriteToStream(writer);
    // This structure has no stream form, so writing it adds no bytes.
    EXPECT_TRUE(stream.empty());
}

} // namespace
