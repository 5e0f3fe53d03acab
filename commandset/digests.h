#pragma once
// SHA-1 and MD5 of byte blocks as hexadecimal text, and the RC4 stream cipher. Stateless; any thread.

#include "framework/core/byte_buffer.h"
#include "framework/core/text.h"

#include <cstdint>
#include <optional>

// Hash algorithm ids as the Windows cryptographic provider numbers them.
inline constexpr int32_t kHashAlgorithmMd5 = 0x8003;
inline constexpr int32_t kHashAlgorithmSha1 = 0x8004;

// The digest of data as upper-case hexadecimal digits; empty for an unknown algorithm or a
// digest longer than digestLength bytes. A longer digestLength pads with zero bytes, as the
// provider fills a larger buffer.
CWString HashToHexText(const ByteBuffer& data, int32_t algorithm, int32_t digestLength);
// 40 lower-case hexadecimal digits.
CWString Sha1HexOfBytes(const ByteBuffer& data);
CWString Sha1HexOfBytes(const void* bytes, size_t count);
// 32 lower-case hexadecimal digits.
CWString Md5HexOfBytes(const ByteBuffer& data);

// RC4 over data (enciphers and deciphers alike). The key is keyBytes when given, else keyText
// in the system code page. An empty key skips the key schedule: the keystream then comes from
// the state 0..255 as it stands.
ByteBuffer Rc4Transform(const ByteBuffer& data, const CWString& keyText,
                        const std::optional<ByteBuffer>& keyBytes = std::nullopt);
