/*
 * Instantiates the Object base for the redirect class here, answering the header's extern template
 * declaration.
 */
#include "web/url_redirect.h"

template class Object<ChengFengWangZhiChongDingXiangLei>;
