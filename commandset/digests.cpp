/*
 * Turns SHA-1 and MD5 digests of bytes into hex text and applies an RC4 keystream to data.
 * HashToHexText picks the algorithm by number and pads the digest to a requested length. The Sha1
 * and Md5 helpers give lowercase hex, while HashToHexText gives uppercase.
 */
#include "commandset/digests.h"

#include "framework/core/digest.h"

#include <array>
#include <utility>

namespace {
CWString HexText(const ByteBuffer& bytes, bool upperCase)
{
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    CWString out;
    out.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        out.push_back(static_cast<char16_t>(digits[byte >> 4]));
        out.push_back(static_cast<char16_t>(digits[byte & 15]));
    }
    return out;
}

// An algorithm number other than the two known ones gives no digest, and the caller then returns
// empty text.
std::optional<ByteBuffer> Digest(const void* bytes, size_t count, int32_t algorithm)
{
    switch (algorithm) {
    case kHashAlgorithmSha1:
        return Sha1Digest(bytes, count);
    case kHashAlgorithmMd5:
        return Md5Digest(bytes, count);
    default:
        return std::nullopt;
    }
}

class Rc4State {
public:
    // RC4 key schedule. With an empty key the state stays the identity permutation, so the
    // keystream depends on no key at all.
    explicit Rc4State(const ByteBuffer& key)
    {
        for (size_t i = 0; i < state.size(); ++i)
            state[i] = static_cast<uint8_t>(i);
        if (key.empty())
            return;
        uint8_t j = 0;
        for (size_t i = 0; i < state.size(); ++i) {
            j = static_cast<uint8_t>(j + state[i] + key[i % key.size()]);
            std::swap(state[i], state[j]);
        }
    }
    uint8_t NextKeyByte()
    {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + state[i]);
        std::swap(state[i], state[j]);
        return state[static_cast<uint8_t>(state[i] + state[j])];
    }

private:
    std::array<uint8_t, 256> state{};
    uint8_t i = 0;
    uint8_t j = 0;
};
} // namespace

// A digest longer than digestLength gives empty text, and a shorter one is padded with zero bytes.
// For example, a 20-byte SHA-1 with length 32 yields 64 hex digits, of which the last 24 are "0".
CWString HashToHexText(const ByteBuffer& data, int32_t algorithm, int32_t digestLength)
{
    std::optional<ByteBuffer> digest = Digest(data.data(), data.size(), algorithm);
    if (!digest || digestLength < 0 || digest->size() > static_cast<size_t>(digestLength))
        return {};
    digest->resize(static_cast<size_t>(digestLength), 0);
    return HexText(*digest, true);
}

CWString Sha1HexOfBytes(const void* bytes, size_t count) { return HexText(Sha1Digest(bytes, count), false); }
CWString Sha1HexOfBytes(const ByteBuffer& data) { return Sha1HexOfBytes(data.data(), data.size()); }
CWString Md5HexOfBytes(const ByteBuffer& data) { return HexText(Md5Digest(data), false); }

// XOR with the keystream is its own inverse, so the same call both encrypts and decrypts. Given
// key bytes are used in preference to the key text, which is otherwise converted through the
// system code page.
ByteBuffer Rc4Transform(const ByteBuffer& data, const CWString& keyText, const std::optional<ByteBuffer>& keyBytes)
{
    if (data.empty())
        return {};
    Rc4State cipher(keyBytes ? *keyBytes : SystemCodePageBytesFromText(keyText));
    ByteBuffer out(data.size());
    for (size_t k = 0; k < data.size(); ++k)
        out[k] = data[k] ^ cipher.NextKeyByte();
    return out;
}
