#include "web/text_encodings.h"

#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "pinyin/builtin_tables.h"
#include "framework/core/text_pieces.h"

#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

bool StartsWithBytes(const ByteBuffer& bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size() && bytes.View().substr(0, prefix.size()) == prefix;
}

// ---- The value of charset= in one meta tag ----

bool EndsUnquotedCharset(char16_t unit)
{
    return unit == u'"' || unit == u'\'' || unit == u';' || unit == u'/' || unit <= u' ';
}

bool IsBlankUnit(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u'\f'; }

// The value after "charset" + "=" (blanks allowed around the "="): up to the matching quote when
// it is quoted, else up to a quote, blank, ";", "/" or the end of the tag, so that the common
// «<meta charset=utf-8>» is read as well as «content="...; charset = gbk"». tagText is what lies
// between "<meta" and the following ">"; the first "charset" with a value counts.
CWString CharsetOfMetaTag(CWConstString tagText)
{
    for (int64_t at = FindText(tagText, u"charset", 0, true); at >= 0; at = FindText(tagText, u"charset", at + 7, true)) {
        size_t i = static_cast<size_t>(at) + 7;
        while (i < tagText.size() && IsBlankUnit(tagText[i]))
            ++i;
        if (i >= tagText.size() || tagText[i] != u'=')
            continue;
        ++i;
        while (i < tagText.size() && IsBlankUnit(tagText[i]))
            ++i;
        if (i < tagText.size() && (tagText[i] == u'"' || tagText[i] == u'\'')) {
            const size_t close = tagText.find(tagText[i], i + 1);
            if (close == CWConstString::npos)
                continue;
            CWString value(tagText.substr(i + 1, close - i - 1));
            if (!value.empty())
                return value;
            continue;
        }
        size_t end = i;
        while (end < tagText.size() && !EndsUnquotedCharset(tagText[end]))
            ++end;
        if (end > i)
            return CWString(tagText.substr(i, end - i));
    }
    return {};
}

// ---- Meta tags straight from system-code-page bytes ----

bool AsciiEqualsIgnoreCase(std::string_view bytes, std::string_view lowerWord)
{
    for (size_t i = 0; i < lowerWord.size(); ++i) {
        char c = bytes[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerWord[i])
            return false;
    }
    return true;
}

// FindMetaCharset of the bytes read in the system code page, without decoding the whole page:
// in GBK the bytes "<", ">" and the letters of "<meta" never occur inside a two-byte character,
// so each tag's bytes decode to exactly the text the whole page's decoding would hold there.
CWString FindMetaCharsetInSystemBytes(std::string_view bytes)
{
    constexpr std::string_view opener = "<meta";
    size_t from = 0;
    while (true) {
        size_t a = bytes.find('<', from);
        while (a != std::string_view::npos && (a + opener.size() > bytes.size() || !AsciiEqualsIgnoreCase(bytes.substr(a), opener)))
            a = bytes.find('<', a + 1);
        if (a == std::string_view::npos)
            return {};
        const size_t tagStart = a + opener.size();
        const size_t b = bytes.find('>', tagStart);
        if (b == std::string_view::npos)
            return {};
        CWString value = CharsetOfMetaTag(TextFromSystemCodePage(bytes.substr(tagStart, b - tagStart)));
        if (!value.empty())
            return value;
        from = b + 1;
    }
}

// ---- The five direct conversions, each on the buffer in place ----

void SwapUtf16ByteOrder(ByteBuffer& bytes)
{
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

// Decodes the bytes in place into UTF-16LE; false when the converter does not know the charset.
bool DecodeToUtf16Bytes(ByteBuffer& bytes, const std::string& converterName)
{
    ByteBuffer out;
    if (!DecodeCharsetToUtf16Bytes(bytes.data(), bytes.size(), converterName, out))
        return false;
    bytes = std::move(out);
    return true;
}

// GBK text is read with GB18030, its superset, so four-byte characters survive.
void AnsiToUtf16Bytes(ByteBuffer& bytes)
{
    if (!DecodeToUtf16Bytes(bytes, "GB18030"))
        bytes = Utf16BytesFromText(TextFromSystemCodePage(bytes));
}

void Utf8ToUtf16Bytes(ByteBuffer& bytes) { bytes = Utf16BytesFromText(TextFromUtf8(bytes.View())); }

void Utf16ToAnsiBytes(ByteBuffer& bytes) { bytes = SystemCodePageBytesFromText(TextFromUtf16Bytes(bytes)); }

void Utf16ToUtf8Bytes(ByteBuffer& bytes)
{
    const std::string utf8 = Utf8FromText(TextFromUtf16Bytes(bytes));
    bytes.assign(utf8.begin(), utf8.end());
}

// Source and target are different upper-cased names of the direct list; system is the system
// code page's name. Everything goes through UTF-16LE.
void ConvertDirectly(ByteBuffer& bytes, const CWString& source, const CWString& target, const CWString& system)
{
    if (source == system)
        AnsiToUtf16Bytes(bytes);
    else if (source == u"UTF-8")
        Utf8ToUtf16Bytes(bytes);
    else if (source == u"UTF-16BE")
        SwapUtf16ByteOrder(bytes);
    if (target == system)
        Utf16ToAnsiBytes(bytes);
    else if (target == u"UTF-8")
        Utf16ToUtf8Bytes(bytes);
    else if (target == u"UTF-16BE")
        SwapUtf16ByteOrder(bytes);
}

// The encodings of web pages by their labels (the WHATWG Encoding Standard's label table), with
// the converter's name of each. Labels compare trimmed of ASCII white space and without ASCII case.
struct WebEncoding {
    std::u16string_view name;
    const char* converterName; // empty: decoded here (replacement, x-user-defined)
    std::u16string_view labels; // separated by blanks
};

constexpr WebEncoding kWebEncodings[] = {
        {u"UTF-8", "UTF-8", u"unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
        {u"IBM866", "CP866", u"866 cp866 csibm866 ibm866"},
        {u"ISO-8859-2", "ISO-8859-2", u"csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
        {u"ISO-8859-3", "ISO-8859-3", u"csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
        {u"ISO-8859-4", "ISO-8859-4", u"csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
        {u"ISO-8859-5", "ISO-8859-5", u"csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
        {u"ISO-8859-6", "ISO-8859-6", u"arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
        {u"ISO-8859-7", "ISO-8859-7", u"csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
        {u"ISO-8859-8", "ISO-8859-8", u"csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 iso_8859-8:1988 visual"},
        {u"ISO-8859-8-I", "ISO-8859-8", u"csiso88598i iso-8859-8-i logical"},
        {u"ISO-8859-10", "ISO-8859-10", u"csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
        {u"ISO-8859-13", "ISO-8859-13", u"iso-8859-13 iso8859-13 iso885913"},
        {u"ISO-8859-14", "ISO-8859-14", u"iso-8859-14 iso8859-14 iso885914"},
        {u"ISO-8859-15", "ISO-8859-15", u"csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
        {u"ISO-8859-16", "ISO-8859-16", u"iso-8859-16"},
        {u"KOI8-R", "KOI8-R", u"cskoi8r koi koi8 koi8-r koi8_r"},
        {u"KOI8-U", "KOI8-U", u"koi8-ru koi8-u"},
        {u"macintosh", "MACINTOSH", u"csmacintosh mac macintosh x-mac-roman"},
        {u"windows-874", "CP874", u"dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
        {u"windows-1250", "CP1250", u"cp1250 windows-1250 x-cp1250"},
        {u"windows-1251", "CP1251", u"cp1251 windows-1251 x-cp1251"},
        {u"windows-1252", "CP1252", u"ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
        {u"windows-1253", "CP1253", u"cp1253 windows-1253 x-cp1253"},
        {u"windows-1254", "CP1254", u"cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 windows-1254 x-cp1254"},
        {u"windows-1255", "CP1255", u"cp1255 windows-1255 x-cp1255"},
        {u"windows-1256", "CP1256", u"cp1256 windows-1256 x-cp1256"},
        {u"windows-1257", "CP1257", u"cp1257 windows-1257 x-cp1257"},
        {u"windows-1258", "CP1258", u"cp1258 windows-1258 x-cp1258"},
        {u"x-mac-cyrillic", "MAC-CYRILLIC", u"x-mac-cyrillic x-mac-ukrainian"},
        {u"GBK", "GB18030", u"chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
        {u"gb18030", "GB18030", u"gb18030"},
        {u"Big5", "BIG5-HKSCS", u"big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
        {u"EUC-JP", "EUC-JP", u"cseucpkdfmtjapanese euc-jp x-euc-jp"},
        {u"ISO-2022-JP", "ISO-2022-JP", u"csiso2022jp iso-2022-jp"},
        {u"Shift_JIS", "CP932", u"csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
        {u"EUC-KR", "CP949", u"cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 windows-949"},
        {u"replacement", "", u"csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement"},
        {u"UTF-16BE", "UTF-16BE", u"unicodefffe utf-16be"},
        {u"UTF-16LE", "UTF-16LE", u"csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
        {u"x-user-defined", "", u"x-user-defined"},
};

// Windows code-page names of the code page table and of the charset codes, which keep their
// Windows meaning where the label table differs or lacks them. hz-gb-2312 is not among them: the
// converter has no HZ, and its label names the replacement encoding, as in browsers.
constexpr std::pair<std::u16string_view, const char*> kWindowsCharsets[] = {
    {u"big5-hkscs", "BIG5-HKSCS"}, {u"dos-862", "CP862"},     {u"dos-720", "CP720"},   {u"ibm852", "CP852"},
    {u"_autodetect", ""},          {u"x-cp20936", "GB18030"}, {u"cp936", "GB18030"},   {u"ms936", "GB18030"},
    {u"936", "GB18030"},           {u"ms950", "CP950"},       {u"cp950", "CP950"},
};

CWString TrimmedLowerLabel(CWConstString label)
{
    size_t first = 0, last = label.size();
    while (first < last && IsBlankUnit(label[first]))
        ++first;
    while (last > first && IsBlankUnit(label[last - 1]))
        --last;
    return AsciiLowerText(label.substr(first, last - first));
}

const WebEncoding* WebEncodingOf(CWConstString label)
{
    static const std::unordered_map<CWString, const WebEncoding*> byLabel = [] {
        std::unordered_map<CWString, const WebEncoding*> table;
        for (const WebEncoding& encoding : kWebEncodings) {
            for (const CWString& word : SplitText(encoding.labels, u" ", EmptyParts::Drop))
                table.emplace(word, &encoding);
        }
        return table;
    }();
    const auto found = byLabel.find(TrimmedLowerLabel(label));
    return found == byLabel.end() ? nullptr : found->second;
}

// The converter's name for decoding bytes labelled name: a Windows name first, then a label,
// else the name itself for the converter to try; empty for replacement and x-user-defined.
std::string DecoderName(CWConstString name)
{
    const CWString lower = TrimmedLowerLabel(name);
    for (const auto& [windowsName, converterName] : kWindowsCharsets) {
        if (lower == windowsName)
            return converterName;
    }
    if (const WebEncoding* encoding = WebEncodingOf(lower))
        return encoding->converterName;
    return Utf8FromText(lower);
}

// The same for encoding a text: GBK labels write the GBK table itself, not GB18030's four-byte
// forms, and Big5 labels other than big5-hkscs write the plain Big5 table that every Big5 reader
// knows (reading them takes the Hong Kong characters as well).
std::string EncoderName(CWConstString name)
{
    const std::string decoder = DecoderName(name);
    const CWString lower = AsciiLowerText(TrimSpaces(name));
    if (decoder == "GB18030" && lower != u"gb18030")
        return "CP936";
    if (decoder == "BIG5-HKSCS" && lower != u"big5-hkscs")
        return "CP950";
    return decoder;
}

// UTF-8, UTF-16, UTF-16LE or UTF-16BE for the labels of those encodings, so that they take the
// direct conversions; any other name upper-cased.
CWString DirectOrUpperName(CWConstString name)
{
    if (const WebEncoding* encoding = WebEncodingOf(name);
        encoding && (encoding->name == u"UTF-8" || encoding->name == u"UTF-16BE" ||
                     (encoding->name == u"UTF-16LE" && AsciiUpperText(TrimSpaces(name)) != u"UTF-16")))
        return CWString(encoding->name);
    return AsciiUpperText(name);
}

// Into UTF-16LE bytes; false when the converter does not know the charset.
bool DecodeNamedCharset(ByteBuffer& bytes, CWConstString name)
{
    const std::string decoder = DecoderName(name);
    if (!decoder.empty())
        return DecodeToUtf16Bytes(bytes, decoder);
    const WebEncoding* encoding = WebEncodingOf(name);
    if (!encoding)
        return false;
    CWString text;
    if (encoding->name == u"replacement") {
        // Labels of encodings that can hide markup from filters: the whole page is one U+FFFD.
        if (!bytes.empty())
            text = u"\uFFFD";
    } else { // x-user-defined: the high bytes go to U+F780..U+F7FF
        text.reserve(bytes.size());
        for (const uint8_t byte : bytes)
            text.push_back(byte < 0x80 ? char16_t(byte) : char16_t(0xF780 + byte - 0x80));
    }
    bytes = Utf16BytesFromText(text);
    return true;
}

bool ConvertThroughConverter(ByteBuffer& bytes, CWConstString source, CWConstString target)
{
    ByteBuffer converted = bytes;
    if (!DecodeNamedCharset(converted, source))
        return false;
    const std::string to = EncoderName(target);
    if (to.empty())
        return false;
    if (IconvCharsetName(to) != "UTF-16LE" && !EncodeCharset(TextFromUtf16Bytes(converted), to, converted))
        return false;
    bytes = std::move(converted);
    return true;
}

// The charset a meta tag names for a page whose bytes are ASCII-compatible (no mark, no UTF-16
// look), as browsers take it: a UTF-16 label cannot describe such bytes and means UTF-8, and
// x-user-defined means windows-1252. Any other name stays as written in the page.
CWString MetaCharsetOfAsciiPage(const ByteBuffer& bytes)
{
    CWString name = FindMetaCharsetInSystemBytes(bytes.View());
    if (const WebEncoding* encoding = WebEncodingOf(name)) {
        if (encoding->name == u"UTF-16LE" || encoding->name == u"UTF-16BE")
            return u"UTF-8";
        if (encoding->name == u"x-user-defined")
            return u"windows-1252";
    }
    return name;
}

// The names under which text is decoded with GB18030 (GBK, GB2312, their labels and code page 936).
bool IsGbkFamilyName(CWConstString name) { return DecoderName(name) == "GB18030"; }

void DropLeadingBytes(ByteBuffer& bytes, int32_t count)
{
    if (count > 0)
        bytes.erase(bytes.begin(), bytes.begin() + std::min<size_t>(static_cast<size_t>(count), bytes.size()));
}

// "ANSI" and "UTF8" as ConvertTextEncoding rewrites them in the caller's text.
void ResolveAliasName(CWString& name, CWConstString ansiName, const CWString& system)
{
    const CWString upper = AsciiUpperText(name);
    if (upper == u"ANSI")
        name = ansiName.empty() ? system : CWString(ansiName);
    else if (upper == u"UTF8")
        name = u"UTF-8";
}

int32_t MarkLengthFor(const ByteBuffer& bytes, CWConstString encodingName)
{
    const ByteBuffer mark = GetEncodingBom(encodingName);
    return !mark.empty() && StartsWithBytes(bytes, mark.View()) ? static_cast<int32_t>(mark.size()) : 0;
}

} // namespace

ByteBuffer GetEncodingBom(CWConstString encodingName)
{
    const CWString upper = AsciiUpperText(encodingName);
    if (upper == u"UTF-8")
        return ByteBuffer(std::string_view("\xEF\xBB\xBF"));
    if (upper == u"UTF-16" || upper == u"UTF-16LE")
        return ByteBuffer(std::string_view("\xFF\xFE"));
    if (upper == u"UTF-16BE")
        return ByteBuffer(std::string_view("\xFE\xFF"));
    return {};
}

namespace {

// The length of the well-formed UTF-8 sequence at bytes[i] (RFC 3629: no C0/C1 or F5-FF lead
// bytes, no overlong forms, no surrogates, nothing above U+10FFFF); 0 when there is none.
size_t WellFormedUtf8Length(const ByteBuffer& bytes, size_t i)
{
    const size_t n = bytes.size();
    const uint8_t lead = bytes[i];
    const auto inRange = [&](size_t at, uint8_t low, uint8_t high) { return at < n && bytes[at] >= low && bytes[at] <= high; };
    if (lead >= 0xC2 && lead <= 0xDF)
        return inRange(i + 1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
        const uint8_t high = lead == 0xED ? 0x9F : 0xBF;
        return inRange(i + 1, low, high) && inRange(i + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
        const uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
        return inRange(i + 1, low, high) && inRange(i + 2, 0x80, 0xBF) && inRange(i + 3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

} // namespace

bool IsLikelyUtf8(const ByteBuffer& bytes)
{
    const size_t n = bytes.size();
    size_t plain = 0, good = 0, bad = 0;
    size_t i = 0;
    while (i < n) {
        if (bytes[i] < 0x80) {
            ++plain;
            ++i;
        } else if (const size_t length = WellFormedUtf8Length(bytes, i); length > 0) {
            ++good;
            i += length;
        } else {
            ++bad;
            ++i;
        }
    }
    return plain != n && good > bad;
}

CWString FindMetaCharset(CWConstString pageText)
{
    int64_t from = 0;
    while (true) {
        const int64_t a = FindText(pageText, u"<meta", from, true);
        if (a < 0)
            return {};
        const size_t tagStart = static_cast<size_t>(a) + 5;
        const int64_t b = FindText(pageText, u">", static_cast<int64_t>(tagStart));
        if (b < 0)
            return {};
        CWString value = CharsetOfMetaTag(pageText.substr(tagStart, static_cast<size_t>(b) - tagStart));
        if (!value.empty())
            return value;
        from = b + 1;
    }
}

CWString CharsetFromContentType(CWConstString contentType)
{
    const WenBenShuZuLei parts = SplitText(contentType, u";", EmptyParts::Drop);
    for (size_t i = 1; i < parts.size(); ++i) {
        const size_t equals = parts[i].find(u'=');
        if (equals == CWString::npos || !EqualsIgnoreAsciiCase(TrimSpaces(parts[i].substr(0, equals)), u"charset"))
            continue;
        CWString value = TrimSpaces(parts[i].substr(equals + 1));
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = TrimSpaces(value.substr(1, value.size() - 2));
        return value;
    }
    return {};
}

CWString CodePageName(int32_t codePage)
{
    const CWString marker = u"\r\n" + TextFromInteger(codePage) + u",";
    const int64_t found = FindText(CodePageTable, marker);
    if (found < 0)
        return {};
    const size_t nameStart = static_cast<size_t>(found) + marker.size();
    const size_t nameEnd = CodePageTable.find(u',', nameStart);
    if (nameEnd == CWString::npos)
        return {};
    return AsciiUpperText(CWConstString(CodePageTable).substr(nameStart, nameEnd - nameStart));
}

CWString SystemCodePageName() { return CodePageName(kSystemCodePage); }

CWString DetectTextEncoding(const ByteBuffer& bytes, bool isHtml, int32_t* bomLength, CWConstString defaultName)
{
    const auto setMark = [&](int32_t length) {
        if (bomLength)
            *bomLength = length;
    };
    CWString name;
    if (StartsWithBytes(bytes, "\xEF\xBB\xBF")) {
        name = u"UTF-8";
        setMark(3);
    } else if (StartsWithBytes(bytes, "\xFF\xFE")) {
        name = u"UTF-16";
        setMark(2);
    } else if (StartsWithBytes(bytes, "\xFE\xFF")) {
        name = u"UTF-16BE";
        setMark(2);
    } else if (LooksLikeUtf16(bytes.View(), ByteOrder::LittleEndian)) {
        name = u"UTF-16";
    } else if (LooksLikeUtf16(bytes.View(), ByteOrder::BigEndian)) {
        name = u"UTF-16BE";
    } else if (isHtml) {
        name = MetaCharsetOfAsciiPage(bytes);
        const CWString upper = AsciiUpperText(name);
        // Many pages declare GB2312 and are saved as UTF-8 anyway.
        if ((upper == u"GBK" || upper == u"GB2312") && IsLikelyUtf8(bytes) && !ReadsBetterAsGbkThanUtf8(bytes.View()))
            name = u"UTF-8";
    }
    if (name.empty()) {
        CWString fallback = !defaultName.empty() ? CWString(defaultName) : SystemCodePageName();
        if (fallback.empty())
            fallback = u"GBK";
        const bool gbkFallback = IsGbkFamilyName(fallback);
        name = IsLikelyUtf8(bytes) && !(gbkFallback && ReadsBetterAsGbkThanUtf8(bytes.View())) ? CWString(u"UTF-8") : fallback;
    }
    return name;
}

bool ConvertTextEncoding(ByteBuffer& bytes, CWString& sourceName, CWString& targetName, int32_t skipCount,
                         CWConstString ansiName)
{
    const CWString system = SystemCodePageName();
    ResolveAliasName(sourceName, ansiName, system);
    ResolveAliasName(targetName, ansiName, system);
    const CWString source = DirectOrUpperName(sourceName);
    const CWString target = DirectOrUpperName(targetName);
    DropLeadingBytes(bytes, skipCount);
    if (source == target)
        return true;
    const CWString directNames = system + u"|UTF-8|UTF-16|UTF-16LE|UTF-16BE";
    if (ListContainsText(source, directNames, u"|") && ListContainsText(target, directNames, u"|")) {
        ConvertDirectly(bytes, source, target, system);
        return true;
    }
    if (ConvertThroughConverter(bytes, sourceName, targetName))
        return true;
    bytes.clear();
    return false;
}

bool ListContainsText(CWConstString text, CWConstString list, CWConstString separators)
{
    for (const CWString& part : SplitTextByChars(list, separators, EmptyParts::Drop)) {
        if (part == text)
            return true;
    }
    return false;
}

void DecodeBytesToUtf16(ByteBuffer& bytes, CWConstString filePath, CWString& encodingName, bool* hasMark,
                        ByteBuffer* rawBytes, CWConstString defaultName)
{
    const CWString fallback = (defaultName == u"系统默认" || defaultName == u"默认") ? CWString() : CWString(defaultName);
    if (!filePath.empty()) {
        bytes = ReadFileToBuffer(filePath);
        if (rawBytes)
            *rawBytes = bytes;
    }
    int32_t skip = 0;
    if (!encodingName.empty())
        skip = MarkLengthFor(bytes, encodingName);
    else
        encodingName = DetectTextEncoding(bytes, false, &skip, fallback);
    if (hasMark)
        *hasMark = skip != 0;
    CWString target = u"UTF-16";
    ConvertTextEncoding(bytes, encodingName, target, skip, fallback);
}

CWString DecodeBytesToText(CWConstString filePath, CWString& encodingName, bool* hasMark, CWConstString defaultName)
{
    ByteBuffer bytes;
    DecodeBytesToUtf16(bytes, filePath, encodingName, hasMark, nullptr, defaultName);
    return TextFromUtf16Bytes(bytes);
}
