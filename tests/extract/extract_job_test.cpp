/*
 * Tests ExtractBackupFiles end to end against a fake backup set. Each test lays item files into
 * the set's App folder, runs a job over a temporary output folder, then compares the regular files
 * that landed there and the lines FakeJobDialog logged. The fixture shares one TempDir, BackupSet
 * and dialog across a test. Run builds a job for a package and runs it on the calling thread, and
 * ExpectEnded checks the closing lines and the button. Several tests hook dialog_.onLog to act at
 * a chosen log line: request a stop, delete item files, or throw.
 */
#include "extract/extract_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <random>
#include <utility>

#include "extract/walk_item_files.h"
#include "tests/extract/fake_job_dialog.h"
#include "tests/support/backup_set.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/item_file.h"
#include "tests/support/permissions.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BackupSet;
using testing_support::ItemFields;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::U16;

// The button is expected to carry this text, enabled, once a job ends normally or by exception.
const std::u16string kButtonText = u"开始解压";

// Logged when an item of the job is taken, before anything of it is made; tests look it up to
// check the line that follows it.
std::u16string Extracting(const std::string& name) {
  return u"正在解压文件：" + U16(name) + u"\r\n";
}

// The count line: n is the number of items written, and failures get their own line after it.
std::u16string Total(int n) {
  return u"所有文件解压完成，共解压" + U16(std::to_string(n)) + u"个文件。\r\n";
}

// Seeded per call, so each length gets reproducible content; each 32-bit draw is cut to one char.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(gen());
  return s;
}

// Every regular file below folder, by relative path, with its content.
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // A missing folder gives an empty map rather than an iterator error, so tests where nothing was
  // made can still compare.
  if (!fs::exists(folder)) return files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = ReadFile(e.path());
  return files;
}

class ExtractJobTest : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(out()); }

  fs::path out() const { return dir_.path() / "out"; }
  // No stop pointer is passed here; tests that need one set job.stop on the returned job.
  ExtractJob Job(std::string package = "com.example.app") {
    return ExtractJob{set_.key(), dir_.fpath("out"), dir_.fpath("backup"), std::move(package),
                      &dialog_};
  }
  void Run(std::string package = "com.example.app") {
    auto job = Job(std::move(package));
    ExtractBackupFiles(job);
  }
  // The last lines: the count, then the failures when there were any.
  void ExpectEnded(int total, int failed = 0) {
    // Guards the indexing below. With failures, the failure line is last and the count second to
    // last; ExpectEnded(5, 2) wants "另有2个…" last and Total(5) before it.
    ASSERT_GE(dialog_.log.size(), failed ? 2u : 1u);
    if (failed) {
      EXPECT_EQ(dialog_.log.back(),
                u"另有" + U16(std::to_string(failed)) + u"个文件解压失败，详见上方日志。\r\n");
    }
    EXPECT_EQ(dialog_.log[dialog_.log.size() - (failed ? 2 : 1)], Total(total));
    EXPECT_EQ(dialog_.button, (FakeJobDialog::Button{kButtonText, true}));
    // The button must be handed back exactly once per job.
    EXPECT_EQ(dialog_.buttonCalls, 1);
  }

  // What the log line logged right after line was.
  std::u16string LineAfter(const std::u16string& line) const {
    auto at = std::find(dialog_.log.begin(), dialog_.log.end(), line);
    // Gives an empty string when the line is missing or last, so a comparison fails instead of
    // reading past the end.
    return at == dialog_.log.end() || at + 1 == dialog_.log.end() ? u"" : *(at + 1);
  }

  TempDir dir_;
  BackupSet set_{dir_.path() / "backup"};
  FakeJobDialog dialog_;
};

TEST_F(ExtractJobTest, PayloadLengthsAroundBlocksAndChunks) {
  std::map<std::string, std::string> expected;
  // Lengths straddle the 16-byte block and the 1 MiB chunk. 15 is all plain tail and 17 is one
  // block plus one byte. 1048591 is 1 MiB plus 15, 1048592 is 1 MiB plus one block, and 3145743 is
  // three chunks plus 15. Each seed differs, so no two files match.
  for (std::size_t length : {1u, 15u, 16u, 17u, 1048576u, 1048591u, 1048592u, 3145743u}) {
    std::string name = "len" + std::to_string(length);
    std::string content = RandomBytes(length, unsigned(length));
    set_.AddFile(name, "/data/user/0/com.example.app/" + name, content);
    expected["com.example.app/" + name] = content;
  }
  Run();
  EXPECT_EQ(Files(out()), expected);
  // One Extracting line per item plus the count, with no failure line.
  EXPECT_EQ(dialog_.log.size(), expected.size() + 1);
  ExpectEnded(int(expected.size()));
}

TEST_F(ExtractJobTest, LargePayloadsWrittenBesideTheirDecryptionArriveWhole) {
  // From 8 MiB on, a payload is written on a thread of its own while the worker decrypts; the
  // buffers that the worker keeps from item to item serve the payloads before and after it.
  std::map<std::string, std::string> expected;
  // One payload past the 8 MiB mark, with smaller ones beside it, so the reused buffers are
  // checked on both sides of the threaded payload.
  for (std::size_t length : {(8u << 20) + 15, (2u << 20) + 3, 20u}) {
    std::string name = "len" + std::to_string(length);
    expected[name] = RandomBytes(length, unsigned(length));
    set_.AddFile(name, "/data/user/0/" + name, expected[name]);
  }
  Run();
  EXPECT_EQ(Files(out()), expected);
  ExpectEnded(3);
}

// Three source roots map to three places. /data/user/0/X gives X, /data/user/999/X gives clone/X,
// and /sdcard/X gives storage/sdcard/X. A ':' becomes '_', and paths whose ".." climbs out of
// their root are skipped.
TEST_F(ExtractJobTest, ThreePlacesAndConfinement) {
  set_.AddFile("a", "/data/user/0/com.example.app/files/a.db", "private");
  set_.AddFile("b", "/data/user/999/com.example.app/f", "clone");
  set_.AddFile("c", "/sdcard/x", "shared");
  set_.AddFile("d", "/data/user/0/a:b/c", "drive-like");
  set_.AddFile("e", "/data/user/0/../../escaped", "no");
  set_.AddFile("f", "/sdcard/../escaped", "no");
  set_.AddFile("g", "/data/user/0/\xE4\xB8\xAD\xE6\x96\x87/\xE6\x96\x87.txt", "wide");
  Run();
  std::map<std::string, std::string> expected{
      {"com.example.app/files/a.db", "private"},
      {"clone/com.example.app/f", "clone"},
      {"storage/sdcard/x", "shared"},
      {"a_b/c", "drive-like"},
      {"\xE4\xB8\xAD\xE6\x96\x87/\xE6\x96\x87.txt", "wide"},
  };
  EXPECT_EQ(Files(out()), expected);
  // Nothing was made outside the output folder.
  std::set<std::string> top;
  // Only the two folders the fixture made may stand in the temporary root.
  for (const auto& e : fs::directory_iterator(dir_.path())) top.insert(e.path().filename());
  EXPECT_EQ(top, (std::set<std::string>{"backup", "out"}));
  // The confined items have their own line, and say why nothing came of them.
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g"})
    EXPECT_NE(std::find(dialog_.log.begin(), dialog_.log.end(), Extracting(name)),
              dialog_.log.end())
        << name;
  for (const char* name : {"e", "f"})
    EXPECT_EQ(LineAfter(Extracting(name)), u"文件路径无效，已跳过！\r\n") << name;
  // 11 lines: seven Extracting lines, two invalid-path lines, the count and the failure line.
  EXPECT_EQ(dialog_.log.size(), 11u);
  // Five items written, the two escaping ones failed.
  ExpectEnded(5, 2);
}

// Items outside the job are neither logged nor counted. That covers a base APK, another package,
// and package names differing only in case or a trailing space. It also covers an empty path, an
// empty payload, files too short or not parsable as items, one in a subfolder, a dangling symlink
// and a FIFO.
TEST_F(ExtractJobTest, ItemsThatAreNotTheJobsArePassedOverSilently) {
  ItemFields apk;
  apk.isBaseApk = true;
  apk.path = "/data/app/base.apk";
  set_.AddItem("apk", apk, "apk bytes");
  ItemFields other;
  other.packageName = "com.other";
  set_.AddItem("other", other, "x");
  ItemFields cased;
  cased.packageName = "com.Example.app";
  set_.AddItem("cased", cased, "x");
  ItemFields prefix;
  prefix.packageName = "com.example.app ";
  set_.AddItem("prefix", prefix, "x");
  ItemFields empty;
  empty.path = "";
  set_.AddItem("emptypath", empty, "x");
  set_.AddItem("zerolength", ItemFields{}, "");
  set_.AddRaw("short", "abc");
  set_.AddRaw("garbage", std::string(5000, 'x'));
  set_.AddRaw("sub/nested",
              testing_support::ItemFileBytes(ItemFields{.length = 1}.Json(),
                                             testing_support::EncryptPayload(set_.key(), "n")));
  fs::create_symlink("/nonexistent/target", set_.app() / "dangling");
  // A FIFO, which a plain open for reading would wait on until a writer appears, must be passed
  // over without hanging the job.
  ASSERT_EQ(::mkfifo((set_.app() / "fifo").c_str(), 0600), 0);
  Run();
  EXPECT_TRUE(Files(out()).empty());
  EXPECT_EQ(dialog_.log, std::vector<std::u16string>{Total(0)});
  ExpectEnded(0);
}

TEST_F(ExtractJobTest, ItemReachedThroughASymlinkIsRead) {
  auto real = set_.AddFile("real", "/data/user/0/r", "via link");
  fs::create_directories(dir_.path() / "elsewhere");
  // The real item file is moved out of the set, so it can only be reached through the symlink
  // below.
  fs::rename(real, dir_.path() / "elsewhere" / "real");
  fs::create_symlink(dir_.path() / "elsewhere" / "real", set_.app() / "link");
  Run();
  EXPECT_EQ(ReadFile(out() / "r"), "via link");
  ExpectEnded(1);
}

// A missing App folder is no failure: only the zero count, with no failure line.
TEST_F(ExtractJobTest, MissingAppFolderLogsOnlyTheTotal) {
  fs::remove_all(set_.app());
  Run();
  EXPECT_EQ(dialog_.log, std::vector<std::u16string>{Total(0)});
  ExpectEnded(0);
}

TEST_F(ExtractJobTest, TwoItemsWithOneOutputPathBothCountAndTheLaterListedWins) {
  set_.AddFile("one", "/data/user/0/same", "first");
  set_.AddFile("two", "/data/user/0/same", "second");
  std::vector<std::string> order;
  for (const auto& e : fs::directory_iterator(set_.app())) order.push_back(e.path().filename());
  Run();
  // Both items count, and the one later in directory listing order overwrites the earlier.
  EXPECT_EQ(ReadFile(out() / "same"), order.back() == "one" ? "first" : "second");
  EXPECT_EQ(dialog_.log,
            (std::vector<std::u16string>{Extracting(order[0]), Extracting(order[1]), Total(2)}));
}

TEST_F(ExtractJobTest, WrongKeyStillWritesAndCounts) {
  set_.AddFile("a", "/data/user/0/a", std::string(40, 'p'));
  auto job = Job();
  // A key other than the set's: the 32 bytes of whole blocks come out wrong, but 40 = 2×16 + 8
  // leaves 8 plain bytes that still read 'p'.
  job.key = "0000000000000000";
  ExtractBackupFiles(job);
  std::string written = ReadFile(out() / "a");
  EXPECT_EQ(written.size(), 40u);
  EXPECT_NE(written.substr(0, 32), std::string(32, 'p'));
  EXPECT_EQ(written.substr(32), std::string(8, 'p'));
  ExpectEnded(1);
}

// The item file ends before its payload does: inside the whole blocks, inside a block, or
// in the plain tail. Nothing is written, and what stood at the place stays.
TEST_F(ExtractJobTest, PayloadShorterThanItsLengthIsReportedAndNotWritten) {
  struct Case {
    const char* name;
    std::uint64_t length;
    // Of a 100-byte payload, 96 bytes are whole blocks and 4 are plain. So 40 cuts inside the
    // blocks, 36 of 40 cuts inside the 8-byte tail, and 32 of 40 holds every block but no tail.
    std::size_t present;  // bytes of the payload in the item file
  } cases[] = {
      {"blocks", 3u << 20, (1u << 20) + 32},
      {"block", 100, 40},
      {"tail", 40, 36},
      {"all-but-tail", 40, 32},
  };
  for (const auto& c : cases) {
    ItemFields f;
    f.path = std::string("/data/user/0/") + c.name;
    f.length = c.length;
    const std::string plain(c.length, 'q');
    std::string payload = testing_support::EncryptPayload(set_.key(), plain);
    testing_support::WriteItemFile(set_.app() / c.name, f.Json(), payload.substr(0, c.present));
    // An older file at each target must survive the failed item.
    testing_support::WriteFile(out() / c.name, "stood here before");
  }
  Run();
  for (const auto& c : cases) {
    EXPECT_EQ(LineAfter(Extracting(c.name)), u"文件数据不完整！\r\n") << c.name;
    EXPECT_EQ(ReadFile(out() / c.name), "stood here before") << c.name;
  }
  // Four entries means only the four older files: no hidden temporary file remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(out()), fs::directory_iterator()), 4)
      << "no hidden file left";
  // Nothing written, all four counted as failed.
  ExpectEnded(0, 4);
}

// Every write of an item's output is checked, on either thread and at the close: a disk that
// fills up (a file-size limit here) leaves no cut file and keeps the file that stood there.
TEST_F(ExtractJobTest, AWriteThatFailsLeavesNoCutFile) {
  struct Case {
    const char* name;
    std::size_t size;
    rlim_t limit;
  } cases[] = {
      {"direct", 200000, 65536},                  // one chunk, written on the worker
      {"threaded", (3u << 20) + 5, 1536u << 10},  // chunks written beside their decryption
      {"close", 16384 + 15, 16384},               // the plain tail, buffered until the close
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folders, so an earlier case's output cannot leak into the next.
    TempDir dir;
    BackupSet set(dir.path() / "backup");
    fs::create_directories(dir.path() / "out");
    set.AddFile("1", "/data/user/0/big", std::string(c.size, 'b'));
    set.AddFile("2", "/data/user/0/small", "fits");
    testing_support::WriteFile(dir.path() / "out/big", "stood here before");
    FakeJobDialog dialog;
    ExtractJob job{set.key(), dir.fpath("out"), dir.fpath("backup"), "com.example.app", &dialog};
    {
      // The limit is scoped to this block, so the checks below read and list without it.
      testing_support::FileSizeLimit limit(c.limit);
      ExtractBackupFiles(job);
    }
    // The small item after the failed one is still written, and big keeps its older content.
    EXPECT_EQ(Files(dir.path() / "out"), (std::map<std::string, std::string>{
                                             {"big", "stood here before"}, {"small", "fits"}}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "out"), fs::directory_iterator()),
              2);
    auto at = std::find(dialog.log.begin(), dialog.log.end(), Extracting("1"));
    ASSERT_NE(at, dialog.log.end());
    EXPECT_EQ(*(at + 1), u"写入文件失败！\r\n");
    EXPECT_EQ(dialog.log.back(), u"另有1个文件解压失败，详见上方日志。\r\n");
    // One item written, one failed.
    EXPECT_EQ(dialog.log[dialog.log.size() - 2], Total(1));
  }
}

TEST_F(ExtractJobTest, OutputsThatCannotBeWritten) {
  // A path mapping onto the output folder itself, onto the clone folder itself, or onto the
  // top-level storage name is invalid. A folder at the target fails the file's creation, and a
  // file where a parent folder must go fails the folder's creation.
  set_.AddFile("exact", "/data/user/0/", "maps to the output folder itself");
  set_.AddFile("clone", "/data/user/999/", "maps to the clone folder itself");
  set_.AddFile("folder", "/data/user/0/taken", "a folder stands there");
  set_.AddFile("parent", "/data/user/0/blocker/x", "a file stands where a folder must be");
  set_.AddFile("later", "/data/user/999/a", "the clone folder still works");
  set_.AddFile("storage", "/data/user/0/storage", "named as the storage folder");
  set_.AddFile("shared", "/sdcard/s", "the storage folder still works");
  fs::create_directories(out() / "taken/inside");
  testing_support::WriteFile(out() / "blocker", "kept");
  Run();
  for (const char* name : {"exact", "clone", "storage"})
    EXPECT_EQ(LineAfter(Extracting(name)), u"文件路径无效，已跳过！\r\n") << name;
  EXPECT_EQ(LineAfter(Extracting("folder")), u"创建解压文件失败！\r\n");
  EXPECT_EQ(LineAfter(Extracting("parent")), u"创建解压文件目录失败！\r\n");
  EXPECT_EQ(Files(out()), (std::map<std::string, std::string>{
                              {"blocker", "kept"},
                              {"clone/a", "the clone folder still works"},
                              {"storage/sdcard/s", "the storage folder still works"}}));
  EXPECT_TRUE(fs::is_directory(out() / "taken/inside"));
  // 14 lines: seven Extracting lines, five failure lines, the count and the failure line.
  EXPECT_EQ(dialog_.log.size(), 14u);
  // Only "later" and "shared" are written; the other five fail.
  ExpectEnded(2, 5);
}

TEST_F(ExtractJobTest, ReadOnlyOutputFolder) {
  set_.AddFile("a", "/data/user/0/sub/a", "x");
  set_.AddFile("b", "/data/user/0/b", "x");
  // Read and execute only, so nothing can be created inside: "a" fails on its subfolder and "b" on
  // its file.
  fs::permissions(out(), fs::perms::owner_read | fs::perms::owner_exec);
  testing_support::RunWithoutPermissionOverride([&] { Run(); });
  // Write access is given back so the temporary folder can be cleaned up.
  fs::permissions(out(), fs::perms::owner_all);
  EXPECT_EQ(LineAfter(Extracting("a")), u"创建解压文件目录失败！\r\n");
  EXPECT_EQ(LineAfter(Extracting("b")), u"创建解压文件失败！\r\n");
  EXPECT_TRUE(Files(out()).empty());
  ExpectEnded(0, 2);
}

TEST_F(ExtractJobTest, LogLineComesBeforeAnythingOfTheItemIsMade) {
  set_.AddFile("a", "/data/user/0/deep/folder/a", "x");
  bool madeBeforeLine = true;
  dialog_.onLog = [&](const char16_t* text) {
    // At the item's own log line, nothing of its folders may exist yet.
    if (text == Extracting("a")) madeBeforeLine = fs::exists(out() / "deep");
  };
  Run();
  EXPECT_FALSE(madeBeforeLine);
  EXPECT_EQ(ReadFile(out() / "deep/folder/a"), "x");
}

TEST_F(ExtractJobTest, RunExtractJobRunsAndFreesTheJob) {
  set_.AddFile("a", "/data/user/0/a", "x");
  // RunExtractJob takes the heap job and returns 0 once it has run.
  EXPECT_EQ(RunExtractJob(new ExtractJob(Job())), 0u);
  EXPECT_EQ(ReadFile(out() / "a"), "x");
  ExpectEnded(1);
}

TEST_F(ExtractJobTest, StopRequestedAtAnItemEndsTheJobWithoutItsFinalLine) {
  set_.AddFile("a", "/data/user/0/a", std::string(3 << 20, 'a'));
  set_.AddFile("b", "/data/user/0/b", "b");
  std::atomic<bool> stop{false};
  // The stop is set at the first log line, so the 3 MiB item never completes and the job skips its
  // count line and button.
  dialog_.onLog = [&](const char16_t*) { stop = true; };
  auto job = Job();
  job.stop = &stop;
  ExtractBackupFiles(job);
  EXPECT_EQ(dialog_.log.size(), 1u);
  EXPECT_FALSE(dialog_.button);
  EXPECT_TRUE(Files(out()).empty());
}

// A stopped item leaves nothing of its own, not even its hidden file, and the file that stood
// at its place stays as it was.
TEST_F(ExtractJobTest, AStoppedItemLeavesTheFileThatStoodThere) {
  set_.AddFile("big", "/data/user/0/big", std::string(3u << 20, 'z'));
  testing_support::WriteFile(out() / "big", "stood here before");
  std::atomic<bool> stop{false};
  dialog_.onLog = [&](const char16_t*) { stop = true; };
  auto job = Job();
  job.stop = &stop;
  ExtractBackupFiles(job);
  EXPECT_EQ(Files(out()), (std::map<std::string, std::string>{{"big", "stood here before"}}));
  // One entry: the older file, with no hidden file of the stopped item.
  EXPECT_EQ(std::distance(fs::directory_iterator(out()), fs::directory_iterator()), 1);
  EXPECT_EQ(dialog_.log, std::vector<std::u16string>{Extracting("big")});
  EXPECT_FALSE(dialog_.button);
}

// A dialog whose first log call throws: the job ends with its own last line, the button
// comes back, and nothing leaves the thread.
TEST_F(ExtractJobTest, AnExceptionEndsTheJobAndNeverLeavesItsThread) {
  set_.AddFile("a", "/data/user/0/a", "x");
  bool thrown = false;
  dialog_.onLog = [&](const char16_t*) {
    // Only the first log call throws, so the job's own abort line can still be logged after it.
    if (!std::exchange(thrown, true)) throw std::bad_alloc();
  };
  EXPECT_EQ(RunExtractJob(new ExtractJob(Job())), 0u);
  EXPECT_EQ(dialog_.log, (std::vector<std::u16string>{Extracting("a"), u"解压任务异常终止！\r\n"}));
  EXPECT_EQ(dialog_.button, (FakeJobDialog::Button{kButtonText, true}));
}

// Logged for an item file that cannot be opened or read.
std::u16string Unreadable(const std::string& name) {
  return u"无法读取备份文件：" + U16(name) + u"\r\n";
}

// The job follows directory listing order, so tests build their expected lines from it rather than
// from name order.
std::vector<std::string> ListingOrder(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  return names;
}

// Item files the user may not read (a backup restored with the wrong owner): each is told and
// counted, whatever its package, and the readable one is extracted.
TEST_F(ExtractJobTest, ItemFilesThatCannotBeReadAreLoggedAndCounted) {
  set_.AddFile("readable", "/data/user/0/r", "r");
  for (const char* name : {"closed1", "closed2"})
    fs::permissions(set_.AddFile(name, std::string("/data/user/0/") + name, "c"), fs::perms::none);
  bool closedOpened = false;
  testing_support::RunWithoutPermissionOverride([&] {
    // Probes whether a file with no permission bits still opens here; if it does, the test below
    // cannot show anything and is skipped.
    closedOpened = FFileStream(dir_.fpath("backup/App/closed1"), FFileStream::kRead).IsOpen();
    Run();
  });
  if (closedOpened) GTEST_SKIP() << "permission bits cannot be made to bind here";
  EXPECT_EQ(Files(out()), (std::map<std::string, std::string>{{"r", "r"}}));
  // The count and failure lines are dropped and the rest sorted, since listing order is not fixed.
  std::vector<std::u16string> lines(dialog_.log.begin(), dialog_.log.end() - 2);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::u16string>{Unreadable("closed1"), Unreadable("closed2"),
                                                Extracting("readable")}));
  ExpectEnded(1, 2);
}

// A file that opens but answers its reads with EIO (a bad sector under its header): told and
// counted like one that does not open, in listing order.
TEST_F(ExtractJobTest, AnItemWhoseHeaderCannotBeReadIsLoggedAndCounted) {
  set_.AddFile("good", "/data/user/0/g", "g");
  // /proc/self/mem opens, but reading its first bytes fails with EIO because that address is not
  // mapped.
  fs::create_symlink("/proc/self/mem", set_.app() / "broken");
  Run();
  std::vector<std::u16string> expected;
  for (const auto& name : ListingOrder(set_.app()))
    expected.push_back(name == "good" ? Extracting(name) : Unreadable(name));
  expected.push_back(Total(1));
  expected.push_back(u"另有1个文件解压失败，详见上方日志。\r\n");
  EXPECT_EQ(dialog_.log, expected);
  EXPECT_EQ(Files(out()), (std::map<std::string, std::string>{{"g", "g"}}));
}

// The backup's drive goes away during the job: every entry listed after it went is told in
// listing order and counted. The item being read when it went is read to its end (its file
// is open).
TEST_F(ExtractJobTest, AnAppFolderWhoseEntriesVanishDuringTheJob) {
  for (const char* name : {"a", "b", "c", "d", "e"})
    set_.AddFile(name, std::string("/data/user/0/") + name, name);
  const auto order = ListingOrder(set_.app());
  dialog_.onLog = [&](const char16_t* text) {
    if (text != Extracting(order[0])) return;
    // Every item file is removed at the first item's line, including its own, which is already
    // open and so still reads to its end.
    for (const auto& name : order) fs::remove(set_.app() / name);
  };
  Run();
  std::vector<std::u16string> expected{Extracting(order[0])};
  for (std::size_t i = 1; i < order.size(); ++i) expected.push_back(Unreadable(order[i]));
  expected.push_back(Total(1));
  expected.push_back(u"另有4个文件解压失败，详见上方日志。\r\n");
  EXPECT_EQ(dialog_.log, expected);
  EXPECT_EQ(Files(out()), (std::map<std::string, std::string>{{order[0], order[0]}}));
  // The first item is written, and the four removed after it are each told and counted.
  ExpectEnded(1, 4);
}

// A listing that breaks part-way, through the walk's seam: told once, counted once, and
// nothing listed after it is taken.
TEST_F(ExtractJobTest, AListingThatFailsPartWayIsLoggedAndCounted) {
  for (const char* name : {"a", "b", "c"})
    set_.AddFile(name, std::string("/data/user/0/") + name, name);
  const auto order = ListingOrder(set_.app());
  // The injected error comes after the first entry is listed, so that entry is extracted and the
  // listing stops there.
  walk_item_files_testing::afterAdvance = [](std::error_code& ec) {
    ec = std::make_error_code(std::errc::io_error);
  };
  Run();
  // The hook is global to the walk, so it is cleared before other tests run.
  walk_item_files_testing::afterAdvance = nullptr;
  EXPECT_EQ(Files(out()), (std::map<std::string, std::string>{{order[0], order[0]}}));
  EXPECT_EQ(dialog_.log,
            (std::vector<std::u16string>{Extracting(order[0]), u"读取备份目录失败！\r\n", Total(1),
                                         u"另有1个文件解压失败，详见上方日志。\r\n"}));
  ExpectEnded(1, 1);
}

TEST_F(ExtractJobTest, AStopRequestedWhileEntriesCannotBeReadEndsTheJob) {
  for (const char* name : {"a", "b", "c"})
    set_.AddFile(name, std::string("/data/user/0/") + name, name);
  const auto order = ListingOrder(set_.app());
  std::atomic<bool> stop{false};
  // After the files go, the first Unreadable line sets the stop, so the job ends there without its
  // count line or the button.
  dialog_.onLog = [&](const char16_t* text) {
    if (text == Extracting(order[0]))
      for (const auto& name : order) fs::remove(set_.app() / name);
    else
      stop = true;
  };
  auto job = Job();
  job.stop = &stop;
  ExtractBackupFiles(job);
  EXPECT_EQ(dialog_.log, (std::vector<std::u16string>{Extracting(order[0]), Unreadable(order[1])}));
  EXPECT_FALSE(dialog_.button);
}

}  // namespace
