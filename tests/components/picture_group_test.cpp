// The picture group: sizes by index (growing, fixed sizes, out of range), sources kept for
// later renderings, picture files next to SVG sources, and copies.
#include "components/component_helpers.h"
#include "components/icon_cache.h"
#include "components/picture_group.h"
#include "framework/ui/bitmap.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace {
const ByteBuffer kSquare("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 10 10'>"
                         "<rect width='10' height='10' fill='#3366cc'/></svg>");

class PictureGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRenderedIconCacheForTests();
        LoadRenderedIconCache(folder.Path()); // keeps the test away from the program's own file
        CachedDpiScale = 1.0;
    }
    void TearDown() override
    {
        ResetRenderedIconCacheForTests();
        CachedDpiScale = 0.0;
    }
    TempFolder folder;
};

TEST_F(PictureGroupTest, SizesFollowTheIndexAndTheFixedSizes)
{
    ChengFengTuPianZu group;
    EXPECT_EQ(group.SetPicture(5, 0, kSquare, 16, 0, true), 5);
    EXPECT_EQ(group.SetPicture(2, 0, kSquare, 0, 0, true), -1);
    EXPECT_EQ(group.SetPicture(-1, 0, kSquare, 8, 8, true), -1);
    CachedDpiScale = 1.5;
    EXPECT_EQ(group.SetPicture(6, 0, kSquare, 0, 10, false), 6); // design 10 x 10 at 1.5
    ASSERT_EQ(group.GetPictureCount(), 7);

    struct Case {
        int index, width, height;
    };
    const Case cases[] = {{0, 0, 0}, {4, 0, 0}, {5, 16, 16}, {6, 15, 15}, {7, 0, 0}, {-1, 0, 0}, {1000, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(group.GetPictureWidth(c.index), c.width) << "index " << c.index;
        EXPECT_EQ(group.GetPictureHeight(c.index), c.height) << "index " << c.index;
    }
    EXPECT_EQ(group.largestWidth, 16);
    EXPECT_EQ(group.largestHeight, 16);
    EXPECT_EQ(group.pictureValues, ZhengShuShuZuLei(7, 0));

    group.fixedWidth = 20;
    group.UpdatePictureExtent();
    EXPECT_EQ(group.GetPictureWidth(0), 20);
    EXPECT_EQ(group.GetPictureWidth(7), 0); // still outside the group
    EXPECT_EQ(group.largestWidth, 20);
    EXPECT_EQ(group.largestHeight, 16);
}

TEST_F(PictureGroupTest, ASourceIsKeptForLaterRenderingsAndNeverWipedByACallWithoutOne)
{
    ChengFengTuPianZu group;
    ByteBuffer source = kSquare;
    EXPECT_EQ(group.SetPicture(0, 0, source, -1, 0, true), 0);
    EXPECT_TRUE(group.pictures[0].IsEmpty());
    EXPECT_EQ(group.sources[0], kSquare);

    // A call that brings no source keeps the stored one.
    ByteBuffer none;
    EXPECT_EQ(group.SetPicture(0, 0, none, -1, -1, true), 0);
    EXPECT_EQ(group.sources[0], kSquare);

    group.ResizePictures(12, 12, true);
    EXPECT_EQ(group.GetPictureWidth(0), 12);
    EXPECT_EQ(group.pictures[0].GetPixelArgb(6, 6), 0xFF3366CCu);
    EXPECT_EQ(group.largestHeight, 12);

    // Rendering again without a source uses the stored one; the caller's buffer receives it.
    ByteBuffer empty;
    EXPECT_EQ(group.SetPicture(0, 0, empty, 20, 20, true), 0);
    EXPECT_EQ(group.GetPictureWidth(0), 20);
    EXPECT_EQ(empty, kSquare);
    // An index that never had a source stays as it was.
    ByteBuffer nothing;
    EXPECT_EQ(group.SetPicture(3, 0, nothing, 20, 20, true), 3);
    EXPECT_TRUE(group.pictures[3].IsEmpty());
    EXPECT_TRUE(group.sources[3].empty());
}

TEST_F(PictureGroupTest, PictureFilesAreDecodedAtTheAskedSizeKeepingTransparency)
{
    // A 4 x 4 picture: opaque red on the left half, fully transparent on the right.
    WeiTuDuiXiangLei original = WeiTuDuiXiangLei::Filled(4, 4, 0x0000FF);
    for (int y = 0; y < 4; ++y)
        for (int x = 2; x < 4; ++x)
            original.SetPixelArgb(x, y, 0x00000000);
    ChengFengTuPianZu group;
    ASSERT_EQ(group.SetPicture(0, 0, original.ToPngBytes(), 8, 8, true), 0);
    const WeiTuDuiXiangLei& scaled = group.pictures[0];
    ASSERT_EQ(scaled.GetWidth(), 8);
    EXPECT_EQ(scaled.GetPixelArgb(1, 1), 0xFFFF0000u);
    EXPECT_EQ(scaled.GetPixelArgb(6, 6) >> 24, 0u);
    ASSERT_EQ(group.SetPicture(1, 0, original.ToPngBytes(), 2, 2, true), 1);
    EXPECT_EQ(group.pictures[1].GetPixelArgb(0, 0), 0xFFFF0000u);
    EXPECT_EQ(group.pictures[1].GetPixelArgb(1, 0) >> 24, 0u);
}

TEST_F(PictureGroupTest, ACopyHoldsEveryPictureValueAndSource)
{
    ChengFengTuPianZu group;
    group.SetPicture(1, 0, kSquare, 9, 9, true);
    group.fixedHeight = 4;
    ChengFengTuPianZu copy = group;
    EXPECT_TRUE(copy.EqualsObject(group));
    EXPECT_EQ(copy.GetPictureWidth(1), 9);
    EXPECT_EQ(copy.GetPictureHeight(1), 4);
    copy.SetPicture(1, 0, kSquare, 5, 5, true);
    EXPECT_FALSE(copy.EqualsObject(group));
    ChengFengTuPianZu assigned;
    ASSERT_TRUE(assigned.AssignObject(group));
    EXPECT_EQ(assigned.sources, group.sources);
}
} // namespace
