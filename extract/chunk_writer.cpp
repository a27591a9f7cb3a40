/*
 * Two slots form a ring, first_ the oldest and queued_ the count, all under mutex_; one condition
 * variable wakes both sides: Write waits for room, Run for a chunk or ending_, Finish for an empty
 * queue.
 */
#include "extract/chunk_writer.h"

#include <system_error>
#include <utility>

ChunkWriter::~ChunkWriter() {
  // No thread was started, so nothing is to end.
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ChunkWriter::Begin(FStream& output, bool threaded) {
  output_ = &output;
  failed_ = false;
  threaded_ = threaded && StartThread();
}

bool ChunkWriter::StartThread() {
  // A thread already running is reused for the next payload.
  if (thread_.joinable()) return true;
  try {
    thread_ = std::thread(&ChunkWriter::Run, this);
    return true;
  } catch (const std::system_error&) {
    return false;  // the chunks are written on the caller's thread, as they come
  }
}

bool ChunkWriter::Write(Buffer& buffer, std::size_t count) {
  if (!threaded_) {
    if (!failed_ && !output_->Write(buffer.data(), count)) failed_ = true;
    return !failed_;
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_ < kSlots; });
  if (failed_) return false;
  Slot& slot = slots_[(first_ + queued_) % kSlots];
  // The caller gets back the slot's earlier buffer, already written, so buffers are reused rather
  // than allocated per chunk.
  std::swap(slot.bytes, buffer);
  slot.count = count;
  ++queued_;
  changed_.notify_all();
  return true;
}

bool ChunkWriter::Finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_ == 0; });
  output_ = nullptr;
  return !failed_;
}

void ChunkWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return queued_ > 0 || ending_; });
    // The thread ends only with the queue empty, so queued chunks are written before the join
    // returns.
    if (queued_ == 0) return;
    // The slot stays queued while it is written, so Write cannot refill it meanwhile.
    const Slot& slot = slots_[first_];
    FStream* output = output_;
    // After a failure the rest are dequeued unwritten, so Finish still returns.
    const bool skip = failed_;
    // Unlocked while writing, so Write can queue the next chunk meanwhile.
    lock.unlock();
    const bool written = skip || output->Write(slot.bytes.data(), slot.count);
    lock.lock();
    if (!written) failed_ = true;
    first_ = (first_ + 1) % kSlots;
    --queued_;
    changed_.notify_all();
  }
}
