#pragma once
// Texts are UTF-16 code units (CWString). Conversions between texts and bytes never stop at a
// NUL and never give up at a bad byte: an undecodable byte becomes U+FFFD and decoding goes on.

#include "framework/core/byte_buffer.h"

#include <cstdint>
#include <string>
#include <string_view>

using CWString = std::u16string;
using CWConstString = std::u16string_view;
using CU8String = std::string;

inline constexpr char16_t kReplacementCharacter = u'\uFFFD';

enum class ByteOrder { LittleEndian, BigEndian };

// UTF-8.
CWString TextFromUtf8(std::string_view bytes);
CU8String Utf8FromText(CWConstString text);
// True when every byte belongs to a well-formed sequence (no overlong forms, surrogates or values
// above U+10FFFF); the empty text is valid.
bool IsValidUtf8(std::string_view bytes);
// True when the bytes hold at least one non-ASCII UTF-8 sequence, every well-formed one of them is
// two bytes long (accented Latin, Greek, Cyrillic, ...; no CJK character, which takes three), and
// the bytes are also valid GBK. Such bytes read as GBK rather than UTF-8: "系统" in GBK is the
// well-formed UTF-8 "ϵͳ", and for Chinese text the GBK reading is the likely one.
bool ReadsBetterAsGbkThanUtf8(std::string_view bytes);
// True when bytes without a byte-order mark look like UTF-16 in the given order: an even count,
// and zero bytes where UTF-16 text holding ASCII has them (the high byte of characters up to
// U+00FF) for at least one character in eight, and more often there than in the low byte. A
// UTF-8 or GBK text with a stray NUL does not qualify.
bool LooksLikeUtf16(std::string_view bytes, ByteOrder order);

// UTF-16 bytes without byte-order mark handling; an odd last byte decodes as U+FFFD.
CWString TextFromUtf16Bytes(const void* bytes, size_t count, ByteOrder order = ByteOrder::LittleEndian);
inline CWString TextFromUtf16Bytes(const ByteBuffer& bytes, ByteOrder order = ByteOrder::LittleEndian)
{
    return TextFromUtf16Bytes(bytes.data(), bytes.size(), order);
}
ByteBuffer Utf16BytesFromText(CWConstString text, ByteOrder order = ByteOrder::LittleEndian);

// The system code page is 936 (GBK), the code page of the catalogue files.
CWString TextFromSystemCodePage(const void* bytes, size_t count);
inline CWString TextFromSystemCodePage(std::string_view bytes) { return TextFromSystemCodePage(bytes.data(), bytes.size()); }
inline CWString TextFromSystemCodePage(const ByteBuffer& bytes) { return TextFromSystemCodePage(bytes.data(), bytes.size()); }
ByteBuffer SystemCodePageBytesFromText(CWConstString text);

// Any charset by name (Windows names such as "gb2312" or "iso-8859-1" are mapped to what
// iconv calls the same table). False when the charset is unknown; bad bytes never fail.
[[nodiscard]] bool DecodeCharset(const void* bytes, size_t count, std::string_view charset, CWString& out);
// The same decoding straight into UTF-16LE bytes (no byte-order mark), for code that keeps text
// in buffers.
[[nodiscard]] bool DecodeCharsetToUtf16Bytes(const void* bytes, size_t count, std::string_view charset, ByteBuffer& out);
[[nodiscard]] bool EncodeCharset(CWConstString text, std::string_view charset, ByteBuffer& out);
// The iconv name for a charset name as it appears in pages and headers.
std::string IconvCharsetName(std::string_view charset);

// A code point (at most U+10FFFF, no surrogate) appended as one unit or a surrogate pair.
void AppendCodePoint(CWString& out, char32_t codePoint);

// ASCII-only case folding, as the texts of this program compare "without case".
char16_t AsciiLower(char16_t unit);
char16_t AsciiUpper(char16_t unit);
CWString AsciiLowerText(CWConstString text);
CWString AsciiUpperText(CWConstString text);
bool EqualsIgnoreAsciiCase(CWConstString a, CWConstString b);
// Position of needle in haystack from start, or -1.
int64_t FindText(CWConstString haystack, CWConstString needle, int64_t start = 0, bool ignoreCase = false);

// Literal ASCII/UTF-8 to text, for messages built from numbers and fixed strings.
inline CWString TextFromAscii(std::string_view ascii) { return TextFromUtf8(ascii); }
CWString TextFromInteger(int64_t value);
