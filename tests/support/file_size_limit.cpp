#include "tests/support/file_size_limit.h"

#include <stdexcept>

namespace testing_support {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  // Ignored, SIGXFSZ no longer ends the process: the write fails instead.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  if (sigaction(SIGXFSZ, &ignore, &oldAction_) != 0 || getrlimit(RLIMIT_FSIZE, &old_) != 0)
    throw std::runtime_error("cannot limit the file size");
  rlimit limit = old_;
  limit.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("cannot limit the file size");
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &old_);
  sigaction(SIGXFSZ, &oldAction_, nullptr);
}

}  // namespace testing_support
