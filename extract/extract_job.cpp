#include "extract/extract_job.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/file_stream.h"
#include "extract/backup_file_header.h"
#include "extract/extract_item.h"
#include "platform/base/native_path.h"

namespace fs = std::filesystem;

namespace {

std::u16string FileName(const FPath& path) {
  auto slash = path.text.rfind(u'/');
  return slash == std::u16string::npos ? path.text : path.text.substr(slash + 1);
}

// Writes the item when it is one of the job's package; the number of files written.
std::uint64_t ExtractListedItem(ExtractJob& job, const FPath& itemPath) {
  if (itemPath.text.empty() || !IsRegularFile(itemPath)) return 0;
  FFileStream input(itemPath, FFileStream::kRead);
  BackupFileHeader header;
  if (!ReadBackupFileHeader(input, HeaderChecks::Extractable, header)) return 0;
  if (header.isBaseApk || header.packageName != job.packageName) return 0;
  const std::u16string line = u"正在解压文件：" + FileName(itemPath) + u"\r\n";
  job.dialog->AppendLog(line.c_str());
  return ExtractItem(job, input, itemPath, header);
}

}  // namespace

void ExtractBackupFiles(ExtractJob& job) {
  std::uint64_t count = 0;
  const FPath appDir(job.backupDir, "App");
  std::error_code ec;
  // A listing that fails part-way (the drive went away) ends the walk as its end would: the
  // failing increment leaves the end iterator.
  for (auto it = appDir.ListDir(); it != fs::directory_iterator(); it.increment(ec)) {
    if (job.StopRequested()) return;
    // The name exactly as listed: on Linux a name may hold characters that normalizing would
    // change, and the item file must be opened under its own name.
    FPath itemPath;
    itemPath.text = platform::FromNativePath(it->path().native());
    count += ExtractListedItem(job, itemPath);
  }
  if (job.StopRequested()) return;
  const std::string total = std::to_string(count);
  const std::u16string line =
      u"所有文件解压完成，共解压" + std::u16string(total.begin(), total.end()) + u"个文件。\r\n";
  job.dialog->AppendLog(line.c_str());
  job.dialog->SetStartButton(u"开始解压", true);
}

std::uint32_t RunExtractJob(ExtractJob* job) {
  ExtractBackupFiles(*job);
  delete job;
  return 0;
}
