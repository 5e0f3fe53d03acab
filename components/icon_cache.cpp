#include "components/icon_cache.h"

#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "components/component_helpers.h"
#include "framework/ui/resources.h"
#include "framework/ui/svg_render.h"

#include <array>
#include <cstring>
#include <map>

ByteBuffer RenderedIconCache;
int32_t RenderedIconCacheLoaded = 0;
int32_t RenderedIconCacheHash = 0;

namespace {
using IconKey = std::array<uint8_t, 16>;

struct RecordPlace {
    size_t dataStart = 0;
    uint32_t dataLength = 0;
};

// Where each key's first record lies in RenderedIconCache. Keys are looked up only at record
// starts, never at arbitrary byte positions (the image bytes of one record may happen to hold
// another record's key). Rebuilt when the buffer no longer has the size it was indexed at.
struct RecordIndex {
    std::map<IconKey, RecordPlace> places;
    size_t indexedSize = 0;
};
RecordIndex& Index()
{
    static RecordIndex index;
    return index;
}

uint32_t ReadLittleEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void WriteLittleEndian32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

IconKey MakeKey(int32_t svgHash, int32_t width, int32_t height, int32_t format)
{
    IconKey key{};
    WriteLittleEndian32(key.data(), static_cast<uint32_t>(svgHash));
    WriteLittleEndian32(key.data() + 4, static_cast<uint32_t>(width));
    WriteLittleEndian32(key.data() + 8, static_cast<uint32_t>(height));
    WriteLittleEndian32(key.data() + 12, static_cast<uint32_t>(format));
    return key;
}

// Walks the records of the buffer from position `from`; returns where the whole records end.
size_t IndexRecords(const ByteBuffer& cache, size_t from, std::map<IconKey, RecordPlace>& places)
{
    size_t at = from;
    while (cache.size() - at >= kIconRecordHeaderSize) {
        const uint32_t length = ReadLittleEndian32(cache.data() + at);
        if (cache.size() - at - kIconRecordHeaderSize < length)
            break;
        IconKey key;
        std::memcpy(key.data(), cache.data() + at + 4, key.size());
        places.try_emplace(key, RecordPlace{at + kIconRecordHeaderSize, length});
        at += kIconRecordHeaderSize + length;
    }
    return at;
}

void EnsureIndexed()
{
    RecordIndex& index = Index();
    if (index.indexedSize == RenderedIconCache.size())
        return;
    index.places.clear();
    index.indexedSize = IndexRecords(RenderedIconCache, 0, index.places);
    // Bytes after the last whole record belong to no record; dropping them keeps appended
    // records readable.
    RenderedIconCache.resize(index.indexedSize);
}

void AppendRecord(const IconKey& key, const ByteBuffer& image)
{
    EnsureIndexed();
    uint8_t header[kIconRecordHeaderSize];
    WriteLittleEndian32(header, static_cast<uint32_t>(image.size()));
    std::memcpy(header + 4, key.data(), key.size());
    RenderedIconCache.Append(header, sizeof(header));
    RenderedIconCache.Append(image);
    RecordIndex& index = Index();
    index.places.try_emplace(key, RecordPlace{index.indexedSize + kIconRecordHeaderSize, uint32_t(image.size())});
    index.indexedSize = RenderedIconCache.size();
}

CWString CacheFilePath(CWConstString folder) { return CWString(folder) + u"\\" + kRenderedIconCacheFileName; }
} // namespace

void LoadRenderedIconCache(CWConstString folder)
{
    if (RenderedIconCacheLoaded != 0)
        return;
    RenderedIconCacheLoaded = 1;
    RenderedIconCache = ReadFileToBuffer(CacheFilePath(folder));
    // The hash of the file as it is: when a truncated record is dropped below, the cache no
    // longer matches it and the repaired file is written back at closing.
    RenderedIconCacheHash = HashBuffer(RenderedIconCache);
    Index() = RecordIndex{};
    Index().indexedSize = RenderedIconCache.size() + 1; // forces the walk
    EnsureIndexed();
}

namespace {
// The pixel size and cache key of a DrawSvgIcon request (svg filled in already); true when the
// cache holds it, its place then in found.
bool FindCachedIcon(const ByteBuffer& svg, int32_t& width, int32_t& height, int32_t format, bool sizeInPixels,
                    IconKey& key, RecordPlace*& found)
{
    LoadRenderedIconCache(GetProgramDirectory());
    const double scale = GetCachedDpiScale();
    if (!sizeInPixels) {
        width = static_cast<int32_t>(width * scale);
        height = static_cast<int32_t>(height * scale);
    }
    key = MakeKey(HashBuffer(svg), width, height, format);
    EnsureIndexed();
    const auto place = Index().places.find(key);
    found = place == Index().places.end() ? nullptr : &place->second;
    return found != nullptr;
}
} // namespace

ByteBuffer DrawSvgIcon(int32_t resourceId, ByteBuffer& svg, int32_t width, int32_t height, int32_t format,
                       bool sizeInPixels, ColorRef background)
{
    if (svg.empty() && resourceId != 0)
        svg = LoadResourceBytes(resourceId);
    IconKey key;
    RecordPlace* found = nullptr;
    if (FindCachedIcon(svg, width, height, format, sizeInPixels, key, found)) {
        const auto first = RenderedIconCache.begin() + static_cast<ptrdiff_t>(found->dataStart);
        return ByteBuffer(first, first + found->dataLength);
    }
    ByteBuffer image = RenderSvgToImage(svg, width, height, background, format);
    AppendRecord(key, image);
    return image;
}

void DrawSvgIconAhead(const ByteBuffer& svg, int32_t width, int32_t height, int32_t format, bool sizeInPixels, ColorRef background)
{
    IconKey key;
    RecordPlace* found = nullptr;
    if (!svg.empty() && !FindCachedIcon(svg, width, height, format, sizeInPixels, key, found))
        RenderSvgToImageAhead(svg, width, height, background, format);
}

ByteBuffer RenderSvgIconBytes(int32_t resourceId, int32_t width, int32_t height, bool sizeInPixels)
{
    ByteBuffer source;
    return DrawSvgIcon(resourceId, source, width, height, kImageFormatPng, sizeInPixels, 0);
}

bool SaveRenderedIconCache(CWConstString folder)
{
    const int32_t hash = HashBuffer(RenderedIconCache);
    if (hash == RenderedIconCacheHash)
        return true;
    if (RenderedIconCache.empty()) {
        RenderedIconCacheHash = hash;
        return true;
    }
    if (!WriteWholeFile(CacheFilePath(folder), RenderedIconCache))
        return false;
    RenderedIconCacheHash = hash;
    return true;
}

bool SaveRenderedIconCache() { return SaveRenderedIconCache(GetProgramDirectory()); }

void ResetRenderedIconCacheForTests()
{
    RenderedIconCache.clear();
    RenderedIconCache.shrink_to_fit();
    RenderedIconCacheLoaded = 0;
    RenderedIconCacheHash = 0;
    Index() = RecordIndex{};
}
