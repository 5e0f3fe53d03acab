/*
 * Instantiates Object for JieGouJiChuLei here, matching the header's extern template declaration.
 */
#include "framework/core/structure_base.h"

template class Object<JieGouJiChuLei>;
