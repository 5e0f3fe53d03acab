/*
 * Checks the colour helpers against fixed tables. RGB values go to hue, saturation and luminance
 * on a 0 to 240 scale and back, and two colours map to one contrasting colour. Hex text is
 * converted in both directions, and two words are packed into one value. Colours use the layout
 * with red in the low byte, so 0x0000FF is pure red and has hue 0, 0x00FF00 is green at 80 and
 * 0xFF0000 is blue at 160.
 */
#include "dialogs/colour_conversions.h"

#include <gtest/gtest.h>

TEST(ColourConversions, RgbToEslTable)
{
    const struct {
        uint32_t colour;
        ZhengShuShuZuLei esl;
    } cases[] = {
        {0xFFFFFF, {0, 0, 240}},   {0x000000, {0, 0, 0}},     {0x0000FF, {0, 240, 120}}, {0x00FF00, {80, 240, 120}},
        {0xFF0000, {160, 240, 120}}, {0x808080, {0, 0, 120}}, {0xFF00FF, {200, 240, 120}}, {0xFF000000 | 0x0000FF, {0, 240, 120}},
    };
    // The last case sets the high byte and still gives pure red's values, so RgbToEsl ignores that
    // byte. For 0x808080, 128 of 255 scaled to 240 is 120.47, which is kept as luminance 120.
    for (const auto& c : cases)
        EXPECT_EQ(RgbToEsl(c.colour), c.esl) << std::hex << c.colour;
}

TEST(ColourConversions, EslToRgbTableAndRoundTrips)
{
    const struct {
        double e, s, l;
        uint32_t colour;
    } cases[] = {
        {0, 240, 120, 0x0000FF}, {40, 240, 120, 0x00FFFF}, {240, 240, 120, 0x7F7F7F}, {120, 240, 240, 0xFFFFFF},
        {0, 240, 0, 0x000000},   {80, 240, 120, 0x00FF00}, {300, 240, 120, 0x7F7F7F},
    };
    // Hues 240 and 300 both give 0x7F7F7F. Luminance 120 maps back to 127 because 120 of 240 times
    // 255 is 127.5 and the fraction is cut.
    for (const auto& c : cases)
        EXPECT_EQ(EslToRgb(c.e, c.s, c.l), c.colour) << c.e << "," << c.s << "," << c.l;
    // Truncation loses a step: mid grey comes back one darker.
    const ZhengShuShuZuLei grey = RgbToEsl(0x808080);
    EXPECT_EQ(EslToRgb(grey[0], grey[1], grey[2]), 0x7F7F7Fu);
    // White and black both get the same contrasting colour.
    for (uint32_t colour : {0xFFFFFFu, 0x000000u}) {
        const ZhengShuShuZuLei esl = RgbToEsl(colour);
        EXPECT_EQ(DeriveContrastColor(esl[0], esl[1], esl[2]), 0x8FAF9Fu) << std::hex << colour;
    }
}

TEST(ColourConversions, HexTextsAndKeys)
{
    // The low byte is written first, so red leads the text. The high byte is dropped, and a value
    // with all bits set gives empty text.
    EXPECT_EQ(ColorToHexText(0x0080FF), u"#FF8000");
    EXPECT_EQ(ColorToHexText(5), u"#050000");
    EXPECT_EQ(ColorToHexText(0xAB0080FF), u"#FF8000");
    EXPECT_EQ(ColorToHexText(0xFFFFFFFF), u"");

    const struct {
        const char16_t* text;
        uint32_t colour;
    } cases[] = {
        {u"#FF8000", 0x0080FF}, {u"FF8000", 0x0080FF}, {u"#", 0},         {u"#1G", 0xFF},
        {u"#G1", 0xF1},         {u"#ff8000", 0x0080FF}, {u"xxFF8000", 0x0080FF}, {u"#11223344", 0x44332211},
        {u"#123", 0x12},        {u"", 0},
    };
    // The # is optional, case does not matter and a leading xx is skipped. A fourth pair fills the
    // high byte, so #11223344 gives 0x44332211. A trailing lone digit is ignored, so #123 gives
    // 0x12, and empty text gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(HexTextToColor(c.text), c.colour) << Utf8FromText(c.text);
    for (uint32_t colour : {0u, 0x123456u, 0xFFFFFFu})
        EXPECT_EQ(HexTextToColor(ColorToHexText(colour)), colour);

    // 800 (0x320) fills the low word and 600 (0x258) the high word. The second call shows that
    // each argument is cut to 16 bits: 0x12345 becomes 0x2345 and 0xFFFF1 becomes 0xFFF1.
    EXPECT_EQ(MakeLongFromWords(800, 600), 0x02580320u);
    EXPECT_EQ(MakeLongFromWords(0x12345, 0xFFFF1), 0xFFF12345u);
}
