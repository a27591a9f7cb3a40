#include "platform/base/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

int OpenRegularFile(const std::string& native, struct stat& status, int extraFlags) {
  const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags);
  if (fd < 0) return -1;
  // Blocking reads again; O_NONBLOCK was the only status flag set.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace platform
