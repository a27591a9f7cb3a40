// The whole tool on a set of many small items: a job started from the main dialog and run
// until the start button comes back, against ExtractBackupFiles alone on the same set; and
// how many lines a second the log box takes from a worker.
//
// Usage: window_bench [--items N] [--item-kib N] [--dir PATH] [--rounds N]
// Defaults: 20000 single-file items of 4 KiB, the best of 3 rounds, the set in a new folder
// below PATH (default: the temporary folder), removed afterwards. The dialog runs on the X
// server when DISPLAY is set, else on Qt's offscreen platform. Exits non-zero when either
// run's log or output is not what the set must give.
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/marlune_backup_extractor_dlg.h"
#include "extract/extract_job.h"
#include "platform/base/locale.h"
#include "platform/base/native_path.h"
#include "platform/ui/message_box.h"
#include "res/resource.h"
#include "tests/support/backup_set.h"

namespace fs = std::filesystem;
using testing_support::BackupSet;

namespace {

const std::string kPackage = "com.example.app";
constexpr char16_t kReady[] = u"开始解压";

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

struct Options {
  int items = 20000;
  std::size_t itemKiB = 4;
  fs::path dir = fs::temp_directory_path();
  int rounds = 3;
};

Options Parse(int argc, char** argv) {
  Options o;
  if (argc % 2 == 0) throw std::invalid_argument("every option takes a value");
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--items")
      o.items = std::max(0, std::stoi(argv[i + 1]));
    else if (flag == "--item-kib")
      o.itemKiB = std::stoull(argv[i + 1]);
    else if (flag == "--dir")
      o.dir = argv[i + 1];
    else if (flag == "--rounds")
      o.rounds = std::max(1, std::stoi(argv[i + 1]));
    else
      throw std::invalid_argument("unknown option " + flag);
  }
  return o;
}

FPath ToFPath(const fs::path& path) {
  FPath p;
  p.text = platform::FromNativePath(path.native());
  return p;
}

std::u16string FinalLine(int files) {
  std::string n = std::to_string(files);
  return u"所有文件解压完成，共解压" + std::u16string(n.begin(), n.end()) + u"个文件。\r\n";
}

std::u16string TextOf(const platform::CWnd* wnd) {
  platform::CString text;
  wnd->GetWindowText(text);
  return text.str();
}

class LastLineDialog final : public JobDialog {
 public:
  void AppendLog(const char16_t* text) override { last = text; }
  void SetStartButton(const char16_t*, bool) override {}
  std::u16string last;
};

// Serves the user-interface thread until the start button is back.
void ServeUntilReady(CMarluneBackupExtractorDlg& dlg) {
  platform::CWnd* start = dlg.GetDlgItem(IDC_BTN_START);
  while (!(start->IsWindowEnabled() && TextOf(start) == kReady))
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

class Bench {
 public:
  Bench(const Options& o, const fs::path& root) : o_(o), root_(root), set_(root / "backup") {}

  void BuildSet() {
    std::string content(o_.itemKiB << 10, '\0');
    for (int i = 0; i < o_.items; ++i) {
      std::string n = std::to_string(i);
      content.replace(0, n.size(), n);
      set_.AddFile("item-" + n, "/data/user/0/" + kPackage + "/files/items/" + n, content);
    }
  }

  double Engine() {
    LastLineDialog dialog;
    ExtractJob job{set_.key(), ToFPath(Out()), ToFPath(set_.root()), kPackage, &dialog};
    ::sync();
    auto start = Clock::now();
    ExtractBackupFiles(job);
    double t = Seconds(start);
    ok_ = ok_ && dialog.last == FinalLine(o_.items) && OutputWhole();
    return t;
  }

  // The dialog as a person fills it in; the clock runs from the press to the button's return.
  double Window() {
    CMarluneBackupExtractorDlg dlg;
    if (!dlg.Create(IDD_EXTRACTOR_DIALOG)) throw std::runtime_error("no dialog");
    dlg.GetDlgItem(IDC_EDIT_BACKUP_DIR)->SetWindowText(ToFPath(set_.root()).text.c_str());
    dlg.GetDlgItem(IDC_COMBO_APP)->SendMessage(platform::CB_SETCURSEL, 0);
    dlg.GetDlgItem(IDC_EDIT_OUTPUT_DIR)->SetWindowText(ToFPath(Out()).text.c_str());
    std::u16string password(BackupSet::kPassword.begin(), BackupSet::kPassword.end());
    dlg.GetDlgItem(IDC_EDIT_PASSWORD)->SetWindowText(password.c_str());
    QCoreApplication::processEvents();
    ::sync();
    auto start = Clock::now();
    static_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_BTN_START)->Widget())->click();
    ServeUntilReady(dlg);
    double t = Seconds(start);
    ok_ = ok_ && LogIsWhole(TextOf(dlg.GetDlgItem(IDC_EDIT_LOG))) && OutputWhole();
    dlg.DestroyWindow();
    return t;
  }

  // A worker logging as many lines as the job logs, and nothing else.
  double LogLines() {
    CMarluneBackupExtractorDlg dlg;
    if (!dlg.Create(IDD_EXTRACTOR_DIALOG)) throw std::runtime_error("no dialog");
    dlg.GetDlgItem(IDC_EDIT_LOG)->SetWindowText(u"");
    JobDialog& face = dlg;
    face.SetStartButton(u"正在解压...", false);
    QCoreApplication::processEvents();
    auto start = Clock::now();
    std::thread worker([&] {
      for (int i = 0; i < o_.items; ++i) {
        std::string n = std::to_string(i);
        face.AppendLog(
            (u"正在解压文件：item-" + std::u16string(n.begin(), n.end()) + u"\r\n").c_str());
      }
      face.AppendLog(FinalLine(o_.items).c_str());
      face.SetStartButton(kReady, true);
    });
    ServeUntilReady(dlg);
    double t = Seconds(start);
    worker.join();
    ok_ = ok_ && LogIsWhole(TextOf(dlg.GetDlgItem(IDC_EDIT_LOG)));
    dlg.DestroyWindow();
    return t;
  }

  void ClearOut() {
    fs::remove_all(Out());
    fs::create_directories(Out());
  }
  bool ok() const { return ok_; }

 private:
  fs::path Out() const { return root_ / "out"; }

  bool OutputWhole() const {
    if (o_.items == 0) return true;
    fs::path last = Out() / kPackage / "files/items" / std::to_string(o_.items - 1);
    return fs::exists(last) && fs::file_size(last) == (o_.itemKiB << 10);
  }

  // One line per item, in whatever order the folder lists them, then the count.
  bool LogIsWhole(const std::u16string& log) const {
    std::size_t lines = 0;
    for (std::size_t at = log.find(u"正在解压文件："); at != std::u16string::npos;
         at = log.find(u"正在解压文件：", at + 1))
      ++lines;
    return lines == std::size_t(o_.items) && log.ends_with(FinalLine(o_.items));
  }

  const Options& o_;
  fs::path root_;
  BackupSet set_;
  bool ok_ = true;
};

int Run(const Options& o) {
  std::string pattern = (o.dir / "window-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  const fs::path root = pattern;
  struct Cleanup {
    fs::path root;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(root, ec);
    }
  } cleanup{root};

  Bench bench(o, root);
  auto start = Clock::now();
  bench.BuildSet();
  std::printf("backup set: %d items of %zu KiB, built in %.1f s; the dialog on Qt's %s platform\n",
              o.items, o.itemKiB, Seconds(start),
              QGuiApplication::platformName().toStdString().c_str());

  // Best of several rounds, the two runs taking turns, so neither is charged alone for a
  // machine that is busy for a moment.
  double engine = 1e300, window = 1e300, log = 1e300;
  for (int round = 0; round < o.rounds; ++round) {
    bench.ClearOut();
    engine = std::min(engine, bench.Engine());
    bench.ClearOut();
    window = std::min(window, bench.Window());
    log = std::min(log, bench.LogLines());
  }
  const double lines = o.items + 1.0;
  std::printf("engine (ExtractBackupFiles):  %8.3f s\n", engine);
  std::printf("through the window:           %8.3f s  %s\n", window,
              bench.ok() ? "log and output checked" : "LOG OR OUTPUT WRONG");
  std::printf("window / engine:                 %.2f  (goal <= 1.50)\n", window / engine);
  std::printf("log box during the job: %.0f lines/s\n", lines / window);
  std::printf("log box alone: %.0f lines from a worker standing in it after %.3f s, %.0f lines/s\n",
              lines, log, lines / log);
  return bench.ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  platform::UseUtf8Locale();  // after Qt's object, which resets the locale
  // A message box would wait for a person: the set or the dialog is not what it should be.
  platform::SetMessageBoxHook([](const std::u16string& text, platform::UINT) -> int {
    std::fprintf(stderr, "window_bench: message box: %s\n",
                 QString::fromStdU16String(text).toStdString().c_str());
    std::exit(2);
  });
  try {
    return Run(Parse(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_bench: %s\n", e.what());
    return 2;
  }
}
