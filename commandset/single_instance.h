#pragma once
// One launcher per executable: the first start holds a lock keyed by the executable's real path
// (in the user's runtime folder, for the process's life) and listens on a local socket beside
// it (user-only access); a later start of the same executable asks it, through the socket, to
// bring its window forward and then ends. Two starts at the same moment cannot both win the lock;
// a copy of the program in another folder is an instance of its own. Main thread only.

#include "framework/core/text.h"

#include <cstdint>
#include <functional>

// 1 when no other instance runs (this process now holds the instance); 0 when another instance
// of this executable runs and answered that it came forward; -1 when another runs but did not
// answer in time (it may be stopped or hang): this start must not run beside it either. Waits
// a few seconds at most. windowClass names the lock and socket.
int32_t ActivateRunningInstance(CWConstString windowClass);

// What the first instance does when a later start asks it to come forward; by default the main
// window (MainWindowPointer) is shown, brought to the front (restored when minimised) with the
// open boxes above it.
void SetInstanceActivationHandler(std::function<void()> handler);
