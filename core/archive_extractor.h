// FArchiveExtractor: unpacks the file entries of one archive into an output folder through
// libarchive, each entry's path passing an entry-path filter first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/fpath.h"

struct archive;
struct archive_entry;

// May rewrite the entry's path in place; false passes the entry over.
using FEntryPathFilter = std::function<bool(FPath& entryPath)>;
// Called after each entry that reached ExtractEntry; what it returns is ignored.
using FEntryDoneCallback = std::function<void(const FPath& outputPath, bool extracted)>;

class FArchiveExtractor {
 public:
  struct ReaderDeleter {
    void operator()(archive* reader) const;
  };
  struct DiskWriterDeleter {
    void operator()(archive* writer) const;
  };

  FArchiveExtractor() = default;
  FArchiveExtractor(const FArchiveExtractor&) = delete;
  FArchiveExtractor& operator=(const FArchiveExtractor&) = delete;
  ~FArchiveExtractor();

  bool Open(const FPath& archiveFile);
  std::uint64_t ExtractAll(const FPath& outDir, FEntryPathFilter filter = {},
                           FEntryDoneCallback done = {});
  // The current entry's path below the archive's root; empty when it has none.
  FPath EntryPath() const;
  // Writes the current entry to outputPath; true when written, its folder made, or an
  // existing file left alone.
  bool ExtractEntry(const FPath& outputPath);

  bool verbose = false;
  bool utf8Names = false;  // narrow names are UTF-8, else in the file-system code page
  bool includeDirs = false;
  std::int32_t lastResult = 0;
  bool overwrite = false;
  bool restoreTimes = false;
  bool appendSamePath = false;
  FPath lastOutputPath;
  std::uint64_t archiveSize = 0;
  std::uint64_t extractedCount = 0;
  FPath archivePath;
  FEntryPathFilter defaultFilter;
  std::unique_ptr<archive, ReaderDeleter> reader;
  std::unique_ptr<archive, DiskWriterDeleter> diskWriter;
  archive_entry* entry = nullptr;

 private:
  int NextHeader();
  // Gives the open output file the entry's times.
  void RestoreTimes(int file) const;
};

// Extracts every file entry of archiveFile below outDir, replacing existing files and
// restoring times; the number of files written, 0 when the archive does not open.
std::uint64_t ExtractArchive(const FPath& archiveFile, const FPath& outDir,
                             FEntryPathFilter filter);
