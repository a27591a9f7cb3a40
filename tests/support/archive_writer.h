// Archives built in memory with libarchive's writer, for fixtures of any test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

enum class ArchiveFormat {
  kZip,          // names flagged UTF-8 when they are not ASCII
  kZipRawNames,  // the same names' bytes without the UTF-8 flag
  kTar,          // pax: long names, all three times, sparse entries
  kTarGz,
  k7z,
  kCpio,  // newc
};

struct ArchiveEntry {
  enum class Type { kFile, kDir, kSymlink, kHardlink, kFifo };

  std::string name{};  // bytes as stored in the archive
  std::string data{};  // a file's bytes (for a sparse file: the whole content, holes included)
  Type type = Type::kFile;
  std::string target{};                          // what a link points at
  std::int64_t mtime = 0, atime = 0, ctime = 0;  // seconds since 1970; 0 leaves the time unset
  // Data regions (offset, length) of a sparse file; the rest of data is a hole (tar only).
  std::vector<std::pair<std::int64_t, std::int64_t>> sparse{};
};

inline ArchiveEntry File(std::string name, std::string data) {
  return {.name = std::move(name), .data = std::move(data)};
}
inline ArchiveEntry Dir(std::string name) {
  return {.name = std::move(name), .type = ArchiveEntry::Type::kDir};
}
inline ArchiveEntry Symlink(std::string name, std::string target) {
  return {
      .name = std::move(name), .type = ArchiveEntry::Type::kSymlink, .target = std::move(target)};
}

// The archive's bytes. options go to archive_write_set_options ("zip:compression=store").
// Throws std::runtime_error when libarchive refuses anything.
std::string MakeArchive(ArchiveFormat format, const std::vector<ArchiveEntry>& entries,
                        const char* options = nullptr);

// MakeArchive written to a file (missing parent folders are made).
void WriteArchive(const std::filesystem::path& file, ArchiveFormat format,
                  const std::vector<ArchiveEntry>& entries, const char* options = nullptr);

// Every name below root after an extraction, relative, with "/" after folders and "@" after
// symbolic links: a whole tree in one comparison.
std::set<std::string> ListTree(const std::filesystem::path& root);

}  // namespace testing_support
