#include "extract/extract_item.h"

#include <openssl/evp.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "core/archive_extractor.h"
#include "core/decryptor.h"
#include "core/output_file.h"
#include "core/text_conversion.h"
#include "extract/chunk_writer.h"
#include "extract/payload_archive.h"
#include "extract/zip_entry_path.h"

namespace {

constexpr std::size_t kChunkSize = 1048576;
constexpr std::uint64_t kBlockSize = 16;
constexpr std::string_view kPrivatePrefix = "/data/user/0/";
constexpr std::string_view kClonePrefix = "/data/user/999/";

FPath FromUtf8(std::string_view bytes) {
  return FPath::FromUtf8(bytes.data(), std::int32_t(bytes.size()));
}

// What the worker thread keeps from one payload to the next: memory fresh from the system
// costs a page fault per page, which for a payload of a few MiB weighs as much as its bytes
// do, and the writer's thread is started once. Their number is fixed, whatever the payloads.
struct PayloadBuffers {
  std::string chunk;
  ChunkWriter::Buffer plain;  // lent to each payload's decryptor
  ChunkWriter writer;
};

thread_local PayloadBuffers keptBuffers;

enum class PayloadEnd { kWhole, kStopped, kWriteFailed, kShort };

// Decrypts the whole blocks chunk by chunk.
PayloadEnd DecryptChunks(const ExtractJob& job, FFileStream& input, FDecryptor& decryptor,
                         ChunkWriter& writer, std::string& chunk, std::uint64_t remaining) {
  chunk.reserve(kChunkSize);
  while (remaining > 0) {
    if (job.StopRequested()) return PayloadEnd::kStopped;
    std::uint64_t got = input.ReadString(chunk, std::min<std::uint64_t>(remaining, kChunkSize));
    if (got == 0) return PayloadEnd::kShort;
    remaining -= got;
    // The decrypted bytes lie at the start of the decryptor's buffer: the buffer goes to the
    // writer as it is, and the decryptor gets a written one back to fill with the next chunk.
    auto plain = decryptor.Update(chunk.data(), got);
    if (!plain.empty() && !writer.Write(decryptor.outBuffer, plain.size()))
      return PayloadEnd::kWriteFailed;
  }
  return PayloadEnd::kWhole;
}

// The payload's whole blocks decrypted, then its plain tail.
PayloadEnd WritePayload(const ExtractJob& job, FFileStream& input, FFileStream& output,
                        std::uint64_t length) {
  if (job.StopRequested()) return PayloadEnd::kStopped;
  const std::uint64_t tail = length % kBlockSize;
  PayloadBuffers& kept = keptBuffers;
  FDecryptor decryptor(EVP_aes_128_ecb(), job.key, "");
  std::swap(decryptor.outBuffer, kept.plain);
  // Two chunks or more: the next one is decrypted while the last one is written.
  kept.writer.Begin(output, /*threaded=*/length - tail > kChunkSize);
  PayloadEnd end;
  try {
    end = DecryptChunks(job, input, decryptor, kept.writer, kept.chunk, length - tail);
  } catch (...) {
    kept.writer.Finish();  // the writer's thread must be done with output before it goes
    throw;
  }
  if (!kept.writer.Finish()) end = PayloadEnd::kWriteFailed;
  if (end == PayloadEnd::kWhole) {
    auto last = decryptor.Final();
    if (!last.empty() && !output.Write(last.data(), last.size())) end = PayloadEnd::kWriteFailed;
  }
  if (end == PayloadEnd::kWhole && tail != 0 && !output.CopyFrom(input, tail))
    end = output.IsFailed() ? PayloadEnd::kWriteFailed : PayloadEnd::kShort;
  std::swap(decryptor.outBuffer, kept.plain);
  return end;
}

ItemResult Failed(ExtractJob& job, const char16_t* line) {
  job.dialog->AppendLog(line);
  return {0, 1};
}

ItemResult ExtractSingleFile(ExtractJob& job, FFileStream& input, const BackupFileHeader& header) {
  const FPath outputPath = MapItemOutputPath(job.outDir, header.path);
  if (outputPath.text.empty()) return Failed(job, u"文件路径无效，已跳过！\r\n");
  if (!outputPath.MakeParentDirs()) return Failed(job, u"创建解压文件目录失败！\r\n");
  FOutputFile file(outputPath);
  FFileStream output(file.Descriptor(), FFileStream::kWrite);
  if (!output.IsOpen()) return Failed(job, u"创建解压文件失败！\r\n");

  PayloadEnd end = WritePayload(job, input, output, header.length);
  output.Close();
  if (end == PayloadEnd::kWhole && output.IsFailed()) end = PayloadEnd::kWriteFailed;
  switch (end) {
    case PayloadEnd::kStopped:
      return {};
    case PayloadEnd::kWriteFailed:
      return Failed(job, u"写入文件失败！\r\n");
    case PayloadEnd::kShort:
      return Failed(job, u"文件数据不完整！\r\n");
    case PayloadEnd::kWhole:
      break;
  }
  // The place cannot take the file (a folder stands there, say): the old content stays. One
  // that holds another file once renamed had the hidden name swapped under us: what was written
  // is lost.
  if (!file.Commit())
    return Failed(job, file.Renamed() ? u"写入文件失败！\r\n" : u"创建解压文件失败！\r\n");
  return {1, 0};
}

ItemResult ExtractArchiveItem(ExtractJob& job, FFileStream& input, const BackupFileHeader& header) {
  if (job.StopRequested()) return {};
  PayloadBuffers& kept = keptBuffers;
  PayloadArchive archive(input, job.key, header.length, kept.chunk, kept.plain, job.stop);
  FArchiveReport report;
  const std::uint64_t written =
      ExtractArchive(archive, job.outDir, MapZipEntryPath, &report, job.stop);
  if (job.StopRequested()) return {written, 0};

  ItemResult result{written, report.failedEntries};
  const bool unread = !report.opened || !report.complete;
  if (archive.Truncated()) job.dialog->AppendLog(u"文件数据不完整！\r\n");
  if (unread) job.dialog->AppendLog(u"解压归档失败！\r\n");
  // A cut item counts once, however its archive ended.
  if (archive.Truncated() || unread) ++result.failed;
  if (report.failedEntries > 0) {
    const std::u16string line = u"有" + Decimal(report.failedEntries) + u"个归档文件解压失败！\r\n";
    job.dialog->AppendLog(line.c_str());
  }
  return result;
}

}  // namespace

namespace {

// True when the part below the output folder names that folder itself or a folder the mapping
// puts items in ("clone", "storage"): an item there would take the folder's own place. Empty
// and "." components name nothing of their own, however many there are.
bool NamesALayoutFolder(std::u16string_view below) {
  std::u16string_view named;
  int count = 0;
  for (std::size_t start = 0; start <= below.size();) {
    const std::size_t slash = std::min(below.find(u'/', start), below.size());
    const std::u16string_view part = below.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == u".") continue;
    if (++count > 1) return false;
    named = part;
  }
  return count == 0 || named == u"clone" || named == u"storage";
}

}  // namespace

FPath MapItemOutputPath(const FPath& outDir, const std::string& path) {
  std::string_view rest = path;
  const char* folder = nullptr;
  if (rest.starts_with(kPrivatePrefix)) {
    rest.remove_prefix(kPrivatePrefix.size());
  } else if (rest.starts_with(kClonePrefix)) {
    rest.remove_prefix(kClonePrefix.size());
    folder = "clone";
  } else {
    folder = "storage";
  }
  FPath below = FromUtf8(rest);
  if (folder) {
    FPath placed = FPath::FromAnsi(folder);
    placed.Append(below);
    below = std::move(placed);
  }
  if (NamesALayoutFolder(below.text)) return {};
  return JoinInside(outDir, std::move(below));
}

ItemResult ExtractItem(ExtractJob& job, FFileStream& input, const BackupFileHeader& header) {
  return header.isArchive ? ExtractArchiveItem(job, input, header)
                          : ExtractSingleFile(job, input, header);
}
