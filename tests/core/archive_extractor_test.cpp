/*
 * Tests the archive extractor end to end: each case builds an archive with the support writer
 * inside a TempDir and extracts it. Extraction goes either through the free ExtractArchive, which
 * returns the number of files written and fills an FArchiveReport, or through an FArchiveExtractor
 * that is first opened and then asked to ExtractAll with its options set. The checks cover the
 * resulting tree, the file bytes, the times and the captured diagnostic lines. Stdout is captured
 * around every extraction because the extractor prints its diagnostics there. The cases cover
 * formats, Chinese and non-UTF-8 names, damaged and truncated input, filters, repeated paths,
 * sparse data, times, hard links and failed writes.
 */
#include "core/archive_extractor.h"

#include <gtest/gtest.h>
#include <langinfo.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/base/locale.h"
#include "platform/base/native_path.h"
#include "tests/support/archive_writer.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;
using Type = ArchiveEntry::Type;
using Names = std::set<std::string>;

// Byte i is (i * 7919) >> 5 cut to a char; for example, i = 1 gives 247. Blocks at different
// offsets therefore differ, so a misplaced block would show.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = char((i * 7919u) >> 5);
  return bytes;
}

struct Outcome {
  std::uint64_t count;
  std::string printed;
  FArchiveReport report;
};

// The report is filled through a pointer while stdout is captured; the count, the printed text and
// the report come back together.
Outcome Extract(const FPath& archive, const FPath& outDir, FEntryPathFilter filter = {}) {
  testing::internal::CaptureStdout();
  FArchiveReport report;
  std::uint64_t count = ExtractArchive(archive, outDir, std::move(filter), &report);
  return {count, testing::internal::GetCapturedStdout(), report};
}

// One diagnostic line: "<head>...<tail>\n", the middle being libarchive's own text.
void ExpectOneLine(const std::string& printed, const std::string& head, const std::string& tail) {
  // Starting with head, ending with tail and having its only newline as the last character means
  // exactly one diagnostic line was printed.
  EXPECT_TRUE(printed.starts_with(head) && printed.ends_with(tail)) << printed;
  EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
}

class ArchiveFormatTest : public testing::TestWithParam<ArchiveFormat> {};

TEST_P(ArchiveFormatTest, ExtractsFilesByteExactUnderChineseNames) {
  TempDir dir;
  // 5 MiB plus 3 makes the data cross a read block and end on an odd size.
  const std::string big = Pattern(5 * 1024 * 1024 + 3);  // more than one 4 MiB read block
  auto archive = dir.path() / "备份" / "App" / "项目.zip";
  WriteArchive(archive, GetParam(),
               {File("a.txt", "alpha"), Dir("文件夹"), File("文件夹/数据.bin", big),
                File("empty", ""), Symlink("link", "a.txt")});

  // The archive's own path also runs through Chinese folders, so opening is tested as well as
  // writing.
  Outcome run = Extract(FPath::Verbatim(U16(archive.string())), dir.fpath("输出"));

  // Three files: a.txt, the big one and the empty one. The folder shows only as a parent, and the
  // symlink is not written.
  EXPECT_EQ(run.count, 3u);
  EXPECT_EQ(run.printed, "");
  auto out = dir.path() / "输出";
  EXPECT_EQ(ListTree(out), (Names{"a.txt", "empty", "文件夹/", "文件夹/数据.bin"}));
  EXPECT_EQ(ReadFile(out / "a.txt"), "alpha");
  EXPECT_EQ(ReadFile(out / "文件夹/数据.bin"), big);
  EXPECT_EQ(ReadFile(out / "empty"), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, ArchiveFormatTest,
                         testing::Values(ArchiveFormat::kZip, ArchiveFormat::kZipRawNames,
                                         ArchiveFormat::kTar, ArchiveFormat::kTarGz,
                                         ArchiveFormat::k7z, ArchiveFormat::kCpio));

TEST(ArchiveExtractorTest, ArchiveThatDoesNotOpenGivesZero) {
  TempDir dir;
  // A missing archive prints nothing, while a file that is not an archive prints one open error;
  // neither creates the output folder.
  Outcome missing = Extract(dir.fpath("missing.zip"), dir.fpath("out"));
  EXPECT_EQ(missing.count, 0u);
  EXPECT_EQ(missing.printed, "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));

  WriteFile(dir.path() / "junk.zip", "no archive at all, only a line of text");
  Outcome junk = Extract(dir.fpath("junk.zip"), dir.fpath("out"));
  EXPECT_EQ(junk.count, 0u);
  ExpectOneLine(junk.printed, "open archive err(", "). \n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
}

TEST(ArchiveExtractorTest, EmptyArchivesGiveZeroSilently) {
  TempDir dir;
  // A zero-byte file is treated like an empty archive: it gives no count and prints no line.
  const std::pair<const char*, std::string> archives[] = {
      {"zero-bytes", ""},
      {"empty.tar", MakeArchive(ArchiveFormat::kTar, {})},
      {"empty.zip", MakeArchive(ArchiveFormat::kZip, {})},
  };
  for (const auto& [name, bytes] : archives) {
    SCOPED_TRACE(name);
    WriteFile(dir.path() / name, bytes);
    Outcome run = Extract(dir.fpath(name), dir.fpath("out"));
    EXPECT_EQ(run.count, 0u);
    EXPECT_EQ(run.printed, "");
  }
}

TEST(ArchiveExtractorTest, TruncatedArchiveKeepsWhatWasWrittenBefore) {
  TempDir dir;
  // Each entry: a 512-byte header and 1000 bytes of data padded to 1024.
  std::string tar = MakeArchive(
      ArchiveFormat::kTar, {File("a", std::string(1000, 'a')), File("b", std::string(1000, 'b')),
                            File("c", std::string(1000, 'c'))});
  // A tar entry here is 512 + 1024 = 1536 bytes, so 2 * 1536 + 100 ends 100 bytes into the third
  // header, after a and b are whole. The header read then fails with -30, libarchive's fatal
  // status, and the run is marked incomplete.
  tar.resize(2 * 1536 + 100);  // cut inside the third header
  WriteFile(dir.path() / "cut.tar", tar);

  Outcome run = Extract(dir.fpath("cut.tar"), dir.fpath("out"));

  EXPECT_EQ(run.count, 2u);
  EXPECT_FALSE(run.report.complete);
  ExpectOneLine(run.printed, "archive_read_next_header err:-30(", ") \n");
  EXPECT_EQ(ListTree(dir.path() / "out"), (Names{"a", "b"}));
  EXPECT_EQ(ReadFile(dir.path() / "out/b"), std::string(1000, 'b'));
}

TEST(ArchiveExtractorTest, DataErrorLeavesNoFileAndTheOldOneStands) {
  TempDir dir;
  WriteFile(dir.path() / "out/b", "stood here before");
  const std::string middle = Pattern(100000);
  std::string zip =
      MakeArchive(ArchiveFormat::kZip, {File("a", "first"), File("b", middle), File("c", "last")},
                  "zip:compression=store");
  // With compression set to store, the data appears verbatim in the zip, so find locates b's bytes
  // and the flip lands halfway through them.
  std::size_t at = zip.find(middle) + middle.size() / 2;
  zip[at] = char(zip[at] ^ 0x55);  // the stored data no longer matches its checksum
  WriteFile(dir.path() / "bad.zip", zip);

  Outcome run = Extract(dir.fpath("bad.zip"), dir.fpath("out"));

  // b fails and is counted, the file that stood at its place is left as it was, and c after it is
  // still written.
  EXPECT_EQ(run.count, 2u);
  EXPECT_EQ(run.report.failedEntries, 1u);
  EXPECT_TRUE(run.report.complete) << "the walk goes on after the entry";
  ExpectOneLine(run.printed, "archive_read_data_block(", ") \n");
  EXPECT_EQ(ListTree(dir.path() / "out"), (Names{"a", "b", "c"}));
  EXPECT_EQ(ReadFile(dir.path() / "out/b"), "stood here before");
  EXPECT_EQ(ReadFile(dir.path() / "out/c"), "last");
}

TEST(ArchiveExtractorTest, OnlyFilesUnlessDirectoriesAreAsked) {
  TempDir dir;
  WriteArchive(dir.path() / "a.tar", ArchiveFormat::kTar,
               {Dir("d"),
                Dir("e/f"),
                Symlink("s", "d"),
                {.name = "p", .type = Type::kFifo},
                {.name = "h", .type = Type::kHardlink, .target = "d/x"},
                File("d/x", "1")});

  // By default only the regular file d/x is written, and d/ appears only as its parent. The link,
  // the fifo and the hard link are not written; the hard link names d/x before d/x has been
  // written.
  EXPECT_EQ(Extract(dir.fpath("a.tar"), dir.fpath("files")).count, 1u);
  EXPECT_EQ(ListTree(dir.path() / "files"), (Names{"d/", "d/x"}));

  FArchiveExtractor extractor;
  extractor.includeDirs = true;
  ASSERT_TRUE(extractor.Open(dir.fpath("a.tar")));
  // With includeDirs the entries d and e/f count as well, making 3; e/ is created as the parent of
  // e/f.
  EXPECT_EQ(extractor.ExtractAll(dir.fpath("dirs")), 3u);
  EXPECT_EQ(ListTree(dir.path() / "dirs"), (Names{"d/", "d/x", "e/", "e/f/"}));
}

TEST(ArchiveExtractorTest, FilterRewritesAndRefuses) {
  TempDir dir;
  WriteArchive(
      dir.path() / "a.zip", ArchiveFormat::kZip,
      {File("a", "A"), File("b.skip", "B"), File("c/d", "D"), File("up", "U"), File("gone", "G")});
  std::vector<std::pair<std::string, bool>> done;
  FArchiveExtractor extractor;
  extractor.overwrite = true;
  extractor.defaultFilter = [](FPath& path) {
    if (path.text.ends_with(u".skip")) return false;
    if (path.text == u"up") path.text = u"..\\up";  // unnormalized: still a ".." component
    if (path.text == u"gone") path.text.clear();    // joins as the output folder itself
    path = FPath::Verbatim(u"kept").Append(path);
    return true;
  };
  ASSERT_TRUE(extractor.Open(dir.fpath("a.zip")));
  // Open records the archive's size in bytes, here equal to the file's size on disk.
  EXPECT_EQ(extractor.archiveSize, std::filesystem::file_size(dir.path() / "a.zip"));

  auto count = extractor.ExtractAll(dir.fpath("out"), {}, [&](const FPath& path, bool ok) {
    done.emplace_back(U8(path.text), ok);
  });

  EXPECT_EQ(count, 2u);
  auto out = U8(dir.fpath("out").text);
  EXPECT_EQ(done, (std::vector<std::pair<std::string, bool>>{
                      {out + "/kept/a", true}, {out + "/kept/c/d", true}, {out + "/kept", false}}));
  EXPECT_EQ(ListTree(dir.path() / "out"), (Names{"kept/", "kept/a", "kept/c/", "kept/c/d"}));
}

TEST(ArchiveExtractorTest, EntriesWithOneOutputPath) {
  TempDir dir;
  WriteArchive(dir.path() / "twice.tar", ArchiveFormat::kTar,
               {File("a", "one"), Dir("d"), File("a", "two"), File("b", "x"), File("a", "three"),
                File("c", "new")});
  WriteFile(dir.path() / "kept/c", "old");

  Outcome replaced = Extract(dir.fpath("twice.tar"), dir.fpath("replaced"));
  // Default extraction writes all five file entries, each later a replacing the one before, so a
  // ends as "three".
  EXPECT_EQ(replaced.count, 5u);
  EXPECT_EQ(ReadFile(dir.path() / "replaced/a"), "three");

  FArchiveExtractor appending;
  appending.overwrite = true;
  appending.appendSamePath = true;
  ASSERT_TRUE(appending.Open(dir.fpath("twice.tar")));
  // Appending joins only entries of one path that follow each other. Here b stands between them,
  // so each a replaces the last and the count is still 5.
  EXPECT_EQ(appending.ExtractAll(dir.fpath("appended")), 5u);
  EXPECT_EQ(ReadFile(dir.path() / "appended/a"), "three");  // b came between
  EXPECT_EQ(ReadFile(dir.path() / "appended/c"), "new");

  FArchiveExtractor adjacent;
  adjacent.overwrite = true;
  adjacent.appendSamePath = true;
  WriteArchive(dir.path() / "adjacent.tar", ArchiveFormat::kTar,
               {File("a", "one"), Dir("d"), File("a", "two")});
  ASSERT_TRUE(adjacent.Open(dir.fpath("adjacent.tar")));
  // A directory entry between the two a entries does not break the run, so the second a is
  // appended to the first ("onetwo"), with two files counted.
  EXPECT_EQ(adjacent.ExtractAll(dir.fpath("adjacent")), 2u);
  EXPECT_EQ(ReadFile(dir.path() / "adjacent/a"), "onetwo");

  FArchiveExtractor keeping;  // overwrite clear
  ASSERT_TRUE(keeping.Open(dir.fpath("twice.tar")));
  EXPECT_EQ(keeping.ExtractAll(dir.fpath("kept")), 2u);  // the first a and b
  EXPECT_EQ(ReadFile(dir.path() / "kept/a"), "one");
  // With overwrite clear no existing path is replaced, not even one written earlier in this run:
  // the later a entries are passed over, and c leaves the standing file alone.
  EXPECT_EQ(ReadFile(dir.path() / "kept/c"), "old");
}

TEST(ArchiveExtractorTest, SparseEntriesComeOutByteExact) {
  TempDir dir;
  // Holes at the start, in the middle and at the end.
  std::string content(300000, '\0');
  // Data at 70000..70099 and 150000..209999 in 300000 bytes leaves holes of 70000 bytes at the
  // start, 79900 in the middle and 90000 at the end.
  const std::vector<std::pair<std::int64_t, std::int64_t>> regions = {{70000, 100},
                                                                      {150000, 60000}};
  for (auto [offset, length] : regions)
    content.replace(std::size_t(offset), std::size_t(length), Pattern(std::size_t(length)));
  ArchiveEntry sparse{.name = "s", .data = content, .sparse = regions};
  WriteArchive(dir.path() / "sparse.tar", ArchiveFormat::kTar, {sparse});
  // This archive puts a 4-byte "s" before the sparse one, so appending must place each region 4
  // bytes later than its offset in the entry.
  WriteArchive(dir.path() / "appended.tar", ArchiveFormat::kTar, {File("s", "head"), sparse});

  EXPECT_EQ(Extract(dir.fpath("sparse.tar"), dir.fpath("out")).count, 1u);
  EXPECT_EQ(ReadFile(dir.path() / "out/s"), content);

  FArchiveExtractor appending;
  appending.overwrite = true;
  appending.appendSamePath = true;
  ASSERT_TRUE(appending.Open(dir.fpath("appended.tar")));
  EXPECT_EQ(appending.ExtractAll(dir.fpath("appended")), 2u);
  EXPECT_EQ(ReadFile(dir.path() / "appended/s"), "head" + content);
}

TEST(ArchiveExtractorTest, RestoresAccessAndWriteTimes) {
  struct Row {
    const char* name;
    std::int64_t ctime, mtime, atime;
    std::int64_t wantAccess, wantWrite;  // 0: as the writing left it
  };
  const std::int64_t k2p31 = std::int64_t{1} << 31;
  // When a time is missing, another stands in: the write time is mtime, else atime, else ctime,
  // and the access time is atime, else mtime, else ctime. A time no file can hold, such as 2^62
  // seconds, leaves both times as the writing set them.
  const Row rows[] = {
      {"mtime only", 0, 1000000000, 0, 1000000000, 1000000000},
      {"ctime and mtime", 1100000000, 1200000000, 0, 1200000000, 1200000000},
      {"all three", 1, 1300000000, 1400000000, 1400000000, 1300000000},
      {"atime only", 0, 0, 1500000000, 1500000000, 1500000000},
      {"ctime only", 1600000000, 0, 0, 1600000000, 1600000000},
      {"2^31", 0, k2p31, 0, k2p31, k2p31},
      {"year 2100 and beyond", 0, 4102444800, 8589934599, 8589934599, 4102444800},
      {"none", 0, 0, 0, 0, 0},
      {"beyond what a file time holds", 0, std::int64_t{1} << 62, 0, 0, 0},
  };
  TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string name = row.name;
    WriteArchive(
        dir.path() / (name + ".tar"), ArchiveFormat::kTar,
        {{.name = "t", .data = "x", .mtime = row.mtime, .atime = row.atime, .ctime = row.ctime}});
    // The clock is read around the extraction so that a time left to the writing can be checked to
    // fall between the two readings.
    std::time_t before = std::time(nullptr);
    ASSERT_EQ(Extract(dir.fpath(name + ".tar"), dir.fpath(name)).count, 1u);
    std::time_t after = std::time(nullptr);

    struct stat st {};
    ASSERT_EQ(stat((dir.path() / name / "t").c_str(), &st), 0);
    if (row.wantWrite == 0) {
      EXPECT_GE(st.st_mtim.tv_sec, before);
      EXPECT_LE(st.st_mtim.tv_sec, after);
    } else {
      EXPECT_EQ(st.st_atim.tv_sec, row.wantAccess);
      EXPECT_EQ(st.st_mtim.tv_sec, row.wantWrite);
      EXPECT_EQ(st.st_mtim.tv_nsec, 0);
    }
  }
}

// A user whose LANG is C: start-up picks a UTF-8 locale itself, and Chinese names in the
// archive's path and in its entries still come through.
TEST(ArchiveExtractorTest, ChineseNamesUnderCLocale) {
  TempDir dir;
  auto archive = dir.path() / "备份" / "应用.zip";
  WriteArchive(archive, ArchiveFormat::kZip, {File("微信/聊天.db", "数据")});

  // The process locale and LC_ALL are both saved and then restored before any check, so later
  // tests run under the locale they started with.
  std::string savedLocale = std::setlocale(LC_ALL, nullptr);
  const char* savedEnv = std::getenv("LC_ALL");
  std::string savedValue = savedEnv ? savedEnv : "";
  setenv("LC_ALL", "C", 1);
  std::setlocale(LC_ALL, "");
  platform::UseUtf8Locale();
  // The codeset is read after UseUtf8Locale ran on top of the C locale, to show it now names
  // UTF-8.
  std::string codeset = nl_langinfo(CODESET);
  Outcome run = Extract(FPath::Verbatim(U16(archive.string())), dir.fpath("输出"));
  if (savedEnv)
    setenv("LC_ALL", savedValue.c_str(), 1);
  else
    unsetenv("LC_ALL");
  std::setlocale(LC_ALL, savedLocale.c_str());

  EXPECT_EQ(codeset, "UTF-8");
  EXPECT_EQ(run.count, 1u);
  EXPECT_EQ(run.printed, "");
  EXPECT_EQ(ReadFile(dir.path() / "输出/微信/聊天.db"), "数据");
}

// A zip whose second entry's name, flagged UTF-8, is not: libarchive warns at its header and
// gives the entry no name at all. The walk goes on, so the entries after it are not lost, and
// the nameless one counts as not written.
TEST(ArchiveExtractorTest, AWarningFromAHeaderGoesOnWithTheEntry) {
  TempDir dir;
  std::string zip = MakeArchive(
      ArchiveFormat::kZip, {File("a", "first"), File("b\xC3\xA9", "second"), File("c", "third")});
  // Every copy of the name is replaced, in the local header and the central directory alike, with
  // bytes of the same length so no offset moves.
  for (std::size_t at; (at = zip.find("b\xC3\xA9")) != std::string::npos;)
    zip.replace(at, 3, "b\xFF\xFE");
  WriteFile(dir.path() / "warn.zip", zip);

  Outcome run = Extract(dir.fpath("warn.zip"), dir.fpath("out"));

  // -20 is libarchive's warning status; a and c are written, and the nameless entry counts as one
  // failure.
  EXPECT_EQ(run.count, 2u);
  EXPECT_EQ(run.report.failedEntries, 1u);
  EXPECT_TRUE(run.report.complete);
  ExpectOneLine(run.printed, "archive_read_next_header err:-20(", ") \n");
  EXPECT_EQ(ListTree(dir.path() / "out"), (Names{"a", "c"}));
  EXPECT_EQ(ReadFile(dir.path() / "out/c"), "third");
}

// Entries that cannot be placed are counted as not written; the walk goes on, and what stood
// at their places stays.
TEST(ArchiveExtractorTest, EntriesThatCannotBePlaced) {
  TempDir dir;
  const std::string longName(300, 'n');
  WriteArchive(
      dir.path() / "a.tar", ArchiveFormat::kTar,
      {File("folder", "onto a folder"), File(longName, "name too long"),
       File("blocker/x", "below a file"), File("../escape", "climbs out"), File("ok", "written")});
  // The existing folder has content, so a file cannot take its place, and the file "blocker"
  // stands where x's parent folder would have to go.
  std::filesystem::create_directories(dir.path() / "out/folder/inside");
  WriteFile(dir.path() / "out/blocker", "a file");

  Outcome run = Extract(dir.fpath("a.tar"), dir.fpath("out"));

  // Only ok is written. The file onto a folder, the 300-character name, the entry below a file and
  // "../escape" count as four failures.
  EXPECT_EQ(run.count, 1u);
  EXPECT_EQ(run.report.failedEntries, 4u);
  EXPECT_TRUE(run.report.complete);
  EXPECT_EQ(ListTree(dir.path() / "out"), (Names{"blocker", "folder/", "folder/inside/", "ok"}));
  EXPECT_EQ(ReadFile(dir.path() / "out/blocker"), "a file");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape"));
}

TEST(ArchiveExtractorTest, HardLinksBecomeCopiesOfWhatThisArchiveWrote) {
  TempDir dir;
  auto link = [](std::string name, std::string target) {
    return ArchiveEntry{
        .name = std::move(name), .type = Type::kHardlink, .target = std::move(target)};
  };
  // "./" names as `tar -C dir .` writes them.
  WriteArchive(dir.path() / "a.tar", ArchiveFormat::kTar,
               {File("./d/a", "linked data"), link("./d/b", "./d/a"), link("c", "missing"),
                File("./e", "plain")});
  WriteFile(dir.path() / "out/missing", "not from this archive");

  Outcome run = Extract(dir.fpath("a.tar"), dir.fpath("out"));

  // a is written, d/b becomes a copy of d/a because their "./" names match, and e is written. c
  // names a file on disk that no entry wrote, so it fails and "missing" is left alone.
  EXPECT_EQ(run.count, 3u);
  EXPECT_EQ(run.report.failedEntries, 1u) << "a link to nothing written from the archive";
  EXPECT_EQ(ListTree(dir.path() / "out"), (Names{"d/", "d/a", "d/b", "e", "missing"}));
  EXPECT_EQ(ReadFile(dir.path() / "out/d/b"), "linked data");
  struct stat a {
  }, b{};
  ASSERT_EQ(stat((dir.path() / "out/d/a").c_str(), &a), 0);
  ASSERT_EQ(stat((dir.path() / "out/d/b").c_str(), &b), 0);
  EXPECT_NE(a.st_ino, b.st_ino) << "a copy, never a link";
}

// File names are bytes: an archive whose name is not UTF-8 is still opened.
TEST(ArchiveExtractorTest, ArchiveNamedByBytesThatAreNotUtf8) {
  TempDir dir;
  const std::filesystem::path archive = dir.path() / "\xB1\xB8\xB7\xDD.zip";  // GBK
  WriteArchive(archive, ArchiveFormat::kZip, {File("a", "alpha")});
  FPath path;
  // The path text is made from the raw native bytes, not from a UTF-8 string, so the open works
  // from a name that is no valid UTF-8.
  path.text = platform::FromNativePath(archive.native());

  Outcome run = Extract(path, dir.fpath("out"));

  EXPECT_EQ(run.count, 1u);
  EXPECT_EQ(ReadFile(dir.path() / "out/a"), "alpha");
}

TEST(ArchiveExtractorTest, AWriteThatFailsLeavesNoFile) {
  TempDir dir;
  WriteArchive(dir.path() / "a.tar", ArchiveFormat::kTar,
               {File("big", Pattern(300000)), File("small", "fits")});
  WriteFile(dir.path() / "out/big", "stood here before");
  Outcome run;
  {
    // Within this scope no file may grow past 100000 bytes, so big (300000 bytes) fails to write
    // while small fits, and the big that stood before is kept.
    FileSizeLimit limit(100000);
    run = Extract(dir.fpath("a.tar"), dir.fpath("out"));
  }
  EXPECT_EQ(run.count, 1u);
  EXPECT_EQ(run.report.failedEntries, 1u);
  EXPECT_EQ(ListTree(dir.path() / "out"), (Names{"big", "small"}));
  EXPECT_EQ(ReadFile(dir.path() / "out/big"), "stood here before");
}

}  // namespace
