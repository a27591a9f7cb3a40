// Archive items: the payload is an archive unpacked below the output folder through a
// temporary archive that must not outlive its item nor touch a file that stood there before.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>

#include "extract/extract_job.h"
#include "tests/extract/fake_job_dialog.h"
#include "tests/support/archive_writer.h"
#include "tests/support/backup_set.h"
#include "tests/support/permissions.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ArchiveFormat;
using testing_support::BackupSet;
using testing_support::MakeArchive;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::U16;

std::u16string Total(int n) {
  return u"所有文件解压完成，共解压" + U16(std::to_string(n)) + u"个文件。\r\n";
}

std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = ReadFile(e.path());
  return files;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
  return names;
}

const std::vector<testing_support::ArchiveEntry> kEntries = {
    testing_support::File("data/user/0/com.example.app/files/a.db", "private"),
    testing_support::File("data/user/999/com.example.app/b", "clone"),
    testing_support::File("storage/emulated/0/DCIM/c.jpg", std::string(300000, 'c')),
    testing_support::Dir("data/user/0/com.example.app/empty"),
    testing_support::Symlink("data/user/0/com.example.app/link", "/etc/passwd"),
};
const std::map<std::string, std::string> kExpected = {
    {"com.example.app/files/a.db", "private"},
    {"clone/com.example.app/b", "clone"},
    {"storage/DCIM/c.jpg", std::string(300000, 'c')},
};

class ExtractArchiveItemTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(out());
    fs::create_directories(tmp());
    const char* old = getenv("TMPDIR");
    if (old) oldTmp_ = old;
    setenv("TMPDIR", tmp().c_str(), 1);
  }
  void TearDown() override {
    if (oldTmp_)
      setenv("TMPDIR", oldTmp_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  fs::path out() const { return dir_.path() / "out"; }
  fs::path tmp() const { return dir_.path() / "tmp"; }
  void Run(const std::atomic<bool>* stop = nullptr) {
    ExtractJob job{set_.key(),        dir_.fpath("out"), dir_.fpath("backup"),
                   "com.example.app", &dialog_,          stop};
    testing::internal::CaptureStdout();
    ExtractBackupFiles(job);
    std::fflush(stdout);
    stdout_ = testing::internal::GetCapturedStdout();
  }

  TempDir dir_;
  BackupSet set_{dir_.path() / "backup"};
  FakeJobDialog dialog_;
  std::optional<std::string> oldTmp_;
  std::string stdout_;
};

TEST_F(ExtractArchiveItemTest, EntriesAreMappedAndTheTemporaryArchiveIsGone) {
  set_.AddArchive("arch", MakeArchive(ArchiveFormat::kZip, kEntries));
  set_.AddFile("after", "/data/user/0/after", "next item");
  bool archiveGoneAtNextItem = false;
  dialog_.onLog = [&](const char16_t* text) {
    if (std::u16string(text).find(u"after") != std::u16string::npos)
      archiveGoneAtNextItem = Names(set_.app()) == std::set<std::string>{"arch", "after"};
  };
  Run();
  auto expected = kExpected;
  expected["after"] = "next item";
  EXPECT_EQ(Files(out()), expected);
  EXPECT_EQ(Names(set_.app()), (std::set<std::string>{"arch", "after"}));
  EXPECT_TRUE(Names(tmp()).empty());
  if (dialog_.log.front().find(u"arch") != std::u16string::npos) {
    EXPECT_TRUE(archiveGoneAtNextItem);
  }
  EXPECT_EQ(dialog_.log.back(), Total(4));
}

TEST_F(ExtractArchiveItemTest, AFileOfTheTemporaryArchivesNameIsLeftAlone) {
  set_.AddArchive("arch", MakeArchive(ArchiveFormat::kZip, kEntries));
  set_.AddRaw("arch.zip", "stood here before");
  set_.AddRaw("arch.1.zip", "and so did this");
  Run();
  EXPECT_EQ(Files(out()), kExpected);
  EXPECT_EQ(Names(set_.app()), (std::set<std::string>{"arch", "arch.zip", "arch.1.zip"}));
  EXPECT_EQ(ReadFile(set_.app() / "arch.zip"), "stood here before");
  EXPECT_EQ(ReadFile(set_.app() / "arch.1.zip"), "and so did this");
  EXPECT_EQ(dialog_.log.back(), Total(3));
}

TEST_F(ExtractArchiveItemTest, ArchiveWithoutRegularFilesAddsNothing) {
  set_.AddArchive(
      "arch", MakeArchive(ArchiveFormat::kZip, {testing_support::Dir("data/user/0/d"),
                                                testing_support::Symlink("data/user/0/l", "x")}));
  Run();
  EXPECT_TRUE(Files(out()).empty());
  EXPECT_EQ(Names(set_.app()), std::set<std::string>{"arch"});
  EXPECT_EQ(dialog_.log, (std::vector<std::u16string>{u"正在解压文件：arch\r\n", Total(0)}));
}

TEST_F(ExtractArchiveItemTest, PayloadThatIsNoArchiveIsRemovedToo) {
  set_.AddArchive("arch", std::string(1000, 'n'));
  Run();
  EXPECT_TRUE(Files(out()).empty());
  EXPECT_EQ(Names(set_.app()), std::set<std::string>{"arch"});
  EXPECT_TRUE(stdout_.starts_with("open archive err(")) << stdout_;
  EXPECT_EQ(dialog_.log.back(), Total(0));
}

TEST_F(ExtractArchiveItemTest, ReadOnlyAppFolderUsesTheTemporaryFolder) {
  set_.AddArchive("arch", MakeArchive(ArchiveFormat::kZip, kEntries));
  fs::permissions(set_.app(), fs::perms::owner_read | fs::perms::owner_exec);
  testing_support::RunWithoutPermissionOverride([&] { Run(); });
  fs::permissions(set_.app(), fs::perms::owner_all);
  EXPECT_EQ(Files(out()), kExpected);
  EXPECT_EQ(Names(set_.app()), std::set<std::string>{"arch"});
  EXPECT_TRUE(Names(tmp()).empty());
  EXPECT_EQ(dialog_.log.back(), Total(3));
}

TEST_F(ExtractArchiveItemTest, NowhereToPutTheTemporaryArchive) {
  set_.AddArchive("arch", MakeArchive(ArchiveFormat::kZip, kEntries));
  setenv("TMPDIR", (dir_.path() / "missing").c_str(), 1);
  fs::permissions(set_.app(), fs::perms::owner_read | fs::perms::owner_exec);
  testing_support::RunWithoutPermissionOverride([&] { Run(); });
  fs::permissions(set_.app(), fs::perms::owner_all);
  EXPECT_TRUE(Files(out()).empty());
  EXPECT_EQ(dialog_.log, (std::vector<std::u16string>{u"正在解压文件：arch\r\n",
                                                      u"创建解压文件失败！\r\n", Total(0)}));
}

TEST_F(ExtractArchiveItemTest, StopRequestRemovesTheTemporaryArchive) {
  std::vector<testing_support::ArchiveEntry> many;
  for (int i = 0; i < 50; ++i)
    many.push_back(testing_support::File("data/user/0/f" + std::to_string(i), "x"));
  set_.AddArchive("arch", MakeArchive(ArchiveFormat::kZip, many));
  std::atomic<bool> stop{false};
  dialog_.onLog = [&](const char16_t*) { stop = true; };
  Run(&stop);
  EXPECT_TRUE(Files(out()).empty());
  EXPECT_EQ(Names(set_.app()), std::set<std::string>{"arch"});
  EXPECT_EQ(dialog_.log.size(), 1u);
  EXPECT_FALSE(dialog_.button);
}

}  // namespace
