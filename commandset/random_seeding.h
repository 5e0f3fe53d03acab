#pragma once
// RandomSeeded: the process-wide flag that tells that some thread has seeded the C random
// generator. Whatever seeds the generator sets it; operations that draw random numbers on demand
// seed first while it is still 0.

#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> RandomSeeded;

// Seeds the C random generator with the tick count and sets RandomSeeded, unless it is set already.
void SeedRandomIfUnseeded();
