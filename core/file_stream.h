// FFileStream: the file-backed FStream.
#pragma once

#include <cstdint>
#include <ext/stdio_filebuf.h>
#include <fstream>
#include <optional>

#include "core/fpath.h"
#include "core/stream.h"

class FFileStream : public FStream, public std::fstream {
 public:
  // Opens regular files only, and never waits on the open: a FIFO or a device, even one
  // swapped in for a file a moment before, does not open.
  static constexpr std::ios_base::openmode kRead = std::ios_base::in | std::ios_base::binary;
  // By name, creates the file or truncates it to length 0 when it exists. Over a descriptor
  // nothing is truncated: truncating even an empty file costs a forced write-back at its close
  // on some file systems (ext4), as much as writing a small file does.
  static constexpr std::ios_base::openmode kWrite = std::ios_base::out | std::ios_base::binary;

  // Opens at once; a file that does not open leaves the stream not open with its fail flag.
  FFileStream(const FPath& path, std::ios_base::openmode mode);
  // Through a duplicate of an open descriptor, from its offset: a file made exclusively is
  // written without being opened again by its name. The caller's descriptor stays its own.
  FFileStream(int descriptor, std::ios_base::openmode mode);
  FFileStream(const FFileStream&) = delete;
  FFileStream& operator=(const FFileStream&) = delete;

  std::int64_t Size() override;
  std::int64_t Tell() override;
  std::int64_t Skip(std::int64_t offset) override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  bool IsEof() override;
  bool IsFailed() override;
  std::string ReadLine(char delimiter) override;
  std::uint64_t Read(void* buffer, std::uint64_t n) override;
  bool Write(const void* buffer, std::uint64_t n) override;

  bool IsOpen() const { return buffer_ ? buffer_->is_open() : is_open(); }
  // A read was ended by an error of the file (a bad sector, a drive gone), not by its end.
  bool ReadFailed() const { return bad(); }
  // Writes out buffered output and closes; a failure sets the fail flag.
  void Close();

  const std::uint32_t openMode;

 private:
  void OpenRegularFile(const std::string& native);
  // Reads or writes through fd, which the stream then owns.
  void UseDescriptor(int fd, std::ios_base::openmode mode);

  // The buffer over a descriptor (the one the file was checked through, in the reading mode);
  // it stands in for the file stream's own.
  std::optional<__gnu_cxx::stdio_filebuf<char>> buffer_;
};
