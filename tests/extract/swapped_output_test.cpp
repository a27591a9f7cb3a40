// Another program that can write in the output folder may put a symbolic link at an output
// file's hidden name while the file is written: the item's bytes never go where the link points,
// and what was written counts as failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/file_stream.h"
#include "extract/backup_file_header.h"
#include "extract/extract_item.h"
#include "extract/extract_job.h"
#include "extract/payload_archive.h"
#include "tests/extract/fake_job_dialog.h"
#include "tests/support/archive_writer.h"
#include "tests/support/backup_set.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr char kPackage[] = "com.example.app";

// Puts a link to victim in place of every hidden output file below folder; true when there was
// one.
bool SwapHiddenFiles(const fs::path& folder, const fs::path& victim) {
  std::vector<fs::path> hidden;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().filename().string().starts_with(".mbe-")) hidden.push_back(e.path());
  for (const fs::path& name : hidden) {
    fs::remove(name);
    fs::create_symlink(victim, name);
  }
  return !hidden.empty();
}

// An item file whose reads give another program its moment.
class InputWithAHook final : public FFileStream {
 public:
  using FFileStream::FFileStream;
  std::uint64_t Read(void* buffer, std::uint64_t n) override {
    if (beforeRead) beforeRead();
    return FFileStream::Read(buffer, n);
  }
  std::function<void()> beforeRead;
};

class SwappedOutputTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(out());
    WriteFile(victim(), "untouched");
  }
  fs::path out() const { return dir_.path() / "out"; }
  fs::path victim() const { return dir_.path() / "victim"; }
  ExtractJob Job() {
    return ExtractJob{set_.key(), dir_.fpath("out"), dir_.fpath("backup"), kPackage, &dialog_};
  }

  TempDir dir_;
  BackupSet set_{dir_.path() / "backup"};
  FakeJobDialog dialog_;
};

TEST_F(SwappedOutputTest, ASingleFileItemCountsAsFailed) {
  const std::string content(3 << 20, 'x');  // a chunk read after the hidden file is made
  set_.AddFile("item", "/data/user/0/com.example.app/files/a.txt", content);
  InputWithAHook input(dir_.fpath("backup/App/item"), FFileStream::kRead);
  BackupFileHeader header;
  ASSERT_TRUE(ReadBackupFileHeader(input, HeaderChecks::Extractable, header));
  bool swapped = false;
  input.beforeRead = [&] { swapped = SwapHiddenFiles(out(), victim()) || swapped; };
  ExtractJob job = Job();

  const ItemResult result = ExtractItem(job, input, header);

  ASSERT_TRUE(swapped);
  EXPECT_EQ(result.written, 0u);
  EXPECT_EQ(result.failed, 1u);
  EXPECT_EQ(dialog_.log, std::vector<std::u16string>{u"写入文件失败！\r\n"});
  EXPECT_EQ(ReadFile(victim()), "untouched");
}

TEST_F(SwappedOutputTest, AnArchiveEntryCountsAsFailedAndTheNextOneIsWritten) {
  set_.AddArchive("arch",
                  MakeArchive(ArchiveFormat::kTar,
                              {File("data/user/0/com.example.app/big", std::string(5 << 20, 'b')),
                               File("data/user/0/com.example.app/next", "next")}));
  bool swapped = false;
  payload_archive_testing::beforeRead = [&] {
    if (!swapped) swapped = SwapHiddenFiles(out(), victim());
  };
  ExtractJob job = Job();
  testing::internal::CaptureStdout();
  ExtractBackupFiles(job);
  testing::internal::GetCapturedStdout();
  payload_archive_testing::beforeRead = nullptr;

  ASSERT_TRUE(swapped);
  EXPECT_EQ(ReadFile(victim()), "untouched");
  EXPECT_EQ(ReadFile(out() / kPackage / "next"), "next");
  EXPECT_EQ(dialog_.log, (std::vector<std::u16string>{
                             u"正在解压文件：arch\r\n", u"有1个归档文件解压失败！\r\n",
                             u"所有文件解压完成，共解压1个文件。\r\n",
                             u"另有1个文件解压失败，详见上方日志。\r\n"}));
}

}  // namespace
