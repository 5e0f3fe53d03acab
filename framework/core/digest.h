#pragma once
// Standard digests of byte blocks.

#include "framework/core/byte_buffer.h"

#include <string>

ByteBuffer Sha1Digest(const void* bytes, size_t count);
ByteBuffer Md5Digest(const void* bytes, size_t count);
inline ByteBuffer Sha1Digest(const ByteBuffer& bytes) { return Sha1Digest(bytes.data(), bytes.size()); }
inline ByteBuffer Md5Digest(const ByteBuffer& bytes) { return Md5Digest(bytes.data(), bytes.size()); }
// Lower-case hexadecimal digits of bytes.
std::string HexLower(const ByteBuffer& bytes);
