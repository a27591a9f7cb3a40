/*
 * Tests FPath, a path held as UTF-16 text, and its free helpers. First come the text rules, with
 * no file system involved. Normalized rewrites backslashes and characters that may not appear in a
 * name, Verbatim keeps text exactly as given, and the other rules append, join, strip, find
 * parents, detect ".." and convert encodings. The FPathFileSystemTest cases then run Exists,
 * MakeDirs, MakeParentDirs and ListDir inside a fresh TempDir. They check that verbatim text
 * reaches the file system unchanged and that failures come back as false or an empty listing
 * rather than exceptions.
 */
#include "core/fpath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/base/native_path.h"
#include "tests/support/permissions.h"
#include "tests/support/temp_dir.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::U16;
using testing_support::U8;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

// An input text and the text a rule must produce from it.
struct TextCase {
  std::u16string given;
  std::u16string expected;
};

// Normalized turns backslashes into slashes and replaces * ? " < > | CR and LF with "_", while a
// tab is kept. A colon survives only as the second character: "a:b:c" becomes "a:b_c" and ":a"
// becomes "_a". Doubled slashes, "." and ".." components and a lone surrogate are left as they
// are.
TEST(FPathTest, NormalizesTheBackupsText) {
  const std::vector<TextCase> cases = {
      {u"C:\\Users\\a\\b.txt", u"C:/Users/a/b.txt"},
      {u"C:", u"C:"},
      {u"::", u"::"},
      {u"\\:x", u"\\:x"},
      {u"a:b:c", u"a:b_c"},
      {u":a", u"_a"},
      {u"ab:c", u"ab_c"},
      {u"a*b?c\"d<e>f", u"a_b_c_d_e_f"},
      {u"x|y", u"x_y"},
      {u"a\r\nb", u"a__b"},
      {u"a\tb", u"a\tb"},
      {u"//server\\share//x/", u"//server/share//x/"},
      {u"\\\\?\\C:\\x", u"//_/C_/x"},
      {u"a/./../b", u"a/./../b"},
      {u"\u4e2d\xd800/x", u"\u4e2d\xd800/x"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.given));
    EXPECT_EQ(FPath::Normalized(c.given).text, c.expected);
    FPath again = FPath::Verbatim(c.expected);
    EXPECT_EQ(again.Normalize().text, c.expected) << "normalizing twice changes nothing";
  }
}

// Verbatim keeps every character, including colons, reserved characters, backslashes and line
// breaks that Normalized would rewrite.
TEST(FPathTest, TakesAPersonsTextAsItStands) {
  for (const char16_t* given : {u"/media/备份 10:30", u"/out/2024:01", u"a*b?c\"d<e>f|g",
                                u"/x\\y\\", u"C:\\out", u"a\r\nb", u""}) {
    SCOPED_TRACE(U8(given));
    EXPECT_EQ(FPath::Verbatim(given).text, given);
  }
}

// Copy construction, move construction and self-assignment keep raw text as stored, even text that
// Normalized would change.
TEST(FPathTest, CopiesAndAppendsWithoutNormalizingAgain) {
  FPath raw;
  raw.text = u"a:b*c";
  FPath copy(raw);
  EXPECT_EQ(copy.text, u"a:b*c");
  FPath moved(std::move(copy));
  EXPECT_EQ(moved.text, u"a:b*c");
  FPath& self = moved;
  moved = self;
  EXPECT_EQ(moved.text, u"a:b*c");
}

// Append leaves exactly one separator between the parts. An existing trailing slash run on self is
// reused as it stands, leading slashes of other are dropped, and an empty other changes nothing.
// An other made only of slashes still adds one slash to a non-empty self. An empty self gains no
// leading slash, and "D:/x" is appended as ordinary text.
TEST(FPathTest, Appends) {
  struct Case {
    std::u16string self, other, expected;
  };
  const std::vector<Case> cases = {
      {u"C:/out", u"data/x", u"C:/out/data/x"},
      {u"C:/out/", u"data/x", u"C:/out/data/x"},
      {u"C:/out//", u"x", u"C:/out//x"},
      {u"C:/out", u"///data", u"C:/out/data"},
      {u"C:/out", u"", u"C:/out"},
      {u"C:/out", u"///", u"C:/out/"},
      {u"", u"/data/x", u"data/x"},
      {u"", u"///", u""},
      {u"/", u"x", u"/x"},
      {u"C:/out", u"D:/x", u"C:/out/D:/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.self) + " + " + U8(c.other));
    FPath p = FPath::Verbatim(c.self);
    // Append returns *this, so calls can be chained.
    EXPECT_EQ(&p.Append(FPath::Verbatim(c.other)), &p);
    EXPECT_EQ(p.text, c.expected);
  }
}

// The two-argument constructor appends a narrow name to the base like Append, without rewriting
// the base. A null or empty name leaves the base unchanged.
TEST(FPathTest, JoinsBaseAndName) {
  EXPECT_EQ(FPath(FPath::Verbatim(u"C:/bk/set1"), "App").text, u"C:/bk/set1/App");
  EXPECT_EQ(FPath(FPath::Verbatim(u"C:/bk/"), "App").text, u"C:/bk/App");
  EXPECT_EQ(FPath(FPath(), "App").text, u"App");
  EXPECT_EQ(FPath(FPath::Verbatim(u"C:/bk"), nullptr).text, u"C:/bk");
  EXPECT_EQ(FPath(FPath::Verbatim(u"C:/bk"), "").text, u"C:/bk");
  EXPECT_EQ(FPath(FPath::Verbatim(u"/bk/10:30\\"), "App").text, u"/bk/10:30\\/App")
      << "the base as it stands";
}

// StripPrefix removes prefix only on a case-sensitive match of its whole text, trailing slash
// included, and returns whether it did. An empty prefix matches and leaves the text as it is.
TEST(FPathTest, StripsPrefixes) {
  struct Case {
    std::u16string text, prefix;
    bool stripped;
    std::u16string after;
  };
  const std::vector<Case> cases = {
      {u"data/user/0/x", u"data/user/0/", true, u"x"},
      {u"Data/user/0/x", u"data/user/0/", false, u"Data/user/0/x"},
      {u"data/user/0/", u"data/user/0/", true, u""},
      {u"data/user/0", u"data/user/0/", false, u"data/user/0"},
      {u"anything", u"", true, u"anything"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.text));
    FPath p = FPath::Normalized(c.text);
    EXPECT_EQ(p.StripPrefix(FPath::Normalized(c.prefix)), c.stripped);
    EXPECT_EQ(p.text, c.after);
  }
}

// ParentText drops a trailing slash, then the last component and the slashes before it, but keeps
// a root: "C:/", the drive-relative "C:", "//server/share", "//server/" and "/". A backslash is
// not a separator, so "a\\b" has no parent and "/out\\/x" gives "/out\\". A "D:" component in
// mid-path is an ordinary name.
TEST(FPathTest, ParentFollowsThePathGrammar) {
  const std::vector<TextCase> cases = {
      {u"C:/out/a/b.txt", u"C:/out/a"},
      {u"C:/out/a//b.txt", u"C:/out/a"},
      {u"C:/out/a/", u"C:/out/a"},
      {u"C:/b.txt", u"C:/"},
      {u"C:b.txt", u"C:"},
      {u"C:/", u"C:/"},
      {u"//server/share/x", u"//server/share"},
      {u"//server/x", u"//server/"},
      {u"/x", u"/"},
      {u"a/b", u"a"},
      {u"a\\b", u""},
      {u"/out\\/x", u"/out\\"},
      {u"b.txt", u""},
      {u"C:/out/D:/x", u"C:/out/D:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.given));
    EXPECT_EQ(ParentText(c.given), c.expected);
  }
}

// A ".." counts only as a whole slash-separated component, at the start, middle or end. ".."
// inside a longer name, or between backslashes, does not count.
TEST(FPathTest, FindsDotDotComponents) {
  for (const char16_t* climbs : {u"..", u"../b", u"a/..", u"a/../b", u"/..", u"a//../", u"./.."})
    EXPECT_TRUE(HasDotDotComponent(climbs)) << U8(climbs);
  for (const char16_t* stays : {u"", u".", u"a..b/c", u".../c", u"a/..b", u"b../", u"a\\..\\b"})
    EXPECT_FALSE(HasDotDotComponent(stays)) << U8(stays);
}

// JoinInside places a relative path under the folder, turning absolute and drive-prefixed parts
// into plain names: "C:/x" under "out" gives "out/C_/x". It returns an empty path when any ".."
// component appears, even in raw text that uses backslashes. An empty relative path gives the
// folder itself.
TEST(FPathTest, JoinsInsideAFolderOrNotAtAll) {
  FPath raw;  // as a filter may leave it: not normalized
  raw.text = u"\\:x\\..\\..\\up";
  const std::vector<std::pair<FPath, std::u16string>> cases = {
      {FPath::Normalized(u"a/b"), u"out/a/b"},
      {FPath::Normalized(u"/abs/x"), u"out/abs/x"},
      {FPath::Normalized(u"C:/x"), u"out/C_/x"},
      {FPath::Normalized(u"a:b/c"), u"out/a_b/c"},
      {FPath::Normalized(u"a/../../x"), u""},
      {FPath::Normalized(u"..\\x"), u""},
      {raw, u""},
      {FPath(), u"out"},
  };
  for (const auto& [relative, expected] : cases) {
    SCOPED_TRACE(U8(relative.text));
    EXPECT_EQ(JoinInside(FPath::Verbatim(u"out"), relative).text, expected);
  }
}

// FromUtf8 converts exactly count bytes, neither stopping at a NUL nor reading past count. It then
// normalizes the result and replaces an invalid byte with U+FFFD. A null pointer or a count of 0
// gives an empty path.
TEST(FPathTest, ConvertsFromUtf8) {
  EXPECT_EQ(FPath::FromUtf8(nullptr, 5).text, u"");
  EXPECT_EQ(FPath::FromUtf8("abc", 0).text, u"");
  EXPECT_EQ(FPath::FromUtf8("data\\x:y", 8).text, u"data/x_y");
  EXPECT_EQ(FPath::FromUtf8("\xe4\xb8\xad\xff"
                            "a",
                            5)
                .text,
            u"\u4e2d\ufffda");
  EXPECT_EQ(FPath::FromUtf8("ab", 1).text, u"a") << "the count bounds the text";
  EXPECT_EQ(FPath::FromUtf8("a\0b", 3).text, std::u16string(u"a\0b", 3));
}

// FromAnsi converts from the file-system code page and normalizes. An invalid sequence throws
// std::system_error instead of being replaced, and so does an invalid name passed to the
// two-argument constructor. ToAnsi converts back and writes an unpaired surrogate as U+FFFD.
TEST(FPathTest, ConvertsFromAndToTheFileSystemCodePage) {
  EXPECT_EQ(FPath::FromAnsi(nullptr).text, u"");
  EXPECT_EQ(FPath::FromAnsi("").text, u"");
  EXPECT_EQ(FPath::FromAnsi("App").text, u"App");
  EXPECT_EQ(FPath::FromAnsi("a\\b\xe4\xb8\xad").text, u"a/b\u4e2d");
  EXPECT_THROW(FPath::FromAnsi("bad\xff"), std::system_error);
  EXPECT_THROW(FPath(FPath::Verbatim(u"x"), "bad\xc0"), std::system_error);

  EXPECT_EQ(FPath().ToAnsi(), "");
  EXPECT_EQ(FPath::Verbatim(u"C:/\u4e2d").ToAnsi(), "C:/\xe4\xb8\xad");
  FPath lone;
  lone.text = u"a\xdc00";
  EXPECT_EQ(lone.ToAnsi(), "a\xef\xbf\xbd");
}

class FPathFileSystemTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Returns the FPath of relative inside the fixture's folder.
  FPath At(std::string_view relative) const { return dir.fpath(relative); }
};

// Exists follows symbolic links, so a dangling link counts as absent. An empty path and a path
// with an embedded NUL are also reported absent.
TEST_F(FPathFileSystemTest, Exists) {
  WriteFile(dir.path() / "file", "x");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  EXPECT_TRUE(At("file").Exists());
  EXPECT_TRUE(dir.fpath().Exists());
  EXPECT_FALSE(At("missing").Exists());
  EXPECT_FALSE(At("dangling").Exists());
  EXPECT_FALSE(FPath().Exists());
  FPath withNul = dir.fpath();
  withNul.text += std::u16string(u"/file\0x", 7);
  EXPECT_FALSE(withNul.Exists());
}

// MakeDirs creates every missing level, succeeds on an existing folder and accepts trailing
// slashes. It fails when the path, or a level above it, is a file, and it also fails on an empty
// path. On an embedded NUL it fails too, and the check on "n" shows nothing was created from the
// text before the NUL.
TEST_F(FPathFileSystemTest, MakesFolders) {
  EXPECT_TRUE(dir.fpath().MakeDirs()) << "an existing folder";
  EXPECT_TRUE(At("a/b/c").MakeDirs());
  EXPECT_TRUE(fs::is_directory(dir.path() / "a/b/c"));
  EXPECT_TRUE(At("t/").MakeDirs()) << "a trailing slash names the same folder";
  EXPECT_TRUE(fs::is_directory(dir.path() / "t"));
  EXPECT_TRUE(At("u//").MakeDirs());
  WriteFile(dir.path() / "file", "x");
  EXPECT_FALSE(At("file").MakeDirs());
  EXPECT_FALSE(At("file/below").MakeDirs());
  EXPECT_FALSE(FPath().MakeDirs());
  FPath withNul = dir.fpath();
  withNul.text += std::u16string(u"/n\0x", 4);
  EXPECT_FALSE(withNul.MakeDirs());
  EXPECT_FALSE(fs::exists(dir.path() / "n"));
}

// MakeParentDirs creates the folders above the final component but not the file itself. A single
// relative name and an empty path have no parent, so they fail.
TEST_F(FPathFileSystemTest, MakesParentFolders) {
  EXPECT_TRUE(At("x.txt").MakeParentDirs()) << "the folder exists already";
  EXPECT_TRUE(At("p/q/r.txt").MakeParentDirs());
  EXPECT_TRUE(fs::is_directory(dir.path() / "p/q"));
  EXPECT_FALSE(fs::exists(dir.path() / "p/q/r.txt"));
  EXPECT_FALSE(FPath::Verbatim(u"b.txt").MakeParentDirs())
      << "a single relative component has no parent";
  EXPECT_FALSE(FPath().MakeParentDirs());

  // A person's folder may hold what the backup's text has replaced; a backslash ending a
  // name separates nothing.
  fs::create_directory(dir.path() / "gave");
  // The path is used verbatim, so "2024:01*\\" names one folder: colon, asterisk and a trailing
  // backslash are kept, and the backslash separates nothing. Exactly one new entry appears under
  // "gave".
  EXPECT_TRUE(At("gave/2024:01*\\/x/f").MakeParentDirs());
  EXPECT_TRUE(fs::is_directory(dir.path() / "gave/2024:01*\\/x"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "gave"), {}), 1) << "nothing else";
}

// ListDir returns a std::filesystem::directory_iterator. The test expects a name that is invalid
// in the file-system encoding still to be listed, with byte 0xff read back as U+DCFF. A missing
// folder, a file and an empty path give an empty iteration.
TEST_F(FPathFileSystemTest, ListsFolders) {
  WriteFile(dir.path() / "d/one", "1");
  WriteFile(dir.path() / "d/\xe4\xb8\xad", "2");
  WriteFile(dir.path() / "d/bad\xff", "3");
  fs::create_directory(dir.path() / "d/sub");
  std::vector<std::u16string> names;
  for (auto it = At("d").ListDir(); it != fs::directory_iterator(); ++it) {
    FPath entry = FPath::Verbatim(platform::FromNativePath(it->path().native()));
    names.push_back(entry.text);
    EXPECT_EQ(ReadFile(it->path()).size(), it->is_regular_file() ? 1u : 0u);
  }
  std::sort(names.begin(), names.end());
  const std::u16string base = At("d").text + u"/";
  EXPECT_EQ(names, (std::vector<std::u16string>{base + u"bad\xdcff", base + u"one", base + u"sub",
                                                base + u"\u4e2d"}));

  auto count = [](fs::directory_iterator it) { return std::distance(it, {}); };
  EXPECT_EQ(count(At("d/").ListDir()), 4) << "a trailing slash lists the same folder";
  fs::create_directory(dir.path() / "empty");
  EXPECT_EQ(count(At("empty").ListDir()), 0);
  EXPECT_EQ(count(At("missing").ListDir()), 0);
  EXPECT_EQ(count(At("d/one").ListDir()), 0);
  EXPECT_EQ(count(FPath().ListDir()), 0);
}

TEST_F(FPathFileSystemTest, FailsQuietlyWhereTheStatusQueryFails) {
  // A link loop and an over-long name make the query fail with something other than
  // "not found" (access denied would too, but these tests may run as root).
  fs::create_symlink(dir.path() / "loop", dir.path() / "loop");
  const std::string tooLong(300, 'n');
  // For each path, Exists, ListDir and MakeDirs fail without throwing.
  for (const FPath& p : {At("loop"), At("loop/x"), At(tooLong)}) {
    SCOPED_TRACE(U8(p.text));
    EXPECT_FALSE(p.Exists());
    EXPECT_EQ(std::distance(p.ListDir(), fs::directory_iterator()), 0);
    EXPECT_FALSE(p.MakeDirs());
  }
}

// A walk must tell "there is no such folder" (nothing to read) from "there is one, and it could
// not be read" (items may be lost).
TEST_F(FPathFileSystemTest, ListDirTellsAFolderThatCouldNotBeListedFromNoFolder) {
  WriteFile(dir.path() / "file", "f");
  WriteFile(dir.path() / "d/one", "1");
  fs::create_symlink(dir.path() / "loop", dir.path() / "loop");
  fs::create_symlink(dir.path() / "missing", dir.path() / "dangling");
  // A missing path, a file, a path below a file, a link loop and a dangling link all count as "no
  // folder": ListDir yields nothing and clears ec. ec starts set to an I/O error to show that
  // ListDir overwrites it.
  for (const char* noFolder : {"missing", "file", "file/x", "loop", "dangling"}) {
    SCOPED_TRACE(noFolder);
    std::error_code ec = std::make_error_code(std::errc::io_error);
    EXPECT_EQ(std::distance(At(noFolder).ListDir(ec), fs::directory_iterator()), 0);
    EXPECT_FALSE(ec);
  }
  std::error_code ec;
  EXPECT_EQ(std::distance(At("d").ListDir(ec), fs::directory_iterator()), 1);
  EXPECT_FALSE(ec);

  fs::create_directory(dir.path() / "closed");
  WriteFile(dir.path() / "closed/x", "x");
  fs::permissions(dir.path() / "closed", fs::perms::none);
  fs::permissions(dir.path() / "closed/x", fs::perms::none);
  // Unlike the cases above, an unopenable folder and an unreadable status below it must leave
  // permission_denied in ec.
  std::error_code closedEc, belowEc;
  testing_support::RunWithoutPermissionOverride([&] {
    EXPECT_EQ(std::distance(At("closed").ListDir(closedEc), fs::directory_iterator()), 0);
    At("closed/x").ListDir(belowEc);
  });
  fs::permissions(dir.path() / "closed", fs::perms::owner_all);
  EXPECT_EQ(closedEc, std::errc::permission_denied) << "a folder that does not open";
  EXPECT_EQ(belowEc, std::errc::permission_denied) << "a status that cannot be read";
}

}  // namespace
