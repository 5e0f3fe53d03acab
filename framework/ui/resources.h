#pragma once
// Resources compiled into the program from the numbered files under resources/.

#include "framework/core/byte_buffer.h"

// The bytes of resource number n; empty when the program has none of that number.
ByteBuffer LoadResourceBytes(int number);
// The same bytes without a copy; {nullptr, 0} when absent. Valid for the program's life.
std::pair<const unsigned char*, size_t> ResourceView(int number);
