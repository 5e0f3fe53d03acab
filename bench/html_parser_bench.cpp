// Listing every <div> of a 1 MB page with its nested count: the HTML text parser against
// libxml2's HTML parser followed by the XPath "//div" (when libxml2 is linked in).
//
// The page mixes nested tables, scripts, comments and CJK text. Each side gets its natural
// input: the parser a UTF-16 text, libxml2 the UTF-8 bytes of the same page.

#include "web/html_parser.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#if __has_include(<libxml/HTMLparser.h>)
#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>
#define CF_HAVE_LIBXML2 1
#endif

namespace {

CWString Number(int value) { return TextFromInteger(value); }

CWString Section(int i)
{
    const CWString n = Number(i);
    return u"<div class=\"section\" id=\"s" + n + u"\">\n"
           u"  <!-- section " + n + u": <p>commented out</p> -->\n"
           u"  <table border=1><tr><td><div class='cell'>中文内容 " + n + u" 澄枫</div>"
           u"<table><tr><td>嵌套表格</td><td><div>内层</div></td></tr></table></td>"
           u"<td>第二列 text</td></tr></table>\n"
           u"  <script type=\"text/javascript\">var s" + n + u" = '<td>' + " + n + u"; if (a < b) { s = s + 1; }</script>\n"
           u"  <div><div><p>段落文字 paragraph " + n + u"，含有一些中文标点。</p>"
           u"<div class='x y'><span>z</span><br/></div></div></div>\n"
           u"</div>\n";
}

// About 1 MB as UTF-8; every 40 sections sit in a wrapper div, and all in one root div.
const CWString& Page()
{
    static const CWString page = [] {
        CWString text = u"<!doctype html><html><head><meta charset=\"utf-8\"><title>测试页面</title></head><body>"
                        u"<div id=\"root\">\n";
        size_t utf8Size = Utf8FromText(text).size();
        for (int i = 0; utf8Size < 1'000'000; ++i) {
            if (i % 40 == 0)
                text += i == 0 ? u"<div class=\"group\">\n" : u"</div>\n<div class=\"group\">\n";
            const CWString section = Section(i);
            text += section;
            utf8Size += Utf8FromText(section).size();
        }
        text += u"</div>\n</div></body></html>\n";
        return text;
    }();
    return page;
}

void BM_FindAllHtmlElements(benchmark::State& state)
{
    const CWString& page = Page();
    int64_t divs = 0;
    int64_t nested = 0;
    for (auto _ : state) {
        ChengFengWangYeJieXiLei parser;
        divs = parser.FindAllHtmlElements(page, u"div");
        nested = 0;
        for (const ChengFengWeiZhiLei& position : parser.foundPositions)
            nested += position.nestedCount;
        benchmark::DoNotOptimize(nested);
    }
    state.counters["divs"] = static_cast<double>(divs);
    state.counters["nested"] = static_cast<double>(nested);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Utf8FromText(page).size()));
}
BENCHMARK(BM_FindAllHtmlElements)->Unit(benchmark::kMillisecond);

#ifdef CF_HAVE_LIBXML2

bool IsDiv(const xmlNode* node)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>("div")) == 0;
}

// Number of div elements below node, stored for every div on the way.
int CountNestedDivs(const xmlNode* node, std::unordered_map<const xmlNode*, int>& nestedOf)
{
    int below = 0;
    for (const xmlNode* child = node->children; child; child = child->next)
        below += CountNestedDivs(child, nestedOf) + (IsDiv(child) ? 1 : 0);
    if (IsDiv(node))
        nestedOf[node] = below;
    return below;
}

void BM_Libxml2HtmlXPath(benchmark::State& state)
{
    const std::string bytes = Utf8FromText(Page());
    int64_t divs = 0;
    int64_t nested = 0;
    for (auto _ : state) {
        htmlDocPtr document = htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "page.html", "UTF-8",
                                             HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        xmlXPathContextPtr context = xmlXPathNewContext(document);
        xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>("//div"), context);
        std::unordered_map<const xmlNode*, int> nestedOf;
        CountNestedDivs(xmlDocGetRootElement(document), nestedOf);
        divs = result->nodesetval ? result->nodesetval->nodeNr : 0;
        nested = 0;
        for (int i = 0; i < divs; ++i)
            nested += nestedOf[result->nodesetval->nodeTab[i]];
        benchmark::DoNotOptimize(nested);
        xmlXPathFreeObject(result);
        xmlXPathFreeContext(context);
        xmlFreeDoc(document);
    }
    state.counters["divs"] = static_cast<double>(divs);
    state.counters["nested"] = static_cast<double>(nested);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Libxml2HtmlXPath)->Unit(benchmark::kMillisecond);

#endif

} // namespace

BENCHMARK_MAIN();
