#pragma once
// The clock seam for one test, moving on by a fixed step at every look: work that looks at the
// clock often seems slow, whatever the machine. The real clock comes back when the guard goes.
// Any thread may look while it lives.

#include "framework/core/clock.h"

#include <atomic>
#include <cstdint>
#include <memory>

class SteppingClock {
public:
    explicit SteppingClock(uint64_t stepMilliseconds)
    {
        auto ticks = std::make_shared<std::atomic<uint64_t>>(uint64_t{1} << 32);
        SetTickSourceForTests([ticks, stepMilliseconds] { return ticks->fetch_add(stepMilliseconds) + stepMilliseconds; });
    }
    ~SteppingClock() { SetTickSourceForTests({}); }
    SteppingClock(const SteppingClock&) = delete;
    SteppingClock& operator=(const SteppingClock&) = delete;
};
