// Test support: a full file system in miniature. While a FileSizeLimit lives,
// the process may not make a file longer than the given size (RLIMIT_FSIZE),
// and SIGXFSZ is ignored, so a write past it falls short or fails with EFBIG
// instead of ending the process. Both are restored at the end of the scope.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace zgt::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &savedAction_);
    struct rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    sigaction(SIGXFSZ, &savedAction_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool ok() const { return ok_; }

 private:
  struct rlimit saved_ {};
  struct sigaction savedAction_ {};
  bool ok_ = false;
};

}  // namespace zgt::testing
