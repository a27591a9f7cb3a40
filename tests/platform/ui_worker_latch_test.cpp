#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ui/ui_thread.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// A worker that makes one window call, then runs until it is let go. The call can only be
// carried out by the waiting user-interface thread.
class HeldWorker {
 public:
  explicit HeldWorker(WorkerLatch& latch) : latch_(latch) {
    latch_.Begin();
    thread_ = std::thread([this] {
      RunOnUiThread([this] { served = IsUiThread(); });
      while (!release.load()) std::this_thread::sleep_for(1ms);
      latch_.End();
    });
  }
  ~HeldWorker() {
    release.store(true);
    latch_.Wait();
    thread_.join();
  }

  std::atomic<bool> release{false};
  bool served = false;

 private:
  WorkerLatch& latch_;
  std::thread thread_;
};

TEST(UiWorkerLatch, ABoundedWaitServesTheWorkerAndReturnsWhenItEnds) {
  WorkerLatch latch;
  HeldWorker worker(latch);
  QTimer::singleShot(0, [&] { worker.release.store(true); });
  EXPECT_TRUE(latch.Wait(60s));
  EXPECT_TRUE(worker.served);
  EXPECT_FALSE(latch.Busy());
}

// Once the worker's call is served nothing else happens: only the bound can end the wait. Should
// it not, a generous safety timer ends it, and says so.
TEST(UiWorkerLatch, ABoundedWaitGivesUpOnAWorkerThatDoesNotEndAndLeavesItRunning) {
  WorkerLatch latch;
  HeldWorker worker(latch);
  bool rescued = false;
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [&] {
    rescued = true;
    worker.release.store(true);
  });
  safety.start(60s);
  EXPECT_FALSE(latch.Wait(100ms));
  EXPECT_FALSE(rescued) << "the wait did not end at its bound";
  EXPECT_TRUE(worker.served);
  EXPECT_TRUE(latch.Busy()) << "nothing of the worker is cut off";
}

TEST(UiWorkerLatch, ABoundedWaitWithNoWorkerReturnsAtOnce) {
  WorkerLatch latch;
  EXPECT_TRUE(latch.Wait(0ms));
  EXPECT_TRUE(latch.Wait(60s));
}

}  // namespace
