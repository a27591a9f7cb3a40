// Archive items: the payload is an archive unpacked below the output folder straight from the
// item file. The backup set is only ever read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "extract/extract_job.h"
#include "tests/extract/fake_job_dialog.h"
#include "tests/support/archive_writer.h"
#include "tests/support/backup_set.h"
#include "tests/support/item_file.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ArchiveEntry;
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
  void SetUp() override { fs::create_directories(out()); }
  fs::path out() const { return dir_.path() / "out"; }
  void Run(const std::atomic<bool>* stop = nullptr) {
    ExtractJob job{set_.key(),        dir_.fpath("out"), dir_.fpath("backup"),
                   "com.example.app", &dialog_,          stop};
    testing::internal::CaptureStdout();
    ExtractBackupFiles(job);
    std::fflush(stdout);
    stdout_ = testing::internal::GetCapturedStdout();
  }
  // The lines logged after the count and the item lines, in order.
  std::vector<std::u16string> LinesAfter(const std::u16string& line) const {
    auto at = std::find(dialog_.log.begin(), dialog_.log.end(), line);
    return at == dialog_.log.end() ? std::vector<std::u16string>{}
                                   : std::vector<std::u16string>(at + 1, dialog_.log.end());
  }

  TempDir dir_;
  BackupSet set_{dir_.path() / "backup"};
  FakeJobDialog dialog_;
  std::string stdout_;
};

// A folder's modification time moves whenever an entry is created in it or removed from it,
// however briefly it stood there.
timespec Modified(const fs::path& folder) {
  struct stat st {};
  EXPECT_EQ(stat(folder.c_str(), &st), 0);
  return st.st_mtim;
}

TEST_F(ExtractArchiveItemTest, EntriesAreMappedAndTheBackupSetIsOnlyRead) {
  set_.AddArchive("arch", MakeArchive(ArchiveFormat::kZip, kEntries));
  set_.AddFile("after", "/data/user/0/after", "next item");
  const timespec before = Modified(set_.app());
  Run();
  auto expected = kExpected;
  expected["after"] = "next item";
  EXPECT_EQ(Files(out()), expected);
  EXPECT_EQ(Names(set_.app()), (std::set<std::string>{"arch", "after"}));
  const timespec after = Modified(set_.app());
  EXPECT_EQ(std::pair(before.tv_sec, before.tv_nsec), std::pair(after.tv_sec, after.tv_nsec));
  EXPECT_EQ(dialog_.log.back(), Total(4));
}

// Every format, read through the item file: zip and 7z seek to their directories at the end,
// and a payload's last length % 16 bytes are stored plain.
TEST_F(ExtractArchiveItemTest, EveryFormatStraightFromTheItemFile) {
  std::string big(3u << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = char((i * 7919u) >> 7);
  const std::vector<ArchiveEntry> entries = {
      testing_support::File("data/user/0/com.example.app/big", big),
      testing_support::File("data/user/0/com.example.app/small", "small")};
  const std::pair<const char*, ArchiveFormat> formats[] = {{"zip", ArchiveFormat::kZip},
                                                           {"tar", ArchiveFormat::kTar},
                                                           {"tgz", ArchiveFormat::kTarGz},
                                                           {"7z", ArchiveFormat::k7z},
                                                           {"cpio", ArchiveFormat::kCpio}};
  for (const auto& [name, format] : formats) {
    SCOPED_TRACE(name);
    fs::remove_all(out());
    fs::create_directories(out());
    dialog_.log.clear();
    fs::remove_all(set_.app());
    fs::create_directories(set_.app());
    set_.AddArchive(name, MakeArchive(format, entries));
    Run();
    const auto files = Files(out());
    EXPECT_TRUE(files.contains("com.example.app/big") && files.at("com.example.app/big") == big);
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(dialog_.log.back(), Total(2)) << stdout_;
  }
}

TEST_F(ExtractArchiveItemTest, ArchiveWithoutRegularFilesAddsNothing) {
  set_.AddArchive(
      "arch", MakeArchive(ArchiveFormat::kZip, {testing_support::Dir("data/user/0/d"),
                                                testing_support::Symlink("data/user/0/l", "x")}));
  Run();
  EXPECT_TRUE(Files(out()).empty());
  EXPECT_EQ(dialog_.log, (std::vector<std::u16string>{u"正在解压文件：arch\r\n", Total(0)}));
}

TEST_F(ExtractArchiveItemTest, APayloadThatIsNoArchiveIsReported) {
  set_.AddArchive("arch", std::string(1000, 'n'));
  Run();
  EXPECT_TRUE(Files(out()).empty());
  EXPECT_TRUE(stdout_.starts_with("open archive err(")) << stdout_;
  EXPECT_EQ(LinesAfter(u"正在解压文件：arch\r\n"),
            (std::vector<std::u16string>{u"解压归档失败！\r\n", Total(0),
                                         u"另有1个文件解压失败，详见上方日志。\r\n"}));
}

// Entries not written whole are counted once the archive is done: a damaged one and one whose
// path climbs out. The entries around them are written.
TEST_F(ExtractArchiveItemTest, EntriesNotWrittenAreCountedAfterTheArchive) {
  const std::string damaged(100000, 'd');
  std::string zip = MakeArchive(ArchiveFormat::kZip,
                                {testing_support::File("data/user/0/a", "first"),
                                 testing_support::File("data/user/0/damaged", damaged),
                                 testing_support::File("data/user/0/../../escape", "climbs out"),
                                 testing_support::File("data/user/0/c", "last")},
                                "zip:compression=store");
  zip[zip.find(damaged) + 500] = 'X';  // its checksum no longer matches
  set_.AddArchive("arch", zip);
  Run();
  EXPECT_EQ(Files(out()), (std::map<std::string, std::string>{{"a", "first"}, {"c", "last"}}));
  EXPECT_EQ(LinesAfter(u"正在解压文件：arch\r\n"),
            (std::vector<std::u16string>{u"有2个归档文件解压失败！\r\n", Total(2),
                                         u"另有2个文件解压失败，详见上方日志。\r\n"}));
}

// The item file ends before its payload does: the archive ends where the file does, so every
// entry before the cut is written, and the cut item counts as failed once, however its archive
// ended.
TEST_F(ExtractArchiveItemTest, AnItemFileCutShortGivesWhatItHolds) {
  std::vector<ArchiveEntry> entries;
  for (int i = 0; i < 4; ++i)
    entries.push_back(testing_support::File("data/user/0/f" + std::to_string(i),
                                            std::string(5000, char('a' + i))));
  const std::string tar = MakeArchive(ArchiveFormat::kTar, entries);
  const std::string zip = MakeArchive(ArchiveFormat::kZip, entries, "zip:compression=store");
  const auto inThird = [&](const std::string& archive) {
    return archive.find(std::string(5000, 'c')) + 2001;  // not on a block's edge
  };
  const std::vector<std::u16string> cutInsideAnEntry = {
      u"文件数据不完整！\r\n", u"解压归档失败！\r\n", u"有1个归档文件解压失败！\r\n", Total(2),
      u"另有2个文件解压失败，详见上方日志。\r\n"};
  struct Case {
    const char* what;
    const std::string& archive;
    std::size_t cut;
    std::set<std::string> written;
    std::vector<std::u16string> lines;
  } cases[] = {
      {"tar, inside its third entry", tar, inThird(tar), {"f0", "f1"}, cutInsideAnEntry},
      {"zip, inside its third entry", zip, inThird(zip), {"f0", "f1"}, cutInsideAnEntry},
      {"tar, inside the zeros that end it",
       tar,
       tar.size() - 100,
       {"f0", "f1", "f2", "f3"},
       {u"文件数据不完整！\r\n", Total(4), u"另有1个文件解压失败，详见上方日志。\r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out());
    fs::create_directories(out());
    dialog_.log.clear();
    testing_support::ItemFields fields;
    fields.zipInfo = true;
    fields.length = c.archive.size();
    const std::string payload = testing_support::EncryptPayload(set_.key(), c.archive);
    testing_support::WriteItemFile(set_.app() / "arch", fields.Json(), payload.substr(0, c.cut));
    Run();
    std::set<std::string> written;
    for (const auto& [name, content] : Files(out())) {
      written.insert(name);
      EXPECT_EQ(content, std::string(5000, char('a' + (name[1] - '0')))) << name;
    }
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(LinesAfter(u"正在解压文件：arch\r\n"), c.lines) << stdout_;
  }
}

// Item file names are bytes: one that is not UTF-8 (GBK, carried over from another system)
// still gives its archive.
TEST_F(ExtractArchiveItemTest, ItemFileNamedByBytesThatAreNotUtf8) {
  set_.AddArchive("\xB1\xB8\xB7\xDD", MakeArchive(ArchiveFormat::kZip, kEntries));
  Run();
  EXPECT_EQ(Files(out()), kExpected);
  EXPECT_EQ(dialog_.log.back(), Total(3));
}

TEST_F(ExtractArchiveItemTest, AStopRequestWritesNothingMore) {
  std::vector<ArchiveEntry> many;
  for (int i = 0; i < 50; ++i)
    many.push_back(testing_support::File("data/user/0/f" + std::to_string(i), "x"));
  set_.AddArchive("arch", MakeArchive(ArchiveFormat::kZip, many));
  std::atomic<bool> stop{false};
  dialog_.onLog = [&](const char16_t*) { stop = true; };
  Run(&stop);
  EXPECT_TRUE(Files(out()).empty());
  EXPECT_EQ(dialog_.log.size(), 1u);
  EXPECT_FALSE(dialog_.button);
}

// The window is closed while a large entry is written: that entry is not put in place and
// leaves nothing behind, no later entry is read, and the job ends without its last lines.
TEST_F(ExtractArchiveItemTest, AStopInsideALargeEntryEndsTheJobThere) {
  set_.AddArchive(
      "arch", MakeArchive(ArchiveFormat::kTarGz,
                          {testing_support::File("data/user/0/big", std::string(64u << 20, 'b')),
                           testing_support::File("data/user/0/after", "after")}));
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  // Asks for the stop as soon as the big entry's hidden file stands in the output folder.
  std::thread closer([&] {
    while (!ended && !stop) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(out(), ec))
        if (e.path().filename().string().starts_with(".mbe-")) stop = true;
    }
  });
  Run(&stop);
  ended = true;
  closer.join();
  ASSERT_TRUE(stop) << "the entry was written before its hidden file was seen";
  EXPECT_TRUE(Names(out()).empty());
  EXPECT_EQ(dialog_.log, (std::vector<std::u16string>{u"正在解压文件：arch\r\n"}));
  EXPECT_FALSE(dialog_.button);
}

}  // namespace
