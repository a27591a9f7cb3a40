// Permission bits bind root too, on one thread: tests of read-only folders run as root in CI.
#pragma once

#include <functional>

namespace testing_support {

// Runs fn on a new thread whose effective capabilities lack the overrides of file permission
// bits (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER), and waits for it. For a user
// without them this is a plain call on another thread.
void RunWithoutPermissionOverride(const std::function<void()>& fn);

// The same for the calling thread while the object lives, for code bound to its thread (the
// dialog's); the capabilities come back with its end.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride();
  ~WithoutPermissionOverride();
  WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
  WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

 private:
  bool dropped_ = false;
  unsigned effective_[2] = {};
};

}  // namespace testing_support
