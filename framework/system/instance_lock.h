#pragma once
// The single-instance lock: a lock file keyed by a name and the executable's real path, held
// until the process ends, and a local socket (user-only access) on which later starts ask the
// holder to come forward. Main thread only.

#include "framework/core/text.h"

#include <functional>

// Takes the lock for key unless another process holds it. The holder listens for requests and
// calls onRequest on the main thread for each. True when this process holds the lock (also when
// it took it before).
bool AcquireInstanceLock(CWConstString key, std::function<void()> onRequest);
// Asks the holder of key to come forward; waits up to timeoutMs for its socket to accept (the
// holder may still be starting). True when the request was delivered.
bool RequestInstanceActivation(CWConstString key, int timeoutMs = 3000);
// The name lock and socket use: key + "-" + a digest of the executable's real path.
CWString InstanceLockName(CWConstString key);
