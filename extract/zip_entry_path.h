// MapZipEntryPath: the engine's entry-path filter for archive payloads. It places an entry
// named by an Android path (without its leading "/") in the output tree: private data at
// the root, the cloned-app user's under "clone", shared storage under "storage".
#pragma once

#include "core/fpath.h"

// Rewrites entryPath in place and always returns true. Paths that fit no rule print a line
// on standard output and are extracted all the same. Safe to call from several threads.
bool MapZipEntryPath(FPath& entryPath);
