/*
 * Serves an archive item's payload to the archive reader as a seekable stream, decrypting it from
 * the item file as it is read. The constructor notes where the payload starts, lends the caller's
 * plain buffer to the decryptor until the destructor swaps it back, and lowers readable_ when the
 * file is shorter than the payload. Read works from position_: inside the whole blocks it reads
 * and decrypts up to one chunk from a block boundary; past them it hands out the plain tail as it
 * is. Seek only moves position_, and MoveInputTo seeks the file on the next read only when
 * inputAt_ differs.
 */
#include "extract/payload_archive.h"

#include <openssl/evp.h>
#include <stdio.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

constexpr std::uint64_t kChunkSize = 1048576;
constexpr std::uint64_t kBlockSize = 16;

}  // namespace

PayloadArchive::PayloadArchive(FFileStream& input, std::string_view key, std::uint64_t length,
                               std::string& chunk, std::vector<std::uint8_t>& plain,
                               const std::atomic<bool>* stop)
    : input_(input),
      start_(input.Tell()),
      length_(length),
      blocks_(length - length % kBlockSize),
      readable_(length),
      decryptor_(EVP_aes_128_ecb(), key, ""),
      chunk_(chunk),
      plain_(plain),
      stop_(stop) {
  std::swap(decryptor_.outBuffer, plain_);
  const std::int64_t size = input_.Size();
  if (start_ < 0 || size < start_)
    EndAt(0);
  else if (std::uint64_t(size - start_) < length_)
    EndAt(std::uint64_t(size - start_));
}

PayloadArchive::~PayloadArchive() { std::swap(decryptor_.outBuffer, plain_); }

// A block cut short cannot be decrypted: the payload's readable part ends before it.
void PayloadArchive::EndAt(std::uint64_t offset) {
  truncated_ = true;
  // A cut inside the blocks drops the partial block, while the plain tail can be cut anywhere:
  // length 100 (blocks_ 96) with 40 bytes in the file leaves readable_ 32, but with 98 bytes it
  // stays 98.
  if (offset < blocks_) offset -= offset % kBlockSize;
  readable_ = std::min(readable_, offset);
}

std::int64_t PayloadArchive::Read(const void** block) {
  if (payload_archive_testing::beforeRead) payload_archive_testing::beforeRead();
  if (stop_ && stop_->load(std::memory_order_relaxed)) return -1;
  if (position_ >= readable_) return 0;
  return position_ < blocks_ ? ReadBlocks(block) : ReadTail(block);
}

// ECB: every block decrypts on its own, so reading may start at any block.
std::int64_t PayloadArchive::ReadBlocks(const void** block) {
  const std::uint64_t first = position_ - position_ % kBlockSize;
  // After truncation readable_ may lie below blocks_, so the read stops at whichever comes first.
  const std::uint64_t want = std::min(kChunkSize, std::min(blocks_, readable_) - first);
  if (!MoveInputTo(first)) return -1;
  const std::uint64_t got = input_.ReadString(chunk_, want);
  inputAt_ += got;
  if (got < want) EndAt(first + got);  // the file shrank while it was read
  const std::uint64_t whole = got - got % kBlockSize;
  // The caller may have sought into a block: at position_ 20, first is 16 and the first 4
  // decrypted bytes are skipped.
  const std::uint64_t skip = position_ - first;
  // The file shrank below position_, so this read gives the end.
  if (whole <= skip) return 0;
  auto plain = decryptor_.Update(chunk_.data(), whole);
  if (plain.size() != whole) return -1;
  *block = plain.data() + skip;
  position_ = first + whole;
  return std::int64_t(whole - skip);
}

std::int64_t PayloadArchive::ReadTail(const void** block) {
  // position_ is at least blocks_ here, so this is under 16 bytes and one read takes it all.
  const std::uint64_t want = readable_ - position_;
  if (!MoveInputTo(position_)) return -1;
  const std::uint64_t got = input_.ReadString(chunk_, want);
  inputAt_ += got;
  if (got < want) EndAt(position_ + got);
  if (got == 0) return 0;
  *block = chunk_.data();
  position_ += got;
  return std::int64_t(got);
}

bool PayloadArchive::MoveInputTo(std::uint64_t offset) {
  if (offset == inputAt_) return true;
  input_.clear();  // a short read before leaves the stream failed, which blocks every seek
  std::int64_t at;
  // The file offset is start_ plus offset, checked for overflow, and the seek must land exactly
  // there.
  if (start_ < 0 || offset > std::uint64_t(INT64_MAX) ||
      __builtin_add_overflow(start_, std::int64_t(offset), &at) || input_.Seek(at, 0) != at)
    return false;
  inputAt_ = offset;
  return true;
}

std::int64_t PayloadArchive::Seek(std::int64_t offset, int whence) {
  // SEEK_END counts from the full length, not readable_, so on a truncated payload such a seek
  // lands where Read gives the end.
  const std::int64_t base = whence == SEEK_SET ? 0
                            : whence == SEEK_CUR
                                ? std::int64_t(position_)
                                : std::int64_t(std::min<std::uint64_t>(length_, INT64_MAX));
  std::int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  position_ = std::uint64_t(target);
  return target;
}
