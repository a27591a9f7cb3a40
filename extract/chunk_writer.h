// Writing a payload's decrypted chunks on a thread of their own, so that the next chunk is
// read and decrypted while the last one goes to disk. One writer serves every payload of a
// worker in turn: its thread is started once, at the first payload that needs it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/stream.h"

class ChunkWriter {
 public:
  using Buffer = std::vector<std::uint8_t>;

  ChunkWriter() = default;
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;
  // Ends the thread; call with no payload begun, or after its Finish.
  ~ChunkWriter();

  // Starts a payload: from here until Finish, only the writer touches output. Threaded, its
  // chunks are written on the writer's thread; otherwise (or when no thread can be had) Write
  // writes at once.
  void Begin(FStream& output, bool threaded);
  // Queues the first count bytes of buffer, taking the buffer itself, and puts a written one
  // (or an empty one) in its place. Waits while kSlots chunks are queued, so memory stays
  // bounded; chunks are written in the order they were queued. False once a write of this
  // payload has failed: nothing more is written then.
  bool Write(Buffer& buffer, std::size_t count);
  // Returns once every queued chunk is written; output is then the caller's again. True when
  // every write of the payload succeeded.
  bool Finish();

 private:
  static constexpr std::size_t kSlots = 2;

  struct Slot {
    Buffer bytes;
    std::size_t count = 0;
  };

  bool StartThread();
  void Run();

  FStream* output_ = nullptr;
  bool threaded_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  Slot slots_[kSlots];
  std::size_t first_ = 0;   // the oldest queued slot
  std::size_t queued_ = 0;  // slots queued, the one being written included
  bool failed_ = false;     // a write of this payload failed
  bool ending_ = false;
  std::thread thread_;
};
