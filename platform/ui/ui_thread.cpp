#include "platform/ui/ui_thread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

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

}  // namespace platform
