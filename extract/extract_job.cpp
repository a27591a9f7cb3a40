#include "extract/extract_job.h"

#include <string>

#include "core/file_stream.h"
#include "extract/backup_file_header.h"
#include "extract/extract_item.h"
#include "extract/walk_item_files.h"

namespace {

std::u16string FileName(const FPath& path) {
  auto slash = path.text.rfind(u'/');
  return slash == std::u16string::npos ? path.text : path.text.substr(slash + 1);
}

// Writes the item when it is one of the job's package; the number of files written.
std::uint64_t ExtractListedItem(ExtractJob& job, const FPath& itemPath, FFileStream& input) {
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
  WalkItemFiles(job.backupDir, [&](const FPath& itemPath, FFileStream& input) {
    if (job.StopRequested()) return false;
    count += ExtractListedItem(job, itemPath, input);
    return true;
  });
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
