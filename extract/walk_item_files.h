// The one walk of a backup set's "App" folder. The package scan and the worker both take
// their items from it, so that they never disagree on which files are items.
#pragma once

#include <functional>

#include "core/file_stream.h"
#include "core/fpath.h"

// Calls visit with each regular file (links followed) directly in backupDir/App, in listing
// order, opened for reading under its name exactly as listed; the file is closed when visit
// returns. visit returns false to end the walk. A listing that fails part-way ends it too.
void WalkItemFiles(const FPath& backupDir,
                   const std::function<bool(const FPath& itemPath, FFileStream& item)>& visit);
