// The canvas by pixels: GDI rules for rectangles and lines, smoothing only where asked, alpha
// bitmaps, text measuring and copying between canvases; the drawing of one pass shares a painter
// whose settings stay with the primitive that made them.
#include "framework/ui/painter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
// ColorRef keeps red in the low byte and blue in the high byte: kRed is 0x0000FF, and a captured
// red pixel reads as ARGB 0xFFFF0000.
constexpr ColorRef kWhite = 0xFFFFFF;
constexpr ColorRef kRed = 0x0000FF;
constexpr ColorRef kBlue = 0xFF0000;

class PainterTest : public ::testing::Test {
protected:
    // The background colour is set before ClearPainter, so each test starts from a 20 x 20 surface
    // that is all white.
    void SetUp() override
    {
        canvas.SetBackgroundColour(kWhite);
        canvas.SetSurfaceSize(20, 20);
        canvas.ClearPainter();
    }
    painter canvas;
};

TEST_F(PainterTest, RectangleCoversLeftTopButNotRightBottom)
{
    canvas.SetPen(painter::kPenSolid, 1, kRed);
    canvas.SetBrushColour(kBlue);
    // With corners (2,3) and (7,8), the red outline covers columns 2..6 and rows 3..7, and the
    // blue brush fills the inside, columns 3..5 and rows 4..6; column 7 and row 8 stay white.
    canvas.DrawRectangle(2, 3, 7, 8);
    struct Case {
        int x, y;
        ColorRef expected;
    } cases[] = {
        {2, 3, kRed},   {6, 3, kRed},   {7, 3, kWhite}, {2, 7, kRed},  {2, 8, kWhite}, {6, 7, kRed},
        {3, 4, kBlue},  {5, 6, kBlue},  {1, 3, kWhite}, {2, 2, kWhite}, {7, 8, kWhite},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canvas.GetPixelColour(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(PainterTest, RectangleWithoutPenIsOnePixelSmallerAndHollowBrushOutlinesOnly)
{
    // With a null pen the brush alone fills (0,0)-(5,5) and stops one pixel short, covering
    // columns and rows 0..3, so (4,2) and (2,4) stay white.
    canvas.SetPen(painter::kPenNull, 1, kRed);
    canvas.SetBrushColour(kBlue);
    canvas.DrawRectangle(0, 0, 5, 5);
    EXPECT_EQ(canvas.GetPixelColour(3, 3), kBlue);
    EXPECT_EQ(canvas.GetPixelColour(4, 2), kWhite);
    EXPECT_EQ(canvas.GetPixelColour(2, 4), kWhite);

    canvas.SetPen(painter::kPenSolid, 1, kRed);
    // kNoColour as the brush colour leaves the inside untouched, so only the red outline on
    // columns and rows 10 and 14 is drawn.
    canvas.SetBrushColour(kNoColour);
    canvas.DrawRectangle(10, 10, 15, 15);
    EXPECT_EQ(canvas.GetPixelColour(10, 10), kRed);
    EXPECT_EQ(canvas.GetPixelColour(12, 12), kWhite);
    EXPECT_EQ(canvas.GetPixelColour(14, 14), kRed);
}

TEST_F(PainterTest, LineLeavesOutItsEndPixel)
{
    canvas.SetPen(painter::kPenSolid, 1, kRed);
    // The line from (1,1) to (6,1) colours x 1..5, and its end point (6,1) stays white.
    canvas.DrawLine(1, 1, 6, 1);
    for (int x = 1; x < 6; ++x)
        EXPECT_EQ(canvas.GetPixelColour(x, 1), kRed) << x;
    EXPECT_EQ(canvas.GetPixelColour(6, 1), kWhite);

    canvas.DrawLine(10, 10, 5, 15); // backwards diagonal
    EXPECT_EQ(canvas.GetPixelColour(10, 10), kRed);
    // The diagonal steps one pixel on each axis, so from (10,10) it reaches (6,14) and leaves out
    // (5,15).
    EXPECT_EQ(canvas.GetPixelColour(6, 14), kRed);
    EXPECT_EQ(canvas.GetPixelColour(5, 15), kWhite);
}

TEST_F(PainterTest, SmoothEllipseBlendsItsEdgeAndPlainOneDoesNot)
{
    // Counts the pixels in [left,right) x [top,bottom) that are neither the background nor the
    // brush colour, which only blended edge pixels can be.
    const auto countMixed = [this](int left, int top, int right, int bottom) {
        int mixed = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const ColorRef pixel = canvas.GetPixelColour(x, y);
                if (pixel != kWhite && pixel != kBlue)
                    ++mixed;
            }
        return mixed;
    };
    // A null pen keeps the outline out, so white and blue are the only colours expected.
    canvas.SetPen(painter::kPenNull, 1, 0);
    canvas.SetBrushColour(kBlue);
    canvas.DrawEllipse(0, 0, 10, 10, /*smooth=*/false);
    EXPECT_EQ(canvas.GetPixelColour(5, 5), kBlue);
    EXPECT_EQ(canvas.GetPixelColour(0, 0), kWhite);
    EXPECT_EQ(countMixed(0, 0, 10, 10), 0);

    // FillEllipse takes a position and a size here: with (10,10,10,10) the checks find its middle
    // blue at (15,15) and its corner (10,10) white.
    canvas.FillEllipse(10, 10, 10, 10, kBlue, /*smooth=*/true);
    EXPECT_EQ(canvas.GetPixelColour(15, 15), kBlue);
    EXPECT_EQ(canvas.GetPixelColour(10, 10), kWhite);
    EXPECT_GT(countMixed(10, 10, 20, 20), 0);
}

TEST_F(PainterTest, AlphaBitmapBlendsOverBackgroundAndOpaqueModeCopies)
{
    // One RGBA pixel with alpha 128 is drawn over white. Red stays 255, while green and blue
    // become about 255 x (255 - 128) / 255 = 127, hence the tolerance of 2.
    const uint8_t halfRed[] = {255, 0, 0, 128};
    const WeiTuDuiXiangLei pixel = WeiTuDuiXiangLei::FromRgba(1, 1, halfRed);
    canvas.DrawBitmap(pixel, 4, 4);
    const ColorRef blended = canvas.GetPixelColour(4, 4);
    EXPECT_EQ(RedOf(blended), 255);
    EXPECT_NEAR(GreenOf(blended), 127, 2);
    EXPECT_NEAR(BlueOf(blended), 127, 2);

    // Opaque mode copies the colour and drops the alpha, so the pixel is pure red.
    canvas.DrawBitmap(pixel, 5, 5, 0, 0, painter::BitmapMode::Opaque);
    EXPECT_EQ(canvas.GetPixelColour(5, 5), kRed);

    // Stretched to 3 x 2 at (10,10), the pixel covers columns 10..12 and rows 10..11, so (13,11)
    // is untouched.
    canvas.DrawBitmap(pixel, 10, 10, 3, 2); // stretched
    EXPECT_EQ(RedOf(canvas.GetPixelColour(12, 11)), 255);
    EXPECT_EQ(canvas.GetPixelColour(13, 11), kWhite);
}

TEST_F(PainterTest, CjkTextWidthIsPositiveStableAndGrowsWithText)
{
    canvas.SetControlFont(u"微软雅黑, 11, 0, 0, 0, 0, 0");
    // Measuring the same text twice must give the same size, and doubling the text must double the
    // width to within two pixels of rounding.
    const SizeI one = canvas.MeasurePainterText(u"澄枫");
    const SizeI again = canvas.MeasurePainterText(u"澄枫");
    const SizeI two = canvas.MeasurePainterText(u"澄枫澄枫");
    EXPECT_GT(one.width, 0);
    EXPECT_GT(one.height, 0);
    EXPECT_EQ(one, again);
    EXPECT_NEAR(two.width, 2 * one.width, 2);

    // Only the second field of the description changes, from 11 to 22, and the test expects wider
    // text from it.
    canvas.SetControlFont(u"微软雅黑, 22, 0, 0, 0, 0, 0");
    EXPECT_GT(canvas.MeasurePainterText(u"澄枫").width, one.width);

    // A painter that was never given a surface measures any text as 0 x 0.
    painter windowless;
    EXPECT_EQ(windowless.MeasurePainterText(u"澄枫"), (SizeI{0, 0}));
}

TEST_F(PainterTest, TextDrawsFromItsTopLeftWithOptionalBackground)
{
    // The surface is enlarged and cleared again so that the glyph cell fits inside it.
    canvas.SetSurfaceSize(80, 40);
    canvas.ClearPainter();
    canvas.SetTextColour(0);
    canvas.SetTextBackground(kBlue);
    canvas.DrawPainterText(10, 10, u"澄");
    const SizeI size = canvas.MeasurePainterText(u"澄");
    EXPECT_EQ(canvas.GetPixelColour(10, 10), kBlue); // the cell is filled from its corner
    // The background fills only the measured cell: the first column to the right of it stays
    // white, as does the pixel diagonally above its corner.
    EXPECT_EQ(canvas.GetPixelColour(10 + size.width, 10), kWhite);
    EXPECT_EQ(canvas.GetPixelColour(9, 9), kWhite);
}

TEST_F(PainterTest, CopyPutsThePictureOntoAnotherCanvasAndCaptureChecksTheRectangle)
{
    // The fill covers columns and rows 0..4, so (5,5) lies outside it.
    canvas.FillRectangle(0, 0, 5, 5, kRed);
    painter target;
    target.SetSurfaceSize(20, 20);
    // The copy is expected to carry the white as well as the red, so (5,5) reads white on the
    // target.
    EXPECT_TRUE(canvas.CopyPainterImage(target));
    EXPECT_EQ(target.GetPixelColour(4, 4), kRed);
    EXPECT_EQ(target.GetPixelColour(5, 5), kWhite);

    // This is a 4 x 4 capture from (3,3). Its (0,0) is surface pixel (3,3), inside the red fill,
    // and its (3,3) is surface pixel (6,6), outside it. Captured pixels read as opaque ARGB.
    const WeiTuDuiXiangLei captured = canvas.CaptureBitmap(3, 3, 4, 4);
    ASSERT_FALSE(captured.IsEmpty());
    EXPECT_EQ(captured.GetPixelArgb(0, 0), 0xFFFF0000u);
    EXPECT_EQ(captured.GetPixelArgb(3, 3), 0xFFFFFFFFu);
    // A rectangle reaching past the 20 x 20 surface, or one of zero width, gives an empty bitmap,
    // and a read at x = 20 gives kInvalidColour.
    EXPECT_TRUE(canvas.CaptureBitmap(18, 18, 4, 4).IsEmpty());
    EXPECT_TRUE(canvas.CaptureBitmap(0, 0, 0, 4).IsEmpty());
    EXPECT_EQ(canvas.GetPixelColour(20, 0), kInvalidColour);
}

TEST_F(PainterTest, CopiedPainterHasItsOwnPicture)
{
    canvas.FillRectangle(0, 0, 2, 2, kRed);
    // Copying a painter duplicates its picture, so drawing blue on the copy leaves the original
    // red.
    painter copy = canvas;
    copy.FillRectangle(0, 0, 2, 2, kBlue);
    EXPECT_EQ(canvas.GetPixelColour(0, 0), kRed);
    EXPECT_EQ(copy.GetPixelColour(0, 0), kBlue);
}
// The memory made ready for a band's picture before the surface had its height: the picture
// built on it starts in the background colour, draws, and outlives the painter in a copy; a
// size that changed meanwhile gets a picture of its own.
TEST(PainterBand, MemoryPreparedBeforeTheHeightHoldsAWholePicture)
{
    // One case keeps the width given before the memory was prepared; the other changes it from 300
    // to 240 when the height arrives.
    struct Case {
        int preparedWidth, width;
    } cases[] = {{300, 300}, {300, 240}};
    for (const Case& c : cases) {
        auto band = std::make_unique<painter>();
        band->SetBackgroundColour(kBlue);
        // The height is 0 and the band is 200 rows from row 0, so PrepareSurfaceMemory runs while
        // there is no picture and the band height still reads 0.
        band->SetSurfaceSize(c.preparedWidth, 0);
        band->SetSurfaceBand(0, 200);
        band->PrepareSurfaceMemory();
        EXPECT_EQ(band->GetSurfaceBandHeight(), 0) << "no picture before the height";
        // Giving the height makes the 200-row band real at the final width, filled with the blue
        // background that the corner checks below expect.
        band->SetSurfaceSize(c.width, 5000);
        ASSERT_EQ(band->GetSurfaceBandHeight(), 200) << c.width;
        ASSERT_EQ(band->GetSurfaceWidth(), c.width);
        for (const auto& [x, y] : {std::pair{0, 0}, {c.width - 1, 0}, {0, 199}, {c.width - 1, 199}})
            EXPECT_EQ(band->GetPixelColour(x, y), kBlue) << c.width << ": " << x << "," << y;
        band->FillRectangle(10, 150, 20, 160, kRed);
        EXPECT_EQ(band->GetPixelColour(15, 155), kRed);
        // The copy is taken before the band painter is destroyed and must keep both the red fill
        // and the blue background.
        const painter copy(*band);
        band.reset();
        EXPECT_EQ(copy.GetPixelColour(15, 155), kRed) << c.width;
        EXPECT_EQ(copy.GetPixelColour(c.width - 1, 199), kBlue) << c.width;
    }
}

TEST(PainterBand, KeepsOnlyItsRowsAndMovesWithTheirPicture)
{
    painter tall;
    tall.SetBackgroundColour(kWhite);
    tall.SetSurfaceSize(20, 100000); // a whole surface of this height would take 8 MB
    // Only rows 100..119 are kept, while the surface still reports its full height.
    tall.SetSurfaceBand(100, 20);
    EXPECT_EQ(tall.GetSurfaceHeight(), 100000);
    EXPECT_EQ(tall.GetSurfaceBandTop(), 100);
    EXPECT_EQ(tall.GetSurfaceBandHeight(), 20);

    // The fill spans rows 95..104 and the line lies on row 110 across x 0..9. Rows outside
    // 100..119 read kInvalidColour, and the line's end (10,110) stays white.
    tall.FillRectangle(0, 95, 5, 105, kRed);
    tall.SetPen(painter::kPenSolid, 1, kBlue);
    tall.DrawLine(0, 110, 10, 110);
    struct Case {
        int x, y;
        ColorRef expected;
    } drawn[] = {{0, 99, kInvalidColour}, {0, 100, kRed}, {4, 104, kRed}, {0, 105, kWhite},
                 {5, 110, kBlue},         {10, 110, kWhite}, {0, 120, kInvalidColour}};
    for (const Case& c : drawn)
        EXPECT_EQ(tall.GetPixelColour(c.x, c.y), c.expected) << c.x << "," << c.y;

    // Moved down by five rows: the shared rows keep their picture, the new ones are blank.
    tall.SetSurfaceBand(105, 20);
    // The band is now rows 105..124: row 104 is dropped, row 110 keeps its blue line, and row 124
    // starts white.
    const Case moved[] = {{0, 104, kInvalidColour}, {0, 105, kWhite}, {5, 110, kBlue}, {0, 124, kWhite}};
    for (const Case& c : moved)
        EXPECT_EQ(tall.GetPixelColour(c.x, c.y), c.expected) << c.x << "," << c.y;
    // The one-row capture at row 110 lies inside the band, and its blue pixel reads ARGB
    // 0xFF0000FF. A capture starting at row 100 reaches above the band and is empty.
    const WeiTuDuiXiangLei captured = tall.CaptureBitmap(0, 110, 10, 1);
    ASSERT_FALSE(captured.IsEmpty());
    EXPECT_EQ(captured.GetPixelArgb(5, 0), 0xFF0000FFu);
    EXPECT_TRUE(tall.CaptureBitmap(0, 100, 10, 10).IsEmpty());

    // Copies take only what the source keeps, placed in surface coordinates.
    painter banded;
    banded.SetSurfaceSize(20, 100000);
    // The target keeps rows 108..111, so row 110 receives the blue line and row 107 reads as
    // invalid.
    banded.SetSurfaceBand(108, 4);
    EXPECT_TRUE(tall.CopyPainterImage(banded));
    EXPECT_EQ(banded.GetPixelColour(5, 110), kBlue);
    EXPECT_EQ(banded.GetPixelColour(0, 107), kInvalidColour);
    painter whole;
    // whole is filled red first, so any rows the source cannot supply stay visibly red.
    whole.SetSurfaceSize(20, 200);
    whole.FillRectangle(0, 0, 20, 200, kRed);
    // The results show the argument order as destination origin (0,0), source origin (0,100), then
    // size 20 x 20. Source rows 100..104 lie outside its band, so the target keeps its red there.
    EXPECT_TRUE(tall.CopyPainterRect(whole, 0, 0, 0, 100, 20, 20));
    EXPECT_EQ(whole.GetPixelColour(0, 4), kRed);    // rows 100..104 are not kept by the source
    EXPECT_EQ(whole.GetPixelColour(5, 10), kBlue);  // row 110 of the source
    EXPECT_EQ(whole.GetPixelColour(0, 5), kWhite);

    // Without a band the whole surface is kept again.
    tall.SetSurfaceSize(20, 300);
    // A band height of 0 means no band, so all 300 rows are kept and the band height reports 300.
    tall.SetSurfaceBand(0, 0);
    EXPECT_EQ(tall.GetSurfaceBandHeight(), 300);
    EXPECT_EQ(tall.GetPixelColour(0, 299), kWhite);
}

// The pixels of the area [0, width) x [0, rows) as text: '.' white, '#' red (the pen), 'o' blue
// (the brush), '?' anything else.
std::vector<std::string> Picture(const painter& canvas, int width, int rows)
{
    std::vector<std::string> picture;
    for (int y = 0; y < rows; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const ColorRef pixel = canvas.GetPixelColour(x, y);
            row += pixel == kWhite ? '.' : pixel == kRed ? '#' : pixel == kBlue ? 'o' : '?';
        }
        picture.push_back(row);
    }
    return picture;
}

TEST(PainterOutlines, RectanglesAndLinesCoverTheirPixels)
{
    struct Case {
        const char* name;
        std::function<void(painter&)> draw;
        std::vector<std::string> expected;
    };
    // Sets the pen and clears the brush, so a case shows only its outline unless it sets a brush
    // afterwards.
    const auto pen = [](painter& p, int style, int width = 1) {
        p.SetPen(style, width, kRed);
        p.SetBrushColour(kNoColour);
    };
    // Most pictures are 12 columns by 6 rows. In the expected rows, dotted pens run 3 on and 3
    // off, and dash-dot repeats 9 on, 6 off, 3 on, 6 off. The upward dash-dot-dot line starts at
    // row 20 and leaves out row 0.
    const Case cases[] = {
        {"outline",
         [&](painter& p) { pen(p, painter::kPenSolid), p.DrawRectangle(1, 1, 7, 5); },
         {"............", ".######.....", ".#....#.....", ".#....#.....", ".######.....", "............"}},
        {"outline with corners given backwards, filled",
         [&](painter& p) { pen(p, painter::kPenSolid), p.SetBrushColour(kBlue), p.DrawRectangle(7, 5, 1, 1); },
         {"............", ".######.....", ".#oooo#.....", ".#oooo#.....", ".######.....", "............"}},
        {"one row, one column, one pixel",
         [&](painter& p) {
             pen(p, painter::kPenSolid);
             // A rectangle one row high draws only row 2 over x 1..6. One column wide, it draws
             // column 9 over rows 0..4. At 1 x 1, it draws the single pixel (11,5).
             p.DrawRectangle(1, 2, 7, 3);
             p.DrawRectangle(9, 0, 10, 5);
             p.DrawRectangle(11, 5, 12, 6);
         },
         {".........#..", ".........#..", ".######..#..", ".........#..", ".........#..", "...........#"}},
        {"two-pixel pen",
         [&](painter& p) { pen(p, painter::kPenSolid, 2), p.SetBrushColour(kBlue), p.DrawRectangle(1, 0, 9, 6); },
         {".########...", ".########...", ".##oooo##...", ".##oooo##...", ".########...", ".########..."}},
        {"two-pixel pen on a rectangle too thin for it",
         [&](painter& p) { pen(p, painter::kPenSolid, 2), p.SetBrushColour(kBlue), p.DrawRectangle(1, 1, 4, 4); },
         {"............", ".###........", ".###........", ".###........", "............", "............"}},
        {"no pen: the brush one pixel short on the right and bottom",
         [&](painter& p) { pen(p, painter::kPenNull), p.SetBrushColour(kBlue), p.DrawRectangle(1, 1, 5, 4); },
         {"............", ".ooo........", ".ooo........", "............", "............", "............"}},
        {"dotted outline, counted from each corner",
         [&](painter& p) { pen(p, painter::kPenDot), p.DrawRectangle(0, 0, 12, 6); },
         {"###...###..#", "...........#", "...........#", "#...........", "#...........", "#..###...###"}},
        {"outline partly outside the surface",
         [&](painter& p) { pen(p, painter::kPenSolid), p.DrawRectangle(-2, -2, 4, 3); },
         {"...#........", "...#........", "####........", "............", "............", "............"}},
        {"lines in four directions leave out their end",
         [&](painter& p) {
             pen(p, painter::kPenSolid);
             // The lines run rightward, leftward, downward and upward. (1,1)-(6,1) covers x 1..5,
             // (6,3)-(1,3) covers x 2..6, (8,0)-(8,4) covers rows 0..3, and (10,5)-(10,1) covers
             // rows 2..5.
             p.DrawLine(1, 1, 6, 1);
             p.DrawLine(6, 3, 1, 3);
             p.DrawLine(8, 0, 8, 4);
             p.DrawLine(10, 5, 10, 1);
         },
         {"........#...", ".#####..#...", "........#.#.", "..#####.#.#.", "..........#.", "..........#."}},
        {"diagonals, flat and steep",
         [&](painter& p) {
             pen(p, painter::kPenSolid);
             // The flat diagonal to (6,3) takes two columns per row and leaves out (6,3). The
             // steep one from (10,0) to (8,5) moves one column every two rows.
             p.DrawLine(0, 0, 6, 3);
             p.DrawLine(10, 0, 8, 5);
         },
         {"#.........#.", ".##.......#.", "...##....#..", ".....#...#..", "........#...", "............"}},
        {"line across the surface, and a null pen draws nothing",
         [&](painter& p) {
             pen(p, painter::kPenSolid);
             // Starting and ending outside the 12-column surface, the line covers all of row 2,
             // while the null-pen line on row 4 leaves it white.
             p.DrawLine(-3, 2, 20, 2);
             pen(p, painter::kPenNull);
             p.DrawLine(0, 4, 12, 4);
         },
         {"............", "............", "############", "............", "............", "............"}},
        {"dotted diagonal",
         [&](painter& p) { pen(p, painter::kPenDot), p.DrawLine(0, 0, 8, 8); },
         {"#...........", ".#..........", "..#.........", "............", "............", "............"}},
        {"three-pixel pen, flat ends",
         [&](painter& p) { pen(p, painter::kPenSolid, 3), p.DrawLine(1, 2, 8, 2); },
         {"............", ".#######....", ".#######....", ".#######....", "............", "............"}},
        {"dash-dot line",
         [&](painter& p) { pen(p, painter::kPenDashDot), p.DrawLine(0, 0, 40, 0); },
         {"#########......###......#########......#"}},
        {"dash-dot-dot line upwards",
         [&](painter& p) { pen(p, painter::kPenDashDotDot), p.DrawLine(0, 20, 0, 0); },
         {".", "#", "#", ".", ".", ".", "#", "#", "#", ".", ".", ".", "#", "#", "#", "#", "#", "#", "#", "#", "#"}},
    };
    for (const Case& c : cases) {
        painter canvas;
        canvas.SetBackgroundColour(kWhite);
        // The canvas takes its size from the expected picture, so every pixel of it is compared.
        canvas.SetSurfaceSize(int(c.expected[0].size()), int(c.expected.size()));
        canvas.ClearPainter();
        c.draw(canvas);
        EXPECT_EQ(Picture(canvas, int(c.expected[0].size()), int(c.expected.size())), c.expected) << c.name;
    }
}

// One pass shares one painter: a primitive that clips, smooths, turns, copies or stretches must
// leave nothing of that to the next. Each pair is drawn in one pass and again with the picture
// read between the two (which ends the pass); the pictures must be the same. The wide surface
// keeps a band of rows far down, so that its offset applies too.
TEST(PainterPass, NothingOneDrawingSetsReachesTheNext)
{
    // A 2 x 2 RGBA bitmap used both by the stretched-bitmap setter and by the alpha-bitmap
    // follower.
    const uint8_t halfRed[] = {255, 0, 0, 128, 0, 0, 255, 255, 0, 255, 0, 60, 255, 255, 255, 200};
    const WeiTuDuiXiangLei bitmap = WeiTuDuiXiangLei::FromRgba(2, 2, halfRed);
    painter source;
    source.SetSurfaceSize(16, 16);
    // Two fills make the source uneven, so a copy taken from the wrong origin changes the picture.
    source.FillRectangle(0, 0, 16, 16, 0x40C020);
    source.FillRectangle(4, 4, 12, 12, kBlue);

    struct Step {
        const char* name;
        std::function<void(painter&, int, int)> draw; // at the origin (x, y)
    };
    // Each setter restores the settings it changes through the public calls, so any difference
    // between the two pictures comes from state the painter keeps on its own.
    const Step setters[] = {
        {"clipped text",
         [](painter& p, int x, int y) {
             p.SetTextBackground(kBlue);
             p.DrawPainterText(x + 2, y + 2, u"澄枫 text", 6);
             p.SetTextBackground(kNoColour);
         }},
        {"turned text",
         [](painter& p, int x, int y) {
             p.SetControlFont(u"微软雅黑, 11, 0, 0, 0, 0, 450");
             p.DrawPainterText(x + 8, y + 30, u"澄枫", 20);
             p.SetControlFont(u"微软雅黑, 11, 0, 0, 0, 0, 0");
         }},
        {"smooth ellipse", [](painter& p, int x, int y) { p.DrawEllipse(x + 1, y + 1, x + 15, y + 11, true); }},
        {"smooth filled ellipse", [](painter& p, int x, int y) { p.FillEllipse(x + 3.5, y + 2.5, 9, 7, kBlue); }},
        {"smooth stroked ellipse", [](painter& p, int x, int y) { p.StrokeEllipse(x + 3.5, y + 2.5, 9, 7, kRed, 2.5); }},
        {"stretched bitmap", [&](painter& p, int x, int y) { p.DrawBitmap(bitmap, x + 1, y + 1, 13, 7); }},
        {"copy onto the canvas", [&](painter& p, int x, int y) { source.CopyPainterRect(p, x + 2, y + 2, 2, 2, 12, 12); }},
        {"three-pixel line", [](painter& p, int x, int y) { p.SetPenWidth(3), p.DrawLine(x, y + 3, x + 20, y + 9), p.SetPenWidth(1); }},
    };
    // Each follower starts from the same origin as the setter, so its drawing overlaps what the
    // setter left.
    const Step followers[] = {
        {"rectangle", [](painter& p, int x, int y) { p.DrawRectangle(x + 4, y + 3, x + 30, y + 20); }},
        {"fill", [](painter& p, int x, int y) { p.FillRectangle(x + 20, y, x + 40, y + 30, 0x808000); }},
        {"diagonal line", [](painter& p, int x, int y) { p.DrawLine(x, y, x + 40, y + 29); }},
        {"polygon",
         [](painter& p, int x, int y) { p.DrawPolygon({{x + 1, y + 28}, {x + 40, y + 5}, {x + 30, y + 29}}); }},
        {"rounded rectangle", [](painter& p, int x, int y) { p.DrawRoundRectangle(x + 2, y + 2, x + 37, y + 27, 12, 12); }},
        {"plain ellipse", [](painter& p, int x, int y) { p.DrawEllipse(x + 5, y + 1, x + 38, y + 29); }},
        {"alpha bitmap", [&](painter& p, int x, int y) { p.DrawBitmap(bitmap, x + 10, y + 10); }},
        {"text", [](painter& p, int x, int y) { p.DrawPainterText(x + 1, y + 12, u"澄枫 text"); }},
        {"pixel", [](painter& p, int x, int y) { p.SetPixelColour(x + 39, y + 29, kRed); }},
    };
    struct Surface {
        int width, height, bandTop, bandHeight, x, y;
    };
    // The second surface keeps rows 65500..65529, and the origin (65495, 65500) puts the 40 x 30
    // area in the last 40 columns and the whole band, so everything drawn goes through the band
    // offset.
    const Surface surfaces[] = {{40, 30, 0, 0, 0, 0}, {65535, 100000, 65500, 30, 65535 - 40, 65500}};
    for (const Surface& surface : surfaces) {
        const auto make = [&] {
            painter p;
            p.SetBackgroundColour(kWhite);
            // The band first: a 65535 x 100000 surface made whole, even for a moment, takes 26 GB.
            p.SetSurfaceBand(surface.bandTop, surface.bandHeight);
            p.SetSurfaceSize(surface.width, surface.height);
            p.ClearPainter();
            // Font, pen and brush are set alike for both painters, so the followers draw with
            // known settings.
            p.SetControlFont(u"微软雅黑, 11, 0, 0, 0, 0, 0");
            p.SetPen(painter::kPenSolid, 1, kRed);
            p.SetBrushColour(0x30A0F0);
            return p;
        };
        // What is drawn lands in the 40 x 30 pixels at the origin; a painter turned or moved by
        // what came before would draw elsewhere, and leave them short.
        const auto picture = [&](const painter& p) {
            // An empty capture becomes a null image, which the ASSERT below rejects for the
            // one-pass picture.
            const WeiTuDuiXiangLei shot = p.CaptureBitmap(surface.x, surface.y, 40, 30);
            return shot.IsEmpty() ? QImage() : *shot.Image();
        };
        for (const Step& setter : setters) {
            for (const Step& follower : followers) {
                // Both painters are built the same way; the only difference is the picture read
                // between setter and follower.
                painter onePass = make(), twoPasses = make();
                setter.draw(onePass, surface.x, surface.y);
                follower.draw(onePass, surface.x, surface.y);
                setter.draw(twoPasses, surface.x, surface.y);
                // The ASSERT also confirms that the origin lies inside the kept band.
                ASSERT_NE(twoPasses.GetPixelColour(surface.x, surface.y), kInvalidColour); // ends the pass
                follower.draw(twoPasses, surface.x, surface.y);
                const QImage joined = picture(onePass), apart = picture(twoPasses);
                ASSERT_FALSE(joined.isNull());
                // QImage equality compares every pixel, so any leftover clip, smoothing, turn or
                // offset shows up here.
                EXPECT_TRUE(joined == apart) << setter.name << " then " << follower.name << " on " << surface.width;
            }
        }
    }
}

// Reading, copying or resizing the picture finishes what was drawn before; a copy of a painter
// keeps the picture it had when it was made.
TEST(PainterPass, ReadsSeeEverythingDrawnAndCopiesDoNotFollowLaterDrawing)
{
    painter canvas;
    canvas.SetBackgroundColour(kWhite);
    canvas.SetSurfaceSize(10, 10);
    canvas.ClearPainter();
    canvas.FillRectangle(0, 0, 4, 4, kRed);
    // The copy and the capture are taken before any read, so they must already hold the red fill
    // and keep it while the canvas later turns blue.
    const painter before = canvas;
    const WeiTuDuiXiangLei captured = canvas.CaptureBitmap(0, 0, 10, 10);
    canvas.FillRectangle(0, 0, 4, 4, kBlue);
    // The single pixel is set after the fill in the same pass and must read back at once.
    canvas.SetPixelColour(9, 9, kBlue);
    EXPECT_EQ(before.GetPixelColour(1, 1), kRed);
    EXPECT_EQ(captured.GetPixelArgb(1, 1), 0xFFFF0000u);
    EXPECT_EQ(canvas.GetPixelColour(1, 1), kBlue);
    EXPECT_EQ(canvas.GetPixelColour(9, 9), kBlue);

    canvas.FillRectangle(5, 5, 7, 7, kRed);
    canvas.SetSurfaceSize(12, 12); // the rows it keeps keep their picture
    EXPECT_EQ(canvas.GetPixelColour(6, 6), kRed);
    // Column and row 11 lie outside the old 10 x 10 surface and start in the white background.
    EXPECT_EQ(canvas.GetPixelColour(11, 11), kWhite);
}
} // namespace
