// Test support for the fuzzing harnesses: the agent's end of one connection,
// which has sent the given bytes and then ended its sending before the client
// connects. A client connected through it writes its request (kept unread
// here) and reads exactly these bytes, then the end of the connection: no
// thread, no socket file and no waiting.
#pragma once

#include <string>
#include <string_view>

#include "agf/client.h"

namespace agf::testing {

class AnsweringPeer {
 public:
  // Bytes past what the connection holds at once are left out (the same
  // amount each time, so an input always gives the same answer).
  explicit AnsweringPeer(std::string_view answer);
  ~AnsweringPeer();
  AnsweringPeer(const AnsweringPeer&) = delete;
  AnsweringPeer& operator=(const AnsweringPeer&) = delete;

  // Hands the client's end out once; later connections fail ("no agent").
  Client::Connector connector();
  // The bytes the client wrote so far (its request's frame).
  std::string request() const;

 private:
  int agent_ = -1;
  int client_ = -1;
};

// The frame writeFrame sends for a payload: its 32-bit little-endian length, then the payload.
std::string framed(std::string_view payload);

}  // namespace agf::testing
