/*
 * Seeds the C random generator from the tick count once, after claiming the atomic flag.
 */
#include "commandset/random_seeding.h"

#include "framework/core/clock.h"

#include <cstdlib>

std::atomic<int32_t> RandomSeeded{0};

void SeedRandomIfUnseeded()
{
    int32_t unseeded = 0;
    if (RandomSeeded.compare_exchange_strong(unseeded, 1))
        std::srand(static_cast<unsigned>(GetTickCount64Ms()));
}
