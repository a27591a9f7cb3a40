/*
 * Assembles a RAR5 archive in memory: every header goes through Block, which puts a CRC32 and a
 * Vint size in front of it, and MakeRar5 writes the signature, a main header, one file header plus
 * its raw data per entry, and an end header.
 */
#include "tests/support/rar5_writer.h"

namespace testing_support {

namespace {

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string Vint(std::uint64_t n) {
  std::string out;
  // Seven bits per byte, lowest first, with the high bit set while more bytes follow: 300 gives
  // 0xAC then 0x02.
  for (; n >= 0x80; n >>= 7) out.push_back(char(0x80 | (n & 0x7F)));
  out.push_back(char(n));
  return out;
}

std::string U32(std::uint32_t n) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(char(n >> (8 * i)));
  return out;
}

// A header block: its CRC32, then its size, then the fields.
std::string Block(const std::string& fields) {
  const std::string sized = Vint(fields.size()) + fields;
  // The CRC covers the size and the fields but not the four CRC bytes themselves.
  return U32(Crc32(sized)) + sized;
}

constexpr std::uint64_t kMainHeader = 1, kFileHeader = 2, kEndHeader = 5;
constexpr std::uint64_t kHasData = 0x02;
constexpr std::uint64_t kSolid = 0x04;
constexpr std::uint64_t kDirectory = 0x01, kHasCrc = 0x04;
constexpr std::uint64_t kStored = 0, kUnixHost = 1;

}  // namespace

std::string MakeRar5(const std::vector<Rar5Entry>& entries, bool solid) {
  std::string out("Rar!\x1A\x07\x01\x00", 8);
  out += Block(Vint(kMainHeader) + Vint(0) + Vint(solid ? kSolid : 0));
  for (const auto& entry : entries) {
    const std::uint64_t flags = (entry.directory ? kDirectory : 0) | kHasCrc;
    // The packed size is always the data's real size while the unpacked size may come from
    // declaredSize, so a header can disagree with its content.
    out += Block(Vint(kFileHeader) + Vint(kHasData) + Vint(entry.data.size()) + Vint(flags) +
                 Vint(entry.declaredSize.value_or(entry.data.size())) + Vint(entry.mode) +
                 U32(Crc32(entry.data)) + Vint(kStored) + Vint(kUnixHost) +
                 Vint(entry.name.size()) + entry.name);
    out += entry.data;
  }
  return out + Block(Vint(kEndHeader) + Vint(0) + Vint(0));
}

}  // namespace testing_support
