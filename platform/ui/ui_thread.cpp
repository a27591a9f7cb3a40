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

void WorkerLatch::Wait() {
  // The user's input waits: the dialog is closing, and nothing typed now should start work.
  while (Busy())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                    QEventLoop::ExcludeUserInputEvents);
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
