#pragma once
// JuXingLei: a rectangle as left, top, right and bottom (right and bottom lie just outside),
// the form of window rectangles in screen or parent coordinates.

#include "framework/core/object_base.h"

#include <cstdint>

class JuXingLei : public Object<JuXingLei> {
public:
    static constexpr char kClassName[] = "JuXingLei";

    JuXingLei() = default;
    JuXingLei(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }

    static constexpr auto Fields()
    {
        return std::tuple{CF_FIELD(JuXingLei, left), CF_FIELD(JuXingLei, top), CF_FIELD(JuXingLei, right),
                          CF_FIELD(JuXingLei, bottom)};
    }
};
extern template class Object<JuXingLei>;

struct PointI {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PointI&) const = default;
};

struct SizeI {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const SizeI&) const = default;
};
