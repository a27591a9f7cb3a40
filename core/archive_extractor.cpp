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

#include "core/entry_file.h"
#include "platform/base/file_times.h"
#include "platform/base/native_path.h"
#include "platform/base/regular_file.h"

namespace {

constexpr std::size_t kReadBlockSize = 0x400000;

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

struct Descriptor {
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  const int fd;
};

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
  links_.Clear();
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
    if (mayLink_)
      links_.LeaveOut(FHardLinkGroups::NameKey(FHardLinkGroups::PlainName(EntryPath().text)));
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
  FHardLinkGroups::Name own{0, {}};
  if (mayLink_) {
    own.native = platform::ToNativePath(outputPath.text).value_or(std::string());
    own.place = FHardLinkGroups::PlaceKey(own.native);
  }
  const std::uint64_t before = extractedCount;
  const bool extracted = copy ? CopyLinkTarget(outputPath, target) : ExtractEntry(outputPath);
  if (stopped_) return false;
  if (file && !extracted) ++failedCount;
  const bool written = file && extractedCount > before;
  if (!own.native.empty()) {
    if (written)
      links_.Wrote(own.place, writtenId_);
    else
      links_.Forget(own.place);
  }
  if (written && !own.native.empty() && target.state == LinkTarget::State::kWritten) {
    if (copy) {
      links_.Join(target.name, own, archive_entry_nlink(entry));
    } else {
      ShareGroupData(own, links_.TakeGroup(target.name));
      if (stopped_) return false;
    }
  }
  if (done) done(outputPath, extracted);
  return lastResult != ARCHIVE_FATAL;
}

FArchiveExtractor::LinkTarget FArchiveExtractor::FindLinkTarget(
    const FPath& outDir, const FEntryPathFilter& filter) const {
  LinkTarget target;
  FPath name =
      NameToPath(archive_entry_hardlink(entry), archive_entry_hardlink_w(entry), utf8Names);
  // The place the target's entry went to, however the link spells its name.
  name.text = FHardLinkGroups::PlainName(name.text);
  if (name.text.empty()) return target;
  const std::uint64_t nameKey = FHardLinkGroups::NameKey(name.text);
  // The target's place is found again as any name's is: no path is kept for it. One the
  // filter refuses was left out by the caller.
  if (filter && !filter(name)) {
    target.state = LinkTarget::State::kLeftOut;
    return target;
  }
  const FPath path = JoinInside(outDir, std::move(name));
  auto native = path.text.empty() ? std::nullopt : platform::ToNativePath(path.text);
  if (native) {
    const std::uint64_t place = FHardLinkGroups::PlaceKey(*native);
    if (const FFileId* id = links_.Find(place)) {
      target = {LinkTarget::State::kWritten, {place, std::move(*native)}, *id};
      return target;
    }
  }
  if (links_.MayBeLeftOut(nameKey)) target.state = LinkTarget::State::kLeftOut;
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
  FEntryFile out(outputPath, appending, sized ? archive_entry_size(entry) : FEntryFile::kNoSize);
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
  writtenId_ = out.Id();
  if (!out.Commit()) return false;
  ++extractedCount;
  return true;
}

bool FArchiveExtractor::CopyLinkTarget(const FPath& outputPath, const LinkTarget& target) {
  if (target.state != LinkTarget::State::kWritten) return false;
  struct stat st {};
  Descriptor in{platform::OpenRegularFile(target.name.native, st, O_NOFOLLOW)};
  if (in.fd < 0 || FFileId{st.st_dev, st.st_ino} != target.id) return false;
  if (!WriteCopy(in.fd, outputPath)) return false;
  ++extractedCount;
  return true;
}

void FArchiveExtractor::ShareGroupData(const FHardLinkGroups::Name& own,
                                       const std::vector<FHardLinkGroups::Name>& names) {
  struct stat st {};
  Descriptor in{platform::OpenRegularFile(own.native, st, O_NOFOLLOW)};
  const bool readable = in.fd >= 0 && FFileId{st.st_dev, st.st_ino} == writtenId_;
  for (const FHardLinkGroups::Name& name : names) {
    const FFileId* id = links_.Find(name.place);
    if (!id || name.place == own.place) continue;
    // A name past the budget, or one whose place holds another file by now, keeps what it had.
    bool copied = false;
    if (readable && !name.native.empty() && ::lstat(name.native.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode) && FFileId{st.st_dev, st.st_ino} == *id) {
      FPath path;
      path.text = platform::FromNativePath(name.native);
      copied = WriteCopy(in.fd, path);
      if (stopped_) return;
    }
    if (copied) {
      links_.Wrote(name.place, writtenId_);
      continue;
    }
    // Counted once, when it was written; what it holds now is not its group's data.
    links_.Forget(name.place);
    --extractedCount;
    ++failedCount;
  }
}

bool FArchiveExtractor::WriteCopy(int from, const FPath& outputPath) {
  outputPath.MakeParentDirs();
  FEntryFile out(outputPath, /*appending=*/false);
  if (!out.IsOpen() || !out.CopyFrom(from, [this] { return Stopping(); })) return false;
  if (restoreTimes) RestoreTimes(out.Descriptor());
  writtenId_ = out.Id();
  return out.Commit();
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
