/*
 * Checks that MapItemOutputPath places an item's device path under the output folder, or returns
 * empty text when the item would have no place of its own there or would leave that folder. The
 * table shows three places. Paths below /data/user/0/ join the output folder directly. Paths below
 * /data/user/999/ go under a clone folder. Every other path keeps its whole text under a storage
 * folder. Backslashes count as separators, ? and : become _, and invalid UTF-8 becomes the
 * replacement character.
 */
#include <gtest/gtest.h>

#include "extract/extract_item.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::U16;
using testing_support::U8;

// Each row is traced through the same call, e.g. "/data/user/999/com.example/f" loses its prefix
// and gains clone/, while "/data/user/00/x" is not that exact prefix and so falls to storage/ with
// its full text.
TEST(MapItemOutputPathTest, ThreePlacesAndWhatOnlyLooksLikeThem) {
  const FPath out = FPath::Verbatim(u"/o");
  struct Case {
    std::string path;
    std::string mapped;  // "" for the empty path: not written
  } cases[] = {
      {"/data/user/0/com.example/files/a.db", "/o/com.example/files/a.db"},
      {"/data/user/999/com.example/f", "/o/clone/com.example/f"},
      {"/sdcard/x", "/o/storage/sdcard/x"},
      {"/storage/emulated/0/DCIM/a.jpg", "/o/storage/storage/emulated/0/DCIM/a.jpg"},
      {"/data/user/0", "/o/storage/data/user/0"},
      {"/data/user/999", "/o/storage/data/user/999"},
      {"/DATA/USER/0/x", "/o/storage/DATA/USER/0/x"},
      {"data/user/0/x", "/o/storage/data/user/0/x"},
      {"/data/user/00/x", "/o/storage/data/user/00/x"},
      // Nothing below the place: the item would take the output folder's or its folders' name.
      {"/data/user/0/", ""},
      {"/data/user/999/", ""},
      {"/data/user/999//", ""},
      {"/", ""},
      // The layout's own folders, however spelled, are no item's place; what lies in them is.
      {"/data/user/0/clone", ""},
      {"/data/user/0/storage", ""},
      {"/data/user/0/.", ""},
      {"/data/user/0/storage/", ""},
      {"/data/user/0/./clone/.", ""},
      {"/data/user/0/.\\storage", ""},
      {"/data/user/999/.", ""},
      {"/data/user/0/clone/x", "/o/clone/x"},
      {"/data/user/0/Storage", "/o/Storage"},
      {"/data/user/0/clones", "/o/clones"},
      {"/data/user/0//x", "/o/x"},
      {"/data/user/0/\xE4\xB8\xAD/\xE6\x96\x87.txt", "/o/\xE4\xB8\xAD/\xE6\x96\x87.txt"},
      {"/data/user/0/a\\b?c", "/o/a/b_c"},
      {"/data/user/0/bad\xFFname", "/o/bad\xEF\xBF\xBDname"},
      // A rest that begins like a drive: joined with the colon replaced, like the folder made.
      {"/data/user/0/a:b/c", "/o/a_b/c"},
      {"C:/x", "/o/storage/C_/x"},
      {"/data/user/999/C:x", "/o/clone/C_x"},
      // Output confinement.
      {"/data/user/0/../../x", ""},
      {"/sdcard/../x", ""},
      {"/data/user/999/../x", ""},
      {"/data/user/0/x/..", ""},
      {"/data/user/0/..", ""},
      {"..", ""},
      {"/data/user/0/a\\..\\..\\x", ""},
      {"/data/user/0/a/..b/c", "/o/a/..b/c"},
      {"/data/user/0/.../c", "/o/.../c"},
      {"/data/user/0/./x", "/o/./x"},
  };
  // The streamed path names the failing row, since all rows share one test.
  for (const auto& c : cases) {
    EXPECT_EQ(U8(MapItemOutputPath(out, c.path).text), c.mapped) << c.path;
  }
}

// A trailing separator on the output folder is not doubled, so "/o/" and "a" give "/o/a" rather
// than "/o//a".
TEST(MapItemOutputPathTest, OutputFolderEndingInSlashGetsNoSecondSlash) {
  EXPECT_EQ(MapItemOutputPath(FPath::Verbatim(u"/o/"), "/data/user/0/a").text, u"/o/a");
}

// The text is set directly, and the colon in it survives while colons in the item's own path
// become underscores.
TEST(MapItemOutputPathTest, ColonsOfTheOutputFolderAreKept) {
  FPath out;
  out.text = u"C:/o";
  EXPECT_EQ(MapItemOutputPath(out, "/data/user/0/a").text, u"C:/o/a");
}

// The s literal keeps the NUL inside the string. A NUL does not end the path, so the ".." segments
// after it still climb out and the result is empty, while a harmless NUL stays in the text as a
// character.
TEST(MapItemOutputPathTest, EmbeddedZeroStaysInsideTheOutputFolder) {
  using namespace std::string_literals;
  FPath mapped = MapItemOutputPath(FPath::Verbatim(u"/o"), "/data/user/0/a\0/../../x"s);
  EXPECT_TRUE(mapped.text.empty());
  mapped = MapItemOutputPath(FPath::Verbatim(u"/o"), "/data/user/0/a\0b"s);
  EXPECT_EQ(mapped.text, u"/o/a"s + u'\0' + u"b");
}

}  // namespace
