#include "core/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>

#include "platform/base/native_path.h"

namespace {

constexpr int kNameTries = 16;

// A name no one else picks: a per-process random start, then a counter, so that two threads
// never try the same name and a name left by a killed run is stepped over.
std::string HiddenName() {
  static const std::uint64_t seed = std::random_device{}() * 0x9E3779B97F4A7C15ull;
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t n = seed ^ (counter.fetch_add(1) * 0xBF58476D1CE4E5B9ull);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = ".mbe-";
  for (int i = 0; i < 16; ++i, n >>= 4) name.push_back(kHex[n & 15]);
  return name + ".part";
}

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

FOutputFile::FOutputFile(const FPath& place) {
  auto native = platform::ToNativePath(place.text);
  if (!native || native->empty() || native->back() == '/') return;
  place_ = std::move(*native);
  const std::string folder = FolderOf(place_);
  for (int i = 0; i < kNameTries && fd_ < 0; ++i) {
    std::string candidate = folder + HiddenName();
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      hiddenNative_ = std::move(candidate);
      hidden_.text = platform::FromNativePath(hiddenNative_);
    } else if (errno != EEXIST) {
      return;
    }
  }
}

FOutputFile::~FOutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!hiddenNative_.empty() && !placed_) ::unlink(hiddenNative_.c_str());
}

bool FOutputFile::Close() {
  if (fd_ < 0) return true;
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0;
}

bool FOutputFile::Commit() {
  if (hiddenNative_.empty() || !Close()) return false;
  if (::rename(hiddenNative_.c_str(), place_.c_str()) != 0) return false;
  placed_ = true;
  return true;
}
