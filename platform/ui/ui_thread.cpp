#include "platform/ui/ui_thread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace platform {

bool IsUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

void RunOnUiThread(const std::function<void()>& work) {
  if (IsUiThread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&work] { work(); }, Qt::BlockingQueuedConnection);
}

void WorkerLatch::Begin() { running_.fetch_add(1, std::memory_order_acq_rel); }

void WorkerLatch::End() {
  // Taken before the count drops: once it is zero the latch may already be gone.
  QAbstractEventDispatcher* dispatcher =
      QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
  running_.fetch_sub(1, std::memory_order_acq_rel);
  if (dispatcher) dispatcher->wakeUp();
}

// The user's input waits: the dialog is closing, and nothing typed now should start work.
constexpr QEventLoop::ProcessEventsFlags kWhileClosing =
    QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents;

void WorkerLatch::Wait() {
  while (Busy()) QCoreApplication::processEvents(kWhileClosing);
}

bool WorkerLatch::Wait(std::chrono::milliseconds bound) {
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + bound;
  // Waiting for events would not end at the deadline by itself: a timer's event ends it. It is
  // set again for what is left each time, so that one that fires early cannot leave the wait
  // without an end.
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  while (Busy()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) break;
    wake.start(left);
    QCoreApplication::processEvents(kWhileClosing);
  }
  return !Busy();
}

TextBatcher::TextBatcher(std::function<void(const char16_t*)> take)
    : take_(std::move(take)), timer_(std::make_unique<QTimer>()) {
  timer_->setSingleShot(true);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { Flush(); });
}

// Destroying the timer discards any hand-over still queued for it.
TextBatcher::~TextBatcher() = default;

void TextBatcher::Post(std::u16string_view text) {
  if (IsUiThread()) {
    {
      std::lock_guard lock(mutex_);
      arrived_ += text;
      waiting_ = true;
    }
    Flush();
    return;
  }
  std::lock_guard lock(mutex_);
  arrived_ += text;
  waiting_ = true;
  if (scheduled_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(
      timer_.get(), [this] { Schedule(); }, Qt::QueuedConnection);
}

void TextBatcher::Schedule() {
  if (timer_->isActive()) return;
  auto since = std::chrono::steady_clock::now() - lastTaken_;
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kInterval - since);
  timer_->start(std::max(wait, std::chrono::milliseconds(0)));
}

void TextBatcher::Flush() {
  std::u16string batch;
  bool waiting = false;
  {
    std::lock_guard lock(mutex_);
    batch.swap(arrived_);
    std::swap(waiting, waiting_);
    scheduled_ = false;
  }
  lastTaken_ = std::chrono::steady_clock::now();
  if (waiting) take_(batch.c_str());  // an empty text too: it still scrolls
}

}  // namespace platform
