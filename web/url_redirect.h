#pragma once
// ChengFengWangZhiChongDingXiangLei, the URL redirect class. Its one instance exists because the
// start-up builds it; it holds no request object here, and no operation of the program uses it
// beyond construction.

#include "framework/core/object_base.h"

class ChengFengWangZhiChongDingXiangLei : public Object<ChengFengWangZhiChongDingXiangLei> {
public:
    static constexpr char kClassName[] = "ChengFengWangZhiChongDingXiangLei";
};
extern template class Object<ChengFengWangZhiChongDingXiangLei>;
