#pragma once
// Standard digests of byte blocks.

#include "framework/core/byte_buffer.h"

#include <memory>
#include <string>

class QCryptographicHash;

ByteBuffer Sha1Digest(const void* bytes, size_t count);
ByteBuffer Md5Digest(const void* bytes, size_t count);
inline ByteBuffer Sha1Digest(const ByteBuffer& bytes) { return Sha1Digest(bytes.data(), bytes.size()); }
inline ByteBuffer Md5Digest(const ByteBuffer& bytes) { return Md5Digest(bytes.data(), bytes.size()); }
// Lower-case hexadecimal digits of bytes.
std::string HexLower(const ByteBuffer& bytes);

// SHA-1 of bytes that come in pieces: the digest of everything added so far can be read at any
// time, and more bytes added after it. Moves, never copies; one thread at a time.
class Sha1Stream {
public:
    Sha1Stream();
    ~Sha1Stream();
    Sha1Stream(Sha1Stream&&) noexcept;
    Sha1Stream& operator=(Sha1Stream&&) noexcept;

    void Add(const void* bytes, size_t count);
    ByteBuffer Digest() const;

private:
    std::unique_ptr<QCryptographicHash> hash;
};
