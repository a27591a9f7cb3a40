// FArchiveExtractor: unpacks the file entries of one archive into an output folder through
// libarchive, each entry's path passing an entry-path filter first.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/fpath.h"
#include "core/hard_link_groups.h"

struct archive;
struct archive_entry;

// May rewrite the entry's path in place; false passes the entry over.
using FEntryPathFilter = std::function<bool(FPath& entryPath)>;
// Called after each entry that reached ExtractEntry; what it returns is ignored.
using FEntryDoneCallback = std::function<void(const FPath& outputPath, bool extracted)>;

// An archive that is no file of its own (the decrypted payload of an item file), read through
// libarchive's callbacks.
class FArchiveSource {
 public:
  // The next bytes from the current position: their count, 0 at the end (also where the
  // bytes end early), -1 when they cannot be read. *block stays valid until the next call.
  virtual std::int64_t Read(const void** block) = 0;
  // Moves to offset from whence (SEEK_SET, SEEK_CUR or SEEK_END); the new position, or -1.
  virtual std::int64_t Seek(std::int64_t offset, int whence) = 0;

 protected:
  ~FArchiveSource() = default;
};

// What became of one archive beside the number of files written.
struct FArchiveReport {
  bool opened = false;
  bool complete = false;            // the walk reached the archive's end
  bool stopped = false;             // asked to stop before the end
  std::uint64_t failedEntries = 0;  // regular-file entries not written
};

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
  bool Open(FArchiveSource& source);
  std::uint64_t ExtractAll(const FPath& outDir, FEntryPathFilter filter = {},
                           FEntryDoneCallback done = {});
  // The current entry's path below the archive's root; empty when it has none.
  FPath EntryPath() const;
  // Writes the current entry to outputPath; true when written whole, its folder made, or an
  // existing file left alone. A file is put in place only once it is whole.
  bool ExtractEntry(const FPath& outputPath);
  // The walk ended early because a stop was asked for.
  bool Stopped() const { return stopped_; }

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
  // Regular-file entries not written since the last Open: a failed header, data that did
  // not read cleanly, a write that failed, a path that cannot be made or that climbs out.
  std::uint64_t failedCount = 0;
  FPath archivePath;
  FEntryPathFilter defaultFilter;
  // Set from any thread to end the walk at the next data block or header: the entry being
  // written is not put in place, and nothing more is read.
  const std::atomic<bool>* stop = nullptr;
  std::unique_ptr<archive, ReaderDeleter> reader;
  std::unique_ptr<archive, DiskWriterDeleter> diskWriter;
  archive_entry* entry = nullptr;

 private:
  bool StartReader();
  // True once a stop was asked for; a status that fails meanwhile is the stop's doing (a
  // source may give up reading when asked to stop).
  bool Stopping();
  // Extracts the current entry; false when the walk must end: its data read was fatal to the
  // reader, or a stop was asked for.
  bool ExtractCurrent(const FPath& outDir, const FEntryPathFilter& filter,
                      const FEntryDoneCallback& done);
  // Where a hard link's target was written, or why it was not.
  struct LinkTarget {
    enum class State { kWritten, kLeftOut, kMissing } state = State::kMissing;
    FHardLinkGroups::Name name;  // its place and output path, once written
    FFileId id;
  };

  LinkTarget FindLinkTarget(const FPath& outDir, const FEntryPathFilter& filter) const;
  // A hard link without data: a copy of its target.
  bool CopyLinkTarget(const FPath& outputPath, const LinkTarget& target);
  // A hard link that carried its group's data, written to own: the group's other names get
  // that data too.
  void ShareGroupData(const FHardLinkGroups::Name& own,
                      const std::vector<FHardLinkGroups::Name>& names);
  // A copy of the open file from, put in place whole at outputPath.
  bool WriteCopy(int from, const FPath& outputPath);
  // Gives the open output file the entry's times.
  void RestoreTimes(int file) const;

  // Only archives whose format can hold hard links keep records of their files and names.
  bool mayLink_ = false;
  FHardLinkGroups links_;
  // The file the last ExtractEntry or WriteCopy put in place.
  FFileId writtenId_;
  bool stopped_ = false;
};

// Extracts every file entry of the archive below outDir, replacing existing files and
// restoring times; the number of files written, 0 when the archive does not open. report,
// when given, tells what else became of it; stop, when given, can end the walk early.
std::uint64_t ExtractArchive(const FPath& archiveFile, const FPath& outDir, FEntryPathFilter filter,
                             FArchiveReport* report = nullptr,
                             const std::atomic<bool>* stop = nullptr);
std::uint64_t ExtractArchive(FArchiveSource& source, const FPath& outDir, FEntryPathFilter filter,
                             FArchiveReport* report = nullptr,
                             const std::atomic<bool>* stop = nullptr);
