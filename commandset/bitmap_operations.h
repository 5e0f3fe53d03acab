#pragma once
// ChengFengWeiTuCaoZuoLei: copies a rectangle of a painter into a 32-bit device-independent
// bitmap held in memory (a packed bitmap: 40-byte header, pixel rows bottom row first) and turns
// it into the bytes of a BMP file. Each object keeps its own capture. It also carries the default
// colour tables for 1-, 4- and 8-bit images (entries blue, green, red, 0). Main thread only.

#include "commandset/position_record.h"
#include "framework/core/byte_buffer.h"
#include "framework/core/object_base.h"

#include <cstdint>

class painter;

class ChengFengWeiTuCaoZuoLei : public Object<ChengFengWeiTuCaoZuoLei> {
public:
    static constexpr char kClassName[] = "ChengFengWeiTuCaoZuoLei";

    // Largest side and pixel count a capture accepts.
    static constexpr int32_t kLargestSide = 16384;
    static constexpr int64_t kLargestPixelCount = 64ll * 1024 * 1024;

    ChengFengWeiTuCaoZuoLei();

    // Copies the rectangle of source's picture into a new 32-bit bitmap; 1 when done. A
    // rectangle that is empty, inverted or too large is refused (0) before anything is
    // allocated and leaves no capture; a source without a picture gives 0 and black pixels.
    // Parts of the rectangle outside the picture stay black. The third argument is not used.
    int32_t CaptureToDib(const painter& source, const JieGouRECTJuXing& rectangle, int32_t unused = 0);
    // The BMP file of the capture: 14-byte file header, then the packed bitmap. Empty before any
    // capture.
    ByteBuffer MakeBmpFileBytes() const;

    ByteBuffer colourTable1;
    ByteBuffer colourTable4;
    ByteBuffer colourTable8;
    ByteBuffer packedBitmap;
    int32_t bitsChanged = 0;

    static constexpr auto Fields()
    {
        using C = ChengFengWeiTuCaoZuoLei;
        return std::tuple{CF_FIELD(C, colourTable1), CF_FIELD(C, colourTable4), CF_FIELD(C, colourTable8),
                          CF_FIELD(C, packedBitmap), CF_FIELD(C, bitsChanged)};
    }
};
extern template class Object<ChengFengWeiTuCaoZuoLei>;

// Bytes of the colour table that a header's bit count calls for: 8, 64, 1024 or 0.
uint32_t ColourTableSize(uint16_t bitsPerPixel);
