#include "core/file_stream.h"

#include <algorithm>
#include <limits>

#include "platform/base/native_path.h"

FFileStream::FFileStream(const FPath& path, std::ios_base::openmode mode)
    : openMode(static_cast<std::uint32_t>(mode)) {
  auto native = platform::ToNativePath(path.text);
  if (native)
    open(*native, mode);
  else
    setstate(failbit);  // a text holding U+0000 names no file
}

std::int64_t FFileStream::Size() {
  if (!is_open()) return 0;
  auto start = tellg();
  seekg(0, end);
  auto length = tellg();
  seekg(start);
  return length;
}

std::int64_t FFileStream::Tell() {
  if (!is_open()) return 0;
  return tellg();
}

std::int64_t FFileStream::Skip(std::int64_t offset) {
  if (!is_open()) return 0;
  seekg(offset, cur);
  return tellg();
}

std::int64_t FFileStream::Seek(std::int64_t offset, int origin) {
  if (!is_open()) return 0;
  seekg(offset, origin == 0 ? beg : origin == 1 ? cur : end);
  return tellg();
}

bool FFileStream::IsEof() { return !is_open() || eof(); }

bool FFileStream::IsFailed() { return fail(); }

std::string FFileStream::ReadLine(char delimiter) {
  std::string line;
  std::getline(*this, line, delimiter);
  return line;
}

std::uint64_t FFileStream::Read(void* buffer, std::uint64_t n) {
  if (!is_open() || !good()) return 0;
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
