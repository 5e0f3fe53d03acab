/*
 * Converts between UTF-16 texts and bytes, using hand-written UTF-8 and UTF-16 codecs and iconv
 * for every other charset, and adds ASCII-only case helpers and search. Charset names first pass
 * through IconvCharsetName. DecodeCharset, DecodeCharsetToUtf16Bytes and EncodeCharset then handle
 * UTF-8 and UTF-16 themselves and hand every other name to the iconv helpers. The iconv decoder
 * writes UTF-16LE bytes, flushes held-back letters, puts U+FFFD for a bad byte and resets the
 * converter before going on; the encoder writes "?" for an unmappable character. The system code
 * page functions use CP936 and fall back to UTF-8 only when iconv cannot open that table.
 */
#include "framework/core/text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unordered_map>

// Example: U+1F600 minus 0x10000 is 0xF600; its top ten bits 0x3D give 0xD83D and its low ten bits
// 0x200 give 0xDE00.
void AppendCodePoint(CWString& out, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
}

namespace {

// Length of a UTF-8 sequence from its lead byte and the allowed range of its second byte
// (which rules out overlong forms, surrogates and values above U+10FFFF).
struct LeadInfo {
    int length;
    uint8_t secondLow;
    uint8_t secondHigh;
};

// Leads C0 and C1 (only overlong forms), F5 to FF and the continuation bytes 80 to BF give length
// 0. E0 requires A0 or more, which rules out overlong three-byte forms. ED stops at 9F, which
// keeps out D800 to DFFF. F0 starts at 90, and F4 stops at 8F so nothing passes U+10FFFF.
LeadInfo Utf8Lead(uint8_t lead)
{
    if (lead < 0x80) return {1, 0, 0};
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// Owns one iconv descriptor; -1 is what iconv_open returns on failure, and the destructor closes
// only a descriptor that opened.
struct IconvHandle {
    iconv_t handle = reinterpret_cast<iconv_t>(-1);
    IconvHandle(const char* to, const char* from) : handle(iconv_open(to, from)) {}
    ~IconvHandle()
    {
        if (Valid())
            iconv_close(handle);
    }
    bool Valid() const { return handle != reinterpret_cast<iconv_t>(-1); }
};

// Writes at target's end what the converter still holds back: windows-1255 and windows-1258
// keep a letter until they see whether a combining mark follows, so without this the last letter
// of a text (or the one before a bad byte) would be lost.
void FlushConverter(iconv_t handle, ByteBuffer& target, size_t& used)
{
    while (true) {
        if (target.size() - used < 16)
            target.resize(target.size() * 2 + 16);
        // A converter holds back one character at most, so 16 bytes always take it with room to spare.
        char* outPtr = reinterpret_cast<char*>(target.data() + used);
        size_t outLeft = target.size() - used;
        // With a null input, iconv only writes out the state it holds back.
        const size_t result = iconv(handle, nullptr, nullptr, &outPtr, &outLeft);
        const int error = errno;
        // iconv advances outPtr over what it wrote even when it fails, so used is recomputed
        // before the result is checked.
        used = target.size() - outLeft;
        // Only E2BIG loops to grow the buffer; success and any other error end the flush.
        if (result != static_cast<size_t>(-1) || error != E2BIG)
            return;
    }
}

// The character a code page's own table has for the bad sequence at in, where iconv's table lacks
// it: GB18030 leaves the single byte 80 out (GBK, which it extends, has the euro sign there) and
// Big5-HKSCS the pair A3 E1 (Big5 as Windows and browsers read it has the euro sign there). Gives
// the count of bytes taken, 0 when there is no such character.
size_t TableGapCharacter(const std::string& iconvName, const char* in, size_t inLeft, char16_t& character)
{
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(in[at]); };
    size_t taken = 0;
    if (iconvName == "GB18030" && byte(0) == 0x80)
        taken = 1;
    else if (iconvName == "BIG5-HKSCS" && inLeft >= 2 && byte(0) == 0xA3 && byte(1) == 0xE1)
        taken = 2;
    // The gap character in both tables is the euro sign, U+20AC.
    if (taken > 0)
        character = u'\u20AC';
    return taken;
}

// Decodes with iconv straight into UTF-16LE bytes at target's end; an illegal or truncated
// sequence costs one byte and one U+FFFD, except where TableGapCharacter knows the character.
bool DecodeWithIconvInto(const void* bytes, size_t count, const std::string& iconvName, ByteBuffer& target)
{
    // The target charset is UTF-16LE, so every decoded unit is two bytes, low byte first.
    IconvHandle converter("UTF-16LE", iconvName.c_str());
    if (!converter.Valid())
        return false;
    auto* in = const_cast<char*>(static_cast<const char*>(bytes));
    size_t inLeft = count;
    // Decoding appends after whatever target already holds.
    size_t used = target.size();
    // Example: 100 input bytes first get 216 bytes of room.
    target.resize(used + count * 2 + 16); // no charset takes more than two bytes per input byte
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(target.data() + used);
        size_t outLeft = target.size() - used;
        const size_t result = iconv(converter.handle, &in, &inLeft, &outPtr, &outLeft);
        const int error = errno;
        used = target.size() - outLeft;
        // A result other than -1 means iconv took all remaining input.
        if (result != static_cast<size_t>(-1))
            break;
        // A full buffer, or one too small for the two replacement bytes written below, is doubled
        // and the same input is tried again.
        if (error == E2BIG || outLeft < 2) {
            target.resize(target.size() * 2);
            continue;
        }
        // FlushConverter leaves room for at least one more character.
        FlushConverter(converter.handle, target, used);
        char16_t character = kReplacementCharacter;
        // The max with 1 makes every bad sequence cost at least one byte, so the loop always moves
        // on. Example: with GB18030, byte 80 takes 1 byte and gives the euro sign; with
        // BIG5-HKSCS, A3 E1 takes 2.
        const size_t taken = std::max<size_t>(1, TableGapCharacter(iconvName, in, inLeft, character));
        // Little-endian order: U+20AC is stored as AC 20.
        target[used++] = static_cast<uint8_t>(character & 0xFF);
        target[used++] = static_cast<uint8_t>(character >> 8);
        in += taken;
        inLeft -= taken;
        // Calling iconv with every pointer null returns the converter to its initial state, so the
        // bad input leaves no shift state behind.
        iconv(converter.handle, nullptr, nullptr, nullptr, nullptr);
    }
    // Writes the letter a converter may still hold after the last input byte.
    FlushConverter(converter.handle, target, used);
    // Drops the spare room reserved above.
    target.resize(used);
    return true;
}

bool DecodeWithIconv(const void* bytes, size_t count, const std::string& iconvName, CWString& out)
{
    ByteBuffer units;
    if (!DecodeWithIconvInto(bytes, count, iconvName, units))
        return false;
    // Reads the bytes back as UTF-16LE, the default order of TextFromUtf16Bytes.
    out = TextFromUtf16Bytes(units);
    return true;
}

// Encodes through iconv from UTF-16LE; an unmappable character becomes "?".
bool EncodeWithIconv(CWConstString text, const std::string& iconvName, ByteBuffer& out)
{
    IconvHandle converter(iconvName.c_str(), "UTF-16LE");
    if (!converter.Valid())
        return false;
    // Builds the little-endian input that the "UTF-16LE" converter expects.
    ByteBuffer source = Utf16BytesFromText(text);
    out.clear();
    out.reserve(text.size() * 2);
    auto* in = reinterpret_cast<char*>(source.data());
    size_t inLeft = source.size();
    // Output is gathered chunk by chunk, so any length of text fits.
    char chunk[8192];
    while (inLeft > 0) {
        char* outPtr = chunk;
        size_t outLeft = sizeof(chunk);
        size_t result = iconv(converter.handle, &in, &inLeft, &outPtr, &outLeft);
        // What was converted before a failure is kept before the "?" is added.
        out.Append(chunk, sizeof(chunk) - outLeft);
        // E2BIG only means the chunk is full, so the loop simply converts on; any other error
        // stops at the character that cannot be converted.
        if (result == static_cast<size_t>(-1) && errno != E2BIG) {
            // Skip the whole character: a surrogate pair is four bytes.
            const uint16_t unit = static_cast<uint8_t>(in[0]) | (static_cast<uint8_t>(in[1]) << 8);
            // Example: U+1F600 in a charset without it is D83D DE00, four bytes, and becomes one
            // "?".
            const size_t skip = (unit >= 0xD800 && unit <= 0xDBFF && inLeft >= 4) ? 4 : std::min<size_t>(2, inLeft);
            in += skip;
            inLeft -= skip;
            out.push_back('?');
            iconv(converter.handle, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return true;
}

// Compares with names as IconvCharsetName returns them.
bool IsUtf8Name(const std::string& name) { return name == "UTF-8"; }
bool IsUtf16Name(const std::string& name) { return name == "UTF-16LE" || name == "UTF-16BE"; }

} // namespace

// Each byte below 80 is one unit. A bad lead byte costs one byte and one U+FFFD, and a broken
// sequence costs the prefix it accepted and one U+FFFD.
CWString TextFromUtf8(std::string_view bytes)
{
    CWString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t lead = p[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        const LeadInfo info = Utf8Lead(lead);
        if (info.length == 0) {
            out.push_back(kReplacementCharacter);
            ++i;
            continue;
        }
        // Accept the longest valid prefix; a broken sequence yields one U+FFFD for that prefix.
        char32_t codePoint = lead & (0xFF >> (info.length + 1));
        size_t taken = 1;
        bool complete = true;
        for (int k = 1; k < info.length; ++k) {
            // A sequence cut off at the end of input is broken like any other.
            if (i + k >= n) {
                complete = false;
                break;
            }
            const uint8_t next = p[i + k];
            // Because the second byte is checked against the lead's range, a complete sequence
            // always gives a code point that AppendCodePoint accepts.
            const bool ok = (k == 1) ? (next >= info.secondLow && next <= info.secondHigh) : (next >= 0x80 && next <= 0xBF);
            if (!ok) {
                complete = false;
                break;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
            ++taken;
        }
        if (complete)
            AppendCodePoint(out, codePoint);
        else
            out.push_back(kReplacementCharacter);
        // Only accepted bytes are skipped, so the byte that broke a sequence is read again as a
        // lead. Example: E4 B8 41 gives U+FFFD then "A".
        i += taken;
    }
    return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at p[i]; 0 when there is none.
size_t WellFormedUtf8Length(const uint8_t* p, size_t n, size_t i)
{
    const LeadInfo info = Utf8Lead(p[i]);
    // Checks the remaining length before any index, so no byte past n is read.
    if (info.length == 0 || n - i < static_cast<size_t>(info.length))
        return 0;
    if (info.length > 1 && (p[i + 1] < info.secondLow || p[i + 1] > info.secondHigh))
        return 0;
    for (int k = 2; k < info.length; ++k)
        if (p[i + k] < 0x80 || p[i + k] > 0xBF)
            return 0;
    return static_cast<size_t>(info.length);
}

// GBK's two-byte pairs (lead 81-FE, trail 40-FE but 7F), its single byte 80 (the euro sign) and
// GB18030's four-byte forms (81-FE 30-39 81-FE 30-39) between ASCII bytes.
bool IsValidGbk(const uint8_t* p, size_t n)
{
    // Checking at < n keeps every look-ahead inside the buffer.
    const auto inRange = [&](size_t at, uint8_t low, uint8_t high) { return at < n && p[at] >= low && p[at] <= high; };
    for (size_t i = 0; i < n;) {
        // ASCII bytes and 80 stand alone.
        if (p[i] <= 0x80) {
            ++i;
        } else if (p[i] == 0xFF) {
            return false;
        } else if (inRange(i + 1, 0x40, 0xFE) && p[i + 1] != 0x7F) {
            i += 2;
        } else if (inRange(i + 1, 0x30, 0x39) && inRange(i + 2, 0x81, 0xFE) && inRange(i + 3, 0x30, 0x39)) {
            i += 4;
        } else {
            // Anything else fails, including a lead byte at the very end.
            return false;
        }
    }
    return true;
}

} // namespace

bool IsValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        // Any byte that starts no well-formed sequence makes the whole text invalid.
        const size_t length = WellFormedUtf8Length(p, n, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

bool ReadsBetterAsGbkThanUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    size_t twoByteSequences = 0;
    for (size_t i = 0; i < n;) {
        const size_t length = WellFormedUtf8Length(p, n, i);
        // A well-formed three- or four-byte sequence is taken as real UTF-8.
        if (length > 2)
            return false;
        twoByteSequences += length == 2 ? 1 : 0;
        // Malformed bytes step one at a time and do not count.
        i += std::max<size_t>(length, 1);
    }
    // Pure ASCII has no two-byte sequence and stays UTF-8.
    return twoByteSequences > 0 && IsValidGbk(p, n);
}

bool LooksLikeUtf16(std::string_view bytes, ByteOrder order)
{
    // Most texts hold no zero byte at all; memchr finds that out fastest.
    if (bytes.size() % 2 != 0 || bytes.find('\0') == std::string_view::npos)
        return false;
    // In little-endian order the high byte is the second of each pair.
    const size_t highAt = order == ByteOrder::LittleEndian ? 1 : 0;
    size_t zeroHigh = 0; // characters U+0001..U+00FF
    size_t zeroLow = 0;  // characters U+0100, U+0200, ..., which UTF-16 text rarely holds
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const char high = bytes[i + highAt];
        const char low = bytes[i + 1 - highAt];
        zeroHigh += high == 0 && low != 0 ? 1 : 0;
        zeroLow += high != 0 && low == 0 ? 1 : 0;
    }
    const size_t units = bytes.size() / 2;
    // Example: "Hi" as 48 00 69 00 has 2 units, and both have a zero high byte: 2*8 >= 2 and 2 >
    // 0, so the result is true.
    return zeroHigh * 8 >= units && zeroHigh > zeroLow;
}

CU8String Utf8FromText(CWConstString text)
{
    CU8String out;
    // Three bytes per unit is the most any unit needs; a surrogate pair gives four bytes for two
    // units.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

CWString TextFromUtf16Bytes(const void* bytes, size_t count, ByteOrder order)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    CWString out;
    // An odd last byte is left out of the count here and replaced below.
    out.resize(count / 2);
    for (size_t i = 0; i < count / 2; ++i) {
        const uint8_t first = p[2 * i];
        const uint8_t second = p[2 * i + 1];
        out[i] = order == ByteOrder::LittleEndian ? static_cast<char16_t>(first | (second << 8))
                                                  : static_cast<char16_t>((first << 8) | second);
    }
    if (count % 2)
        out.push_back(kReplacementCharacter);
    return out;
}

ByteBuffer Utf16BytesFromText(CWConstString text, ByteOrder order)
{
    // No byte-order mark is written.
    ByteBuffer out(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t low = text[i] & 0xFF;
        const uint8_t high = text[i] >> 8;
        out[2 * i] = order == ByteOrder::LittleEndian ? low : high;
        out[2 * i + 1] = order == ByteOrder::LittleEndian ? high : low;
    }
    return out;
}

CWString TextFromSystemCodePage(const void* bytes, size_t count)
{
    CWString out;
    // DecodeWithIconv fails only when iconv cannot open CP936; bad bytes themselves never fail.
    if (!DecodeWithIconv(bytes, count, "CP936", out))
        out = TextFromUtf8({static_cast<const char*>(bytes), count});
    return out;
}

ByteBuffer SystemCodePageBytesFromText(CWConstString text)
{
    ByteBuffer out;
    // Falls back to UTF-8 bytes only when iconv has no CP936.
    if (!EncodeWithIconv(text, "CP936", out)) {
        std::string utf8 = Utf8FromText(text);
        out.assign(utf8.begin(), utf8.end());
    }
    return out;
}

std::string IconvCharsetName(std::string_view charset)
{
    std::string name;
    for (char c : charset) {
        // Spaces and quotes are dropped and only ASCII letters are lowered, so "\"GB2312\"" finds
        // "gb2312".
        if (c != ' ' && c != '"' && c != '\'')
            name.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    // Windows names for tables that iconv knows under their code page numbers.
    static const std::unordered_map<std::string, std::string> aliases = {
        {"gb2312", "CP936"},        {"gbk", "CP936"},          {"cp936", "CP936"},       {"936", "CP936"},
        {"x-gbk", "CP936"},         {"gb18030", "GB18030"},    {"iso-8859-1", "CP1252"}, {"latin1", "CP1252"},
        {"us-ascii", "CP1252"},     {"ascii", "CP1252"},       {"windows-1252", "CP1252"}, {"big5", "CP950"},
        {"big5-hkscs", "BIG5-HKSCS"}, {"shift_jis", "CP932"},  {"shift-jis", "CP932"},   {"sjis", "CP932"},
        {"x-sjis", "CP932"},        {"euc-kr", "CP949"},       {"ks_c_5601-1987", "CP949"}, {"euc-jp", "EUC-JP"},
        {"utf-8", "UTF-8"},         {"utf8", "UTF-8"},         {"unicode", "UTF-16LE"},  {"utf-16", "UTF-16LE"},
        {"utf-16le", "UTF-16LE"},   {"unicodefffe", "UTF-16BE"}, {"utf-16be", "UTF-16BE"}, {"iso-8859-9", "CP1254"},
        {"windows-874", "CP874"},   {"tis-620", "CP874"},      {"koi8-r", "KOI8-R"},     {"koi8-u", "KOI8-U"},
    };
    if (auto it = aliases.find(name); it != aliases.end())
        return it->second;
    // A name that starts with "windows-" becomes a code page: "windows-1251" gives "CP1251".
    if (name.rfind("windows-", 0) == 0)
        return "CP" + name.substr(8);
    // Any other name goes to iconv in upper case: "iso-8859-2" gives "ISO-8859-2".
    for (char& c : name)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return name;
}

// UTF-8 and UTF-16 never fail; another name fails only when iconv cannot open it.
bool DecodeCharset(const void* bytes, size_t count, std::string_view charset, CWString& out)
{
    const std::string name = IconvCharsetName(charset);
    if (IsUtf8Name(name)) {
        out = TextFromUtf8({static_cast<const char*>(bytes), count});
        return true;
    }
    if (IsUtf16Name(name)) {
        out = TextFromUtf16Bytes(bytes, count, name == "UTF-16LE" ? ByteOrder::LittleEndian : ByteOrder::BigEndian);
        return true;
    }
    return DecodeWithIconv(bytes, count, name, out);
}

bool DecodeCharsetToUtf16Bytes(const void* bytes, size_t count, std::string_view charset, ByteBuffer& out)
{
    const std::string name = IconvCharsetName(charset);
    // Clearing first matters because DecodeWithIconvInto appends to its target.
    out.clear();
    if (!IsUtf8Name(name) && !IsUtf16Name(name))
        return DecodeWithIconvInto(bytes, count, name, out);
    CWString text;
    // DecodeCharset maps the original name again and takes the same UTF-8 or UTF-16 branch.
    if (!DecodeCharset(bytes, count, charset, text))
        return false;
    out = Utf16BytesFromText(text);
    return true;
}

bool EncodeCharset(CWConstString text, std::string_view charset, ByteBuffer& out)
{
    const std::string name = IconvCharsetName(charset);
    // Neither UTF branch writes a byte-order mark.
    if (IsUtf8Name(name)) {
        const std::string utf8 = Utf8FromText(text);
        out.assign(utf8.begin(), utf8.end());
        return true;
    }
    if (IsUtf16Name(name)) {
        out = Utf16BytesFromText(text, name == "UTF-16LE" ? ByteOrder::LittleEndian : ByteOrder::BigEndian);
        return true;
    }
    return EncodeWithIconv(text, name, out);
}

// Only A to Z and a to z change; every other unit, including non-ASCII letters, is returned as is.
char16_t AsciiLower(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? unit - u'A' + u'a' : unit; }
char16_t AsciiUpper(char16_t unit) { return unit >= u'a' && unit <= u'z' ? unit - u'a' + u'A' : unit; }

CWString AsciiLowerText(CWConstString text)
{
    CWString out(text);
    for (auto& unit : out)
        unit = AsciiLower(unit);
    return out;
}

CWString AsciiUpperText(CWConstString text)
{
    CWString out(text);
    for (auto& unit : out)
        unit = AsciiUpper(unit);
    return out;
}

bool EqualsIgnoreAsciiCase(CWConstString a, CWConstString b)
{
    // Lengths are counted in code units, and ASCII folding never changes them.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

int64_t FindText(CWConstString haystack, CWConstString needle, int64_t start, bool ignoreCase)
{
    // A negative start searches from the beginning.
    if (start < 0)
        start = 0;
    // A start equal to the length is allowed, so an empty needle is found there in both branches.
    if (static_cast<size_t>(start) > haystack.size())
        return -1;
    if (!ignoreCase) {
        const size_t found = haystack.find(needle, static_cast<size_t>(start));
        return found == CWConstString::npos ? -1 : static_cast<int64_t>(found);
    }
    if (needle.size() > haystack.size())
        return -1;
    // Tries every position in turn, comparing each unit after ASCII folding.
    for (size_t i = static_cast<size_t>(start); i + needle.size() <= haystack.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && AsciiLower(haystack[i + k]) == AsciiLower(needle[k]))
            ++k;
        if (k == needle.size())
            return static_cast<int64_t>(i);
    }
    return -1;
}

// std::to_string gives only digits and a minus sign, which are ASCII.
CWString TextFromInteger(int64_t value) { return TextFromAscii(std::to_string(value)); }
