#pragma once
// The process-wide objects of web access and page parsing. Their constructors touch nothing
// outside the objects, so they are usable from the start; BuildWebGlobals puts them into their
// initial state in the start-up order (the URL redirect instance first).

#include "web/regular_expression.h"
#include "web/url_redirect.h"

extern ChengFengWangZhiChongDingXiangLei UrlRedirectInstance;
extern ChengFengZhengZeBiaoDaShiLei SpareRegExp1;
extern ChengFengZhengZeBiaoDaShiLei SpareRegExp2;
// Prepared with the HTML comment pattern by the first StripHtmlComments.
extern ChengFengZhengZeBiaoDaShiLei HtmlCommentRegExp;

// Main thread, at start-up, before anything uses the objects.
void BuildWebGlobals();
