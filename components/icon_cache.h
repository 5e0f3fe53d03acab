#pragma once
// SVG pictures rendered at a pixel size, through the rendered-icon cache that lives in the file
// "chengfeng.svgs" beside the program. The file is a plain concatenation of records, all
// integers little-endian, no header:
//
//   offset  width  field
//   0       4      N: byte length of the image data (unsigned)
//   4       4      HashBuffer of the SVG source bytes   (bytes 4 to 19 are the record's key)
//   8       4      width in pixels (signed, after scaling)
//   12      4      height in pixels (signed)
//   16      4      format: 0 PNG, 1 BMP, 2 TGA
//   20      N      the image file bytes (N = 0: rendering failed)
//
// The cache is read once per process (on the first DrawSvgIcon), grows in memory by one record
// for every new (source, size, format) and is written back by the main window's close query when
// its hash changed (SaveRenderedIconCache). Main thread only.

#include "framework/core/byte_buffer.h"
#include "framework/core/colour.h"
#include "framework/core/text.h"

#include <cstdint>

inline constexpr char16_t kRenderedIconCacheFileName[] = u"chengfeng.svgs";
inline constexpr size_t kIconRecordHeaderSize = 20;

// The whole content of the cache file plus every record appended during this run. Read it;
// only the functions here change it.
extern ByteBuffer RenderedIconCache;
// The start-up globals know the same buffer by this name.
inline ByteBuffer& IconSetCache = RenderedIconCache;
// 0 until the cache file has been read.
extern int32_t RenderedIconCacheLoaded;
// HashBuffer of the cache as read from the file, or as last written back.
extern int32_t RenderedIconCacheHash;

// The picture rendered at width x height (times CachedDpiScale unless sizeInPixels) as image
// file bytes (format 0 PNG, 1 BMP, 2 TGA), on background (0 transparent, else an opaque colour).
// An empty svg is first filled with the program's resource resourceId (the caller keeps those
// bytes). Served from the cache when the key is there; otherwise rendered and recorded, a failed
// rendering too, so that it is not tried again. Empty when it cannot be rendered.
ByteBuffer DrawSvgIcon(int32_t resourceId, ByteBuffer& svg, int32_t width, int32_t height, int32_t format,
                       bool sizeInPixels, ColorRef background);
// Starts rendering, on the SVG renderer's thread, what DrawSvgIcon with the same arguments would
// render, unless the cache holds it; that DrawSvgIcon then takes the result.
void DrawSvgIconAhead(const ByteBuffer& svg, int32_t width, int32_t height, int32_t format, bool sizeInPixels, ColorRef background);
// DrawSvgIcon of the program's resource resourceId as PNG on a transparent background.
ByteBuffer RenderSvgIconBytes(int32_t resourceId, int32_t width, int32_t height, bool sizeInPixels);

// Reads folder + "chengfeng.svgs" into the cache (empty when missing) unless it was read
// already; DrawSvgIcon does this with the program's directory. Records are taken one by one; a
// truncated last record is dropped (the file is then rewritten whole at closing).
void LoadRenderedIconCache(CWConstString folder);
// The main window's close query: when the cache's hash differs from RenderedIconCacheHash and
// the cache is not empty, writes it as folder + "chengfeng.svgs" (atomically: a temporary file
// renamed over the old one) and records the new hash. The hash is recorded only once the file
// is written, so a failed write is tried again at the next close. False only when a needed
// write failed.
bool SaveRenderedIconCache(CWConstString folder);
// The same in the program's directory.
bool SaveRenderedIconCache();

// Forgets the cache and its file state (tests).
void ResetRenderedIconCacheForTests();
