#include "core/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> HiddenFilesBelow(const fs::path& root) {
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename().string().starts_with(".mbe-")) found.push_back(e.path());
  return found;
}

bool WriteAll(const FOutputFile& file, const std::string& bytes) {
  return ::write(file.Descriptor(), bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

// Files put in place and files dropped, from several threads at once, before the ones still in
// progress: only those are on the record when the process is abandoned, and a record that kept
// a file gone already would be read after it was freed.
TEST(FOutputFileRecord, AbandoningRemovesTheFilesInProgressAndLeavesPlacedOnesAlone) {
  TempDir dir;
  std::map<fs::path, std::string> placed;
  std::vector<std::thread> threads;
  std::vector<std::map<fs::path, std::string>> placedBy(4);
  for (int t = 0; t < 4; ++t) {
    fs::create_directories(dir.path() / std::to_string(t));
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const std::string name = std::to_string(t) + "/" + std::to_string(i);
        FOutputFile file(dir.fpath(name));
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(WriteAll(file, name));
        if (i % 2 == 0) {
          ASSERT_TRUE(file.Commit());
          placedBy[t][dir.path() / name] = name;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& some : placedBy) placed.insert(some.begin(), some.end());

  WriteFile(dir.path() / "old", "before");
  fs::create_directories(dir.path() / "sub");
  FOutputFile overOld(dir.fpath("old"));
  FOutputFile fresh(dir.fpath("sub/fresh"));
  ASSERT_TRUE(overOld.IsOpen() && fresh.IsOpen());
  ASSERT_TRUE(WriteAll(overOld, "after"));
  ASSERT_EQ(HiddenFilesBelow(dir.path()).size(), 2u);

  GTEST_FLAG_SET(death_test_style, "fast");  // the child must share this process's record
  EXPECT_EXIT(FOutputFile::RemoveAllAndExit(7), testing::ExitedWithCode(7), "");

  EXPECT_EQ(HiddenFilesBelow(dir.path()), std::vector<fs::path>{});
  // Exactly the files put in place and the one that stood there before: nothing hidden, nothing
  // dropped, nothing of the files in progress.
  std::map<fs::path, std::string> expected = placed;
  expected[dir.path() / "old"] = "before";
  std::map<fs::path, std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    if (e.is_regular_file()) found[e.path()] = ReadFile(e.path());
  EXPECT_EQ(found, expected);
}

}  // namespace
