/*
 * Reads and writes a file through std::fstream. For reading, and when built over a descriptor, the
 * stream instead runs over a stdio_filebuf that owns a descriptor, installed as its buffer. Size,
 * Tell, Skip and Seek all go through seekg and tellg. On a stream whose fail flag is set they do
 * nothing and return -1.
 */
#include "core/file_stream.h"

#include <fcntl.h>

#include <algorithm>
#include <limits>

#include "platform/base/native_path.h"
#include "platform/base/regular_file.h"

FFileStream::FFileStream(const FPath& path, std::ios_base::openmode mode)
    : openMode(static_cast<std::uint32_t>(mode)) {
  auto native = platform::ToNativePath(path.text);
  if (!native)
    setstate(failbit);  // a text holding U+0000 names no file
  else if (mode == kRead)
    OpenRegularFile(*native);
  else
    open(*native, mode);
}

FFileStream::FFileStream(int descriptor, std::ios_base::openmode mode)
    : openMode(static_cast<std::uint32_t>(mode)) {
  // The stream gets its own close-on-exec duplicate. A negative descriptor, or a failed duplicate,
  // leaves the fail flag set.
  const int fd = descriptor < 0 ? -1 : ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (fd < 0)
    setstate(failbit);
  else
    UseDescriptor(fd, mode);
}

void FFileStream::UseDescriptor(int fd, std::ios_base::openmode mode) {
  buffer_.emplace(fd, mode);
  // From here on every read and write goes through this buffer, which closes fd when it closes or
  // is destroyed.
  std::ios::rdbuf(&*buffer_);
}

// A FIFO opened for reading waits for a writer, and a file's type looked up by name may
// change before the open: the stream reads through the very descriptor that was checked.
void FFileStream::OpenRegularFile(const std::string& native) {
  struct stat status;
  const int fd = platform::OpenRegularFile(native, status);
  if (fd < 0) {
    setstate(failbit);
    return;
  }
  UseDescriptor(fd, kRead);
}

void FFileStream::Close() {
  if (!buffer_) {
    close();
  } else if (buffer_->is_open() && !buffer_->close()) {
    setstate(failbit);
  }
}

std::int64_t FFileStream::Size() {
  if (!IsOpen()) return 0;
  // The position is restored after measuring, so Size does not move the reader.
  auto start = tellg();
  seekg(0, end);
  auto length = tellg();
  seekg(start);
  return length;
}

std::int64_t FFileStream::Tell() {
  if (!IsOpen()) return 0;
  return tellg();
}

std::int64_t FFileStream::Skip(std::int64_t offset) {
  if (!IsOpen()) return 0;
  seekg(offset, cur);
  return tellg();
}

std::int64_t FFileStream::Seek(std::int64_t offset, int origin) {
  if (!IsOpen()) return 0;
  // 0, 1 and anything else map to start, current and end.
  seekg(offset, origin == 0 ? beg : origin == 1 ? cur : end);
  return tellg();
}

bool FFileStream::IsEof() { return !IsOpen() || eof(); }

bool FFileStream::IsFailed() { return fail(); }

std::string FFileStream::ReadLine(char delimiter) {
  std::string line;
  std::getline(*this, line, delimiter);
  return line;
}

std::uint64_t FFileStream::Read(void* buffer, std::uint64_t n) {
  // Once a short read has set eof and fail, later reads return 0 without touching the file.
  if (!IsOpen() || !good()) return 0;
  auto want = std::min<std::uint64_t>(n, std::numeric_limits<std::streamsize>::max());
  read(static_cast<char*>(buffer), std::streamsize(want));
  return std::uint64_t(gcount());
}

bool FFileStream::Write(const void* buffer, std::uint64_t n) {
  if (!buffer) return false;
  if (n == 0) return true;
  auto have = std::min<std::uint64_t>(n, std::numeric_limits<std::streamsize>::max());
  write(static_cast<const char*>(buffer), std::streamsize(have));
  return !fail();
}
