/*
 * Compiles the generated operations of LuoJiXingLei once, here.
 */
#include "framework/core/flag_value.h"

template class Object<LuoJiXingLei>;
