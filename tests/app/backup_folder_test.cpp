/*
 * Tests how the dialog reacts when the backup-folder edit's text changes: it checks the folder,
 * reads the item files in its App folder, and fills the app list with their package names,
 * preselecting one. The fixture creates the dialog in SetUp and installs a message-box hook that
 * records each box's text and the edit's text at that moment. TearDown destroys the window and
 * then restores the previous hook. BackupSet builds the folders on disk under a temporary
 * directory, and the tests read the combo's Qt widget directly.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "app/marlune_backup_extractor_dlg.h"
#include "res/resource.h"
#include "tests/support/backup_set.h"
#include "tests/support/permissions.h"
#include "tests/support/temp_dir.h"

using namespace platform;
using testing_support::BackupSet;
using testing_support::ItemFields;
using testing_support::ItemFileBytes;
using testing_support::LengthField;
using testing_support::TempDir;
using testing_support::U16;
using testing_support::U8;
using testing_support::WriteFile;

namespace {

// kInvalid is for a path that is missing or is not a folder, and kWrongChoice is for a folder
// without an App folder; the cases below pin which one applies.
constexpr char16_t kInvalid[] = u"备份目录无效！";
constexpr char16_t kWrongChoice[] = u"备份目录选择错误！";

// Only the package name is set; every other field keeps whatever default ItemFields gives it.
ItemFields Package(std::string name) {
  ItemFields fields;
  fields.packageName = std::move(name);
  return fields;
}

class BackupFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    // Every box must be a plain MB_OK box, and the hook answers IDOK so the modal box returns at
    // once.
    previousHook = SetMessageBoxHook([this](const std::u16string& text, UINT type) {
      boxes.push_back(text);
      EXPECT_EQ(type, UINT(MB_OK));
      // The box is modal: the edit still holds the text while it shows.
      editAtBox.push_back(Text(IDC_EDIT_BACKUP_DIR));
      return IDOK;
    });
    // Create runs after the hook is installed, so a box raised during creation is recorded too.
    ASSERT_TRUE(dlg.Create(IDD_EXTRACTOR_DIALOG));
  }
  void TearDown() override {
    dlg.DestroyWindow();
    SetMessageBoxHook(previousHook);
  }

  std::u16string Text(int id) {
    CString text;
    dlg.GetDlgItem(id)->GetWindowText(text);
    return text.str();
  }
  // SetWindowText raises EN_CHANGE before it returns, so the scan and any box have finished when
  // Choose returns, and no event loop has to run.
  void Choose(const std::string& folder) {
    dlg.GetDlgItem(IDC_EDIT_BACKUP_DIR)->SetWindowText(U16(folder).c_str());
  }
  void Choose(const std::filesystem::path& folder) { Choose(folder.string()); }

  QComboBox* Combo() { return qobject_cast<QComboBox*>(dlg.GetDlgItem(IDC_COMBO_APP)->Widget()); }
  std::vector<std::string> Entries() {
    std::vector<std::string> entries;
    for (int i = 0; i < Combo()->count(); ++i)
      entries.push_back(Combo()->itemText(i).toStdString());
    return entries;
  }
  std::string Selected() {
    return Combo()->currentIndex() < 0 ? "<none>" : Combo()->currentText().toStdString();
  }

  TempDir dir;
  CMarluneBackupExtractorDlg dlg;
  std::vector<std::u16string> boxes;
  std::vector<std::u16string> editAtBox;
  MessageBoxHook previousHook;
};

// Six items carry three names in mixed case: an exact duplicate (org.zebra twice) is listed once,
// while names that differ only in case are all kept.
TEST_F(BackupFolderTest, AValidSetListsItsPackagesOnceEachAndPreselectsTheOneThatMatches) {
  BackupSet set(dir.path() / "set");
  set.AddItem("a1", Package("org.zebra"), "x");
  set.AddItem("a2", Package("com.tencent.mm"), "x");
  set.AddItem("a3", Package("com.alpha"), "x");
  set.AddItem("a4", Package("org.zebra"), "x");
  set.AddItem("a5", Package("COM.TENCENT.MM"), "x");
  set.AddItem("a6", Package("com.Alpha"), "x");

  Choose(set.root());
  EXPECT_TRUE(boxes.empty());
  // The list sorts without regard to case; names differing only in case are both listed.
  std::vector<std::string> entries = Entries(), folded = entries;
  // Lowercasing checks the case-blind sort order without depending on how case variants tie.
  for (auto& e : folded) std::transform(e.begin(), e.end(), e.begin(), ::tolower);
  EXPECT_EQ(folded, (std::vector<std::string>{"com.alpha", "com.alpha", "com.tencent.mm",
                                              "com.tencent.mm", "org.zebra"}));
  // A byte sort then checks the exact entries: five, because the second org.zebra is dropped.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"COM.TENCENT.MM", "com.Alpha", "com.alpha",
                                               "com.tencent.mm", "org.zebra"}));
  // Only the exact lowercase name is preselected; its upper-case variant is listed but not chosen.
  EXPECT_EQ(Selected(), "com.tencent.mm");
  EXPECT_EQ(Text(IDC_EDIT_BACKUP_DIR), U16(set.root().string())) << "the edit keeps its text";
}

// Neither a case variant nor a longer name with the same prefix is enough to preselect.
TEST_F(BackupFolderTest, NoPreselectionWithoutTheExactName) {
  BackupSet set(dir.path() / "set");
  set.AddItem("a", Package("COM.TENCENT.MM"), "x");
  set.AddItem("b", Package("com.tencent.mm.plugin"), "x");
  Choose(set.root());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"COM.TENCENT.MM", "com.tencent.mm.plugin"}));
  EXPECT_EQ(Selected(), "<none>");
}

// A valid set is chosen first, so each case also shows that the earlier list and selection survive
// the error.
TEST_F(BackupFolderTest, InvalidFoldersBringOneMessageEmptyTheEditAndKeepTheList) {
  BackupSet set(dir.path() / "set");
  set.AddItem("a", Package("com.tencent.mm"), "x");
  WriteFile(dir.path() / "file", "x");
  // noapp has no App entry at all, while in appfile App is a plain file; both count as a wrong
  // choice.
  WriteFile(dir.path() / "noapp/other", "x");
  WriteFile(dir.path() / "appfile/App", "x");
  struct Case {
    std::filesystem::path folder;
    const char16_t* message;
  };
  const std::vector<Case> cases = {
      {dir.path() / "missing", kInvalid},
      {dir.path() / "file", kInvalid},
      {dir.path() / "noapp", kWrongChoice},
      {dir.path() / "appfile", kWrongChoice},
  };
  Choose(set.root());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string());
    boxes.clear();
    editAtBox.clear();
    Choose(c.folder);
    // Each bad folder brings exactly one box, and while it shows the edit still holds the bad
    // path; the edit is emptied only after the box closes.
    EXPECT_EQ(boxes, std::vector<std::u16string>{c.message});
    EXPECT_EQ(editAtBox, std::vector<std::u16string>{U16(c.folder.string())});
    EXPECT_EQ(Text(IDC_EDIT_BACKUP_DIR), u"");
    EXPECT_EQ(Entries(), std::vector<std::string>{"com.tencent.mm"});
    EXPECT_EQ(Selected(), "com.tencent.mm");
  }
}

// An empty path counts as no choice: no box appears and the previous list stays.
TEST_F(BackupFolderTest, EmptyingTheEditShowsNothingAndKeepsTheList) {
  BackupSet set(dir.path() / "set");
  set.AddItem("a", Package("com.example"), "x");
  Choose(set.root());
  Choose(std::string());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Entries(), std::vector<std::string>{"com.example"});
}

// A valid set with no items still replaces the list, leaving it empty, and the first set's
// selection does not carry over.
TEST_F(BackupFolderTest, EachValidSetReplacesTheList) {
  BackupSet first(dir.path() / "first");
  first.AddItem("a", Package("com.tencent.mm"), "x");
  first.AddItem("b", Package("com.first"), "x");
  BackupSet second(dir.path() / "second");
  second.AddItem("a", Package("com.second"), "x");
  BackupSet empty(dir.path() / "empty");

  Choose(first.root());
  Choose(second.root());
  EXPECT_EQ(Entries(), std::vector<std::string>{"com.second"});
  EXPECT_EQ(Selected(), "<none>") << "the first set's selection is gone";
  Choose(empty.root());
  EXPECT_TRUE(Entries().empty());
  EXPECT_TRUE(boxes.empty());
}

// Only two items are usable here: one with an empty path and one whose data part is empty. Base
// APKs, an empty package name, isBaseApk or length of the wrong type or negative, truncated or
// headerless files, non-JSON text, files in subfolders and bare folders are all left out.
TEST_F(BackupFolderTest, OnlyUsableHeadersOfNonApkItemsDirectlyInAppAreListed) {
  BackupSet set(dir.path() / "set");
  // Inserts an extra member before the JSON's closing brace, so a key that appears twice is read
  // with its last value.
  auto json = [](std::string name, std::string tweak) {
    std::string text = Package(std::move(name)).Json();
    if (!tweak.empty()) text = text.substr(0, text.size() - 1) + "," + tweak + "}";
    return text;
  };
  ItemFields apk = Package("only.apk");
  apk.isBaseApk = true;
  set.AddItem("apk", apk, "x");
  ItemFields noPath = Package("listed.empty.path");
  noPath.path = "";
  set.AddItem("nopath", noPath, "x");
  ItemFields zeroLength = Package("listed.zero.length");
  set.AddRaw("zero", ItemFileBytes(zeroLength.Json(), ""));
  set.AddItem("emptyname", Package(""), "x");
  // Duplicate keys: jsoncpp keeps the last, so these give a member of the wrong type.
  set.AddRaw("apkint", ItemFileBytes(json("wrong.isBaseApk", "\"isBaseApk\":0"), ""));
  set.AddRaw("apktext", ItemFileBytes(json("wrong.isBaseApk2", "\"isBaseApk\":\"no\""), ""));
  set.AddRaw("neglength", ItemFileBytes(json("wrong.length", "\"length\":-1"), ""));
  // The length field claims 40 bytes, but less JSON follows, so the declared length runs past the
  // end of the file.
  set.AddRaw("short", "1234" + LengthField(40) + "{\"packageName\":");
  set.AddRaw("tiny", "12345");
  set.AddRaw("lenzero", ItemFileBytes(Package("wrong.len0").Json(), "", "00000000"));
  set.AddRaw("notjson", ItemFileBytes("not json at all", ""));
  WriteFile(set.app() / "sub" / "inner", ItemFileBytes(Package("in.subfolder").Json(), ""));
  std::filesystem::create_directory(set.app() / "folder.only");

  Choose(set.root());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"listed.empty.path", "listed.zero.length"}));
}

// Padding the JSON with blanks to exactly 10485760 bytes (10 MiB) still lists the item, while one
// byte more drops it, so the bound is inclusive.
TEST_F(BackupFolderTest, TheLengthFieldIsBoundedAt10MiB) {
  BackupSet set(dir.path() / "set");
  const std::size_t bound = 10485760;
  std::string atBound = Package("at.bound").Json();
  atBound.resize(bound, ' ');  // trailing blanks are still JSON
  set.AddRaw("at", ItemFileBytes(atBound, ""));
  std::string aboveBound = Package("above.bound").Json();
  aboveBound.resize(bound + 1, ' ');
  set.AddRaw("above", ItemFileBytes(aboveBound, ""));
  Choose(set.root());
  EXPECT_EQ(Entries(), std::vector<std::string>{"at.bound"});
}

// Byte 0xFF cannot occur in UTF-8; the item is still listed, with U+FFFD in its place.
TEST_F(BackupFolderTest, NamesThatAreNotUtf8AreListedWithReplacementCharacters) {
  BackupSet set(dir.path() / "set");
  set.AddRaw("bad", ItemFileBytes(Package("com.\xff"
                                          "bad")
                                      .Json(),
                                  ""));
  Choose(set.root());
  ASSERT_EQ(Combo()->count(), 1);
  EXPECT_EQ(Combo()->itemText(0).toStdU16String(), u"com.\ufffdbad");
}

// Only the job tells of item files it could not read; the scan lists what it could read, with
// no message, whatever the listing order.
TEST_F(BackupFolderTest, ItemFilesThatCannotBeReadArePassedOverSilently) {
  // Readable items surround three unreadable ones: a file with no permissions, a symlink into a
  // folder with no permissions, and a symlink to /proc/self/mem, whose read fails.
  BackupSet set(dir.path() / "set");
  set.AddItem("one", Package("com.readable.one"), "x");
  std::filesystem::permissions(set.AddItem("closed", Package("com.closed"), "x"),
                               std::filesystem::perms::none);
  set.AddItem("two", Package("com.readable.two"), "x");
  WriteFile(dir.path() / "shut/item", ItemFileBytes(Package("com.shut").Json(), ""));
  std::filesystem::permissions(dir.path() / "shut", std::filesystem::perms::none);
  std::filesystem::create_symlink(dir.path() / "shut/item", set.app() / "link");
  std::filesystem::create_symlink("/proc/self/mem", set.app() / "eio");
  {
    // The scan runs under WithoutPermissionOverride so that the permission bits set above can take
    // effect.
    testing_support::WithoutPermissionOverride without;
    Choose(set.root());
  }
  // Access is restored before the checks, so the temporary directory can be removed even if a
  // check fails.
  std::filesystem::permissions(dir.path() / "shut", std::filesystem::perms::owner_all);
  // Four entries mean both permission-denied items were read anyway, so the environment ignores
  // the bits and the test is skipped rather than failed.
  if (Entries().size() == 4u) GTEST_SKIP() << "permission bits cannot be made to bind here";
  EXPECT_EQ(Entries(), (std::vector<std::string>{"com.readable.one", "com.readable.two"}));
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
