// Test support for the pipe protocol: byte strings built from records, and a
// scripted peer on the child's ends of a pipe pair that records what the agent
// sends and writes a canned answer, whole or in two writes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace zbn::testing {

class Bytes {
 public:
  template <typename T>
  Bytes& put(const T& value) {
    data_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  Bytes& i32(int32_t value) { return put(value); }
  Bytes& raw(const std::string& bytes) {
    data_ += bytes;
    return *this;
  }
  // A fixed field: the text, then pad bytes up to length.
  Bytes& field(const std::string& text, size_t length, char pad) {
    std::string f = text.substr(0, length);
    f.resize(length, pad);
    data_ += f;
    return *this;
  }
  const std::string& str() const { return data_; }
  size_t size() const { return data_.size(); }

 private:
  std::string data_;
};

// Runs on its own thread: reads what the agent writes (until `expected` bytes
// came or nothing more came for a while), then writes the answer; with
// splitAt > 0 the answer goes in two writes, the second once the first was read.
class PipePeer {
 public:
  PipePeer(int input, int output, std::string answer, size_t expected, size_t splitAt = 0);
  ~PipePeer();
  // Waits for the peer and returns what it read, plus anything sent after the answer.
  std::string received();

 private:
  void run();
  int in_, out_;
  std::string answer_;
  size_t expected_, splitAt_;
  std::string got_;
  std::thread thread_;
  bool joined_ = false;
};

// Everything readable on fd now, without waiting.
std::string drain(int fd);

}  // namespace zbn::testing
