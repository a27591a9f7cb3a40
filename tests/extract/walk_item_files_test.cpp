#include "extract/walk_item_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/native_path.h"
#include "tests/support/permissions.h"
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

std::string NameOf(const FPath& path) {
  return platform::ToNativePath(path.text.substr(path.text.rfind(u'/') + 1)).value_or("?");
}

// A walk told of what it could not read: every visit and every failure, in walk order.
struct Told {
  std::vector<std::string> events;  // "item <name>", "unreadable <name>", "listing <path>"
  FailureVisit Failed() {
    return [this](const FPath& path, WalkFailure failure) {
      if (failure == WalkFailure::kUnreadableEntry)
        events.push_back("unreadable " + NameOf(path));
      else
        events.push_back("listing " + platform::ToNativePath(path.text).value_or("?"));
      return true;
    };
  }
  void Walk(const FPath& backupDir, const std::function<void(const std::string&)>& onItem = {}) {
    WalkItemFiles(
        backupDir,
        [&](const FPath& itemPath, FFileStream&) {
          events.push_back("item " + NameOf(itemPath));
          if (onItem) onItem(NameOf(itemPath));
          return true;
        },
        Failed());
  }
};

std::vector<std::string> ListingOrder(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  return names;
}

// Entries that plainly hold no item stay silent, also with a failure visit; an entry that
// could hide one is told, and the walk goes on past it.
TEST(WalkItemFilesTest, WhatCouldNotBeReadIsToldAndWhatIsNoFileIsNot) {
  TempDir dir;
  const fs::path app = dir.path() / "set/App";
  WriteFile(app / "readable", "r");
  WriteFile(app / "closed", "c");
  fs::permissions(app / "closed", fs::perms::none);
  WriteFile(dir.path() / "shut/inside", "i");
  fs::permissions(dir.path() / "shut", fs::perms::none);
  fs::create_symlink(dir.path() / "shut/inside", app / "link-into-shut");
  fs::create_symlink(dir.path() / "nowhere", app / "dangling");
  fs::create_symlink(app / "loop", app / "loop");
  fs::create_symlink(app / "readable/x", app / "through-a-file");
  fs::create_directory(app / "folder");
  ASSERT_EQ(mkfifo((app / "fifo").c_str(), 0600), 0);

  Told told;
  bool closedOpened = false;
  testing_support::RunWithoutPermissionOverride([&] {
    closedOpened = FFileStream(dir.fpath("set/App/closed"), FFileStream::kRead).IsOpen();
    told.Walk(dir.fpath("set"));
  });
  fs::permissions(dir.path() / "shut", fs::perms::owner_all);
  if (closedOpened) GTEST_SKIP() << "permission bits cannot be made to bind here";

  std::sort(told.events.begin(), told.events.end());
  EXPECT_EQ(told.events, (std::vector<std::string>{"item readable", "unreadable closed",
                                                   "unreadable link-into-shut"}));
}

// Entries listed but gone by the time they are reached, as when the backup's drive goes away:
// each is told, in listing order, under its name as listed. Needs no privilege.
TEST(WalkItemFilesTest, EntriesThatVanishDuringTheWalkAreTold) {
  TempDir dir;
  for (const char* name : {"a", "b", "c", "d", "e"}) WriteFile(dir.path() / "set/App" / name, name);
  const auto order = ListingOrder(dir.path() / "set/App");
  Told told;
  told.Walk(dir.fpath("set"), [&](const std::string& first) {
    for (const auto& name : order)
      if (name != first) fs::remove(dir.path() / "set/App" / name);
  });
  std::vector<std::string> expected{"item " + order[0]};
  for (std::size_t i = 1; i < order.size(); ++i) expected.push_back("unreadable " + order[i]);
  EXPECT_EQ(told.events, expected);

  // Without a failure visit (the package scan) they are passed over, and the walk goes on.
  for (const auto& name : order) WriteFile(dir.path() / "set/App" / name, name);
  std::vector<std::string> seen;
  WalkItemFiles(dir.fpath("set"), [&](const FPath& itemPath, FFileStream&) {
    seen.push_back(NameOf(itemPath));
    if (seen.size() == 2) fs::remove(dir.path() / "set/App" / order[2]);
    return true;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{order[0], order[1], order[3], order[4]}));
}

TEST(WalkItemFilesTest, AFailureVisitThatSaysStopEndsTheWalk) {
  TempDir dir;
  for (const char* name : {"a", "b", "c"}) WriteFile(dir.path() / "set/App" / name, name);
  const auto order = ListingOrder(dir.path() / "set/App");
  int items = 0;
  int failures = 0;
  WalkItemFiles(
      dir.fpath("set"),
      [&](const FPath&, FFileStream&) {
        ++items;
        for (const auto& name : order) fs::remove(dir.path() / "set/App" / name);
        return true;
      },
      [&](const FPath&, WalkFailure) { return ++failures < 1; });
  EXPECT_EQ(items, 1);
  EXPECT_EQ(failures, 1);
}

// A listing that breaks part-way cannot be caused at will on a local disk: the walk's seam
// fails it after its second entry. An App folder that does not open is a real failure.
TEST(WalkItemFilesTest, AListingThatFailsIsToldOnceAndEndsTheWalk) {
  TempDir dir;
  for (const char* name : {"a", "b", "c", "d"}) WriteFile(dir.path() / "set/App" / name, name);
  const auto order = ListingOrder(dir.path() / "set/App");
  const std::string app = (dir.path() / "set/App").string();
  {
    int advances = 0;
    walk_item_files_testing::afterAdvance = [&](std::error_code& ec) {
      if (++advances == 2) ec = std::make_error_code(std::errc::io_error);
    };
    Told told;
    told.Walk(dir.fpath("set"));
    walk_item_files_testing::afterAdvance = nullptr;
    EXPECT_EQ(told.events,
              (std::vector<std::string>{"item " + order[0], "item " + order[1], "listing " + app}));
  }
  fs::permissions(dir.path() / "set/App", fs::perms::owner_write);
  Told told;
  testing_support::RunWithoutPermissionOverride([&] { told.Walk(dir.fpath("set")); });
  fs::permissions(dir.path() / "set/App", fs::perms::owner_all);
  EXPECT_EQ(told.events, std::vector<std::string>{"listing " + app});
}

}  // namespace
