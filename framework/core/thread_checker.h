#pragma once
// Hand-overs that ThreadSanitizer cannot follow by itself, because they pass through a library
// that is not built with it (Qt's event queue), are told to it here: the sending thread notes the
// hand-over once it has written what it hands over, the receiving thread before it reads any of
// it. Both name the same channel (any address). Without ThreadSanitizer both are nothing.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
inline void NoteHandOverSent(void* channel) { __tsan_release(channel); }
inline void NoteHandOverTaken(void* channel) { __tsan_acquire(channel); }
#else
inline void NoteHandOverSent(void*) {}
inline void NoteHandOverTaken(void*) {}
#endif
