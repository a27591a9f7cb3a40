#include "extract/extract_job.h"

#include <openssl/crypto.h>

#include <string>

#include "core/file_stream.h"
#include "core/text_conversion.h"
#include "extract/backup_file_header.h"
#include "extract/extract_item.h"
#include "extract/walk_item_files.h"

namespace {

std::u16string FileName(const FPath& path) {
  auto slash = path.text.rfind(u'/');
  return slash == std::u16string::npos ? path.text : path.text.substr(slash + 1);
}

std::u16string UnreadableLine(const FPath& itemPath) {
  return u"无法读取备份文件：" + FileName(itemPath) + u"\r\n";
}

// Writes the item when it is one of the job's package. A header that could not be read for an
// error of the file may have been the package's, and is told.
ItemResult ExtractListedItem(ExtractJob& job, const FPath& itemPath, FFileStream& input) {
  BackupFileHeader header;
  if (!ReadBackupFileHeader(input, HeaderChecks::Extractable, header)) {
    if (!input.ReadFailed()) return {};
    job.dialog->AppendLog(UnreadableLine(itemPath).c_str());
    return {0, 1};
  }
  if (header.isBaseApk || header.packageName != job.packageName) return {};
  const std::u16string line = u"正在解压文件：" + FileName(itemPath) + u"\r\n";
  job.dialog->AppendLog(line.c_str());
  return ExtractItem(job, input, header);
}

// The dialog must hear of the end however the job ended; a dialog call that throws in turn
// has nothing left to tell.
void ReportAbort(JobDialog& dialog) noexcept {
  try {
    dialog.AppendLog(u"解压任务异常终止！\r\n");
  } catch (...) {
  }
  try {
    dialog.SetStartButton(u"开始解压", true);
  } catch (...) {
  }
}

}  // namespace

ExtractJob::~ExtractJob() { OPENSSL_cleanse(key.data(), key.size()); }

void ExtractBackupFiles(ExtractJob& job) {
  std::uint64_t count = 0;
  std::uint64_t failed = 0;
  const auto extract = [&](const FPath& itemPath, FFileStream& input) {
    if (job.StopRequested()) return false;
    const ItemResult item = ExtractListedItem(job, itemPath, input);
    count += item.written;
    failed += item.failed;
    return true;
  };
  // What could not be read may have been an item of the package: it is told and counted.
  const auto unread = [&](const FPath& path, WalkFailure failure) {
    if (job.StopRequested()) return false;
    const std::u16string line =
        failure == WalkFailure::kListingFailed ? u"读取备份目录失败！\r\n" : UnreadableLine(path);
    job.dialog->AppendLog(line.c_str());
    ++failed;
    return true;
  };
  WalkItemFiles(job.backupDir, extract, unread);
  if (job.StopRequested()) return;
  const std::u16string total = u"所有文件解压完成，共解压" + Decimal(count) + u"个文件。\r\n";
  job.dialog->AppendLog(total.c_str());
  if (failed > 0) {
    const std::u16string line = u"另有" + Decimal(failed) + u"个文件解压失败，详见上方日志。\r\n";
    job.dialog->AppendLog(line.c_str());
  }
  job.dialog->SetStartButton(u"开始解压", true);
}

std::uint32_t RunExtractJob(ExtractJob* job) {
  try {
    ExtractBackupFiles(*job);
  } catch (...) {
    ReportAbort(*job->dialog);
  }
  delete job;
  return 0;
}
