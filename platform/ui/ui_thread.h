// Window calls from other threads, met as Windows meets a message sent across threads (the
// call runs on the user-interface thread while the caller waits) or posted (the caller goes on).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

class QTimer;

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
  // The same for at most bound: true when every worker has ended, false when one is still
  // running at the deadline (it is left running: nothing of it is cut off here).
  bool Wait(std::chrono::milliseconds bound);

 private:
  std::atomic<int> running_{0};
};

// Texts handed to the user-interface thread without waiting, as a posted message is: Post
// from a worker adds the text and returns; that thread takes what has arrived, in order and
// joined into one text, at most once per kInterval, so a window is laid out and painted at
// screen pace rather than once per text. Post on that thread itself takes everything at once,
// after whatever is still on its way. Made and destroyed on the user-interface thread;
// destroying it drops the texts still on their way, so every Post must be over by then.
class TextBatcher {
 public:
  static constexpr std::chrono::milliseconds kInterval{30};

  explicit TextBatcher(std::function<void(const char16_t* text)> take);
  ~TextBatcher();
  TextBatcher(const TextBatcher&) = delete;
  TextBatcher& operator=(const TextBatcher&) = delete;

  void Post(std::u16string_view text);  // any thread
  void Flush();                         // on the user-interface thread: takes what has arrived

 private:
  void Schedule();  // on the user-interface thread

  std::function<void(const char16_t*)> take_;
  std::unique_ptr<QTimer> timer_;
  std::chrono::steady_clock::time_point lastTaken_{};
  std::mutex mutex_;
  // Guarded by mutex_: the texts not yet taken, whether any came (an empty one too), and
  // whether a hand-over to the user-interface thread is on its way.
  std::u16string arrived_;
  bool waiting_ = false;
  bool scheduled_ = false;
};

}  // namespace platform
