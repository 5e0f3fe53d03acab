/*
 * Implements the bitmap value. Every way in (decoded bytes, RGBA memory, a fill colour, a Qt
 * image) ends as a shared read-only ARGB32 QImage plus the depth of the source, and a null image
 * is the empty bitmap throughout. Pixel writes copy the image first, so copies that share it keep
 * their pixels. The bitmap goes out as PNG bytes, which also form its stream form, or as a BMP
 * file built byte by byte.
 */
#include "framework/ui/bitmap.h"

#include "framework/ui/resources.h"

#include <QBuffer>
#include <QImage>

#include <cstring>

namespace {
// Straight ARGB, as the pixels are read and changed.
std::shared_ptr<const QImage> Straight(const QImage& source)
{
    // A null image, such as a failed decode, gives a null pointer, which every caller takes as the
    // empty bitmap.
    if (source.isNull())
        return nullptr;
    // Non-premultiplied ARGB32, so pixel() and setPixel() deal in 0xAARRGGBB values directly.
    return std::make_shared<const QImage>(source.convertToFormat(QImage::Format_ARGB32));
}

int DepthOf(const QImage& source)
{
    if (source.isNull())
        return 0;
    // Depths of 24 and above report 32, so a 24-bit and a 32-bit source both give 32; lower depths
    // pass through, and an empty image gives 0.
    return source.depth() >= 24 ? 32 : source.depth();
}

void PutLittle32(ByteBuffer& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}
void PutLittle16(ByteBuffer& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
} // namespace

bool WeiTuDuiXiangLei::LoadFromBytes(const ByteBuffer& bytes)
{
    QImage decoded;
    // Empty bytes skip decoding and leave a null image, so the result is false and the bitmap
    // empty.
    if (!bytes.empty())
        decoded.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
    sourceDepth = DepthOf(decoded);
    image = Straight(decoded);
    return image != nullptr;
}

WeiTuDuiXiangLei WeiTuDuiXiangLei::FromBytes(const ByteBuffer& bytes)
{
    WeiTuDuiXiangLei bitmap;
    bitmap.LoadFromBytes(bytes);
    return bitmap;
}

WeiTuDuiXiangLei WeiTuDuiXiangLei::FromRgba(int width, int height, const uint8_t* rgba)
{
    WeiTuDuiXiangLei bitmap;
    if (width <= 0 || height <= 0 || rgba == nullptr)
        return bitmap;
    // This QImage only wraps the caller's buffer with a stride of width*4; copy() gives the bitmap
    // its own pixels, so rgba is not used after return.
    QImage pixels(rgba, width, height, width * 4, QImage::Format_RGBA8888);
    bitmap.image = Straight(pixels.copy());
    bitmap.sourceDepth = 32;
    return bitmap;
}

WeiTuDuiXiangLei WeiTuDuiXiangLei::Filled(int width, int height, ColorRef colour)
{
    WeiTuDuiXiangLei bitmap;
    if (width <= 0 || height <= 0)
        return bitmap;
    QImage pixels(width, height, QImage::Format_ARGB32);
    // QColor built from three channels has full alpha, so the fill is opaque whatever the ColorRef
    // holds.
    pixels.fill(QColor(RedOf(colour), GreenOf(colour), BlueOf(colour)));
    bitmap.image = std::make_shared<const QImage>(std::move(pixels));
    bitmap.sourceDepth = 32;
    return bitmap;
}

WeiTuDuiXiangLei WeiTuDuiXiangLei::FromImage(const QImage& source)
{
    WeiTuDuiXiangLei bitmap;
    bitmap.sourceDepth = DepthOf(source);
    bitmap.image = Straight(source);
    return bitmap;
}

bool WeiTuDuiXiangLei::IsEmpty() const { return image == nullptr; }
int WeiTuDuiXiangLei::GetWidth() const { return image ? image->width() : 0; }
int WeiTuDuiXiangLei::GetHeight() const { return image ? image->height() : 0; }

void WeiTuDuiXiangLei::Reset()
{
    image.reset();
    sourceDepth = 0;
}

uint32_t WeiTuDuiXiangLei::GetPixelArgb(int x, int y) const
{
    // valid() rejects coordinates outside the image, so a read there gives 0 and a write there
    // does nothing.
    if (!image || !image->valid(x, y))
        return 0;
    return image->pixel(x, y);
}

void WeiTuDuiXiangLei::SetPixelArgb(int x, int y, uint32_t argb)
{
    if (!image || !image->valid(x, y))
        return;
    // The new pixel goes into a fresh copy, and the old shared image stays as other bitmaps see
    // it.
    auto changed = std::make_shared<QImage>(*image);
    changed->setPixel(x, y, argb);
    image = std::move(changed);
}

ByteBuffer WeiTuDuiXiangLei::ToPngBytes() const
{
    if (!image)
        return {};
    QByteArray encoded;
    QBuffer device(&encoded);
    device.open(QIODevice::WriteOnly);
    image->save(&device, "PNG");
    return ByteBuffer(encoded.constData(), static_cast<size_t>(encoded.size()));
}

ByteBuffer WeiTuDuiXiangLei::ToBmpBytes() const
{
    if (!image)
        return {};
    // BITMAPV4HEADER with bit fields, so that readers keep the alpha channel; rows bottom-up.
    const uint32_t w = static_cast<uint32_t>(image->width());
    const uint32_t h = static_cast<uint32_t>(image->height());
    // The 14-byte file header plus the 108-byte info header; for example, a 2x3 bitmap gives
    // pixelBytes 24 and a 146-byte file.
    const uint32_t headerSize = 14 + 108;
    const uint32_t pixelBytes = w * h * 4;
    ByteBuffer out;
    out.reserve(headerSize + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    PutLittle32(out, headerSize + pixelBytes);
    PutLittle32(out, 0);
    PutLittle32(out, headerSize);
    PutLittle32(out, 108);
    PutLittle32(out, w);
    PutLittle32(out, h);
    PutLittle16(out, 1);
    PutLittle16(out, 32);
    PutLittle32(out, 3); // BI_BITFIELDS
    PutLittle32(out, pixelBytes);
    PutLittle32(out, 3780);
    PutLittle32(out, 3780);
    PutLittle32(out, 0);
    PutLittle32(out, 0);
    PutLittle32(out, 0x00FF0000); // red mask
    PutLittle32(out, 0x0000FF00);
    PutLittle32(out, 0x000000FF);
    PutLittle32(out, 0xFF000000); // alpha mask
    PutLittle32(out, 0x73524742); // 'sRGB'
    out.insert(out.end(), 48, 0);  // end points and gamma
    // A positive height means bottom-up rows, so row h-1 is written first; the test decrements
    // before use, so the loop runs h times and ends after row 0.
    for (uint32_t row = h; row-- > 0;) {
        const auto* line = reinterpret_cast<const uint32_t*>(image->constScanLine(static_cast<int>(row)));
        for (uint32_t x = 0; x < w; ++x)
            PutLittle32(out, line[x]);
    }
    return out;
}

bool WeiTuDuiXiangLei::FieldsEqual(const ObjectBase& other) const
{
    const auto& that = static_cast<const WeiTuDuiXiangLei&>(other);
    // Sharing the same image, or both being empty, counts as equal without comparing pixels.
    if (image == that.image)
        return true;
    // One empty and one non-empty bitmap are unequal.
    return image && that.image && *image == *that.image;
}

void WeiTuDuiXiangLei::CopyFieldsFrom(const ObjectBase& other)
{
    const auto& that = static_cast<const WeiTuDuiXiangLei&>(other);
    // The pixels are shared, not copied; SetPixelArgb copies before writing, so neither bitmap
    // sees the other's later changes.
    image = that.image;
    sourceDepth = that.sourceDepth;
}

bool WeiTuDuiXiangLei::ReadFields(ByteStreamReader& reader)
{
    ByteBuffer png;
    if (!reader.ReadBlock(png))
        return false;
    // A zero-length block is the stream form of an empty bitmap.
    if (png.empty()) {
        Reset();
        return true;
    }
    return LoadFromBytes(png);
}

void WeiTuDuiXiangLei::WriteFields(ByteStreamWriter& writer) const
{
    // An empty bitmap writes a zero-length block, which ReadFields reads back as empty.
    const ByteBuffer png = ToPngBytes();
    writer.WriteBlock(png.data(), png.size());
}

WeiTuDuiXiangLei LoadAppResource(int number) { return WeiTuDuiXiangLei::FromBytes(LoadResourceBytes(number)); }

template class Object<WeiTuDuiXiangLei>;
