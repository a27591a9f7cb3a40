// FOutputFile: an output file written under a new hidden name beside its place and put in
// place only once it is whole. A write that fails or is stopped thus never leaves a cut file
// that passes for a whole one, and the file that stood at the place before stays as it was.
#pragma once

#include <string>

#include "core/fpath.h"

class FOutputFile {
 public:
  // Creates the hidden file, exclusively: nothing that already stands there is ever opened.
  explicit FOutputFile(const FPath& place);
  FOutputFile(const FOutputFile&) = delete;
  FOutputFile& operator=(const FOutputFile&) = delete;
  // Removes the hidden file unless it was put in place.
  ~FOutputFile();

  bool IsOpen() const { return fd_ >= 0; }
  // The hidden file's descriptor, open for writing until Close.
  int Descriptor() const { return fd_; }
  // The hidden file, for writers that open it on their own.
  const FPath& HiddenPath() const { return hidden_; }

  // Closes the descriptor; false when that reports an error (a write that failed late).
  bool Close();
  // Closes the file if still open and renames it over its place; false when it cannot be
  // put there (a folder stands there, the name is too long...), the hidden file then removed.
  bool Commit();

 private:
  std::string place_;  // native bytes
  std::string hiddenNative_;
  FPath hidden_;
  int fd_ = -1;
  bool placed_ = false;
};
