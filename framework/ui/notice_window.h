#pragma once
// The notice window: calls handed from any thread to the main thread's event loop.
// Posted calls run later, in the order they were posted; a synchronous call blocks the calling
// worker until the main thread has run it and gives back its result. On the main thread itself
// a synchronous call runs at once. A worker that waits synchronously must not hold anything the
// main thread needs to get there (the main thread keeps its loop running while it waits).

#include <cstdint>
#include <functional>

// Queues call to the main thread; returns at once. Calls made before the application object
// exists are dropped.
void PostToMainThread(std::function<void()> call);
// Runs call on the main thread and returns its result; 0 when there is no application object.
int64_t CallOnMainThread(const std::function<int64_t()>& call);
// For code on the main thread that reads every event (an application-wide event filter): the
// wake-up events of posted calls pass through Qt's queue, which a thread checker cannot follow,
// so such code notes that it takes them before it reads an event. Nothing without one.
void NoteMainThreadQueueTaken();
