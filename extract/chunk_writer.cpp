#include "extract/chunk_writer.h"

#include <system_error>
#include <utility>

ChunkWriter::ChunkWriter(FFileStream& output, std::vector<Buffer>& spare, bool threaded)
    : output_(output), spare_(spare) {
  for (Slot& slot : slots_) {
    if (spare_.empty()) break;
    slot.bytes = std::move(spare_.back());
    spare_.pop_back();
  }
  if (!threaded) return;
  try {
    thread_ = std::thread(&ChunkWriter::Run, this);
  } catch (const std::system_error&) {
    // No thread to be had: the chunks are written on the caller's, as they come.
  }
}

ChunkWriter::~ChunkWriter() {
  Stop(/*drop=*/true);
  for (Slot& slot : slots_) spare_.push_back(std::move(slot.bytes));
}

void ChunkWriter::Write(Buffer& buffer, std::size_t count) {
  if (!thread_.joinable()) {
    output_.Write(buffer.data(), count);
    return;
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_ < kSlots; });
  Slot& slot = slots_[(first_ + queued_) % kSlots];
  std::swap(slot.bytes, buffer);
  slot.count = count;
  ++queued_;
  changed_.notify_all();
}

void ChunkWriter::Finish() { Stop(/*drop=*/false); }

void ChunkWriter::Stop(bool drop) {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
    dropping_ = drop;
  }
  changed_.notify_all();
  thread_.join();
}

void ChunkWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return queued_ > 0 || finishing_; });
    if (queued_ == 0 || dropping_) return;
    // The slot stays queued while it is written, so Write cannot refill it meanwhile.
    const Slot& slot = slots_[first_];
    lock.unlock();
    output_.Write(slot.bytes.data(), slot.count);
    lock.lock();
    first_ = (first_ + 1) % kSlots;
    --queued_;
    changed_.notify_all();
  }
}
