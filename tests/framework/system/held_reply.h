#pragma once
// A reply that the loopback server holds back, as a server that never answers: it goes out only
// once the test releases it, or after a long bound so that a test of a fault fails instead of
// hanging. A fetch that ended while the reply was held was cut off, not answered.
//
// Threads: the handler runs on the server's threads; the other members from any thread. The
// held state is shared with the handler, so the server may outlive this object.

#include "tests/support/http_server.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class HeldReply {
public:
    explicit HeldReply(HttpReply reply, std::chrono::seconds bound = std::chrono::seconds(60))
        : state(std::make_shared<State>())
    {
        state->reply = std::move(reply);
        state->bound = bound;
    }
    ~HeldReply() { Release(); }
    HeldReply(const HeldReply&) = delete;
    HeldReply& operator=(const HeldReply&) = delete;

    // The handler to serve; onRequest runs first, on the server's thread, for every request.
    HttpHandler Handler(std::function<void()> onRequest = {}) const
    {
        return [held = state, onRequest](const HttpRequestRecord&) {
            if (onRequest)
                onRequest();
            std::unique_lock guard(held->lock);
            held->changed.wait_for(guard, held->bound, [&] { return held->released; });
            held->answered = true;
            return held->reply;
        };
    }
    void Release()
    {
        std::lock_guard guard(state->lock);
        state->released = true;
        state->changed.notify_all();
    }
    // True once a reply went out (released or past the bound).
    bool Answered() const
    {
        std::lock_guard guard(state->lock);
        return state->answered;
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        HttpReply reply;
        std::chrono::seconds bound{0};
        bool released = false;
        bool answered = false;
    };
    std::shared_ptr<State> state;
};
