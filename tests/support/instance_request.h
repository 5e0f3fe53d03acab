#pragma once
// Asks the holder of a single-instance key to come forward, as a second start does, when the
// holder may be this very process: the request, which runs no event loop, is made from a thread
// of its own while this thread handles the holder's events, as the holder's own loop would.

#include "framework/system/instance_lock.h"
#include "tests/framework/ui/ui_wait.h"

#include <chrono>
#include <future>

inline bool RequestActivationServedHere(CWConstString key, int timeoutMs = 5000)
{
    auto request = std::async(std::launch::async, [key = CWString(key), timeoutMs] { return RequestInstanceActivation(key, timeoutMs); });
    // The request ends by its own deadline; the events are handled until then.
    WaitUntil([&] { return request.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, timeoutMs + 60000);
    return request.get();
}
