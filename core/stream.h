// FStream: the byte-stream interface that item files and outputs are read and written through.
// Results are counts, positions and state flags; nothing throws or prints.
#pragma once

#include <cstdint>
#include <string>

class FStream {
 public:
  // All-ones count for CopyFrom: copy until the source gives nothing more.
  static constexpr std::uint64_t kAll = ~std::uint64_t{0};
  static constexpr std::size_t kChunkSize = 0x100000;

  virtual std::int64_t Size() = 0;
  virtual std::int64_t Tell() = 0;
  virtual std::int64_t Skip(std::int64_t offset) = 0;
  virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;  // 0 start, 1 current, 2 end
  virtual bool IsEof() = 0;
  virtual bool IsFailed() = 0;
  virtual std::string ReadLine(char delimiter) = 0;
  virtual std::uint64_t Read(void* buffer, std::uint64_t n) = 0;
  virtual bool Write(const void* buffer, std::uint64_t n) = 0;

  // Reads up to n bytes into buffer, which is resized in place (so a kept buffer is
  // allocated once); returns how many bytes it now holds.
  std::uint64_t ReadString(std::string& buffer, std::uint64_t n);
  // Copies n bytes (or kAll) from source's current position, in chunks of 1 MiB.
  bool CopyFrom(FStream& source, std::uint64_t n);

 protected:
  // Never destroyed through the interface: every stream is a complete local object.
  ~FStream() = default;
};
