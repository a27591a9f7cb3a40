#include "platform/base/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/native_path.h"

namespace platform {

namespace {

constexpr std::int64_t kIntervalsPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

timespec ToTimespec(const FILETIME& time) {
  auto intervals = std::int64_t((std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  std::int64_t seconds = intervals / kIntervalsPerSecond;
  std::int64_t rest = intervals % kIntervalsPerSecond;
  if (rest < 0) {
    --seconds;
    rest += kIntervalsPerSecond;
  }
  return {seconds - kSecondsFrom1601To1970, long(rest * 100)};
}

timespec OrOmit(const FILETIME* time) { return time ? ToTimespec(*time) : timespec{0, UTIME_OMIT}; }

}  // namespace

HANDLE CreateFileW(std::u16string_view path) {
  auto native = ToNativePath(path);
  if (!native) return INVALID_HANDLE_VALUE;
  // Non-blocking so that a FIFO standing in the file's place cannot hold the caller.
  int fd = ::open(native->c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  return fd < 0 ? INVALID_HANDLE_VALUE : fd;
}

bool SetFileTime(HANDLE file, const FILETIME* /*creation*/, const FILETIME* access,
                 const FILETIME* write) {
  const timespec times[2] = {OrOmit(access), OrOmit(write)};
  return ::futimens(file, times) == 0;
}

bool CloseHandle(HANDLE file) { return ::close(file) == 0; }

}  // namespace platform
