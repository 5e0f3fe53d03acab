/*
 * Tests the element search of ChengFengWangYeJieXiLei and the helpers beside it. A selector is a
 * tag name, or several split by "|", each optionally followed by ",key=value" records that are
 * alternatives; it can also be a literal start tag. FindAllHtmlElements returns how many elements
 * match and GetFoundElementText returns each in order of start. FindHtmlElement returns one
 * element by index, or with -1 the count as text. Tables check how names, quotes and closing tags
 * are read, and large pages check that the characters read, counted by UnitsRead, grow only in
 * proportion to the page.
 */
#include "web/html_parser.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A fresh parser for each search, so no case sees results kept from another.
std::vector<CWString> FindAll(CWConstString page, CWConstString selector)
{
    ChengFengWangYeJieXiLei parser;
    const int32_t count = parser.FindAllHtmlElements(page, selector);
    std::vector<CWString> texts;
    for (int32_t i = 0; i < count; ++i)
        texts.push_back(parser.GetFoundElementText(i));
    return texts;
}

struct SelectorCase {
    const char* label;
    const char16_t* page;
    const char16_t* selector;
    std::vector<CWString> expected;
};

} // namespace

TEST(HtmlParser, SelectorTable)
{
    // A name ends only at a blank, a slash or >, so b-x or a-scene never match. An element runs
    // from its start tag to its own closing tag and holds any nested one. Without a closing tag,
    // it is its start tag alone. An empty selector takes every start tag, comments and doctype
    // included, but never a closing tag.
    const SelectorCase cases[] = {
        {"b is not body, br, b1 or b-x", u"<body><br><b1>x</b1><b>1</b><B class=x>2</B><b/><b-x>3</b-x></body>", u"b",
         {u"<b>1</b>", u"<B class=x>2</B>", u"<b/>"}},
        {"a name ends at a blank, / or > only", u"<a-scene>1</a-scene><p:shape>2</p:shape><a\thref=x>3</a><p/>", u"a|p",
         {u"<a\thref=x>3</a>", u"<p/>"}},
        {"a prefixed name neither opens nor closes", u"<p>1<p:x>2</p:x></p>", u"p", {u"<p>1<p:x>2</p:x></p>"}},
        {"head is not header", u"<header>h</header><head><title>t</title></head>", u"head",
         {u"<head><title>t</title></head>"}},
        {"class word, keys and values without case", u"<div class=nav>a</div><DIV CLASS='Nav Main'>b</DIV>",
         u"div,class=main", {u"<DIV CLASS='Nav Main'>b</DIV>"}},
        {"attribute records are alternatives", u"<div id=b>1</div><div class=c>2</div><div class=a>3</div>",
         u"div,class=a,id=b", {u"<div id=b>1</div>", u"<div class=a>3</div>"}},
        {"attribute with any value", u"<input><input id=x><input disabled>", u"input,id", {u"<input id=x>"}},
        {"an attribute without = gives no record", u"<input disabled>", u"input,disabled", {}},
        {"nested elements, outer first", u"<div><div>x</div></div>", u"div", {u"<div><div>x</div></div>", u"<div>x</div>"}},
        {"closing tag with blanks before > closes", u"<div>a</div >b<DIV>c</DIV\n>", u"div",
         {u"<div>a</div >", u"<DIV>c</DIV\n>"}},
        {"closing tag with an attribute does not close", u"<div>a</div x>", u"div", {u"<div>"}},
        // Every "<" + name is a start tag, also inside a tag that never ends.
        {"an end tag without > closes nothing", u"<blockquote>q</blockquote\n\n<p>x</p>", u"blockquote|p",
         {u"<blockquote>", u"<p>x</p>"}},
        {"closing tag in capitals closes", u"<div>a</DIV>", u"div", {u"<div>a</DIV>"}},
        {"unclosed and self-closing", u"<p>a<br />", u"p|br", {u"<p>", u"<br />"}},
        {"a quoted > does not end the start tag", u"<a title='x>y' href=\"p>q\">t</a>", u"a",
         {u"<a title='x>y' href=\"p>q\">t</a>"}},
        {"a quote only opens a value after =", u"<p don't>x</p>", u"p", {u"<p don't>x</p>"}},
        {"a quote that never closes ends at the next >", u"<a title='x>y</a>", u"a", {u"<a title='x>y</a>"}},
        {"attributes after a tab are read", u"<a\thref=x>1</a><a\nhref=y>2</a>", u"a,href=y", {u"<a\nhref=y>2</a>"}},
        {"a start tag without > ends the search", u"<b>1</b><b title=x", u"b", {u"<b>1</b>"}},
        {"literal selector, tag name without case", u"<div class='X'>1</div><div>2</div>", u"<DIV class=x>",
         {u"<div class='X'>1</div>"}},
        {"several selectors sorted by start", u"<i>1</i><b>2</b><i>3</i>", u"b|i", {u"<i>1</i>", u"<b>2</b>", u"<i>3</i>"}},
        {"CJK text around elements", u"<p>中文<b>粗</b>字</p>", u"b", {u"<b>粗</b>"}},
        // In UTF-16LE bytes "<b>" appears at an odd offset here; code units hold no element.
        {"no match across code units", u"\u3C41\u6200\u3E00\u4E00", u"b", {}},
        {"empty selector: every start tag", u"</x><!doctype html><p>t</p>", u"", {u"<!doctype html>", u"<p>t</p>"}},
        {"a name runs on over <", u"<x<y>1</x<y>", u"", {u"<x<y>1</x<y>", u"<y>", u"<y>"}},
        {"names in runs of <, every tag", u"<a<b></a<b><b<b></b<b>", u"", {u"<a<b></a<b>", u"<b>", u"<b>", u"<b<b></b<b>", u"<b>", u"<b>"}},
        {"a start tag running into another ends with it", u"<div class=a <div class=b>x</div></div>", u"div",
         {u"<div class=a <div class=b>x</div></div>", u"<div class=b>x</div>"}},
        {"its attributes end where the other tag starts", u"<div class=a <div class=b>", u"div,class=b",
         {u"<div class=b>"}},
        {"attributes before the other tag", u"<div class=a <div class=b>", u"div,class=a", {u"<div class=a <div class=b>"}},
    };
    // The label names the rule a failing case breaks.
    for (const SelectorCase& c : cases)
        EXPECT_EQ(FindAll(c.page, c.selector), c.expected) << c.label;
}

TEST(HtmlParser, SingleElementByIndex)
{
    ChengFengWangYeJieXiLei parser;
    const CWString page = u"<div><div>x</div></div>";
    // Index 0 is the outer div and 1 the inner, and lastElementText keeps the last element
    // returned. An index past the matches gives an empty text.
    EXPECT_EQ(parser.FindHtmlElement(page, u"div", 0), page);
    EXPECT_EQ(parser.FindHtmlElement(page, u"div", 1), u"<div>x</div>");
    EXPECT_EQ(parser.lastElementText, u"<div>x</div>");
    EXPECT_EQ(parser.FindHtmlElement(page, u"div", 2), u"");
    // With an empty selector the comment counts as a start tag and comes before p, while the
    // closing tag </x> is passed over.
    EXPECT_EQ(parser.FindHtmlElement(u"</x><!--c--><p>", u"", 0), u"<!--c-->");
    // Index -1 returns the count as text and keeps the page in pageText. Index -5 instead returns
    // the element text and leaves pageText empty.
    EXPECT_EQ(parser.FindHtmlElement(page, u"div", -1), u"2");
    EXPECT_EQ(parser.pageText, page);
    EXPECT_EQ(parser.FindHtmlElement(u"<p>1</p>", u"p", -5), u"<p>1</p>");
    EXPECT_TRUE(parser.pageText.empty());
}

TEST(HtmlParser, FoundPositionsAndNestedCounts)
{
    ChengFengWangYeJieXiLei parser;
    const CWString page = u"<div><div>x</div></div>";
    EXPECT_EQ(parser.FindHtmlElement(page, u"div", -1), u"2");
    ASSERT_EQ(parser.foundPositions.size(), 2u);
    const ChengFengWeiZhiLei& outer = parser.foundPositions[0];
    const ChengFengWeiZhiLei& inner = parser.foundPositions[1];
    // nestedCount is the number of found elements inside: 1 for the outer div, 0 for the inner
    // one.
    EXPECT_EQ(outer.nestedCount, 1);
    EXPECT_EQ(outer.start, 0);
    EXPECT_EQ(outer.end, 2 * static_cast<int32_t>(page.size())); // bytes, just past the element
    EXPECT_EQ(inner.nestedCount, 0);
    // Positions count bytes of the UTF-16 text, two per unit. The inner div starts at unit 5, byte
    // 10, and its 12 units end at unit 17, byte 34.
    EXPECT_EQ(inner.start, 10);
    EXPECT_EQ(inner.end, 34);
    EXPECT_EQ(outer.deriveFlag, 1);

    // A single-element search leaves found positions and the kept page alone.
    EXPECT_EQ(parser.FindHtmlElement(u"<p>q</p>", u"p", 0), u"<p>q</p>");
    EXPECT_EQ(parser.foundPositions.size(), 2u);
    EXPECT_EQ(parser.GetFoundElementText(1), u"<div>x</div>");
    EXPECT_EQ(parser.GetFoundElementText(2), u"");
    EXPECT_EQ(parser.GetFoundElementText(-1), u"");

    // Keeping results adds to them; not keeping starts over.
    EXPECT_EQ(parser.FindHtmlElement(u"<i>1</i><i>2</i><i>3</i>", u"i", -1, true), u"5");
    EXPECT_EQ(parser.FindHtmlElement(u"<i>1</i><i>2</i><i>3</i>", u"i", -1, false), u"3");
    // A name with no match, like nothing, adds no results.
    EXPECT_EQ(parser.FindAllHtmlElements(u"<a>1</a><b>2</b><a>3</a>", u"a|b|nothing"), 3);
}

TEST(HtmlParser, DeeplyNestedPageKeepsCounts)
{
    CWString page;
    // Each level holds a span and then the next div, so the div found at i encloses the depth - 1
    // - i divs after it.
    constexpr int depth = 200;
    for (int i = 0; i < depth; ++i)
        page += u"<div><span>t</span>";
    for (int i = 0; i < depth; ++i)
        page += u"</div>";
    ChengFengWangYeJieXiLei parser;
    ASSERT_EQ(parser.FindAllHtmlElements(page, u"div"), depth);
    for (int i = 0; i < depth; ++i)
        EXPECT_EQ(parser.foundPositions[static_cast<size_t>(i)].nestedCount, depth - 1 - i);
    EXPECT_EQ(parser.GetFoundElementText(0), page);
}

// 32,000 nested divs: the search pairs start and closing tags in one pass, so finding the
// innermost element and removing all of them stays within the time of a few page reads.
TEST(HtmlParser, ThirtyTwoThousandNestedElements)
{
    constexpr int depth = 32000;
    CWString page;
    for (int i = 0; i < depth; ++i)
        page += u"<div>";
    page += u"x";
    for (int i = 0; i < depth; ++i)
        page += u"</div\n>";
    ChengFengWangYeJieXiLei parser;
    // The innermost div has index depth - 1. A closing tag with a line break before > still closes
    // it.
    EXPECT_EQ(parser.FindHtmlElement(page, u"div", depth - 1), u"<div>x</div\n>");
    EXPECT_TRUE(parser.FindHtmlElement(page, u"div", 0) == page); // no print of the whole page
    ASSERT_EQ(parser.FindAllHtmlElements(page, u"div"), depth);
    EXPECT_EQ(parser.foundPositions[0].nestedCount, depth - 1);
    EXPECT_EQ(parser.foundPositions[depth - 1].nestedCount, 0);
    CWString removed = page;
    // The keep text never matches, so the outermost div is removed with everything in it and
    // nothing of the page is left.
    parser.RemoveHtmlElements(removed, u"div", u"never");
    EXPECT_EQ(removed, u"");
}

// Unclosed start tags of the same name: every one is its start tag alone.
TEST(HtmlParser, ManyUnclosedStartTags)
{
    // Only the last start tag pairs with the single closing tag. Every earlier one is its start
    // tag alone, yet the first still counts the 79,999 after it as nested.
    constexpr int count = 80000;
    CWString page;
    for (int i = 0; i < count; ++i)
        page += u"<p>t";
    page += u"</p>";
    ChengFengWangYeJieXiLei parser;
    ASSERT_EQ(parser.FindAllHtmlElements(page, u"p"), count);
    EXPECT_EQ(parser.GetFoundElementText(count - 1), u"<p>t</p>");
    EXPECT_EQ(parser.GetFoundElementText(0), u"<p>");
    EXPECT_EQ(parser.foundPositions[0].nestedCount, count - 1);
}

// Searches of the same page text reuse its scan; a changed page is read anew.
TEST(HtmlParser, LaterSearchesOfTheSamePage)
{
    ChengFengWangYeJieXiLei parser;
    CWString page = u"<b>1</b><i>2</i>";
    // Without an index, the first match is returned.
    EXPECT_EQ(parser.FindHtmlElement(page, u"b"), u"<b>1</b>");
    EXPECT_EQ(parser.FindHtmlElement(page, u"i"), u"<i>2</i>");
    // Units 1 and 6 turn <b>1</b> into <i>1</i>. The search must read the changed text rather than
    // reuse the old scan, so b is gone and i has two matches.
    page[1] = u'i';
    page[6] = u'i';
    EXPECT_EQ(parser.FindHtmlElement(page, u"b"), u"");
    EXPECT_EQ(parser.FindHtmlElement(page, u"i", 1), u"<i>2</i>");
    // A copy gives the same answers as the parser it came from.
    ChengFengWangYeJieXiLei copy = parser;
    EXPECT_EQ(copy.FindHtmlElement(page, u"i"), u"<i>1</i>");
}

namespace {
struct RemoveCase {
    const char* label;
    const char16_t* page;
    const char16_t* tags;
    const char16_t* keep;
    const char16_t* expected;
};
} // namespace

TEST(HtmlParser, RemoveTable)
{
    // An element is removed with everything inside it. One whose start tag matches the keep text
    // stays, but children of the same tag inside it are still removed. An element without a
    // closing tag loses only its start tag.
    const RemoveCase cases[] = {
        {"every noscript, nested too", u"a<noscript>1<noscript>2</noscript></noscript>b<NOSCRIPT>3</NOSCRIPT>c",
         u"noscript", u"", u"abc"},
        {"keep filter", u"<noscript class='keep'>k</noscript><noscript>x</noscript>", u"noscript", u"keep",
         u"<noscript class='keep'>k</noscript>"},
        {"kept parent, removed child", u"<i keep><i>x</i>y</i>", u"i", u"keep", u"<i keep>y</i>"},
        {"several tags in turn", u"<p><b>1</b><i>2</i>3</p>", u"b|i", u"", u"<p>3</p>"},
        {"unclosed element is its start tag", u"<div>a</div x>b", u"div", u"", u"a</div x>b"},
        {"closing tag written with a line break", u"a<DIV\n>x</DIV\n>b", u"div", u"", u"ab"},
        {"identical elements each at its place", u"<b>x</b>-<b>x</b>", u"b", u"", u"-"},
        {"nothing to remove", u"<p>plain</p>", u"script", u"", u"<p>plain</p>"},
    };
    for (const RemoveCase& c : cases) {
        ChengFengWangYeJieXiLei parser;
        CWString page = c.page;
        // A fresh parser each time, so no case starts from another's results.
        parser.RemoveHtmlElements(page, c.tags, c.keep);
        EXPECT_EQ(page, c.expected) << c.label;
    }
}

TEST(HtmlParser, MatchesAnyOfTable)
{
    struct Case {
        const char16_t* text;
        const char16_t* list;
        MatchMode mode;
        const char16_t* suffixes;
        bool expected;
    };
    // The list is split at "|" and matched without case, and an empty part after "|" matches
    // nothing. An empty list is false for Contains and Equals but true for ContainsAll. With
    // suffixes, Equals needs a word followed by one of them, so a bare b fails.
    const Case cases[] = {
        {u"window.location='x'; IF (a)", u"if(|if (", MatchMode::Contains, u"", true},
        {u"if x", u"if(|", MatchMode::Contains, u"", false},
        {u"ABC", u"x|abc", MatchMode::Equals, u"", true},
        {u"xabcx", u"ABC", MatchMode::Contains, u"", true},
        {u"abc", u"", MatchMode::Contains, u"", false},
        {u"abc", u"", MatchMode::Equals, u"", false},
        {u"abc", u"", MatchMode::ContainsAll, u"", true},
        {u"a b", u"a|b", MatchMode::ContainsAll, u"", true},
        {u"a", u"a|b", MatchMode::ContainsAll, u"", false},
        {u"by", u"a|b", MatchMode::Equals, u"x|y", true},
        {u"b", u"a|b", MatchMode::Equals, u"x|y", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesAnyOf(c.text, c.list, c.mode, c.suffixes), c.expected) << Utf8FromText(c.text);
}

TEST(HtmlParser, SortByStartIsStableEnoughForDuplicates)
{
    // extra records each entry's first place, so equal starts can be told apart. Only the order of
    // starts is checked.
    ObjectArray<ChengFengWeiZhiLei> positions(5);
    const int32_t starts[] = {40, 10, 30, 10, 0};
    for (size_t i = 0; i < 5; ++i) {
        positions[i].start = starts[i];
        positions[i].extra = static_cast<int32_t>(i);
    }
    SortPositionsByStart(positions);
    std::vector<int32_t> sorted;
    for (const auto& position : positions)
        sorted.push_back(position.start);
    EXPECT_EQ(sorted, (std::vector<int32_t>{0, 10, 10, 30, 40}));
}

TEST(HtmlParser, SearchDispatchesPendingMessages)
{
    bool handled = false;
    // A queued call runs only when the event queue is processed, so handled being set after the
    // search shows the search processes pending events.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { handled = true; }, Qt::QueuedConnection);
    ChengFengWangYeJieXiLei parser;
    EXPECT_EQ(parser.FindHtmlElement(u"<p>1</p>", u"p"), u"<p>1</p>");
    EXPECT_TRUE(handled);
}

namespace {
struct RunCase {
    const char* label;
    const char16_t* piece; // repeated to make the page
    const char16_t* tail;  // once at the end
    const char16_t* selector;
};

// Reserving the final size first keeps the large pages from being reallocated while they grow.
CWString Repeated(CWConstString piece, int count, CWConstString tail)
{
    CWString page;
    page.reserve(piece.size() * static_cast<size_t>(count) + tail.size());
    for (int i = 0; i < count; ++i)
        page += piece;
    return page + CWString(tail);
}
} // namespace

// Runs of "<" without a blank between them, and start tags nested in start tags: the work of a
// search (characters read) grows with the page, not with the page times its tags.
TEST(HtmlParser, WorkGrowsInProportionToThePage)
{
    const RunCase cases[] = {
        {"<div repeated", u"<div", u"", u"div"},
        {"<div repeated, every tag", u"<div", u"", u""},
        {"<div repeated then >, with an attribute", u"<div", u">", u",class=x"},
        {"<!-- repeated", u"<!--", u"", u""},
        {"<!-- repeated then -->", u"<!--", u"-->", u""},
        {"<a< repeated", u"<a<", u"", u"a"},
        {"<a< repeated then >, every tag", u"<a<", u">", u""},
        {"</div repeated then >", u"</div", u">", u"div"},
        {"start tags with blanks in one start tag", u"<div class=x ", u">", u"div,class=x"},
        {"quoted values in one start tag", u"<p a='1' b=\"", u"\">", u"p,a=1"},
        {"<meta in one start tag", u"<meta http-equiv=refresh ", u">", u"<meta http-equiv=refresh>"},
        {"separate elements", u"<b>x</b>-", u"", u"b"},
    };
    // Each case runs at 4000 and 8000 pieces against a bound per character. A search whose work
    // grew with the page times its tags would pass that bound at the larger size.
    constexpr int kCount = 4000;
    constexpr int64_t kReadsPerCharacter = 16;
    for (const RunCase& c : cases) {
        for (int count : {kCount, 2 * kCount}) {
            const CWString page = Repeated(c.piece, count, c.tail);
            ChengFengWangYeJieXiLei parser;
            parser.FindAllHtmlElements(page, c.selector);
            // UnitsRead counts the characters the parser read during its searches.
            EXPECT_LE(parser.UnitsRead(), kReadsPerCharacter * static_cast<int64_t>(page.size()))
                << c.label << ", " << count << " times";
            CWString removed = page;
            ChengFengWangYeJieXiLei remover;
            // Removing five tag names with a keep filter is allowed four times the bound of one
            // search.
            remover.RemoveHtmlElements(removed, u"div|a|p|meta|b", u"class=x");
            EXPECT_LE(remover.UnitsRead(), 4 * kReadsPerCharacter * static_cast<int64_t>(page.size()))
                << c.label << ", removing, " << count << " times";
        }
    }
}
