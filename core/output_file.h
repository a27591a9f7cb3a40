// FOutputFile: an output file written under a new hidden name beside its place and put in
// place only once it is whole. A write that fails or is stopped thus never leaves a cut file
// that passes for a whole one, and the file that stood at the place before stays as it was.
//
// It is written only through the descriptor its exclusive creation returned, and it counts as
// placed only when its place, once renamed, holds that very file: another program that can write
// in the output folder may swap a link in for the hidden name meanwhile.
//
// Every hidden file in existence is on a process-wide record, so that a process that must end
// while a worker is stuck in the middle of a file can still take that file away.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/fpath.h"

// Identifies a file on disk, whatever names it has.
struct FFileId {
  std::uint64_t dev = 0, ino = 0;
  bool operator==(const FFileId&) const = default;
};

class FOutputFile {
 public:
  // Creates the hidden file, exclusively: nothing that already stands there is ever opened.
  explicit FOutputFile(const FPath& place);
  FOutputFile(const FOutputFile&) = delete;
  FOutputFile& operator=(const FOutputFile&) = delete;
  // Removes the hidden file unless it was put in place.
  ~FOutputFile();

  bool IsOpen() const { return fd_ >= 0; }
  // The hidden file's descriptor, open for writing until Close: the one way to write it.
  int Descriptor() const { return fd_; }
  // The file made, from its creation on.
  FFileId Id() const { return id_; }

  // Closes the descriptor; false when that reports an error (a write that failed late).
  bool Close();
  // Closes the file if still open and renames it over its place; false when it cannot be put
  // there (a folder stands there, the name is too long...), the hidden file then removed, or
  // when the place holds another file once renamed: what was renamed there is not followed.
  bool Commit();
  // The hidden name was renamed over the place: when Commit failed all the same, the place then
  // held another file.
  bool Renamed() const { return renamed_; }

  // Removes every hidden file of this process that is still in existence (files already put
  // in place are left alone) and ends the process at once with status: no destructor, no
  // handler of exit runs, and nothing a stuck worker may still reach is freed. From its start
  // no hidden file is made, placed or removed any more: those calls wait for the end. It ends
  // the process within kAbandonBound even when the file system no longer answers.
  [[noreturn]] static void RemoveAllAndExit(int status);
  static constexpr std::chrono::milliseconds kAbandonBound{400};

 private:
  void Enlist();
  void Delist();

  std::string place_;  // native bytes
  std::string hiddenNative_;
  int fd_ = -1;
  FFileId id_;
  bool renamed_ = false;  // the hidden name is no longer ours to remove
  // The record's links: set while hiddenNative_ may name a file of ours.
  bool listed_ = false;
  FOutputFile* prev_ = nullptr;
  FOutputFile* next_ = nullptr;
};
