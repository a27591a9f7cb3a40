/*
 * Tests the MFC-style window layer built on Qt widgets. TestDialog binds the template's controls
 * through DoDataExchange and records each handler call as a string in events, so each test
 * compares one list. The tests cover change notifications, the keys that end a modal dialog,
 * window calls made from a worker thread under WorkerLatch, multi-line edit rules (CRLF counting,
 * undo, text limit), sorted and unsorted combo boxes, the message box hook, and CString::Format.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/afxwin.h"
#include "tests/platform/ui_test_ids.h"
#include "tests/support/temp_dir.h"

using namespace platform;
using testing_support::U8;

namespace {

class TestDialog : public CDialog {
 public:
  TestDialog() : CDialog(kTestDialogId) {}

  std::vector<std::string> events;
  // When set, OnCancel still records "Cancel" but does not end the dialog.
  bool refuseCancel = false;
  CEdit m_edit;
  CComboBox m_combo;
  CEdit m_log;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, kEditId, m_edit);
    DDX_Control(pDX, kComboId, m_combo);
    DDX_Control(pDX, kLogId, m_log);
  }
  void OnOK() override {
    events.push_back("OK");
    CDialog::OnOK();
  }
  void OnCancel() override {
    events.push_back("Cancel");
    if (!refuseCancel) CDialog::OnCancel();
  }
  // The "bad" text is cleared from inside the handler, which raises a nested change before
  // "cleared" is pushed, hence the order "change:bad", "change:", "cleared".
  void OnChange() {
    CString text;
    m_edit.GetWindowText(text);
    events.push_back("change:" + U8(text.str()) + (IsUiThread() ? "" : " off-thread"));
    if (text.str() == u"bad") {
      m_edit.SetWindowText(u"");
      events.push_back("cleared");
    }
  }
  void OnClicked() { events.push_back("clicked"); }
  // This reads the edit while its window still exists, so "destroy:" followed by nothing means the
  // edit was empty.
  void OnDestroy() {
    CString text;
    m_edit.GetWindowText(text);
    events.push_back("destroy:" + U8(text.str()));
  }

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestDialog, CDialog)
ON_EN_CHANGE(kEditId, &TestDialog::OnChange)
ON_BN_CLICKED(kButtonId, &TestDialog::OnClicked)
ON_WM_DESTROY()
END_MESSAGE_MAP()

using Events = std::vector<std::string>;

std::u16string Text(const CWnd& wnd) {
  CString text;
  wnd.GetWindowText(text);
  return text.str();
}

// Passes the address of a UTF-16 string through LPARAM, which EM_REPLACESEL and CB_ADDSTRING read
// as text.
LPARAM Param(const char16_t* text) { return reinterpret_cast<LPARAM>(text); }

TEST(UiDialog, SetWindowTextRaisesChangeAtOnceAndNestedEvenWithTheSameText) {
  TestDialog dlg;
  ASSERT_TRUE(dlg.Create(kTestDialogId));
  dlg.m_edit.SetWindowText(u"bad");
  EXPECT_EQ(dlg.events, (Events{"change:bad", "change:", "cleared"}));
  EXPECT_EQ(Text(dlg.m_edit), u"");

  // Setting the same text again still raises exactly one change each time.
  for (const char16_t* same : {u"", u"x", u"x", u""}) {
    dlg.events.clear();
    dlg.m_edit.SetWindowText(same);
    EXPECT_EQ(dlg.events, Events{"change:" + U8(same)}) << "once, also for the same text";
  }
  dlg.events.clear();

  // Typing raises one change per key, each seeing the text so far.
  QTest::keyClicks(dlg.m_edit.Widget(), "ab");
  EXPECT_EQ(dlg.events, (Events{"change:a", "change:ab"}));
}

struct KeyCase {
  const char* name;
  int focusId;
  Qt::Key key;  // Qt::Key_unknown: the close box
  int result;
  Events events;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class UiDialogKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(UiDialogKeys, EndTheDialogAsWindowsDialogsDo) {
  const KeyCase& c = GetParam();
  TestDialog dlg;
  // The zero-delay timer runs only once DoModal's loop is running, so the key reaches a shown
  // dialog.
  QTimer::singleShot(0, [&] {
    QWidget* target = dlg.GetDlgItem(c.focusId)->Widget();
    target->setFocus();
    if (c.key == Qt::Key_unknown) {
      dlg.Widget()->close();
    } else {
      QTest::keyClick(target, c.key);
    }
    // A key that did not end the dialog is followed by Escape so DoModal returns; the extra
    // "Cancel" then shows in events.
    if (dlg.Widget() && dlg.Widget()->isVisible()) {  // still open: Escape ends it
      QTest::keyClick(dlg.Widget(), Qt::Key_Escape);
    }
  });
  EXPECT_EQ(dlg.DoModal(), c.result);
  EXPECT_EQ(dlg.events, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UiDialogKeys,
    testing::Values(
        KeyCase{"EnterInEdit", kEditId, Qt::Key_Return, IDOK, {"OK", "destroy:"}},
        KeyCase{"EnterInMultiLineEdit", kLogId, Qt::Key_Return, IDOK, {"OK", "destroy:"}},
        KeyCase{"EnterOnClosedList", kComboId, Qt::Key_Enter, IDOK, {"OK", "destroy:"}},
        KeyCase{"EnterOnButtonClicksIt",
                kButtonId,
                Qt::Key_Return,
                IDCANCEL,
                {"clicked", "Cancel", "destroy:"}},
        KeyCase{"Escape", kEditId, Qt::Key_Escape, IDCANCEL, {"Cancel", "destroy:"}},
        KeyCase{"CloseBox", kEditId, Qt::Key_unknown, IDCANCEL, {"Cancel", "destroy:"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UiDialog, OnCancelDecidesWhetherTheCloseBoxEndsTheDialog) {
  TestDialog dlg;
  dlg.refuseCancel = true;
  QTimer::singleShot(0, [&] {
    // With refuseCancel set, the close box leaves the dialog visible, and only EndDialog(7) ends
    // it with that result.
    dlg.Widget()->close();
    EXPECT_TRUE(dlg.Widget()->isVisible());
    dlg.EndDialog(7);
  });
  EXPECT_EQ(dlg.DoModal(), 7);
  EXPECT_EQ(dlg.events, (Events{"Cancel", "destroy:"}));
  EXPECT_EQ(dlg.m_edit.Widget(), nullptr);  // unbound with its window
}

TEST(UiDialog, WindowCallsFromAWorkerRunOnTheUiThreadWhileTheCallerWaits) {
  TestDialog dlg;
  ASSERT_TRUE(dlg.Create(kTestDialogId));
  WorkerLatch latch;
  std::u16string seen;
  BOOL wasDisabled = TRUE;
  latch.Begin();
  std::thread worker([&] {
    dlg.m_edit.SetWindowText(u"x");
    seen = Text(dlg.m_edit);
    CWnd* button = dlg.GetDlgItem(kButtonId);
    // EnableWindow returns the previous disabled state, so FALSE means the button had been
    // enabled.
    wasDisabled = button->EnableWindow(FALSE);
    for (int i = 0; i < 100; ++i) {
      // Selecting from the end to -1 makes the replacement an append.
      dlg.m_log.SendMessage(EM_SETSEL, static_cast<WPARAM>(dlg.m_log.GetWindowTextLength()), -1);
      dlg.m_log.SendMessage(EM_REPLACESEL, FALSE, Param(u"line\r\n"));
    }
    latch.End();
  });
  // While waiting, the UI thread carries out the worker's window calls; the worker cannot finish
  // without that.
  latch.Wait();
  worker.join();
  EXPECT_EQ(dlg.events, (Events{"change:x"}));
  EXPECT_EQ(seen, u"x");
  EXPECT_EQ(wasDisabled, FALSE);
  EXPECT_FALSE(dlg.GetDlgItem(kButtonId)->IsWindowEnabled());
  // 100 appends of "line\r\n" at 6 characters each give 600; the empty line after the last break
  // makes 101 lines.
  EXPECT_EQ(dlg.m_log.GetWindowTextLength(), 600);
  EXPECT_EQ(dlg.m_log.SendMessage(EM_GETLINECOUNT), 101);
}

TEST(UiEdit, MultiLineTextCountsLineBreaksAsTwoCharacters) {
  TestDialog dlg;
  ASSERT_TRUE(dlg.Create(kTestDialogId));
  CEdit& log = dlg.m_log;
  log.SetWindowText(u"ab\r\ncd");
  EXPECT_EQ(log.GetWindowTextLength(), 6);
  EXPECT_EQ(log.SendMessage(EM_GETLINECOUNT), 2);
  // Characters 4 to 5 select only "c", so "X\r\n" replaces it and leaves "d".
  log.SendMessage(EM_SETSEL, 4, 5);
  log.SendMessage(EM_REPLACESEL, FALSE, Param(u"X\r\n"));
  EXPECT_EQ(Text(log), u"ab\r\nX\r\nd");
  // A replacement with FALSE as wParam leaves nothing to undo.
  EXPECT_FALSE(static_cast<QPlainTextEdit*>(log.Widget())->document()->isUndoAvailable());
  log.SendMessage(EM_SETSEL, 0, -1);
  log.SendMessage(EM_REPLACESEL, TRUE, Param(u""));
  EXPECT_EQ(Text(log), u"");
  // Even empty text counts as one line.
  EXPECT_EQ(log.SendMessage(EM_GETLINECOUNT), 1);
}

TEST(UiEdit, ReplacingStopsAtTheTextLimitUntilItIsRaised) {
  TestDialog dlg;
  ASSERT_TRUE(dlg.Create(kTestDialogId));
  CEdit& log = dlg.m_log;
  std::u16string big(40000, u'a');
  log.SendMessage(EM_REPLACESEL, FALSE, Param(big.c_str()));
  // The default limit of 32767 characters cuts the 40000 inserted.
  EXPECT_EQ(log.GetWindowTextLength(), 32767);
  // 0xffffffff raises the limit, so the second insert at the end goes in whole.
  log.SendMessage(EM_LIMITTEXT, 0xffffffffu, 0);
  log.SendMessage(EM_SETSEL, 32767, 32767);
  log.SendMessage(EM_REPLACESEL, FALSE, Param(big.c_str()));
  EXPECT_EQ(log.GetWindowTextLength(), 32767 + 40000);
}

// Sorting ignores case and puts an equal string after the ones already there: after "a", "b", "C",
// the string "B" goes to 2, and "com.x" then follows "C" at 4.
TEST(UiComboBox, SortedListInsertsAtTheSortedPlaceAndSelectsNothing) {
  TestDialog dlg;
  ASSERT_TRUE(dlg.Create(kTestDialogId));
  CComboBox& combo = dlg.m_combo;
  struct {
    const char16_t* text;
    int index;
  } adds[] = {{u"b", 0}, {u"C", 1}, {u"a", 0}, {u"B", 2}, {u"com.x", 4}};
  for (const auto& a : adds) EXPECT_EQ(combo.AddString(a.text), a.index) << U8(a.text);
  std::vector<std::u16string> items;
  for (int i = 0; i < combo.GetCount(); ++i) {
    CString text;
    combo.GetLBText(i, text);
    items.push_back(text.str());
  }
  EXPECT_EQ(items, (std::vector<std::u16string>{u"a", u"b", u"B", u"C", u"com.x"}));
  EXPECT_EQ(combo.GetCurSel(), -1);
  EXPECT_EQ(Text(combo), u"");
  EXPECT_EQ(combo.SetCurSel(3), 3);
  EXPECT_EQ(Text(combo), u"C");
  // An index past the end returns CB_ERR and also clears the selection, so the shown text becomes
  // empty.
  EXPECT_EQ(combo.SetCurSel(9), CB_ERR);
  EXPECT_EQ(Text(combo), u"");
  combo.ResetContent();
  EXPECT_EQ(combo.GetCount(), 0);

  // Without CBS_SORT each string is appended, so "a" lands at 1 after "b".
  CWnd* unsorted = dlg.GetDlgItem(kUnsortedComboId);
  EXPECT_EQ(unsorted->SendMessage(CB_ADDSTRING, 0, Param(u"b")), 0);
  EXPECT_EQ(unsorted->SendMessage(CB_ADDSTRING, 0, Param(u"a")), 1);
}

TEST(UiMessageBox, TheHookAnswersInsteadOfAPerson) {
  std::vector<std::pair<std::u16string, UINT>> calls;
  MessageBoxHook previous = SetMessageBoxHook([&](const std::u16string& text, UINT type) {
    calls.emplace_back(text, type);
    return IDOK;
  });
  EXPECT_EQ(AfxMessageBox(u"备份目录无效！", MB_OK), IDOK);
  // The previous hook is put back so this one does not answer for later tests.
  SetMessageBoxHook(previous);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, u"备份目录无效！");
  EXPECT_EQ(calls[0].second, MB_OK);
  EXPECT_EQ(AfxAppName(), u"platform_ui_tests");  // the caption: the program's file name
}

TEST(UiCString, FormatsThePrintfConversions) {
  struct {
    const char16_t* format;
    std::u16string expected;
  } cases[] = {
      {u"共解压%llu个文件。\r\n", u"共解压18446744073709551615个文件。\r\n"},
      {u"[%d|%5d|%-4d|%05u]", u"[-7|   42|42  |00042]"},
      {u"[%s|%6s|%-6s|%.2s]", u"[文件|    文件|文件    |文件]"},
      {u"[%x|%X|%c|%%|%hs]", u"[ff|FF|Z|%|ä]"},
  };
  CString s;
  s.Format(cases[0].format, 18446744073709551615ull);
  EXPECT_EQ(s.str(), cases[0].expected);
  s.Format(cases[1].format, -7, 42, 42, 42u);
  EXPECT_EQ(s.str(), cases[1].expected);
  // Widths and precision count characters, not bytes: %.2s keeps two characters of the
  // three-character name.
  s.Format(cases[2].format, u"文件", u"文件", u"文件", u"文件名");
  EXPECT_EQ(s.str(), cases[2].expected);
  // %hs takes a narrow UTF-8 string and %c a UTF-16 character.
  s.Format(cases[3].format, 255u, 255u, u'Z', "ä");
  EXPECT_EQ(s.str(), cases[3].expected);
}

}  // namespace
