// A window program whose start asks SVG pictures ahead and ends at once, before any of them is
// taken. Once the run has returned (its application object gone) it asks for each of them and for
// a picture never asked before, and prints what came back:
//   asked <pictures asked ahead> drawn <of those, drawn> later <1 when the new picture was drawn>
#include "framework/ui/application.h"
#include "framework/ui/svg_render.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr int kPictures = 6;
constexpr int kSide = 900;

// Text laid out by the text libraries beneath the renderer, under a blur wide enough that each
// picture takes the renderer a while: the run ends long before they could all be drawn.
ByteBuffer SlowPicture(int index)
{
    return ByteBuffer("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 100 100'>"
                      "<filter id='b'><feGaussianBlur stdDeviation='6'/></filter>"
                      "<g filter='url(#b)'><rect width='100' height='100' fill='#3366cc'/>"
                      "<text x='4' y='40' font-size='18'>图片 "
                      + std::to_string(index) + " aA</text></g></svg>");
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<ByteBuffer> pictures;
    for (int i = 0; i < kPictures; ++i)
        pictures.push_back(SlowPicture(i));
    const int result = RunWindowProgram(
        argc, argv, u"SvgRenderProbe",
        [&] {
            for (const ByteBuffer& picture : pictures)
                RenderSvgToImageAhead(picture, kSide, kSide, 0, kImageFormatPng);
            return 0; // no main form: the run ends here
        },
        [] {});
    int drawn = 0;
    for (const ByteBuffer& picture : pictures)
        drawn += RenderSvgToImage(picture, kSide, kSide, 0, kImageFormatPng).empty() ? 0 : 1;
    const bool later = !RenderSvgToImage(SlowPicture(kPictures), 16, 16, 0, kImageFormatPng).empty();
    std::printf("asked %d drawn %d later %d\n", kPictures, drawn, later ? 1 : 0);
    return result;
}
