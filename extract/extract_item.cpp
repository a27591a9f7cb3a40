#include "extract/extract_item.h"

#include <openssl/evp.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "core/archive_extractor.h"
#include "core/decryptor.h"
#include "extract/chunk_writer.h"
#include "extract/temporary_archive.h"
#include "extract/zip_entry_path.h"

namespace {

constexpr std::size_t kChunkSize = 1048576;
constexpr std::uint64_t kBlockSize = 16;
// Starting the writer's thread costs about what writing a chunk does: it pays for itself only
// over a payload of several chunks.
constexpr std::uint64_t kThreadedFrom = 8 * kChunkSize;
constexpr std::string_view kPrivatePrefix = "/data/user/0/";
constexpr std::string_view kClonePrefix = "/data/user/999/";

FPath FromUtf8(std::string_view bytes) {
  return FPath::FromUtf8(bytes.data(), std::int32_t(bytes.size()));
}

// Buffers that the worker thread keeps from one payload to the next: memory fresh from the
// system costs a page fault per page, which for a payload of a few MiB weighs as much as its
// bytes do. Their number is fixed, whatever the payloads' sizes.
struct PayloadBuffers {
  std::string chunk;
  ChunkWriter::Buffer plain;  // lent to each payload's decryptor
  std::vector<ChunkWriter::Buffer> spare;
};

thread_local PayloadBuffers keptBuffers;

// Decrypts the whole blocks chunk by chunk; false when a stop request came.
bool DecryptChunks(const ExtractJob& job, FFileStream& input, FDecryptor& decryptor,
                   ChunkWriter& writer, std::string& chunk, std::uint64_t remaining) {
  chunk.reserve(kChunkSize);
  while (remaining > 0) {
    if (job.StopRequested()) return false;
    std::uint64_t got = input.ReadString(chunk, std::min<std::uint64_t>(remaining, kChunkSize));
    if (got == 0) break;
    remaining -= got;
    // The decrypted bytes lie at the start of the decryptor's buffer: the buffer goes to the
    // writer as it is, and the decryptor gets a written one back to fill with the next chunk.
    auto plain = decryptor.Update(chunk.data(), got);
    if (!plain.empty()) writer.Write(decryptor.outBuffer, plain.size());
  }
  writer.Finish();
  return true;
}

// The payload's whole blocks decrypted, then its plain tail; false when a stop request came.
bool WritePayload(const ExtractJob& job, FFileStream& input, FFileStream& output,
                  std::uint64_t length) {
  if (job.StopRequested()) return false;
  const std::uint64_t tail = length % kBlockSize;
  PayloadBuffers& kept = keptBuffers;
  FDecryptor decryptor(EVP_aes_128_ecb(), job.key, "");
  std::swap(decryptor.outBuffer, kept.plain);
  bool complete;
  {
    ChunkWriter writer(output, kept.spare, /*threaded=*/length >= kThreadedFrom);
    complete = DecryptChunks(job, input, decryptor, writer, kept.chunk, length - tail);
  }
  if (complete) {
    auto last = decryptor.Final();
    if (!last.empty()) output.Write(last.data(), last.size());
    if (tail != 0) output.CopyFrom(input, tail);
  }
  std::swap(decryptor.outBuffer, kept.plain);
  return complete;
}

}  // namespace

FPath MapItemOutputPath(const FPath& outDir, const std::string& path) {
  std::string_view p = path;
  FPath below;
  if (p.starts_with(kPrivatePrefix)) {
    below = FromUtf8(p.substr(kPrivatePrefix.size()));
  } else if (p.starts_with(kClonePrefix)) {
    below = FPath::FromAnsi("clone");
    below.Append(FromUtf8(p.substr(kClonePrefix.size())));
  } else {
    below = FPath::FromAnsi("storage");
    below.Append(FromUtf8(p));
  }
  return JoinInside(outDir, std::move(below));
}

std::uint64_t ExtractItem(ExtractJob& job, FFileStream& input, const FPath& itemPath,
                          const BackupFileHeader& header) {
  FPath outputPath;
  if (header.isArchive) {
    outputPath = CreateTemporaryArchive(itemPath);
  } else {
    outputPath = MapItemOutputPath(job.outDir, header.path);
    if (outputPath.text.empty()) return 0;
    if (!outputPath.MakeParentDirs()) {
      job.dialog->AppendLog(u"创建解压文件目录失败！");
      return 0;
    }
  }

  FFileStream output(outputPath, FFileStream::kWrite);
  if (outputPath.text.empty() || !output.IsOpen()) {
    job.dialog->AppendLog(u"创建解压文件失败！\r\n");
    return 0;
  }
  const bool complete = WritePayload(job, input, output, header.length);
  input.Close();
  output.Close();
  if (!complete) {
    // Cut short, it would pass for a whole file.
    RemoveFile(outputPath);
    return 0;
  }
  if (!header.isArchive) return 1;

  const std::uint64_t written = ExtractArchive(outputPath, job.outDir, [&job](FPath& entryPath) {
    return !job.StopRequested() && MapZipEntryPath(entryPath);
  });
  RemoveFile(outputPath);
  return written;
}
