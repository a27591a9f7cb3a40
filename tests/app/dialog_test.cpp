/*
 * Tests the extractor dialog built from its template: its controls, texts, tab order, window
 * flags, icon and log, the start button, and how keys end a modal run. Several tests call
 * AppendLog and SetStartButton from worker threads. They check that every worker line reaches the
 * log in order before the button comes back. They also check that a line logged on the UI thread
 * lands after worker lines still on their way, and that lines sent to a destroyed dialog are
 * dropped. WorkerLatch brackets a worker with Begin before it starts, End when it is done, and
 * Wait on the test thread.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/marlune_backup_extractor_dlg.h"
#include "res/resource.h"
#include "tests/support/temp_dir.h"

using namespace platform;
using testing_support::U8;

namespace {

// The prompt the dialog logs at start ends in CRLF, and appended text follows it directly.
constexpr char16_t kFirstLine[] = u"请选择Marlune助手备份的时间戳备份目录并选择应用类型！\r\n";
constexpr char16_t kTitle[] =
    u"Marlune备份文件解压工具 v1.3 - Tolvane软件 https://tolvane.example.org";

std::u16string Text(const CWnd* wnd) {
  CString text;
  wnd->GetWindowText(text);
  return text.str();
}

class DialogTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dlg.Create(IDD_EXTRACTOR_DIALOG)); }
  void TearDown() override { dlg.DestroyWindow(); }

  CWnd* Item(int id) { return dlg.GetDlgItem(id); }
  QWidget* Widget(int id) { return Item(id)->Widget(); }
  QPlainTextEdit* Log() { return qobject_cast<QPlainTextEdit*>(Widget(IDC_EDIT_LOG)); }

  CMarluneBackupExtractorDlg dlg;
};

// Creation alone must write the prompt, set the title and icon, and focus the backup-folder edit.
TEST_F(DialogTest, RightAfterStartTheLogHoldsThePromptAndTheBackupFolderHasTheFocus) {
  EXPECT_EQ(Text(Item(IDC_EDIT_LOG)), kFirstLine);
  EXPECT_EQ(Text(&dlg), kTitle);
  EXPECT_EQ(dlg.Widget()->focusWidget(), Widget(IDC_EDIT_BACKUP_DIR));
  EXPECT_FALSE(dlg.Widget()->windowIcon().isNull());
}

TEST_F(DialogTest, ControlsHaveTheirTextsAndTabOrder) {
  struct {
    int id;
    const char* kind;
    const char16_t* text;
  } controls[] = {
      {IDC_EDIT_BACKUP_DIR, "QLineEdit", u""},     {IDC_BTN_BROWSE_BACKUP, "QPushButton", u"..."},
      {IDC_EDIT_OUTPUT_DIR, "QLineEdit", u""},     {IDC_BTN_BROWSE_OUTPUT, "QPushButton", u"..."},
      {IDC_BTN_START, "QPushButton", u"开始解压"}, {IDC_COMBO_APP, "QComboBox", u""},
      {IDC_EDIT_PASSWORD, "QLineEdit", u""},       {IDC_EDIT_LOG, "QPlainTextEdit", nullptr},
  };
  // The expected tab order is the table's order, which is the template's item order with the
  // labels left out.
  std::vector<QWidget*> expectedOrder;
  for (const auto& c : controls) {
    ASSERT_NE(Item(c.id), nullptr) << c.id;
    EXPECT_STREQ(Widget(c.id)->metaObject()->className(), c.kind) << c.id;
    if (c.text) {
      EXPECT_EQ(Text(Item(c.id)), c.text) << c.id;
    }
    EXPECT_TRUE(Item(c.id)->IsWindowEnabled()) << c.id;
    expectedOrder.push_back(Widget(c.id));
  }
  // Id 1007 is absent from the resource ids, so no control may answer to it.
  EXPECT_EQ(Item(1007), nullptr);

  std::vector<std::u16string> labels;
  for (QLabel* label : dlg.Widget()->findChildren<QLabel*>()) {
    labels.push_back(label->text().toStdU16String());
  }
  EXPECT_EQ(labels, (std::vector<std::u16string>{u"备份目录：", u"解压目录：", u"应用类型：",
                                                 u"备份密码："}));

  // Walks the focus chain from the backup edit back round to it, keeping only widgets that take
  // tab focus, which leaves labels out.
  std::vector<QWidget*> order{Widget(IDC_EDIT_BACKUP_DIR)};
  for (QWidget* w = order[0]->nextInFocusChain(); w != order[0]; w = w->nextInFocusChain()) {
    if (w->focusPolicy() & Qt::TabFocus) order.push_back(w);
  }
  EXPECT_EQ(order, expectedOrder);
}

TEST_F(DialogTest, PasswordShowsMasksAndTheListIsASortedDropDown) {
  auto* password = qobject_cast<QLineEdit*>(Widget(IDC_EDIT_PASSWORD));
  // Typed text is readable through GetWindowText even though the displayed text is masked.
  QTest::keyClicks(password, "secret");
  EXPECT_EQ(Text(Item(IDC_EDIT_PASSWORD)), u"secret");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(password->displayText().contains(QStringLiteral("secret")));

  auto* combo = qobject_cast<QComboBox*>(Widget(IDC_COMBO_APP));
  EXPECT_FALSE(combo->isEditable());
  // Each name passes through SendMessage as a pointer in LPARAM, and the combo's sort style orders
  // them.
  for (const char16_t* name : {u"com.tencent.mm", u"org.b", u"com.a", u"net.c"}) {
    Item(IDC_COMBO_APP)->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  EXPECT_EQ(items, QStringList({"com.a", "com.tencent.mm", "net.c", "org.b"}));
}

TEST_F(DialogTest, ResizingMovesNoControlAndThereIsNoMaximize) {
  std::vector<QRect> before;
  for (QWidget* w : dlg.Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    before.push_back(w->geometry());
  }
  // Doubling the size must leave each direct child's geometry unchanged: the layout is fixed.
  dlg.Widget()->resize(dlg.Widget()->size() * 2);
  std::vector<QRect> after;
  for (QWidget* w : dlg.Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    after.push_back(w->geometry());
  }
  EXPECT_EQ(after, before);
  Qt::WindowFlags flags = dlg.Widget()->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  // Masking to the window type must leave plain Qt::Window.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);  // a taskbar entry of its own
}

// The user types "xy" at the start of the log and selects three characters; AppendLog must still
// append at the end, clear the selection and leave the cursor at the end.
TEST_F(DialogTest, AppendLogLandsAtTheEndWhateverTheUserDidInTheLog) {
  QPlainTextEdit* log = Log();
  log->setFocus();
  QTextCursor start = log->textCursor();
  start.setPosition(0);
  log->setTextCursor(start);
  QTest::keyClicks(log, "xy");  // typed by the user at the start
  QTextCursor selection = log->textCursor();
  selection.setPosition(0);
  selection.setPosition(3, QTextCursor::KeepAnchor);
  log->setTextCursor(selection);

  dlg.AppendLog(u"正在解压文件：a\r\n");
  EXPECT_EQ(Text(Item(IDC_EDIT_LOG)), std::u16string(u"xy") + kFirstLine + u"正在解压文件：a\r\n");
  EXPECT_FALSE(log->textCursor().hasSelection());
  EXPECT_TRUE(log->textCursor().atEnd());
}

// The first two appends join with no break between them, so there are two CRLFs and three lines:
// the prompt, the joined text and an empty last line; the empty append changes nothing.
TEST_F(DialogTest, AppendLogAddsNoLineBreakOfItsOwn) {
  dlg.AppendLog(u"创建解压文件目录失败！");
  dlg.AppendLog(u"正在解压文件：b\r\n");
  dlg.AppendLog(u"");
  EXPECT_EQ(Text(Item(IDC_EDIT_LOG)),
            std::u16string(kFirstLine) + u"创建解压文件目录失败！正在解压文件：b\r\n");
  EXPECT_EQ(Item(IDC_EDIT_LOG)->SendMessage(EM_GETLINECOUNT), 3);
}

// Fifty appends of 1000 characters add 50000 characters after the prompt, and none are cut off.
TEST_F(DialogTest, AppendLogTakesMoreThanAnEditsDefaultLimit) {
  std::u16string chunk(1000, u'文');
  for (int i = 0; i < 50; ++i) dlg.AppendLog(chunk.c_str());
  EXPECT_EQ(Item(IDC_EDIT_LOG)->GetWindowTextLength(),
            static_cast<int>(std::u16string_view(kFirstLine).size()) + 50000);
}

// The log's text at the moment the start button is enabled.
class LogWhenEnabled : public QObject {
 public:
  // EnabledChange fires on the start button when its enabled state flips, and the log text at that
  // instant is kept in seen.
  explicit LogWhenEnabled(CMarluneBackupExtractorDlg& dlg) : dlg_(dlg) {
    dlg.GetDlgItem(IDC_BTN_START)->Widget()->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange) seen = Text(dlg_.GetDlgItem(IDC_EDIT_LOG));
    return false;
  }
  std::u16string seen;

 private:
  CMarluneBackupExtractorDlg& dlg_;
};

std::u16string Numbered(int i) {
  return u"正在解压文件：" + testing_support::U16(std::to_string(i)) + u"\r\n";
}

// A worker logs 5000 lines and then re-enables the button through JobDialog; the filter proves
// that every line was already in the log when the button came back.
TEST_F(DialogTest, AWorkersLinesAllStandInOrderBeforeTheButtonComesBack) {
  dlg.SetStartButton(u"正在解压...", false);
  EXPECT_EQ(Text(Item(IDC_BTN_START)), u"正在解压...");
  EXPECT_FALSE(Item(IDC_BTN_START)->IsWindowEnabled());
  LogWhenEnabled atButton(dlg);
  constexpr int kLines = 5000;
  WorkerLatch latch;
  latch.Begin();
  std::thread worker([&] {
    for (int i = 0; i < kLines; ++i) dlg.AppendLog(Numbered(i).c_str());
    dlg.AppendLog(u"所有文件解压完成，共解压5000个文件。\r\n");
    static_cast<JobDialog&>(dlg).SetStartButton(u"开始解压", true);
    latch.End();
  });
  latch.Wait();
  worker.join();
  std::u16string expected = kFirstLine;
  for (int i = 0; i < kLines; ++i) expected += Numbered(i);
  expected += u"所有文件解压完成，共解压5000个文件。\r\n";
  // EXPECT_TRUE keeps a failure from printing both very long strings.
  EXPECT_TRUE(atButton.seen == expected) << "the log as the button came back lacks lines";
  EXPECT_TRUE(Text(Item(IDC_EDIT_LOG)) == expected);
  EXPECT_EQ(Text(Item(IDC_BTN_START)), u"开始解压");
  EXPECT_TRUE(Item(IDC_BTN_START)->IsWindowEnabled());
  QScrollBar* bar = Log()->verticalScrollBar();
  // 5000 lines overflow the log, so the scroll bar has a range, and it must sit at the bottom.
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
}

// The worker has ended before any event is served, so the lines must arrive through the event loop
// alone; the test polls up to 100 times at 10 ms.
TEST_F(DialogTest, AWorkersLinesShowWhileItRunsWithoutWaitingForTheWindow) {
  // Nothing is served while the worker logs: it must not wait for the log box.
  std::thread([&] {
    for (int i = 0; i < 100; ++i) dlg.AppendLog(Numbered(i).c_str());
  }).join();
  std::u16string expected = kFirstLine;
  for (int i = 0; i < 100; ++i) expected += Numbered(i);
  for (int i = 0; i < 100 && Text(Item(IDC_EDIT_LOG)) != expected; ++i) QTest::qWait(10);
  EXPECT_EQ(Text(Item(IDC_EDIT_LOG)), expected) << "taken without any later window call";
  QScrollBar* bar = Log()->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum());
}

// The worker sends 100 lines and waits; the line then logged on the UI thread must show at once
// and after those 100, so lines still on their way are put in first.
TEST_F(DialogTest, ALineLoggedOnTheUiThreadComesAfterTheWorkersLinesOnTheirWay) {
  std::atomic<bool> firstPosted{false}, uiLogged{false};
  WorkerLatch latch;
  latch.Begin();
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) dlg.AppendLog(Numbered(i).c_str());
    firstPosted.store(true);
    while (!uiLogged.load()) std::this_thread::yield();
    for (int i = 100; i < 200; ++i) dlg.AppendLog(Numbered(i).c_str());
    static_cast<JobDialog&>(dlg).SetStartButton(u"开始解压", true);
    latch.End();
  });
  // Nothing is served meanwhile, so the worker's lines are all still on their way.
  while (!firstPosted.load()) std::this_thread::yield();
  dlg.AppendLog(u"界面线程\r\n");
  std::u16string expected = kFirstLine;
  for (int i = 0; i < 100; ++i) expected += Numbered(i);
  expected += u"界面线程\r\n";
  EXPECT_TRUE(Text(Item(IDC_EDIT_LOG)) == expected) << "appended at once, after them";
  uiLogged.store(true);
  latch.Wait();
  worker.join();
  for (int i = 100; i < 200; ++i) expected += Numbered(i);
  EXPECT_EQ(U8(Text(Item(IDC_EDIT_LOG))), U8(expected));
}

// The window is destroyed and then the object is deleted while a hand-over may still be queued;
// waiting twice TextBatcher::kInterval lets it run, and the test passes if nothing crashes.
TEST(DialogClosing, LinesStillOnTheirWayToAClosedDialogAreDroppedSafely) {
  auto dlg = std::make_unique<CMarluneBackupExtractorDlg>();
  ASSERT_TRUE(dlg->Create(IDD_EXTRACTOR_DIALOG));
  auto logFromAWorker = [&] {
    std::thread([&] {
      for (int i = 0; i < 100; ++i) dlg->AppendLog(Numbered(i).c_str());
    }).join();
  };
  logFromAWorker();
  dlg->DestroyWindow();  // the window goes; the dialog object stays for a while
  QTest::qWait(2 * TextBatcher::kInterval.count());
  logFromAWorker();
  dlg.reset();  // and now the object too, with the lines' hand-over still queued
  QTest::qWait(2 * TextBatcher::kInterval.count());
}

TEST_F(DialogTest, AJobOnItsWorkerThreadReachesTheDialog) {
  testing_support::TempDir temp;
  std::filesystem::create_directories(temp.path() / "set" / "App");
  std::filesystem::create_directories(temp.path() / "out");
  dlg.SetStartButton(u"正在解压...", false);
  WorkerLatch latch;
  latch.Begin();
  // The set has an empty App folder, so the job ends having extracted zero files; the thread is
  // detached, and the latch tells the test when the job is done.
  auto* job = new ExtractJob{"0123456789abcdef", temp.fpath("out"), temp.fpath("set"),
                             "com.tencent.mm", &dlg};
  std::thread([job, &latch] {
    RunExtractJob(job);
    latch.End();
  }).detach();
  latch.Wait();
  EXPECT_EQ(Text(Item(IDC_EDIT_LOG)),
            std::u16string(kFirstLine) + u"所有文件解压完成，共解压0个文件。\r\n");
  EXPECT_EQ(Text(Item(IDC_BTN_START)), u"开始解压");
  EXPECT_TRUE(Item(IDC_BTN_START)->IsWindowEnabled());
}

TEST_F(DialogTest, TheIconHasItsSixSizesAndIsTheDragIcon) {
  HICON icon = LoadIcon(IDR_MAINFRAME);
  ASSERT_NE(icon, nullptr);
  QList<QSize> sizes = IconOf(icon).availableSizes();
  for (int size : {16, 24, 32, 48, 128, 256}) {
    EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  }
  // WM_QUERYDRAGICON must return the same handle that LoadIcon gave.
  EXPECT_EQ(dlg.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(icon));
}

struct KeyCase {
  const char* name;
  int focusId;
  Qt::Key key;  // Qt::Key_unknown: the close box
  int result;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class DialogKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(DialogKeys, EnterEscapeAndTheCloseBoxEndTheDialog) {
  const KeyCase& c = GetParam();
  CMarluneBackupExtractorDlg dlg;
  bool stillOpen = false;
  std::vector<std::u16string> boxes;  // a click on start with nothing filled in
  MessageBoxHook previous = SetMessageBoxHook([&](const std::u16string& text, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  // Runs once DoModal's loop is going; if the key left the dialog open, Escape ends it so that
  // DoModal returns.
  QTimer::singleShot(0, [&] {
    QWidget* target = dlg.GetDlgItem(c.focusId)->Widget();
    target->setFocus();
    if (c.key == Qt::Key_unknown) {
      dlg.Widget()->close();
    } else {
      QTest::keyClick(target, c.key);
    }
    // Only Enter on the start button leaves the dialog open: it clicks start, which raises one box
    // because nothing is filled in, and the Escape that follows yields IDCANCEL.
    stillOpen = dlg.Widget() && dlg.Widget()->isVisible();
    if (stillOpen) QTest::keyClick(dlg.Widget(), Qt::Key_Escape);
  });
  EXPECT_EQ(dlg.DoModal(), c.result);
  SetMessageBoxHook(previous);
  EXPECT_EQ(stillOpen, c.focusId == IDC_BTN_START);
  EXPECT_EQ(boxes.size(), c.focusId == IDC_BTN_START ? 1u : 0u);
}

// Enter gives IDOK from every control except the start button, and Escape and the close box give
// IDCANCEL.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogKeys,
    testing::Values(KeyCase{"EnterInBackupFolder", IDC_EDIT_BACKUP_DIR, Qt::Key_Return, IDOK},
                    KeyCase{"EnterInPassword", IDC_EDIT_PASSWORD, Qt::Key_Return, IDOK},
                    KeyCase{"EnterInLog", IDC_EDIT_LOG, Qt::Key_Return, IDOK},
                    KeyCase{"EnterOnList", IDC_COMBO_APP, Qt::Key_Enter, IDOK},
                    KeyCase{"EnterOnStartButtonKeepsItOpen", IDC_BTN_START, Qt::Key_Return,
                            IDCANCEL},
                    KeyCase{"Escape", IDC_EDIT_OUTPUT_DIR, Qt::Key_Escape, IDCANCEL},
                    KeyCase{"CloseBox", IDC_EDIT_LOG, Qt::Key_unknown, IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
