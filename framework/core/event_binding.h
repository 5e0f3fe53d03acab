#pragma once
// EventBinding: one event cell with at most one handler. The arguments list the sender first,
// then the event's own values (EventBinding<WindowControl&, int, int>); the handler's result is
// the event's result (0 when nothing is bound).
//
// A binding belongs to the object it was made on: a copy of that object starts unbound, and
// assigning another object to it keeps its own binding. Moving an object carries its bindings
// along. Events are not compared or streamed. Handlers that return nothing count as returning 0.

#include "framework/core/object_base.h"

#include <functional>
#include <type_traits>

template <class... Args>
class EventBinding {
public:
    using Handler = std::function<int64_t(Args... values)>;

    EventBinding() = default;
    EventBinding(const EventBinding&) {}
    EventBinding& operator=(const EventBinding&) { return *this; }
    EventBinding(EventBinding&& other) noexcept : handler(std::move(other.handler)) {}
    EventBinding& operator=(EventBinding&& other) noexcept
    {
        handler = std::move(other.handler);
        return *this;
    }

    template <class F>
    void Bind(F&& function)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, Args...>>) {
            handler = [f = std::forward<F>(function)](Args... values) mutable -> int64_t {
                f(values...);
                return 0;
            };
        } else {
            handler = std::forward<F>(function);
        }
    }
    void Bind(std::nullptr_t) { handler = nullptr; }
    void Unbind() { handler = nullptr; }
    bool IsBound() const { return static_cast<bool>(handler); }

    // Runs the handler on the calling thread. A handler may rebind or unbind this cell while it runs.
    int64_t Raise(Args... values) const
    {
        if (!handler)
            return 0;
        const Handler running = handler;
        return running(values...);
    }

private:
    Handler handler;
};

template <class... Args>
struct CustomFieldTraits<EventBinding<Args...>> {
    static constexpr bool enabled = true;
    static void Write(ByteStreamWriter&, const EventBinding<Args...>&) {}
    static bool Read(ByteStreamReader&, EventBinding<Args...>&) { return true; }
    static bool Equal(const EventBinding<Args...>&, const EventBinding<Args...>&) { return true; }
    static CWString Dump(const EventBinding<Args...>& event) { return event.IsBound() ? u"(bound)" : u"(unbound)"; }
};
