#include "commandset/font_description.h"

#include "commandset/text_helpers.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr size_t kFieldCount = 7;

CWConstString TrimControlsAndBlanks(CWConstString text)
{
    while (!text.empty() && text.front() <= u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() <= u' ')
        text.remove_suffix(1);
    return text;
}

// The first seven comma-separated fields, trimmed, empty ones kept, missing ones empty.
std::array<CWConstString, kFieldCount> SplitFields(CWConstString description)
{
    std::array<CWConstString, kFieldCount> fields{};
    size_t from = 0;
    for (size_t k = 0; k < kFieldCount && from <= description.size(); ++k) {
        const size_t comma = description.find(u',', from);
        const size_t end = comma == CWConstString::npos ? description.size() : comma;
        fields[k] = TrimControlsAndBlanks(description.substr(from, end - from));
        if (comma == CWConstString::npos)
            break;
        from = comma + 1;
    }
    return fields;
}

// Reads base-10 digits as the C library's wide-text-to-long conversion does with a 32-bit long:
// leading blanks, an optional sign, digits up to the first other character, 0 without digits,
// out-of-range values clamped.
int32_t ParseDecimal(CWConstString text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    int64_t value = 0;
    const int64_t limit = negative ? -int64_t(std::numeric_limits<int32_t>::min()) : std::numeric_limits<int32_t>::max();
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min(limit, value * 10 + (text[i] - u'0'));
    return static_cast<int32_t>(negative ? -value : value);
}

} // namespace

void ChengFengZiTiLei1::ParseFontDescription(CWConstString description)
{
    const auto fields = SplitFields(description);
    faceName = CWString(fields[0]);
    size = ParseDecimal(fields[1]);
    bold = TextToBool(fields[2]) ? 1 : 0;
    italic = TextToBool(fields[3]) ? 1 : 0;
    underline = TextToBool(fields[4]) ? 1 : 0;
    strikeOut = TextToBool(fields[5]) ? 1 : 0;
    angle = ParseDecimal(fields[6]);
}

CWString ChengFengZiTiLei1::FormatFontDescription() const
{
    const CWString separator = u", ";
    return faceName + separator + TextFromInteger(size) + separator + BoolToDigitText(bold != 0) + separator
        + BoolToDigitText(italic != 0) + separator + BoolToDigitText(underline != 0) + separator
        + BoolToDigitText(strikeOut != 0) + separator + TextFromInteger(angle);
}
