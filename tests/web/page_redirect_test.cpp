#include "web/page_redirect.h"

#include <gtest/gtest.h>

namespace {
// One row of the resolve table: a base address, the reference resolved against it, and the whole
// expected result.
struct ResolveCase {
    const char16_t* base;
    const char16_t* reference;
    const char16_t* expected;
};
} // namespace

TEST(PageRedirect, ResolveRelativeUrlTable)
{
    // The shared base has a directory, a query and a fragment, so each row shows which parts a
    // reference keeps. "?k=v" keeps the path and swaps the query, and "#top" keeps path and query
    // while the result carries no fragment. In "../../../../a", dot segments that would climb past
    // the root stop at "/".
    const char16_t* base = u"http://a.com/x/y/z.html?q=1#f";
    const ResolveCase cases[] = {
        {base, u"b.html", u"http://a.com/x/y/b.html"},
        {base, u"  b.html\r\n", u"http://a.com/x/y/b.html"},
        {base, u"../a", u"http://a.com/x/a"},
        {base, u"../../a", u"http://a.com/a"},
        {base, u"../../../../a", u"http://a.com/a"},
        {base, u"./b", u"http://a.com/x/y/b"},
        {base, u"./../b", u"http://a.com/x/b"},
        {base, u"a./b", u"http://a.com/x/y/a./b"},
        {base, u"x/./y/../z", u"http://a.com/x/y/x/z"},
        {base, u"..", u"http://a.com/x/"},
        {base, u"/root?x=2#frag", u"http://a.com/root?x=2"},
        {base, u"?k=v", u"http://a.com/x/y/z.html?k=v"},
        {base, u"#top", u"http://a.com/x/y/z.html?q=1"},
        {base, u"//cdn.com/p", u"http://cdn.com/p"},
        {base, u"https://o.com/a/../b", u"https://o.com/b"},
        {u"https://a.com", u"b", u"https://a.com/b"},
        {u"https://a.com?x", u"b", u"https://a.com/b"},
        {u"//cdn.x/y", u"//z/w", u"https://z/w"},
        {u"www.x.com/dir/p.html", u"q.html", u"www.x.com/dir/q.html"},
        {u"www.x.com:8080/dir/p", u"/r", u"www.x.com:8080/r"},
    };
    // The base and reference go into the failure message so the failing row can be told apart from
    // the others.
    for (const ResolveCase& c : cases)
        EXPECT_EQ(ResolveRelativeUrl(c.base, c.reference), CWString(c.expected))
            << Utf8FromText(c.base) << " + " << Utf8FromText(c.reference);
}

TEST(PageRedirect, GetUrlHostTable)
{
    // withScheme decides whether the scheme stays in front of the host. Scheme-relative and
    // scheme-less addresses give the bare host either way. A port stays, and a query or fragment
    // right after the host is cut off.
    const struct {
        const char16_t* address;
        bool withScheme;
        const char16_t* expected;
    } cases[] = {
        {u"http://a.com/x", false, u"a.com"},     {u"http://a.com/x", true, u"http://a.com"},
        {u"//cdn.com/x", true, u"cdn.com"},       {u"//cdn.com/x", false, u"cdn.com"},
        {u"a.com/x/y", false, u"a.com"},          {u"a.com/x/y", true, u"a.com"},
        {u"https://a.com?x=1", false, u"a.com"},  {u"https://a.com", true, u"https://a.com"},
        {u"https://a.com:8443#f", true, u"https://a.com:8443"}, {u"", true, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetUrlHost(c.address, c.withScheme), CWString(c.expected)) << Utf8FromText(c.address);
}

TEST(PageRedirect, StripHtmlComments)
{
    // These rows show that an unclosed "<!--" and all text after it stay in the page. "<!---->" is
    // an empty comment, and "<!-->" does not close itself, so "<!-->b-->" goes as one comment.
    // Comments do not nest: in "x<!--<!--y-->z-->" the first "-->" ends the comment and "z-->"
    // stays.
    const struct {
        const char16_t* page;
        const char16_t* expected;
    } cases[] = {
        {u"a<!-- x -->b<!--\r\ny-->c<!-- never closed", u"abc<!-- never closed"},
        {u"no comments", u"no comments"},
        {u"<!---->a<!-->b-->c<!--->d", u"ac<!--->d"},
        {u"<!-- a --> x <!-- b -->", u" x "},
        {u"x<!--<!--y-->z-->", u"xz-->"},
    };
    for (const auto& c : cases) {
        CWString page = c.page;
        StripHtmlComments(page);
        EXPECT_EQ(page, c.expected) << Utf8FromText(c.page);
    }
}

// Pages of runs of "<", and a long path of dot segments: the redirect is found as on any page
// (the time they take is measured in the HTML benchmark).
TEST(PageRedirect, RunsOfLessThanAndLongPaths)
{
    // Builds a text of count copies of piece; the cases below use 20000 to 80000 copies, so pages
    // run to hundreds of thousands of characters.
    const auto repeated = [](CWConstString piece, int count) {
        CWString text;
        for (int i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    const CWString meta = u"<head><meta http-equiv=refresh content='0;url=/m'></head>";
    // In the first page the leading "<!--" run is closed by "-->" before the meta tag, and the
    // trailing run ends in "->", which closes nothing. In the last page each "/a/./b/.." reduces
    // to "/a", so 40000 copies plus "/e" resolve to 40000 "/a" segments then "/e".
    const struct {
        const char* label;
        CWString page;
        CWString expected;
    } cases[] = {
        {"<!-- never closed", repeated(u"<!--", 80000) + u"-->" + meta + repeated(u"<!--", 80000) + u"->", u"http://a.com/m"},
        {"<div", meta + repeated(u"<div", 80000), u"http://a.com/m"},
        {"<a<", repeated(u"<a<", 80000) + u">" + meta, u"http://a.com/m"},
        {"<meta in one start tag", u"<head>" + repeated(u"<meta http-equiv=refresh content='0;url=/x' ", 20000) + u"></head>",
         u"http://a.com/x"},
        {"a long path", u"<head><meta http-equiv=refresh content='0;url=" + repeated(u"/a/./b/..", 40000) + u"/e'></head>",
         u"http://a.com" + repeated(u"/a", 40000) + u"/e"},
    };
    // EXPECT_TRUE on == is used instead of EXPECT_EQ so a failure prints only the label, not the
    // huge page and address.
    for (const auto& c : cases)
        EXPECT_TRUE(FindPageRedirect(c.page, u"http://a.com/d/p.html") == c.expected) << c.label;
}

namespace {
// An empty expected string means no redirect may be reported for the page.
struct RedirectCase {
    const char* label;
    const char16_t* page;
    const char16_t* expected;
};
} // namespace

TEST(PageRedirect, FindPageRedirectTable)
{
    // A meta refresh inside a noscript of the head is ignored, but without a head a noscript one
    // counts. A refresh with no address gives nothing. A script assignment counts only when it is
    // not under a condition, and the bare "//" target gives nothing. A redirect to the page itself
    // is still reported, HTML character references in the address are decoded, and an "&" that
    // starts no known reference (like "&ampx") is kept.
    const RedirectCase cases[] = {
        {"meta refresh in the head", u"<head><meta http-equiv='Refresh' content=\"0; URL='next.html'\"></head>",
         u"http://a.com/d/next.html"},
        {"lower-case marker, unquoted", u"<head><meta http-equiv=refresh content='5;url=/x'></head>", u"http://a.com/x"},
        {"double-quoted address", u"<head><meta http-equiv=refresh content='0; URL=\"b.html\"'></head>",
         u"http://a.com/d/b.html"},
        {"meta refresh in a comment", u"<head><!-- <meta http-equiv=refresh content='0;url=/c'> --></head>", u""},
        {"meta refresh in noscript of the head",
         u"<head><noscript><meta http-equiv=\"refresh\" content=\"0; URL=/nojs\"></noscript></head>", u""},
        {"no head: noscript counts", u"<body><noscript><meta http-equiv=refresh content='0;url=/n'></noscript></body>",
         u"http://a.com/n"},
        {"meta without an address", u"<head><meta http-equiv=refresh content='30'></head>", u""},
        {"script location.href", u"<script>location.href='/s1';</script>", u"http://a.com/s1"},
        {"script window.location", u"<script>window.location = \"http://b.com/\";</script>", u"http://b.com/"},
        {"script top.location unquoted", u"<script>top.location=/t</script>", u"http://a.com/t"},
        {"script location.replace", u"<script>window.location.replace('r.html')</script>", u"http://a.com/d/r.html"},
        {"script with a condition", u"<script>if (x) location.href='/no';</script>", u""},
        {"script in a comment", u"<!--<script>location.href='/c'</script>--><p>x</p>", u""},
        {"script target //", u"<script>location.href='//';</script>", u""},
        {"script target on another host", u"<script>self.location='//c.com/p'</script>", u"http://c.com/p"},
        {"self-redirect is reported", u"<head><meta http-equiv=refresh content='0;url=p.html'></head>",
         u"http://a.com/d/p.html"},
        {"plain page", u"<html><head><title>t</title></head><body>x</body></html>", u""},
        {"&amp; in the address", u"<head><meta http-equiv=refresh content='0;url=?a=1&amp;b=2'></head>",
         u"http://a.com/d/p.html?a=1&b=2"},
        {"numeric reference in the address", u"<head><meta http-equiv=refresh content='0;url=&#47;page.html'></head>",
         u"http://a.com/page.html"},
        {"hexadecimal reference, no ;", u"<head><meta http-equiv=refresh content='0;url=&#x2F;q&#x3f;x=1'></head>",
         u"http://a.com/q?x=1"},
        {"&quot; around the address", u"<head><meta http-equiv=refresh content=\"0; URL=&quot;b.html&quot;\"></head>",
         u"http://a.com/d/b.html"},
        {"an & that is no reference stays", u"<head><meta http-equiv=refresh content='0;url=/s?a&b=1&ampx=2'></head>",
         u"http://a.com/s?a&b=1&ampx=2"},
        {"empty page", u"", u""},
    };
    for (const RedirectCase& c : cases)
        EXPECT_EQ(FindPageRedirect(c.page, u"http://a.com/d/p.html"), CWString(c.expected)) << c.label;
}
