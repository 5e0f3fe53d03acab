/*
 * Tests the attribute helpers of web/html_attributes against tables of tags and values.
 * ParseHtmlAttributes turns a start tag into key and value records and can also return one wanted
 * attribute with its place in the tag. GetAttributeValue reads or rewrites a single attribute.
 * TagNameOf and ReduceToTagName give a tag's name, and DecodeCharacterReferences turns references
 * into characters. A failing table case prints its input.
 */
#include "web/html_attributes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records as "key=value" texts, in order.
std::vector<CWString> Pairs(const AttributeRecords& records)
{
    std::vector<CWString> out;
    // Joining key and value with "=" lets a whole record list be compared to one expected vector.
    for (const ChengFengJianZhiLei& record : records)
        out.push_back(record.key + u"=" + record.value);
    return out;
}

struct RecordsCase {
    const char16_t* tag;
    std::vector<CWString> expected;
};

} // namespace

TEST(HtmlAttributes, RecordsTable)
{
    // Keys and values come out in lower case, and a value with blanks gives one record per word.
    // An attribute without =, or with nothing after it, gives no record, while a quoted empty
    // value gives a record with an empty value.
    const RecordsCase cases[] = {
        {u"<a href='x' title=y>", {u"href=x", u"title=y"}},
        {u"<a href = 'x'>", {u"href=x"}},
        {u"<input disabled name=x>", {u"name=x"}},
        {u"<img src=a.png/>", {u"src=a.png"}},
        {u"<img src=a.png />", {u"src=a.png"}},
        {u"<p class='A  b'>", {u"class=a", u"class=b"}},
        {u"<p id=''>", {u"id="}},
        {u"<a title='x y>z'>", {u"title=x", u"title=y>z"}},
        {u"<a b=1\r\nc=2>", {u"b=1", u"c=2"}},
        {u"<a b=>", {}},
        {u"<a =x>", {}},
        {u"<div a=1><span b=2>", {u"a=1", u"b=2"}},
        {u"<a HREF=\"It's\">", {u"href=it's"}},
        {u"<a title='never closed>", {u"title=never", u"title=closed>"}},
        {u"<a x=1 y=\"2\"z=3>", {u"x=1", u"y=2"}}, // z directly after a quote has no separator before it
        {u"no tag at all", {}},
        // Tabs and form feeds separate attributes and value words as blanks do.
        {u"<a\thref=\"x\">", {u"href=x"}},
        {u"<a\fhref=x\ttitle=y>", {u"href=x", u"title=y"}},
        {u"<p\tclass='a\tb'>", {u"class=a", u"class=b"}},
        {u"<input\tdisabled\tname=x>", {u"name=x"}},
    };
    for (const RecordsCase& c : cases) {
        AttributeRecords records;
        // The stale record must be gone afterwards, which shows the call clears the list rather
        // than adding to it.
        records.emplace_back(u"stale", u"record");
        // With no wanted attribute named, the returned value is always empty.
        EXPECT_EQ(ParseHtmlAttributes(c.tag, records), u"");
        EXPECT_EQ(Pairs(records), c.expected) << Utf8FromText(c.tag);
    }
}

TEST(HtmlAttributes, WantedAttributeAndItsPlace)
{
    AttributeRecords records;
    ChengFengWeiZhiLei place;
    place.start = -1;
    // The wanted name is matched without case. Its place runs from index 12, where title starts,
    // to 18, the last character of its value y.
    EXPECT_EQ(ParseHtmlAttributes(u"<a href='x' title=y>", records, u"TITLE", &place), u"y");
    EXPECT_EQ(place.start, 12);
    EXPECT_EQ(place.end, 18);
    // The wanted attribute itself is left out of the records, so only href remains.
    EXPECT_EQ(Pairs(records), std::vector<CWString>{u"href=x"});

    place.start = -1;
    EXPECT_EQ(ParseHtmlAttributes(u"<input disabled name=x>", records, u"name", &place), u"x");
    EXPECT_EQ(place.start, 16); // the name itself, not the value-less attribute before it
    EXPECT_EQ(place.end, 21);

    place.start = -1;
    // The wanted value comes back as written, with blanks and capitals kept, unlike the records.
    EXPECT_EQ(ParseHtmlAttributes(u"<a b=' Mixed Case '>", records, u"b", &place), u" Mixed Case ");
    EXPECT_EQ(place.end, 18); // the closing quote

    place.start = -1;
    // A missing attribute gives an empty value and leaves place untouched, so start keeps the -1
    // set before.
    EXPECT_EQ(ParseHtmlAttributes(u"<a b=1>", records, u"c", &place), u"");
    EXPECT_EQ(place.start, -1);
}

namespace {
struct WriteCase {
    const char16_t* element;
    const char16_t* name;
    const char16_t* value;
    const char16_t* expected;
};
} // namespace

TEST(HtmlAttributes, ReadAndWriteTable)
{
    // Reading trims the value's outer blanks and matches the name without case. The id is still
    // found when it sits in a later tag than the first.
    EXPECT_EQ(GetAttributeValue(u"<meta content=' 0; URL=/x '>", u"content"), u"0; URL=/x");
    EXPECT_EQ(GetAttributeValue(u"<div><span id=inner></span></div>", u"ID"), u"inner");
    EXPECT_EQ(GetAttributeValue(u"<div>", u"id"), u"");

    // An existing attribute is rewritten in place, with double quotes and the caller's spelling of
    // the name. A missing one goes in just after the tag name, and a double quote in the value
    // becomes &quot;. Text without a tag, or an empty name, leaves the element as it was.
    const WriteCase cases[] = {
        {u"<div class=x>", u"id", u"n", u"<div id=\"n\" class=x>"},
        {u"<div class=x>", u"class", u"y", u"<div class=\"y\">"},
        {u"<x a=b/>", u"a", u"z", u"<x a=\"z\"/>"},
        {u"<input disabled name=x>", u"name", u"n", u"<input disabled name=\"n\">"},
        {u"<a b='1' c=\"2\" d=3>", u"C", u"9", u"<a b='1' C=\"9\" d=3>"},
        {u"<a title=x>", u"title", u"say \"hi\"", u"<a title=\"say &quot;hi&quot;\">"},
        {u"<br/>", u"id", u"n", u"<br id=\"n\"/>"},
        {u"text only", u"id", u"n", u"text only"},
        {u"<p>", u"", u"n", u"<p>"},
    };
    for (const WriteCase& c : cases)
        EXPECT_EQ(GetAttributeValue(c.element, c.name, CWString(c.value)), c.expected) << Utf8FromText(c.element);
}

TEST(HtmlAttributes, TagNames)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"<br/>", u"br"},     {u"<a href=x>", u"a"}, {u"<td\r\nclass=x>", u"td"},
        {u"x <a>", u""},       {u"<DIV>", u"DIV"},    {u"<!--", u"!--"},
        {u"</p>", u"p"},       {u"", u""},            {u"<a\thref=x>", u"a"},
    };
    for (const auto& [tag, expected] : cases) {
        // ReduceToTagName must give in place what TagNameOf returns. The name keeps its case and
        // loses a leading slash, and text not starting with < gives an empty name.
        EXPECT_EQ(TagNameOf(tag), CWString(expected)) << Utf8FromText(tag);
        CWString inPlace = tag;
        ReduceToTagName(inPlace);
        EXPECT_EQ(inPlace, CWString(expected));
    }
}

TEST(HtmlAttributes, KeyValueRecordTrimsAndCopies)
{
    // The constructor trims blanks, tabs and line breaks from both ends but keeps case.
    // AssignObject must make a copy that compares equal.
    const ChengFengJianZhiLei record(u"  Key\t", u"\r\nValue ");
    EXPECT_EQ(record.key, u"Key");
    EXPECT_EQ(record.value, u"Value");
    ChengFengJianZhiLei copy;
    ASSERT_TRUE(copy.AssignObject(record));
    EXPECT_TRUE(copy == record);

    AttributeRecords records;
    // The key is trimmed and lowered, and the value is split into one lowered record per word. An
    // empty value still gives one record, but an empty key gives none.
    AddAttributeRecords(u" CLASS ", u" Nav  Main ", records);
    AddAttributeRecords(u"id", u"", records);
    AddAttributeRecords(u"", u"", records);
    EXPECT_EQ(Pairs(records), (std::vector<CWString>{u"class=nav", u"class=main", u"id="}));
}

TEST(HtmlAttributes, CharacterReferencesTable)
{
    // Numeric references work with or without the final semicolon. Zero, surrogates, values past
    // 0x10FFFF and overflowing numbers become U+FFFD. Codes 128 to 159 follow windows-1252 except
    // 129, which stays. Of the named ones only amp works without a semicolon, and then only before
    // a blank or at the end. Unknown or incomplete references stay as written.
    const struct {
        const char16_t* value;
        const char16_t* expected;
    } cases[] = {
        {u"?a=1&amp;b=2", u"?a=1&b=2"},
        {u"&#47;page.html", u"/page.html"},
        {u"&#x2F;&#X2f;&#x2F", u"///"},
        {u"&#47&#47;x", u"//x"},
        {u"&lt;&GT;&quot;&apos;&sol;&quest;&equals;&num;&percnt;", u"<>\"'/?=#%"},
        {u"a&amp b&ampc&amp=d&amp", u"a& b&ampc&amp=d&"},
        {u"&apos &sol x", u"&apos &sol x"},
        {u"&unknown; & &# &#x; &#;", u"&unknown; & &# &#x; &#;"},
        {u"&#0;&#xD800;&#1114112;&#99999999999999999999;", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {u"&#128;&#x99;&#129;", u"\u20AC\u2122\u0081"},
        {u"&#x1F600;&nbsp;", u"\U0001F600\u00A0"},
        {u"中文&amp;", u"中文&"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeCharacterReferences(c.value), CWString(c.expected)) << Utf8FromText(c.value);
}
