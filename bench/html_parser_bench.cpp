// Listing every <div> of a page with its nested count: the HTML text parser against libxml2's
// HTML parser followed by the XPath "//div" (when libxml2 is linked in), on pages of 1, 4 and
// 8 MB (the time should at most double with the page), and on the unclosed-tag page (40,000 and
// 80,000 "<p>" with one "</p>" at the end), searched for "p", and on the pages of runs of "<"
// without a blank ("<div", "<!--" and "<a<" repeated 40,000 and 80,000 times; the time should
// at most double with the page), searched for "div" and "a". The page-redirect search, which
// reads fetched pages before anything else does, runs on the same runs, and resolves a refresh
// address of 20,000 to 80,000 "/a/./b/.." segments.
//
// The pages mix nested tables, scripts, comments and CJK text. Each side gets its natural
// input: the parser a UTF-16 text, libxml2 the UTF-8 bytes of the same page. Every parser
// iteration uses a new parser object, so it reads the page anew (parse + query). The cases
// measured against libxml2 repeat five times, interleaved with the others, so that neither side
// alone pays the process's first page faults.

#include "bench/interleaved_runs.h"
#include "bench/smoke_run.h"
#include "web/html_parser.h"
#include "web/page_redirect.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <unordered_map>

#if __has_include(<libxml/HTMLparser.h>)
#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>
#define CF_HAVE_LIBXML2 1
#endif

namespace {

// Repetitions of the cases that have a peer.
constexpr int kRepetitions = 5;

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

// About `megabytes` MB as UTF-8; every 40 sections sit in a wrapper div, and all in one root div.
const CWString& Page(int megabytes)
{
    static std::map<int, CWString> pages;
    auto [entry, isNew] = pages.try_emplace(megabytes);
    if (!isNew)
        return entry->second;
    CWString& text = entry->second;
    text = u"<!doctype html><html><head><meta charset=\"utf-8\"><title>测试页面</title></head><body>"
           u"<div id=\"root\">\n";
    size_t utf8Size = Utf8FromText(text).size();
    const size_t wanted = static_cast<size_t>(megabytes) * 1'000'000;
    for (int i = 0; utf8Size < wanted; ++i) {
        if (i % 40 == 0)
            text += i == 0 ? u"<div class=\"group\">\n" : u"</div>\n<div class=\"group\">\n";
        const CWString section = Section(i);
        text += section;
        utf8Size += Utf8FromText(section).size();
    }
    text += u"</div>\n</div></body></html>\n";
    return text;
}

// count "<p>" paragraphs, none closed but the last.
const CWString& UnclosedPage(int count)
{
    static std::map<int, CWString> pages;
    auto [entry, isNew] = pages.try_emplace(count);
    if (isNew) {
        entry->second = u"<html><body>";
        for (int i = 0; i < count; ++i)
            entry->second += u"<p>段落 " + Number(i) + u"\n";
        entry->second += u"</p></body></html>";
    }
    return entry->second;
}

// The pages of runs of "<": the repeated piece, and the tag searched for in it.
struct RunPage {
    const char16_t* piece;
    const char16_t* tag;
    const char* xmlTag;
};
constexpr RunPage kRunPages[] = {{u"<div", u"div", "div"}, {u"<!--", u"div", "div"}, {u"<a<", u"a", "a"}};

const CWString& RunsPage(size_t which, int count)
{
    static std::map<std::pair<size_t, int>, CWString> pages;
    auto [entry, isNew] = pages.try_emplace(std::pair{which, count});
    if (isNew) {
        for (int i = 0; i < count; ++i)
            entry->second += kRunPages[which].piece;
    }
    return entry->second;
}

void RunParser(benchmark::State& state, const CWString& page, const char16_t* selector)
{
    int64_t found = 0;
    int64_t nested = 0;
    for (auto _ : state) {
        ChengFengWangYeJieXiLei parser;
        found = parser.FindAllHtmlElements(page, selector);
        nested = 0;
        for (const ChengFengWeiZhiLei& position : parser.foundPositions)
            nested += position.nestedCount;
        benchmark::DoNotOptimize(nested);
    }
    state.counters["found"] = static_cast<double>(found);
    state.counters["nested"] = static_cast<double>(nested);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Utf8FromText(page).size()));
}

void BM_FindAllHtmlElements(benchmark::State& state) { RunParser(state, Page(static_cast<int>(state.range(0))), u"div"); }
BENCHMARK(BM_FindAllHtmlElements)->Arg(1)->Arg(4)->Arg(8)->Repetitions(Passes(kRepetitions))->Unit(benchmark::kMillisecond);

void BM_UnclosedTags(benchmark::State& state) { RunParser(state, UnclosedPage(static_cast<int>(state.range(0))), u"p"); }
BENCHMARK(BM_UnclosedTags)->Arg(40000)->Arg(80000)->Repetitions(Passes(kRepetitions))->Unit(benchmark::kMillisecond);

// state.range(0): the page in kRunPages; state.range(1): the number of pieces.
void BM_RunsOfLessThan(benchmark::State& state)
{
    const size_t which = static_cast<size_t>(state.range(0));
    state.SetLabel(Utf8FromText(kRunPages[which].piece));
    RunParser(state, RunsPage(which, static_cast<int>(state.range(1))), kRunPages[which].tag);
}
BENCHMARK(BM_RunsOfLessThan)->ArgsProduct({{0, 1, 2}, {40000, 80000}})->Repetitions(Passes(kRepetitions))->Unit(benchmark::kMillisecond);

void BM_PageRedirectOnRuns(benchmark::State& state)
{
    const size_t which = static_cast<size_t>(state.range(0));
    state.SetLabel(Utf8FromText(kRunPages[which].piece));
    const CWString& page = RunsPage(which, static_cast<int>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FindPageRedirect(page, u"http://a.example/p.html"));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Utf8FromText(page).size()));
}
BENCHMARK(BM_PageRedirectOnRuns)->ArgsProduct({{0, 1, 2}, {40000, 80000}})->Unit(benchmark::kMillisecond);

void BM_ResolveLongPath(benchmark::State& state)
{
    CWString path;
    for (int64_t i = 0; i < state.range(0); ++i)
        path += u"/a/./b/..";
    for (auto _ : state)
        benchmark::DoNotOptimize(ResolveRelativeUrl(u"http://a.example/p.html", path));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(path.size()));
}
BENCHMARK(BM_ResolveLongPath)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

// A second search of the same 8 MB page text reuses the parser's scan of it.
void BM_SecondSearchOfTheSamePage(benchmark::State& state)
{
    const CWString& page = Page(8);
    ChengFengWangYeJieXiLei parser;
    parser.FindAllHtmlElements(page, u"div");
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.FindAllHtmlElements(page, u"table"));
}
BENCHMARK(BM_SecondSearchOfTheSamePage)->Unit(benchmark::kMillisecond);

#ifdef CF_HAVE_LIBXML2

bool IsElement(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Number of elements of that name below node, stored for every one of them on the way.
int CountNested(const xmlNode* node, const char* name, std::unordered_map<const xmlNode*, int>& nestedOf)
{
    int below = 0;
    for (const xmlNode* child = node->children; child; child = child->next)
        below += CountNested(child, name, nestedOf) + (IsElement(child, name) ? 1 : 0);
    if (IsElement(node, name))
        nestedOf[node] = below;
    return below;
}

void RunLibxml2(benchmark::State& state, const CWString& page, const char* name)
{
    const std::string bytes = Utf8FromText(page);
    const std::string xpath = std::string("//") + name;
    int64_t found = 0;
    int64_t nested = 0;
    for (auto _ : state) {
        htmlDocPtr document = htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "page.html", "UTF-8",
                                             HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        xmlXPathContextPtr context = xmlXPathNewContext(document);
        xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), context);
        std::unordered_map<const xmlNode*, int> nestedOf;
        if (const xmlNode* root = xmlDocGetRootElement(document))
            CountNested(root, name, nestedOf);
        found = result->nodesetval ? result->nodesetval->nodeNr : 0;
        nested = 0;
        for (int i = 0; i < found; ++i)
            nested += nestedOf[result->nodesetval->nodeTab[i]];
        benchmark::DoNotOptimize(nested);
        xmlXPathFreeObject(result);
        xmlXPathFreeContext(context);
        xmlFreeDoc(document);
    }
    state.counters["found"] = static_cast<double>(found);
    state.counters["nested"] = static_cast<double>(nested);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_Libxml2HtmlXPath(benchmark::State& state) { RunLibxml2(state, Page(static_cast<int>(state.range(0))), "div"); }
BENCHMARK(BM_Libxml2HtmlXPath)->Arg(1)->Arg(4)->Arg(8)->Repetitions(Passes(kRepetitions))->Unit(benchmark::kMillisecond);

void BM_Libxml2UnclosedTags(benchmark::State& state) { RunLibxml2(state, UnclosedPage(static_cast<int>(state.range(0))), "p"); }
BENCHMARK(BM_Libxml2UnclosedTags)->Arg(40000)->Arg(80000)->Repetitions(Passes(kRepetitions))->Unit(benchmark::kMillisecond);

void BM_Libxml2RunsOfLessThan(benchmark::State& state)
{
    const size_t which = static_cast<size_t>(state.range(0));
    state.SetLabel(Utf8FromText(kRunPages[which].piece));
    RunLibxml2(state, RunsPage(which, static_cast<int>(state.range(1))), kRunPages[which].xmlTag);
}
BENCHMARK(BM_Libxml2RunsOfLessThan)->ArgsProduct({{0, 1, 2}, {40000, 80000}})->Repetitions(Passes(kRepetitions))->Unit(benchmark::kMillisecond);

#endif

} // namespace

int main(int argc, char** argv) { return RunInterleavedBenchmarks(argc, argv); }
