/*
 * Explicitly instantiates Object for RuanJianXinXi here, matching the header's extern template
 * declaration.
 */
#include "app/program_record.h"

template class Object<RuanJianXinXi>;
