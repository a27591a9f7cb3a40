/*
 * Tests for how the dialog's folder pickers reach its edits and package list. Each browse button
 * asks a picker through a hook, and PickerAnswer replaces that hook for as long as it lives. A
 * cancel leaves both edits as they were, and an output pick is written exactly as given. A backup
 * pick is checked and scanned at once; a failed check clears the backup edit but keeps the list.
 * The platform picker is driven by a zero-delay timer that finds the visible QFileDialog, and
 * parameterized cases close the dialog while pickers are still open.
 */
#include "app/pick_folder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/marlune_backup_extractor_dlg.h"
#include "res/resource.h"
#include "tests/app/closing.h"
#include "tests/support/backup_set.h"
#include "tests/support/temp_dir.h"

using namespace platform;

namespace {

// Reads a control's text through the window-text call and returns it as UTF-16 via CString::str().
std::u16string Text(const CWnd* wnd) {
  CString text;
  wnd->GetWindowText(text);
  return text.str();
}

// Answers every pick with the same folder (or a cancel) and counts the picks.
class PickerAnswer {
 public:
  explicit PickerAnswer(std::optional<std::u16string> answer) {
    // Each call bumps calls and returns answer, where std::nullopt acts as a cancel; the replaced
    // hook is kept so scopes of PickerAnswer nest.
    previous_ = SetFolderPickerHook([this, answer] {
      ++calls;
      return answer;
    });
  }
  // Putting the earlier hook back is why the test below wraps each pick in a block, so the second
  // PickerAnswer installs over the fixture's hook, not over the first answer.
  ~PickerAnswer() { SetFolderPickerHook(previous_); }
  int calls = 0;

 private:
  FolderPickerHook previous_;
};

class PickFolderTest : public testing::Test {
 protected:
  // Every Item lookup needs the created window, so a failed Create stops the test here.
  void SetUp() override { ASSERT_TRUE(dlg.Create(IDD_EXTRACTOR_DIALOG)); }
  void TearDown() override { dlg.DestroyWindow(); }
  CWnd* Item(int id) { return dlg.GetDlgItem(id); }
  void Click(int id) { QTest::mouseClick(Item(id)->Widget(), Qt::LeftButton); }

  CMarluneBackupExtractorDlg dlg;
};

// Each click asks the picker once, so calls is 2; the backup edit stays empty and the output edit
// keeps "/kept".
TEST_F(PickFolderTest, ACancelledPickLeavesBothEditsAlone) {
  Item(IDC_EDIT_OUTPUT_DIR)->SetWindowText(u"/kept");
  PickerAnswer cancel(std::nullopt);
  Click(IDC_BTN_BROWSE_BACKUP);
  Click(IDC_BTN_BROWSE_OUTPUT);
  EXPECT_EQ(cancel.calls, 2);
  EXPECT_EQ(Text(Item(IDC_EDIT_BACKUP_DIR)), u"");
  EXPECT_EQ(Text(Item(IDC_EDIT_OUTPUT_DIR)), u"/kept");
}

// Colons, an asterisk and a trailing backslash must survive unchanged, and an output pick must
// neither fill the backup edit nor add packages.
TEST_F(PickFolderTest, TheOutputButtonFillsItsEditWithTheFolderAsItStandsAndNothingElse) {
  PickerAnswer pick(u"/media/备份/2024:01*\\");
  Click(IDC_BTN_BROWSE_OUTPUT);
  EXPECT_EQ(Text(Item(IDC_EDIT_OUTPUT_DIR)), u"/media/备份/2024:01*\\");
  EXPECT_EQ(Text(Item(IDC_EDIT_BACKUP_DIR)), u"");
  EXPECT_EQ(Item(IDC_COMBO_APP)->SendMessage(CB_GETCOUNT), 0);
}

// The first pick is a set whose one item makes com.picked entry 0 of the combo. The second pick is
// the temp folder, which is not a set: one message box, a cleared edit, and a list still holding 1
// entry.
TEST_F(PickFolderTest, ThePickedBackupFolderIsCheckedAndScannedAtOnce) {
  testing_support::TempDir temp;
  testing_support::BackupSet set(temp.path() / "set");
  testing_support::ItemFields fields;
  fields.packageName = "com.picked";
  set.AddItem("item", fields, "x");
  const std::u16string folder = testing_support::U16(set.root().string());
  {
    PickerAnswer pick(folder);
    Click(IDC_BTN_BROWSE_BACKUP);
  }
  EXPECT_EQ(Text(Item(IDC_EDIT_BACKUP_DIR)), folder);
  CString entry;
  static_cast<CComboBox*>(Item(IDC_COMBO_APP))->GetLBText(0, entry);
  EXPECT_EQ(entry.str(), u"com.picked");

  std::vector<std::u16string> boxes;
  // Message boxes are recorded and answered with IDOK instead of shown; the earlier hook is put
  // back after the second pick.
  auto previous = SetMessageBoxHook([&](const std::u16string& text, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  {
    PickerAnswer pick(testing_support::U16(temp.path().string()));
    Click(IDC_BTN_BROWSE_BACKUP);
  }
  SetMessageBoxHook(previous);
  EXPECT_EQ(boxes, std::vector<std::u16string>{u"备份目录选择错误！"});
  EXPECT_EQ(Text(Item(IDC_EDIT_BACKUP_DIR)), u"");
  EXPECT_EQ(Item(IDC_COMBO_APP)->SendMessage(CB_GETCOUNT), 1) << "the list is kept";
}

// A repeated pick of the same path is scanned again: the item added between picks raises the count
// from 1 to 2 and shows com.tencent.mm in the combo.
TEST_F(PickFolderTest, PickingTheSameBackupFolderAgainScansItAgain) {
  testing_support::TempDir temp;
  testing_support::BackupSet set(temp.path() / "set");
  testing_support::ItemFields fields;
  fields.packageName = "com.first";
  set.AddItem("first", fields, "x");
  PickerAnswer pick(testing_support::U16(set.root().string()));
  Click(IDC_BTN_BROWSE_BACKUP);
  EXPECT_EQ(Item(IDC_COMBO_APP)->SendMessage(CB_GETCOUNT), 1);

  fields.packageName = "com.tencent.mm";
  set.AddItem("copied-in-later", fields, "x");
  Click(IDC_BTN_BROWSE_BACKUP);
  EXPECT_EQ(pick.calls, 2);
  EXPECT_EQ(Item(IDC_COMBO_APP)->SendMessage(CB_GETCOUNT), 2);
  EXPECT_EQ(Text(Item(IDC_COMBO_APP)), u"com.tencent.mm") << "the new item's package is listed";
}

// The real picker: it has no owner, so the dialog stays usable while it is open.
TEST(PickFolder, ThePlatformPickerReturnsTheChosenFolderOrNothing) {
  testing_support::TempDir temp;
  std::filesystem::create_directories(temp.path() / "选中");
  QString chosen = QString::fromStdString((temp.path() / "选中").string());
  // PickFolder blocks in the picker's own loop, so the timer callback runs inside it, notes
  // whether any modal widget is active, points the picker at chosen, then accepts or rejects.
  for (bool accept : {true, false}) {
    bool blocked = true;
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* picker = qobject_cast<QFileDialog*>(w);
        if (!picker || !picker->isVisible()) continue;
        blocked = QApplication::activeModalWidget() != nullptr;
        picker->setDirectory(chosen);
        if (accept) {
          static_cast<QDialog*>(picker)->accept();  // as the picker's own button does
        } else {
          picker->reject();
        }
      }
    });
    FPath folder = PickFolder();
    EXPECT_FALSE(blocked);
    // Accepting gives the chosen path verbatim, and rejecting gives a default FPath.
    EXPECT_EQ(folder, accept ? FPath::Verbatim(chosen.toStdU16String()) : FPath()) << accept;
  }
}

struct PickersCloseCase {
  const char* name;
  int pickers;
  // When true, the first picker is accepted before the close.
  bool firstChosen;  // before the close, while the second picker's loop still runs
  int focusId;
  // The key sent to the focused control to close the dialog.
  Qt::Key key;  // Qt::Key_unknown: the close box
  int result;
};

// Prints the case name in gtest's messages.
void PrintTo(const PickersCloseCase& c, std::ostream* os) { *os << c.name; }

class ClosingWithPickersOpen : public testing::TestWithParam<PickersCloseCase> {};

// The dialog's loop runs beneath the pickers' own: closing ends them as cancelled, and with
// them the dialog, without a job to wait for. A folder chosen in a picker that was still open
// at the close is not taken: this one, no backup set, would bring a message box.
TEST_P(ClosingWithPickersOpen, EndTheDialogAndNoFolderIsTaken) {
  const PickersCloseCase& c = GetParam();
  testing_support::TempDir temp;
  std::vector<std::u16string> boxes;
  MessageBoxHook previous = SetMessageBoxHook([&](const std::u16string& text, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  CMarluneBackupExtractorDlg dlg;
  QObject safety;
  int reached = 0;
  // Runs once DoModal's loop is serving; WithPickersOpen calls back with the open pickers, which
  // the test checks against c.pickers.
  QTimer::singleShot(0, [&] {
    testing_support::WithPickersOpen(dlg, c.pickers, [&](const std::vector<QFileDialog*>& open) {
      reached = int(open.size());
      if (c.firstChosen) {
        open.front()->setDirectory(QString::fromStdString(temp.path().string()));
        static_cast<QDialog*>(open.front())->accept();
      }
      testing_support::CloseDialogWith(dlg, c.focusId, c.key);
      // Should a picker stay open, the test fails rather than waits for good.
      QTimer::singleShot(30000, &safety, [] {
        for (QFileDialog* picker : testing_support::VisiblePickers()) {
          ADD_FAILURE() << "a picker stayed open after the close";
          picker->reject();
        }
      });
    });
  });
  // Escape and the close box end with IDCANCEL and Enter with IDOK, in both the password edit and
  // the list.
  EXPECT_EQ(dlg.DoModal(), c.result);
  SetMessageBoxHook(previous);
  EXPECT_EQ(reached, c.pickers);
  EXPECT_TRUE(testing_support::VisiblePickers().empty());
  EXPECT_TRUE(boxes.empty());
}

// Covers one and two pickers, with and without an accepted first picker, closed by Escape, the
// close box, Return and Enter.
INSTANTIATE_TEST_SUITE_P(Cases, ClosingWithPickersOpen,
                         testing::Values(PickersCloseCase{"EscapeWithOne", 1, false,
                                                          IDC_EDIT_OUTPUT_DIR, Qt::Key_Escape,
                                                          IDCANCEL},
                                         PickersCloseCase{"CloseBoxWithTwoTheFirstChosen", 2, true,
                                                          IDC_EDIT_LOG, Qt::Key_unknown, IDCANCEL},
                                         PickersCloseCase{"EnterInPasswordWithTwo", 2, false,
                                                          IDC_EDIT_PASSWORD, Qt::Key_Return, IDOK},
                                         PickersCloseCase{"EnterOnListWithOneChosen", 1, true,
                                                          IDC_COMBO_APP, Qt::Key_Enter, IDOK}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
