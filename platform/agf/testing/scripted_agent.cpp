/*
 * Serves scripted answers from a background thread, one connection at a time. The constructor
 * makes the directory, the stop pipe and the listening socket before it starts the thread; a step
 * that fails leaves a reason and no thread. The thread's polls also watch the stop pipe, which is
 * how the destructor interrupts them.
 */
#include "agf/testing/scripted_agent.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "agf/socket_path.h"
#include "agf/wire.h"

namespace agf::testing {

ScriptedAgent::ScriptedAgent(std::vector<std::string> payloads, bool holdOpen)
    : payloads_(std::move(payloads)), holdOpen_(holdOpen) {
  const char* base = std::getenv("TMPDIR");
  // A relative TMPDIR is passed over for /tmp. mkdtemp writes the final name into pattern itself.
  std::string pattern = std::string(base != nullptr && *base == '/' ? base : "/tmp") + "/scripted-agent.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    reason_ = "cannot make a private directory";
    return;
  }
  directory_ = pattern;
  socket_ = directory_ + "/agf.sock";
  if (pipe2(stop_, O_CLOEXEC) != 0) {
    reason_ = "cannot make a pipe";
    return;
  }
  listen_ = listenOnPrivateSocket(socket_, reason_);
  if (listen_ >= 0) thread_ = std::thread([this] { serve(); });
}

ScriptedAgent::~ScriptedAgent() {
  // Closing the write end wakes the poll with a hang-up. The join comes before the other closes
  // because the thread still uses those descriptors.
  if (stop_[1] >= 0) ::close(stop_[1]);
  if (thread_.joinable()) thread_.join();
  if (stop_[0] >= 0) ::close(stop_[0]);
  if (listen_ >= 0) ::close(listen_);
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

bool ScriptedAgent::awaitReadable(int fd) const {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    // Stop is tested first, so a waiting connection cannot delay the end.
    if (ready < 0 || fds[1].revents != 0) return false;
    if (fds[0].revents != 0) return true;
  }
}

void ScriptedAgent::serve() {
  while (awaitReadable(listen_)) {
    const int connection = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::string request;
    if (wire::readFrame(connection, request, -1, stop_[0]) == wire::ReadStatus::kFrame) {
      for (const std::string& payload : payloads_) {
        if (!wire::writeFrame(connection, payload)) break;
      }
      // The client sends nothing after its request: readable means it has gone.
      if (holdOpen_) awaitReadable(connection);
    }
    ::close(connection);
  }
}

}  // namespace agf::testing
