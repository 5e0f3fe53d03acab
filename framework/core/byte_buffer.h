#pragma once
// Growable block of raw bytes: downloaded bodies, archives, images and encoded text travel in it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class ByteBuffer : public std::vector<uint8_t> {
public:
    using std::vector<uint8_t>::vector;
    ByteBuffer() = default;
    explicit ByteBuffer(std::string_view bytes) : std::vector<uint8_t>(bytes.begin(), bytes.end()) {}
    ByteBuffer(const void* bytes, size_t count)
        : std::vector<uint8_t>(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count) {}

    void Append(const void* bytes, size_t count)
    {
        if (count == 0)
            return;
        // Grow geometrically so that bodies gathered piece by piece cost linear time.
        if (size() + count > capacity())
            reserve(std::max(size() + count, capacity() * 2));
        const auto* first = static_cast<const uint8_t*>(bytes);
        insert(end(), first, first + count);
    }
    void Append(std::string_view bytes) { Append(bytes.data(), bytes.size()); }
    void Append(const ByteBuffer& bytes) { Append(bytes.data(), bytes.size()); }

    std::string_view View() const { return {reinterpret_cast<const char*>(data()), size()}; }
    std::string ToStdString() const { return std::string(View()); }
};
