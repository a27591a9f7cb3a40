// The file an archive item's payload is decrypted into before it is unpacked.
#pragma once

#include "core/fpath.h"

// Creates a new empty file for the archive of the item file at itemPath: "<item>.zip" beside
// it, another free name beside it when that one is taken, or a new file in the system's
// temporary folder when nothing can be made beside it. A file that is already there is never
// opened. Returns its path, or the empty path when no file could be made anywhere.
FPath CreateTemporaryArchive(const FPath& itemPath);

// Removes the file; a failure is ignored.
void RemoveFile(const FPath& path);
