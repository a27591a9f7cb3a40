// Damaged and hostile archives: the walk follows libarchive's rules for its readers and its
// disk writer, so it never crashes or loops, never writes past what an entry declares, and
// accounts for every entry it could not write.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/archive_extractor.h"
#include "tests/support/archive_writer.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/rar5_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;
using Names = std::set<std::string>;

std::string Pattern(std::size_t size, unsigned seed = 1) {
  std::string bytes(size, '\0');
  std::uint32_t x = seed * 2654435761u;
  for (auto& b : bytes) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = char(x);
  }
  return bytes;
}

struct Outcome {
  std::uint64_t count;
  FArchiveReport report;
  std::string printed;             // the diagnostic lines
  std::vector<std::string> lines;  // the same, one by one
};

Outcome Extract(const TempDir& dir, const std::string& archive) {
  WriteFile(dir.path() / "archive", archive);
  testing::internal::CaptureStdout();
  Outcome run;
  run.count = ExtractArchive(dir.fpath("archive"), dir.fpath("out"), {}, &run.report);
  run.printed = testing::internal::GetCapturedStdout();
  for (std::size_t at = 0, end; (end = run.printed.find('\n', at)) != std::string::npos;
       at = end + 1)
    run.lines.push_back(run.printed.substr(at, end - at + 1));
  return run;
}

// What the walk came to: files written, entries not written, whether it reached the end, and
// the beginnings of the diagnostic lines it printed.
void ExpectRun(const Outcome& run, std::uint64_t count, std::uint64_t failed, bool complete,
               const std::vector<std::string>& lineHeads) {
  EXPECT_EQ(run.count, count);
  EXPECT_EQ(run.report.failedEntries, failed);
  EXPECT_EQ(run.report.complete, complete);
  ASSERT_EQ(run.lines.size(), lineHeads.size()) << run.printed;
  for (std::size_t i = 0; i < lineHeads.size(); ++i)
    EXPECT_TRUE(run.lines[i].starts_with(lineHeads[i])) << run.printed;
}

// The stream breaks inside the second entry: after the fatal data status nothing more is asked
// of the reader (before, the next header read went on into a reader left in pieces).
TEST(ArchiveDamageTest, AFatalDataStatusEndsTheArchiveAtOnce) {
  TempDir dir;
  // Stored deflate blocks: one whose length and its complement disagree breaks the stream.
  std::string tgz =
      MakeArchive(ArchiveFormat::kTarGz,
                  {File("a", "first"), File("big", Pattern(400000)), File("c", "never read")},
                  "gzip:compression-level=0");
  std::size_t at = tgz.size() / 2;
  const auto u16 = [&](std::size_t i) {
    return unsigned(std::uint8_t(tgz[i]) | std::uint8_t(tgz[i + 1]) << 8);
  };
  while (at + 4 < tgz.size() && !(u16(at) != 0 && u16(at) == (~u16(at + 2) & 0xFFFF))) ++at;
  ASSERT_LT(at + 4, tgz.size()) << "no stored block after the middle";
  tgz[at + 2] = char(tgz[at + 2] ^ 1);

  Outcome run = Extract(dir, tgz);

  ExpectRun(run, 1, 1, /*complete=*/false, {"archive_read_data_block("});
  EXPECT_EQ(ListTree(dir.path() / "out"), (Names{"a"}));
}

// A tar header whose checksum fails is retried until the next good header, block by block, as
// bsdtar does it. Each damaged entry counts once, however many blocks its data spans.
TEST(ArchiveDamageTest, DamagedTarHeadersAreRetriedPastTheirEntries) {
  TempDir dir;
  // ustar blocks: each entry's 512-byte header, then its data padded to 512.
  std::string tar =
      MakeArchive(ArchiveFormat::kTar, {File("a", "first"), File("empty", ""), File("b", "second"),
                                        File("data", Pattern(1500)), File("z", "last")});
  for (const char* name : {"empty", "data"}) {
    std::size_t header = tar.find(std::string(name) + '\0');
    ASSERT_EQ(header % 512, 0u);
    tar[header] = 'X';  // the header's checksum no longer matches
  }

  Outcome run = Extract(dir, tar);

  ExpectRun(run, 3, 2, /*complete=*/true,
            {"archive_read_next_header err:-10(", "archive_read_next_header err:-10("});
  EXPECT_EQ(ListTree(dir.path() / "out"), (Names{"a", "b", "z"}));
  EXPECT_EQ(ReadFile(dir.path() / "out/z"), "last");
}

// A solid RAR5 whose directory entry carries data: skipping that data fails, and every later
// header read fails the same way without moving on. The walk ends there, as after a fatal
// status, with one line.
TEST(ArchiveDamageTest, AReaderThatFailsWithoutMovingOnEndsTheArchive) {
  TempDir dir;
  const std::string rar =
      MakeRar5({{.name = "a", .data = "first"},
                {.name = "d", .data = std::string(16, '\0'), .mode = 040755, .directory = true},
                {.name = "b", .data = "never reached"}},
               /*solid=*/true);

  Outcome run = Extract(dir, rar);

  // The header that failed had no entry, which counts as one not written.
  ExpectRun(run, 1, 1, /*complete=*/false, {"archive_read_next_header err:-25("});
  EXPECT_EQ(ListTree(dir.path() / "out"), (Names{"a"}));
}

// Entries as libarchive's disk writer writes them: never a byte past the declared size, a
// declared size the data falls short of reached with a hole, and an entry of no type written
// as a regular file.
TEST(ArchiveDamageTest, DeclaredSizesAndTypesAsTheDiskWriterTakesThem) {
  TempDir dir;
  const std::string data = "0123456789ab";
  // A WARC reader ends each record's data at its separator, 4 bytes past the content.
  const auto record = [](const std::string& uri, const std::string& content) {
    return "WARC/1.0\r\nWARC-Type: resource\r\nWARC-Target-URI: " + uri +
           "\r\nWARC-Date: 2020-01-01T00:00:00Z\r\nContent-Length: " +
           std::to_string(content.size()) + "\r\n\r\n" + content + "\r\n\r\n";
  };
  struct Case {
    const char* what;
    std::string archive;
    std::string name;
    std::string expected;
  } cases[] = {
      {"holds more than it declares", MakeRar5({{.name = "f", .data = data, .declaredSize = 5}}),
       "f", data.substr(0, 5)},
      {"declares more than it holds", MakeRar5({{.name = "f", .data = data, .declaredSize = 100}}),
       "f", data + std::string(88, '\0')},
      {"a record's data ends past its content", record("file:///f", Pattern(65)), "f", Pattern(65)},
      {"no file type", MakeRar5({{.name = "f", .data = data, .mode = 0644}}), "f", data},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.path() / "out");
    Outcome run = Extract(dir, c.archive);
    ExpectRun(run, 1, 0, /*complete=*/true, {});
    EXPECT_EQ(ReadFile(dir.path() / "out" / c.name), c.expected);
  }
}

// An archive served from memory whose reader asks the extractor to stop once it has served
// stopAfter bytes; it counts what it serves, and what is read after the stop.
class StoppingSource final : public FArchiveSource {
 public:
  StoppingSource(std::string bytes, std::size_t stopAfter)
      : bytes_(std::move(bytes)), stopAfter_(stopAfter) {}

  std::int64_t Read(const void** block) override {
    if (stop.load()) ++readsAfterStop;
    const std::size_t n = std::min<std::size_t>(kBlock, bytes_.size() - position_);
    *block = bytes_.data() + position_;
    position_ += n;
    served += n;
    if (position_ >= stopAfter_) stop = true;
    return std::int64_t(n);
  }
  std::int64_t Seek(std::int64_t offset, int whence) override {
    const std::int64_t base = whence == SEEK_SET   ? 0
                              : whence == SEEK_CUR ? std::int64_t(position_)
                                                   : std::int64_t(bytes_.size());
    position_ = std::size_t(std::clamp<std::int64_t>(base + offset, 0, bytes_.size()));
    return std::int64_t(position_);
  }

  std::atomic<bool> stop{false};
  int readsAfterStop = 0;
  std::size_t served = 0;

 private:
  static constexpr std::size_t kBlock = 65536;
  std::string bytes_;
  std::size_t stopAfter_;
  std::size_t position_ = 0;
};

// A stop asked for in the middle of an entry: the entry is not put in place, nothing of it is
// left behind, and neither its remaining data nor any later header is read.
TEST(ArchiveDamageTest, AStopInsideAnEntryEndsTheWalkThere) {
  TempDir dir;
  const std::string tar = MakeArchive(
      ArchiveFormat::kTar,
      {File("first", "whole"), File("big", Pattern(4 << 20)), File("after", "never read")});
  StoppingSource source(tar, 1 << 20);

  FArchiveReport report;
  const std::uint64_t count = ExtractArchive(source, dir.fpath("out"), {}, &report, &source.stop);

  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(report.stopped);
  EXPECT_FALSE(report.complete);
  EXPECT_EQ(report.failedEntries, 0u) << "a stopped entry is no failure";
  EXPECT_EQ(source.readsAfterStop, 0);
  EXPECT_EQ(ListTree(dir.path() / "out"), (Names{"first"}));
}

// A full disk: as in libarchive's own copy loop, the entry's data is read no further after the
// first write that fails. The entry counts as failed and the walk goes on with the next one.
TEST(ArchiveDamageTest, TheFirstFailedWriteEndsTheEntrysData) {
  TempDir dir;
  StoppingSource source(
      MakeArchive(ArchiveFormat::kTar, {File("big", Pattern(16 << 20)), File("small", "fits")}),
      SIZE_MAX);
  FArchiveReport report;
  std::uint64_t count;
  {
    FileSizeLimit limit(100000);
    testing::internal::CaptureStdout();
    count = ExtractArchive(source, dir.fpath("out"), {}, &report);
    testing::internal::GetCapturedStdout();
  }

  EXPECT_EQ(count, 1u);
  EXPECT_EQ(report.failedEntries, 1u);
  EXPECT_TRUE(report.complete);
  EXPECT_EQ(ListTree(dir.path() / "out"), (Names{"small"}));
  EXPECT_EQ(ReadFile(dir.path() / "out/small"), "fits");
  EXPECT_LT(source.served, std::size_t(1 << 20)) << "the rest of big is skipped, not read";
}

}  // namespace
