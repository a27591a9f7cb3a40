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
                               std::string& chunk, std::vector<std::uint8_t>& plain)
    : input_(input),
      start_(input.Tell()),
      length_(length),
      blocks_(length - length % kBlockSize),
      decryptor_(EVP_aes_128_ecb(), key, ""),
      chunk_(chunk),
      plain_(plain) {
  std::swap(decryptor_.outBuffer, plain_);
}

PayloadArchive::~PayloadArchive() { std::swap(decryptor_.outBuffer, plain_); }

std::int64_t PayloadArchive::Read(const void** block) {
  if (position_ >= length_) return 0;
  return position_ < blocks_ ? ReadBlocks(block) : ReadTail(block);
}

// ECB: every block decrypts on its own, so reading may start at any block.
std::int64_t PayloadArchive::ReadBlocks(const void** block) {
  const std::uint64_t first = position_ - position_ % kBlockSize;
  const std::uint64_t want = std::min(kChunkSize, blocks_ - first);
  if (!MoveInputTo(first)) return -1;
  const std::uint64_t got = input_.ReadString(chunk_, want);
  inputAt_ += got;
  if (got < want) truncated_ = true;
  const std::uint64_t whole = got - got % kBlockSize;
  const std::uint64_t skip = position_ - first;
  if (whole <= skip) return -1;
  auto plain = decryptor_.Update(chunk_.data(), whole);
  if (plain.size() != whole) return -1;
  *block = plain.data() + skip;
  position_ = first + whole;
  return std::int64_t(whole - skip);
}

std::int64_t PayloadArchive::ReadTail(const void** block) {
  const std::uint64_t want = length_ - position_;
  if (!MoveInputTo(position_)) return -1;
  const std::uint64_t got = input_.ReadString(chunk_, want);
  inputAt_ += got;
  if (got < want) truncated_ = true;
  if (got == 0) return -1;
  *block = chunk_.data();
  position_ += got;
  return std::int64_t(got);
}

bool PayloadArchive::MoveInputTo(std::uint64_t offset) {
  if (offset == inputAt_) return true;
  std::int64_t at;
  if (truncated_ || start_ < 0 || offset > std::uint64_t(INT64_MAX) ||
      __builtin_add_overflow(start_, std::int64_t(offset), &at) || input_.Seek(at, 0) != at)
    return false;
  inputAt_ = offset;
  return true;
}

std::int64_t PayloadArchive::Seek(std::int64_t offset, int whence) {
  const std::int64_t base = whence == SEEK_SET ? 0
                            : whence == SEEK_CUR
                                ? std::int64_t(position_)
                                : std::int64_t(std::min<std::uint64_t>(length_, INT64_MAX));
  std::int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  position_ = std::uint64_t(target);
  return target;
}
