/*
 * Computes SHA-1 and MD5 digests through QCryptographicHash and writes bytes as lower-case hex.
 * Sha1Stream keeps one hash object that Add feeds; a moved-from stream holds none, so Add builds a
 * fresh one and Digest gives the SHA-1 of no bytes.
 */
#include "framework/core/digest.h"

#include <QByteArrayView>
#include <QCryptographicHash>

namespace {
ByteBuffer Digest(const void* bytes, size_t count, QCryptographicHash::Algorithm algorithm)
{
    const QByteArray result =
        QCryptographicHash::hash(QByteArrayView(static_cast<const char*>(bytes), static_cast<qsizetype>(count)), algorithm);
    // Copies Qt's result bytes into a ByteBuffer: 20 bytes for SHA-1, 16 for MD5.
    return ByteBuffer(result.constData(), static_cast<size_t>(result.size()));
}
} // namespace

ByteBuffer Sha1Digest(const void* bytes, size_t count) { return Digest(bytes, count, QCryptographicHash::Sha1); }
ByteBuffer Md5Digest(const void* bytes, size_t count) { return Digest(bytes, count, QCryptographicHash::Md5); }

Sha1Stream::Sha1Stream() : hash(std::make_unique<QCryptographicHash>(QCryptographicHash::Sha1)) {}
Sha1Stream::~Sha1Stream() = default;
Sha1Stream::Sha1Stream(Sha1Stream&&) noexcept = default;
Sha1Stream& Sha1Stream::operator=(Sha1Stream&&) noexcept = default;

void Sha1Stream::Add(const void* bytes, size_t count)
{
    if (!hash)
        hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha1);
    hash->addData(QByteArrayView(static_cast<const char*>(bytes), static_cast<qsizetype>(count)));
}

ByteBuffer Sha1Stream::Digest() const
{
    // The result is worked out on a copy of the state, so adding goes on after it.
    if (!hash)
        return Sha1Digest(nullptr, 0);
    const QByteArray result = hash->result();
    return ByteBuffer(result.constData(), static_cast<size_t>(result.size()));
}

std::string HexLower(const ByteBuffer& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        // High nibble first, so byte 0x3A becomes "3a".
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}
