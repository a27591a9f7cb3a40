/*
 * Builds archive fixtures in memory with libarchive. MakeArchive picks the format through
 * SetFormat, then writes each ArchiveEntry's header and data with WriteEntry into a std::string
 * through the Append callback. Check turns any status below ARCHIVE_WARN into std::runtime_error
 * carrying libarchive's message. CLocaleScope switches LC_CTYPE to "C" for the raw-names zip and
 * restores it afterwards. ListTree flattens an extracted folder into a set of marked relative
 * names.
 */
#include "tests/support/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <clocale>
#include <memory>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace testing_support {

namespace {

// With these deleters, unique_ptr frees the writer and each entry on every path, including when
// Check throws.
struct WriterDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// The zip writer flags non-ASCII names UTF-8 only under a UTF-8 locale.
class CLocaleScope {
 public:
  explicit CLocaleScope(bool active) : active_(active) {
    if (!active_) return;
    // The name is copied into a std::string because a later setlocale call may overwrite the text
    // the returned pointer refers to.
    saved_ = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
  }
  ~CLocaleScope() {
    if (active_) std::setlocale(LC_CTYPE, saved_.c_str());
  }

 private:
  bool active_;
  std::string saved_;
};

void Check(archive* a, int status, const char* what) {
  // Warnings pass; only failed and fatal statuses throw, with "?" when libarchive gives no
  // message.
  if (status < ARCHIVE_WARN) {
    const char* text = archive_error_string(a);
    throw std::runtime_error(std::string(what) + ": " + (text ? text : "?"));
  }
}

void SetFormat(archive* a, ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kZip:
    // Both zip variants share this format; only the locale set up in MakeArchive tells them apart.
    case ArchiveFormat::kZipRawNames:
      Check(a, archive_write_set_format_zip(a), "zip");
      break;
    case ArchiveFormat::kTar:
      Check(a, archive_write_set_format_pax(a), "pax");
      break;
    case ArchiveFormat::kTarGz:
      Check(a, archive_write_set_format_pax(a), "pax");
      Check(a, archive_write_add_filter_gzip(a), "gzip");
      break;
    case ArchiveFormat::k7z:
      Check(a, archive_write_set_format_7zip(a), "7zip");
      break;
    case ArchiveFormat::kCpio:
      Check(a, archive_write_set_format_cpio_newc(a), "cpio");
      break;
  }
}

la_ssize_t Append(archive*, void* out, const void* buffer, size_t length) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(buffer), length);
  // Reporting the full length tells libarchive that every byte was taken.
  return la_ssize_t(length);
}

void WriteEntry(archive* a, const ArchiveEntry& source) {
  std::unique_ptr<archive_entry, EntryDeleter> e(archive_entry_new());
  archive_entry_copy_pathname(e.get(), source.name.c_str());
  // Size 0 by default, so entries that are not files carry no data.
  archive_entry_set_size(e.get(), 0);
  bool hasData = false;
  switch (source.type) {
    case ArchiveEntry::Type::kFile:
      archive_entry_set_filetype(e.get(), AE_IFREG);
      archive_entry_set_perm(e.get(), 0644);
      archive_entry_set_size(e.get(), la_int64_t(source.data.size()));
      for (auto [offset, length] : source.sparse)
        archive_entry_sparse_add_entry(e.get(), offset, length);
      hasData = true;
      break;
    case ArchiveEntry::Type::kDir:
      archive_entry_set_filetype(e.get(), AE_IFDIR);
      archive_entry_set_perm(e.get(), 0755);
      break;
    case ArchiveEntry::Type::kSymlink:
      archive_entry_set_filetype(e.get(), AE_IFLNK);
      archive_entry_set_perm(e.get(), 0777);
      archive_entry_copy_symlink(e.get(), source.target.c_str());
      break;
    case ArchiveEntry::Type::kHardlink:
      // A hard link is stored as a regular entry naming its target, with size 0 and no data
      // written.
      archive_entry_set_filetype(e.get(), AE_IFREG);
      archive_entry_set_perm(e.get(), 0644);
      archive_entry_copy_hardlink(e.get(), source.target.c_str());
      break;
    case ArchiveEntry::Type::kFifo:
      archive_entry_set_filetype(e.get(), AE_IFIFO);
      archive_entry_set_perm(e.get(), 0644);
      break;
  }
  // A zero time is left unset, as ArchiveEntry documents.
  if (source.mtime) archive_entry_set_mtime(e.get(), source.mtime, 0);
  if (source.atime) archive_entry_set_atime(e.get(), source.atime, 0);
  if (source.ctime) archive_entry_set_ctime(e.get(), source.ctime, 0);
  Check(a, archive_write_header(a, e.get()), "header");
  // Data goes out only for files with bytes; a failed write is reported through Check as fatal
  // with libarchive's message.
  if (hasData && !source.data.empty() &&
      archive_write_data(a, source.data.data(), source.data.size()) < 0)
    Check(a, ARCHIVE_FATAL, "data");
  Check(a, archive_write_finish_entry(a), "finish entry");
}

}  // namespace

std::string MakeArchive(ArchiveFormat format, const std::vector<ArchiveEntry>& entries,
                        const char* options) {
  // Declared before the writer so the locale is restored only after the writer is freed.
  CLocaleScope rawNames(format == ArchiveFormat::kZipRawNames);
  std::string out;
  {
    std::unique_ptr<archive, WriterDeleter> a(archive_write_new());
    SetFormat(a.get(), format);
    if (options) Check(a.get(), archive_write_set_options(a.get(), options), "options");
    // A last block of 1 byte means the output is not padded to a full block.
    Check(a.get(), archive_write_set_bytes_in_last_block(a.get(), 1), "block");
    // out is the client data that Append receives.
    Check(a.get(), archive_write_open(a.get(), &out, nullptr, Append, nullptr), "open");
    for (const auto& entry : entries) WriteEntry(a.get(), entry);
    Check(a.get(), archive_write_close(a.get()), "close");
  }
  return out;
}

void WriteArchive(const std::filesystem::path& file, ArchiveFormat format,
                  const std::vector<ArchiveEntry>& entries, const char* options) {
  WriteFile(file, MakeArchive(format, entries, options));
}

std::set<std::string> ListTree(const std::filesystem::path& root) {
  std::set<std::string> names;
  std::error_code ec;
  // Errors go to ec instead of throwing; a root that cannot be opened gives the end iterator and
  // so an empty set.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string name = std::filesystem::relative(it->path(), root).string();
    // The symlink test comes first because is_directory follows links, so a link to a folder gets
    // "@", not "/".
    if (it->is_symlink(ec))
      name += "@";
    else if (it->is_directory(ec))
      name += "/";
    names.insert(std::move(name));
  }
  return names;
}

}  // namespace testing_support
