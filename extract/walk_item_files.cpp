#include "extract/walk_item_files.h"

#include <filesystem>

#include "platform/base/native_path.h"

namespace {

namespace fs = std::filesystem;

enum class Entry { kItemFile, kNoFile, kUnreadable };

// A link whose target is missing, or that cannot lead to a file at all, names no file: it is
// as plainly no item as a folder. Any other failed status may hide an item: the entry went
// away since it was listed (so did the drive, maybe), or a folder on its way may not be read.
bool NamesNoFile(const fs::path& entry, const std::error_code& statusError) {
  std::error_code ec;
  if (fs::symlink_status(entry, ec).type() != fs::file_type::symlink || ec) return false;
  return statusError == std::errc::no_such_file_or_directory ||
         statusError == std::errc::not_a_directory ||
         statusError == std::errc::too_many_symbolic_link_levels ||
         statusError == std::errc::filename_too_long;
}

Entry Examine(const fs::path& entry) {
  std::error_code ec;
  const fs::file_type type = fs::status(entry, ec).type();
  if (ec) return NamesNoFile(entry, ec) ? Entry::kNoFile : Entry::kUnreadable;
  return type == fs::file_type::regular ? Entry::kItemFile : Entry::kNoFile;
}

// The listing's own type spares a status query for a plain file.
Entry Examine(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_regular_file(ec) && !ec ? Entry::kItemFile : Examine(entry.path());
}

void Advance(fs::directory_iterator& it, std::error_code& ec) {
  it.increment(ec);
  if (!ec && walk_item_files_testing::afterAdvance) walk_item_files_testing::afterAdvance(ec);
}

}  // namespace

void WalkItemFiles(const FPath& backupDir, const ItemVisit& visit, const FailureVisit& failed) {
  const auto report = [&failed](const FPath& path, WalkFailure failure) {
    return !failed || failed(path, failure);
  };
  const FPath appDir(backupDir, "App");
  std::error_code ec;
  // A failing advance (the drive went away) leaves the end iterator; ec tells it from the end.
  for (auto it = appDir.ListDir(ec); !ec && it != fs::directory_iterator(); Advance(it, ec)) {
    // On Linux a name may hold characters that normalizing would change.
    const FPath itemPath = FPath::Verbatim(platform::FromNativePath(it->path().native()));
    const Entry entry = Examine(*it);
    if (entry == Entry::kNoFile) continue;
    if (entry == Entry::kUnreadable) {
      if (!report(itemPath, WalkFailure::kUnreadableEntry)) return;
      continue;
    }
    FFileStream item(itemPath, FFileStream::kRead);
    bool goOn;
    if (item.IsOpen())
      goOn = visit(itemPath, item);
    else  // no longer a file (swapped for a FIFO, say) is no item either
      goOn =
          Examine(it->path()) == Entry::kNoFile || report(itemPath, WalkFailure::kUnreadableEntry);
    if (!goOn) return;
  }
  if (ec) report(appDir, WalkFailure::kListingFailed);
}
