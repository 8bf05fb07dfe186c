/*
 * Collects a request from pieces of any size: take() fills the line, has bodyLength_ work out the
 * body's length at the newline, and goes on to the body within the same call.
 */
#include "broker/tools/control_request.h"

#include <algorithm>

#include "broker/control.h"

namespace broker {

size_t ControlRequest::wanted() const {
  if (malformed_) return 0;
  return lineRead_ ? bodyWanted_ - body_.size() : 1;
}

size_t ControlRequest::take(const char* data, size_t n) {
  size_t taken = 0;
  while (!lineRead_ && !malformed_ && taken < n) {
    const char c = data[taken++];
    if (c == '\n') {
      lineRead_ = true;
      bodyWanted_ = bodyLength_ ? bodyLength_(line_) : 0;
    } else {
      line_ += c;
      // The newline is not counted: a line of exactly kMaxRequest bytes still passes.
      malformed_ = line_.size() > kMaxRequest;
    }
  }
  if (!lineRead_) return taken;
  const size_t body = std::min(n - taken, bodyWanted_ - body_.size());
  body_.append(data + taken, body);
  return taken + body;
}

}  // namespace broker
