#pragma once
// Storage for a process-wide global that the start-up constructs in a fixed order rather than in
// the order in which static objects happen to be initialised. The reference to it may be taken
// at any time; the object exists once Construct ran, until process end.

#include <cstdlib>
#include <new>

template <class T>
struct StartupSlot {
    alignas(T) unsigned char bytes[sizeof(T)];
    T& Object() { return *std::launder(reinterpret_cast<T*>(bytes)); }
    // Builds the object and registers destroy (which ends it) to run at exit; exit handlers run
    // in reverse order of registration.
    void Construct(void (*destroy)())
    {
        new (bytes) T();
        std::atexit(destroy);
    }
};
