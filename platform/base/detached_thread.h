// One detached thread per job.
#pragma once

#include <functional>

namespace platform {

// Runs entry on a new detached thread. False when the thread could not be started; entry
// has then not run and never will.
bool StartDetachedThread(std::function<void()> entry);

// Tests play the system refusing a thread: while set, StartDetachedThread fails.
void FailThreadStartsForTesting(bool fail);

}  // namespace platform
