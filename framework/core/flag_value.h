#pragma once
// LuoJiXingLei: a truth value as an object, for flags that one side sets and another side
// polls (a wait's stop flag). Reading and setting are atomic, so a worker may set what the main
// thread waits on.

#include "framework/core/object_base.h"

#include <atomic>

class LuoJiXingLei : public Object<LuoJiXingLei> {
public:
    static constexpr char kClassName[] = "LuoJiXingLei";

    LuoJiXingLei() = default;
    explicit LuoJiXingLei(bool initial) : value(initial) {}

    bool Get() const { return std::atomic_ref<bool>(const_cast<bool&>(value)).load(); }
    void Set(bool newValue) { std::atomic_ref<bool>(value).store(newValue); }

    static constexpr auto Fields() { return std::tuple{CF_FIELD(LuoJiXingLei, value)}; }

private:
    alignas(std::atomic_ref<bool>::required_alignment) bool value = false;
};
extern template class Object<LuoJiXingLei>;
