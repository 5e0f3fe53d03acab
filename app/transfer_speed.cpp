/*
 * Turns byte counts and millisecond ticks into a per-second speed and a progress line.
 */
#include "app/transfer_speed.h"

#include "commandset/text_helpers.h"

#include <algorithm>

std::optional<int64_t> TakeTransferSample(int64_t& lastBytes, int64_t& lastTick, int64_t doneBytes, int64_t now)
{
    const int64_t elapsed = now - lastTick;
    if (elapsed < kTransferSampleMilliseconds)
        return std::nullopt;
    // Computed in double, e.g. going from 1000 bytes at tick 5000 to 251000 at tick 6250 is 250000
    // bytes over 1250 ms, which gives 200000 per second.
    const double perSecond = static_cast<double>(doneBytes - lastBytes) / static_cast<double>(elapsed) * 1000;
    lastBytes = doneBytes;
    lastTick = now;
    return std::max<int64_t>(0, static_cast<int64_t>(perSecond));
}

CWString TransferProgressText(int64_t totalBytes, int64_t doneBytes, int64_t bytesPerSecond)
{
    return FormatByteSize(totalBytes) + u" > " + FormatByteSize(doneBytes) + u" (每秒" + FormatByteSize(bytesPerSecond) + u")";
}
