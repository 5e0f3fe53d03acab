/*
 * Implements the command set's text, byte, number, sorting and formatting helpers as free
 * functions over UTF-16 CWString and ByteBuffer. Private helpers feed the public ones:
 * LeadingBlanks serves both number readers, the hex and surrogate tests serve percent decoding,
 * and SplitAtLineBreaks serves the height estimate. ShellSortFirst is the gapped insertion that
 * both sorts drive with their own element moves. RoundedWithUnit joins RoundToDecimals and
 * DoubleToText for the size and duration formatters. The only shared state is the C random
 * generator, which JoinTexts seeds before drawing separators.
 */
#include "commandset/text_helpers.h"

#include "commandset/path_commands.h"
#include "commandset/random_seeding.h"
#include "framework/core/text_pieces.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace {
// The count of blanks (space, tab to carriage return) a number may stand behind.
size_t LeadingBlanks(CWConstString text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    return i;
}

bool IsHexDigit(char16_t unit)
{
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F');
}

uint8_t HexValue(char16_t unit)
{
    // Assumes a hex digit: digits lie below letters, so anything up to "9" is a digit, and "B"
    // gives "b" - "a" + 10 = 11.
    if (unit <= u'9')
        return static_cast<uint8_t>(unit - u'0');
    return static_cast<uint8_t>(AsciiLower(unit) - u'a' + 10);
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool IsTrimmedByTrimText(char16_t unit) { return unit <= u' ' || unit == u'\u00A0' || unit == u'\u3000'; }

// The parts of text between "\r\n" separators; a final separator gives no empty last part.
std::vector<CWConstString> SplitAtLineBreaks(CWConstString text)
{
    std::vector<CWConstString> parts;
    size_t from = 0;
    while (from < text.size()) {
        const size_t found = text.find(u"\r\n", from);
        if (found == CWConstString::npos) {
            parts.push_back(text.substr(from));
            break;
        }
        parts.push_back(text.substr(from, found - from));
        from = found + 2;
    }
    return parts;
}

// The gapped insertion both sorts share over the first n elements, gaps n/2, n/4, ..., 1: take
// holds the element being inserted, greaterThanHeld compares an element with it, shiftUp moves an
// element one gap up and put stores the held element.
template <class Greater, class Shift, class Take, class Put>
void ShellSortFirst(size_t n, Greater greaterThanHeld, Shift shiftUp, Take take, Put put)
{
    // For n = 5 the gaps are 2 then 1; the final gap-1 pass is a plain insertion sort, so the
    // first n elements end in ascending order.
    for (size_t gap = n / 2; gap > 0; gap /= 2) {
        for (size_t i = 0; i + gap < n; ++i) {
            take(i + gap);
            // m is signed so the walk can step below the first element; put then stores at m +
            // gap, which is the slot freed by the last shift, or i + gap when nothing moved.
            int64_t m = static_cast<int64_t>(i);
            while (m >= 0 && greaterThanHeld(static_cast<size_t>(m))) {
                shiftUp(static_cast<size_t>(m), static_cast<size_t>(m) + gap);
                m -= static_cast<int64_t>(gap);
            }
            put(static_cast<size_t>(m + static_cast<int64_t>(gap)));
        }
    }
}

CWString RoundedWithUnit(double value, const char16_t* unit) { return DoubleToText(RoundToDecimals(value, 2)) + unit; }

} // namespace

CWString ReplaceSubstring(CWConstString text, CWConstString search, CWConstString replacement, int32_t start,
                          int32_t count, bool ignoreCase)
{
    const size_t from = start < 0 ? 0 : static_cast<size_t>(start);
    // The text comes back unchanged for an empty search, a search longer than the text, a count of
    // 0, or a start at or past the end.
    if (search.empty() || search.size() > text.size() || count == 0 || from >= text.size())
        return CWString(text);
    CWString result(text.substr(0, from));
    size_t scan = from;
    // A negative count removes the limit. Example: "aXaXa" with search "a", replacement "b", start
    // 1 and count 1 copies "a", finds a match at 2, appends "X" and "b", then appends "Xa", giving
    // "aXbXa".
    for (int64_t replaced = 0; count < 0 || replaced < count; ++replaced) {
        const int64_t found = FindText(text, search, static_cast<int64_t>(scan), ignoreCase);
        if (found < 0)
            break;
        result.append(text.substr(scan, static_cast<size_t>(found) - scan));
        result.append(replacement);
        // Scanning resumes after the match, so matches never overlap ("aaa" searched for "aa" is
        // replaced once) and the inserted replacement is never searched.
        scan = static_cast<size_t>(found) + search.size();
    }
    result.append(text.substr(scan));
    return result;
}

CWString ExtractBetween(CWConstString text, CWConstString left, CWConstString right, int32_t& position,
                        ZhengShuShuZuLei* starts)
{
    const int64_t from = position < 0 ? 0 : position;
    int64_t leftAt;
    // With an empty left, the extraction begins at the start position itself, and it fails only
    // once a later call's position has reached the text's end.
    if (left.empty())
        // Nothing is left to extract once the walk has reached the end.
        leftAt = (from > 0 && from >= static_cast<int64_t>(text.size())) ? -1 : from;
    else
        leftAt = FindText(text, left, from, true);
    if (leftAt < 0) {
        // A further call with -2 would start again at 0, because a negative position counts as 0.
        position = -2;
        return {};
    }
    const int64_t inner = leftAt + static_cast<int64_t>(left.size());
    const int64_t rightAt = right.empty() ? static_cast<int64_t>(text.size()) : FindText(text, right, inner, true);
    if (rightAt < 0) {
        position = -2;
        return {};
    }
    if (starts)
        starts->push_back(static_cast<int32_t>(leftAt));
    // The next call resumes behind the right marker. Example: "<a>1</a><a>2</a>" with "<a>" and
    // "</a>" from 0 gives "1" and position 8, then "2" and 16, then fails with -2.
    position = static_cast<int32_t>(rightAt + static_cast<int64_t>(right.size()));
    return CWString(text.substr(static_cast<size_t>(inner), static_cast<size_t>(rightAt - inner)));
}

CWString ExtractBetween(CWConstString text, CWConstString left, CWConstString right)
{
    int32_t position = 0;
    return ExtractBetween(text, left, right, position);
}

void TrimText(CWString& text)
{
    size_t first = 0, last = text.size();
    while (first < last && IsTrimmedByTrimText(text[first]))
        ++first;
    while (last > first && IsTrimmedByTrimText(text[last - 1]))
        --last;
    text = text.substr(first, last - first);
}

void RemoveTwoCharPrefix(CWString& text, CWConstString prefix)
{
    // An empty prefix removes the first two units unconditionally; otherwise prefix is compared
    // with at most the first two units, so a longer prefix never matches.
    if (!prefix.empty() && CWConstString(text).substr(0, 2) != prefix)
        return;
    text.erase(0, std::min<size_t>(2, text.size()));
}

CWString JoinTexts(const WenBenShuZuLei& elements, CWString& separator, bool betweenAll, bool baseNames,
                   const WenBenShuZuLei& choices, CWConstString prefix, CWConstString suffix)
{
    CWString result;
    result.reserve(elements.size() * 7); // 14 bytes per element, as the joins are mostly short
    for (size_t i = 0; i < elements.size(); ++i) {
        // With choices, each element draws a new separator at random, and the caller's separator
        // is left holding the last one drawn.
        if (!choices.empty()) {
            SeedRandomIfUnseeded();
            separator = choices[static_cast<size_t>(std::rand()) % choices.size()];
        }
        const CWString element = baseNames ? GetBaseName(elements[i]) : elements[i];
        // betweenAll puts the separator before every element but the first; otherwise it goes in
        // only when result already holds text and the element is not empty. With ",", the elements
        // "a", "", "b" give "a,,b" or "a,b" respectively.
        if (betweenAll ? i != 0 : (!result.empty() && !element.empty()))
            result += separator;
        result.append(prefix);
        result += element;
        result.append(suffix);
    }
    return result;
}

CWString JoinTexts(const WenBenShuZuLei& elements, CWConstString separator, bool betweenAll, bool baseNames)
{
    CWString ownSeparator(separator);
    return JoinTexts(elements, ownSeparator, betweenAll, baseNames);
}

void DecodePercentEscapes(CWString& text)
{
    CWString decoded;
    decoded.reserve(text.size());
    std::string pendingBytes; // escaped and ASCII bytes, decoded as UTF-8 together
    const auto flushBytes = [&] {
        decoded += TextFromUtf8(pendingBytes);
        pendingBytes.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A "%" that is not followed by two hex digits is kept as a literal; "+" is not turned
        // into a space.
        if (unit == u'%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])) {
            pendingBytes += static_cast<char>((HexValue(text[i + 1]) << 4) | HexValue(text[i + 2]));
            i += 2;
        } else if (unit < 128) {
            pendingBytes += static_cast<char>(unit);
        } else {
            // A non-ASCII unit cannot be a byte, so the bytes gathered so far are decoded first to
            // keep the order, and then the unit is copied unchanged.
            flushBytes();
            decoded += unit;
            if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
                decoded += text[++i];
        }
    }
    flushBytes();
    text = std::move(decoded);
}

CWString MakeLineBreakMarker() { return CWString(1, u'\x1E'); }

CWString MarkLineBreaks(CWConstString text)
{
    const size_t first = text.find_first_of(u"\r\n");
    if (first == CWConstString::npos)
        return CWString(text);
    CWString marked(text.substr(0, first));
    marked.reserve(text.size());
    for (size_t i = first; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') {
            marked += text[i];
            continue;
        }
        // Each "\r\n", lone "\r" or lone "\n" becomes a single marker: "a\r\n\nb" gives "a", two
        // markers, then "b".
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        marked += u'\x1E';
    }
    return marked;
}

ByteBuffer CopyByteRange(const ByteBuffer& buffer, int64_t start, int64_t count)
{
    if (start < 0 || start >= static_cast<int64_t>(buffer.size()) || count < 0)
        return {};
    // count is clipped to what remains: with size 10, start 8 and count 5, 2 bytes are copied.
    const size_t taken = std::min<size_t>(static_cast<size_t>(count), buffer.size() - static_cast<size_t>(start));
    return ByteBuffer(buffer.data() + start, taken);
}

int64_t FindBytesBackward(const ByteBuffer& buffer, const ByteBuffer& sequence, int64_t position)
{
    if (position < 0 || sequence.empty())
        return -1;
    const int64_t limit = std::min<int64_t>(position, static_cast<int64_t>(buffer.size()));
    // The match must end at or before position. Example: "abcabc" with sequence "bc" and position
    // 5 tries 3 ("ab") and 2 ("ca"), then returns 1.
    for (int64_t p = limit - static_cast<int64_t>(sequence.size()); p >= 0; --p) {
        if (std::equal(sequence.begin(), sequence.end(), buffer.begin() + p))
            return p;
    }
    return -1;
}

ByteBuffer MakeEmptyByteBuffer() { return {}; }

int32_t HashBuffer(const void* bytes, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    // The byte count seeds the hash; full four-byte words are read little-endian, then any tail
    // bytes one by one, each step being hash * 5 + value.
    uint32_t hash = static_cast<uint32_t>(count);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint32_t word = uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24;
        hash = hash * 5 + word;
    }
    for (; i < count; ++i)
        hash = hash * 5 + p[i];
    // The top bit is cleared so the result is never negative; the single byte 2 gives 1 * 5 + 2 =
    // 7.
    return static_cast<int32_t>(hash & 0x7FFFFFFFu);
}

int64_t HashBytes64(const void* bytes, size_t count)
{
    // Unsigned arithmetic throughout: the hash wraps on purpose.
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint64_t hash = 0;
    for (size_t i = 0; i < count; ++i) {
        // The byte times its 1-based place is a wrapping 32-bit signed product, widened with its sign.
        const auto product = static_cast<int32_t>(uint32_t(p[i]) * static_cast<uint32_t>(i + 1));
        hash = hash * 31u + static_cast<uint64_t>(static_cast<int64_t>(product));
    }
    // The single byte 2 gives hash 2 here, then 1 * 2 + 7 = 9.
    const uint64_t result = static_cast<uint64_t>(count) * hash + static_cast<uint64_t>(HashBuffer(bytes, count));
    return static_cast<int64_t>(result);
}

void ShellSortDoublesWithIndex(XiaoShuShuZuLei& values, ZhengShuShuZuLei& indexes)
{
    const size_t n = std::min(values.size(), indexes.size());
    if (n < 2)
        return;
    double heldValue = 0;
    int32_t heldIndex = 0;
    ShellSortFirst(
        n, [&](size_t m) { return values[m] > heldValue; },
        [&](size_t from, size_t to) {
            values[to] = values[from];
            indexes[to] = indexes[from];
        },
        [&](size_t at) {
            heldValue = values[at];
            heldIndex = indexes[at];
        },
        [&](size_t at) {
            values[at] = heldValue;
            indexes[at] = heldIndex;
        });
    // The sort is ascending, so the reversal gives descending order: values [1, 3, 2] with indexes
    // [0, 1, 2] end as [3, 2, 1] and [1, 2, 0].
    std::reverse(values.begin(), values.begin() + static_cast<ptrdiff_t>(n));
    std::reverse(indexes.begin(), indexes.begin() + static_cast<ptrdiff_t>(n));
}

void ShellSortIntsWithTexts(ZhengShuShuZuLei& values, WenBenShuZuLei& texts)
{
    const size_t n = std::min(values.size(), texts.size());
    std::vector<size_t> order(n);
    // A permutation of positions is sorted instead of the texts, so each shift moves only one
    // size_t; values[held] is the held element's value.
    std::iota(order.begin(), order.end(), size_t{0});
    size_t held = 0;
    ShellSortFirst(
        n, [&](size_t m) { return values[order[m]] > values[held]; },
        [&](size_t from, size_t to) { order[to] = order[from]; }, [&](size_t at) { held = order[at]; },
        [&](size_t at) { order[at] = held; });
    ZhengShuShuZuLei sortedValues(n);
    WenBenShuZuLei sortedTexts(n);
    // The permutation is applied in one pass; elements beyond n stay where they are, and the order
    // is ascending with no reversal.
    for (size_t k = 0; k < n; ++k) {
        sortedValues[k] = values[order[k]];
        sortedTexts[k] = std::move(texts[order[k]]);
    }
    std::move(sortedValues.begin(), sortedValues.end(), values.begin());
    std::move(sortedTexts.begin(), sortedTexts.end(), texts.begin());
}

int32_t EstimateWrappedTextHeight(CWConstString text, int32_t width, const ChengFengWeiZhiLei& metrics)
{
    const int32_t charWidth = metrics.IsNullObject() ? 6 : metrics.width;
    const int32_t lineHeight = metrics.IsNullObject() ? 12 : metrics.height;
    // A row holds at least one character, so a narrow width or a zero character width cannot
    // divide by zero.
    const int64_t perRow = std::max<int64_t>(1, charWidth > 0 ? width / charWidth : width);
    std::vector<CWConstString> parts = SplitAtLineBreaks(text);
    // SplitAtLineBreaks drops the empty part after a final "\r\n", so one more part is added to
    // count the line that follows it.
    if (text.size() >= 2 && text.substr(text.size() - 2) == u"\r\n")
        parts.push_back(u"\r\n");
    int64_t rows = 0;
    for (CWConstString part : parts) {
        // Each part costs its system-code-page byte count plus one, rounded up to whole rows.
        // Example: with no metrics and width 60 a row holds 10, so "hello world" costs 12 bytes, 2
        // rows and height 24. An empty text has no parts and height 0.
        const int64_t bytes = static_cast<int64_t>(SystemCodePageBytesFromText(part).size()) + 1;
        rows += (bytes + perRow - 1) / perRow;
    }
    const int64_t height = rows * lineHeight;
    return static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

int32_t ReadLeadingInteger(CWConstString text)
{
    size_t i = LeadingBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    // One past INT32_MAX is enough to clamp either way.
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        magnitude = std::min<int64_t>(magnitude * 10 + (text[i] - u'0'), int64_t(INT32_MAX) + 1);
    return static_cast<int32_t>(std::clamp<int64_t>(negative ? -magnitude : magnitude, INT32_MIN, INT32_MAX));
}

double ReadLeadingDecimal(CWConstString text)
{
    size_t i = LeadingBlanks(text);
    // The number's characters are gathered first, so that the conversion sees nothing but a
    // plain decimal number: std::from_chars alone would take "inf" and "nan".
    std::string number;
    const auto takeDigits = [&] {
        const size_t before = number.size();
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            number += static_cast<char>(text[i]);
        return number.size() - before;
    };
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            number += '-';
        ++i;
    }
    size_t digits = takeDigits();
    if (i < text.size() && text[i] == u'.') {
        number += '.';
        ++i;
        digits += takeDigits();
    }
    // Digits on either side of the point are enough, so ".5" and "5." are read, while ".", "-" and
    // "abc" give 0.
    if (digits == 0)
        return 0;
    // An exponent counts only when digits follow it ("5e" is 5, as the C library reads it).
    if (i + 1 < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        size_t at = i + 1;
        if (text[at] == u'+' || text[at] == u'-')
            ++at;
        if (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
            number += 'e';
            number.append(text[i + 1] == u'-' ? "-" : "");
            i = at;
            takeDigits();
        }
    }
    double value = 0;
    // The conversion is the C locale's whatever the user's locale; out of range leaves 0.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    return error == std::errc() && std::isfinite(value) ? value : 0;
}

CWString DoubleToText(double value)
{
    if (std::fabs(value) < 1e-6)
        return u"0";
    // std::to_chars writes "%.15g" as in the C locale: a German locale would make "1.5" "1,5".
    char digits[64];
    const auto [end, error] = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::general, 15);
    // Uppercasing turns the exponent letter into "E": 1e20 prints as "1E+20". A failed conversion
    // gives the empty text.
    return AsciiUpperText(TextFromAscii(std::string_view(digits, error == std::errc() ? end : digits)));
}

double RoundToDecimals(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // std::round rounds halves away from zero: 1.23456 with 2 decimals becomes 123.456, then 123,
    // then 1.23.
    return std::round(value * scale) / scale;
}

CWString FormatByteSize(int64_t byteCount)
{
    double size = static_cast<double>(byteCount);
    if (size < 1024)
        return DoubleToText(size) + u" B";
    static const char16_t* const units[] = {u" KB", u" MB", u" GB", u" TB", u" PB"};
    for (const char16_t* unit : units) {
        size /= 1024;
        if (size < 1024)
            return RoundedWithUnit(size, unit);
    }
    return RoundedWithUnit(size / 1024, u" EB");
}

CWString FormatDuration(int64_t milliseconds)
{
    double amount = static_cast<double>(milliseconds);
    if (amount < 1000)
        return RoundedWithUnit(amount, u" 毫秒");
    struct Step {
        double divisor;
        double limit;
        const char16_t* unit;
    };
    // Each step divides by its divisor and stops below its limit; a month is 30 days and a year is
    // 12 months. Example: 90000 ms gives 90 s, which is not below 60, then 1.5 and "1.5 分".
    static const Step steps[] = {{1000, 60, u" 秒"}, {60, 60, u" 分"}, {60, 24, u" 时"}, {24, 30, u" 天"}, {30, 12, u" 月"}};
    for (const Step& step : steps) {
        amount /= step.divisor;
        if (amount < step.limit)
            return RoundedWithUnit(amount, step.unit);
    }
    return RoundedWithUnit(amount / 12, u" 年");
}

CWString BoolToDigitText(bool value) { return value ? u"1" : u"0"; }

bool TextToBool(CWConstString text)
{
    // The trimmed text is true when it is "真", "1" or "true" in any ASCII case; everything else is
    // false, including "0" and the empty text.
    const CWString core = TrimSpaces(text);
    return core == u"真" || core == u"1" || EqualsIgnoreAsciiCase(core, u"true");
}
