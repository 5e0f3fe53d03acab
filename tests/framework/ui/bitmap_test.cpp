// Bitmaps from image-file bytes and back, with their alpha, and the stream form.
#include "framework/ui/bitmap.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {
// Writes the image into memory in the given Qt format and copies the bytes into a ByteBuffer; the
// save result is not checked.
ByteBuffer Encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    image.save(&device, format);
    return ByteBuffer(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A 4 by 3 opaque image with one half-transparent pixel at (1, 2), so the tests can see whether
// alpha survives.
QImage Sample()
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 255));
    image.setPixel(1, 2, qRgba(200, 100, 50, 128));
    return image;
}

TEST(BitmapTest, DecodesPngBmpAndIcoBytes)
{
    for (const char* format : {"PNG", "BMP", "ICO"}) {
        const WeiTuDuiXiangLei bitmap = WeiTuDuiXiangLei::FromBytes(Encode(Sample(), format));
        ASSERT_FALSE(bitmap.IsEmpty()) << format;
        EXPECT_EQ(bitmap.GetWidth(), 4) << format;
        EXPECT_EQ(bitmap.GetHeight(), 3) << format;
        // Alpha is masked off, leaving the fill colour 10, 20, 30 as 0x0A141E.
        EXPECT_EQ(bitmap.GetPixelArgb(0, 0) & 0xFFFFFF, 0x0A141Eu) << format;
        EXPECT_EQ(bitmap.GetBitsPerPixel(), 32) << format;
    }
    // Bytes that form no image decode to an empty bitmap.
    EXPECT_TRUE(WeiTuDuiXiangLei::FromBytes(ByteBuffer("garbage")).IsEmpty());
}

TEST(BitmapTest, BmpBytesKeepStraightAlpha)
{
    const WeiTuDuiXiangLei bitmap = WeiTuDuiXiangLei::FromBytes(Encode(Sample(), "PNG"));
    const WeiTuDuiXiangLei again = WeiTuDuiXiangLei::FromBytes(bitmap.ToBmpBytes());
    ASSERT_EQ(again.GetWidth(), 4);
    // Alpha 128 comes back with the colour unscaled, so the BMP bytes hold straight alpha.
    EXPECT_EQ(again.GetPixelArgb(1, 2), qRgba(200, 100, 50, 128));
    EXPECT_EQ(again.GetPixelArgb(3, 0), qRgba(10, 20, 30, 255));
}

TEST(BitmapTest, CopiesShareUntilChangedAndStreamRoundTrips)
{
    WeiTuDuiXiangLei original = WeiTuDuiXiangLei::Filled(2, 2, 0x0000FF);
    WeiTuDuiXiangLei copy = original;
    EXPECT_EQ(copy, original);
    copy.SetPixelArgb(0, 0, 0xFF00FF00);
    // Filled was given 0x0000FF, yet the original reads back opaque 0xFFFF0000, so Filled's colour
    // argument uses a different byte order.
    EXPECT_EQ(original.GetPixelArgb(0, 0), 0xFFFF0000u);
    EXPECT_FALSE(copy == original);

    ByteBuffer stream;
    ByteStreamWriter writer(stream);
    copy.WriteToStream(writer);
    WeiTuDuiXiangLei read;
    ByteStreamReader reader(stream);
    // The reader consumes the same buffer the writer filled.
    ASSERT_TRUE(read.ReadFromStream(reader));
    EXPECT_EQ(read, copy);
}
} // namespace
