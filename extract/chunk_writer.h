// Writing a payload's decrypted chunks on a thread of their own, so that the next chunk is
// read and decrypted while the last one goes to disk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/file_stream.h"

class ChunkWriter {
 public:
  using Buffer = std::vector<std::uint8_t>;

  // From here until Finish, only the writer touches output. The writer's own buffers come
  // from spare and go back to it at the writer's end, so that buffers can serve many payloads.
  // Not threaded, or when no thread can be had, Write writes at once.
  ChunkWriter(FFileStream& output, std::vector<Buffer>& spare, bool threaded);
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;
  // Drops what is not written yet: a writer not finished belongs to an abandoned payload.
  ~ChunkWriter();

  // Queues the first count bytes of buffer, taking the buffer itself, and puts a written one
  // (or an empty one) in its place. Waits while kSlots chunks are queued, so memory stays
  // bounded; chunks are written in the order they were queued.
  void Write(Buffer& buffer, std::size_t count);
  // Returns once every queued chunk is written; output is then the caller's again.
  void Finish();

 private:
  static constexpr std::size_t kSlots = 2;

  struct Slot {
    Buffer bytes;
    std::size_t count = 0;
  };

  void Run();
  void Stop(bool drop);

  FFileStream& output_;
  std::vector<Buffer>& spare_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Slot slots_[kSlots];
  std::size_t first_ = 0;   // the oldest queued slot
  std::size_t queued_ = 0;  // slots queued, the one being written included
  bool finishing_ = false;
  bool dropping_ = false;
  std::thread thread_;  // not joinable: Write writes at once
};
