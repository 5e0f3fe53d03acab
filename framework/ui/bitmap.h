#pragma once
// WeiTuDuiXiangLei: a bitmap. Decoded from PNG, BMP or ICO bytes, rendered from SVG or captured
// from a painter; pixels are straight (not premultiplied) 32-bit ARGB. Copies share the pixels
// by reference count; a change makes the changed copy its own.

#include "framework/core/byte_buffer.h"
#include "framework/core/colour.h"
#include "framework/core/object_base.h"

#include <cstdint>
#include <memory>

class QImage;

class WeiTuDuiXiangLei : public Object<WeiTuDuiXiangLei> {
public:
    static constexpr char kClassName[] = "WeiTuDuiXiangLei";

    // Decodes image-file bytes (PNG, BMP, ICO, ...); false and empty when they are not a picture.
    bool LoadFromBytes(const ByteBuffer& bytes);
    static WeiTuDuiXiangLei FromBytes(const ByteBuffer& bytes);
    // Straight RGBA bytes, 4 per pixel, rows top to bottom.
    static WeiTuDuiXiangLei FromRgba(int width, int height, const uint8_t* rgba);
    // A bitmap filled with one opaque colour.
    static WeiTuDuiXiangLei Filled(int width, int height, ColorRef colour);

    bool IsEmpty() const;
    int GetWidth() const;
    int GetHeight() const;
    // Bits per pixel of the decoded source: 32 with an alpha channel or true colour, else its depth.
    int GetBitsPerPixel() const { return sourceDepth; }
    void Reset();

    // 0xAARRGGBB of a pixel; 0 outside the bitmap.
    uint32_t GetPixelArgb(int x, int y) const;
    void SetPixelArgb(int x, int y, uint32_t argb);

    ByteBuffer ToPngBytes() const;
    // A 32-bit BMP file (with alpha) of the pixels; empty for an empty bitmap.
    ByteBuffer ToBmpBytes() const;

    // framework/ only.
    const QImage* Image() const { return image.get(); }
    static WeiTuDuiXiangLei FromImage(const QImage& source);

protected:
    // Two bitmaps are equal when they share pixels or have the same pixels.
    // The stream form is the picture as PNG bytes (4-byte length first); an empty bitmap is 0.
    bool FieldsEqual(const ObjectBase& other) const override;
    void CopyFieldsFrom(const ObjectBase& other) override;
    bool ReadFields(ByteStreamReader& reader) override;
    void WriteFields(ByteStreamWriter& writer) const override;

private:
    std::shared_ptr<const QImage> image;
    int sourceDepth = 0;
};
extern template class Object<WeiTuDuiXiangLei>;

// The program's image resource number n as a bitmap (empty when absent or not a picture).
WeiTuDuiXiangLei LoadAppResource(int number);
