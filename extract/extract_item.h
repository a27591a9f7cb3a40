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
// component, so that nothing is written outside outDir.
FPath MapItemOutputPath(const FPath& outDir, const std::string& path);

// Decrypts the item's payload (input stands at its first byte) to its output file, or, for an
// archive item, to a temporary archive that is unpacked below outDir and removed. Returns the
// number of files written.
std::uint64_t ExtractItem(ExtractJob& job, FFileStream& input, const FPath& itemPath,
                          const BackupFileHeader& header);
