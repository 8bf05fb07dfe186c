// Writes to a descriptor that other writers may share (standard output and
// standard error on one pipe, a child that inherited them, other threads)
// that never wait in the write itself. A poll that finds room in a pipe
// promises one free page, which another writer may fill first; a blocking
// write would then wait for a reader for ever. The descriptor's own flags are
// left alone: O_NONBLOCK on an open file description that other processes
// share would change their writes too.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace agf {

// One writer's way to fd for the writes of one line, found at the first
// write. A pipe is written with RWF_NOWAIT, which needs no descriptor. Where
// the kernel refuses that (a FIFO), through an open of its own of the same
// pipe, non-blocking; where that cannot be opened (no /proc, a pipe that
// another user made) or must not be (inSignal: a signal handler, a child
// between fork and exec), through a private pipe spliced into it without
// waiting. A socket is sent to with MSG_DONTWAIT. Anything else (a file, a
// terminal), and a FIFO when the process has no descriptor left for either
// of its ways, is written as it is. With inSignal every call is async-signal-safe.
class SharedWrite {
 public:
  explicit SharedWrite(int fd, bool inSignal = false);
  ~SharedWrite();
  SharedWrite(const SharedWrite&) = delete;
  SharedWrite& operator=(const SharedWrite&) = delete;

  // Writes at most PIPE_BUF bytes without waiting: the count taken (a pipe
  // takes them all or none), or -1 with errno (EAGAIN: no room now, for the
  // caller to wait for with poll on fd).
  ssize_t write(const char* data, size_t size);

 private:
  enum class Way { kUnknown, kNoWait, kOwnOpen, kSpliced, kSend, kWrite };
  void findWay();
  void findPipeWay();

  const int fd_;
  const bool inSignal_;
  Way way_ = Way::kUnknown;
  int own_[2] = {-1, -1};  // kOwnOpen: own_[1] is the pipe's own open; kSpliced: the private pipe
};

}  // namespace agf
