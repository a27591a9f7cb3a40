// FEntryFile: an archive entry's output file, written through its descriptor so that its times
// can be set on it once the data is in. Each data block goes to its offset within the entry: a
// new file is written at that offset, leaving holes as holes; one opened for appending can only
// grow at its end, so a gap there is filled with zeros. A new file is an FOutputFile, put in
// place by Commit; appending adds to the file already in place.
//
// A new file never grows past the size its entry declares, and a declared size the data falls
// short of is reached with a hole: libarchive's own disk writer does both, and some readers
// hand out bytes past the entry (a record's separator) or end it early (a sparse tail).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/fpath.h"
#include "core/output_file.h"

class FEntryFile {
 public:
  static constexpr std::int64_t kNoSize = -1;

  FEntryFile(const FPath& path, bool appending, std::int64_t declaredSize = kNoSize);
  FEntryFile(const FEntryFile&) = delete;
  FEntryFile& operator=(const FEntryFile&) = delete;
  ~FEntryFile();

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // The new file made for the entry; none for one opened for appending.
  FFileId Id() const { return file_ ? file_->Id() : FFileId{}; }
  // A write failed: nothing more written can make the file whole.
  bool Failed() const { return failed_; }

  void Write(const void* block, std::size_t size, std::int64_t offset);
  // The entry's data ended at offset: a trailing hole still gives the file its full length.
  void Finish(std::int64_t offset);
  // Closes the file and, unless a write failed, puts it in place; true when it stands there
  // whole. A file that is not whole is removed.
  bool Commit();

  // Copies the open file from at the same offsets, its data regions only, so that its holes
  // stay holes, and gives this file its whole length. false when it cannot be read or written,
  // or once stopping says so (asked at every piece: the file may be large).
  bool CopyFrom(int from, const std::function<bool()>& stopping);

 private:
  void MoveTo(std::int64_t offset);
  // At offset in a new file, at the end of one opened for appending.
  void WriteAll(const char* data, std::size_t size, std::int64_t offset);

  std::optional<FOutputFile> file_;
  int fd_ = -1;
  const bool appending_;
  const std::int64_t size_;
  bool failed_ = false;
  std::int64_t position_ = 0;
  std::int64_t end_ = 0;
};
