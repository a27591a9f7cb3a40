// Hard links: the tool never makes one. Every name of a hard-link group gets the file's data as
// a copy of its own, a copy keeps the file's holes, and a link to what is left out is left out.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/archive_extractor.h"
#include "tests/support/archive_writer.h"
#include "tests/support/permissions.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;
using Type = ArchiveEntry::Type;
using Names = std::set<std::string>;

ArchiveEntry Link(std::string name, std::string target) {
  return {.name = std::move(name), .type = Type::kHardlink, .target = std::move(target)};
}

// Bytes whose every offset tells where it is: a piece out of place shows.
std::string Counting(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = char(i % 251 + 1);
  return bytes;
}

struct Outcome {
  std::uint64_t count;
  FArchiveReport report;
};

Outcome Extract(const TempDir& dir, const std::string& archive, FEntryPathFilter filter = {}) {
  WriteFile(dir.path() / "archive", archive);
  Outcome run{};
  testing::internal::CaptureStdout();
  run.count =
      ExtractArchive(dir.fpath("archive"), dir.fpath("out"), std::move(filter), &run.report);
  testing::internal::GetCapturedStdout();
  return run;
}

struct stat StatOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("no file " + path.string());
  return st;
}

// The names of one file and its data.
struct Group {
  std::vector<std::string> names;
  std::string data;
};

// A newc cpio as GNU cpio and bsdtar write one: every name of a group is an entry of its own
// with the file's inode, and only the group's last entry carries the data.
std::string NewcCpio(const std::vector<Group>& groups) {
  std::string out;
  std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(),
                                                            archive_write_free);
  std::unique_ptr<archive_entry_linkresolver, decltype(&archive_entry_linkresolver_free)> resolver(
      archive_entry_linkresolver_new(), archive_entry_linkresolver_free);
  archive_entry_linkresolver_set_strategy(resolver.get(), ARCHIVE_FORMAT_CPIO_SVR4_NOCRC);
  auto check = [&](int status) {
    if (status < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(a.get()));
  };
  check(archive_write_set_format_cpio_newc(a.get()));
  check(archive_write_open(
      a.get(), &out, nullptr,
      [](archive*, void* sink, const void* buffer, size_t length) {
        static_cast<std::string*>(sink)->append(static_cast<const char*>(buffer), length);
        return la_ssize_t(length);
      },
      nullptr));
  // The resolver keeps an entry it holds back and hands over the ones it gives.
  auto write = [&](archive_entry* e) {
    if (!e) return;
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> owned(e, archive_entry_free);
    check(archive_write_header(a.get(), e));
    const std::string& data = groups[std::size_t(archive_entry_ino64(e) - 1)].data;
    if (archive_entry_size(e) > 0 && archive_write_data(a.get(), data.data(), data.size()) < 0)
      check(ARCHIVE_FATAL);
  };
  for (std::size_t i = 0; i < groups.size(); ++i) {
    for (const std::string& name : groups[i].names) {
      archive_entry* e = archive_entry_new();
      archive_entry_copy_pathname(e, name.c_str());
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      archive_entry_set_dev(e, 1);
      archive_entry_set_ino64(e, la_int64_t(i + 1));
      archive_entry_set_nlink(e, unsigned(groups[i].names.size()));
      archive_entry_set_size(e, la_int64_t(groups[i].data.size()));
      archive_entry* spare = nullptr;
      archive_entry_linkify(resolver.get(), &e, &spare);
      write(e);
      write(spare);
    }
  }
  for (;;) {
    archive_entry* e = nullptr;
    archive_entry* spare = nullptr;
    archive_entry_linkify(resolver.get(), &e, &spare);
    if (!e) break;
    write(e);
    write(spare);
  }
  check(archive_write_close(a.get()));
  return out;
}

// A pax archive written block by block, each entry behind an extended header: pax lets a hard
// link carry data, which libarchive's writer drops.
struct PaxEntry {
  std::string name, link, data;  // no link: a regular file
};

std::string PaxTar(const std::vector<PaxEntry>& entries) {
  auto header = [](const std::string& name, char type, const std::string& link, std::size_t size) {
    std::string block(512, '\0');
    auto put = [&](std::size_t at, const std::string& text) {
      block.replace(at, text.size(), text);
    };
    auto octal = [&](std::size_t at, std::size_t width, unsigned long long value) {
      char text[24];
      std::snprintf(text, sizeof text, "%0*llo", int(width - 1), value);
      put(at, text);
    };
    put(0, name.substr(0, 99));
    octal(100, 8, 0644);
    octal(108, 8, 0);
    octal(116, 8, 0);
    octal(124, 12, size);
    octal(136, 12, 0);
    block[156] = type;
    put(157, link.substr(0, 99));
    put(257, std::string("ustar\0"
                         "00",
                         8));
    put(148, "        ");
    unsigned sum = 0;
    for (unsigned char c : block) sum += c;
    octal(148, 7, sum);
    return block;
  };
  auto padded = [](std::string data) { return data.append((512 - data.size() % 512) % 512, '\0'); };
  std::string out;
  for (const PaxEntry& e : entries) {
    const std::string record = " path=" + e.name + "\n";
    std::size_t length = record.size() + 1;
    while (std::to_string(length).size() + record.size() != length) ++length;
    out += header("PaxHeader/" + e.name, 'x', "", length) + padded(std::to_string(length) + record);
    out += header(e.name, e.link.empty() ? '0' : '1', e.link, e.data.size()) + padded(e.data);
  }
  return out + std::string(1024, '\0');
}

// Every file below root with its content.
std::map<std::string, std::string> Files(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file())
      files[std::filesystem::relative(e.path(), root).string()] = ReadFile(e.path());
  return files;
}

// As real links would leave a group: data that comes with any of its names ends in every name,
// however the links chain, and a target is found however its name is spelled. The files are
// those bsdtar gives.
TEST(ArchiveHardLinkTest, AGroupEndsAsRealLinksWouldLeaveIt) {
  using Content = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    std::vector<PaxEntry> entries;
    Content files;
    std::uint64_t count, failed;
  } cases[] = {
      {"a chain",
       {{"A", "", ""}, {"B", "A", ""}, {"C", "B", "ccc"}},
       {{"A", "ccc"}, {"B", "ccc"}, {"C", "ccc"}},
       3,
       0},
      {"a re-link",
       {{"A", "", "aaa"}, {"B", "A", ""}, {"C", "A", "ccc"}},
       {{"A", "ccc"}, {"B", "ccc"}, {"C", "ccc"}},
       3,
       0},
      {"a link after the data",
       {{"A", "", "aaa"}, {"B", "A", ""}, {"C", "B", ""}, {"D", "C", "ddd"}, {"E", "A", ""}},
       {{"A", "ddd"}, {"B", "ddd"}, {"C", "ddd"}, {"D", "ddd"}, {"E", "ddd"}},
       5,
       0},
      {"a target spelled otherwise",
       {{"d/y", "", "yy"},
        {"h1", "d/./y", ""},
        {"h2", "d//y", ""},
        {"h3", "./d//./y", ""},
        {"h4", "d/../d/y", ""}},
       {{"d/y", "yy"}, {"h1", "yy"}, {"h2", "yy"}, {"h3", "yy"}},
       4,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Outcome run = Extract(dir, PaxTar(c.entries));
    EXPECT_EQ(Files(dir.path() / "out"), c.files);
    EXPECT_EQ(run.count, c.count);
    EXPECT_EQ(run.report.failedEntries, c.failed);
    EXPECT_TRUE(run.report.complete);
  }
}

// As newc cpio gives it, the data comes with the last name: the first names, written empty at
// first, get it too, and each name counts once.
TEST(ArchiveHardLinkTest, EveryNameOfANewcGroupGetsItsData) {
  TempDir dir;
  const std::string big = Counting(3 << 20);
  const std::string cpio = NewcCpio({{{"a", "b", "c"}, "HELLO"},
                                     {{"plain"}, "alone"},
                                     {{"d/x", "e/y"}, big},
                                     {{"empty1", "empty2"}, ""}});

  Outcome run = Extract(dir, cpio);

  EXPECT_EQ(run.count, 8u);
  EXPECT_EQ(run.report.failedEntries, 0u);
  EXPECT_TRUE(run.report.complete);
  const auto out = dir.path() / "out";
  EXPECT_EQ(ListTree(out),
            (Names{"a", "b", "c", "plain", "d/", "d/x", "e/", "e/y", "empty1", "empty2"}));
  for (const char* name : {"a", "b", "c"}) EXPECT_EQ(ReadFile(out / name), "HELLO") << name;
  EXPECT_TRUE(ReadFile(out / "d/x") == big);
  EXPECT_TRUE(ReadFile(out / "e/y") == big);
  EXPECT_EQ(ReadFile(out / "empty1"), "");
  EXPECT_EQ(ReadFile(out / "empty2"), "");
  EXPECT_NE(StatOf(out / "a").st_ino, StatOf(out / "c").st_ino) << "copies, never links";
}

// A great many long names linked to a file written empty: past a bound their texts are not
// kept, and when the group's data comes those names count as failed, not as written.
TEST(ArchiveHardLinkTest, NamesPastWhatIsKeptCountAsFailedWhenTheDataComes) {
  TempDir dir;
  std::string folder;
  for (char c = 'a'; c < 'a' + 15; ++c) folder += std::string(250, c) + "/";
  Group group{{"first"}, "HELLO"};
  for (int i = 0; i < 2400; ++i) group.names.push_back(folder + std::to_string(i));

  Outcome run = Extract(dir, NewcCpio({group}));

  std::uint64_t withData = 0, empty = 0;
  for (const std::string& name : group.names) {
    const std::string content = ReadFile(dir.path() / "out" / name);
    (content == "HELLO" ? withData : empty) += 1;
    EXPECT_TRUE(content == "HELLO" || content.empty()) << name;
  }
  EXPECT_GT(empty, 0u) << "the bound was not reached";
  EXPECT_GT(withData, 2u);
  EXPECT_EQ(run.count, withData);
  EXPECT_EQ(run.report.failedEntries, empty);
}

// cpio gives each name its group's link count: a complete group gives its names back, so groups
// that never get data keep no later group from its own.
TEST(ArchiveHardLinkTest, CompleteGroupsKeepNoLaterGroupFromItsData) {
  TempDir dir;
  std::string folder;
  for (char c = 'a'; c < 'a' + 15; ++c) folder += std::string(250, c) + "/";
  std::vector<Group> groups;
  for (int i = 0; i < 2400; ++i)  // their second names alone are past what is kept
    groups.push_back({{folder + std::to_string(i) + "x", folder + std::to_string(i) + "y"}, ""});
  groups.push_back({{folder + "a", folder + "b", folder + "c"}, "HELLO"});

  Outcome run = Extract(dir, NewcCpio(groups));

  EXPECT_EQ(run.count, 4803u);
  EXPECT_EQ(run.report.failedEntries, 0u);
  for (const char* name : {"a", "b", "c"})
    EXPECT_EQ(ReadFile(dir.path() / "out" / (folder + name)), "HELLO") << name;
}

// A first name that cannot take the group's data: it stays as it was written, empty, and now
// counts as failed instead of written.
TEST(ArchiveHardLinkTest, ANameThatCannotTakeTheGroupsDataCountsAsFailed) {
  TempDir dir;
  const std::string cpio = NewcCpio({{{"locked/a", "b", "c"}, "HELLO"}});
  Outcome run;
  RunWithoutPermissionOverride([&] {
    run = Extract(dir, cpio, [&](FPath& path) {
      if (path.text == u"c")
        std::filesystem::permissions(
            dir.path() / "out/locked",
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      return true;
    });
  });
  std::filesystem::permissions(dir.path() / "out/locked", std::filesystem::perms::owner_all);

  EXPECT_EQ(run.count, 2u);
  EXPECT_EQ(run.report.failedEntries, 1u);
  EXPECT_EQ(ReadFile(dir.path() / "out/locked/a"), "");
  EXPECT_EQ(ReadFile(dir.path() / "out/b"), "HELLO");
  EXPECT_EQ(ReadFile(dir.path() / "out/c"), "HELLO");
}

// A hard link's copy of a sparse file takes no more disk than the file itself.
TEST(ArchiveHardLinkTest, ACopyKeepsTheHolesOfItsTarget) {
  TempDir dir;
  const std::int64_t size = 64 << 20;
  std::string content(std::size_t(size), '\0');
  const std::vector<std::pair<std::int64_t, std::int64_t>> regions = {{1 << 20, 8192},
                                                                      {40 << 20, 100000}};
  for (auto [offset, length] : regions)
    content.replace(std::size_t(offset), std::size_t(length), Counting(std::size_t(length)));
  const std::string tar = MakeArchive(
      ArchiveFormat::kTar, {{.name = "s", .data = content, .sparse = regions}, Link("h", "s")});
  content.clear();

  Outcome run = Extract(dir, tar);

  EXPECT_EQ(run.count, 2u);
  EXPECT_EQ(run.report.failedEntries, 0u);
  const struct stat file = StatOf(dir.path() / "out/s");
  const struct stat copy = StatOf(dir.path() / "out/h");
  if (file.st_blocks * 512 >= size) GTEST_SKIP() << "this file system keeps no holes";
  EXPECT_EQ(copy.st_size, size);
  EXPECT_LE(copy.st_blocks, file.st_blocks);
  EXPECT_TRUE(ReadFile(dir.path() / "out/h") == ReadFile(dir.path() / "out/s"));
}

// What a hard link names decides what becomes of it: a link to what is left out by its type is
// left out too, one to a file that was not written is not written either.
TEST(ArchiveHardLinkTest, ALinkGoesAsItsTargetWent) {
  struct Case {
    const char* what;
    std::vector<ArchiveEntry> entries;
    std::uint64_t count, failed;
    Names tree;
  } cases[] = {
      {"a symbolic link", {File("a", "x"), Symlink("s", "a"), Link("h", "s")}, 1, 0, {"a"}},
      {"a folder", {Dir("d"), File("d/f", "x"), Link("h", "d")}, 1, 0, {"d/", "d/f"}},
      {"a FIFO", {{.name = "p", .type = Type::kFifo}, Link("h", "p")}, 0, 0, {}},
      {"a file that could not be written",
       {File("blocker", "x"), File("blocker/f", "y"), Link("h", "blocker/f")},
       1,
       2,
       {"blocker"}},
      {"a name never given", {File("a", "x"), Link("h", "nowhere")}, 1, 1, {"a"}},
      {"a file, through another link",
       {File("a", "x"), Link("h", "a"), Link("i", "h")},
       3,
       0,
       {"a", "h", "i"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Outcome run = Extract(dir, MakeArchive(ArchiveFormat::kTar, c.entries));
    EXPECT_EQ(run.count, c.count);
    EXPECT_EQ(run.report.failedEntries, c.failed);
    EXPECT_TRUE(run.report.complete);
    EXPECT_EQ(ListTree(dir.path() / "out"), c.tree);
  }
}

// A link copies only the very file this walk wrote: one put in its place since by someone else
// is not copied, whatever its name.
TEST(ArchiveHardLinkTest, ATargetReplacedSinceItWasWrittenIsNotCopied) {
  TempDir dir;
  const std::string tar = MakeArchive(ArchiveFormat::kTar, {File("a", "ours"), Link("h", "a")});
  Outcome run = Extract(dir, tar, [&](FPath& path) {
    if (path.text == u"h") {
      WriteFile(dir.path() / "other", "someone else's");
      std::filesystem::rename(dir.path() / "other", dir.path() / "out/a");
    }
    return true;
  });

  EXPECT_EQ(run.count, 1u);
  EXPECT_EQ(run.report.failedEntries, 1u);
  EXPECT_EQ(ListTree(dir.path() / "out"), (Names{"a"}));
}

}  // namespace
