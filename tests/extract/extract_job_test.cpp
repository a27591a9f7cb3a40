#include "extract/extract_job.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "tests/extract/fake_job_dialog.h"
#include "tests/support/backup_set.h"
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

const std::u16string kButtonText = u"开始解压";

std::u16string Extracting(const std::string& name) {
  return u"正在解压文件：" + U16(name) + u"\r\n";
}

std::u16string Total(int n) {
  return u"所有文件解压完成，共解压" + U16(std::to_string(n)) + u"个文件。\r\n";
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(gen());
  return s;
}

// Every regular file below folder, by relative path, with its content.
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = ReadFile(e.path());
  return files;
}

class ExtractJobTest : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(out()); }

  fs::path out() const { return dir_.path() / "out"; }
  ExtractJob Job(std::string package = "com.example.app") {
    return ExtractJob{set_.key(), dir_.fpath("out"), dir_.fpath("backup"), std::move(package),
                      &dialog_};
  }
  void Run(std::string package = "com.example.app") {
    auto job = Job(std::move(package));
    ExtractBackupFiles(job);
  }
  void ExpectEnded(int total) {
    ASSERT_FALSE(dialog_.log.empty());
    EXPECT_EQ(dialog_.log.back(), Total(total));
    EXPECT_EQ(dialog_.button, (FakeJobDialog::Button{kButtonText, true}));
    EXPECT_EQ(dialog_.buttonCalls, 1);
  }

  TempDir dir_;
  BackupSet set_{dir_.path() / "backup"};
  FakeJobDialog dialog_;
};

TEST_F(ExtractJobTest, PayloadLengthsAroundBlocksAndChunks) {
  std::map<std::string, std::string> expected;
  for (std::size_t length : {1u, 15u, 16u, 17u, 1048576u, 1048591u, 1048592u, 3145743u}) {
    std::string name = "len" + std::to_string(length);
    std::string content = RandomBytes(length, unsigned(length));
    set_.AddFile(name, "/data/user/0/com.example.app/" + name, content);
    expected["com.example.app/" + name] = content;
  }
  Run();
  EXPECT_EQ(Files(out()), expected);
  EXPECT_EQ(dialog_.log.size(), expected.size() + 1);
  ExpectEnded(int(expected.size()));
}

TEST_F(ExtractJobTest, LargePayloadsWrittenBesideTheirDecryptionArriveWhole) {
  // From 8 MiB on, a payload is written on a thread of its own while the worker decrypts; the
  // buffers that the worker keeps from item to item serve the payloads before and after it.
  std::map<std::string, std::string> expected;
  for (std::size_t length : {(8u << 20) + 15, (2u << 20) + 3, 20u}) {
    std::string name = "len" + std::to_string(length);
    expected[name] = RandomBytes(length, unsigned(length));
    set_.AddFile(name, "/data/user/0/" + name, expected[name]);
  }
  Run();
  EXPECT_EQ(Files(out()), expected);
  ExpectEnded(3);
}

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
  for (const auto& e : fs::directory_iterator(dir_.path())) top.insert(e.path().filename());
  EXPECT_EQ(top, (std::set<std::string>{"backup", "out"}));
  // The confined items still have their own line, and nothing more.
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g"})
    EXPECT_NE(std::find(dialog_.log.begin(), dialog_.log.end(), Extracting(name)),
              dialog_.log.end())
        << name;
  EXPECT_EQ(dialog_.log.size(), 8u);
  ExpectEnded(5);
}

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
  Run();
  EXPECT_TRUE(Files(out()).empty());
  EXPECT_EQ(dialog_.log, std::vector<std::u16string>{Total(0)});
  ExpectEnded(0);
}

TEST_F(ExtractJobTest, ItemReachedThroughASymlinkIsRead) {
  auto real = set_.AddFile("real", "/data/user/0/r", "via link");
  fs::create_directories(dir_.path() / "elsewhere");
  fs::rename(real, dir_.path() / "elsewhere" / "real");
  fs::create_symlink(dir_.path() / "elsewhere" / "real", set_.app() / "link");
  Run();
  EXPECT_EQ(ReadFile(out() / "r"), "via link");
  ExpectEnded(1);
}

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
  EXPECT_EQ(ReadFile(out() / "same"), order.back() == "one" ? "first" : "second");
  EXPECT_EQ(dialog_.log,
            (std::vector<std::u16string>{Extracting(order[0]), Extracting(order[1]), Total(2)}));
}

TEST_F(ExtractJobTest, WrongKeyStillWritesAndCounts) {
  set_.AddFile("a", "/data/user/0/a", std::string(40, 'p'));
  auto job = Job();
  job.key = "0000000000000000";
  ExtractBackupFiles(job);
  std::string written = ReadFile(out() / "a");
  EXPECT_EQ(written.size(), 40u);
  EXPECT_NE(written.substr(0, 32), std::string(32, 'p'));
  EXPECT_EQ(written.substr(32), std::string(8, 'p'));
  ExpectEnded(1);
}

TEST_F(ExtractJobTest, PayloadShorterThanItsLengthWritesWhatIsThere) {
  ItemFields f;
  f.path = "/data/user/0/short";
  f.length = 100;
  std::string payload = testing_support::EncryptPayload(set_.key(), std::string(40, 'q'));
  testing_support::WriteItemFile(set_.app() / "short", f.Json(), payload.substr(0, 40));
  Run();
  // 2 whole blocks; the 8 bytes of a partial block are held back and lost.
  EXPECT_EQ(ReadFile(out() / "short"), std::string(32, 'q'));
  ExpectEnded(1);
}

TEST_F(ExtractJobTest, OutputsThatCannotBeWritten) {
  set_.AddFile("exact", "/data/user/0/", "maps to the output folder itself");
  set_.AddFile("folder", "/data/user/0/taken", "a folder stands there");
  set_.AddFile("parent", "/data/user/0/blocker/x", "a file stands where a folder must be");
  fs::create_directories(out() / "taken");
  testing_support::WriteFile(out() / "blocker", "kept");
  Run();
  std::map<std::u16string, std::u16string> logged;  // what each item's line was followed by
  for (std::size_t i = 0; i + 1 < dialog_.log.size(); ++i)
    logged[dialog_.log[i]] = dialog_.log[i + 1];
  EXPECT_EQ(logged[Extracting("exact")], u"创建解压文件失败！\r\n");
  EXPECT_EQ(logged[Extracting("folder")], u"创建解压文件失败！\r\n");
  EXPECT_EQ(logged[Extracting("parent")], u"创建解压文件目录失败！");
  EXPECT_EQ(Files(out()), (std::map<std::string, std::string>{{"blocker", "kept"}}));
  EXPECT_EQ(dialog_.log.size(), 7u);
  ExpectEnded(0);
}

TEST_F(ExtractJobTest, ReadOnlyOutputFolder) {
  set_.AddFile("a", "/data/user/0/sub/a", "x");
  set_.AddFile("b", "/data/user/0/b", "x");
  fs::permissions(out(), fs::perms::owner_read | fs::perms::owner_exec);
  testing_support::RunWithoutPermissionOverride([&] { Run(); });
  fs::permissions(out(), fs::perms::owner_all);
  std::map<std::u16string, std::u16string> logged;
  for (std::size_t i = 0; i + 1 < dialog_.log.size(); ++i)
    logged[dialog_.log[i]] = dialog_.log[i + 1];
  EXPECT_EQ(logged[Extracting("a")], u"创建解压文件目录失败！");
  EXPECT_EQ(logged[Extracting("b")], u"创建解压文件失败！\r\n");
  EXPECT_TRUE(Files(out()).empty());
  ExpectEnded(0);
}

TEST_F(ExtractJobTest, LogLineComesBeforeAnythingOfTheItemIsMade) {
  set_.AddFile("a", "/data/user/0/deep/folder/a", "x");
  bool madeBeforeLine = true;
  dialog_.onLog = [&](const char16_t* text) {
    if (text == Extracting("a")) madeBeforeLine = fs::exists(out() / "deep");
  };
  Run();
  EXPECT_FALSE(madeBeforeLine);
  EXPECT_EQ(ReadFile(out() / "deep/folder/a"), "x");
}

TEST_F(ExtractJobTest, RunExtractJobRunsAndFreesTheJob) {
  set_.AddFile("a", "/data/user/0/a", "x");
  EXPECT_EQ(RunExtractJob(new ExtractJob(Job())), 0u);
  EXPECT_EQ(ReadFile(out() / "a"), "x");
  ExpectEnded(1);
}

TEST_F(ExtractJobTest, StopRequestedAtAnItemEndsTheJobWithoutItsFinalLine) {
  set_.AddFile("a", "/data/user/0/a", std::string(3 << 20, 'a'));
  set_.AddFile("b", "/data/user/0/b", "b");
  std::atomic<bool> stop{false};
  dialog_.onLog = [&](const char16_t*) { stop = true; };
  auto job = Job();
  job.stop = &stop;
  ExtractBackupFiles(job);
  EXPECT_EQ(dialog_.log.size(), 1u);
  EXPECT_FALSE(dialog_.button);
  EXPECT_TRUE(Files(out()).empty());
}

TEST_F(ExtractJobTest, StopRequestedInTheMiddleOfALargeItemRemovesItsOutput) {
  constexpr std::size_t kSize = 8 << 20;
  set_.AddFile("big", "/data/user/0/big", std::string(kSize, 'z'));
  // A pipe at the output's place paces the worker: it cannot write a chunk before the
  // reader has taken most of the one before.
  ASSERT_EQ(mkfifo((out() / "big").c_str(), 0600), 0);
  std::atomic<bool> stop{false};
  std::size_t taken = 0;
  std::thread reader([&] {
    int fd = ::open((out() / "big").c_str(), O_RDONLY);
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
      taken += std::size_t(n);
      if (taken >= (1 << 20)) stop = true;
    }
    ::close(fd);
  });
  auto job = Job();
  job.stop = &stop;
  ExtractBackupFiles(job);
  reader.join();
  EXPECT_GE(taken, std::size_t{1} << 20);
  EXPECT_LT(taken, kSize);
  EXPECT_FALSE(fs::exists(fs::symlink_status(out() / "big")));
  EXPECT_EQ(dialog_.log, std::vector<std::u16string>{Extracting("big")});
  EXPECT_FALSE(dialog_.button);
}

}  // namespace
