// The rendered-icon cache: its byte format, hits that render nothing, failures recorded once,
// files cut short or holding keys inside image bytes, and the write-back at closing.
#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "components/component_helpers.h"
#include "components/icon_cache.h"
#include "framework/ui/bitmap.h"
#include "framework/ui/svg_render.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
ByteBuffer Svg(const std::string& fill)
{
    return ByteBuffer("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 10 10'>"
                      "<rect width='10' height='10' fill='" + fill + "'/></svg>");
}

void PutWord(ByteBuffer& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

ByteBuffer KeyBytes(const ByteBuffer& svg, int32_t width, int32_t height, int32_t format)
{
    ByteBuffer key;
    PutWord(key, uint32_t(HashBuffer(svg)));
    PutWord(key, uint32_t(width));
    PutWord(key, uint32_t(height));
    PutWord(key, uint32_t(format));
    return key;
}

ByteBuffer Record(const ByteBuffer& key, const ByteBuffer& image)
{
    ByteBuffer record;
    PutWord(record, uint32_t(image.size()));
    record.Append(key);
    record.Append(image);
    return record;
}

class IconCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRenderedIconCacheForTests();
        CachedDpiScale = 1.0;
    }
    void TearDown() override
    {
        ResetRenderedIconCacheForTests();
        CachedDpiScale = 0.0;
    }
    void WriteCacheFile(const ByteBuffer& content) { ASSERT_TRUE(WriteWholeFile(CacheFile(), content)); }
    CWString CacheFile() const { return folder.Join(kRenderedIconCacheFileName); }
    void Load() { LoadRenderedIconCache(folder.Path()); }

    TempProgramFolder folder;
};

TEST_F(IconCacheTest, ARenderingIsAppendedAsOneRecordInTheFileFormat)
{
    Load();
    ByteBuffer svg = Svg("#ff0000");
    const ByteBuffer image = DrawSvgIcon(0, svg, 16, 12, kImageFormatPng, true, 0);
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(WeiTuDuiXiangLei::FromBytes(image).GetWidth(), 16);
    EXPECT_EQ(RenderedIconCache, Record(KeyBytes(svg, 16, 12, kImageFormatPng), image));

    // Same source, size and format: served from the cache, nothing appended.
    EXPECT_EQ(DrawSvgIcon(0, svg, 16, 12, kImageFormatPng, true, 0), image);
    EXPECT_EQ(RenderedIconCache.size(), kIconRecordHeaderSize + image.size());
    // Another format is another record.
    EXPECT_FALSE(DrawSvgIcon(0, svg, 16, 12, kImageFormatBmp, true, 0).empty());
    EXPECT_GT(RenderedIconCache.size(), 2 * kIconRecordHeaderSize + image.size());
}

TEST_F(IconCacheTest, AHitRendersNothingAndDesignSizesAreKeyedScaled)
{
    CachedDpiScale = 1.25;
    const ByteBuffer svg = Svg("#00ff00");
    const ByteBuffer stored("stored bytes, not a picture");
    WriteCacheFile(Record(KeyBytes(svg, 35, 35, kImageFormatPng), stored));
    Load();
    ByteBuffer source = svg;
    // 28 x 28 design pixels at 1.25 are keyed at 35 x 35: the stored bytes come back untouched.
    EXPECT_EQ(DrawSvgIcon(0, source, 28, 28, kImageFormatPng, false, 0), stored);
    EXPECT_EQ(RenderedIconCache.size(), kIconRecordHeaderSize + stored.size());
    EXPECT_EQ(RenderedIconCacheHash, HashBuffer(RenderedIconCache));
}

TEST_F(IconCacheTest, AFailedRenderingIsRecordedOnceWithNoImageBytes)
{
    Load();
    ByteBuffer broken("this is not an svg");
    EXPECT_TRUE(DrawSvgIcon(0, broken, 24, 24, kImageFormatPng, true, 0).empty());
    EXPECT_EQ(RenderedIconCache, Record(KeyBytes(broken, 24, 24, kImageFormatPng), {}));
    EXPECT_TRUE(DrawSvgIcon(0, broken, 24, 24, kImageFormatPng, true, 0).empty());
    EXPECT_EQ(RenderedIconCache.size(), kIconRecordHeaderSize);
    // A missing resource leaves the source empty and renders nothing either.
    EXPECT_TRUE(RenderSvgIconBytes(987654, 16, 16, true).empty());
}

TEST_F(IconCacheTest, ATruncatedLastRecordIsDroppedAndTheFileRepairedAtClosing)
{
    const ByteBuffer first = Svg("#0000ff");
    const ByteBuffer second = Svg("#ffff00");
    const ByteBuffer whole = Record(KeyBytes(first, 8, 8, kImageFormatPng), ByteBuffer("first image"));
    ByteBuffer file = whole;
    const ByteBuffer cut = Record(KeyBytes(second, 8, 8, kImageFormatPng), ByteBuffer("second image"));
    file.insert(file.end(), cut.begin(), cut.begin() + 25); // the header and 5 of 12 image bytes
    WriteCacheFile(file);
    Load();
    EXPECT_EQ(RenderedIconCache, whole);
    EXPECT_EQ(RenderedIconCacheHash, HashBuffer(file));

    ByteBuffer source = first;
    EXPECT_EQ(DrawSvgIcon(0, source, 8, 8, kImageFormatPng, true, 0), ByteBuffer("first image"));
    // The cut record is rendered afresh and appended after the whole one.
    source = second;
    const ByteBuffer rendered = DrawSvgIcon(0, source, 8, 8, kImageFormatPng, true, 0);
    EXPECT_EQ(WeiTuDuiXiangLei::FromBytes(rendered).GetWidth(), 8);

    EXPECT_TRUE(SaveRenderedIconCache(folder.Path()));
    ByteBuffer expected = whole;
    expected.Append(Record(KeyBytes(second, 8, 8, kImageFormatPng), rendered));
    EXPECT_EQ(ReadFileToBuffer(CacheFile()), expected);
}

TEST_F(IconCacheTest, KeysAreComparedOnlyAtRecordStarts)
{
    const ByteBuffer svg = Svg("#123456");
    const ByteBuffer key = KeyBytes(svg, 10, 10, kImageFormatPng);
    // A record whose image bytes happen to hold the key of another picture.
    ByteBuffer payload("xx");
    payload.Append(key);
    payload.Append("yy");
    WriteCacheFile(Record(KeyBytes(Svg("#000000"), 4, 4, kImageFormatPng), payload));
    Load();
    ByteBuffer source = svg;
    const ByteBuffer image = DrawSvgIcon(0, source, 10, 10, kImageFormatPng, true, 0);
    const WeiTuDuiXiangLei bitmap = WeiTuDuiXiangLei::FromBytes(image);
    ASSERT_EQ(bitmap.GetWidth(), 10);
    EXPECT_EQ(bitmap.GetPixelArgb(5, 5), 0xFF123456u);
    EXPECT_EQ(RenderedIconCache.size(), 2 * kIconRecordHeaderSize + payload.size() + image.size());
}

TEST_F(IconCacheTest, ClosingWritesTheCacheOnlyWhenItChanged)
{
    Load();
    // Nothing drawn: nothing written.
    EXPECT_TRUE(SaveRenderedIconCache(folder.Path()));
    EXPECT_FALSE(PathExists(CacheFile()));

    ByteBuffer svg = Svg("#abcdef");
    ASSERT_FALSE(DrawSvgIcon(0, svg, 6, 6, kImageFormatPng, true, 0).empty());
    // A folder that cannot be made (a file stands in its way): the write fails and the hash is
    // not taken, so the next close tries again.
    const CWString blocked = folder.Join(u"blocker");
    ASSERT_TRUE(WriteWholeFile(blocked, ByteBuffer("x")));
    EXPECT_FALSE(SaveRenderedIconCache(blocked + u"/sub"));
    EXPECT_NE(RenderedIconCacheHash, HashBuffer(RenderedIconCache));

    EXPECT_TRUE(SaveRenderedIconCache(folder.Path()));
    EXPECT_EQ(ReadFileToBuffer(CacheFile()), RenderedIconCache);
    EXPECT_EQ(RenderedIconCacheHash, HashBuffer(RenderedIconCache));
    // Unchanged since: the file is left alone.
    ASSERT_TRUE(WriteWholeFile(CacheFile(), ByteBuffer("changed on disk")));
    EXPECT_TRUE(SaveRenderedIconCache(folder.Path()));
    EXPECT_EQ(ReadFileToBuffer(CacheFile()), ByteBuffer("changed on disk"));
}

TEST_F(IconCacheTest, TheFileIsReadOncePerProcess)
{
    WriteCacheFile(Record(KeyBytes(Svg("#111111"), 2, 2, kImageFormatPng), ByteBuffer("one")));
    Load();
    const ByteBuffer loaded = RenderedIconCache;
    WriteCacheFile(ByteBuffer("replaced later"));
    Load();
    ByteBuffer svg = Svg("#111111");
    EXPECT_EQ(DrawSvgIcon(0, svg, 2, 2, kImageFormatPng, true, 0), ByteBuffer("one"));
    EXPECT_EQ(RenderedIconCache, loaded);
    EXPECT_EQ(RenderedIconCacheLoaded, 1);
}
} // namespace
