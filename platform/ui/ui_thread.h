// Window calls from other threads, met as Windows meets a message sent across threads: the
// call runs on the user-interface thread while the caller waits.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <type_traits>

namespace platform {

// True on the thread that owns the windows (the one that made the application object).
bool IsUiThread();

// Runs work on the user-interface thread and returns when it has run. On that thread
// itself it runs at once: a blocking hand-over to one's own thread would never return.
void RunOnUiThread(const std::function<void()>& work);

template <typename F>
auto OnUiThread(F&& work) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<R>) {
    RunOnUiThread(work);
  } else {
    std::optional<R> result;
    RunOnUiThread([&] { result.emplace(work()); });
    return std::move(*result);
  }
}

// Lets the user-interface thread wait for workers that still make window calls: Wait
// serves those calls (and any other event) until every Begin has had its End. A join()
// on that thread would deadlock against a worker waiting for a window call.
class WorkerLatch {
 public:
  WorkerLatch() = default;
  WorkerLatch(const WorkerLatch&) = delete;
  WorkerLatch& operator=(const WorkerLatch&) = delete;

  void Begin();  // before the worker starts
  void End();    // the worker's last act; touches nothing of the latch's owner afterwards
  bool Busy() const { return running_.load(std::memory_order_acquire) > 0; }
  void Wait();  // on the user-interface thread

 private:
  std::atomic<int> running_{0};
};

}  // namespace platform
