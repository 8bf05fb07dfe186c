// Another process that keeps the write lock of a lock file, as a group that
// holds a lock of the segment while it sets up does: taken when the object is
// made, let go by letGo() or when the object goes (the process is waited
// for; it also ends when this process does). It keeps none of the segments
// this process has attached.
#pragma once

#include <sys/types.h>

#include <string>

namespace zbn::testing {

class LockHolder {
 public:
  // The lock file's path (an existing file of this user).
  explicit LockHolder(const std::string& lockFile);
  ~LockHolder() { letGo(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // The other process holds the lock.
  bool held() const { return held_; }
  void letGo();

 private:
  pid_t pid_ = -1;
  int finish_ = -1;  // closed to let go
  bool held_ = false;
};

}  // namespace zbn::testing
