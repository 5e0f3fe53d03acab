#pragma once
// ChengFengWeiZhiLei, the position record (a rectangle with its size, and a range in a text with
// a count), and the structure classes JieGouRECTJuXing (RECT) and jgBITMAPINFOHEADERwtxxt
// (BITMAPINFOHEADER).

#include "framework/core/object_base.h"
#include "framework/core/structure_base.h"

#include <cstdint>

class ChengFengWeiZhiLei : public Object<ChengFengWeiZhiLei> {
public:
    static constexpr char kClassName[] = "ChengFengWeiZhiLei";

    // While set, SetWidth and SetHeight also derive right and bottom.
    int32_t deriveFlag = 1;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    // Also read as the width of one character and the height of one line of text.
    int32_t width = 0;
    int32_t height = 0;
    // Only copied, compared and streamed.
    int32_t extra = 0;
    // How many same-name start tags the HTML parser met inside an element.
    int32_t nestedCount = 0;
    // A range in a text; its unit and whether end is inclusive are the user's.
    int32_t start = 0;
    int32_t end = 0;

    void SetWidth(int32_t value);
    void SetHeight(int32_t value);

    static constexpr auto Fields()
    {
        using C = ChengFengWeiZhiLei;
        return std::tuple{CF_FIELD(C, deriveFlag), CF_FIELD(C, left), CF_FIELD(C, top), CF_FIELD(C, right),
                          CF_FIELD(C, bottom), CF_FIELD(C, width), CF_FIELD(C, height), CF_FIELD(C, extra),
                          CF_FIELD(C, nestedCount), CF_FIELD(C, start), CF_FIELD(C, end)};
    }
};
extern template class Object<ChengFengWeiZhiLei>;

// The RECT structure, 16 bytes.
struct RectValue {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
static_assert(sizeof(RectValue) == 16);

class JieGouRECTJuXing : public Object<JieGouRECTJuXing, JieGouJiChuLei> {
public:
    static constexpr char kClassName[] = "JieGouRECTJuXing";

    StructureBytes<sizeof(RectValue)> bytes;

    RectValue Get() const { return bytes.As<RectValue>(); }
    void Set(const RectValue& value) { bytes.Store(value); }

    static constexpr auto Fields() { return std::tuple{CF_FIELD(JieGouRECTJuXing, bytes)}; }
};
extern template class Object<JieGouRECTJuXing, JieGouJiChuLei>;

// The BITMAPINFOHEADER structure, 40 bytes, fields in the Windows order and widths.
struct BitmapInfoHeaderValue {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeaderValue) == 40);

class jgBITMAPINFOHEADERwtxxt : public Object<jgBITMAPINFOHEADERwtxxt, JieGouJiChuLei> {
public:
    static constexpr char kClassName[] = "jgBITMAPINFOHEADERwtxxt";

    // The size field is not preset to 40: the user fills it in.
    StructureBytes<sizeof(BitmapInfoHeaderValue)> bytes;

    BitmapInfoHeaderValue Get() const { return bytes.As<BitmapInfoHeaderValue>(); }
    void Set(const BitmapInfoHeaderValue& value) { bytes.Store(value); }

    static constexpr auto Fields() { return std::tuple{CF_FIELD(jgBITMAPINFOHEADERwtxxt, bytes)}; }
};
extern template class Object<jgBITMAPINFOHEADERwtxxt, JieGouJiChuLei>;
