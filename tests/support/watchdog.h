#pragma once
// A bound of seconds on one step of a test that only a fault makes wait for good (a join whose
// worker nobody releases, an exit that waits for itself): past the bound the test program ends at
// once with a message that names the test and the step, instead of hanging until ctest's time-out
// of a quarter of an hour. A thread of its own keeps the time, as the stuck thread is the main one.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class Watchdog {
public:
    Watchdog(const std::string& step, std::chrono::seconds bound)
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : std::string("(no test)");
        thread = std::thread([this, message = name + ": " + step + " did not end within " + std::to_string(bound.count()) + " s", bound] {
            std::unique_lock guard(lock);
            if (ended.wait_for(guard, bound, [this] { return done; }))
                return;
            std::fprintf(stderr, "\n[  FAILED  ] watchdog: %s\n", message.c_str());
            std::fflush(stderr);
            std::abort();
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard guard(lock);
            done = true;
        }
        ended.notify_all();
        thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread thread;
};
