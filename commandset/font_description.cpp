/*
 * Converts ChengFengZiTiLei1 between its members and the comma-separated description text.
 * SplitFields cuts out at most seven trimmed fields, ParseFontDescription turns them into members,
 * and FormatFontDescription joins the members back with ", ".
 */
#include "commandset/font_description.h"

#include "commandset/text_helpers.h"

#include <array>

namespace {

constexpr size_t kFieldCount = 7;

CWConstString TrimControlsAndBlanks(CWConstString text)
{
    // Every code unit up to the space counts as trim, so tabs, line breaks and other controls go
    // along with blanks.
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
    // Allowing from to equal the size lets a trailing comma yield a last empty field. For
    // "Arial,12," the loop reads "Arial", then "12", then "" at offset 9, and the remaining four
    // fields stay empty.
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

} // namespace

void ChengFengZiTiLei1::ParseFontDescription(CWConstString description)
{
    const auto fields = SplitFields(description);
    faceName = CWString(fields[0]);
    size = ReadLeadingInteger(fields[1]);
    // Each flag is stored as exactly 1 or 0, whatever text TextToBool accepts.
    bold = TextToBool(fields[2]) ? 1 : 0;
    italic = TextToBool(fields[3]) ? 1 : 0;
    underline = TextToBool(fields[4]) ? 1 : 0;
    strikeOut = TextToBool(fields[5]) ? 1 : 0;
    angle = ReadLeadingInteger(fields[6]);
}

CWString ChengFengZiTiLei1::FormatFontDescription() const
{
    const CWString separator = u", ";
    return faceName + separator + TextFromInteger(size) + separator + BoolToDigitText(bold != 0) + separator
        + BoolToDigitText(italic != 0) + separator + BoolToDigitText(underline != 0) + separator
        + BoolToDigitText(strikeOut != 0) + separator + TextFromInteger(angle);
}

template class Object<ChengFengZiTiLei1>;
