#pragma once
// The speed a transfer's progress shows beside its bytes. Progress reports come many times a
// second, and at least once a second while no bytes arrive; a sample is taken at most once a
// second. A second without a byte is a sample too: the speed then falls to 0 instead of standing
// at the last figure measured, and the next bytes are measured from there. Any thread; the
// caller guards the samples.

#include "framework/core/text.h"

#include <cstdint>
#include <optional>

inline constexpr int64_t kTransferSampleMilliseconds = 1000;

// Takes a sample when at least a second passed since the last one (now and lastTick in
// milliseconds): the bytes per second since the last sample, at least 0, with lastBytes and
// lastTick moved on to this one. Nothing, and the samples kept, when the second is not over.
std::optional<int64_t> TakeTransferSample(int64_t& lastBytes, int64_t& lastTick, int64_t doneBytes, int64_t now);

// "<total> > <done> (每秒<speed>)", each as a byte size.
CWString TransferProgressText(int64_t totalBytes, int64_t doneBytes, int64_t bytesPerSecond);
