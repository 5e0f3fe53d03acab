/*
 * Checks how handlers bound through a receiver reference behave across threads: two handlers that
 * raise each other's event from opposite threads both return, a Detach on another thread waits for
 * a running handler and later raises reach nothing, and a handler may detach its own receiver
 * while its return value still reaches the raiser. The helpers below poll flags with a deadline,
 * and EndIfStuck ends the process so that a deadlock fails the run instead of hanging it.
 */
#include "framework/core/event_receiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Waits for flag to be set, at most a minute (a slow, busy machine gets there); false when it was
// not.
bool WaitFor(const std::atomic<bool>& flag)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!flag.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    // The flag is read once more instead of trusting the loop's condition, so a flag set just as
    // the deadline passed still counts.
    return flag.load();
}

// A stuck thread cannot be joined: the test ends the process rather than hang its run.
void EndIfStuck(std::future<void>& work, const char* what)
{
    if (work.wait_for(120s) == std::future_status::ready)
        return;
    std::fprintf(stderr, "%s did not return: the handlers wait for each other\n", what);
    // _Exit skips destructors, because returning would destroy the std::async futures, and their
    // destructors block on the stuck thread.
    std::_Exit(1);
}

} // namespace

TEST(EventReceiver, HandlersOfTwoReceiversNestingInOppositeOrdersOnTwoThreadsBothReturn)
{
    EventBinding<int> first;
    EventBinding<int> second;
    EventReceiverRef firstReceiver;
    EventReceiverRef secondReceiver;
    std::atomic<bool> inFirst = false;
    std::atomic<bool> inSecond = false;
    std::atomic<int> nestedRuns = 0;
    // Each handler, raised from the outside, waits until the other thread is inside the other
    // receiver's handler, then raises that other event.
    auto crossing = [&](std::atomic<bool>& inOwn, const std::atomic<bool>& inOther, EventBinding<int>& other) {
        // depth 0 marks the raise from outside, depth 1 the nested raise from the other handler.
        return [&](int depth) {
            // A nested call only counts and returns; raising again from here would make the two
            // handlers call each other without end.
            if (depth > 0) {
                ++nestedRuns;
                return;
            }
            inOwn = true;
            // Both threads reach this point before either raises, so each nested raise comes while
            // the other receiver's handler is still running on the other thread.
            WaitFor(inOther);
            other.Raise(1);
        };
    };
    BindThrough(first, firstReceiver, crossing(inFirst, inSecond, second));
    BindThrough(second, secondReceiver, crossing(inSecond, inFirst, first));

    std::future<void> one = std::async(std::launch::async, [&] { first.Raise(0); });
    std::future<void> other = std::async(std::launch::async, [&] { second.Raise(0); });
    EndIfStuck(one, "the first event");
    EndIfStuck(other, "the second event");
    // 2 means each handler ran once from outside and once nested, with neither thread blocked by
    // the other.
    EXPECT_EQ(nestedRuns.load(), 2);
}

TEST(EventReceiver, DetachWaitsForAHandlerOnAnotherThreadAndDropsLaterOnes)
{
    EventBinding<int> event;
    EventReceiverRef receiver;
    std::atomic<bool> entered = false;
    std::atomic<bool> release = false;
    std::atomic<bool> finished = false;
    std::atomic<int> runs = 0;
    BindThrough(event, receiver, [&](int) {
        ++runs;
        entered = true;
        WaitFor(release);
        finished = true;
    });
    std::future<void> handler = std::async(std::launch::async, [&] { event.Raise(0); });
    ASSERT_TRUE(WaitFor(entered));

    std::future<void> detach = std::async(std::launch::async, [&] { receiver.Detach(); });
    // A Detach that did not wait for the handler would return well within 100ms; a timeout here
    // means it is still waiting.
    EXPECT_EQ(detach.wait_for(100ms), std::future_status::timeout) << "Detach returned while the handler ran";
    release = true;
    EndIfStuck(detach, "Detach");
    // Detach returned only after the handler passed its last line.
    EXPECT_TRUE(finished.load());
    EndIfStuck(handler, "the handler");

    // Raised after Detach, the event reaches no handler, so runs stays at the one run from the
    // other thread.
    event.Raise(0);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(receiver.IsAttached());
}

TEST(EventReceiver, AHandlerMayDetachItsOwnReceiverAndResultsPassThrough)
{
    EventBinding<int> event;
    EventReceiverRef receiver;
    BindThrough(event, receiver, [&](int value) {
        receiver.Detach();
        return value * 2;
    });
    EXPECT_EQ(event.Raise(21), 42);
    // The first raise detached the receiver, so the second reaches no handler and the test expects
    // the default 0 instead of 42.
    EXPECT_EQ(event.Raise(21), 0);
}
