#include "core/archive_extractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "platform/base/file_times.h"
#include "platform/base/native_path.h"

namespace {

constexpr std::size_t kReadBlockSize = 0x400000;

const char* ErrorText(archive* a) {
  const char* text = a ? archive_error_string(a) : nullptr;
  return text ? text : "";
}

std::wstring ToWide(const std::u16string& text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    wide.push_back(wchar_t(c));
  }
  return wide;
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
// once the data is in, without opening it again. Each data block goes to its offset within
// the entry: a truncated file is written at that offset, leaving holes as holes; one opened for
// appending can only grow at its end, so a gap there is filled with zeros. Failed writes are
// not detected.
class EntryFile {
 public:
  EntryFile(const FPath& path, bool appending) : appending_(appending) {
    auto native = platform::ToNativePath(path.text);
    if (!native) return;  // a text holding U+0000 names no file
    const int mode = appending ? O_APPEND : O_TRUNC;
    fd_ = ::open(native->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | mode, 0666);
  }
  EntryFile(const EntryFile&) = delete;
  EntryFile& operator=(const EntryFile&) = delete;
  ~EntryFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  void Write(const void* block, std::size_t size, std::int64_t offset) {
    MoveTo(offset);
    WriteAll(static_cast<const char*>(block), size, offset);
    position_ = offset + std::int64_t(size);
    end_ = std::max(end_, position_);
  }

  // The entry ends at offset: a trailing hole still gives the file its full length.
  void Finish(std::int64_t offset) {
    if (offset <= end_) return;
    if (appending_)
      MoveTo(offset);
    else
      (void)::ftruncate(fd_, offset);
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

  // At offset in a truncated file, at the end of one opened for appending.
  void WriteAll(const char* data, std::size_t size, std::int64_t offset) {
    while (size > 0) {
      ssize_t n = appending_ ? ::write(fd_, data, size) : ::pwrite(fd_, data, size, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      data += n;
      size -= std::size_t(n);
      offset += n;
    }
  }

  int fd_ = -1;
  const bool appending_;
  std::int64_t position_ = 0;
  std::int64_t end_ = 0;
};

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

bool FArchiveExtractor::Open(const FPath& archiveFile) {
  if (!archiveFile.Exists()) return false;
  extractedCount = 0;
  archiveSize = 0;
  entry = nullptr;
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

  std::wstring wide = ToWide(archiveFile.text);
  if (archive_read_open_filename_w(reader.get(), wide.c_str(), kReadBlockSize) != ARCHIVE_OK) {
    if (verbose) std::printf("open archive err(%s). \n", ErrorText(reader.get()));
    return false;
  }
  archiveSize = FileSize(archiveFile);
  archivePath = archiveFile;
  return true;
}

int FArchiveExtractor::NextHeader() {
  int status = archive_read_next_header(reader.get(), &entry);
  if (status == ARCHIVE_RETRY) status = archive_read_next_header(reader.get(), &entry);
  return status;
}

std::uint64_t FArchiveExtractor::ExtractAll(const FPath& outDir, FEntryPathFilter filter,
                                            FEntryDoneCallback done) {
  if (!reader) return extractedCount;
  if (!filter && defaultFilter) filter = defaultFilter;
  int status;
  while ((status = NextHeader()) == ARCHIVE_OK) {
    auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG && !(type == AE_IFDIR && includeDirs)) continue;
    FPath entryPath = EntryPath();
    if (entryPath.text.empty()) continue;
    if (filter && !filter(entryPath)) continue;
    const FPath outputPath = JoinInside(outDir, std::move(entryPath));
    if (outputPath.text.empty()) continue;
    bool extracted = ExtractEntry(outputPath);
    if (done) done(outputPath, extracted);
  }
  lastResult = status;
  if (status != ARCHIVE_EOF && verbose)
    std::printf("archive_read_next_header err:%d(%s) \n", status, ErrorText(reader.get()));
  return extractedCount;
}

FPath FArchiveExtractor::EntryPath() const {
  if (!entry) return {};
  if (const char* narrow = archive_entry_pathname(entry)) {
    if (*narrow == '/') ++narrow;
    if (utf8Names) return FPath::FromUtf8(narrow, std::int32_t(std::strlen(narrow)));
    try {
      return FPath::FromAnsi(narrow);
    } catch (const std::system_error&) {
      return {};  // names no file in the file-system code page
    }
  }
  const wchar_t* wide = archive_entry_pathname_w(entry);
  if (!wide) return {};
  if (wide[0] == L'.' && wide[1] == L'/')
    wide += 2;
  else if (wide[0] == L'/')
    ++wide;
  return FPath::Normalized(FromWide(wide));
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
  EntryFile out(outputPath, appending);
  if (!out.IsOpen()) return false;

  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    lastResult = archive_read_data_block(reader.get(), &block, &size, &offset);
    if (lastResult == ARCHIVE_EOF) {
      out.Finish(offset);
      break;
    }
    if (lastResult != ARCHIVE_OK) {
      if (verbose) std::printf("archive_read_data_block(%s) \n", ErrorText(reader.get()));
      return false;
    }
    out.Write(block, size, offset);
  }
  // Every byte is written: nothing after this changes the times.
  if (restoreTimes) RestoreTimes(out.Descriptor());
  ++extractedCount;
  return true;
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

std::uint64_t ExtractArchive(const FPath& archiveFile, const FPath& outDir,
                             FEntryPathFilter filter) {
  FArchiveExtractor extractor;
  extractor.verbose = true;
  extractor.utf8Names = true;
  extractor.overwrite = true;
  extractor.restoreTimes = true;
  if (!extractor.Open(archiveFile)) return 0;
  return extractor.ExtractAll(outDir, std::move(filter));
}
