#include "web/html_parser.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <vector>

namespace {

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
    const SelectorCase cases[] = {
        {"b is not body, br or b1", u"<body><br><b1>x</b1><b>1</b><B class=x>2</B><b/><b-x>3</b-x></body>", u"b",
         {u"<b>1</b>", u"<B class=x>2</B>", u"<b/>", u"<b-x>"}},
        {"head is not header", u"<header>h</header><head><title>t</title></head>", u"head",
         {u"<head><title>t</title></head>"}},
        {"class word, keys and values without case", u"<div class=nav>a</div><DIV CLASS='Nav Main'>b</DIV>",
         u"div,class=main", {u"<DIV CLASS='Nav Main'>b</DIV>"}},
        {"attribute records are alternatives", u"<div id=b>1</div><div class=c>2</div><div class=a>3</div>",
         u"div,class=a,id=b", {u"<div id=b>1</div>", u"<div class=a>3</div>"}},
        {"attribute with any value", u"<input><input id=x><input disabled>", u"input,id", {u"<input id=x>"}},
        {"an attribute without = gives no record", u"<input disabled>", u"input,disabled", {}},
        {"nested elements, outer first", u"<div><div>x</div></div>", u"div", {u"<div><div>x</div></div>", u"<div>x</div>"}},
        {"closing tag with a blank does not close", u"<div>a</div >", u"div", {u"<div>"}},
        {"closing tag in capitals closes", u"<div>a</DIV>", u"div", {u"<div>a</DIV>"}},
        {"unclosed and self-closing", u"<p>a<br />", u"p|br", {u"<p>", u"<br />"}},
        {"a quoted > ends the start tag", u"<a title='x>y'>", u"a", {u"<a title='x>"}},
        {"a start tag without > ends the search", u"<b>1</b><b title=x", u"b", {u"<b>1</b>"}},
        {"literal selector, tag name without case", u"<div class='X'>1</div><div>2</div>", u"<DIV class=x>",
         {u"<div class='X'>1</div>"}},
        {"several selectors sorted by start", u"<i>1</i><b>2</b><i>3</i>", u"b|i", {u"<i>1</i>", u"<b>2</b>", u"<i>3</i>"}},
        {"CJK text around elements", u"<p>中文<b>粗</b>字</p>", u"b", {u"<b>粗</b>"}},
        // In UTF-16LE bytes "<b>" appears at an odd offset here; code units hold no element.
        {"no match across code units", u"\u3C41\u6200\u3E00\u4E00", u"b", {}},
        {"empty selector: every start tag", u"</x><!doctype html><p>t</p>", u"", {u"<!doctype html>", u"<p>t</p>"}},
    };
    for (const SelectorCase& c : cases)
        EXPECT_EQ(FindAll(c.page, c.selector), c.expected) << c.label;
}

TEST(HtmlParser, SingleElementByIndex)
{
    ChengFengWangYeJieXiLei parser;
    const CWString page = u"<div><div>x</div></div>";
    EXPECT_EQ(parser.FindHtmlElement(page, u"div", 0), page);
    EXPECT_EQ(parser.FindHtmlElement(page, u"div", 1), u"<div>x</div>");
    EXPECT_EQ(parser.lastElementText, u"<div>x</div>");
    EXPECT_EQ(parser.FindHtmlElement(page, u"div", 2), u"");
    EXPECT_EQ(parser.FindHtmlElement(u"</x><!--c--><p>", u"", 0), u"<!--c-->");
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
    EXPECT_EQ(outer.nestedCount, 1);
    EXPECT_EQ(outer.start, 0);
    EXPECT_EQ(outer.end, 2 * static_cast<int32_t>(page.size())); // bytes, just past the element
    EXPECT_EQ(inner.nestedCount, 0);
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
    EXPECT_EQ(parser.FindAllHtmlElements(u"<a>1</a><b>2</b><a>3</a>", u"a|b|nothing"), 3);
}

TEST(HtmlParser, DeeplyNestedPageKeepsCounts)
{
    CWString page;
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
    const RemoveCase cases[] = {
        {"every noscript, nested too", u"a<noscript>1<noscript>2</noscript></noscript>b<NOSCRIPT>3</NOSCRIPT>c",
         u"noscript", u"", u"abc"},
        {"keep filter", u"<noscript class='keep'>k</noscript><noscript>x</noscript>", u"noscript", u"keep",
         u"<noscript class='keep'>k</noscript>"},
        {"kept parent, removed child", u"<i keep><i>x</i>y</i>", u"i", u"keep", u"<i keep>y</i>"},
        {"several tags in turn", u"<p><b>1</b><i>2</i>3</p>", u"b|i", u"", u"<p>3</p>"},
        {"unclosed element is its start tag", u"<div>a</div >b", u"div", u"", u"a</div >b"},
        {"identical elements each at its place", u"<b>x</b>-<b>x</b>", u"b", u"", u"-"},
        {"nothing to remove", u"<p>plain</p>", u"script", u"", u"<p>plain</p>"},
    };
    for (const RemoveCase& c : cases) {
        ChengFengWangYeJieXiLei parser;
        CWString page = c.page;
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
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { handled = true; }, Qt::QueuedConnection);
    ChengFengWangYeJieXiLei parser;
    EXPECT_EQ(parser.FindHtmlElement(u"<p>1</p>", u"p"), u"<p>1</p>");
    EXPECT_TRUE(handled);
}
