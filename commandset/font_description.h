#pragma once
// ChengFengZiTiLei1: the structured form of a font description, the one-text form in which fonts
// travel through the program: seven comma-separated fields, face name, size in points, bold,
// italic, underline, strike-out ("1" or "0") and angle in tenths of a degree, written with ", "
// between them. Callers parse a description, change a field and format it back.

#include "framework/core/object_base.h"

#include <cstdint>

inline constexpr char16_t kDefaultFontDescription[] = u"微软雅黑, 11, 0, 0, 0, 0, 0";

class ChengFengZiTiLei1 : public Object<ChengFengZiTiLei1> {
public:
    static constexpr char kClassName[] = "ChengFengZiTiLei1";

    CWString faceName = u"微软雅黑";
    int32_t size = 11;
    // Flags count as set when not 0.
    int32_t bold = 0;
    int32_t italic = 0;
    int32_t underline = 0;
    int32_t strikeOut = 0;
    int32_t angle = 0;
    // Not part of the description text: parsing leaves it as it was.
    int32_t userValue = 0;

    // Fills the seven fields from the text; missing fields read as empty (face "", numbers 0),
    // fields beyond the seventh are ignored. Parsing cannot fail.
    void ParseFontDescription(CWConstString description);
    // The seven fields joined by ", ", each flag as "1" or "0".
    CWString FormatFontDescription() const;

    static constexpr auto Fields()
    {
        using C = ChengFengZiTiLei1;
        return std::tuple{CF_FIELD(C, faceName), CF_FIELD(C, size),   CF_FIELD(C, bold),  CF_FIELD(C, italic),
                          CF_FIELD(C, underline), CF_FIELD(C, strikeOut), CF_FIELD(C, angle), CF_FIELD(C, userValue)};
    }
};
extern template class Object<ChengFengZiTiLei1>;
