#pragma once
// Text and byte helpers of the command set: replacing and extracting substrings, trimming,
// joining, percent-escape decoding, byte ranges, the 31-bit and 64-bit byte hashes, two
// parallel-array sorts, the height estimate of wrapped text, and the texts of byte sizes,
// durations and truth values. Stateless (JoinTexts seeds the random generator on first use);
// they run on the calling thread and change no argument unless they say so.

#include "commandset/position_record.h"
#include "framework/core/byte_buffer.h"
#include "framework/core/containers.h"
#include "framework/core/text.h"

#include <cstdint>
#include <vector>

using XiaoShuShuZuLei = std::vector<double>;

// A copy of text in which, from start (negative counts as 0), up to count occurrences of search
// are replaced (all when count is negative); replacements are not scanned again.
CWString ReplaceSubstring(CWConstString text, CWConstString search, CWConstString replacement, int32_t start = 0,
                          int32_t count = -1, bool ignoreCase = false);

// The text between left and right (both found ignoring ASCII case), searching left from position
// (0 or less: from the beginning; an empty left marker starts right there). Found: the left
// marker's position is appended to starts (when given), position moves past the right marker.
// A missing marker sets position to -2 and gives an empty text. Walk a text by calling again
// until position reads -2.
CWString ExtractBetween(CWConstString text, CWConstString left, CWConstString right, int32_t& position,
                        ZhengShuShuZuLei* starts = nullptr);
// The same from the beginning of the text.
CWString ExtractBetween(CWConstString text, CWConstString left, CWConstString right);

// In place: removes characters up to U+0020, U+00A0 and U+3000 from both ends.
void TrimText(CWString& text);
// In place: removes the first two characters when the prefix is empty or equals them as a whole.
void RemoveTwoCharPrefix(CWString& text, CWConstString prefix);

// Joins the elements (their base names with baseNames), each wrapped in prefix and suffix. With
// betweenAll the separator goes between every two elements; without it only between non-empty
// ones. When choices are given, a separator is drawn from them at random for every element and
// stored in separator.
CWString JoinTexts(const WenBenShuZuLei& elements, CWString& separator, bool betweenAll, bool baseNames,
                   const WenBenShuZuLei& choices = {}, CWConstString prefix = {}, CWConstString suffix = {});
CWString JoinTexts(const WenBenShuZuLei& elements, CWConstString separator, bool betweenAll, bool baseNames = false);
inline CWString PickRandomLine(const WenBenShuZuLei& elements, CWString& separator, bool betweenAll, bool baseNames,
                               const WenBenShuZuLei& choices = {}, CWConstString prefix = {}, CWConstString suffix = {})
{
    return JoinTexts(elements, separator, betweenAll, baseNames, choices, prefix, suffix);
}

// In place: "%" and two hexadecimal digits become that byte, runs of such bytes are read as UTF-8;
// characters already present (surrogate pairs included) stay as they are; "+" is not changed.
void DecodePercentEscapes(CWString& text);

// The one-character text U+001E that stands for "\r\n" in a text stored in one ini value.
CWString MakeLineBreakMarker();
// A copy of text with every line break ("\r\n", a lone "\r", a lone "\n") turned into U+001E, so
// that it fits on one line of a settings file.
CWString MarkLineBreaks(CWConstString text);

// Up to count bytes from start; empty for a start outside the buffer or a negative count.
ByteBuffer CopyByteRange(const ByteBuffer& buffer, int64_t start, int64_t count);
// The last position at which sequence lies wholly before position (ends at or before it); -1 when none.
int64_t FindBytesBackward(const ByteBuffer& buffer, const ByteBuffer& sequence, int64_t position);
ByteBuffer MakeEmptyByteBuffer();

// The 31-bit hash of a byte block (blob hashes, the rendered-icon cache): g = count; g = g * 5 +
// each little-endian 32-bit word, then g = g * 5 + each remaining byte (mod 2^32); g & 0x7FFFFFFF.
int32_t HashBuffer(const void* bytes, size_t count);
inline int32_t HashBuffer(const ByteBuffer& bytes) { return HashBuffer(bytes.data(), bytes.size()); }
// The 64-bit hash that keys the text-measuring caches; one pass, no allocation.
int64_t HashBytes64(const void* bytes, size_t count);
inline int64_t HashBytes64(const ByteBuffer& bytes) { return HashBytes64(bytes.data(), bytes.size()); }

// Shell sort of values with their indexes, ending in descending order. Only the first
// min(values, indexes) elements take part; the rest stays in place.
void ShellSortDoublesWithIndex(XiaoShuShuZuLei& values, ZhengShuShuZuLei& indexes);
// Shell sort of values with their texts, ascending. Only the first min(values, texts) elements
// take part; the rest stays in place.
void ShellSortIntsWithTexts(ZhengShuShuZuLei& values, WenBenShuZuLei& texts);

// Height in pixels of the text wrapped at width: each "\r\n" line counts its system-code-page bytes
// (plus one) divided by the characters per row, rounded up; metrics give the character width
// (width field) and line height (height field), 6 and 12 when left out. At least one character
// fits a row, whatever the width.
int32_t EstimateWrappedTextHeight(CWConstString text, int32_t width,
                                  const ChengFengWeiZhiLei& metrics = MakeNullObject<ChengFengWeiZhiLei>());

// A decimal number as the C library's text-to-long conversion reads it with a 32-bit long:
// leading blanks (space, tab to carriage return), an optional sign, then digits up to the first
// other character; 0 without digits; clamped to the signed 32-bit range.
int32_t ReadLeadingInteger(CWConstString text);

// The leading decimal number of a text, read alike in every locale: leading blanks (space, tab to
// carriage return), an optional sign, digits with an optional "." fraction, an optional exponent.
// 0 without such a number; hexadecimal numbers, infinities and NaN are none, and a number too
// large for a double gives 0 as well ("45000.5abc" -> 45000.5, "0x1p20" -> 0, "inf" -> 0).
double ReadLeadingDecimal(CWConstString text);

// "%.15G" as in the C locale, whatever the user's locale, with values within 1e-6 of zero
// written "0".
CWString DoubleToText(double value);
double RoundToDecimals(double value, int decimals);

// 1023 B, 1.5 KB, ... EB; the unit is chosen before rounding to two decimals.
CWString FormatByteSize(int64_t byteCount);
// 1.5 秒, 1.5 分, ... 年, rounded to two decimals.
CWString FormatDuration(int64_t milliseconds);
CWString BoolToDigitText(bool value);
// True for "真", "true" (ASCII case ignored) or "1", blanks and control characters around ignored.
bool TextToBool(CWConstString text);
