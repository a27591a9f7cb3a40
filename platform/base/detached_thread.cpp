/*
 * Starts each job on its own detached thread and turns a refused thread into false; while the test
 * switch is set, every start fails before any thread is tried.
 */
#include "platform/base/detached_thread.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace platform {
namespace {

std::atomic<bool> failStarts{false};

}  // namespace

bool StartDetachedThread(std::function<void()> entry) {
  if (failStarts.load()) return false;
  try {
    std::thread(std::move(entry)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void FailThreadStartsForTesting(bool fail) { failStarts.store(fail); }

}  // namespace platform
