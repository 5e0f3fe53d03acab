/*
 * Turns picture sources into bitmaps for ChengFengTuPianZu. SVG text goes through DrawSvgIcon and
 * the rendered-icon cache, while picture-file bytes, recognised by their leading signatures, are
 * decoded and box-resampled to the requested size. SetPicture settles the source (the argument, a
 * resource, or the stored copy), records it in sources, renders it and resets its drawing mode.
 * ResizePictures replays SetPicture with an empty source for every slot, so each stored source is
 * rendered again, then recomputes the largest extents once. GrowTo grows pictures, pictureValues
 * and sources together, so one index addresses all three.
 */
#include "components/picture_group.h"

#include "components/component_helpers.h"
#include "components/icon_cache.h"
#include "framework/ui/resources.h"
#include "framework/ui/svg_render.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
bool StartsWith(const ByteBuffer& bytes, std::string_view magic)
{
    // The size test comes first, so memcmp never reads past a buffer shorter than the signature;
    // an empty buffer matches nothing.
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// Picture files are told by their first bytes; everything else is taken for SVG text.
bool IsPictureFile(const ByteBuffer& bytes)
{
    using namespace std::string_view_literals;
    // A string_view literal keeps its embedded zero bytes in its length, which a plain C string
    // would cut short at the first zero.
    for (const std::string_view magic : {"\x89PNG"sv, "BM"sv, "\0\0\1\0"sv, "\0\0\2\0"sv, "GIF8"sv, "\xFF\xD8\xFF"sv})
        if (StartsWith(bytes, magic))
            return true;
    return false;
}

// One target pixel: the average of the source pixels under its footprint (at least the nearest
// one), weighted by alpha so that transparent pixels lend no colour.
uint32_t AverageFootprint(const WeiTuDuiXiangLei& source, int x0, int x1, int y0, int y1)
{
    // Colour sums are premultiplied by each pixel's alpha; 64-bit sums leave room for large
    // footprints.
    uint64_t red = 0, green = 0, blue = 0, alpha = 0, count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t argb = source.GetPixelArgb(x, y);
            const uint32_t a = argb >> 24;
            red += ((argb >> 16) & 0xFF) * a;
            green += ((argb >> 8) & 0xFF) * a;
            blue += (argb & 0xFF) * a;
            alpha += a;
            ++count;
        }
    // A wholly transparent footprint gives 0 (transparent black), and this also keeps the
    // divisions below from dividing by zero.
    if (alpha == 0)
        return 0;
    // Colours are divided by the alpha sum, rounding to nearest, while the output alpha is the
    // plain mean over all count pixels. An opaque red pixel beside a transparent one gives red
    // 255*255/255 = 255 and alpha (255+1)/2 = 128, so an edge fades instead of darkening.
    const auto channel = [alpha](uint64_t sum) { return uint32_t((sum + alpha / 2) / alpha); };
    const uint32_t a = uint32_t((alpha + count / 2) / count);
    return a << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

// Target pixel (x, y) averages source columns [x*sw/w, (x+1)*sw/w) and the matching rows, each
// range widened to at least one pixel so that enlarging picks the nearest pixel; an equal size
// returns the source as it is.
WeiTuDuiXiangLei Resample(const WeiTuDuiXiangLei& source, int width, int height)
{
    const int sourceWidth = source.GetWidth(), sourceHeight = source.GetHeight();
    if (sourceWidth == width && sourceHeight == height)
        return source;
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    uint8_t* out = rgba.data();
    for (int y = 0; y < height; ++y) {
        // 64-bit products keep y*sourceHeight from overflowing. Shrinking 10 rows to 4 gives rows
        // [0,2), [2,5), [5,7), [7,10); enlarging 2 rows to 4 gives [0,1), [0,1), [1,2), [1,2).
        const int y0 = int(int64_t(y) * sourceHeight / height);
        const int y1 = std::max(y0 + 1, int(int64_t(y + 1) * sourceHeight / height));
        for (int x = 0; x < width; ++x, out += 4) {
            const int x0 = int(int64_t(x) * sourceWidth / width);
            const int x1 = std::max(x0 + 1, int(int64_t(x + 1) * sourceWidth / width));
            const uint32_t argb = AverageFootprint(source, x0, x1, y0, y1);
            // The ARGB value is taken apart into R, G, B, A byte order for FromRgba.
            out[0] = uint8_t(argb >> 16);
            out[1] = uint8_t(argb >> 8);
            out[2] = uint8_t(argb);
            out[3] = uint8_t(argb >> 24);
        }
    }
    return WeiTuDuiXiangLei::FromRgba(width, height, rgba.data());
}
} // namespace

WeiTuDuiXiangLei DecodePictureFileAtSize(const ByteBuffer& bytes, int32_t width, int32_t height)
{
    // Non-positive sizes and sources without a picture signature give an empty bitmap before any
    // decoding; this also keeps Resample from dividing by zero.
    if (width <= 0 || height <= 0 || !IsPictureFile(bytes))
        return {};
    const WeiTuDuiXiangLei decoded = WeiTuDuiXiangLei::FromBytes(bytes);
    if (decoded.IsEmpty())
        return {};
    return Resample(decoded, width, height);
}

void ChengFengTuPianZu::GrowTo(size_t count)
{
    if (pictures.size() >= count)
        return;
    pictures.resize(count);
    pictureValues.resize(count, 0);
    sources.resize(count);
}

int32_t ChengFengTuPianZu::SetPicture(int32_t index, int32_t resourceId, ByteBuffer& source, int32_t width,
                                      int32_t height, bool sizeInPixels, bool noUpdate)
{
    // A 0 width takes the height, and a 0 height takes the width: 0 x 24 renders 24 x 24 and 32 x
    // 0 renders 32 x 32.
    if ((width == 0 && height == 0) || index < 0)
        return -1;
    const int32_t w = width != 0 ? width : height;
    const int32_t h = height != 0 ? height : w;
    const auto slot = static_cast<size_t>(index);
    // The lists grow before any source is found, so even a call that changes nothing leaves them
    // long enough for index.
    GrowTo(slot + 1);
    if (source.empty() && resourceId != 0)
        source = LoadResourceBytes(resourceId);
    // A call that brings no source renders the stored one again; with none stored it changes
    // nothing (it must not wipe a source recorded earlier).
    if (source.empty())
        source = sources[slot];
    if (source.empty())
        return index;
    // The source is stored before the -1 check, which is what lets a -1 size only record it.
    sources[slot] = source;
    if (w == -1 || h == -1)
        return index;

    WeiTuDuiXiangLei picture;
    if (IsPictureFile(source)) {
        // Picture files are scaled here and bypass the cache; SVG passes the unscaled w and h with
        // sizeInPixels, and DrawSvgIcon applies the factor and caches the result.
        const double scale = sizeInPixels ? 1.0 : GetCachedDpiScale();
        picture = DecodePictureFileAtSize(source, int32_t(w * scale), int32_t(h * scale));
    } else {
        picture = WeiTuDuiXiangLei::FromBytes(DrawSvgIcon(0, source, w, h, kImageFormatPng, sizeInPixels, 0));
    }
    pictures[slot] = picture;
    // Rendering again resets this slot's drawing mode to 0.
    pictureValues[slot] = 0;
    if (!noUpdate)
        UpdatePictureExtent();
    return index;
}

int32_t ChengFengTuPianZu::SetPicture(int32_t index, int32_t resourceId, const ByteBuffer& source, int32_t width,
                                      int32_t height, bool sizeInPixels, bool noUpdate)
{
    // Works on a copy, because the other overload may write a loaded resource or the stored source
    // into its argument.
    ByteBuffer copy = source;
    return SetPicture(index, resourceId, copy, width, height, sizeInPixels, noUpdate);
}

void ChengFengTuPianZu::ResizePictures(int32_t width, int32_t height, bool sizeInPixels)
{
    for (size_t i = 0; i < sources.size(); ++i) {
        // An empty source makes SetPicture render the stored one again, and slots without one stay
        // as they are. noUpdate defers the extent to a single pass after the loop.
        ByteBuffer none;
        SetPicture(static_cast<int32_t>(i), 0, none, width, height, sizeInPixels, true);
    }
    UpdatePictureExtent();
}

int32_t ChengFengTuPianZu::GetPictureWidth(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= pictures.size())
        return 0;
    return fixedWidth != 0 ? fixedWidth : pictures[static_cast<size_t>(index)].GetWidth();
}

int32_t ChengFengTuPianZu::GetPictureHeight(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= pictures.size())
        return 0;
    return fixedHeight != 0 ? fixedHeight : pictures[static_cast<size_t>(index)].GetHeight();
}

void ChengFengTuPianZu::UpdatePictureExtent()
{
    // Reset first, so an empty group reports 0 x 0.
    largestWidth = 0;
    largestHeight = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        largestHeight = std::max(largestHeight, GetPictureHeight(static_cast<int32_t>(i)));
        largestWidth = std::max(largestWidth, GetPictureWidth(static_cast<int32_t>(i)));
    }
}

template class Object<ChengFengTuPianZu>;
