#include "web/text_encodings.h"

#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "pinyin/builtin_tables.h"
#include "framework/text_pieces.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>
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

// A charset written without quotes ends at a quote, blank, ";", "/" or the end of the tag, so
// that the common «<meta charset=utf-8>» is read as well as «content="...; charset=gbk"».
CWString UnquotedCharset(CWConstString tagText)
{
    const int64_t a = FindText(tagText, u"charset=", 0, true);
    if (a < 0)
        return {};
    const size_t begin = static_cast<size_t>(a) + 8;
    size_t end = begin;
    while (end < tagText.size() && !EndsUnquotedCharset(tagText[end]))
        ++end;
    return CWString(tagText.substr(begin, end - begin));
}

// tagText is what lies between "<meta" and the following ">".
CWString CharsetOfMetaTag(CWConstString tagText)
{
    CWString value = ExtractBetween(tagText, u"charset=\"", u"\"");
    if (value.empty())
        value = ExtractBetween(tagText, u"charset='", u"'");
    if (value.empty())
        value = UnquotedCharset(tagText);
    return value;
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

// Decodes the bytes in place into UTF-16LE; false when iconv does not know the charset.
bool DecodeToUtf16Bytes(ByteBuffer& bytes, const std::string& iconvName)
{
    ByteBuffer out;
    if (!DecodeCharsetToUtf16Bytes(bytes.data(), bytes.size(), iconvName, out))
        return false;
    bytes = std::move(out);
    return true;
}

void AnsiToUtf16Bytes(ByteBuffer& bytes)
{
    if (!DecodeToUtf16Bytes(bytes, "CP936"))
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

// The iconv name of a Windows MIME charset name, for the names the framework's table lacks.
std::string ConverterCharsetName(CWConstString name)
{
    const CWString lower = AsciiLowerText(TrimSpaces(name));
    static const std::array<std::pair<std::u16string_view, const char*>, 4> extra = {{
        {u"dos-862", "CP862"},
        {u"iso-8859-8-i", "ISO-8859-8"},
        {u"iso-8859-6-i", "ISO-8859-6"},
        {u"x-cp20936", "CP936"},
    }};
    for (const auto& [windowsName, iconvName] : extra) {
        if (lower == windowsName)
            return iconvName;
    }
    return Utf8FromText(lower);
}

// Into UTF-16LE bytes.
bool DecodeNamedCharset(ByteBuffer& bytes, const std::string& charset) { return DecodeToUtf16Bytes(bytes, charset); }

bool ConvertThroughIconv(ByteBuffer& bytes, CWConstString source, CWConstString target)
{
    const std::string from = ConverterCharsetName(source);
    const std::string to = ConverterCharsetName(target);
    if (from.empty() || to.empty())
        return false;
    ByteBuffer converted = bytes;
    if (!DecodeNamedCharset(converted, from))
        return false;
    if (IconvCharsetName(to) != "UTF-16LE" && !EncodeCharset(TextFromUtf16Bytes(converted), to, converted))
        return false;
    bytes = std::move(converted);
    return true;
}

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

bool IsLikelyUtf8(const ByteBuffer& bytes)
{
    const size_t n = bytes.size();
    const auto continuation = [&](size_t at) { return (bytes[at] & 0xC0) == 0x80; };
    size_t plain = 0, good = 0, bad = 0;
    size_t i = 0;
    while (i < n) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            ++plain;
            ++i;
        } else if ((lead & 0xE0) == 0xC0 && i + 1 < n && continuation(i + 1)) {
            ++good;
            i += 2;
        } else if ((lead & 0xF0) == 0xE0 && i + 2 < n && continuation(i + 1) && continuation(i + 2)) {
            ++good;
            i += 3;
        } else if ((lead & 0xF8) == 0xF0 && i + 3 < n && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
            ++good; // four-byte sequences: emoji and the rarer CJK characters
            i += 4;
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
    } else if (bytes.size() >= 2 && bytes[1] == 0) {
        name = u"UTF-16";
    } else if (bytes.size() >= 2 && bytes[0] == 0) {
        name = u"UTF-16BE";
    } else if (isHtml) {
        name = FindMetaCharsetInSystemBytes(bytes.View());
        const CWString upper = AsciiUpperText(name);
        // Many pages declare GB2312 and are saved as UTF-8 anyway.
        if ((upper == u"GBK" || upper == u"GB2312") && IsLikelyUtf8(bytes))
            name = u"UTF-8";
    }
    if (name.empty()) {
        if (IsLikelyUtf8(bytes))
            name = u"UTF-8";
        else if (!defaultName.empty())
            name = defaultName;
        else
            name = SystemCodePageName();
        if (name.empty())
            name = u"GBK";
    }
    return name;
}

bool ConvertTextEncoding(ByteBuffer& bytes, CWString& sourceName, CWString& targetName, int32_t skipCount,
                         CWConstString ansiName)
{
    const CWString system = SystemCodePageName();
    ResolveAliasName(sourceName, ansiName, system);
    ResolveAliasName(targetName, ansiName, system);
    const CWString source = AsciiUpperText(sourceName);
    const CWString target = AsciiUpperText(targetName);
    DropLeadingBytes(bytes, skipCount);
    if (source == target)
        return true;
    const CWString directNames = system + u"|UTF-8|UTF-16|UTF-16LE|UTF-16BE";
    if (ListContainsText(source, directNames, u"|") && ListContainsText(target, directNames, u"|")) {
        ConvertDirectly(bytes, source, target, system);
        return true;
    }
    if (ConvertThroughIconv(bytes, sourceName, targetName))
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
