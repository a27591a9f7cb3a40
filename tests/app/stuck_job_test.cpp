// Closing the dialog while its job is stuck inside a call that does not return: the program
// ends all the same, leaving no hidden file behind. Ending the program cannot happen inside the
// test executable, so each case runs this very test again in a child process.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/marlune_backup_extractor_dlg.h"
#include "extract/payload_archive.h"
#include "res/resource.h"
#include "tests/app/closing.h"
#include "tests/support/archive_writer.h"
#include "tests/support/backup_set.h"
#include "tests/support/temp_dir.h"

extern char** environ;

using namespace platform;
using testing_support::BackupSet;
using testing_support::TempDir;
using testing_support::U16;
namespace fs = std::filesystem;

namespace {

// Set in the child: the folder the parent prepared.
constexpr char kChildFolder[] = "MBE_STUCK_JOB_FOLDER";
// The child's own ways of failing; 0 is the program's status when it closes.
constexpr int kNeverHeld = 2, kDialogReturned = 3;

struct CloseCase {
  const char* name;
  int focusId;
  Qt::Key key;  // Qt::Key_unknown: the close box
  int pickers;  // folder pickers open at the close, each opened inside the one before
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

bool HiddenFileIn(const fs::path& folder) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().filename().string().starts_with(".mbe-")) return true;
  return false;
}

void Fail(int status, const char* why) {
  std::fprintf(stderr, "child: %s\n", why);
  std::_Exit(status);
}

// The child: the dialog run as the program runs it, a job started from it whose worker is held
// for good inside its next read once an entry's hidden file stands in the output folder, and
// then the dialog closed, also from inside pickers opened meanwhile. Only the program's ending at
// the close gives the status 0.
void RunChild(const CloseCase& c, const fs::path& folder) {
  start_job_testing::onAbandon = nullptr;  // the program's own end, as it is
  const fs::path out = folder / "out";
  std::atomic<bool> held{false};
  payload_archive_testing::beforeRead = [&] {
    if (!HiddenFileIn(out)) return;
    held.store(true);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  };
  CMarluneBackupExtractorDlg dlg;
  QTimer::singleShot(0, [&] {
    dlg.GetDlgItem(IDC_EDIT_BACKUP_DIR)->SetWindowText(U16((folder / "set").native()).c_str());
    dlg.GetDlgItem(IDC_COMBO_APP)->SendMessage(CB_SETCURSEL, 0);
    dlg.GetDlgItem(IDC_EDIT_OUTPUT_DIR)->SetWindowText(U16(out.native()).c_str());
    dlg.GetDlgItem(IDC_EDIT_PASSWORD)->SetWindowText(U16(BackupSet::kPassword).c_str());
    QTest::mouseClick(dlg.GetDlgItem(IDC_BTN_START)->Widget(), Qt::LeftButton);
    QElapsedTimer timer;
    timer.start();
    while (!held.load()) {
      if (timer.elapsed() > 30000) Fail(kNeverHeld, "the worker never reached the held read");
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    testing_support::WithPickersOpen(dlg, c.pickers, [&](const std::vector<QFileDialog*>&) {
      testing_support::CloseDialogWith(dlg, c.focusId, c.key);
    });
  });
  dlg.DoModal();
  Fail(kDialogReturned, "the dialog closed and the program went on");
}

// Runs this test alone in a new process of this executable, with env added; the child's wait
// status, or nothing once a generous safety time has passed (the child is then killed).
std::optional<int> RunThisTestInAChild(const std::string& env) {
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::string self = "/proc/self/exe";
  std::vector<char*> argv{self.data(), const_cast<char*>(filter.c_str()), nullptr};
  std::vector<char*> envp{const_cast<char*>(env.c_str())};
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
    ADD_FAILURE() << "the child could not be started";
    return std::nullopt;
  }
  int status = 0;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > giveUp) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

class ClosingAStuckJob : public testing::TestWithParam<CloseCase> {};

TEST_P(ClosingAStuckJob, EndsTheProgramAndRemovesTheHiddenFileOfTheEntryInProgress) {
  if (const char* folder = std::getenv(kChildFolder)) RunChild(GetParam(), folder);

  TempDir dir;
  // The first entry is put in place within the first read; the second outgrows it.
  BackupSet set(dir.path() / "set");
  set.AddArchive("arch", testing_support::MakeArchive(
                             testing_support::ArchiveFormat::kTar,
                             {testing_support::File("data/user/0/first", "first"),
                              testing_support::File("data/user/0/big", std::string(3u << 20, 'b')),
                              testing_support::File("data/user/0/after", "after")}));
  const auto status = RunThisTestInAChild(std::string(kChildFolder) + "=" + dir.path().native());
  ASSERT_TRUE(status) << "the program did not end (killed after the safety time)";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  // What was put in place stays; the rest of the job is not done, and nothing hidden is left.
  EXPECT_EQ(testing_support::ListTree(dir.path() / "out"), std::set<std::string>{"first"});
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "out/first"), "first");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosingAStuckJob,
    testing::Values(CloseCase{"Escape", IDC_EDIT_OUTPUT_DIR, Qt::Key_Escape, 0},
                    CloseCase{"CloseBox", IDC_EDIT_LOG, Qt::Key_unknown, 0},
                    CloseCase{"EnterInPassword", IDC_EDIT_PASSWORD, Qt::Key_Return, 0},
                    CloseCase{"EscapeWithAPickerOpen", IDC_EDIT_OUTPUT_DIR, Qt::Key_Escape, 1},
                    CloseCase{"CloseBoxWithTwoPickersOpen", IDC_EDIT_LOG, Qt::Key_unknown, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
