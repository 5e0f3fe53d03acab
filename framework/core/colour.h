#pragma once
// Colours are COLORREF values: red in the low byte, then green, then blue. The value
// 0xFF000000 stands for the system's button-face colour.

#include <cstdint>

using ColorRef = uint32_t;

inline constexpr ColorRef kButtonFaceColour = 0xFF000000;
// What the button face resolves to. Fixed, so that drawings do not depend on the desktop theme.
inline constexpr ColorRef kSystemButtonFace = 0xF0F0F0;
// "No colour": a hollow brush, no text background, no own background.
inline constexpr ColorRef kNoColour = 0xFFFFFFFF;
// The invalid colour (CLR_INVALID), returned for pixels outside a surface.
inline constexpr ColorRef kInvalidColour = 0xFFFFFFFF;

constexpr ColorRef MakeColorRef(uint8_t red, uint8_t green, uint8_t blue)
{
    return ColorRef(red) | (ColorRef(green) << 8) | (ColorRef(blue) << 16);
}
constexpr uint8_t RedOf(ColorRef colour) { return uint8_t(colour & 0xFF); }
constexpr uint8_t GreenOf(ColorRef colour) { return uint8_t((colour >> 8) & 0xFF); }
constexpr uint8_t BlueOf(ColorRef colour) { return uint8_t((colour >> 16) & 0xFF); }

// The plain 24-bit colour a value stands for: the button face for 0xFF000000, else the low
// three bytes.
constexpr ColorRef ResolveColour(ColorRef colour)
{
    return colour == kButtonFaceColour ? kSystemButtonFace : (colour & 0xFFFFFF);
}
