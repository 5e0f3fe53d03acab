/*
 * Compiles the generated operations of JuXingLei once, here.
 */
#include "framework/core/rectangle.h"

template class Object<JuXingLei>;
