// An archive item's payload read as an archive straight from its item file, decrypted as it is
// read: nothing of it is written anywhere, the backup set least of all.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive_extractor.h"
#include "core/decryptor.h"
#include "core/file_stream.h"

class PayloadArchive final : public FArchiveSource {
 public:
  // input stands at the payload's first byte. chunk and plain are buffers the caller keeps
  // from payload to payload; they are borrowed until the archive's end. Once stop is set,
  // nothing more is read: libarchive then gives up at once, even inside a long skip.
  PayloadArchive(FFileStream& input, std::string_view key, std::uint64_t length, std::string& chunk,
                 std::vector<std::uint8_t>& plain, const std::atomic<bool>* stop = nullptr);
  PayloadArchive(const PayloadArchive&) = delete;
  PayloadArchive& operator=(const PayloadArchive&) = delete;
  ~PayloadArchive();

  std::int64_t Read(const void** block) override;
  std::int64_t Seek(std::int64_t offset, int whence) override;

  // The item file ends before its payload does. Its archive then ends where the file does
  // (at the last whole block): reads there give the end, seeks before it keep working.
  bool Truncated() const { return truncated_; }

 private:
  void EndAt(std::uint64_t offset);
  bool MoveInputTo(std::uint64_t offset);
  std::int64_t ReadBlocks(const void** block);
  std::int64_t ReadTail(const void** block);

  FFileStream& input_;
  const std::int64_t start_;  // the payload's first byte in the item file
  const std::uint64_t length_;
  const std::uint64_t blocks_;  // bytes of whole blocks; the rest is the plain tail
  std::uint64_t readable_;      // what the item file holds of the payload and can be read
  std::uint64_t position_ = 0;
  std::uint64_t inputAt_ = 0;  // where the input stands, from the payload's first byte
  FDecryptor decryptor_;
  std::string& chunk_;
  std::vector<std::uint8_t>& plain_;
  const std::atomic<bool>* stop_;
  bool truncated_ = false;
};

namespace payload_archive_testing {
// Called before each read of a payload's bytes. One that does not return stands for a read
// from a drive that stopped answering, which no stop request reaches.
inline std::function<void()> beforeRead;
}  // namespace payload_archive_testing
