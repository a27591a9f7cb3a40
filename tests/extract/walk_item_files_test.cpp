#include "extract/walk_item_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "platform/base/native_path.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFile;

// Every visited item: its name as the walk gave it (in the file system's bytes), and the
// content read through its stream.
std::map<std::string, std::string> Walk(const FPath& backupDir, int stopAfter = -1) {
  std::map<std::string, std::string> seen;
  WalkItemFiles(backupDir, [&](const FPath& itemPath, FFileStream& item) {
    const std::u16string& text = itemPath.text;
    std::string content(std::size_t(item.Size()), '\0');
    item.Read(content.data(), content.size());
    seen[platform::ToNativePath(text.substr(text.rfind(u'/') + 1)).value_or("?")] = content;
    return int(seen.size()) != stopAfter;
  });
  return seen;
}

TEST(WalkItemFilesTest, EachRegularFileDirectlyInAppUnderItsNameAsListed) {
  TempDir dir;
  const fs::path app = dir.path() / "10:30 *\\" / "App";
  for (const char* name : {"a:b", "x*y?", "back\\slash", "C:d", "plain", "non-utf8-\xff"})
    WriteFile(app / name, name);
  WriteFile(dir.path() / "elsewhere", "linked");
  fs::create_symlink(dir.path() / "elsewhere", app / "link");
  fs::create_symlink(dir.path() / "nowhere", app / "dangling");
  WriteFile(app / "sub" / "nested", "nested");

  const auto seen = Walk(dir.fpath("10:30 *\\"));
  EXPECT_EQ(seen, (std::map<std::string, std::string>{{"C:d", "C:d"},
                                                      {"a:b", "a:b"},
                                                      {"back\\slash", "back\\slash"},
                                                      {"link", "linked"},
                                                      {"non-utf8-\xff", "non-utf8-\xff"},
                                                      {"plain", "plain"},
                                                      {"x*y?", "x*y?"}}));
}

TEST(WalkItemFilesTest, EndsWhenTheVisitSaysSoAndWithoutAnAppFolder) {
  TempDir dir;
  for (const char* name : {"one", "two", "three"}) WriteFile(dir.path() / "set/App" / name, name);
  EXPECT_EQ(Walk(dir.fpath("set"), 1).size(), 1u);
  EXPECT_EQ(Walk(dir.fpath("set")).size(), 3u);
  EXPECT_TRUE(Walk(dir.fpath("missing")).empty());
}

}  // namespace
