// Whatever an archive holds, nothing is written outside the output folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/archive_extractor.h"
#include "tests/support/archive_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;
using Names = std::set<std::string>;

// One hostile entry name and the path below the output folder where its file must end up; a null
// path means the entry is passed over and writes nothing.
struct Row {
  const char* entry;
  const char* lands;  // below the output folder; null: passed over
};

const Row kHostileNames[] = {
    {"/abs.txt", "abs.txt"},
    {"//abs2.txt", "abs2.txt"},
    {"///abs3.txt", "abs3.txt"},
    {"../up1.txt", nullptr},
    {"a/../../up2.txt", nullptr},
    {"..", nullptr},
    {"sub/..", nullptr},
    {"./../up3.txt", nullptr},
    {"a\\..\\..\\up4.txt", nullptr},
    {"..\\up5.txt", nullptr},
    {"C:/drive.txt", "C_/drive.txt"},
    {"D:\\drive2.txt", "D_/drive2.txt"},
    {"E:..\\up6.txt", "E_../up6.txt"},
    {"F:", "F_"},
    {"x/y:z.txt", "x/y_z.txt"},
    {"a..b/c.txt", "a..b/c.txt"},
    {".../d.txt", ".../d.txt"},
    {"./dot.txt", "dot.txt"},
    {".hidden", ".hidden"},
    {"back\\slash.txt", "back/slash.txt"},
};

TEST(ArchiveConfinementTest, HostileNamesStayInsideTheOutputFolder) {
  TempDir dir;
  WriteFile(dir.path() / "outside/f", "GOOD");
  std::vector<ArchiveEntry> entries;
  Names expected;
  for (const Row& row : kHostileNames) {
    // Each file holds its own entry name, so reading a landed file later shows which entry
    // produced it.
    entries.push_back(File(row.entry, row.entry));
    if (!row.lands) continue;
    std::string lands = row.lands;
    // Every folder on the way is expected too, with ListTree's trailing slash: "x/y_z.txt" adds
    // "x/" and "x/y_z.txt".
    for (auto slash = lands.find('/'); slash != std::string::npos;
         slash = lands.find('/', slash + 1))
      expected.insert(lands.substr(0, slash + 1));
    expected.insert(lands);
  }
  // Links are passed over; a file "through" one lands in a real folder of that name.
  for (const char* target : {"../outside", "..", "/"}) {
    // The name is built from the entry count so far, so the three links get different names.
    std::string link = std::string("link") + std::to_string(entries.size());
    entries.push_back(Symlink(link, target));
    entries.push_back(File(link + "/f", "EVIL"));
    expected.insert({link + "/", link + "/f"});
  }
  // A hard link to a file outside, then a plain file of the same name: only the plain file is
  // expected, and "outside/f" must still hold "GOOD".
  entries.push_back(
      {.name = "hard", .type = ArchiveEntry::Type::kHardlink, .target = "../outside/f"});
  entries.push_back(File("hard", "EVIL"));
  expected.insert("hard");
  WriteArchive(dir.path() / "hostile.tar", ArchiveFormat::kTar, entries);

  testing::internal::CaptureStdout();
  auto count = ExtractArchive(dir.fpath("hostile.tar"), dir.fpath("out"), {});
  // Passing an entry over prints nothing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  Names files;
  for (const auto& name : expected)
    if (!name.ends_with('/')) files.insert(name);
  // The count covers files only, never folders.
  EXPECT_EQ(count, files.size());
  EXPECT_EQ(ListTree(dir.path() / "out"), expected);
  for (const Row& row : kHostileNames)
    if (row.lands) {
      EXPECT_EQ(ReadFile(dir.path() / "out" / row.lands), row.entry) << row.entry;
    }
  EXPECT_EQ(ReadFile(dir.path() / "outside/f"), "GOOD");
  // The whole temporary folder must hold nothing beyond the archive, the output tree and the
  // untouched outside file, so no entry escaped.
  Names whole{"hostile.tar", "out/", "outside/", "outside/f"};
  for (const auto& name : expected) whole.insert("out/" + name);
  EXPECT_EQ(ListTree(dir.path()), whole);
}

// The filter may leave any text at all; the join still keeps it below the output folder.
TEST(ArchiveConfinementTest, FilterMadePathsStayInside) {
  using namespace std::string_literals;
  const struct {
    std::u16string path;
    const char* lands;
  } rows[] = {
      {u"/etc/abs", "etc/abs"}, {u"\\\\server\\share", "server/share"},
      {u"ok\0.txt"s, nullptr},  // U+0000 names no file: neither "ok" nor anything else
      {u"dir\0/x"s, nullptr},   {u"a/b/../../..", nullptr},
      {u"a\\..\\..", nullptr},  {u"C:\\..\\up", nullptr},
  };
  TempDir dir;
  std::vector<ArchiveEntry> entries;
  // Entries are named by their row index, which the filter parses back to pick that row's path.
  for (std::size_t i = 0; i < std::size(rows); ++i) entries.push_back(File(std::to_string(i), "x"));
  WriteArchive(dir.path() / "a.zip", ArchiveFormat::kZip, entries);

  testing::internal::CaptureStdout();
  auto count = ExtractArchive(dir.fpath("a.zip"), dir.fpath("out"), [&](FPath& path) {
    path.text = rows[std::stoul(U8(path.text))].path;
    return true;
  });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // Only the first two rows land; the other five yield nothing.
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ListTree(dir.path()),
            (Names{"a.zip", "out/", "out/etc/", "out/etc/abs", "out/server/", "out/server/share"}));
}

}  // namespace
