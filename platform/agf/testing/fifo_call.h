// Test support: a call that reads a FIFO, run with a bound. A reader that would
// wait for the FIFO's writer for ever is released when the bound passes, so the
// test fails (through the returned false) rather than hangs.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

namespace agf::testing {

// Puts a FIFO with no writer at path (replacing what is there).
inline bool makeFifo(const std::string& path) {
  ::unlink(path.c_str());
  return ::mkfifo(path.c_str(), 0600) == 0;
}

// Runs call on a thread; true when it returns within patience of real time.
// Past the bound the FIFO at fifo is opened for writing and closed again,
// which ends a reader held in its open or its read, and the call is awaited
// once more; a call that even then does not end stops the test program.
template <typename Call>
bool endsWithin(const std::string& fifo, Call&& call, std::chrono::seconds patience = std::chrono::seconds(20)) {
  std::future<void> done = std::async(std::launch::async, std::forward<Call>(call));
  if (done.wait_for(patience) == std::future_status::ready) {
    done.get();
    return true;
  }
  for (int attempt = 0; attempt < 100 && done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
       ++attempt) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  if (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) std::abort();
  done.get();
  return false;
}

}  // namespace agf::testing
