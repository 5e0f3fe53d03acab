#pragma once
// The main thread's event loop, seen from code that waits.

// Dispatches the pending events of the event loop without blocking. Runs only on the main thread
// once the application object exists; anywhere else it does nothing.
void ProcessPendingMessages();

// Paints at once the windows whose pictures changed and wait for their paint (a repaint waits in
// the event loop as a posted event of low priority). For a handler whose change must reach the
// screen before it returns: after a handler that dispatched messages itself, the waiting paint
// was seen to sit until the loop's next timer, up to a frame of the banner's animation. Main
// thread only; elsewhere it does nothing.
void PaintChangedWindowsNow();
