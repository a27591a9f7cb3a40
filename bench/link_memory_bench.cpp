// Peak memory of a job whose archive holds what a walk must keep no records of: a great many
// symbolic links, which are left out, and one name linked again and again to an empty file.
//
// Usage: link_memory_bench [--symlinks N] [--relinks N] [--dir PATH]
// Defaults: 2,000,000 symbolic links in a gzip-compressed newc cpio; 1,000,000 hard links of "B"
// to an empty "A" in a gzip-compressed tar. Each archive is the one item of a backup set built
// below PATH (default: the temporary folder), extracted by a job in a process of its own, which
// reports its peak resident memory (VmHWM). Exits non-zero when a job's last line is not the one
// expected.
#include <archive.h>
#include <archive_entry.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/fpath.h"
#include "extract/extract_job.h"
#include "platform/base/locale.h"
#include "platform/base/native_path.h"
#include "tests/support/backup_set.h"

namespace fs = std::filesystem;

namespace {

const std::string kPackage = "com.example.app";

struct Options {
  long symlinks = 2000000;
  long relinks = 1000000;
  fs::path dir = fs::temp_directory_path();
};

// An archive written entry by entry, gzip-compressed, into memory.
class Writer {
 public:
  explicit Writer(int (*format)(archive*)) : a_(archive_write_new(), archive_write_free) {
    if (format(a_.get()) != ARCHIVE_OK || archive_write_add_filter_gzip(a_.get()) != ARCHIVE_OK ||
        archive_write_open(a_.get(), &bytes_, nullptr, Append, nullptr) != ARCHIVE_OK)
      throw std::runtime_error(archive_error_string(a_.get()));
  }
  void Add(const std::string& name, unsigned type, const char* symlink, const char* hardlink) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(),
                                                                    archive_entry_free);
    archive_entry_copy_pathname(e.get(), name.c_str());
    archive_entry_set_filetype(e.get(), type);
    archive_entry_set_perm(e.get(), 0644);
    archive_entry_set_size(e.get(), 0);
    if (symlink) archive_entry_copy_symlink(e.get(), symlink);
    if (hardlink) archive_entry_copy_hardlink(e.get(), hardlink);
    if (archive_write_header(a_.get(), e.get()) < ARCHIVE_WARN)
      throw std::runtime_error(archive_error_string(a_.get()));
  }
  std::string Finish() {
    if (archive_write_close(a_.get()) != ARCHIVE_OK)
      throw std::runtime_error(archive_error_string(a_.get()));
    return std::move(bytes_);
  }

 private:
  static la_ssize_t Append(archive*, void* out, const void* buffer, size_t length) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(buffer), length);
    return la_ssize_t(length);
  }
  std::unique_ptr<archive, decltype(&archive_write_free)> a_;
  std::string bytes_;
};

class LastLine final : public JobDialog {
 public:
  void AppendLog(const char16_t* text) override { last = text; }
  void SetStartButton(const char16_t*, bool) override {}
  std::u16string last;
};

long PeakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return -1;
}

// The child: one job on the set at root, then its peak and whether it wrote count files.
int RunJob(const fs::path& root, long count) {
  testing_support::BackupSet set(root);
  FPath out, backup;
  out.text = platform::FromNativePath((root / "out").native());
  backup.text = platform::FromNativePath(root.native());
  fs::create_directories(root / "out");
  LastLine dialog;
  ExtractJob job{set.key(), out, backup, kPackage, &dialog};
  const auto start = std::chrono::steady_clock::now();
  ExtractBackupFiles(job);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string n = std::to_string(count);
  const bool ok = dialog.last == u"所有文件解压完成，共解压" + std::u16string(n.begin(), n.end()) +
                                     u"个文件。\r\n";
  std::printf("  job: %.1f s, peak resident memory %.1f MiB (goal < 32)%s\n", seconds,
              double(PeakKiB()) / 1024, ok ? "" : "  LAST LINE WRONG");
  return ok ? 0 : 1;
}

// The job in a process of its own, whose peak is its alone.
bool Measure(const char* what, const fs::path& root, const std::string& archive, long count) {
  testing_support::BackupSet set(root);
  set.AddArchive("archive", archive);
  std::printf("%s (archive item %.1f MiB):\n", what, double(archive.size()) / (1 << 20));
  std::fflush(stdout);
  const std::string countText = std::to_string(count);
  const pid_t child = fork();
  if (child == 0) {
    execl("/proc/self/exe", "link_memory_bench", "--job", root.c_str(), countText.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  fs::remove_all(root);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Run(const Options& o) {
  const fs::path root = o.dir / ("link-memory-bench-" + std::to_string(getpid()));
  bool ok = true;
  {
    Writer cpio(archive_write_set_format_cpio_newc);
    for (long i = 0; i < o.symlinks; ++i)
      cpio.Add("data/user/0/" + kPackage + "/l/" + std::to_string(i), AE_IFLNK, "t", nullptr);
    ok = Measure((std::to_string(o.symlinks) + " symbolic links, newc cpio").c_str(),
                 root / "symlinks", cpio.Finish(), 0) &&
         ok;
  }
  {
    Writer tar(archive_write_set_format_pax_restricted);
    const std::string a = "data/user/0/" + kPackage + "/A";
    tar.Add(a, AE_IFREG, nullptr, nullptr);
    for (long i = 0; i < o.relinks; ++i)
      tar.Add("data/user/0/" + kPackage + "/B", AE_IFREG, nullptr, a.c_str());
    ok = Measure((std::to_string(o.relinks) + " links of B to an empty A, tar").c_str(),
                 root / "relinks", tar.Finish(), o.relinks + 1) &&
         ok;
  }
  fs::remove_all(root);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseUtf8Locale();
  try {
    if (argc == 4 && std::strcmp(argv[1], "--job") == 0) return RunJob(argv[2], std::stol(argv[3]));
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
      const std::string flag = argv[i];
      if (flag == "--symlinks")
        o.symlinks = std::stol(argv[i + 1]);
      else if (flag == "--relinks")
        o.relinks = std::stol(argv[i + 1]);
      else if (flag == "--dir")
        o.dir = argv[i + 1];
      else
        throw std::invalid_argument("unknown option " + flag);
    }
    return Run(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "link_memory_bench: %s\n", e.what());
    return 2;
  }
}
