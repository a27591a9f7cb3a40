/*
 * Writes one archive entry's data to its output file at the offsets the data comes with. A file
 * made new goes through FOutputFile, which Commit puts in place. A file opened for appending is
 * written with O_APPEND and closed by Commit. Write and Finish track the highest byte written in
 * end_. Finish and CopyFrom use end_ to give the file its full length.
 */
#include "core/entry_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/base/native_path.h"

namespace {

constexpr std::size_t kCopyBufferSize = 0x100000;

}  // namespace

FEntryFile::FEntryFile(const FPath& path, bool appending, std::int64_t declaredSize)
    : appending_(appending), size_(appending ? kNoSize : declaredSize) {
  if (!appending) {
    file_.emplace(path);
    fd_ = file_->Descriptor();
    return;
  }
  auto native = platform::ToNativePath(path.text);
  if (!native) return;  // a text holding U+0000 names no file
  // Appending declares no size, so nothing is clipped. A failed open leaves fd_ at -1, and IsOpen
  // reports false.
  fd_ = ::open(native->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_APPEND, 0666);
}

FEntryFile::~FEntryFile() {
  if (appending_ && fd_ >= 0) ::close(fd_);
}

void FEntryFile::Write(const void* block, std::size_t size, std::int64_t offset) {
  if (size_ != kNoSize) {
    // The write is clipped to the declared size. With size_ 100, offset 90 and size 20, only 10
    // bytes go out; at offset 100 nothing does.
    if (offset >= size_) return;
    size = std::size_t(std::min<std::int64_t>(std::int64_t(size), size_ - offset));
  }
  MoveTo(offset);
  WriteAll(static_cast<const char*>(block), size, offset);
  position_ = offset + std::int64_t(size);
  end_ = std::max(end_, position_);
}

void FEntryFile::Finish(std::int64_t offset) {
  if (size_ != kNoSize) offset = size_;
  // If data already reached the length, nothing more is needed. Otherwise appending fills the gap
  // with zeros, and a new file is extended by ftruncate, which leaves a hole; for example, end_
  // 1000 and size_ 4096 give a 4096-byte file.
  if (offset <= end_) return;
  if (appending_)
    MoveTo(offset);
  else if (::ftruncate(fd_, offset) != 0)
    failed_ = true;
}

bool FEntryFile::Commit() {
  if (!appending_) return !failed_ && file_->Commit();
  const bool closed = ::close(fd_) == 0;
  // Cleared so the destructor does not close the descriptor a second time.
  fd_ = -1;
  return closed && !failed_;
}

bool FEntryFile::CopyFrom(int from, const std::function<bool()>& stopping) {
  struct stat st {};
  if (::fstat(from, &st) != 0) return false;
  const off_t length = st.st_size;
  std::vector<char> buffer(kCopyBufferSize);
  for (off_t offset = 0; offset < length;) {
    if (stopping()) return false;
    off_t data = ::lseek(from, offset, SEEK_DATA);
    // ENXIO from SEEK_DATA means no data lies at or after offset; Finish still sets the length.
    if (data < 0 && errno == ENXIO) break;  // a hole to the end
    off_t end = data < 0 ? -1 : ::lseek(from, data, SEEK_HOLE);
    if (data < 0 || end < 0) data = offset, end = length;  // no holes known: all of it is data
    end = std::min(end, length);
    while (data < end) {
      if (stopping()) return false;
      const auto piece = std::size_t(std::min<off_t>(end - data, off_t(buffer.size())));
      const ssize_t n = ::pread(from, buffer.data(), piece, data);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;  // the file shrank under us: its length still is the one it had
      Write(buffer.data(), std::size_t(n), data);
      if (failed_) return false;
      data += n;
    }
    // Guarantees progress even when a region reported no bytes.
    offset = std::max(end, offset + 1);
  }
  Finish(length);
  return !failed_;
}

void FEntryFile::MoveTo(std::int64_t offset) {
  if (appending_) {
    static const char zeros[0x10000] = {};
    // The offset argument is ignored in append mode, so the zeros land at the end.
    for (std::int64_t gap = offset - position_; gap > 0; gap -= std::int64_t(sizeof zeros))
      WriteAll(zeros, std::size_t(std::min<std::int64_t>(gap, sizeof zeros)), 0);
  }
  position_ = offset;
}

void FEntryFile::WriteAll(const char* data, std::size_t size, std::int64_t offset) {
  while (size > 0 && !failed_) {
    ssize_t n = appending_ ? ::write(fd_, data, size) : ::pwrite(fd_, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return;
    }
    data += n;
    size -= std::size_t(n);
    offset += n;
  }
}
