/*
 * Converts Windows-style file times to timespec values and applies them to an open descriptor with
 * futimens; a time passed as null is left unchanged.
 */
#include "platform/base/file_times.h"

#include <sys/stat.h>

namespace platform {

namespace {

constexpr std::int64_t kIntervalsPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

timespec ToTimespec(const FILETIME& time) {
  auto intervals = std::int64_t((std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  std::int64_t seconds = intervals / kIntervalsPerSecond;
  std::int64_t rest = intervals % kIntervalsPerSecond;
  // Floors a negative count instead of truncating it: -1 interval gives seconds -1 and rest
  // 9'999'999, so tv_nsec stays within 0..999'999'900.
  if (rest < 0) {
    --seconds;
    rest += kIntervalsPerSecond;
  }
  return {seconds - kSecondsFrom1601To1970, long(rest * 100)};
}

// UTIME_OMIT in tv_nsec tells futimens to leave that time as it is.
timespec OrOmit(const FILETIME* time) { return time ? ToTimespec(*time) : timespec{0, UTIME_OMIT}; }

}  // namespace

bool SetFileTime(HANDLE file, const FILETIME* /*creation*/, const FILETIME* access,
                 const FILETIME* write) {
  const timespec times[2] = {OrOmit(access), OrOmit(write)};
  return ::futimens(file, times) == 0;
}

}  // namespace platform
