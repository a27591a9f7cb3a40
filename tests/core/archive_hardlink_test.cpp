// Hard links: the tool never makes one; a hard link becomes a copy of its target, holes kept.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/archive_extractor.h"
#include "tests/support/archive_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;
using Type = ArchiveEntry::Type;
using Names = std::set<std::string>;

ArchiveEntry Link(std::string name, std::string target) {
  return {.name = std::move(name), .type = Type::kHardlink, .target = std::move(target)};
}

// Bytes whose every offset tells where it is: a piece out of place shows.
std::string Counting(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = char(i % 251 + 1);
  return bytes;
}

struct Outcome {
  std::uint64_t count;
  FArchiveReport report;
};

Outcome Extract(const TempDir& dir, const std::string& archive, FEntryPathFilter filter = {}) {
  WriteFile(dir.path() / "archive", archive);
  Outcome run{};
  testing::internal::CaptureStdout();
  run.count =
      ExtractArchive(dir.fpath("archive"), dir.fpath("out"), std::move(filter), &run.report);
  testing::internal::GetCapturedStdout();
  return run;
}

struct stat StatOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("no file " + path.string());
  return st;
}

// A hard link's copy of a sparse file takes no more disk than the file itself.
TEST(ArchiveHardLinkTest, ACopyKeepsTheHolesOfItsTarget) {
  TempDir dir;
  const std::int64_t size = 64 << 20;
  std::string content(std::size_t(size), '\0');
  const std::vector<std::pair<std::int64_t, std::int64_t>> regions = {{1 << 20, 8192},
                                                                      {40 << 20, 100000}};
  for (auto [offset, length] : regions)
    content.replace(std::size_t(offset), std::size_t(length), Counting(std::size_t(length)));
  const std::string tar = MakeArchive(
      ArchiveFormat::kTar, {{.name = "s", .data = content, .sparse = regions}, Link("h", "s")});
  content.clear();

  Outcome run = Extract(dir, tar);

  EXPECT_EQ(run.count, 2u);
  EXPECT_EQ(run.report.failedEntries, 0u);
  const struct stat file = StatOf(dir.path() / "out/s");
  const struct stat copy = StatOf(dir.path() / "out/h");
  if (file.st_blocks * 512 >= size) GTEST_SKIP() << "this file system keeps no holes";
  EXPECT_EQ(copy.st_size, size);
  EXPECT_LE(copy.st_blocks, file.st_blocks);
  EXPECT_TRUE(ReadFile(dir.path() / "out/h") == ReadFile(dir.path() / "out/s"));
}

}  // namespace
