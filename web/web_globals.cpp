/*
 * Defines the process-wide objects declared in the header; BuildWebGlobals assigns each a
 * default-constructed value, starting with the redirect instance.
 */
#include "web/web_globals.h"

ChengFengWangZhiChongDingXiangLei UrlRedirectInstance;
ChengFengZhengZeBiaoDaShiLei SpareRegExp1;
ChengFengZhengZeBiaoDaShiLei SpareRegExp2;
ChengFengZhengZeBiaoDaShiLei HtmlCommentRegExp;

void BuildWebGlobals()
{
    UrlRedirectInstance = ChengFengWangZhiChongDingXiangLei();
    SpareRegExp1 = ChengFengZhengZeBiaoDaShiLei();
    SpareRegExp2 = ChengFengZhengZeBiaoDaShiLei();
    HtmlCommentRegExp = ChengFengZhengZeBiaoDaShiLei();
}
