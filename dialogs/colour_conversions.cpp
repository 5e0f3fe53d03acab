/*
 * Converts colours with red in the low byte to and from E, S, L triples on a 0-240 scale, and to
 * and from "#" hex text whose first digit pair is the low byte. It also derives a contrasting
 * colour and packs two 16-bit words.
 */
#include "dialogs/colour_conversions.h"

#include <algorithm>
#include <cmath>

namespace {

// Truncates value * 255 and keeps only the low byte.
uint32_t ChannelByte(double value) { return static_cast<uint32_t>(static_cast<int64_t>(value * 255)) & 0xFF; }

uint32_t HexDigitValue(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    // 255 marks a character that is not a hex digit.
    return 255;
}

} // namespace

ZhengShuShuZuLei RgbToEsl(uint32_t colour)
{
    const double r = (colour & 0xFF) / 255.0;
    const double g = ((colour >> 8) & 0xFF) / 255.0;
    const double b = ((colour >> 16) & 0xFF) / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double d = max - min;
    const double l = (max + min) * 0.5;
    double h = 0, s = 0;
    if (std::fabs(d) >= 1e-6) {
        s = l <= 0.5 ? d / (max + min) : d / (2 - max - min);
        const double rc = (max - r) / d, gc = (max - g) / d, bc = (max - b) / d;
        // Hue is measured in sixths, from 0 to 6. Pure red (0x0000FF) gives d = 1, l = 0.5, s = 1
        // and h = bc - gc = 0, which is {0, 240, 120}.
        if (r == max)
            h = bc - gc;
        else if (g == max)
            h = rc + 2 - bc;
        else
            h = gc + 4 - rc;
        if (h < 0)
            h += 6;
    }
    // Sixths times 40 and fractions times 240 put all three values on the 0-240 scale, truncated.
    return {static_cast<int32_t>(h * 40), static_cast<int32_t>(s * 240), static_cast<int32_t>(l * 240)};
}

uint32_t EslToRgb(double hue, double saturation, double luminance)
{
    const double h = hue / 240, s = saturation / 240, l = luminance / 240;
    const double m2 = l <= 0.5 ? (s + 1) * l : s + l - s * l;
    double red = l, green = l, blue = l;
    // With m2 at 0, every channel stays at the luminance.
    if (m2 > 0) {
        const double f = h * 6;
        const double k = std::trunc(f);
        const double m1 = 2 * l - m2;
        // The ramp equals (m2 - m1) times the fraction of the current sixth of the hue.
        const double t = ((m2 - m1) / m2) * m2 * (f - k);
        const double rise = t + m1, fall = m2 - t;
        switch (static_cast<int64_t>(k)) {
        case 0: red = m2, green = rise, blue = m1; break;
        case 1: red = fall, green = m2, blue = m1; break;
        case 2: red = m1, green = m2, blue = rise; break;
        case 3: red = m1, green = fall, blue = m2; break;
        case 4: red = rise, green = m1, blue = m2; break;
        case 5: red = m2, green = m1, blue = fall; break;
        default: break; // no hue: grey of the luminance
        }
    }
    return ChannelByte(red) | (ChannelByte(green) << 8) | (ChannelByte(blue) << 16);
}

uint32_t DeriveContrastColor(int32_t hue, int32_t saturation, int32_t luminance)
{
    // Hue shifts by 60, saturation by 40 and luminance by -90, each wrapping to the other side
    // when it would leave 0-240. For example, (0, 240, 120) becomes (60, 40, 30).
    const int32_t e = hue + 60 <= 240 ? hue + 60 : hue - 180;
    const int32_t s = saturation + 40 <= 240 ? saturation + 40 : saturation - 200;
    const int32_t l = luminance - 90 >= 0 ? luminance - 90 : luminance + 150;
    return EslToRgb(e, s, l);
}

CWString ColorToHexText(uint32_t colour)
{
    // All ones gives empty text.
    if (colour == 0xFFFFFFFF)
        return {};
    static const char16_t digits[] = u"0123456789ABCDEF";
    CWString text = u"#";
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t byte = (colour >> shift) & 0xFF;
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

uint32_t HexTextToColor(CWConstString text)
{
    const size_t hash = text.find(u'#');
    const size_t wanted = hash == CWConstString::npos ? 6 : text.size() - hash - 1;
    // Text without "#" uses its last 6 characters; otherwise everything after the "#" is used.
    const CWConstString digits = text.substr(text.size() - std::min(wanted, text.size()));
    uint32_t value = 0;
    // Up to four pairs are read, the first pair into the low byte, matching ColorToHexText's
    // order.
    for (size_t pair = 0; pair < 4 && 2 * pair + 1 < digits.size(); ++pair) {
        const uint32_t byte = (((HexDigitValue(digits[2 * pair]) * 16) & 0xFF) | HexDigitValue(digits[2 * pair + 1])) & 0xFF;
        value |= byte << (8 * pair);
    }
    return value;
}

// Each input keeps only its low 16 bits.
uint32_t MakeLongFromWords(uint32_t low, uint32_t high) { return (low & 0xFFFF) | ((high & 0xFFFF) << 16); }
