#include "extract/walk_item_files.h"

#include <filesystem>
#include <system_error>

#include "platform/base/native_path.h"

void WalkItemFiles(const FPath& backupDir,
                   const std::function<bool(const FPath& itemPath, FFileStream& item)>& visit) {
  const FPath appDir(backupDir, "App");
  std::error_code ec;
  // A failing increment (the drive went away) leaves the end iterator: the walk ends there.
  for (auto it = appDir.ListDir(); it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // On Linux a name may hold characters that normalizing would change.
    const FPath itemPath = FPath::Verbatim(platform::FromNativePath(it->path().native()));
    if (!IsRegularFile(itemPath)) continue;
    FFileStream item(itemPath, FFileStream::kRead);
    if (!visit(itemPath, item)) return;
  }
}
