/*
 * Reads and edits the attributes of one HTML start tag held as text, and decodes character
 * references. ParseHtmlAttributes runs an AttributeWalk over a copy of the tag in which CR and LF
 * are blanks. The walk passes each name and value pair to AddAttributeRecords, or stops at the
 * first pair whose name matches the wanted one, ignoring case, and can report where that pair
 * lies. GetAttributeValue uses that position to read a value or to replace the pair in place, and
 * inserts the pair after the tag name when it is absent. DecodeCharacterReferences is separate
 * from the walk: it decodes numeric references and a short list of named ones as browsers read
 * them.
 */
#include "web/html_attributes.h"

#include "commandset/text_helpers.h"
#include "framework/core/text_pieces.h"

#include <algorithm>

namespace {

// quote holds this value while no value has begun or the current value is unquoted.
constexpr char16_t kNoQuote = 0;

// Tabs and form feeds separate attributes as blanks do (CR and LF are blanks in the working copy).
bool IsBlankInTag(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\f'; }

// Each CR or LF is swapped for one blank, so the length and every index stay the same and
// positions found in the copy can be used to edit the original text.
ChengFengWenBenQuChanZiLei CharactersOfTag(CWConstString text)
{
    ChengFengWenBenQuChanZiLei buffer;
    buffer.characters.assign(text.begin(), text.end());
    for (char16_t& unit : buffer.characters) {
        if (unit == u'\r' || unit == u'\n')
            unit = u' ';
    }
    buffer.count = static_cast<int32_t>(buffer.characters.size());
    return buffer;
}

// The walk over one tag text, character by character (see ParseHtmlAttributes).
class AttributeWalk {
public:
    AttributeWalk(CWConstString text, AttributeRecords& records, CWConstString wanted, ChengFengWeiZhiLei* place)
        : buffer(CharactersOfTag(text)), records(records), wanted(wanted), place(place)
    {
    }

    // True when the wanted pair was met; its value is in found.
    bool Run()
    {
        // Stops at the first wanted pair, so pairs after it are neither walked nor recorded.
        for (int32_t i = 0; i < buffer.count; ++i) {
            if (Step(i, buffer.characters[i]))
                return true;
        }
        // A value that ran to the end of the text, or a quote that never closed.
        return mark != -1 && !name.empty() && Deliver(Slice(mark + 1, buffer.count - 1), buffer.count - 1);
    }

    CWString found;

private:
    // mark is the index just before the current name or value; name is empty while no "=" has been
    // read; quote is set inside a quoted value.
    bool Step(int32_t i, char16_t c)
    {
        if (name.empty()) {
            LookForName(i, c);
            return false;
        }
        if (quote == kNoQuote && mark == -1) {
            BeginValue(i, c);
            return false;
        }
        if (quote != kNoQuote) {
            if (c != quote)
                return false;
            // The value spans from after the opening quote to before the closing quote, and the
            // pair ends at the closing quote. After it, the next name needs a blank before it.
            if (Deliver(Slice(mark + 1, i - 1), i))
                return true;
            mark = -1;
            name.clear();
            quote = kNoQuote;
            return false;
        }
        if (!IsBlankInTag(c) && c != u'>' && c != u'<')
            return false;
        // The "/" of "/>" closes the tag and is no part of the value.
        const int32_t last = (c == u'>' && buffer.characters[i - 1] == u'/') ? i - 2 : i - 1;
        if (Deliver(Slice(mark + 1, last), last))
            return true;
        name.clear();
        // The blank or bracket that ended the value serves as the separator before the next name.
        mark = i;
        return false;
    }

    void LookForName(int32_t i, char16_t c)
    {
        if (mark == -1) {
            // A name starts only after a blank or a '>', so the tag name right after '<' is never
            // taken for an attribute name.
            if (IsBlankInTag(c) || c == u'>')
                mark = i;
            return;
        }
        if (c == u'<' || c == u'>') {
            mark = -1;
        } else if (c == u'=') {
            TakeName(i);
            mark = -1;
        }
    }

    // The name is the last blank-separated word before "="; earlier words are attributes
    // without a value.
    void TakeName(int32_t equalsAt)
    {
        const CWString words = TrimSpaces(Slice(mark + 1, equalsAt - 1));
        const WenBenShuZuLei parts = SplitTextByChars(words, u" \t\f", EmptyParts::Drop);
        name = parts.size() >= 2 ? parts.back() : words;
        int32_t nameEnd = equalsAt;
        // In "<a href = "x">", mark is 2 and "=" is at 8, so nameEnd backs up from 8 to 7 and
        // nameStart is 3. The closing quote at 12 later gives the place 3 to 12, which is the text
        // href = "x".
        while (nameEnd > mark + 1 && buffer.characters[nameEnd - 1] <= u' ')
            --nameEnd;
        nameStart = nameEnd - static_cast<int32_t>(name.size());
    }

    void BeginValue(int32_t i, char16_t c)
    {
        if (c == u'"' || c == u'\'') {
            quote = c;
            mark = i;
        } else if (!IsBlankInTag(c) && c != u'>') {
            // mark is set one before the current character so that the value starts at this
            // character, as it does for a quoted value after its quote.
            mark = i - 1;
        }
    }

    bool Deliver(CWString value, int32_t end)
    {
        // With no wanted name, nothing matches and every pair goes to records; a matching pair is
        // not added to records.
        if (!wanted.empty() && EqualsIgnoreAsciiCase(name, wanted)) {
            if (place) {
                place->start = nameStart;
                place->end = end;
            }
            found = std::move(value);
            return true;
        }
        AddAttributeRecords(name, value, records);
        return false;
    }

    // Characters first through last, both included; empty when last comes before first.
    CWString Slice(int32_t first, int32_t last) const
    {
        if (last < first)
            return {};
        return CWString(buffer.characters.begin() + first, buffer.characters.begin() + last + 1);
    }

    ChengFengWenBenQuChanZiLei buffer;
    AttributeRecords& records;
    CWConstString wanted;
    ChengFengWeiZhiLei* place;
    int32_t mark = -1;
    CWString name;
    char16_t quote = kNoQuote;
    int32_t nameStart = 0;
};

CWString QuotedPair(CWConstString name, CWConstString value)
{
    // Double quotes in the value become &quot; so the value cannot end the quoted attribute, e.g.
    // a"b gives name="a&quot;b".
    return CWString(name) + u"=\"" + ReplaceSubstring(value, u"\"", u"&quot;") + u"\"";
}

} // namespace

ChengFengJianZhiLei::ChengFengJianZhiLei(CWConstString key, CWConstString value)
    : key(TrimSpaces(key)), value(TrimSpaces(value))
{
}

CWString ParseHtmlAttributes(CWConstString text, AttributeRecords& records, CWConstString wanted,
                             ChengFengWeiZhiLei* place)
{
    // Cleared first, so records holds only pairs from this tag, and only those before the wanted
    // one when it was found. A missing attribute and an empty value both return empty.
    records.clear();
    AttributeWalk walk(text, records, wanted, place);
    return walk.Run() ? walk.found : CWString();
}

void AddAttributeRecords(CWConstString name, CWConstString value, AttributeRecords& records)
{
    const CWString key = AsciiLowerText(TrimSpaces(name));
    // Values are lowercased and split into words, one record per word: class="Big  Red" gives
    // (class, big) and (class, red).
    const WenBenShuZuLei words = SplitTextByChars(AsciiLowerText(TrimSpaces(value)), u" \t\f\r\n", EmptyParts::Drop);
    for (const CWString& word : words)
        records.emplace_back(key, word);
    // A name with an empty value still gets one record with an empty value; nothing is added only
    // when both are empty.
    if (words.empty() && !key.empty())
        records.emplace_back(key, CWString());
}

CWString GetAttributeValue(CWConstString elementText, CWConstString name, const std::optional<CWString>& newValue)
{
    if (TrimSpaces(name).empty())
        return newValue ? CWString(elementText) : CWString();
    ChengFengWeiZhiLei place;
    // -1 marks "not found", since Deliver sets the place only on a match.
    place.start = -1;
    AttributeRecords records;
    const CWString value = ParseHtmlAttributes(elementText, records, name, &place);
    if (!newValue)
        return TrimSpaces(value);
    const CWString pair = QuotedPair(name, *newValue);
    CWString result(elementText);
    if (place.start != -1)
        return result.replace(static_cast<size_t>(place.start), static_cast<size_t>(place.end - place.start + 1), pair);
    const CWString tag = TagNameOf(elementText);
    if (tag.empty())
        return result;
    // When the pair is absent, it goes right after "<" and the tag name, e.g. <p> with id becomes
    // <p id="x">; without a tag name the text is returned unchanged.
    return ReplaceSubstring(elementText, u"<" + tag, u"<" + tag + u" " + pair, 0, 1);
}

CWString TagNameOf(CWConstString startTagText)
{
    CWString copy;
    copy.reserve(startTagText.size());
    for (char16_t unit : startTagText) {
        // Slashes are dropped everywhere, so "</div>" reads as "<div>" and "<br/>" as "<br>".
        if (unit != u'/')
            copy.push_back(unit == u'\r' || unit == u'\n' || unit == u'\t' || unit == u'\f' ? u' ' : unit);
    }
    const size_t lessThan = copy.find(u'<');
    const int64_t a = lessThan == CWString::npos ? -1 : static_cast<int64_t>(lessThan);
    // The first blank anywhere ends the name, and only without one does the first '>' end it. A
    // blank before '<' therefore makes count zero or less, which gives an empty name.
    size_t stop = copy.find(u' ');
    if (stop == CWString::npos)
        stop = copy.find(u'>');
    // Without '<' the name runs from the start; without a blank or '>' it runs to the end, since
    // substr clamps the oversized count.
    const int64_t b = stop == CWString::npos ? static_cast<int64_t>(copy.size()) + 1 : static_cast<int64_t>(stop);
    const int64_t count = b - a - 1;
    if (count <= 0)
        return {};
    return copy.substr(static_cast<size_t>(a + 1), static_cast<size_t>(count));
}

void ReduceToTagName(CWString& text) { text = TagNameOf(text); }

namespace {

struct NamedReference {
    CWConstString name;
    char16_t unit;
    // True for the names that are also decoded without a closing ';'.
    bool semicolonOptional;
};

constexpr NamedReference kNamedReferences[] = {
    {u"amp", u'&', true},     {u"AMP", u'&', true},     {u"lt", u'<', true},      {u"LT", u'<', true},
    {u"gt", u'>', true},      {u"GT", u'>', true},      {u"quot", u'"', true},    {u"QUOT", u'"', true},
    {u"nbsp", u'\u00A0', true}, {u"apos", u'\'', false}, {u"sol", u'/', false},    {u"quest", u'?', false},
    {u"equals", u'=', false}, {u"num", u'#', false},    {u"percnt", u'%', false}, {u"colon", u':', false},
    {u"semi", u';', false},   {u"period", u'.', false}, {u"comma", u',', false},  {u"excl", u'!', false},
    {u"commat", u'@', false}, {u"dollar", u'$', false}, {u"lpar", u'(', false},   {u"rpar", u')', false},
    {u"ast", u'*', false},    {u"plus", u'+', false},   {u"lowbar", u'_', false}, {u"verbar", u'|', false},
    {u"lsqb", u'[', false},   {u"rsqb", u']', false},   {u"lcub", u'{', false},   {u"rcub", u'}', false},
    {u"grave", u'`', false},  {u"bsol", u'\\', false},  {u"Tab", u'\t', false},  {u"NewLine", u'\n', false},
};

// What browsers read for the references 128 to 159 (windows-1252); 0 where they keep the number.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

bool IsAsciiAlphanumeric(char16_t unit)
{
    // Used to refuse a reference without ';' that runs into a letter or digit, so "&ampx" stays as
    // it is.
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

int DigitValue(char16_t unit, bool hex)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (hex && unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (hex && unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    // -1 ends the run of digits.
    return -1;
}

// The character a numeric reference stands for, as browsers read it.
void AppendReferencedCharacter(uint32_t code, CWString& out)
{
    // Zero, anything above U+10FFFF and surrogate values become U+FFFD.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    else if (code >= 0x80 && code <= 0x9F && kWindows1252High[code - 0x80] != 0)
        code = kWindows1252High[code - 0x80];
    AppendCodePoint(out, code);
}

// The reference at value[at] (an "&") appended to out; the number of units it took, 0 when it is none.
size_t DecodeReference(CWConstString value, size_t at, CWString& out)
{
    size_t i = at + 1;
    if (i < value.size() && value[i] == u'#') {
        const bool hex = i + 1 < value.size() && (value[i + 1] == u'x' || value[i + 1] == u'X');
        i += hex ? 2 : 1;
        const size_t digitsFrom = i;
        uint32_t code = 0;
        for (int digit; i < value.size() && (digit = DigitValue(value[i], hex)) >= 0; ++i)
            code = std::min<uint32_t>(code * (hex ? 16 : 10) + static_cast<uint32_t>(digit), 0x110000);
        // "&#;" and "&#x;" have no digits, so they are not references and the '&' stays as text.
        if (i == digitsFrom)
            return 0;
        if (i < value.size() && value[i] == u';')
            ++i;
        AppendReferencedCharacter(code, out);
        return i - at;
    }
    for (const NamedReference& reference : kNamedReferences) {
        // The comparison is case-sensitive, which is why the table holds both cases of some names.
        if (value.substr(i, reference.name.size()) != reference.name)
            continue;
        const size_t after = i + reference.name.size();
        if (after < value.size() && value[after] == u';') {
            out.push_back(reference.unit);
            return after + 1 - at;
        }
        // "&amp " decodes to "& ", but "a=1&amp=2" is left as it is, because '=' follows the name.
        if (reference.semicolonOptional && (after == value.size() || (!IsAsciiAlphanumeric(value[after]) && value[after] != u'='))) {
            out.push_back(reference.unit);
            return after - at;
        }
    }
    return 0;
}

} // namespace

CWString DecodeCharacterReferences(CWConstString value)
{
    CWString out;
    out.reserve(value.size());
    for (size_t at = 0; at < value.size();) {
        if (value[at] == u'&') {
            // The output is not scanned again, so "&amp;lt;" gives "&lt;" and not "<".
            if (const size_t taken = DecodeReference(value, at, out)) {
                at += taken;
                continue;
            }
        }
        out.push_back(value[at++]);
    }
    return out;
}

template class Object<ChengFengJianZhiLei>;
template class Object<ChengFengWenBenQuChanZiLei>;
