#pragma once
// JieGouJiChuLei: the base of the classes that wrap a fixed-size C structure (RECT,
// BITMAPINFOHEADER) so that it can be held, copied and compared like any other value.
//
// A structure's bytes live in StructureBytes<N>: inline, or in a block elsewhere that the object
// refers to (a structure inside a larger record). Equality compares the N bytes wherever they
// lie; copying always copies them into the target's own inline storage, so a copy never refers
// to the source's block. Structures have no stream form.

#include "framework/core/object_base.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <size_t N>
class StructureBytes {
public:
    StructureBytes() = default;
    StructureBytes(const StructureBytes& other) { std::memcpy(own.data(), other.Data(), N); }
    StructureBytes& operator=(const StructureBytes& other)
    {
        if (this != &other) {
            std::memmove(own.data(), other.Data(), N);
            outside = nullptr;
        }
        return *this;
    }

    // Uses the N bytes at block (which must outlive this object) in place of the inline storage.
    void ReferTo(void* block) { outside = static_cast<uint8_t*>(block); }
    // Takes the referred bytes into the inline storage and stops referring.
    void HoldInline()
    {
        if (outside) {
            std::memcpy(own.data(), outside, N);
            outside = nullptr;
        }
    }
    bool RefersOutside() const { return outside != nullptr; }

    uint8_t* Data() { return outside ? outside : own.data(); }
    const uint8_t* Data() const { return outside ? outside : own.data(); }
    static constexpr size_t Size() { return N; }

    // The bytes as a plain struct of the same size, and back.
    template <class T>
    T As() const
    {
        static_assert(sizeof(T) == N && std::is_trivially_copyable_v<T>);
        T value;
        std::memcpy(&value, Data(), N);
        return value;
    }
    template <class T>
    void Store(const T& value)
    {
        static_assert(sizeof(T) == N && std::is_trivially_copyable_v<T>);
        std::memcpy(Data(), &value, N);
    }

    bool operator==(const StructureBytes& other) const { return std::memcmp(Data(), other.Data(), N) == 0; }

private:
    std::array<uint8_t, N> own{};
    uint8_t* outside = nullptr;
};

template <size_t N>
struct CustomFieldTraits<StructureBytes<N>> {
    static constexpr bool enabled = true;
    static void Write(ByteStreamWriter&, const StructureBytes<N>&) {}
    static bool Read(ByteStreamReader&, StructureBytes<N>&) { return true; }
    static bool Equal(const StructureBytes<N>& a, const StructureBytes<N>& b) { return a == b; }
    static CWString Dump(const StructureBytes<N>& value)
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        CWString out;
        for (size_t i = 0; i < N; ++i) {
            if (i)
                out += u' ';
            out += char16_t(digits[value.Data()[i] >> 4]);
            out += char16_t(digits[value.Data()[i] & 15]);
        }
        return out;
    }
};

class JieGouJiChuLei : public Object<JieGouJiChuLei> {
public:
    static constexpr char kClassName[] = "JieGouJiChuLei";
};
extern template class Object<JieGouJiChuLei>;
