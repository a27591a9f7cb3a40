// Setting a file's times, in the shape of the Windows calls the extractor makes.
// Linux keeps no settable creation time: SetFileTime takes one and drops it.
#pragma once

#include <cstdint>

namespace platform {

// 100-nanosecond intervals since 1601-01-01 00:00:00 UTC, split in two halves.
struct FILETIME {
  std::uint32_t dwLowDateTime;
  std::uint32_t dwHighDateTime;
};

using HANDLE = int;  // an open file's descriptor

// Sets the access and write times of the open file (utimensat on its descriptor); a null
// time is left as it is. creation is accepted and dropped.
bool SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* access,
                 const FILETIME* write);

}  // namespace platform
