#pragma once
// Little-endian byte stream used by the generated stream form of every class.
// The reader never reads past its end: a short or broken stream turns it into the failed state,
// and every later read fails too.

#include "framework/core/byte_buffer.h"
#include "framework/core/text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

class ByteStreamWriter {
public:
    explicit ByteStreamWriter(ByteBuffer& target) : target(target) {}

    template <class T>
        requires std::is_arithmetic_v<T>
    void WriteValue(T value)
    {
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        if constexpr (std::endian::native == std::endian::big)
            std::reverse(bytes, bytes + sizeof(T));
        target.Append(bytes, sizeof(T));
    }
    void WriteBytes(const void* bytes, size_t count) { target.Append(bytes, count); }
    // A length-prefixed block: 32-bit count, then the bytes.
    void WriteBlock(const void* bytes, size_t count)
    {
        WriteValue<uint32_t>(static_cast<uint32_t>(count));
        WriteBytes(bytes, count);
    }
    // A text: 32-bit byte count, then the UTF-16LE units with a terminating zero unit; an empty
    // text is the count 0 alone.
    void WriteText(CWConstString text)
    {
        if (text.empty()) {
            WriteValue<uint32_t>(0);
            return;
        }
        ByteBuffer units = Utf16BytesFromText(text);
        units.push_back(0);
        units.push_back(0);
        WriteValue<uint32_t>(static_cast<uint32_t>(units.size()));
        WriteBytes(units.data(), units.size());
    }

private:
    ByteBuffer& target;
};

class ByteStreamReader {
public:
    ByteStreamReader(const void* bytes, size_t count) : bytes(static_cast<const uint8_t*>(bytes)), count(count) {}
    explicit ByteStreamReader(const ByteBuffer& buffer) : ByteStreamReader(buffer.data(), buffer.size()) {}

    template <class T>
        requires std::is_arithmetic_v<T>
    [[nodiscard]] bool ReadValue(T& value)
    {
        uint8_t raw[sizeof(T)];
        if (!ReadBytes(raw, sizeof(T)))
            return false;
        if constexpr (std::endian::native == std::endian::big)
            std::reverse(raw, raw + sizeof(T));
        std::memcpy(&value, raw, sizeof(T));
        return true;
    }
    [[nodiscard]] bool ReadBytes(void* out, size_t wanted)
    {
        if (failed || Remaining() < wanted)
            return Fail();
        if (wanted)
            std::memcpy(out, bytes + position, wanted);
        position += wanted;
        return true;
    }
    [[nodiscard]] bool ReadBlock(ByteBuffer& out)
    {
        uint32_t length = 0;
        if (!ReadValue(length) || Remaining() < length)
            return Fail();
        out.assign(bytes + position, bytes + position + length);
        position += length;
        return true;
    }
    // The text form of WriteText; an odd byte count or one the stream cannot hold is broken.
    // The text ends before its terminating zero unit.
    [[nodiscard]] bool ReadText(CWString& out)
    {
        uint32_t byteCount = 0;
        if (!ReadValue(byteCount) || byteCount % 2 != 0 || Remaining() < byteCount)
            return Fail();
        out = TextFromUtf16Bytes(bytes + position, byteCount);
        position += byteCount;
        if (!out.empty() && out.back() == u'\0')
            out.pop_back();
        return true;
    }
    // A count of elements that each take at least minimumSize bytes; a count the remaining
    // bytes cannot hold is a broken stream (and no huge allocation is attempted for it).
    [[nodiscard]] bool ReadCount(uint32_t& elements, size_t minimumSize)
    {
        if (!ReadValue(elements))
            return false;
        if (minimumSize && Remaining() / minimumSize < elements)
            return Fail();
        return true;
    }

    size_t Remaining() const { return count - position; }
    size_t Position() const { return position; }
    bool Failed() const { return failed; }
    // The stream's error mark: -3 once a read came up short, 0 otherwise.
    int ErrorCode() const { return failed ? -3 : 0; }
    bool AtEnd() const { return position == count; }
    // Marks the stream broken (a read that found fields which disagree); always false.
    bool Fail()
    {
        failed = true;
        return false;
    }
    // Objects nest inside objects: EnterNesting counts one level more and fails the stream past
    // maxDepth levels; each successful EnterNesting is paired with LeaveNesting.
    [[nodiscard]] bool EnterNesting(int maxDepth)
    {
        if (nesting >= maxDepth)
            return Fail();
        ++nesting;
        return true;
    }
    void LeaveNesting() { --nesting; }

private:
    const uint8_t* bytes;
    size_t count;
    size_t position = 0;
    bool failed = false;
    int nesting = 0;
};
