#pragma once
// The attribute list of an HTML start tag: records of name and value words, reading and writing
// one attribute of an element text, and the tag name of a start tag.
//
// A pair is a name, "=" and a value (quoted with " or ', or running to the next blank, ">" or
// "<"); blanks around "=" are allowed, tabs, form feeds, CR and LF count as blanks, and
// attributes without "=" give no record. Stateless; any thread.

#include "commandset/position_record.h"
#include "framework/core/containers.h"
#include "framework/core/object_base.h"

#include <optional>
#include <vector>

// One attribute record: the lower-cased name and one lower-cased word of the value.
class ChengFengJianZhiLei : public Object<ChengFengJianZhiLei> {
public:
    static constexpr char kClassName[] = "ChengFengJianZhiLei";

    ChengFengJianZhiLei() = default;
    // Both texts are trimmed of the characters up to U+0020 at either end.
    ChengFengJianZhiLei(CWConstString key, CWConstString value);

    CWString key;
    CWString value;

    static constexpr auto Fields()
    {
        return std::tuple{CF_FIELD(ChengFengJianZhiLei, key), CF_FIELD(ChengFengJianZhiLei, value)};
    }
};
extern template class Object<ChengFengJianZhiLei>;

using ZiFuShuZuLei = std::vector<char16_t>;

// The working copy of a tag text while its attributes are read.
class ChengFengWenBenQuChanZiLei : public Object<ChengFengWenBenQuChanZiLei> {
public:
    static constexpr char kClassName[] = "ChengFengWenBenQuChanZiLei";

    ZiFuShuZuLei characters;
    int32_t count = 0;

    static constexpr auto Fields()
    {
        return std::tuple{CF_FIELD(ChengFengWenBenQuChanZiLei, characters), CF_FIELD(ChengFengWenBenQuChanZiLei, count)};
    }
};
extern template class Object<ChengFengWenBenQuChanZiLei>;

using AttributeRecords = ObjectArray<ChengFengJianZhiLei>;

// Replaces records by the records of every pair in text, in order. When wanted is not empty and a
// pair of that name (ASCII case ignored) comes, returns its value as written and stops there (the
// records then hold the pairs before it); place, when given, receives in start the index of the
// name's first character and in end the index of the value's last character (of the closing
// quote for a quoted value). Otherwise returns "" and leaves place alone.
CWString ParseHtmlAttributes(CWConstString text, AttributeRecords& records, CWConstString wanted = {},
                             ChengFengWeiZhiLei* place = nullptr);

// Appends the records of one pair: one per blank-separated word of the value, or one with an
// empty value when there is no word (none at all for an empty name).
void AddAttributeRecords(CWConstString name, CWConstString value, AttributeRecords& records);

// Without newValue: the trimmed value of the first pair named name anywhere in elementText; ""
// when there is none. With newValue: a copy of elementText in which that pair (name through the
// end of its value) is replaced by name="newValue", or, when absent, the pair is inserted after
// the tag name of the first start tag. A double quote in newValue is written as "&quot;".
CWString GetAttributeValue(CWConstString elementText, CWConstString name,
                           const std::optional<CWString>& newValue = std::nullopt);

// The tag name of a start tag ("<br/>" gives "br", "<td\r\nclass=x>" gives "td"), letter case kept;
// "" when a blank comes before the "<".
CWString TagNameOf(CWConstString startTagText);
void ReduceToTagName(CWString& text);

// An attribute value as a browser reads it: character references replaced by their characters.
// Numeric ones ("&#47;", "&#x2F;", the ";" may be left out) give their code point (U+FFFD for 0,
// surrogates and beyond U+10FFFF; 128 to 159 as windows-1252 reads them); named ones are the
// ASCII punctuation names and "nbsp", "amp", "lt", "gt", "quot", "apos". "amp", "lt", "gt",
// "quot" and "nbsp" may be written without ";" unless a letter, digit or "=" follows ("?a=1&ampb"
// stays as written). Anything else stays as written.
CWString DecodeCharacterReferences(CWConstString value);
