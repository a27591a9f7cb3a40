#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/item_key.h"
#include "app/marlune_backup_extractor_dlg.h"
#include "platform/base/detached_thread.h"
#include "platform/ui/folder_picker.h"
#include "res/resource.h"
#include "tests/support/backup_set.h"
#include "tests/support/sample_set.h"
#include "tests/support/temp_dir.h"

using namespace platform;
using testing_support::BackupSet;
using testing_support::ItemFields;
using testing_support::TempDir;
using testing_support::U16;
using testing_support::U8;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

constexpr char16_t kReady[] = u"开始解压";
constexpr char16_t kRunning[] = u"正在解压...";
constexpr char16_t kDone[] = u"所有文件解压完成，共解压";

// Serves the user-interface thread (and so the worker's window calls) until done() holds.
bool ServeUntil(const std::function<bool()>& done, int milliseconds = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The worker's log lines, kept where they outlive the dialog.
struct LogRecord {
  std::mutex mutex;
  std::vector<std::u16string> lines;
  std::u16string holdAt;  // set before the job starts

  bool Has(std::u16string_view start) {
    std::lock_guard lock(mutex);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::u16string& line) { return line.starts_with(start); });
  }
};

// The dialog, recording each log line; the worker is held at a line that begins with holdAt
// until the dialog asks the job to stop, so that a test can stop it at that very point.
class RecordingDlg : public CMarluneBackupExtractorDlg {
 public:
  explicit RecordingDlg(LogRecord& record) : record_(record) {}
  void AppendLog(const char16_t* text) override {
    const std::u16string line = text;
    {
      std::lock_guard lock(record_.mutex);
      record_.lines.push_back(line);
    }
    if (!record_.holdAt.empty() && line.starts_with(record_.holdAt)) {
      while (!m_stopJob.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    CMarluneBackupExtractorDlg::AppendLog(text);
  }
  bool JobRunning() const { return m_workers.Busy(); }

 private:
  LogRecord& record_;
};

class StartJobTest : public testing::Test {
 public:
  void SetUp() override {
    previousHook = SetMessageBoxHook([this](const std::u16string& text, UINT type) {
      boxes.push_back(text);
      EXPECT_EQ(type, UINT(MB_OK));
      return IDOK;
    });
    ASSERT_TRUE(dlg->Create(IDD_EXTRACTOR_DIALOG));
  }
  void TearDown() override {
    if (dlg) dlg->DestroyWindow();  // waits for a job still running
    SetMessageBoxHook(previousHook);
  }

  CWnd* Item(int id) { return dlg->GetDlgItem(id); }
  std::u16string Text(int id) {
    CString text;
    Item(id)->GetWindowText(text);
    return text.str();
  }
  void Set(int id, std::string_view utf8) { Item(id)->SetWindowText(U16(utf8).c_str()); }
  void SetFolder(int id, const fs::path& path) { Set(id, path.native()); }
  void Press() { QTest::mouseClick(Item(IDC_BTN_START)->Widget(), Qt::LeftButton); }
  bool Ready() { return Text(IDC_BTN_START) == kReady && Item(IDC_BTN_START)->IsWindowEnabled(); }
  bool Running() {
    return Text(IDC_BTN_START) == kRunning && !Item(IDC_BTN_START)->IsWindowEnabled();
  }
  // A valid set whose package is listed and selected.
  BackupSet ValidSet() {
    BackupSet set(dir.path() / "set");
    set.AddFile("item", "/data/user/0/com.tencent.mm/f", "content");
    SetFolder(IDC_EDIT_BACKUP_DIR, set.root());
    Item(IDC_COMBO_APP)->SendMessage(CB_SETCURSEL, 0);
    return set;
  }

  // Starts a job whose one item is a payload of one byte more than a 1 MiB chunk, and
  // returns once the worker is held at that item's line: a stop request reaches the job
  // before the item's output file can be whole, however fast the machine.
  void StartHeldJob() {
    BackupSet set(dir.path() / "set");
    set.AddFile("large", "/data/user/0/large", std::string((1u << 20) + 1, 'L'));
    SetFolder(IDC_EDIT_BACKUP_DIR, set.root());
    Item(IDC_COMBO_APP)->SendMessage(CB_SETCURSEL, 0);
    SetFolder(IDC_EDIT_OUTPUT_DIR, dir.path() / "out");
    Set(IDC_EDIT_PASSWORD, BackupSet::kPassword);
    record.holdAt = u"正在解压文件：large";
    Press();
    ASSERT_TRUE(boxes.empty());
    ASSERT_TRUE(ServeUntil([&] { return record.Has(record.holdAt); }));
  }
  // The job stopped: its cut file removed (nothing at all in the output folder, no hidden
  // file either) and no final line.
  void ExpectStopped() {
    EXPECT_TRUE(testing_support::ReadTree(dir.path() / "out").empty());
    std::lock_guard lock(record.mutex);
    EXPECT_EQ(record.lines, std::vector<std::u16string>{u"正在解压文件：large\r\n"});
  }

  TempDir dir;
  LogRecord record;
  std::unique_ptr<RecordingDlg> dlg = std::make_unique<RecordingDlg>(record);
  std::vector<std::u16string> boxes;
  MessageBoxHook previousHook;
};

TEST_F(StartJobTest, EachCheckStopsTheStartWithItsMessageInOrder) {
  WriteFile(dir.path() / "a-file", "x");
  struct Case {
    const char* name;
    std::function<void(StartJobTest&)> arrange;
    std::vector<std::u16string> messages;
  };
  const std::vector<Case> cases = {
      {"no backup folder", [](StartJobTest&) {}, {u"请正确选择备份目录！"}},
      {"a backup folder gone since it was chosen",
       [](StartJobTest& t) {
         BackupSet set(t.dir.path() / "gone");
         t.SetFolder(IDC_EDIT_BACKUP_DIR, set.root());
         fs::remove_all(set.root());
       },
       {u"备份目录无效！", u"请正确选择备份目录！"}},
      {"no package selected",
       [](StartJobTest& t) {
         BackupSet set(t.dir.path() / "other");
         set.AddItem("i", ItemFields{}, "x");  // com.example.app: listed, not selected
         t.SetFolder(IDC_EDIT_BACKUP_DIR, set.root());
       },
       {u"请选择应用类型！"}},
      {"no output folder", [](StartJobTest& t) { t.ValidSet(); }, {u"请正确选择解压目录！"}},
      {"an output folder that is a file",
       [](StartJobTest& t) {
         t.ValidSet();
         t.SetFolder(IDC_EDIT_OUTPUT_DIR, t.dir.path() / "a-file");
       },
       {u"创建解压目录失败！"}},
      {"no password",
       [](StartJobTest& t) {
         t.ValidSet();
         t.SetFolder(IDC_EDIT_OUTPUT_DIR, t.dir.path() / "out");
       },
       {u"请填写正确的解压密码！"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Set(IDC_EDIT_LOG, "earlier text");
    c.arrange(*this);
    boxes.clear();
    Press();
    EXPECT_EQ(boxes, c.messages);
    EXPECT_EQ(Text(IDC_EDIT_LOG), u"") << "every press clears the log first";
    EXPECT_TRUE(Ready());
    Set(IDC_EDIT_BACKUP_DIR, "");
    Set(IDC_EDIT_OUTPUT_DIR, "");
    Item(IDC_COMBO_APP)->SendMessage(CB_RESETCONTENT);
  }
}

TEST_F(StartJobTest, TheOutputFolderIsMadeWithItsParentsBeforeThePasswordIsLookedAt) {
  ValidSet();
  SetFolder(IDC_EDIT_OUTPUT_DIR, dir.path() / "deep/er/out");
  Press();
  EXPECT_EQ(boxes, std::vector<std::u16string>{u"请填写正确的解压密码！"});
  EXPECT_TRUE(fs::is_directory(dir.path() / "deep/er/out"));
}

TEST(ItemKeyTest, SixteenLowerCaseHexDigitsOfTheUtf8PasswordsDigest) {
  EXPECT_EQ(DeriveItemKey(u"abc"), "ba7816bf8f01cfea");
  EXPECT_EQ(DeriveItemKey(u" "), "36a9e7f1c95b82ff");
  EXPECT_EQ(DeriveItemKey(u"密码"), "a621ab606db2a11f") << "hashed as UTF-8, not UTF-16";
  EXPECT_EQ(DeriveItemKey(u""), "e3b0c44298fc1c14");
  EXPECT_EQ(DeriveItemKey(u"backup password"), testing_support::DeriveItemKey("backup password"));
}

// Whether the string object's own bytes, apart from the characters it holds, keep four
// consecutive characters of secret: there nothing wipes them, not even the job's end.
bool ObjectKeepsPartOf(const std::string& s, std::string_view secret) {
  const auto* raw = reinterpret_cast<const char*>(&s);
  std::string bytes(raw, sizeof s);
  const std::ptrdiff_t at = s.data() - raw;
  if (at >= 0 && at < std::ptrdiff_t(sizeof s))
    std::fill_n(bytes.begin() + at, s.size(), '\0');  // held inline: read and wiped there
  for (std::size_t i = 0; i + 4 <= secret.size(); ++i)
    if (bytes.find(secret.substr(i, 4)) != std::string::npos) return true;
  return false;
}

// A key grown character by character leaves its first characters in the inline buffer it
// outgrew; a string reused for the key must not keep what it held before either.
TEST(ItemKeyTest, TheKeyIsHeldOnlyWhereItIsReadAndWiped) {
  const std::string expected = testing_support::DeriveItemKey("backup password");
  const std::string returned = DeriveItemKey(u"backup password");
  EXPECT_EQ(returned, expected);
  EXPECT_FALSE(ObjectKeepsPartOf(returned, expected));

  const std::string previous = "earlier secret!";  // short enough to be held inline
  std::string reused = previous;
  DeriveItemKey(u"backup password", reused);
  EXPECT_EQ(reused, expected);
  EXPECT_FALSE(ObjectKeepsPartOf(reused, expected));
  EXPECT_FALSE(ObjectKeepsPartOf(reused, previous));
}

TEST_F(StartJobTest, AWholeJobFromTheDialog) {
  const auto expected = testing_support::WriteSampleSet(dir.path() / "set");
  SetFolder(IDC_EDIT_BACKUP_DIR, dir.path() / "set");
  EXPECT_EQ(Text(IDC_COMBO_APP), u"com.tencent.mm") << "preselected";
  SetFolder(IDC_EDIT_OUTPUT_DIR, dir.path() / "out");
  Set(IDC_EDIT_PASSWORD, BackupSet::kPassword);
  Press();
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(Running()) << "before the worker can reach the dialog";
  ASSERT_TRUE(ServeUntil([&] { return Ready(); }));

  EXPECT_EQ(testing_support::ReadTree(dir.path() / "out"), expected);
  // Items come in the folder's listing order, whatever it is; the count comes last, then the
  // failures: item4's path climbs out of the output folder.
  std::u16string log = Text(IDC_EDIT_LOG);
  const std::u16string last =
      u"所有文件解压完成，共解压5个文件。\r\n另有1个文件解压失败，详见上方日志。\r\n";
  ASSERT_TRUE(log.ends_with(last)) << U8(log);
  EXPECT_NE(log.find(u"正在解压文件：item4\r\n文件路径无效，已跳过！\r\n"), std::u16string::npos);
  std::vector<std::u16string> lines;
  for (std::size_t at = 0, end; (end = log.find(u"\r\n", at)) < log.size() - last.size();
       at = end + 2)
    lines.push_back(log.substr(at, end - at));
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"文件路径无效，已跳过！", u"正在解压文件：item1",
                                                u"正在解压文件：item2", u"正在解压文件：item3",
                                                u"正在解压文件：item4", u"正在解压文件：item5"}));
  EXPECT_FALSE(fs::exists(dir.path() / "escape"));
}

TEST_F(StartJobTest, TheScanListsWhatTheWorkerExtractsForAnItemNamedWithAColon) {
  BackupSet set(dir.path() / "set");
  set.AddItem("a:b", ItemFields{.packageName = "com.only", .path = "/data/user/0/f"}, "only");
  SetFolder(IDC_EDIT_BACKUP_DIR, set.root());
  ASSERT_EQ(Item(IDC_COMBO_APP)->SendMessage(CB_SETCURSEL, 0), 0);
  EXPECT_EQ(Text(IDC_COMBO_APP), u"com.only") << "the package's only item is read";
  SetFolder(IDC_EDIT_OUTPUT_DIR, dir.path() / "out");
  Set(IDC_EDIT_PASSWORD, BackupSet::kPassword);
  Press();
  ASSERT_TRUE(ServeUntil([&] { return Ready(); }));
  EXPECT_EQ(Text(IDC_EDIT_LOG), u"正在解压文件：a:b\r\n所有文件解压完成，共解压1个文件。\r\n");
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "out/f"), "only");
}

TEST_F(StartJobTest, FoldersWithColonsAsterisksAndBackslashesAreUsedAsTheyStand) {
  struct Case {
    const char* name;
    std::function<void(StartJobTest&, int edit, const fs::path&)> choose;
  };
  const std::vector<Case> cases = {
      {"typed",
       [](StartJobTest& t, int edit, const fs::path& folder) { t.SetFolder(edit, folder); }},
      {"picked",
       [](StartJobTest& t, int edit, const fs::path& folder) {
         auto previous = SetFolderPickerHook([&] { return U16(folder.native()); });
         const int button =
             edit == IDC_EDIT_BACKUP_DIR ? IDC_BTN_BROWSE_BACKUP : IDC_BTN_BROWSE_OUTPUT;
         QTest::mouseClick(t.Item(button)->Widget(), Qt::LeftButton);
         SetFolderPickerHook(previous);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir.path() / c.name;
    BackupSet set(root / "备份 10:30*\\");
    set.AddFile("item", "/data/user/0/d/f", "content");
    const fs::path out = root / "2024:01*\\" / "x\\";
    c.choose(*this, IDC_EDIT_BACKUP_DIR, set.root());
    ASSERT_EQ(Item(IDC_COMBO_APP)->SendMessage(CB_SETCURSEL, 0), 0);
    c.choose(*this, IDC_EDIT_OUTPUT_DIR, out);
    EXPECT_EQ(Text(IDC_EDIT_BACKUP_DIR), U16(set.root().native()));
    EXPECT_EQ(Text(IDC_EDIT_OUTPUT_DIR), U16(out.native()));
    Set(IDC_EDIT_PASSWORD, BackupSet::kPassword);
    Press();
    ASSERT_TRUE(ServeUntil([&] { return Ready(); }));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(testing_support::ReadTree(out),
              (std::map<std::string, std::string>{{"d/f", "content"}}));
    // Nothing was made where the person did not point.
    std::set<fs::path> made;
    for (const auto& e : fs::recursive_directory_iterator(root)) made.insert(e.path());
    EXPECT_EQ(made, (std::set<fs::path>{set.root(), set.app(), set.app() / "item",
                                        root / "2024:01*\\", out, out / "d", out / "d/f"}));
  }
}

TEST_F(StartJobTest, AThreadThatCannotStartGivesTheButtonBack) {
  ValidSet();
  SetFolder(IDC_EDIT_OUTPUT_DIR, dir.path() / "out");
  Set(IDC_EDIT_PASSWORD, "pw");
  FailThreadStartsForTesting(true);
  Press();
  FailThreadStartsForTesting(false);
  EXPECT_TRUE(Ready());
  EXPECT_TRUE(boxes.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(Text(IDC_EDIT_LOG), u"");
  EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
}

TEST_F(StartJobTest, ClosingDuringAJobStopsItWithoutLeavingAFileCutShort) {
  StartHeldJob();
  dlg->DestroyWindow();  // what closing the dialog ends with; returns once the worker has ended
  ExpectStopped();
}

// The dialog as the program runs it: closed with Escape while its job runs, the job stops in
// time and the dialog's loop ends as any other close ends it (a job given up on would end the
// test process here).
TEST_F(StartJobTest, EscapeDuringAJobThatStopsInTimeEndsTheModalLoopNormally) {
  dlg->DestroyWindow();
  QTimer::singleShot(0, [&] {
    StartHeldJob();
    QTest::keyClick(Item(IDC_EDIT_OUTPUT_DIR)->Widget(), Qt::Key_Escape);
  });
  EXPECT_EQ(dlg->DoModal(), IDCANCEL);
  ExpectStopped();
}

// A picker held open by its hook when the dialog closes: the job stops while the picker is still
// open, the folder the picker then gives is not taken (this one would bring a message box), and
// the dialog's loop ends.
TEST_F(StartJobTest, ClosingWithAPickerOpenStopsTheJobAtOnceAndTakesNoFolder) {
  dlg->DestroyWindow();
  bool stoppedWithThePickerOpen = false;
  FolderPickerHook previous = SetFolderPickerHook([&]() -> std::optional<std::u16string> {
    QTest::keyClick(Item(IDC_EDIT_OUTPUT_DIR)->Widget(), Qt::Key_Escape);
    stoppedWithThePickerOpen = ServeUntil([&] { return !dlg->JobRunning(); });
    return U16((dir.path() / "no-such-folder").native());
  });
  QTimer::singleShot(0, [&] {
    StartHeldJob();
    QTest::mouseClick(Item(IDC_BTN_BROWSE_BACKUP)->Widget(), Qt::LeftButton);
  });
  EXPECT_EQ(dlg->DoModal(), IDCANCEL);
  SetFolderPickerHook(previous);
  EXPECT_TRUE(stoppedWithThePickerOpen);
  EXPECT_TRUE(boxes.empty());
  ExpectStopped();
}

TEST_F(StartJobTest, ADialogFreedDuringAJobStopsItAndWaitsForIt) {
  StartHeldJob();
  dlg.reset();  // no WM_DESTROY: the destructor alone
  ExpectStopped();
  QCoreApplication::processEvents();  // nothing of the job may be left to reach the dialog
}

}  // namespace
