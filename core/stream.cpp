/*
 * ReadString and CopyFrom rest only on the virtual Read and Write, so every stream gets them.
 */
#include "core/stream.h"

#include <algorithm>
#include <memory>

std::uint64_t FStream::ReadString(std::string& buffer, std::uint64_t n) {
  if (n == 0) {
    buffer.clear();
    return 0;
  }
  buffer.resize(n);
  std::uint64_t got = Read(buffer.data(), n);
  // A short read shrinks the buffer to what came; 0 bytes leave it empty.
  if (got != n) buffer.resize(got);
  return got;
}

bool FStream::CopyFrom(FStream& source, std::uint64_t n) {
  if (n == 0) return true;
  auto chunk = std::make_unique_for_overwrite<char[]>(kChunkSize);
  // kAll gives true whenever every write succeeds, however many bytes the source had.
  if (n == kAll) {
    while (std::uint64_t got = source.Read(chunk.get(), kChunkSize)) {
      if (!Write(chunk.get(), got)) return false;
    }
    return true;
  }
  while (n > 0) {
    std::uint64_t want = std::min<std::uint64_t>(n, kChunkSize);
    std::uint64_t got = source.Read(chunk.get(), want);
    // A short chunk is still written before the shortfall ends the copy.
    if (!Write(chunk.get(), got) || got != want) return false;
    // Example: 2.5 MiB goes as 1 MiB, 1 MiB, then 0.5 MiB.
    n -= want;
  }
  return true;
}
