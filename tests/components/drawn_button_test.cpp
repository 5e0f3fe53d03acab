// The drawn button's face: colour resolution, layout, hover brightening, and the painted button
// probed by pixels in each state, with its check marks, multi-line titles and SVG pictures.
#include "button_test_form.h"

#include "commandset/font_description.h"
#include "components/button_face.h"
#include "components/component_helpers.h"
#include "tests/support/screenshots.h"

#include <QImage>

#include <functional>

namespace {
// These four colours are what the painted tests read back from a freshly shown button with no
// colour changes, so they have to match the button's default colour tables; the resolution table
// below reuses them so both halves agree.
constexpr ColorRef kNormalBackground = 0xECECEC;
constexpr ColorRef kHoverBackground = 0xFBF1E5;
constexpr ColorRef kNormalBorder = 0xC0C0C0;
constexpr ColorRef kHoverBorder = 0xDB8417;

// ---- Colour resolution

TEST(ButtonColoursTest, StatesCheckedLookAndSpecialValuesResolveByTable)
{
    // Each table is indexed by state: 0 normal, 1 hover, 2 pressed, 3 disabled. kSameAsNormalState
    // in a slot makes that state borrow slot 0, so pressed text here resolves to 0x000000, and
    // disabled background, pressed border and disabled border resolve to the normal ones.
    const std::vector<ColorRef> text{0x000000, 0x0000FF, kSameAsNormalState, 0xC0C0C0};
    const std::vector<ColorRef> background{kNormalBackground, kHoverBackground, kHoverBackground, kSameAsNormalState};
    const std::vector<ColorRef> border{kNormalBorder, kHoverBorder, kSameAsNormalState, kSameAsNormalState};
    const std::vector<ColorRef> allSame(4, kSameAsNormalState);
    // Exercises the special face values. kButtonFaceColour becomes the base colour, or
    // kSystemButtonFace when the base is kSystemButtonFaceValue or kButtonFaceColour.
    // kSystemButtonFaceValue always becomes kSystemButtonFace. A colour with a high byte keeps
    // only its low three bytes.
    const std::vector<ColorRef> faces{kButtonFaceColour, kSystemButtonFaceValue, 0xFF123456, 0x010203};
    struct Case {
        const char* name;
        int32_t state;
        bool checkable, checked;
        const std::vector<ColorRef>* text;
        const std::vector<ColorRef>* background;
        const std::vector<ColorRef>* border;
        ColorRef base;
        // Checkable and checked turns states 0 and 1 into draw state 2, so the colours come from
        // the pressed slot. The mark still follows the real state: hover gives mark state 1.
        // Disabled is never overridden, and checked without checkable changes nothing.
        ButtonColours expected; // draw state, mark state, background, text, border
    } cases[] = {
        {"normal", 0, false, false, &text, &background, &border, kSystemButtonFaceValue, {0, 0, kNormalBackground, 0x000000, kNormalBorder}},
        {"hover", 1, false, false, &text, &background, &border, kSystemButtonFaceValue, {1, 1, kHoverBackground, 0x0000FF, kHoverBorder}},
        {"pressed takes normal text and border", 2, false, false, &text, &background, &border, kSystemButtonFaceValue, {2, 2, kHoverBackground, 0x000000, kNormalBorder}},
        {"disabled takes normal background", 3, false, false, &text, &background, &border, kSystemButtonFaceValue, {3, 3, kNormalBackground, 0xC0C0C0, kNormalBorder}},
        {"checked but not checkable", 0, false, true, &text, &background, &border, kSystemButtonFaceValue, {0, 0, kNormalBackground, 0x000000, kNormalBorder}},
        {"checkable checked normal looks pressed", 0, true, true, &text, &background, &border, kSystemButtonFaceValue, {2, 2, kHoverBackground, 0x000000, kNormalBorder}},
        {"checkable checked hover: pressed face, hovered mark", 1, true, true, &text, &background, &border, kSystemButtonFaceValue, {2, 1, kHoverBackground, 0x000000, kNormalBorder}},
        {"checkable checked disabled stays disabled", 3, true, true, &text, &background, &border, kSystemButtonFaceValue, {3, 3, kNormalBackground, 0xC0C0C0, kNormalBorder}},
        {"checkable unchecked", 1, true, false, &text, &background, &border, kSystemButtonFaceValue, {1, 1, kHoverBackground, 0x0000FF, kHoverBorder}},
        {"all -2: defaults, border = text", 1, false, false, &allSame, &allSame, &allSame, kSystemButtonFaceValue, {1, 1, kNormalBackground, 0x000000, 0x000000}},
        {"border -2 follows the state's text", 1, false, false, &text, &background, &allSame, kSystemButtonFaceValue, {1, 1, kHoverBackground, 0x0000FF, 0x0000FF}},
        {"face value with base -1", 0, false, false, &faces, &faces, &faces, kSystemButtonFaceValue, {0, 0, kSystemButtonFace, kSystemButtonFace, kSystemButtonFace}},
        {"face value with a base colour", 0, false, false, &faces, &faces, &faces, 0x336699, {0, 0, 0x336699, 0x336699, 0x336699}},
        {"-1 is the system face whatever the base", 1, false, false, &faces, &faces, &faces, 0x336699, {1, 1, kSystemButtonFace, kSystemButtonFace, kSystemButtonFace}},
        {"high byte dropped", 2, false, false, &faces, &faces, &faces, 0x336699, {2, 2, 0x123456, 0x123456, 0x123456}},
        {"base 0xFF000000 is the face too", 0, false, false, &faces, &faces, &faces, kButtonFaceColour, {0, 0, kSystemButtonFace, kSystemButtonFace, kSystemButtonFace}},
        {"state out of range shows normal colours", 7, false, false, &text, &background, &border, kSystemButtonFaceValue, {7, 7, kNormalBackground, 0x000000, kNormalBorder}},
    };
    // Each field is compared on its own and tagged with the case name, so a failing row is
    // identified in the output.
    for (const Case& c : cases) {
        const ButtonColours got = ResolveButtonColours(c.state, c.checkable, c.checked, *c.text, *c.background,
                                                       *c.border, c.base);
        EXPECT_EQ(got.drawState, c.expected.drawState) << c.name;
        EXPECT_EQ(got.markState, c.expected.markState) << c.name;
        EXPECT_EQ(got.background, c.expected.background) << c.name;
        EXPECT_EQ(got.text, c.expected.text) << c.name;
        EXPECT_EQ(got.border, c.expected.border) << c.name;
    }
}

// ---- Layout

TEST(ButtonLayoutTest, PositionsFollowCentringTitlePictureAndMark)
{
    // Every case starts from a 204 x 38 client area, and all other ButtonLayoutInput fields keep
    // their defaults. The cases that set centred or centreLines to false show those default to
    // true.
    auto input = [](std::vector<SizeI> lines, int pictureWidth, int pictureHeight) {
        ButtonLayoutInput in;
        in.clientWidth = 204;
        in.clientHeight = 38;
        in.titleLines = std::move(lines);
        in.pictureWidth = pictureWidth;
        in.pictureHeight = pictureHeight;
        return in;
    };
    // Worked through for the first case: picture, 5-pixel gap and title make 16 + 5 + 60 = 81
    // wide. So contentX is (204 − 81) / 2 = 61, the picture spans 61..77 at y (38 − 16) / 2 = 11,
    // and the title starts at 61 + 16 + 5 = 82 at y (38 − 20) / 2 = 9.
    const std::vector<SizeI> title{{60, 20}};
    struct Case {
        const char* name;
        std::function<void(ButtonLayoutInput&)> change;
        ButtonLayoutInput in;
        int contentX, side;
        bool mark, picture;
        // A default-constructed JuXingLei is expected for rows that draw neither mark nor picture.
        JuXingLei partRect;
        std::vector<PointI> lines;
    } cases[] = {
        {"centred picture and title", nullptr, input(title, 16, 16), 61, 16, false, true, {61, 11, 77, 27}, {{82, 9}}},
        {"centred title alone", nullptr, input(title, 0, 0), 69, 0, false, false, {}, {{72, 9}}},
        {"centred picture alone", nullptr, input({}, 16, 16), 94, 16, false, true, {94, 11, 110, 27}, {}},
        {"left picture and title", [](ButtonLayoutInput& in) { in.centred = false; }, input(title, 16, 16), 5, 16, false, true, {5, 11, 21, 27}, {{26, 9}}},
        {"left title alone", [](ButtonLayoutInput& in) { in.centred = false; }, input(title, 0, 0), 5, 0, false, false, {}, {{5, 9}}},
        {"wide title keeps the margin", [](ButtonLayoutInput& in) { in.clientWidth = 50; }, input({{100, 20}}, 16, 16), 5, 16, false, true, {5, 11, 21, 27}, {{26, 9}}},
        {"picture drawn at another size", nullptr, input(title, 24, 10), 57, 24, false, true, {57, 14, 81, 24}, {{86, 9}}},
        {"mark as high as the button", [](ButtonLayoutInput& in) { in.mark = true; in.markSizeMode = 1; }, input(title, 0, 0), 53, 33, true, false, {53, 2, 86, 35}, {{91, 9}}},
        {"mark as high as the title", [](ButtonLayoutInput& in) { in.mark = true; in.markSizeMode = 2; }, input(title, 0, 0), 59, 20, true, false, {59, 9, 79, 29}, {{84, 9}}},
        {"mark without title takes the icon size", [](ButtonLayoutInput& in) { in.mark = true; in.markSizeMode = 2; in.iconSize = 18; }, input({}, 0, 0), 93, 18, true, false, {93, 10, 111, 28}, {}},
        {"mark in a button lower than the gap", [](ButtonLayoutInput& in) { in.mark = true; in.markSizeMode = 1; in.clientHeight = 4; }, input(title, 0, 0), 69, 0, false, false, {}, {{72, -8}}},
        {"two lines centred in the block", [](ButtonLayoutInput& in) { in.lineSpacing = 1; }, input({{40, 20}, {60, 20}}, 0, 0), 69, 0, false, false, {}, {{82, -1}, {72, 20}}},
        {"two lines from the left of the block", [](ButtonLayoutInput& in) { in.centreLines = false; }, input({{40, 20}, {60, 20}}, 0, 0), 69, 0, false, false, {}, {{72, -1}, {72, 20}}},
    };
    // With mark size mode 1 the side is the client height minus 5 (38 → 33, top 2). A 4-pixel
    // client would give a negative side, so no mark is drawn and the title is centred at y (4 −
    // 20) / 2 = −8. Two lines with spacing 1 form a 41-high block starting at −1. The second line
    // starts at −1 + 20 + 1 = 20, and the 40-wide first line centres to 72 + 10 = 82 when
    // centreLines is on.
    for (Case& c : cases) {
        // Cases with a null change use the input exactly as the helper built it.
        if (c.change)
            c.change(c.in);
        const ButtonLayout got = LayOutButton(c.in);
        EXPECT_EQ(got.contentX, c.contentX) << c.name;
        EXPECT_EQ(got.side, c.side) << c.name;
        EXPECT_EQ(got.drawMark, c.mark) << c.name;
        EXPECT_EQ(got.drawPicture, c.picture) << c.name;
        // Rows that expect a mark check markRect; all others check pictureRect, which must be
        // empty when no picture is drawn.
        const JuXingLei& part = c.mark ? got.markRect : got.pictureRect;
        EXPECT_EQ(part, c.partRect) << c.name;
        // An ASSERT here ends the test on a count mismatch, so the loop below never indexes past
        // either vector.
        ASSERT_EQ(got.lineOrigins.size(), c.lines.size()) << c.name;
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(got.lineOrigins[i], c.lines[i]) << c.name << " line " << i;
    }
}

// ---- Hover brightening

WeiTuDuiXiangLei PictureOf(std::initializer_list<uint32_t> argbPixels)
{
    // Each ARGB word is split by the shifts 16, 8, 0, 24 into R, G, B, A bytes. For example,
    // 0xFFFA0A00 becomes FA 0A 00 FF, the byte order FromRgba reads for a one-row picture as wide
    // as the list.
    std::vector<uint8_t> rgba;
    for (uint32_t argb : argbPixels)
        for (int shift : {16, 8, 0, 24})
            rgba.push_back(static_cast<uint8_t>(argb >> shift));
    return WeiTuDuiXiangLei::FromRgba(static_cast<int>(argbPixels.size()), 1, rgba.data());
}

TEST(ButtonBrightenTest, AddsToStraightColourAndKeepsAlpha)
{
    // Traced for brightness 30: FA + 1E overflows and clamps to FF, 0A → 28 and 00 → 1E, giving
    // 0xFFFF281E. The 0x80 pixel has its straight colour raised from 643200 to 82501E while alpha
    // stays 0x80.
    const WeiTuDuiXiangLei source = PictureOf({0xFFFA0A00, 0x00000000, 0x80643200, 0xFF102030});
    const WeiTuDuiXiangLei bright = BrightenPicture(source, 30);
    EXPECT_EQ(bright.GetPixelArgb(0, 0), 0xFFFF281Eu);
    EXPECT_EQ(bright.GetPixelArgb(1, 0) >> 24, 0u) << "transparent stays transparent";
    EXPECT_EQ(bright.GetPixelArgb(2, 0), 0x8082501Eu) << "half-transparent: colour raised, not the premultiplied value";
    // −400 is clamped to −255, so every channel of 102030 reaches 0 and alpha stays FF.
    EXPECT_EQ(BrightenPicture(source, -400).GetPixelArgb(3, 0), 0xFF000000u) << "brightness clamps to -255";
    EXPECT_EQ(source.GetPixelArgb(0, 0), 0xFFFA0A00u) << "the source is left as it was";

    // An 8-bit indexed picture is returned with its palette colour 0A0A0A unchanged, because
    // brightening applies only to 24- and 32-bit pictures.
    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 10, 10)});
    indexed.fill(0);
    const WeiTuDuiXiangLei eightBit = WeiTuDuiXiangLei::FromImage(indexed);
    ASSERT_EQ(eightBit.GetBitsPerPixel(), 8);
    EXPECT_EQ(BrightenPicture(eightBit, 30).GetPixelArgb(0, 0), 0xFF0A0A0Au) << "only 24- and 32-bit pictures";
}

// ---- The painted button

bool AnyPixel(const painter& canvas, int left, int top, int right, int bottom, const std::function<bool(ColorRef)>& test)
{
    // Scans the half-open rectangle [left, right) × [top, bottom) row by row and stops at the
    // first pixel the test accepts. An empty or inverted rectangle returns false.
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (test(canvas.GetPixelColour(x, y)))
                return true;
    return false;
}
// Thresholds are loose on purpose, so anti-aliased glyph edges in the title still count as ink of
// the expected colour.
bool IsDark(ColorRef c) { return RedOf(c) < 0x50 && GreenOf(c) < 0x50 && BlueOf(c) < 0x50; }
bool IsRed(ColorRef c) { return RedOf(c) > 0xC0 && GreenOf(c) < 0x60 && BlueOf(c) < 0x60; }

// Members are constructed in declaration order. The scale guard is set before the form exists, and
// the two references are bound after form, so they refer to its live button and display canvas.
class PaintedButtonTest : public ::testing::Test {
protected:
    ScaleGuard scale{1.0};
    ButtonTestForm form;
    ChengFengAnNiu1& button = form.button;
    const painter& shown = form.button.displayCanvas;

    void Show()
    {
        ASSERT_TRUE(ShowButtonForm(form));
        ASSERT_EQ(button.GetClientWidth(), form.buttonWidth);
        ASSERT_EQ(shown.GetSurfaceWidth(), form.buttonWidth);
    }
    // Writes the state field directly and repaints, which shows any state without simulating mouse
    // input.
    void Paint(int32_t state)
    {
        button.state = state;
        button.RedrawButton();
    }
};

TEST_F(PaintedButtonTest, EachStateShowsItsBorderBackgroundAndTitleColours)
{
    Show();
    button.SetButtonTitle(u"确定 OK");
    struct Case {
        int32_t state;
        ColorRef border, background;
        std::function<bool(ColorRef)> titleInk;
        const char* screenshot;
    } cases[] = {
        {0, kNormalBorder, kNormalBackground, IsDark, "button_state_0_normal.png"},
        {1, kHoverBorder, kHoverBackground, IsRed, "button_state_1_hover.png"},
        {2, kNormalBorder, kHoverBackground, IsDark, "button_state_2_pressed.png"},
        {3, kNormalBorder, kNormalBackground, [](ColorRef c) { return c == 0xC0C0C0; }, "button_state_3_disabled.png"},
    };
    // The probes are: the two corner pixels for the border; (2, 2) and the right edge at
    // mid-height for the background; x 60..150 for title ink; and the leftmost 50 columns, which
    // must hold no ink because the title is centred.
    const int h = form.buttonHeight, w = form.buttonWidth;
    for (const Case& c : cases) {
        Paint(c.state);
        EXPECT_EQ(shown.GetPixelColour(0, 0), c.border) << c.state;
        EXPECT_EQ(shown.GetPixelColour(w - 1, h - 1), c.border) << c.state;
        EXPECT_EQ(shown.GetPixelColour(2, 2), c.background) << c.state;
        EXPECT_EQ(shown.GetPixelColour(w - 3, h / 2), c.background) << c.state;
        EXPECT_TRUE(AnyPixel(shown, 60, 5, 150, h - 5, c.titleInk)) << c.state;
        EXPECT_FALSE(AnyPixel(shown, 1, 1, 50, h - 1, c.titleInk)) << "title is centred, state " << c.state;
        // The disabled title is drawn in exactly 0xC0C0C0, so no dark pixel may appear anywhere
        // inside the border.
        if (c.state == 3) {
            EXPECT_FALSE(AnyPixel(shown, 1, 1, w - 1, h - 1, IsDark)) << "disabled text is grey";
        }
        EXPECT_TRUE(SaveScreenshot(shown, c.screenshot));
    }
}

// The title is set before the window exists, and shown stays 0, so nothing is painted yet. Later,
// with redrawEnabled at 0, Paint(0) leaves the hover face from the previous paint on screen.
TEST_F(PaintedButtonTest, NothingIsPaintedBeforeShownOrWithRedrawOff)
{
    button.SetButtonTitle(u"早");
    EXPECT_EQ(button.shown, 0);
    Show();
    Paint(1);
    EXPECT_EQ(shown.GetPixelColour(2, 2), kHoverBackground);
    button.redrawEnabled = 0;
    Paint(0);
    EXPECT_EQ(shown.GetPixelColour(2, 2), kHoverBackground);
}

TEST_F(PaintedButtonTest, CheckedButtonLooksPressedUnlessDisabled)
{
    Show();
    button.checkStyle = 1;
    button.checked = 1;
    Paint(0);
    EXPECT_EQ(shown.GetPixelColour(2, 2), kHoverBackground);
    Paint(3);
    EXPECT_EQ(shown.GetPixelColour(2, 2), kNormalBackground);
}

TEST(PaintedButtonMarkTest, RoundMarkIsDrawnInItsOwnSquareOverTheFaceAtAnySize)
{
    ScaleGuard scale(1.0);
    ButtonTestForm form;
    form.buttonHeight = 140; // taller than the 100-pixel surface the mark once was drawn on
    ChengFengAnNiu1& button = form.button;
    button.checkStyle = 1;
    button.markSizeMode = 1;
    button.roundMark = 1;
    button.checked = 1;
    ASSERT_TRUE(ShowButtonForm(form));
    button.SetButtonTitle(u"选中");
    const painter& shown = button.displayCanvas;
    // Mark size mode 1 gives a square side of the height minus 5, so 140 gives 135. Its top is at
    // 2, so it covers rows 2..136.
    const int side = 140 - 5;
    // Scans row 70 from the left for the first pixel that is not face colour. Column 0 is skipped
    // because it holds the border. The checked button shows the pressed face, whose background is
    // kHoverBackground.
    int left = -1;
    for (int x = 0; x < 204 && left < 0; ++x)
        if (shown.GetPixelColour(x, 70) != kHoverBackground && x > 0)
            left = x;
    ASSERT_GT(left, 4);
    // With side 135 the centre is 67 pixels in from the square's left and top, at row 69.
    const int centreX = left + side / 2, centreY = 2 + side / 2;
    EXPECT_EQ(shown.GetPixelColour(0, 0), kNormalBorder) << "the border is not wiped";
    EXPECT_EQ(shown.GetPixelColour(1, 1), kHoverBackground);
    EXPECT_EQ(shown.GetPixelColour(left + 2, 4), kHoverBackground) << "corner of the mark's square is face";
    EXPECT_EQ(shown.GetPixelColour(centreX, centreY), kMarkHoverColour);
    // Rows 129, 134, 136 and 138 probe the lower part of the round mark: fill colour, white ring,
    // outline on the square's last row, and plain face just below it.
    EXPECT_EQ(shown.GetPixelColour(centreX, 2 + side - 8), kMarkHoverColour) << "not cut at 100 pixels";
    EXPECT_EQ(shown.GetPixelColour(centreX, 2 + side - 3), kMarkFill) << "white ring inside the outline";
    EXPECT_NE(shown.GetPixelColour(centreX, 2 + side - 1), kHoverBackground) << "outline on the last row";
    EXPECT_EQ(shown.GetPixelColour(centreX, 2 + side + 1), kHoverBackground) << "nothing below the square";
    EXPECT_TRUE(AnyPixel(shown, left + side, 10, 203, 130, IsDark)) << "title right of the mark";
    EXPECT_TRUE(SaveScreenshot(shown, "button_round_mark.png"));

    // Unchecking repaints the same square with kMarkFill at its centre instead of the hover
    // colour.
    button.checked = 0;
    button.RedrawButton();
    EXPECT_EQ(shown.GetPixelColour(centreX, centreY), kMarkFill);
}

TEST(PaintedButtonMarkTest, SquareMarkOutlineFollowsHoverAndFillsWhenChecked)
{
    painter canvas;
    canvas.SetSurfaceSize(30, 30);
    canvas.SetBackgroundColour(kHoverBackground);
    canvas.ClearPainter();
    // The square covers 5..24 in both directions. Between the two calls only the second and third
    // flags swap. The outline changes from kMarkColour to kMarkHoverColour, and the centre from
    // kMarkHoverColour to kMarkFill.
    DrawButtonMark(canvas, 5, 5, 20, {false, true, false, 2, 1});
    EXPECT_EQ(canvas.GetPixelColour(5, 5), kMarkColour);
    EXPECT_EQ(canvas.GetPixelColour(24, 24), kMarkColour);
    EXPECT_EQ(canvas.GetPixelColour(6, 6), kMarkFill);
    // Inside the one-pixel fill ring, the next ring is left in the face colour before the coloured
    // centre starts.
    EXPECT_EQ(canvas.GetPixelColour(7, 7), kHoverBackground) << "the checked square's outline is the face colour";
    EXPECT_EQ(canvas.GetPixelColour(15, 15), kMarkHoverColour);
    EXPECT_EQ(canvas.GetPixelColour(25, 25), kHoverBackground);
    DrawButtonMark(canvas, 5, 5, 20, {false, false, true, 2, 1});
    EXPECT_EQ(canvas.GetPixelColour(5, 5), kMarkHoverColour);
    EXPECT_EQ(canvas.GetPixelColour(15, 15), kMarkFill);
}

TEST_F(PaintedButtonTest, TitleBreaksAtCrLfCrOrLfAlike)
{
    form.buttonHeight = 60;
    Show();
    // SetButtonTitle repaints at once, so capturing right after it compares the pixels each title
    // produces.
    auto paintTitle = [&](CWConstString title) {
        button.SetButtonTitle(title);
        return shown.CaptureBitmap(0, 0, form.buttonWidth, form.buttonHeight);
    };
    // \r\n, \n and \r must give identical pixels and set multiLine. The unbroken title must differ
    // and clear it.
    const WeiTuDuiXiangLei crLf = paintTitle(u"第一行\r\n二");
    EXPECT_EQ(button.multiLine, 1);
    EXPECT_EQ(paintTitle(u"第一行\n二"), crLf);
    EXPECT_EQ(button.multiLine, 1);
    EXPECT_EQ(paintTitle(u"第一行\r二"), crLf);
    EXPECT_EQ(button.multiLine, 1);
    EXPECT_FALSE(paintTitle(u"第一行二") == crLf);
    EXPECT_EQ(button.multiLine, 0);
    paintTitle(u"第一行\r\n二");
    // Two lines, one above the other, the short one centred under the long one.
    const int middle = form.buttonHeight / 2;
    // With height 60 the middle is row 30. Ink above row 28 and below row 32 shows the two lines
    // are stacked rather than drawn on one row.
    EXPECT_TRUE(AnyPixel(shown, 1, 1, form.buttonWidth - 1, middle - 2, IsDark));
    EXPECT_TRUE(AnyPixel(shown, 1, middle + 2, form.buttonWidth - 1, form.buttonHeight - 1, IsDark));
    // The title reads back with its original \r\n, so breaks are not normalised when stored.
    EXPECT_EQ(button.GetButtonTitle(), u"第一行\r\n二");
}

ByteBuffer PngOf(uint32_t leftArgb, uint32_t rightArgb)
{
    // Fills an 8 x 8 ARGB image, with columns 0–3 one colour and columns 4–7 the other, and
    // round-trips it through WeiTuDuiXiangLei into PNG bytes.
    QImage image(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, x < 4 ? leftArgb : rightArgb);
    return WeiTuDuiXiangLei::FromImage(image).ToPngBytes();
}

TEST_F(PaintedButtonTest, DerivedHoverPictureFollowsTheNormalPictureAndKeepsTransparency)
{
    Show();
    // With brightness 30 the hover picture is derived from the normal one: 200, 0, 0 becomes 230,
    // 30, 30.
    button.hoverBrightness = 30;
    button.SetButtonImageData(PngOf(0xFFC80000, 0x00000000)); // red left half, transparent right half
    // No title: the 8 x 8 picture sits at ((204 - 8) / 2, (38 - 8) / 2).
    const int x = 98, y = 15;
    Paint(0);
    EXPECT_EQ(shown.GetPixelColour(x + 1, y + 1), MakeColorRef(200, 0, 0));
    Paint(1);
    EXPECT_EQ(shown.GetPixelColour(x + 1, y + 1), MakeColorRef(230, 30, 30));
    EXPECT_EQ(shown.GetPixelColour(x + 6, y + 1), kHoverBackground) << "transparent stays transparent";

    // The button is still in hover from the previous Paint(1), and setting new image data repaints
    // immediately. That is why no Paint call comes before the probe.
    button.SetButtonImageData(PngOf(0xFF0000C8, 0x00000000)); // now blue
    EXPECT_EQ(shown.GetPixelColour(x + 1, y + 1), MakeColorRef(30, 30, 230)) << "derived again from the new picture";
    // −30 takes blue 200 down to 170, and the zero red and green channels clamp at 0 rather than
    // wrapping.
    button.hoverBrightness = -30;
    Paint(1);
    EXPECT_EQ(shown.GetPixelColour(x + 1, y + 1), MakeColorRef(0, 0, 170));
    // The brightened picture is derived for painting only. The hover slot stays empty until
    // something is assigned to it.
    EXPECT_TRUE(button.pictures[kButtonHover].IsEmpty()) << "an owner's hover picture slot stays free";

    // Once the hover slot holds a picture, it is painted as given and no brightening is applied.
    button.pictures[kButtonHover] = WeiTuDuiXiangLei::FromBytes(PngOf(0xFF00C800, 0xFF00C800));
    Paint(1);
    EXPECT_EQ(shown.GetPixelColour(x + 1, y + 1), MakeColorRef(0, 200, 0)) << "a given hover picture wins";
}

TEST_F(PaintedButtonTest, StretchedPictureIsTheWholeFace)
{
    Show();
    // With stretching on, the picture fills the whole face, including the border pixels at the
    // corners.
    button.stretchPicture = 1;
    button.SetButtonImageData(PngOf(0xFF0000C8, 0xFF0000C8));
    EXPECT_EQ(shown.GetPixelColour(0, 0), MakeColorRef(0, 0, 200));
    EXPECT_EQ(shown.GetPixelColour(form.buttonWidth - 1, form.buttonHeight - 1), MakeColorRef(0, 0, 200));
}

TEST(ButtonIconTest, SvgPicturesRenderAtDesignIconSizeOrTheMeasuredIconSize)
{
    // At scale 1.5, design sizes are multiplied when rendered: 32 x 32 comes out as 48 x 48.
    ScaleGuard scale(1.5);
    ButtonTestForm form;
    ChengFengAnNiu1& button = form.button;
    button.svgSources[kButtonNormal] = SquareSvg("#2080F0");
    button.LoadButtonIcon(button.svgSources[kButtonNormal], button.pictures[kButtonNormal], false);
    // SVG rendering needs the button's window, so before ShowButtonForm the picture stays empty.
    EXPECT_TRUE(button.pictures[kButtonNormal].IsEmpty()) << "nothing is rendered without a window";

    ASSERT_TRUE(ShowButtonForm(form));
    ASSERT_GT(button.iconSize, 0);
    EXPECT_EQ(button.pictures[kButtonNormal].GetWidth(), button.iconSize) << "rendered when the window was created";

    button.iconWidth = 32;
    button.iconHeight = 32;
    button.ReloadButtonImages(false);
    EXPECT_EQ(button.pictures[kButtonNormal].GetWidth(), 48);
    EXPECT_EQ(button.pictures[kButtonNormal].GetHeight(), 48);
    // If either design dimension is 0, the rendering falls back to the measured iconSize.
    button.iconHeight = 0;
    button.ReloadButtonImages(false);
    EXPECT_EQ(button.pictures[kButtonNormal].GetWidth(), button.iconSize);

    const int smallIcon = button.iconSize;
    // A larger font raises iconSize, and setting the font renders the SVG pictures again at the
    // new size.
    button.SetButtonFont(u"微软雅黑, 20, 1, 0, 0, 0, 0");
    EXPECT_GT(button.iconSize, smallIcon);
    EXPECT_EQ(button.pictures[kButtonNormal].GetWidth(), button.iconSize) << "a new font renders the icons again";
    EXPECT_EQ(button.hiddenCanvas.GetControlFont(), u"微软雅黑, 20, 1, 0, 0, 0, 0");
}

TEST(ButtonSettersTest, FontAndTipWithoutWindowAreStoredAndAppliedAtCreation)
{
    ScaleGuard scale(1.0);
    ButtonTestForm form;
    ChengFengAnNiu1& button = form.button;
    // Without a window the font is only kept in fontDescription; the hidden canvas keeps
    // kDefaultFontDescription until creation applies it.
    button.SetButtonFont(u"微软雅黑, 16, 0, 0, 0, 0, 0");
    button.SetButtonToolTip(u"提示");
    EXPECT_EQ(button.fontDescription, u"微软雅黑, 16, 0, 0, 0, 0, 0");
    EXPECT_EQ(button.hiddenCanvas.GetControlFont(), kDefaultFontDescription);
    ASSERT_TRUE(ShowButtonForm(form));
    EXPECT_EQ(button.hiddenCanvas.GetControlFont(), u"微软雅黑, 16, 0, 0, 0, 0, 0");
    EXPECT_EQ(button.GetButtonToolTip(), u"提示");
    EXPECT_EQ(button.displayCanvas.GetControlTip(), u"提示");
    EXPECT_TRUE(button.displayCanvas.HasTabStop());
    EXPECT_FALSE(button.hiddenCanvas.IsControlVisible());
    // The test pins the three child control ids assigned at creation.
    EXPECT_EQ(button.hiddenCanvas.GetControlId(), 101);
    EXPECT_EQ(button.hoverTimer.GetControlId(), 102);
    EXPECT_EQ(button.displayCanvas.GetControlId(), 103);
    // An empty description is ignored, so the current font stays applied.
    button.SetButtonFont(u"");
    EXPECT_EQ(button.hiddenCanvas.GetControlFont(), u"微软雅黑, 16, 0, 0, 0, 0, 0") << "empty keeps the font";
}

TEST(ButtonSettersTest, CopiedPropertiesPaintInTheTargetsOwnSize)
{
    ScaleGuard scale(1.0);
    ButtonTestForm source, target;
    // The target is narrower, so the copied background and border have to be painted at 120
    // pixels, not at the source's width.
    target.buttonWidth = 120;
    ASSERT_TRUE(ShowButtonForm(source));
    ASSERT_TRUE(ShowButtonForm(target));
    source.button.backgroundColours[kButtonNormal] = 0x00FFFF;
    source.button.SetButtonTitle(u"复制");
    target.button.CopyButtonProperties(source.button);
    EXPECT_EQ(target.button.GetButtonTitle(), u"复制");
    EXPECT_EQ(target.button.backgroundColours[kButtonNormal], 0x00FFFFu);
    EXPECT_EQ(target.button.displayCanvas.GetSurfaceWidth(), 120);
    EXPECT_EQ(target.button.displayCanvas.GetPixelColour(2, 2), 0x00FFFFu);
    EXPECT_EQ(target.button.displayCanvas.GetPixelColour(119, 0), kNormalBorder);
    // The copy leaves the source's own window in place.
    EXPECT_TRUE(source.button.displayCanvas.HasWindow());
}

TEST(ButtonScreenshotTest, SavesTheFourStatesWithIconAndCjkTitleSideBySide)
{
    ScaleGuard scale(1.0);
    // One sheet with a band per state, each copied from the button's face in that state.
    painter sheet;
    // Four 38-pixel bands separated by 4-pixel white gaps give 4 × 38 + 3 × 4 = 164 rows. Band i
    // starts at row i × 42.
    sheet.SetSurfaceSize(204, 4 * 38 + 3 * 4);
    sheet.SetBackgroundColour(0xFFFFFF);
    sheet.ClearPainter();
    ButtonTestForm single;
    ASSERT_TRUE(ShowButtonForm(single));
    single.button.svgSources[kButtonNormal] = SquareSvg("#2080F0");
    single.button.ReloadButtonImages(true);
    single.button.SetButtonTitle(u"全部下载");
    for (int32_t state = 0; state < kButtonStateCount; ++state) {
        single.button.state = state;
        single.button.RedrawButton();
        EXPECT_TRUE(single.button.displayCanvas.CopyPainterRect(sheet, 0, state * 42, 0, 0, 204, 38));
    }
    EXPECT_TRUE(SaveScreenshot(sheet, "button_states.png"));
    // Row 42 is the top border of the hover band, so it must not be the white of the sheet.
    EXPECT_NE(sheet.GetPixelColour(0, 42), 0xFFFFFFu);
}
} // namespace
