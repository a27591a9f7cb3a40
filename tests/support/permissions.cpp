#include "tests/support/permissions.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace testing_support {

static_assert(_LINUX_CAPABILITY_U32S_3 == 2);

// Capabilities are per thread in the kernel; the raw calls change only this one (the C
// library's wrappers would change every thread of the process). Only the effective set is
// lowered, so the permitted set can raise it again.
WithoutPermissionOverride::WithoutPermissionOverride() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, data) != 0) return;
  for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) effective_[i] = data[i].effective;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
    data[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
  dropped_ = syscall(SYS_capset, &header, data) == 0;
}

WithoutPermissionOverride::~WithoutPermissionOverride() {
  if (!dropped_) return;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, data) != 0) return;
  for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) data[i].effective = effective_[i];
  syscall(SYS_capset, &header, data);
}

void RunWithoutPermissionOverride(const std::function<void()>& fn) {
  std::thread worker([&fn] {
    WithoutPermissionOverride without;
    fn();
  });
  worker.join();
}

}  // namespace testing_support
