#pragma once
// Colour conversions of the colour chooser: COLORREF (red in the low byte) to and from hue,
// saturation and luminance on a 0..240 scale, "#RRGGBB" texts, a contrasting text colour, and
// two 16-bit numbers packed into one key. Pure functions, exact to the bit: every conversion
// truncates where the chooser's numbers expect it.

#include "framework/core/containers.h"
#include "framework/core/text.h"

#include <cstdint>

// E (hue, 0..239), S, L (0..240) of the colour's three low bytes.
ZhengShuShuZuLei RgbToEsl(uint32_t colour);
// The colour of a hue, saturation and luminance; a hue of 240 or more is grey of that luminance.
uint32_t EslToRgb(double hue, double saturation, double luminance);
// A colour that stands out as text on the colour with these E, S, L.
uint32_t DeriveContrastColor(int32_t hue, int32_t saturation, int32_t luminance);
// "#" and the red, green and blue bytes as upper-case hex digits; empty for -1 (no colour).
CWString ColorToHexText(uint32_t colour);
// The bytes of the hex digits after the first "#" (the last six characters when there is none),
// little-endian: "#FF8000" is 0x0080FF. An invalid digit counts as 255.
uint32_t HexTextToColor(CWConstString text);
uint32_t MakeLongFromWords(uint32_t low, uint32_t high);
