// Writing one item of a job: where its payload goes, and the streamed decryption into it.
#pragma once

#include <cstdint>
#include <string>

#include "core/file_stream.h"
#include "core/fpath.h"
#include "extract/backup_file_header.h"
#include "extract/extract_job.h"

// The output path of a single-file item with the Android path `path` (UTF-8):
// "/data/user/0/<rest>" -> outDir/<rest>, "/data/user/999/<rest>" -> outDir/clone/<rest>,
// anything else -> outDir/storage/<path>. Empty when the part below outDir has a ".."
// component or names no file of its own (the output folder, "clone" or "storage" itself,
// however spelled: "/data/user/0/.", "/data/user/0/storage/"), so that nothing is written
// outside outDir or over its folders.
FPath MapItemOutputPath(const FPath& outDir, const std::string& path);

// What became of one item: the files written, and the files it should have given and did not.
struct ItemResult {
  std::uint64_t written = 0;
  std::uint64_t failed = 0;
};

// Decrypts the item's payload (input stands at its first byte) to its output file, or, for an
// archive item, unpacks the archive it holds below outDir. Each failure is logged after the
// item's line. A stopped item leaves nothing and counts nothing.
ItemResult ExtractItem(ExtractJob& job, FFileStream& input, const BackupFileHeader& header);
