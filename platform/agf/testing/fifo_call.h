// Test support: a call that opens a FIFO, run with a bound. A call that would
// wait for the FIFO's other end for ever is released when the bound passes, so
// the test fails (through the returned false) rather than hangs.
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
// Past the bound both ends of the FIFO at fifo are opened: a writer end,
// closed again at once, ends a reader held in its open or its read; a reader
// end, drained and kept open until the call ends (so that its writes find a
// reader), releases a writer held in its open or its write. The call is then
// awaited once more; a call that even then does not end stops the test program.
template <typename Call>
bool endsWithin(const std::string& fifo, Call&& call, std::chrono::seconds patience = std::chrono::seconds(20)) {
  std::future<void> done = std::async(std::launch::async, std::forward<Call>(call));
  if (done.wait_for(patience) == std::future_status::ready) {
    done.get();
    return true;
  }
  int reader = -1;
  for (int attempt = 0; attempt < 100 && done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
       ++attempt) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    if (reader < 0) reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    char drained[4096];
    while (reader >= 0 && ::read(reader, drained, sizeof drained) > 0) {
    }
  }
  const bool ended = done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  if (reader >= 0) ::close(reader);
  if (!ended) std::abort();
  done.get();
  return false;
}

}  // namespace agf::testing
