#pragma once
// Byte-level helpers of the tree/list box's item buffer and index lists: checked little-endian
// integer reads and writes, forward and backward pattern searches, and the marker-list layout
// (03 04, then per element an int32 followed by 03 04; element k at byte 6k + 2).

#include "framework/core/byte_buffer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the item buffer is read in place as little-endian");

namespace tree_bytes {

inline constexpr uint8_t kMarker[2] = {0x03, 0x04};
inline constexpr int32_t kMarkerEntryLength = 6;

// The int32 at offset; fallback when the four bytes do not lie wholly inside the buffer.
inline int32_t ReadInt32(const uint8_t* data, int64_t size, int64_t offset, int32_t fallback)
{
    if (offset < 0 || offset + 4 > size)
        return fallback;
    int32_t value;
    std::memcpy(&value, data + offset, 4);
    return value;
}
inline int32_t ReadInt32(const ByteBuffer& buffer, int64_t offset, int32_t fallback)
{
    return ReadInt32(buffer.data(), static_cast<int64_t>(buffer.size()), offset, fallback);
}

// Overwrites four bytes; false when they do not lie wholly inside the buffer.
inline bool WriteInt32(ByteBuffer& buffer, int64_t offset, int32_t value)
{
    if (offset < 0 || offset + 4 > static_cast<int64_t>(buffer.size()))
        return false;
    std::memcpy(buffer.data() + offset, &value, 4);
    return true;
}

inline void AppendInt32(ByteBuffer& buffer, int32_t value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    buffer.insert(buffer.end(), bytes, bytes + 4);
}

inline void AppendMarker(ByteBuffer& buffer) { buffer.insert(buffer.end(), kMarker, kMarker + 2); }

// One marker-list entry: 03 04 and the value (the closing 03 04 comes with the next entry).
inline void AppendMarkerEntry(ByteBuffer& buffer, int32_t value)
{
    AppendMarker(buffer);
    AppendInt32(buffer, value);
}

// First occurrence of the pattern starting at or after from and lying wholly inside; -1 if none.
inline int64_t FindForward(const uint8_t* data, int64_t size, const uint8_t* pattern, int64_t length, int64_t from)
{
    if (length <= 0 || from < 0)
        return -1;
    if (from >= size || size - from < length)
        return -1;
    const void* found = ::memmem(data + from, static_cast<size_t>(size - from), pattern, static_cast<size_t>(length));
    return found ? static_cast<const uint8_t*>(found) - data : -1;
}

// Last occurrence of the pattern starting at or before lastStart (and lying wholly inside); -1 if none.
inline int64_t FindBackward(const uint8_t* data, int64_t size, const uint8_t* pattern, int64_t length,
                            int64_t lastStart)
{
    if (length <= 0)
        return -1;
    int64_t candidate = std::min(lastStart, size - length);
    while (candidate >= 0) {
        const void* first = ::memrchr(data, pattern[0], static_cast<size_t>(candidate + 1));
        if (first == nullptr)
            return -1;
        candidate = static_cast<const uint8_t*>(first) - data;
        if (std::memcmp(data + candidate, pattern, static_cast<size_t>(length)) == 0)
            return candidate;
        --candidate;
    }
    return -1;
}

// Element k of a marker list (its int32 at 6k + 2), or fallback outside the list.
inline int32_t MarkerElement(const ByteBuffer& list, int64_t k, int32_t fallback)
{
    if (k < 0)
        return fallback;
    return ReadInt32(list, k * kMarkerEntryLength + 2, fallback);
}

// Number of elements of a well-formed marker list (6m + 2 bytes).
inline int64_t MarkerElementCount(const ByteBuffer& list)
{
    return list.size() < 2 ? 0 : static_cast<int64_t>(list.size() - 2) / kMarkerEntryLength;
}

} // namespace tree_bytes
