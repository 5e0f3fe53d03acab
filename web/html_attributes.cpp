#include "web/html_attributes.h"

#include "commandset/text_helpers.h"
#include "framework/text_pieces.h"

namespace {

constexpr char16_t kNoQuote = 0;

// Tabs and form feeds separate attributes as blanks do (CR and LF are blanks in the working copy).
bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\f'; }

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
        for (int32_t i = 0; i < buffer.count; ++i) {
            if (Step(i, buffer.characters[i]))
                return true;
        }
        // A value that ran to the end of the text, or a quote that never closed.
        return mark != -1 && !name.empty() && Deliver(Slice(mark + 1, buffer.count - 1), buffer.count - 1);
    }

    CWString found;

private:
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
            if (Deliver(Slice(mark + 1, i - 1), i))
                return true;
            mark = -1;
            name.clear();
            quote = kNoQuote;
            return false;
        }
        if (!IsBlank(c) && c != u'>' && c != u'<')
            return false;
        // The "/" of "/>" closes the tag and is no part of the value.
        const int32_t last = (c == u'>' && buffer.characters[i - 1] == u'/') ? i - 2 : i - 1;
        if (Deliver(Slice(mark + 1, last), last))
            return true;
        name.clear();
        mark = i;
        return false;
    }

    void LookForName(int32_t i, char16_t c)
    {
        if (mark == -1) {
            if (IsBlank(c) || c == u'>')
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
        while (nameEnd > mark + 1 && buffer.characters[nameEnd - 1] <= u' ')
            --nameEnd;
        nameStart = nameEnd - static_cast<int32_t>(name.size());
    }

    void BeginValue(int32_t i, char16_t c)
    {
        if (c == u'"' || c == u'\'') {
            quote = c;
            mark = i;
        } else if (!IsBlank(c) && c != u'>') {
            mark = i - 1;
        }
    }

    bool Deliver(CWString value, int32_t end)
    {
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
    records.clear();
    AttributeWalk walk(text, records, wanted, place);
    return walk.Run() ? walk.found : CWString();
}

void AddAttributeRecords(CWConstString name, CWConstString value, AttributeRecords& records)
{
    const CWString key = AsciiLowerText(TrimSpaces(name));
    const WenBenShuZuLei words = SplitTextByChars(AsciiLowerText(TrimSpaces(value)), u" \t\f\r\n", EmptyParts::Drop);
    for (const CWString& word : words)
        records.emplace_back(key, word);
    if (words.empty() && !key.empty())
        records.emplace_back(key, CWString());
}

CWString GetAttributeValue(CWConstString elementText, CWConstString name, const std::optional<CWString>& newValue)
{
    if (TrimSpaces(name).empty())
        return newValue ? CWString(elementText) : CWString();
    ChengFengWeiZhiLei place;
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
    return ReplaceSubstring(elementText, u"<" + tag, u"<" + tag + u" " + pair, 0, 1);
}

CWString TagNameOf(CWConstString startTagText)
{
    CWString copy;
    copy.reserve(startTagText.size());
    for (char16_t unit : startTagText) {
        if (unit != u'/')
            copy.push_back(unit == u'\r' || unit == u'\n' || unit == u'\t' || unit == u'\f' ? u' ' : unit);
    }
    const size_t lessThan = copy.find(u'<');
    const int64_t a = lessThan == CWString::npos ? -1 : static_cast<int64_t>(lessThan);
    size_t stop = copy.find(u' ');
    if (stop == CWString::npos)
        stop = copy.find(u'>');
    const int64_t b = stop == CWString::npos ? static_cast<int64_t>(copy.size()) + 1 : static_cast<int64_t>(stop);
    const int64_t count = b - a - 1;
    if (count <= 0)
        return {};
    return copy.substr(static_cast<size_t>(a + 1), static_cast<size_t>(count));
}

void ReduceToTagName(CWString& text) { text = TagNameOf(text); }
