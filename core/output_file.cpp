#include "core/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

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

// The record of hidden files in existence: a list through the files themselves, so that keeping
// it costs no allocation and it holds no more than the files being written at this moment. The
// lock is held only while links are changed, never across a call into the file system, so that
// a worker stuck inside one never holds it.
std::mutex recordLock;
FOutputFile* recordHead = nullptr;
// Creations listed whose open() has not returned yet: each may still make its file.
std::atomic<int> opening{0};

}  // namespace

void FOutputFile::Enlist() {
  std::lock_guard lock(recordLock);
  listed_ = true;
  prev_ = nullptr;
  next_ = recordHead;
  if (recordHead) recordHead->prev_ = this;
  recordHead = this;
  opening.fetch_add(1, std::memory_order_relaxed);
}

void FOutputFile::Delist() {
  if (!listed_) return;
  std::lock_guard lock(recordLock);
  (prev_ ? prev_->next_ : recordHead) = next_;
  if (next_) next_->prev_ = prev_;
  listed_ = false;
}

// The lock, once taken here, is never given back: whatever a worker does next with a hidden
// file waits for the end. A file is listed before it can exist and delisted only once it is
// gone or placed, so what an open() still under way may make is the one thing to wait for.
void FOutputFile::RemoveAllAndExit(int status) {
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + kAbandonBound;
  recordLock.lock();
  // A file system that no longer answers may keep an open() or an unlink() forever: half the
  // bound for each, and the process ends at the deadline whatever is done by then.
  const auto drained = deadline - kAbandonBound / 2;
  while (opening.load(std::memory_order_acquire) > 0 && steady_clock::now() < drained)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<bool> removed{false};
  auto removeAll = [&removed] {
    for (FOutputFile* file = recordHead; file; file = file->next_)
      ::unlink(file->hiddenNative_.c_str());
    removed.store(true, std::memory_order_release);
  };
  try {
    std::thread(removeAll).detach();  // what it refers to lives until the process ends
  } catch (const std::system_error&) {
    removeAll();
  }
  while (!removed.load(std::memory_order_acquire) && steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::_exit(status);
}

FOutputFile::FOutputFile(const FPath& place) {
  auto native = platform::ToNativePath(place.text);
  if (!native || native->empty() || native->back() == '/') return;
  place_ = std::move(*native);
  const std::string folder = FolderOf(place_);
  for (int i = 0; i < kNameTries; ++i) {
    hiddenNative_ = folder + HiddenName();
    Enlist();
    fd_ = ::open(hiddenNative_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const int error = errno;
    opening.fetch_sub(1, std::memory_order_release);
    if (fd_ >= 0) {
      // An identity that cannot be read matches no place: the file then never counts.
      struct stat st;
      if (::fstat(fd_, &st) == 0) id_ = {st.st_dev, st.st_ino};
      return;
    }
    Delist();
    hiddenNative_.clear();
    if (error != EEXIST) return;
  }
}

FOutputFile::~FOutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!hiddenNative_.empty() && !renamed_) ::unlink(hiddenNative_.c_str());
  Delist();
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
  renamed_ = true;
  Delist();
  // Whatever stood at the hidden name went to the place: only the file made here counts.
  struct stat st;
  return ::lstat(place_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         FFileId{st.st_dev, st.st_ino} == id_;
}
