// SVG rendering by pixels of the decoded result, for the three formats and the failures; pictures
// asked ahead and taken by the render that asks the same; the renderer's end with a window program.
#include "framework/ui/bitmap.h"
#include "framework/system/files.h"
#include "framework/ui/svg_render.h"
#include "tests/support/temp_folder.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {
ByteBuffer Svg(const std::string& body)
{
    return ByteBuffer("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                      "width='10' height='10' viewBox='0 0 10 10'>" + body + "</svg>");
}

const ByteBuffer kLeftHalfRed = Svg("<rect x='0' y='0' width='5' height='10' fill='#ff0000'/>");

TEST(SvgRenderTest, RendersAtTheAskedSizeInEveryFormat)
{
    for (const int format : {kImageFormatPng, kImageFormatBmp, kImageFormatTga}) {
        const ByteBuffer image = RenderSvgToImage(kLeftHalfRed, 40, 20, 0, format);
        ASSERT_FALSE(image.empty()) << format;
        if (format == kImageFormatTga)
            continue; // Qt reads no TGA here; the header says what was written
        const WeiTuDuiXiangLei bitmap = WeiTuDuiXiangLei::FromBytes(image);
        ASSERT_EQ(bitmap.GetWidth(), 40) << format;
        ASSERT_EQ(bitmap.GetHeight(), 20) << format;
        // The square picture is centred in the wider box: its left half is red.
        EXPECT_EQ(bitmap.GetPixelArgb(12, 10), 0xFFFF0000u) << format;
        EXPECT_EQ(bitmap.GetPixelArgb(25, 10) >> 24, 0u) << format;
        EXPECT_EQ(bitmap.GetPixelArgb(2, 10) >> 24, 0u) << format;
    }
    const ByteBuffer tga = RenderSvgToImage(kLeftHalfRed, 40, 20, 0, kImageFormatTga);
    ASSERT_GE(tga.size(), 18u);
    EXPECT_EQ(tga[12] | (tga[13] << 8), 40);
    EXPECT_EQ(tga[14] | (tga[15] << 8), 20);
}

TEST(SvgRenderTest, BackgroundFillsBeneathThePicture)
{
    const WeiTuDuiXiangLei white = WeiTuDuiXiangLei::FromBytes(RenderSvgToImage(kLeftHalfRed, 10, 10, kNoColour, kImageFormatBmp));
    EXPECT_EQ(white.GetPixelArgb(8, 5), 0xFFFFFFFFu);
    EXPECT_EQ(white.GetPixelArgb(2, 5), 0xFFFF0000u);
    const WeiTuDuiXiangLei green = WeiTuDuiXiangLei::FromBytes(RenderSvgToImage(kLeftHalfRed, 10, 10, 0x00FF00, kImageFormatPng));
    EXPECT_EQ(green.GetPixelArgb(8, 5), 0xFF00FF00u);
}

TEST(SvgRenderTest, FailuresGiveEmptyBytes)
{
    EXPECT_TRUE(RenderSvgToImage(ByteBuffer("not an svg"), 10, 10, 0, kImageFormatPng).empty());
    EXPECT_TRUE(RenderSvgToImage(ByteBuffer(), 10, 10, 0, kImageFormatPng).empty());
    EXPECT_TRUE(RenderSvgToImage(kLeftHalfRed, 0, 10, 0, kImageFormatPng).empty());
    EXPECT_TRUE(RenderSvgToImage(kLeftHalfRed, 10, -1, 0, kImageFormatPng).empty());
    EXPECT_TRUE(RenderSvgToImage(kLeftHalfRed, 10, 10, 0, 3).empty());
}

TEST(SvgRenderTest, ReferencesToOtherFilesAreNotLoaded)
{
    TempFolder folder;
    const WeiTuDuiXiangLei red = WeiTuDuiXiangLei::Filled(10, 10, 0x0000FF);
    ASSERT_TRUE(FsWriteFileAtomic(folder.Join(u"red.png"), red.ToPngBytes()));
    const std::string address = "file://" + folder.NativeJoin("red.png");
    const ByteBuffer svg = Svg("<image x='0' y='0' width='10' height='10' xlink:href='" + address + "'/>");
    const WeiTuDuiXiangLei result = WeiTuDuiXiangLei::FromBytes(RenderSvgToImage(svg, 10, 10, 0, kImageFormatPng));
    ASSERT_FALSE(result.IsEmpty());
    EXPECT_EQ(result.GetPixelArgb(5, 5) >> 24, 0u);
}
TEST(SvgRenderTest, APictureAskedAheadServesOneRenderOfTheSameRequest)
{
    const ByteBuffer text = Svg("<text x='0' y='9' font-size='9'>A</text>");
    struct Step {
        const ByteBuffer* svg;
        int width, height;
        ColorRef background;
        int format;
        size_t leftAfter; // pictures asked ahead and not yet taken
    } steps[] = {
        {&kLeftHalfRed, 40, 20, 0, kImageFormatPng, 2},
        {&kLeftHalfRed, 40, 21, 0, kImageFormatPng, 2},        // another size
        {&kLeftHalfRed, 40, 20, 0xFFFFFF, kImageFormatPng, 2}, // another background
        {&kLeftHalfRed, 40, 20, 0, kImageFormatBmp, 2},        // another format
        {&text, 40, 20, 0, kImageFormatPng, 2},                // another picture
        {&kLeftHalfRed, 40, 20, 0, kImageFormatPng, 1},
        {&kLeftHalfRed, 40, 20, 0, kImageFormatPng, 1},        // none left: drawn here
        {&text, 12, 12, 0xFFFFFF, kImageFormatBmp, 0},
    };
    // Drawn here before anything is asked ahead.
    std::vector<WeiTuDuiXiangLei> drawnHere;
    for (const Step& step : steps)
        drawnHere.push_back(WeiTuDuiXiangLei::FromBytes(RenderSvgToImage(*step.svg, step.width, step.height, step.background, step.format)));

    ASSERT_EQ(CountPicturesAskedAhead(), 0u);
    RenderSvgToImageAhead(kLeftHalfRed, 40, 20, 0, kImageFormatPng);
    RenderSvgToImageAhead(kLeftHalfRed, 40, 20, 0, kImageFormatPng);
    RenderSvgToImageAhead(text, 12, 12, 0xFFFFFF, kImageFormatBmp);
    EXPECT_EQ(CountPicturesAskedAhead(), 3u);
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        const WeiTuDuiXiangLei bitmap = WeiTuDuiXiangLei::FromBytes(RenderSvgToImage(*step.svg, step.width, step.height, step.background, step.format));
        EXPECT_EQ(CountPicturesAskedAhead(), step.leftAfter) << "step " << i;
        EXPECT_EQ(bitmap.GetWidth(), step.width) << "step " << i;
        EXPECT_EQ(bitmap.GetHeight(), step.height) << "step " << i;
        EXPECT_TRUE(bitmap == drawnHere[i]) << "step " << i << ": the same pixels as drawn here";
    }

    for (int i = 0; i < 40; ++i)
        RenderSvgToImageAhead(kLeftHalfRed, 1 + i, 1 + i, 0, kImageFormatPng);
    EXPECT_EQ(CountPicturesAskedAhead(), 32u) << "the oldest went";
    for (int side = 9; side <= 40; ++side)
        EXPECT_EQ(WeiTuDuiXiangLei::FromBytes(RenderSvgToImage(kLeftHalfRed, side, side, 0, kImageFormatPng)).GetWidth(), side);
    EXPECT_EQ(CountPicturesAskedAhead(), 0u);
}
} // namespace

#ifdef CF_SVG_RENDER_PROBE
// A window program whose start asks pictures ahead and ends at once (svg_render_probe): the
// renderer finishes the picture in hand before the application object goes, and draws none of the
// others afterwards, nor a picture asked for later, while the toolkit's font state is torn down.
// A few runs, since a picture drawn during that teardown may also crash the program.
TEST(SvgRenderEnd, AWindowProgramThatEndsAtOnceDrawsNothingAfterItsApplicationObject)
{
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(CF_SVG_RENDER_PROBE), {});
        ASSERT_TRUE(probe.waitForStarted(10000));
        if (!probe.waitForFinished(120000)) {
            probe.kill();
            probe.waitForFinished(10000);
            FAIL() << "the program did not end";
        }
        ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0);
        const std::string output = probe.readAllStandardOutput().toStdString();
        int asked = 0, drawn = -1, later = -1;
        ASSERT_EQ(std::sscanf(output.c_str(), "asked %d drawn %d later %d", &asked, &drawn, &later), 3) << output;
        ASSERT_GT(asked, 1);
        EXPECT_LE(drawn, 1) << "of " << asked << " pictures asked ahead, " << drawn
                            << " were drawn: those not in hand when the program ended were drawn after it";
        EXPECT_EQ(later, 0) << "a picture asked for after the application object had gone was drawn";
    }
}
#endif
