// Opening a file that must be a regular one, from a path that may name anything by now.
#pragma once

#include <sys/stat.h>

#include <string>

namespace platform {

// Opens native (its bytes) for reading without ever waiting on the open: a FIFO or a device,
// even one swapped in for a file a moment before, is closed again at once. The descriptor
// then reads in blocking mode. extraFlags are added to the open's (O_NOFOLLOW, say). -1 when
// no regular file could be opened; status receives the file's.
int OpenRegularFile(const std::string& native, struct stat& status, int extraFlags = 0);

}  // namespace platform
