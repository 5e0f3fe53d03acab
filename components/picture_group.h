#pragma once
// ChengFengTuPianZu: a list of small pictures addressed by index, each rendered from its source
// (SVG bytes or picture-file bytes, or the program's resource of a number) at a common size, and
// kept with that source so that the whole list can be rendered again at another size. No window;
// main thread only.

#include "framework/ui/bitmap.h"
#include "framework/core/containers.h"
#include "framework/core/object_base.h"

#include <cstdint>

class ChengFengTuPianZu : public Object<ChengFengTuPianZu> {
public:
    static constexpr char kClassName[] = "ChengFengTuPianZu";

    int32_t largestWidth = 0;  // widest picture (or the fixed width), kept by UpdatePictureExtent
    int32_t largestHeight = 0; // highest picture (or the fixed height)
    ObjectArray<WeiTuDuiXiangLei> pictures;
    ZhengShuShuZuLei pictureValues; // the drawing mode of each picture, 0 once it is set
    int32_t fixedWidth = 0;         // nonzero: the width reported for every picture
    int32_t fixedHeight = 0;
    ObjectArray<ByteBuffer> sources; // the source bytes of each picture

    // Sets picture index (growing the three lists to hold it) and returns index; -1 when width and
    // height are both 0 or index is negative. A width or height of 0 takes the other one. The
    // source comes from `source`, else from the resource resourceId (loaded into `source`), else
    // the stored one stays. A width or height of -1 only records the source (ResizePictures
    // renders it later); otherwise the picture is rendered at width x height, times the scale
    // factor unless sizeInPixels. noUpdate leaves the largest sizes for a later
    // UpdatePictureExtent.
    int32_t SetPicture(int32_t index, int32_t resourceId, ByteBuffer& source, int32_t width, int32_t height,
                       bool sizeInPixels, bool noUpdate = false);
    int32_t SetPicture(int32_t index, int32_t resourceId, const ByteBuffer& source, int32_t width, int32_t height,
                       bool sizeInPixels, bool noUpdate = false);
    // Renders every picture that has a source again at the new size.
    void ResizePictures(int32_t width, int32_t height, bool sizeInPixels);
    // The fixed size when set, else the picture's own; 0 for an index outside the group.
    int32_t GetPictureWidth(int32_t index) const;
    int32_t GetPictureHeight(int32_t index) const;
    int32_t GetPictureCount() const { return static_cast<int32_t>(pictures.size()); }
    // Recomputes largestWidth and largestHeight.
    void UpdatePictureExtent();

    static constexpr auto Fields()
    {
        using C = ChengFengTuPianZu;
        return std::tuple{CF_FIELD(C, largestWidth), CF_FIELD(C, largestHeight), CF_FIELD(C, pictures),
                          CF_FIELD(C, pictureValues), CF_FIELD(C, fixedWidth), CF_FIELD(C, fixedHeight),
                          CF_FIELD(C, sources)};
    }

private:
    void GrowTo(size_t count);
};
extern template class Object<ChengFengTuPianZu>;

// A picture-file source (PNG, BMP, ICO, GIF, JPEG) decoded and resampled to width x height; an
// SVG source is not a picture file and gives an empty bitmap.
WeiTuDuiXiangLei DecodePictureFileAtSize(const ByteBuffer& bytes, int32_t width, int32_t height);
