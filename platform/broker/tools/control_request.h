// The request of one control connection as its bytes come in: a line of at
// most kMaxRequest bytes (control.h), then as many bytes of body as the line
// announces. The control socket's server reads each connection into one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace broker {

class ControlRequest {
 public:
  // The number of bytes of body that follow a request line (0 for none).
  using BodyLength = std::function<size_t(const std::string& line)>;

  explicit ControlRequest(BodyLength bodyLength) : bodyLength_(std::move(bodyLength)) {}

  // How many bytes the request takes next: one while on the line (so that a
  // reader never reads past the line before it knows the body's length), then
  // the body's rest; 0 once it is whole or malformed.
  size_t wanted() const;
  // Takes bytes that came, never past the request's end (nor past the byte
  // that makes it malformed); the number taken.
  size_t take(const char* data, size_t n);

  // The line has passed kMaxRequest bytes: nothing more is taken.
  bool malformed() const { return malformed_; }
  bool lineRead() const { return lineRead_; }
  // The line and the whole body are in.
  bool whole() const { return lineRead_ && body_.size() == bodyWanted_; }
  std::string& line() { return line_; }
  std::string& body() { return body_; }

 private:
  BodyLength bodyLength_;
  std::string line_;
  bool lineRead_ = false;
  bool malformed_ = false;
  size_t bodyWanted_ = 0;
  std::string body_;
};

}  // namespace broker
