#pragma once
// EventReceiverRef: the receiving side of event bindings. An object that binds its handlers to
// other objects' events (its children, its timers) keeps one and detaches it first thing in its
// destructor: handlers bound through it are dropped from then on, also one already on its way
// on another thread (Detach waits for a handler that is running now; a handler may detach its
// own receiver). A copy is a new, attached reference: copies receive nothing meant for the
// original.
//
//   BindThrough(child.Clicked, receiver, [this](WindowControl& sender) { return OnClicked(sender); });

#include "framework/event_binding.h"

#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

class EventReceiverRef {
public:
    EventReceiverRef() = default;
    EventReceiverRef(const EventReceiverRef&) : EventReceiverRef() {}
    EventReceiverRef& operator=(const EventReceiverRef&) { return *this; }

    void Detach()
    {
        std::lock_guard guard(state->lock);
        state->attached = false;
    }
    bool IsAttached() const
    {
        std::lock_guard guard(state->lock);
        return state->attached;
    }
    bool operator==(const EventReceiverRef&) const { return true; }

    struct State {
        std::recursive_mutex lock;
        bool attached = true;
    };
    const std::shared_ptr<State>& Shared() const { return state; }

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
        std::lock_guard guard(state->lock);
        if (!state->attached)
            return 0;
        if constexpr (std::is_void_v<std::invoke_result_t<F&, Args...>>) {
            f(values...);
            return 0;
        } else {
            return static_cast<int64_t>(f(values...));
        }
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
