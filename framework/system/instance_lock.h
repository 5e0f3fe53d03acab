#pragma once
// The single-instance lock: a lock file keyed by a name and the executable's real path, held
// until the process ends, and a local socket (user-only access) on which later starts ask the
// holder to come forward. Both lie in a folder only this user may enter: the runtime folder
// (XDG_RUNTIME_DIR) when it is one, else "runtime-<user id>" made private in the temporary folder
// when no other user can rename in that, else one in the user's cache folder. The lock is taken
// and let go on the main thread.

#include "framework/core/text.h"

#include <functional>

// Takes the lock for key unless another process holds it. The holder listens for requests and
// calls onRequest on the main thread for each, then answers it. False only when another process holds the lock;
// true when this process holds it (also when it took it before), and also when no private folder
// or lock file can be had: the start then goes on without a single instance rather than fail.
bool AcquireInstanceLock(CWConstString key, std::function<void()> onRequest);
// Lets go of the lock of key if this process holds it: stops listening, removes the socket and
// unlocks. The process's normal end removes the socket of every lock it still holds.
void ReleaseInstanceLock(CWConstString key);
// Asks the holder of key to come forward and waits, up to timeoutMs in all, for its socket to take
// the request (the holder may still be starting) and for its answer, which it gives once it has
// come forward; nothing waits past that time, a holder that is stopped or hangs included. A
// listener of another user is never told anything. True only when the holder answered. It runs
// no event loop, so a holder in this very process is served only when the request comes from
// another thread; it touches nothing of the holder's and may be made from any thread.
bool RequestInstanceActivation(CWConstString key, int timeoutMs = 5000);
// The name lock and socket use: key + "-" + a digest of the executable's real path. The lock is
// the file name + ".lock", the socket name + ".socket".
CWString InstanceLockName(CWConstString key);
