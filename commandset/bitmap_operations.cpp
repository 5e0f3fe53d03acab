/*
 * Captures a painter's rectangle as a packed 32-bit bitmap and wraps it as BMP file bytes, and
 * builds the default 1-, 4- and 8-bit colour tables held by each object. CaptureToDib writes a
 * 40-byte header followed by bottom-up rows of four bytes per pixel into packedBitmap.
 * MakeBmpFileBytes then reads the bit count back from that header and puts a 14-byte file header
 * in front. So a capture must come first, and before one the file is empty.
 */
#include "commandset/bitmap_operations.h"

#include "framework/ui/bitmap.h"
#include "framework/ui/painter.h"

#include <algorithm>
#include <cstring>

namespace {
struct Rgb {
    uint8_t red, green, blue;
};

// Entries are stored blue, green, red, then a zero byte, four bytes each, so n entries take 4n
// bytes.
void AppendEntry(ByteBuffer& table, Rgb colour)
{
    table.push_back(colour.blue);
    table.push_back(colour.green);
    table.push_back(colour.red);
    table.push_back(0);
}

constexpr Rgb kSixteenColours[16] = {
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128},   {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

// Builds 7 + 3 + 236 + 10 = 256 entries, or 1024 bytes, matching ColourTableSize(8).
ByteBuffer EightBitTable()
{
    ByteBuffer table;
    for (int i = 0; i < 7; ++i)
        AppendEntry(table, kSixteenColours[i]);
    AppendEntry(table, {192, 192, 192});
    AppendEntry(table, {192, 220, 192});
    AppendEntry(table, {166, 202, 240});
    // For entry i, red is 32 × (i mod 8), green is 32 × ((i / 8) mod 8) and blue is 64 × (i / 64).
    // For example, i = 10 gives red 64, green 32, blue 0.
    for (int i = 10; i <= 245; ++i)
        AppendEntry(table, {static_cast<uint8_t>(32 * (i % 8)), static_cast<uint8_t>(32 * ((i / 8) % 8)),
                            static_cast<uint8_t>(64 * (i / 64))});
    const Rgb lastTen[10] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
                             {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
    for (const Rgb& colour : lastTen)
        AppendEntry(table, colour);
    return table;
}

// Writes the lowest byte first, whatever the host's byte order.
void PutLittle32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

// Entries times four bytes: 2, 16 or 256 entries; other bit counts have no table.
uint32_t ColourTableSize(uint16_t bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 1:
        return 8;
    case 4:
        return 64;
    case 8:
        return 1024;
    default:
        return 0;
    }
}

ChengFengWeiTuCaoZuoLei::ChengFengWeiTuCaoZuoLei()
{
    AppendEntry(colourTable1, {0, 0, 0});
    AppendEntry(colourTable1, {255, 255, 255});
    for (const Rgb& colour : kSixteenColours)
        AppendEntry(colourTable4, colour);
    colourTable8 = EightBitTable();
}

// Width and height are taken in 64 bits, so rectangle edges near the int32 limits cannot overflow
// when subtracted.
int32_t ChengFengWeiTuCaoZuoLei::CaptureToDib(const painter& source, const JieGouRECTJuXing& rectangle, int32_t)
{
    const RectValue rect = rectangle.Get();
    const int64_t width = static_cast<int64_t>(rect.right) - rect.left;
    const int64_t height = static_cast<int64_t>(rect.bottom) - rect.top;
    // The size is checked before anything is allocated: an inverted or huge rectangle would
    // otherwise ask for an absurd buffer.
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide || width * height > kLargestPixelCount) {
        packedBitmap.clear();
        bitsChanged = 0;
        return 0;
    }
    BitmapInfoHeaderValue header;
    header.biSize = 40;
    header.biWidth = static_cast<int32_t>(width);
    header.biHeight = static_cast<int32_t>(height);
    header.biPlanes = 1;
    header.biBitCount = 32;
    // At four bytes per pixel every row is already a multiple of four bytes, so no row padding is
    // added.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    packedBitmap.assign(40 + rowBytes * static_cast<size_t>(height), 0);
    std::memcpy(packedBitmap.data(), &header, 40);
    bitsChanged = 0;
    // The buffer is already zeroed, so a source without a surface leaves a black bitmap of the
    // full size while returning 0.
    if (!source.HasSurface())
        return 0;
    // The part of the rectangle that lies on the picture; the rest stays black.
    const int32_t left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, source.GetSurfaceWidth());
    const int32_t bottom = std::min(rect.bottom, source.GetSurfaceHeight());
    if (right <= left || bottom <= top)
        return 1;
    const WeiTuDuiXiangLei pixels = source.CaptureBitmap(left, top, right - left, bottom - top);
    for (int32_t y = top; y < bottom; ++y) {
        // For a rectangle with top 10 and bottom 20, screen row 10 goes to buffer row 9, the last
        // one, and row 19 goes to buffer row 0.
        const size_t fileRow = static_cast<size_t>(rect.bottom - 1 - y); // bottom row first
        uint8_t* row = packedBitmap.data() + 40 + fileRow * rowBytes;
        for (int32_t x = left; x < right; ++x) {
            // Blue, green, red and an opaque fourth byte.
            PutLittle32(row + static_cast<size_t>(x - rect.left) * 4, pixels.GetPixelArgb(x - left, y - top) | 0xFF000000u);
        }
    }
    return 1;
}

ByteBuffer ChengFengWeiTuCaoZuoLei::MakeBmpFileBytes() const
{
    if (packedBitmap.size() < 40)
        return {};
    uint16_t bitCount = 0;
    // The bit count sits at offset 14 of the 40-byte header, after the size, width, height and
    // planes fields.
    std::memcpy(&bitCount, packedBitmap.data() + 14, 2);
    ByteBuffer file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    PutLittle32(file.data() + 2, static_cast<uint32_t>(14 + packedBitmap.size()));
    // The pixel data starts after the 14-byte file header, the 40-byte info header and any colour
    // table; for 32 bits that is offset 54.
    PutLittle32(file.data() + 10, 54 + ColourTableSize(bitCount));
    file.Append(packedBitmap);
    return file;
}

template class Object<ChengFengWeiTuCaoZuoLei>;
