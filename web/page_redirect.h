#pragma once
// Page-level redirects (a meta refresh element, or a script that assigns a location) and the
// resolution of relative addresses. Free functions on the calling thread; FindPageRedirect runs
// the HTML parser, which dispatches the main thread's pending window messages while it searches.

#include "framework/core/text.h"

// Removes every HTML comment ("<!--" to the nearest "-->", across line ends) from the text.
// Prepares HtmlCommentRegExp on first use.
void StripHtmlComments(CWString& pageText);

// The absolute address a page sends the browser on to, resolved against the page's own address;
// "" when the page holds no redirect. Commented-out redirects do not count, nor do meta refresh
// elements inside noscript in the head; a script that tests anything ("if(") is not followed.
CWString FindPageRedirect(CWConstString pageText, CWConstString baseAddress);

// The absolute address of reference seen from baseAddress (RFC 3986: the base's query and
// fragment do not carry over to a new path, "." and ".." segments are removed). A reference's
// fragment is dropped. A base without a scheme keeps its first part as the host.
CWString ResolveRelativeUrl(CWConstString baseAddress, CWConstString reference);

// The host part of the address: the text after the first "//" (from the start when there is none)
// up to the next "/", "?" or "#"; with withScheme the text up to the first "://" goes in front.
CWString GetUrlHost(CWConstString address, bool withScheme = false);
