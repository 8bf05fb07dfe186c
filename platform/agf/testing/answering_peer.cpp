/*
 * Plays the far side of one connection without a second thread: the constructor queues the whole
 * answer in a socket pair and shuts down sending, so a client later reads those bytes and then end
 * of file. The two ends are separate descriptors; connector() gives one away, while request()
 * reads the other.
 */
#include "agf/testing/answering_peer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace agf::testing {

// The bytes one connection takes before its writer would have to wait: well
// above what a harness's input holds.
constexpr int kConnectionBytes = 1 << 20;

AnsweringPeer::AnsweringPeer(std::string_view answer) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  agent_ = ends[0];
  client_ = ends[1];
  const int bytes = kConnectionBytes;
  ::setsockopt(agent_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  ::fcntl(agent_, F_SETFL, ::fcntl(agent_, F_GETFL) | O_NONBLOCK);
  // The socket is non-blocking, so a full buffer ends this loop instead of waiting for a client
  // that cannot read yet.
  while (!answer.empty()) {
    const ssize_t n = ::send(agent_, answer.data(), answer.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.remove_prefix(static_cast<size_t>(n));
  }
  ::shutdown(agent_, SHUT_WR);
}

AnsweringPeer::~AnsweringPeer() {
  if (agent_ >= 0) ::close(agent_);
  if (client_ >= 0) ::close(client_);
}

Client::Connector AnsweringPeer::connector() {
  return [this](std::string& error) {
    // Ownership moves to the caller, so the destructor no longer closes it. The lambda keeps this:
    // the peer must outlive it.
    const int fd = client_;
    client_ = -1;
    if (fd < 0) error = "no agent";
    return fd;
  };
}

std::string AnsweringPeer::request() const {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(agent_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

std::string framed(std::string_view payload) {
  std::string frame;
  const auto length = static_cast<uint32_t>(payload.size());
  // Lowest byte first: length 258 gives 02 01 00 00.
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>(length >> (8 * i)));
  frame.append(payload);
  return frame;
}

}  // namespace agf::testing
