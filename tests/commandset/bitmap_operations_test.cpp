// Capturing a painter's rectangle into a packed bitmap and the BMP file made of it.
#include "commandset/bitmap_operations.h"
#include "framework/ui/bitmap.h"
#include "framework/ui/painter.h"

#include <gtest/gtest.h>

namespace {
// Reads a little-endian 32-bit value. Only the top byte is widened to unsigned first; the lower
// three fit in an int after shifting.
uint32_t Little32(const ByteBuffer& bytes, size_t at)
{
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t(bytes[at + 3]) << 24);
}

// Builds a rectangle from left, top, right and bottom, the order the cases give.
JieGouRECTJuXing Rect(int l, int t, int r, int b)
{
    JieGouRECTJuXing rect;
    rect.Set({l, t, r, b});
    return rect;
}

TEST(BitmapOperationsTest, CaptureOfA32By32AreaMakesTheExpectedFile)
{
    painter source;
    source.SetSurfaceSize(40, 40);
    source.SetBackgroundColour(0xFFFFFF);
    source.ClearPainter();
    source.FillRectangle(0, 31, 32, 32, 0x0000FF); // the bottom row of the area, red
    ChengFengWeiTuCaoZuoLei operations;
    EXPECT_TRUE(operations.MakeBmpFileBytes().empty()); // nothing captured yet
    ASSERT_EQ(operations.CaptureToDib(source, Rect(0, 0, 32, 32)), 1);
    // The packed bitmap is a 40-byte header followed by 32 × 32 pixels of four bytes each: 40 +
    // 4096.
    EXPECT_EQ(operations.packedBitmap.size(), 40u + 4096u);
    const ByteBuffer file = operations.MakeBmpFileBytes();
    // The file adds a 14-byte file header, so 14 + 40 + 4096 = 4150, and pixels start at 14 + 40 =
    // 54.
    ASSERT_EQ(file.size(), 4150u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Little32(file, 2), 4150u);
    EXPECT_EQ(Little32(file, 10), 54u);
    // Rows bottom-up: the first row after offset 54 is the red bottom row (blue, green, red, x).
    EXPECT_EQ(file[54], 0);
    EXPECT_EQ(file[56], 255);
    // A row of 32 four-byte pixels is 128 bytes, so offset 54 + 128 is the first pixel of the
    // second row from the bottom.
    EXPECT_EQ(file[54 + 128], 255); // the next row up is white
    const WeiTuDuiXiangLei decoded = WeiTuDuiXiangLei::FromBytes(file);
    ASSERT_EQ(decoded.GetWidth(), 32);
    // Decoded back, the pixel at row 31 is red again, so the bottom-up storage is undone on
    // reading.
    EXPECT_EQ(decoded.GetPixelArgb(0, 31) & 0xFFFFFF, 0xFF0000u);
}

TEST(BitmapOperationsTest, RectangleIsCheckedBeforeAnythingIsAllocated)
{
    painter source;
    source.SetSurfaceSize(8, 8);
    ChengFengWeiTuCaoZuoLei operations;
    ASSERT_EQ(operations.CaptureToDib(source, Rect(0, 0, 4, 4)), 1);
    // The cases are a zero-width rectangle, an inverted one, one 100000 wide, one whose width does
    // not fit in an int, and one 16384 square. Each must be refused with 0. A refusal empties
    // packedBitmap, discarding the earlier 4 by 4 capture.
    for (const JieGouRECTJuXing& bad : {Rect(5, 5, 5, 9), Rect(4, 4, 0, 0), Rect(0, 0, 100000, 1),
                                        Rect(-2000000000, 0, 2000000000, 1), Rect(0, 0, 16384, 16384)}) {
        EXPECT_EQ(operations.CaptureToDib(source, bad), 0);
        EXPECT_TRUE(operations.packedBitmap.empty());
        EXPECT_TRUE(operations.MakeBmpFileBytes().empty());
    }
}

TEST(BitmapOperationsTest, AreasOffThePictureStayBlackAndEachObjectKeepsItsOwnCapture)
{
    painter source;
    source.SetSurfaceSize(4, 4);
    source.SetBackgroundColour(0xFFFFFF);
    source.ClearPainter();
    ChengFengWeiTuCaoZuoLei first, second;
    ASSERT_EQ(first.CaptureToDib(source, Rect(2, 2, 6, 6)), 1);
    ASSERT_EQ(second.CaptureToDib(source, Rect(0, 0, 1, 1)), 1);
    // A 4 by 4 capture is 40 + 16 × 4 = 104 bytes, and 16 is one row's length in the offsets
    // below.
    EXPECT_EQ(first.packedBitmap.size(), 40u + 64u);
    // Bottom row first: its last two pixels lie off the picture.
    EXPECT_EQ(Little32(first.packedBitmap, 40 + 3 * 16 + 0), 0xFFFFFFFFu);
    // Offset 40 + 12 is the last pixel of the bottom row, picture point (5, 5), outside the 4 by 4
    // surface, so all four bytes are zero.
    EXPECT_EQ(Little32(first.packedBitmap, 40 + 0 * 16 + 12), 0u);
    // The 1 by 1 capture is 40 + 4 bytes, while first still holds its own 104.
    EXPECT_EQ(second.packedBitmap.size(), 44u);
}

TEST(BitmapOperationsTest, ColourTables)
{
    const ChengFengWeiTuCaoZuoLei operations;
    // Each entry takes four bytes, so these are tables of 2, 16 and 256 colours.
    ASSERT_EQ(operations.colourTable1.size(), 8u);
    ASSERT_EQ(operations.colourTable4.size(), 64u);
    ASSERT_EQ(operations.colourTable8.size(), 1024u);
    const auto entry = [&](int i) {
        const uint8_t* e = &operations.colourTable8[size_t(i) * 4];
        return std::array<int, 3>{e[2], e[1], e[0]}; // red, green, blue
    };
    EXPECT_EQ(entry(10), (std::array<int, 3>{64, 32, 0}));
    EXPECT_EQ(entry(245), (std::array<int, 3>{160, 192, 192}));
    EXPECT_EQ(entry(8), (std::array<int, 3>{192, 220, 192}));
    EXPECT_EQ(entry(246), (std::array<int, 3>{255, 251, 240}));
    EXPECT_EQ(entry(255), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(operations.colourTable4[9 * 4 + 2], 255); // entry 9 is red
}
} // namespace
