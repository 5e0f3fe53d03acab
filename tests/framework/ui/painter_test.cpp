// The canvas by pixels: GDI rules for rectangles and lines, smoothing only where asked, alpha
// bitmaps, text measuring and copying between canvases.
#include "framework/ui/painter.h"

#include <gtest/gtest.h>

namespace {
constexpr ColorRef kWhite = 0xFFFFFF;
constexpr ColorRef kRed = 0x0000FF;
constexpr ColorRef kBlue = 0xFF0000;

class PainterTest : public ::testing::Test {
protected:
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
    canvas.SetPen(painter::kPenNull, 1, kRed);
    canvas.SetBrushColour(kBlue);
    canvas.DrawRectangle(0, 0, 5, 5);
    EXPECT_EQ(canvas.GetPixelColour(3, 3), kBlue);
    EXPECT_EQ(canvas.GetPixelColour(4, 2), kWhite);
    EXPECT_EQ(canvas.GetPixelColour(2, 4), kWhite);

    canvas.SetPen(painter::kPenSolid, 1, kRed);
    canvas.SetBrushColour(kNoColour);
    canvas.DrawRectangle(10, 10, 15, 15);
    EXPECT_EQ(canvas.GetPixelColour(10, 10), kRed);
    EXPECT_EQ(canvas.GetPixelColour(12, 12), kWhite);
    EXPECT_EQ(canvas.GetPixelColour(14, 14), kRed);
}

TEST_F(PainterTest, LineLeavesOutItsEndPixel)
{
    canvas.SetPen(painter::kPenSolid, 1, kRed);
    canvas.DrawLine(1, 1, 6, 1);
    for (int x = 1; x < 6; ++x)
        EXPECT_EQ(canvas.GetPixelColour(x, 1), kRed) << x;
    EXPECT_EQ(canvas.GetPixelColour(6, 1), kWhite);

    canvas.DrawLine(10, 10, 5, 15); // backwards diagonal
    EXPECT_EQ(canvas.GetPixelColour(10, 10), kRed);
    EXPECT_EQ(canvas.GetPixelColour(6, 14), kRed);
    EXPECT_EQ(canvas.GetPixelColour(5, 15), kWhite);
}

TEST_F(PainterTest, SmoothEllipseBlendsItsEdgeAndPlainOneDoesNot)
{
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
    canvas.SetPen(painter::kPenNull, 1, 0);
    canvas.SetBrushColour(kBlue);
    canvas.DrawEllipse(0, 0, 10, 10, /*smooth=*/false);
    EXPECT_EQ(canvas.GetPixelColour(5, 5), kBlue);
    EXPECT_EQ(canvas.GetPixelColour(0, 0), kWhite);
    EXPECT_EQ(countMixed(0, 0, 10, 10), 0);

    canvas.FillEllipse(10, 10, 10, 10, kBlue, /*smooth=*/true);
    EXPECT_EQ(canvas.GetPixelColour(15, 15), kBlue);
    EXPECT_EQ(canvas.GetPixelColour(10, 10), kWhite);
    EXPECT_GT(countMixed(10, 10, 20, 20), 0);
}

TEST_F(PainterTest, AlphaBitmapBlendsOverBackgroundAndOpaqueModeCopies)
{
    const uint8_t halfRed[] = {255, 0, 0, 128};
    const WeiTuDuiXiangLei pixel = WeiTuDuiXiangLei::FromRgba(1, 1, halfRed);
    canvas.DrawBitmap(pixel, 4, 4);
    const ColorRef blended = canvas.GetPixelColour(4, 4);
    EXPECT_EQ(RedOf(blended), 255);
    EXPECT_NEAR(GreenOf(blended), 127, 2);
    EXPECT_NEAR(BlueOf(blended), 127, 2);

    canvas.DrawBitmap(pixel, 5, 5, 0, 0, painter::BitmapMode::Opaque);
    EXPECT_EQ(canvas.GetPixelColour(5, 5), kRed);

    canvas.DrawBitmap(pixel, 10, 10, 3, 2); // stretched
    EXPECT_EQ(RedOf(canvas.GetPixelColour(12, 11)), 255);
    EXPECT_EQ(canvas.GetPixelColour(13, 11), kWhite);
}

TEST_F(PainterTest, CjkTextWidthIsPositiveStableAndGrowsWithText)
{
    canvas.SetControlFont(u"微软雅黑, 11, 0, 0, 0, 0, 0");
    const SizeI one = canvas.MeasurePainterText(u"澄枫");
    const SizeI again = canvas.MeasurePainterText(u"澄枫");
    const SizeI two = canvas.MeasurePainterText(u"澄枫澄枫");
    EXPECT_GT(one.width, 0);
    EXPECT_GT(one.height, 0);
    EXPECT_EQ(one, again);
    EXPECT_NEAR(two.width, 2 * one.width, 2);

    canvas.SetControlFont(u"微软雅黑, 22, 0, 0, 0, 0, 0");
    EXPECT_GT(canvas.MeasurePainterText(u"澄枫").width, one.width);

    painter windowless;
    EXPECT_EQ(windowless.MeasurePainterText(u"澄枫"), (SizeI{0, 0}));
}

TEST_F(PainterTest, TextDrawsFromItsTopLeftWithOptionalBackground)
{
    canvas.SetSurfaceSize(80, 40);
    canvas.ClearPainter();
    canvas.SetTextColour(0);
    canvas.SetTextBackground(kBlue);
    canvas.DrawPainterText(10, 10, u"澄");
    const SizeI size = canvas.MeasurePainterText(u"澄");
    EXPECT_EQ(canvas.GetPixelColour(10, 10), kBlue); // the cell is filled from its corner
    EXPECT_EQ(canvas.GetPixelColour(10 + size.width, 10), kWhite);
    EXPECT_EQ(canvas.GetPixelColour(9, 9), kWhite);
}

TEST_F(PainterTest, CopyPutsThePictureOntoAnotherCanvasAndCaptureChecksTheRectangle)
{
    canvas.FillRectangle(0, 0, 5, 5, kRed);
    painter target;
    target.SetSurfaceSize(20, 20);
    EXPECT_TRUE(canvas.CopyPainterImage(target));
    EXPECT_EQ(target.GetPixelColour(4, 4), kRed);
    EXPECT_EQ(target.GetPixelColour(5, 5), kWhite);

    const WeiTuDuiXiangLei captured = canvas.CaptureBitmap(3, 3, 4, 4);
    ASSERT_FALSE(captured.IsEmpty());
    EXPECT_EQ(captured.GetPixelArgb(0, 0), 0xFFFF0000u);
    EXPECT_EQ(captured.GetPixelArgb(3, 3), 0xFFFFFFFFu);
    EXPECT_TRUE(canvas.CaptureBitmap(18, 18, 4, 4).IsEmpty());
    EXPECT_TRUE(canvas.CaptureBitmap(0, 0, 0, 4).IsEmpty());
    EXPECT_EQ(canvas.GetPixelColour(20, 0), kInvalidColour);
}

TEST_F(PainterTest, CopiedPainterHasItsOwnPicture)
{
    canvas.FillRectangle(0, 0, 2, 2, kRed);
    painter copy = canvas;
    copy.FillRectangle(0, 0, 2, 2, kBlue);
    EXPECT_EQ(canvas.GetPixelColour(0, 0), kRed);
    EXPECT_EQ(copy.GetPixelColour(0, 0), kBlue);
}
TEST(PainterBand, KeepsOnlyItsRowsAndMovesWithTheirPicture)
{
    painter tall;
    tall.SetBackgroundColour(kWhite);
    tall.SetSurfaceSize(20, 100000); // a whole surface of this height would take 8 MB
    tall.SetSurfaceBand(100, 20);
    EXPECT_EQ(tall.GetSurfaceHeight(), 100000);
    EXPECT_EQ(tall.GetSurfaceBandTop(), 100);
    EXPECT_EQ(tall.GetSurfaceBandHeight(), 20);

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
    const Case moved[] = {{0, 104, kInvalidColour}, {0, 105, kWhite}, {5, 110, kBlue}, {0, 124, kWhite}};
    for (const Case& c : moved)
        EXPECT_EQ(tall.GetPixelColour(c.x, c.y), c.expected) << c.x << "," << c.y;
    const WeiTuDuiXiangLei captured = tall.CaptureBitmap(0, 110, 10, 1);
    ASSERT_FALSE(captured.IsEmpty());
    EXPECT_EQ(captured.GetPixelArgb(5, 0), 0xFF0000FFu);
    EXPECT_TRUE(tall.CaptureBitmap(0, 100, 10, 10).IsEmpty());

    // Copies take only what the source keeps, placed in surface coordinates.
    painter banded;
    banded.SetSurfaceSize(20, 100000);
    banded.SetSurfaceBand(108, 4);
    EXPECT_TRUE(tall.CopyPainterImage(banded));
    EXPECT_EQ(banded.GetPixelColour(5, 110), kBlue);
    EXPECT_EQ(banded.GetPixelColour(0, 107), kInvalidColour);
    painter whole;
    whole.SetSurfaceSize(20, 200);
    whole.FillRectangle(0, 0, 20, 200, kRed);
    EXPECT_TRUE(tall.CopyPainterRect(whole, 0, 0, 0, 100, 20, 20));
    EXPECT_EQ(whole.GetPixelColour(0, 4), kRed);    // rows 100..104 are not kept by the source
    EXPECT_EQ(whole.GetPixelColour(5, 10), kBlue);  // row 110 of the source
    EXPECT_EQ(whole.GetPixelColour(0, 5), kWhite);

    // Without a band the whole surface is kept again.
    tall.SetSurfaceSize(20, 300);
    tall.SetSurfaceBand(0, 0);
    EXPECT_EQ(tall.GetSurfaceBandHeight(), 300);
    EXPECT_EQ(tall.GetPixelColour(0, 299), kWhite);
}
} // namespace
