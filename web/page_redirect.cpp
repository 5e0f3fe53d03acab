/*
 * Finds the address a page redirects to and makes it absolute. FindPageRedirect strips comments
 * and looks for a meta refresh element in the head, or in the whole page when there is no head.
 * Failing that, it looks in a script element, then passes the target to ResolveRelativeUrl. That
 * function splits base and reference into UrlParts with SplitUrl, merges the paths and removes dot
 * segments, then writes the parts back out with JoinUrl.
 */
#include "web/page_redirect.h"

#include "commandset/text_helpers.h"
#include "web/html_attributes.h"
#include "web/html_parser.h"
#include "framework/core/text_pieces.h"
#include "web/web_globals.h"

#include <algorithm>

namespace {

// The lazy "*?" stops at the nearest "-->", and [\s\S] also matches line ends, so one comment can
// span several lines.
constexpr char16_t kCommentPattern[] = u"<!--[\\s\\S]*?-->";

// ---- Redirect targets ----

// The content attribute is read as a browser reads it, character references decoded
// ("url=a?x=1&amp;y=2" asks for "a?x=1&y=2").
CWString RefreshTarget(CWConstString metaElement)
{
    const CWString content = DecodeCharacterReferences(GetAttributeValue(metaElement, u"content"));
    // The quoted forms are tried before the bare "URL=" form so that the quotes do not end up in
    // the target.
    CWString target = ExtractBetween(content, u"URL='", u"'");
    if (target.empty())
        target = ExtractBetween(content, u"URL=\"", u"\"");
    if (target.empty())
        target = ExtractBetween(content, u"URL=", u"");
    return target;
}

CWString ScriptTarget(CWConstString script)
{
    // Any script containing "if(" or "if (" yields no target, even when its location assignment is
    // unconditional.
    if (script.empty() || MatchesAnyOf(script, u"if(|if ("))
        return {};
    for (const char16_t* name : {u"location.href", u"self.location", u"window.location", u"top.location"}) {
        // GetAttributeValue reads the value assigned after each name; the first of the four names
        // with a non-empty value wins.
        CWString target = GetAttributeValue(script, name);
        if (!target.empty())
            return target;
    }
    CWString target = ExtractBetween(script, u"window.location.replace(", u")");
    // The argument of replace() keeps its quotes from the script; removing every quote unit leaves
    // the bare address.
    std::erase_if(target, [](char16_t unit) { return unit == u'"' || unit == u'\''; });
    return target;
}

// ---- Addresses (RFC 3986, section 5) ----

bool IsSchemeStart(char16_t unit) { return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z'); }
bool IsSchemeUnit(char16_t unit)
{
    return IsSchemeStart(unit) || (unit >= u'0' && unit <= u'9') || unit == u'+' || unit == u'-' || unit == u'.';
}

struct UrlParts {
    CWString scheme; // without ":"
    bool hasAuthority = false;
    bool bareAuthority = false; // a host written without "//" in front (a base without scheme)
    CWString authority;
    CWString path;
    bool hasQuery = false;
    CWString query;
};

size_t SchemeLength(CWConstString text)
{
    if (text.empty() || !IsSchemeStart(text[0]))
        return 0;
    size_t i = 1;
    while (i < text.size() && IsSchemeUnit(text[i]))
        ++i;
    return i < text.size() && text[i] == u':' ? i : 0;
}

UrlParts SplitUrl(CWConstString text)
{
    UrlParts parts;
    // The fragment is cut first so that a "?" inside it does not start a query: "a#b?c" has path
    // "a" and no query.
    if (const size_t hash = text.find(u'#'); hash != CWConstString::npos)
        text = text.substr(0, hash);
    if (const size_t question = text.find(u'?'); question != CWConstString::npos) {
        parts.hasQuery = true;
        parts.query = text.substr(question + 1);
        text = text.substr(0, question);
    }
    if (const size_t schemeLength = SchemeLength(text)) {
        parts.scheme = text.substr(0, schemeLength);
        text = text.substr(schemeLength + 1);
    }
    if (text.substr(0, 2) == u"//") {
        parts.hasAuthority = true;
        text = text.substr(2);
        // Without a "/", the whole rest is the authority and the path stays empty: "//h" gives
        // authority "h" and path "".
        const size_t slash = std::min(text.find(u'/'), text.size());
        parts.authority = text.substr(0, slash);
        text = text.substr(slash);
    }
    parts.path = text;
    return parts;
}

CWString JoinUrl(const UrlParts& parts)
{
    CWString out;
    if (!parts.scheme.empty())
        out += parts.scheme + u":";
    if (parts.hasAuthority)
        out += (parts.bareAuthority ? u"" : u"//") + parts.authority;
    out += parts.path;
    if (parts.hasQuery)
        out += u"?" + parts.query;
    return out;
}

void DropLastSegment(CWString& output)
{
    const size_t slash = output.rfind(u'/');
    // With no "/" the whole output is cleared, so ".." never climbs above the start.
    output.erase(slash == CWString::npos ? 0 : slash);
}

bool StartsWith(CWConstString text, CWConstString prefix) { return text.substr(0, prefix.size()) == prefix; }

// The input is read from the front without being shortened, so a long path is read once.
CWString RemoveDotSegments(CWConstString input)
{
    CWString output;
    while (!input.empty()) {
        if (StartsWith(input, u"../"))
            input.remove_prefix(3);
        else if (StartsWith(input, u"./") || StartsWith(input, u"/./"))
            input.remove_prefix(2);
        else if (input == u"/.")
            input = u"/";
        else if (StartsWith(input, u"/../")) {
            // Keeps the "/" of "/../". For "/a/b/../c", the output is "/a/b" when the input
            // reaches "/../c". The input then becomes "/c" and the output "/a", giving "/a/c".
            input.remove_prefix(3);
            DropLastSegment(output);
        } else if (input == u"/..") {
            // A trailing "/.." leaves "/" behind, so the result ends in a slash: "/a/b/.." gives
            // "/a/".
            input = u"/";
            DropLastSegment(output);
        } else if (input == u"." || input == u"..")
            input = {};
        else {
            // The first segment, with its leading "/", moves to the output.
            const size_t next = std::min(input.find(u'/', 1), input.size());
            output += input.substr(0, next);
            input.remove_prefix(next);
        }
    }
    return output;
}

CWString MergePaths(const UrlParts& base, CWConstString referencePath)
{
    // A base with a host but no path, such as "//h", puts the reference at the root.
    if (base.hasAuthority && base.path.empty())
        return u"/" + CWString(referencePath);
    const size_t slash = base.path.rfind(u'/');
    // Everything after the base's last "/" is replaced: "/a/b.html" with "c.html" gives
    // "/a/c.html". With no "/" in the base path, the reference stands alone.
    return slash == CWString::npos ? CWString(referencePath) : base.path.substr(0, slash + 1) + CWString(referencePath);
}

// A base without "://" ("www.x.com:8080/a/b.html") has its host first, as GetUrlHost reads it.
UrlParts SplitBase(CWConstString baseAddress)
{
    if (baseAddress.find(u"://") != CWConstString::npos || StartsWith(baseAddress, u"/"))
        return SplitUrl(baseAddress);
    UrlParts base = SplitUrl(u"//" + CWString(baseAddress));
    base.bareAuthority = true;
    return base;
}

} // namespace

void StripHtmlComments(CWString& pageText)
{
    // HtmlCommentRegExp is global; the pattern is prepared only while it has no engine yet.
    if (!HtmlCommentRegExp.IsCreated())
        HtmlCommentRegExp.PrepareRegExp(kCommentPattern);
    pageText = HtmlCommentRegExp.ReplaceByRegExp(pageText, u"");
}

CWString FindPageRedirect(CWConstString pageText, CWConstString baseAddress)
{
    ChengFengWangYeJieXiLei parser;
    CWString cleaned(pageText);
    StripHtmlComments(cleaned);
    // noscript is removed only from the copy searched for the head. The fallback to the whole page
    // and the script search still see noscript content.
    CWString withoutNoscript = cleaned;
    parser.RemoveHtmlElements(withoutNoscript, u"noscript");
    CWString area = parser.FindHtmlElement(withoutNoscript, u"head");
    if (area.empty())
        area = cleaned;
    // An empty refresh target falls through to the script search rather than ending the search.
    const CWString meta = parser.FindHtmlElement(area, u"meta,http-equiv=refresh");
    if (!meta.empty()) {
        const CWString target = RefreshTarget(meta);
        if (!target.empty())
            return ResolveRelativeUrl(baseAddress, target);
    }
    // Only the one script element that FindHtmlElement returns is examined.
    const CWString target = ScriptTarget(parser.FindHtmlElement(cleaned, u"script"));
    // A bare "//" would resolve to the base's scheme with an empty host, so it counts as no
    // redirect.
    if (target.empty() || target == u"//")
        return {};
    return ResolveRelativeUrl(baseAddress, target);
}

CWString ResolveRelativeUrl(CWConstString baseAddress, CWConstString reference)
{
    const UrlParts ref = SplitUrl(TrimSpaces(reference));
    if (!ref.scheme.empty()) {
        UrlParts target = ref;
        target.path = RemoveDotSegments(ref.path);
        return JoinUrl(target);
    }
    const UrlParts base = SplitBase(baseAddress);
    UrlParts target = base;
    if (ref.hasAuthority) {
        target = ref;
        // A network-path reference "//h/p" takes the base's scheme, or "https" when the base has
        // none.
        target.scheme = base.scheme.empty() ? CWString(u"https") : base.scheme;
        target.path = RemoveDotSegments(ref.path);
        return JoinUrl(target);
    }
    if (ref.path.empty()) {
        if (ref.hasQuery) {
            target.hasQuery = true;
            target.query = ref.query;
        }
        return JoinUrl(target);
    }
    target.path = RemoveDotSegments(ref.path[0] == u'/' ? ref.path : MergePaths(base, ref.path));
    // The base's query never carries over to a new path, even when the reference has no query.
    target.hasQuery = ref.hasQuery;
    target.query = ref.query;
    return JoinUrl(target);
}

CWString GetUrlHost(CWConstString address, bool withScheme)
{
    const size_t slashes = address.find(u"//");
    const size_t start = slashes == CWConstString::npos ? 0 : slashes + 2;
    const size_t end = std::min(address.find_first_of(u"/?#", start), address.size());
    CWString host(address.substr(start, end - start));
    const size_t schemeEnd = address.find(u"://");
    if (withScheme && schemeEnd != CWConstString::npos)
        host = CWString(address.substr(0, schemeEnd + 3)) + host;
    return host;
}
