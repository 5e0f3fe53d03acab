#pragma once
// EventReceiverRef: the receiving side of event bindings. An object that binds its handlers to
// other objects' events (its children, its timers) keeps one and detaches it first thing in its
// destructor: handlers bound through it are dropped from then on, also one already on its way
// on another thread (Detach waits for a handler that is running now; a handler may detach its
// own receiver). A copy is a new, attached reference: copies receive nothing meant for the
// original.
//
//   BindThrough(child.Clicked, receiver, [this](WindowControl& sender) { return OnClicked(sender); });

#include "framework/core/event_binding.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <type_traits>
#include <utility>

class EventReceiverRef {
public:
    EventReceiverRef() = default;
    EventReceiverRef(const EventReceiverRef&) : EventReceiverRef() {}
    EventReceiverRef& operator=(const EventReceiverRef&) { return *this; }

    // Drops every handler from now on and waits for one running now on another thread (one
    // running on this thread is what called it, and returns into an object being taken down).
    void Detach()
    {
        std::unique_lock guard(state->lock);
        state->attached = false;
        const std::thread::id self = std::this_thread::get_id();
        state->ended.wait(guard, [&] {
            return std::all_of(state->running.begin(), state->running.end(),
                               [&](std::thread::id id) { return id == self; });
        });
    }
    bool IsAttached() const
    {
        std::lock_guard guard(state->lock);
        return state->attached;
    }
    bool operator==(const EventReceiverRef&) const { return true; }

    struct State {
        std::mutex lock;
        std::condition_variable ended;
        bool attached = true;
        // One entry per handler running now; nested handlers on one thread repeat its id.
        std::vector<std::thread::id> running;
    };
    const std::shared_ptr<State>& Shared() const { return state; }

    // Runs function while the receiver is attached and returns true; false when detached. The
    // lock is not held while function runs: handlers raise events bound to other receivers,
    // which would otherwise take receivers' locks in whatever order handlers nest.
    template <class F>
    static bool RunAttached(const std::shared_ptr<State>& state, F&& function)
    {
        {
            std::lock_guard guard(state->lock);
            if (!state->attached)
                return false;
            state->running.push_back(std::this_thread::get_id());
        }
        struct Leave {
            State& state;
            ~Leave()
            {
                std::lock_guard guard(state.lock);
                state.running.erase(std::find(state.running.begin(), state.running.end(),
                                              std::this_thread::get_id()));
                state.ended.notify_all();
            }
        } leave{*state};
        std::forward<F>(function)();
        return true;
    }

private:
    std::shared_ptr<State> state = std::make_shared<State>();
};

// Binds function to cell so that it runs only while receiver stays attached (0 otherwise).
// Handlers returning void count as returning 0.
template <class... Args, class F>
void BindThrough(EventBinding<Args...>& cell, const EventReceiverRef& receiver, F&& function)
{
    std::shared_ptr<EventReceiverRef::State> state = receiver.Shared();
    cell.Bind([state, f = std::forward<F>(function)](Args... values) mutable -> int64_t {
        int64_t result = 0;
        EventReceiverRef::RunAttached(state, [&] {
            if constexpr (std::is_void_v<std::invoke_result_t<F&, Args...>>)
                f(values...);
            else
                result = static_cast<int64_t>(f(values...));
        });
        return result;
    });
}

// The same without a receiver, for handlers returning void.
template <class... Args, class F>
void BindHandler(EventBinding<Args...>& cell, F&& function)
{
    cell.Bind([f = std::forward<F>(function)](Args... values) mutable -> int64_t {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, Args...>>) {
            f(values...);
            return 0;
        } else {
            return static_cast<int64_t>(f(values...));
        }
    });
}
