// Setting a file's times, in the shape of the Windows calls the extractor makes.
// Linux keeps no settable creation time: SetFileTime takes one and drops it.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// 100-nanosecond intervals since 1601-01-01 00:00:00 UTC, split in two halves.
struct FILETIME {
  std::uint32_t dwLowDateTime;
  std::uint32_t dwHighDateTime;
};

using HANDLE = int;
inline constexpr HANDLE INVALID_HANDLE_VALUE = -1;

// Opens an existing file for writing its times (what CreateFileW does with GENERIC_WRITE,
// FILE_SHARE_READ and OPEN_EXISTING). INVALID_HANDLE_VALUE when the file is missing, is not
// writable, is a folder or a symbolic link, or its text holds U+0000.
HANDLE CreateFileW(std::u16string_view path);

// Sets the access and write times with utimensat; a null time is left as it is.
// creation is accepted and dropped.
bool SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* access,
                 const FILETIME* write);

bool CloseHandle(HANDLE file);

}  // namespace platform
