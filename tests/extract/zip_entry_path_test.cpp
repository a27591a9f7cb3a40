/*
 * Checks MapZipEntryPath, which rewrites a normalized zip entry path in place, returns true for
 * every row here, and prints a line for entry paths it does not recognize. Each row gives the
 * entry, the expected text and the exact expected output, where empty means nothing is printed. A
 * second test repeats the silent rows from eight threads at once and counts mismatches per thread.
 */
#include "extract/zip_entry_path.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::U16;
using testing_support::U8;

// printed is compared byte for byte, including the trailing space and newline of each message.
struct Row {
  const char* entry;
  const char* mapped;
  const char* printed;
};

// For example, "storage/emulated/999/DCIM/b.jpg" loses the user number and gives
// "storage/DCIM/b.jpg". An unknown storage child such as sdcard1 has storage/ stripped and is
// printed. "data/user/0" without its slash matches no prefix and is printed as unknown.
const Row kRows[] = {
    {"data/user/0/files/a.db", "files/a.db", ""},
    {"data/user/999/files/a.db", "clone/files/a.db", ""},
    {"storage/emulated/0/DCIM/b.jpg", "storage/DCIM/b.jpg", ""},
    {"storage/emulated/999/DCIM/b.jpg", "storage/DCIM/b.jpg", ""},
    {"storage/ace-999/Music/c.mp3", "storage/Music/c.mp3", ""},
    {"storage/999/Music/c.mp3", "storage/Music/c.mp3", ""},
    {"storage/sdcard1/d.txt", "sdcard1/d.txt", "quor unknow zip storage path:sdcard1/d.txt \n"},
    {"files/e.txt", "files/e.txt", "quor unknow zip path:files/e.txt \n"},
    {"Data/user/0/f.txt", "Data/user/0/f.txt", "quor unknow zip path:Data/user/0/f.txt \n"},
    {"data/user/0/storage/emulated/0/g.txt", "storage/emulated/0/g.txt", ""},
    {"storage/emulated/0/999/h.txt", "storage/999/h.txt", ""},
    {"data/user/999//i.txt", "clone/i.txt", ""},
    {"data/user/0//j.txt", "/j.txt", ""},
    {"/data/user/0/k.txt", "/data/user/0/k.txt", "quor unknow zip path:/data/user/0/k.txt \n"},
    {"storage/files/a", "files/a", "quor unknow zip storage path:files/a \n"},
    {"storage/emulated/1/x", "emulated/1/x", "quor unknow zip storage path:emulated/1/x \n"},
    {"存储/文件.txt", "存储/文件.txt", "quor unknow zip path:存储/文件.txt \n"},
    // Paths equal to a prefix.
    {"data/user/0/", "", ""},
    {"data/user/999/", "clone", ""},
    {"storage/emulated/0/", "storage", ""},
    {"storage/999/", "storage", ""},
    {"storage/", "", "quor unknow zip storage path: \n"},
    {"data/user/0", "data/user/0", "quor unknow zip path:data/user/0 \n"},
};

TEST(MapZipEntryPathTest, PlacesEntriesAndReportsUnknownPaths) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.entry);
    FPath path = FPath::Normalized(U16(row.entry));
    // The capture spans only the mapping call, so any output is the call's own.
    testing::internal::CaptureStdout();
    bool taken = MapZipEntryPath(path);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(taken);
    EXPECT_EQ(U8(path.text), row.mapped);
    EXPECT_EQ(printed, row.printed);
  }
}

TEST(MapZipEntryPathTest, SafeFromSeveralThreadsAtOnce) {
  // Mapped-path rows only, so that nothing is printed while threads race.
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so the counters need no lock.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&wrong, t] {
      for (int round = 0; round < 200; ++round) {
        for (const Row& row : kRows) {
          // Rows that print are skipped because stdout capture is shared by all threads.
          if (*row.printed) continue;
          FPath path = FPath::Normalized(U16(row.entry));
          if (!MapZipEntryPath(path) || U8(path.text) != row.mapped) ++wrong[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Comparing the whole vector shows which thread saw a wrong mapping.
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

}  // namespace
