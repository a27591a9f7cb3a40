// The one walk of a backup set's "App" folder. The package scan and the worker both take
// their items from it, so that they never disagree on which files are items.
#pragma once

#include <functional>
#include <system_error>

#include "core/file_stream.h"
#include "core/fpath.h"

// What the walk could not read, where an item may have been.
enum class WalkFailure {
  kUnreadableEntry,  // an entry of App whose status could not be read, or that did not open
  kListingFailed,    // App is there but could not be listed to its end; the walk ends
};

using ItemVisit = std::function<bool(const FPath& itemPath, FFileStream& item)>;
// path: the entry as listed, or the App folder for a failed listing.
using FailureVisit = std::function<bool(const FPath& path, WalkFailure failure)>;

// Calls visit with each regular file (links followed) directly in backupDir/App, in listing
// order, opened for reading under its name exactly as listed; the file is closed when visit
// returns. Folders, other non-files and links to nothing are passed over, and no open ever
// waits on a FIFO or a device; what could not be read goes to failed, or is passed over too
// when there is none. Either visit returns false to end the walk.
void WalkItemFiles(const FPath& backupDir, const ItemVisit& visit,
                   const FailureVisit& failed = nullptr);

namespace walk_item_files_testing {
// Called after each advance of the listing that did not fail; setting ec fails it there. A
// listing that breaks part-way cannot be caused at will on a local disk.
inline std::function<void(std::error_code& ec)> afterAdvance;
}  // namespace walk_item_files_testing
