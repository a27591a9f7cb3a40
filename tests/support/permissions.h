// Permission bits bind root too, on one thread: tests of read-only folders run as root in CI.
#pragma once

#include <functional>

namespace testing_support {

// Runs fn on a new thread whose effective capabilities lack the overrides of file permission
// bits (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER), and waits for it. For a user
// without them this is a plain call on another thread.
void RunWithoutPermissionOverride(const std::function<void()>& fn);

}  // namespace testing_support
