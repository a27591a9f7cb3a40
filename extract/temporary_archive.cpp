/*
 * Makes a new empty file to hold a decrypted archive, trying "<item>.zip", then "<item>.1.zip" up
 * to "<item>.99.zip" beside the item, each created only if the name is free. When the folder
 * refuses a new file, or all 100 names are taken, it makes one in the system's temporary folder
 * instead.
 */
#include "extract/temporary_archive.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/base/native_path.h"

namespace {

constexpr int kNamesBesideTheItem = 100;

// Creates the file only when nothing stands at that name; false with errno otherwise.
bool CreateNewFile(const FPath& path) {
  auto native = platform::ToNativePath(path.text);
  if (!native) {
    errno = EINVAL;
    return false;
  }
  int fd = ::open(native->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

FPath InTemporaryFolder() {
  std::error_code ec;
  auto folder = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
  std::string name = (folder / "marlune-archive-XXXXXX.zip").native();
  // The suffix length 4 keeps ".zip" after the six characters mkstemps replaces.
  int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return {};
  ::close(fd);
  FPath path;
  path.text = platform::FromNativePath(name);
  return path;
}

}  // namespace

FPath CreateTemporaryArchive(const FPath& itemPath) {
  for (int i = 0; i < kNamesBesideTheItem; ++i) {
    FPath candidate = itemPath;
    if (i > 0) {
      std::string number = "." + std::to_string(i);
      candidate.text.append(number.begin(), number.end());
    }
    candidate.text += u".zip";
    if (CreateNewFile(candidate)) return candidate;
    // Only EEXIST means a further number may still work.
    if (errno != EEXIST) break;  // the folder cannot take a new file at all
  }
  return InTemporaryFolder();
}

void RemoveFile(const FPath& path) {
  auto native = platform::ToNativePath(path.text);
  if (!native) return;
  std::error_code ec;
  std::filesystem::remove(*native, ec);
}
