/*
 * Checks the digest helpers and the RC4 transform against fixed vectors. Sha1HexOfBytes and
 * Md5HexOfBytes give lower-case hex, while HashToHexText takes an algorithm id and an output size
 * and gives upper-case hex, or empty text when either is unusable. Rc4Transform is checked with a
 * byte key and with key text, and each cipher is fed back through the same key to get the plain
 * bytes again.
 */
#include "commandset/digests.h"
#include "tests/support/byte_helpers.h"

#include <gtest/gtest.h>

namespace {
// Reads two hex digits per byte; a trailing odd digit is skipped because the loop needs both
// characters, and a non-hex pair makes std::stoi throw.
ByteBuffer FromHex(std::string_view hex)
{
    ByteBuffer out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}
} // namespace

TEST(Digests, StandardVectorsInLowerCase)
{
    EXPECT_EQ(Sha1HexOfBytes(Bytes("")), u"da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1HexOfBytes(Bytes("abc")), u"a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Md5HexOfBytes(Bytes("")), u"d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5HexOfBytes(Bytes("abc")), u"900150983cd24fb0d6963f7d28e17f72");
}

TEST(Digests, HashToHexTextIsUpperCaseAndEmptyOnFailure)
{
    // The third argument is the output size: 20 bytes fits SHA-1 and 16 fits MD5, so 19 is one
    // byte short.
    EXPECT_EQ(HashToHexText(Bytes("abc"), kHashAlgorithmSha1, 20), u"A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(HashToHexText(Bytes("abc"), kHashAlgorithmMd5, 16), u"900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(HashToHexText(Bytes("abc"), 0x1234, 20), u"");           // unknown algorithm
    EXPECT_EQ(HashToHexText(Bytes("abc"), kHashAlgorithmSha1, 19), u""); // buffer too small
}

TEST(Rc4, PublishedVectors)
{
    struct Vector {
        ByteBuffer key;
        ByteBuffer plain;
        const char* cipherHex;
    };
    const Vector vectors[] = {
        // RFC 6229, first 16 keystream bytes for the 40-bit and 64-bit keys.
        {FromHex("0102030405"), ByteBuffer(16, 0), "b2396305f03dc027ccc3524a0a1118a8"},
        {FromHex("0102030405060708"), ByteBuffer(16, 0), "97ab8a1bf0afb96132f2f67258da15a8"},
        {Bytes("Key"), Bytes("Plaintext"), "bbf316e8d940af0ad3"},
        {Bytes("Wiki"), Bytes("pedia"), "1021bf0420"},
        {Bytes("Secret"), Bytes("Attack at dawn"), "4543cb48deea40ac797757fb1333"},
    };
    for (const auto& v : vectors) {
        // With a byte key the key text plays no part, so any text must still yield the vector.
        const ByteBuffer cipher = Rc4Transform(v.plain, u"ignored", v.key);
        EXPECT_EQ(cipher, FromHex(v.cipherHex)) << v.cipherHex;
        // RC4 XORs the same keystream again, so a second pass with the key restores the plain
        // bytes.
        EXPECT_EQ(Rc4Transform(cipher, u"ignored", v.key), v.plain);
    }
}

TEST(Rc4, KeyTextInTheSystemCodePageAndEmptyKey)
{
    // Key text is turned into bytes of the system code page, so ASCII "Key" must match the
    // byte-key vector above.
    EXPECT_EQ(Rc4Transform(Bytes("Plaintext"), u"Key"), FromHex("bbf316e8d940af0ad3"));
    // "密钥" is C3 DC D4 BF in code page 936.
    EXPECT_EQ(Rc4Transform(Bytes("abc"), u"密钥"), FromHex("5d84c8"));
    // Without a key the state stays 0..255 and still yields a keystream.
    EXPECT_EQ(Rc4Transform(ByteBuffer(4, 0), u""), FromHex("0205070d"));
    // Empty input gives empty output whatever the key.
    EXPECT_TRUE(Rc4Transform(ByteBuffer(), u"Key").empty());
}
