#include "core/archive_extractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/output_file.h"
#include "platform/base/file_times.h"
#include "platform/base/native_path.h"
#include "platform/base/regular_file.h"

namespace {

constexpr std::size_t kReadBlockSize = 0x400000;
constexpr std::size_t kCopyBufferSize = 0x100000;

const char* ErrorText(archive* a) {
  const char* text = a ? archive_error_string(a) : nullptr;
  return text ? text : "";
}

std::u16string FromWide(const wchar_t* wide) {
  std::u16string text;
  for (; *wide; ++wide) {
    auto c = std::uint32_t(*wide);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      text.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
      text.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      text.push_back(c > 0x10FFFF || (c >= 0xD800 && c < 0xE000) ? u'\uFFFD' : char16_t(c));
    }
  }
  return text;
}

std::uint64_t FileSize(const FPath& path) {
  auto native = platform::ToNativePath(path.text);
  if (!native) return 0;
  std::error_code ec;
  auto size = std::filesystem::file_size(*native, ec);
  return ec ? 0 : size;
}

bool SameFile(const FPath& a, const FPath& b) {
  auto na = platform::ToNativePath(a.text);
  auto nb = platform::ToNativePath(b.text);
  return na && nb && std::filesystem::path(*na) == std::filesystem::path(*nb);
}

// Seconds since 1970 as a FILETIME; nothing when the time lies beyond what one can hold.
std::optional<platform::FILETIME> ToFileTime(std::int64_t seconds) {
  std::int64_t intervals;
  if (__builtin_add_overflow(seconds, std::int64_t{11644473600}, &intervals) ||
      __builtin_mul_overflow(intervals, std::int64_t{10000000}, &intervals))
    return std::nullopt;
  auto bits = std::uint64_t(intervals);
  return platform::FILETIME{std::uint32_t(bits), std::uint32_t(bits >> 32)};
}

const platform::FILETIME* OrNull(const std::optional<platform::FILETIME>& time) {
  return time ? &*time : nullptr;
}

// An entry's output file, written through its descriptor so that its times can be set on it
// once the data is in. Each data block goes to its offset within the entry: a new file is
// written at that offset, leaving holes as holes; one opened for appending can only grow at
// its end, so a gap there is filled with zeros. A new file is written under a hidden name and
// put in place by Commit; appending adds to the file already in place.
//
// A new file never grows past the size its entry declares, and a declared size the data falls
// short of is reached with a hole: libarchive's own disk writer does both, and some readers
// hand out bytes past the entry (a record's separator) or end it early (a sparse tail).
class EntryFile {
 public:
  static constexpr std::int64_t kNoSize = -1;

  EntryFile(const FPath& path, bool appending, std::int64_t declaredSize = kNoSize)
      : appending_(appending), size_(appending ? kNoSize : declaredSize) {
    if (!appending) {
      file_.emplace(path);
      fd_ = file_->Descriptor();
      return;
    }
    auto native = platform::ToNativePath(path.text);
    if (!native) return;  // a text holding U+0000 names no file
    fd_ = ::open(native->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_APPEND, 0666);
  }
  EntryFile(const EntryFile&) = delete;
  EntryFile& operator=(const EntryFile&) = delete;
  ~EntryFile() {
    if (appending_ && fd_ >= 0) ::close(fd_);
  }

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // A write failed: nothing more written can make the file whole.
  bool Failed() const { return failed_; }

  void Write(const void* block, std::size_t size, std::int64_t offset) {
    if (size_ != kNoSize) {
      if (offset >= size_) return;
      size = std::size_t(std::min<std::int64_t>(std::int64_t(size), size_ - offset));
    }
    MoveTo(offset);
    WriteAll(static_cast<const char*>(block), size, offset);
    position_ = offset + std::int64_t(size);
    end_ = std::max(end_, position_);
  }

  // The entry's data ended at offset: a trailing hole still gives the file its full length.
  void Finish(std::int64_t offset) {
    if (size_ != kNoSize) offset = size_;
    if (offset <= end_) return;
    if (appending_)
      MoveTo(offset);
    else if (::ftruncate(fd_, offset) != 0)
      failed_ = true;
  }

  // Closes the file and, unless a write failed, puts it in place; true when it stands there
  // whole. A file that is not whole is removed.
  bool Commit() {
    if (!appending_) return !failed_ && file_->Commit();
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed && !failed_;
  }

 private:
  void MoveTo(std::int64_t offset) {
    if (appending_) {
      static const char zeros[0x10000] = {};
      for (std::int64_t gap = offset - position_; gap > 0; gap -= std::int64_t(sizeof zeros))
        WriteAll(zeros, std::size_t(std::min<std::int64_t>(gap, sizeof zeros)), 0);
    }
    position_ = offset;
  }

  // At offset in a new file, at the end of one opened for appending.
  void WriteAll(const char* data, std::size_t size, std::int64_t offset) {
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

  std::optional<FOutputFile> file_;
  int fd_ = -1;
  const bool appending_;
  const std::int64_t size_;
  bool failed_ = false;
  std::int64_t position_ = 0;
  std::int64_t end_ = 0;
};

// Whatever libarchive's disk writer does not know as another type it writes as a regular
// file; a damaged header may give no type at all.
bool WrittenAsFile(unsigned type) {
  switch (type) {
    case AE_IFDIR:
    case AE_IFLNK:
    case AE_IFCHR:
    case AE_IFBLK:
    case AE_IFIFO:
    case AE_IFSOCK:
      return false;
    default:
      return true;
  }
}

// A name as libarchive gives it, as a path below the archive's root: a leading "./", or else
// one leading "/", is dropped. The narrow form is preferred.
FPath NameToPath(const char* narrow, const wchar_t* wide, bool utf8Names) {
  if (narrow) {
    if (narrow[0] == '.' && narrow[1] == '/')
      narrow += 2;
    else if (narrow[0] == '/')
      ++narrow;
    if (utf8Names) return FPath::FromUtf8(narrow, std::int32_t(std::strlen(narrow)));
    try {
      return FPath::FromAnsi(narrow);
    } catch (const std::system_error&) {
      return {};  // names no file in the file-system code page
    }
  }
  if (!wide) return {};
  if (wide[0] == L'.' && wide[1] == L'/')
    wide += 2;
  else if (wide[0] == L'/')
    ++wide;
  return FPath::Normalized(FromWide(wide));
}

// Formats whose readers never give a hard link: a walk through them keeps no records.
bool FormatMayLink(int format) {
  switch (format & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP:
    case ARCHIVE_FORMAT_7ZIP:
    case ARCHIVE_FORMAT_CAB:
    case ARCHIVE_FORMAT_LHA:
    case ARCHIVE_FORMAT_WARC:
    case ARCHIVE_FORMAT_AR:
    case ARCHIVE_FORMAT_RAW:
    case ARCHIVE_FORMAT_EMPTY:
      return false;
    default:
      return true;
  }
}

// A folder's name may end in "/", a link to it does not.
std::uint64_t NameKey(std::u16string_view name) {
  while (name.ends_with(u'/')) name.remove_suffix(1);
  return std::hash<std::u16string_view>{}(name);
}
std::uint64_t PathKey(std::string_view native) { return std::hash<std::string_view>{}(native); }

struct Descriptor {
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  const int fd;
};

// An open file into out at the same offsets, its data regions only, so that its holes stay
// holes, and out given its whole length. false when it cannot be read or written, or once
// stopping says so (checked at every piece: the file may be large).
bool CopyInto(int from, EntryFile& out, const std::function<bool()>& stopping) {
  struct stat st {};
  if (::fstat(from, &st) != 0) return false;
  const off_t length = st.st_size;
  std::vector<char> buffer(kCopyBufferSize);
  for (off_t offset = 0; offset < length;) {
    if (stopping()) return false;
    off_t data = ::lseek(from, offset, SEEK_DATA);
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
      out.Write(buffer.data(), std::size_t(n), data);
      if (out.Failed()) return false;
      data += n;
    }
    offset = std::max(end, offset + 1);
  }
  out.Finish(length);
  return !out.Failed();
}

la_ssize_t ReadSource(archive* a, void* source, const void** block) {
  std::int64_t n = static_cast<FArchiveSource*>(source)->Read(block);
  if (n < 0) archive_set_error(a, EIO, "the archive's bytes cannot be read whole");
  return la_ssize_t(n);
}

la_int64_t SeekSource(archive*, void* source, la_int64_t offset, int whence) {
  return static_cast<FArchiveSource*>(source)->Seek(offset, whence);
}

}  // namespace

void FArchiveExtractor::ReaderDeleter::operator()(archive* reader) const {
  archive_read_close(reader);
  archive_read_free(reader);
}

void FArchiveExtractor::DiskWriterDeleter::operator()(archive* writer) const {
  archive_write_close(writer);
  archive_write_free(writer);
}

FArchiveExtractor::~FArchiveExtractor() {
  reader.reset();
  diskWriter.reset();
}

bool FArchiveExtractor::StartReader() {
  extractedCount = 0;
  failedCount = 0;
  stopped_ = false;
  archiveSize = 0;
  entry = nullptr;
  mayLink_ = false;
  written_.clear();
  leftOut_.clear();
  awaiting_.clear();
  awaitingBytes_ = 0;
  if (reader) {
    reader.reset();
    diskWriter.reset();
  }
  reader.reset(archive_read_new());
  diskWriter.reset(archive_write_disk_new());
  if (!reader || !diskWriter) return false;
  archive_write_disk_set_options(diskWriter.get(), ARCHIVE_EXTRACT_TIME);
  archive_read_support_format_all(reader.get());
  archive_read_support_filter_all(reader.get());
  return true;
}

bool FArchiveExtractor::Open(const FPath& archiveFile) {
  if (!archiveFile.Exists()) return false;
  if (!StartReader()) return false;
  // By the file name's own bytes: a wide name that is not valid UTF-8 could not be converted
  // back by libarchive.
  auto native = platform::ToNativePath(archiveFile.text);
  if (!native ||
      archive_read_open_filename(reader.get(), native->c_str(), kReadBlockSize) != ARCHIVE_OK) {
    if (verbose) std::printf("open archive err(%s). \n", ErrorText(reader.get()));
    return false;
  }
  archiveSize = FileSize(archiveFile);
  archivePath = archiveFile;
  return true;
}

bool FArchiveExtractor::Open(FArchiveSource& source) {
  if (!StartReader()) return false;
  archive_read_set_callback_data(reader.get(), &source);
  archive_read_set_read_callback(reader.get(), ReadSource);
  archive_read_set_seek_callback(reader.get(), SeekSource);
  if (archive_read_open1(reader.get()) != ARCHIVE_OK) {
    if (verbose) std::printf("open archive err(%s). \n", ErrorText(reader.get()));
    return false;
  }
  return true;  // archiveSize stays 0: there is no archive file to measure
}

std::uint64_t FArchiveExtractor::ExtractAll(const FPath& outDir, FEntryPathFilter filter,
                                            FEntryDoneCallback done) {
  if (!reader) return extractedCount;
  if (!filter && defaultFilter) filter = defaultFilter;
  // Graded as bsdtar grades them: a warning goes on with the entry, a failed header passes its
  // entry over, a retried one is asked again, and after a fatal status the reader takes no
  // call but its close.
  std::optional<la_int64_t> failedAt;  // where the last failed or retried header was read
  bool retrying = false;
  while (!Stopping()) {
    const int status = archive_read_next_header(reader.get(), &entry);
    lastResult = status;
    if (status == ARCHIVE_EOF) break;
    if (status == ARCHIVE_FAILED || status == ARCHIVE_RETRY) {
      // Failing again where it failed before, the reader would never move on.
      const la_int64_t at = archive_read_header_position(reader.get());
      if (failedAt == at) {
        lastResult = ARCHIVE_FATAL;
        break;
      }
      failedAt = at;
    }
    // A run of retries is one damaged entry: tar's reader retries once per 512-byte block.
    const bool sameDamage = retrying && status == ARCHIVE_RETRY;
    retrying = status == ARCHIVE_RETRY;
    if (status != ARCHIVE_OK && !sameDamage && !Stopping() && verbose)
      std::printf("archive_read_next_header err:%d(%s) \n", status, ErrorText(reader.get()));
    if (status == ARCHIVE_RETRY) {
      if (!sameDamage) ++failedCount;
      continue;
    }
    if (status == ARCHIVE_FAILED) {
      if (WrittenAsFile(entry ? archive_entry_filetype(entry) : 0)) ++failedCount;
      continue;
    }
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      lastResult = ARCHIVE_FATAL;
      break;
    }
    mayLink_ = FormatMayLink(archive_format(reader.get()));
    if (!ExtractCurrent(outDir, filter, done)) break;
  }
  return extractedCount;
}

bool FArchiveExtractor::Stopping() {
  if (!stopped_ && stop && stop->load(std::memory_order_relaxed)) stopped_ = true;
  return stopped_;
}

bool FArchiveExtractor::ExtractCurrent(const FPath& outDir, const FEntryPathFilter& filter,
                                       const FEntryDoneCallback& done) {
  const auto type = archive_entry_filetype(entry);
  const bool file = WrittenAsFile(type);
  if (!file) {
    if (mayLink_) leftOut_.insert(NameKey(EntryPath().text));
    if (type != AE_IFDIR || !includeDirs) return true;
  }
  const bool link = file && (archive_entry_hardlink(entry) || archive_entry_hardlink_w(entry));
  // A hard link carries no data of its own, unless its format puts the group's data on it.
  const bool copy = link && archive_entry_size(entry) <= 0;
  LinkTarget target;
  if (link) {
    target = FindLinkTarget(outDir, filter);
    if (copy && target.state == LinkTarget::State::kLeftOut) return true;
  }
  FPath entryPath = EntryPath();
  if (!entryPath.text.empty() && filter && !filter(entryPath)) return true;
  const FPath outputPath =
      entryPath.text.empty() ? FPath() : JoinInside(outDir, std::move(entryPath));
  if (outputPath.text.empty()) {  // no name, or one that climbs out
    if (file) ++failedCount;
    return true;
  }
  std::string native;
  if (mayLink_) native = platform::ToNativePath(outputPath.text).value_or(std::string());
  const std::uint64_t before = extractedCount;
  const bool extracted =
      copy ? CopyLinkTarget(outputPath, native, target) : ExtractEntry(outputPath);
  if (stopped_) return false;
  if (file && !extracted) ++failedCount;
  const bool written = file && extractedCount > before;
  if (!native.empty()) {
    if (written)
      written_[PathKey(native)] = writtenId_;
    else
      written_.erase(PathKey(native));
  }
  if (written && link && !copy && target.state == LinkTarget::State::kWritten) {
    ShareGroupData(native, target);
    if (stopped_) return false;
  }
  if (done) done(outputPath, extracted);
  return lastResult != ARCHIVE_FATAL;
}

FArchiveExtractor::LinkTarget FArchiveExtractor::FindLinkTarget(
    const FPath& outDir, const FEntryPathFilter& filter) const {
  LinkTarget target;
  FPath name =
      NameToPath(archive_entry_hardlink(entry), archive_entry_hardlink_w(entry), utf8Names);
  if (name.text.empty()) return target;
  const std::uint64_t nameKey = NameKey(name.text);
  // The target's place is found again as any name's is: no path is kept for it. One the
  // filter refuses was left out by the caller.
  if (filter && !filter(name)) {
    target.state = LinkTarget::State::kLeftOut;
    return target;
  }
  const FPath path = JoinInside(outDir, std::move(name));
  auto native = path.text.empty() ? std::nullopt : platform::ToNativePath(path.text);
  if (native) {
    auto found = written_.find(PathKey(*native));
    if (found != written_.end()) {
      target = {LinkTarget::State::kWritten, std::move(*native), found->second};
      return target;
    }
  }
  if (leftOut_.contains(nameKey)) target.state = LinkTarget::State::kLeftOut;
  return target;
}

FPath FArchiveExtractor::EntryPath() const {
  if (!entry) return {};
  return NameToPath(archive_entry_pathname(entry), archive_entry_pathname_w(entry), utf8Names);
}

bool FArchiveExtractor::ExtractEntry(const FPath& outputPath) {
  if (includeDirs && archive_entry_filetype(entry) == AE_IFDIR) {
    outputPath.MakeDirs();
    ++extractedCount;
    return true;
  }
  bool appending = false;
  if (appendSamePath) {
    appending = SameFile(outputPath, lastOutputPath);
    lastOutputPath = outputPath;
  }
  if (!appending && !overwrite && outputPath.Exists()) return true;
  outputPath.MakeParentDirs();
  const bool sized = archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0;
  EntryFile out(outputPath, appending, sized ? archive_entry_size(entry) : EntryFile::kNoSize);
  if (!out.IsOpen()) return false;

  for (;;) {
    if (Stopping()) return false;
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    lastResult = archive_read_data_block(reader.get(), &block, &size, &offset);
    if (lastResult == ARCHIVE_EOF) {
      out.Finish(offset);
      break;
    }
    // A warning here is a damaged entry (a CRC that does not match, say): not whole either.
    if (lastResult != ARCHIVE_OK) {
      if (!Stopping() && verbose)
        std::printf("archive_read_data_block(%s) \n", ErrorText(reader.get()));
      return false;
    }
    out.Write(block, size, offset);
    // As libarchive's own copy loop: the rest of the data is not read for a file that cannot
    // be whole.
    if (out.Failed()) return false;
  }
  // Every byte is written: nothing after this changes the times.
  if (restoreTimes) RestoreTimes(out.Descriptor());
  if (mayLink_) writtenId_ = IdentityOf(out.Descriptor());
  if (!out.Commit()) return false;
  ++extractedCount;
  return true;
}

bool FArchiveExtractor::CopyLinkTarget(const FPath& outputPath, const std::string& outputNative,
                                       const LinkTarget& target) {
  if (target.state != LinkTarget::State::kWritten) return false;
  struct stat st {};
  Descriptor in{platform::OpenRegularFile(target.native, st, O_NOFOLLOW)};
  if (in.fd < 0 || FileId{st.st_dev, st.st_ino} != target.id) return false;
  if (!WriteCopy(in.fd, outputPath)) return false;
  if (st.st_size == 0 && !outputNative.empty()) {
    // A hostile archive may link a great many long names to an empty file.
    const bool kept = awaitingBytes_ + outputNative.size() <= kAwaitingBudget;
    if (kept) awaitingBytes_ += outputNative.size();
    awaiting_[PathKey(target.native)].push_back(
        {kept ? outputNative : std::string(), PathKey(outputNative), writtenId_});
  }
  ++extractedCount;
  return true;
}

void FArchiveExtractor::ShareGroupData(const std::string& outputNative, const LinkTarget& target) {
  std::vector<LinkedName> names{{target.native, PathKey(target.native), target.id}};
  if (auto group = awaiting_.extract(PathKey(target.native))) {
    for (auto& name : group.mapped()) {
      awaitingBytes_ -= name.native.size();
      names.push_back(std::move(name));
    }
  }
  struct stat st {};
  Descriptor in{platform::OpenRegularFile(outputNative, st, O_NOFOLLOW)};
  const bool readable = in.fd >= 0 && FileId{st.st_dev, st.st_ino} == writtenId_;
  for (const LinkedName& name : names) {
    // A name given since to another entry (the data's own name among them) has left the group.
    auto record = written_.find(name.key);
    if (record == written_.end() || record->second != name.id) continue;
    if (!name.native.empty() && (::lstat(name.native.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                                 FileId{st.st_dev, st.st_ino} != name.id))
      continue;
    FPath path;
    path.text = platform::FromNativePath(name.native);
    const bool copied = readable && !name.native.empty() && WriteCopy(in.fd, path);
    if (stopped_) return;
    if (copied) {
      record->second = writtenId_;
      continue;
    }
    // Counted once, when it was written empty; what it holds now is not its data.
    written_.erase(record);
    --extractedCount;
    ++failedCount;
  }
}

bool FArchiveExtractor::WriteCopy(int from, const FPath& outputPath) {
  outputPath.MakeParentDirs();
  EntryFile out(outputPath, /*appending=*/false);
  if (!out.IsOpen() || !CopyInto(from, out, [this] { return Stopping(); })) return false;
  if (restoreTimes) RestoreTimes(out.Descriptor());
  if (mayLink_) writtenId_ = IdentityOf(out.Descriptor());
  return out.Commit();
}

FArchiveExtractor::FileId FArchiveExtractor::IdentityOf(int file) {
  struct stat st {};
  if (::fstat(file, &st) != 0) return {};
  return {st.st_dev, st.st_ino};
}

void FArchiveExtractor::RestoreTimes(int file) const {
  std::int64_t c = archive_entry_ctime(entry);
  std::int64_t m = archive_entry_mtime(entry);
  std::int64_t a = archive_entry_atime(entry);
  if (!c && !m && !a) return;
  std::int64_t write = m ? m : c ? c : a;
  auto creationTime = ToFileTime(c ? c : write);
  auto accessTime = ToFileTime(a ? a : write);
  auto writeTime = ToFileTime(write);
  platform::SetFileTime(file, OrNull(creationTime), OrNull(accessTime), OrNull(writeTime));
}

namespace {

template <typename Archive>
std::uint64_t ExtractWithSettings(Archive& archive, const FPath& outDir, FEntryPathFilter filter,
                                  FArchiveReport* report, const std::atomic<bool>* stop) {
  FArchiveExtractor extractor;
  extractor.verbose = true;
  extractor.utf8Names = true;
  extractor.overwrite = true;
  extractor.restoreTimes = true;
  extractor.stop = stop;
  FArchiveReport outcome;
  std::uint64_t written = 0;
  outcome.opened = extractor.Open(archive);
  if (outcome.opened) {
    written = extractor.ExtractAll(outDir, std::move(filter));
    outcome.stopped = extractor.Stopped();
    outcome.complete = !outcome.stopped && extractor.lastResult == ARCHIVE_EOF;
    outcome.failedEntries = extractor.failedCount;
  }
  if (report) *report = outcome;
  return written;
}

}  // namespace

std::uint64_t ExtractArchive(const FPath& archiveFile, const FPath& outDir, FEntryPathFilter filter,
                             FArchiveReport* report, const std::atomic<bool>* stop) {
  return ExtractWithSettings(archiveFile, outDir, std::move(filter), report, stop);
}

std::uint64_t ExtractArchive(FArchiveSource& source, const FPath& outDir, FEntryPathFilter filter,
                             FArchiveReport* report, const std::atomic<bool>* stop) {
  return ExtractWithSettings(source, outDir, std::move(filter), report, stop);
}
