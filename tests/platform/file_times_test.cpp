/*
 * Checks that platform::SetFileTime turns Windows FILETIME values (100 ns intervals since 1601)
 * into the access and modification times of an open descriptor, reading them back with lstat. At
 * builds each FILETIME from Unix seconds and Stat reads the result. One test covers ordinary,
 * large, pre-1970 and sub-second values; the other shows that a null time pointer leaves that time
 * as it was.
 */
#include "platform/base/file_times.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// 100 ns intervals since 1601 for whole seconds since 1970.
platform::FILETIME At(std::int64_t seconds, std::int64_t extraIntervals = 0) {
  // 11644473600 is the seconds from 1601 to 1970, so At(0) gives 116444736000000000 intervals; a
  // negative seconds value still stays positive here.
  auto v = std::uint64_t((seconds + 11644473600) * 10000000 + extraIntervals);
  // The low 32 bits come first, then the high 32 bits.
  return {std::uint32_t(v), std::uint32_t(v >> 32)};
}

struct stat Stat(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(lstat(p.c_str(), &st), 0);
  return st;
}

TEST(FileTimesTest, SetsAccessAndWriteTimesExactly) {
  TempDir dir;
  auto file = dir.path() / "文件";
  WriteFile(file, "x");
  const struct {
    std::int64_t access, write, extra;
  } rows[] = {
      {1000000000, 1200000000, 0},
      {std::int64_t{1} << 31, (std::int64_t{1} << 33) + 7, 0},
      {-86400, 0, 0},                     // before 1970
      {1500000000, 1500000001, 1234567},  // sub-second part: 123456700 ns
  };
  for (const auto& row : rows) {
    platform::HANDLE h = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(h, 0);
    auto creation = At(1);
    auto access = At(row.access, row.extra);
    auto write = At(row.write, row.extra);
    EXPECT_TRUE(platform::SetFileTime(h, &creation, &access, &write));
    ::close(h);
    auto st = Stat(file);
    EXPECT_EQ(st.st_atim.tv_sec, row.access);
    EXPECT_EQ(st.st_mtim.tv_sec, row.write);
    // Only the modification time's nanoseconds are checked; rows with no extra intervals expect
    // exactly 0.
    EXPECT_EQ(st.st_mtim.tv_nsec, row.extra * 100);
  }
}

TEST(FileTimesTest, NullTimeIsLeftAlone) {
  TempDir dir;
  auto file = dir.path() / "f";
  WriteFile(file, "x");
  platform::HANDLE h = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  auto first = At(1000000000);
  ASSERT_TRUE(platform::SetFileTime(h, nullptr, &first, &first));
  auto later = At(1100000000);
  ASSERT_TRUE(platform::SetFileTime(h, nullptr, nullptr, &later));
  ::close(h);
  EXPECT_EQ(Stat(file).st_atim.tv_sec, 1000000000);
  EXPECT_EQ(Stat(file).st_mtim.tv_sec, 1100000000);
}

}  // namespace
