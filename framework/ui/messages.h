#pragma once
// The main thread's event loop, seen from code that waits.

// Dispatches the pending events of the event loop without blocking. Runs only on the main thread
// once the application object exists; anywhere else it does nothing.
void ProcessPendingMessages();
