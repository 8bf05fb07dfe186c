// The socket protocol between the binding libraries and the queue-manager process.
// A frame is a 4-byte body length, a 4-byte operation (requests) or completion code
// (replies), then the body. Every length read from the peer is checked.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vx/vxc.h"

namespace vx::wire {

enum Op : uint32_t {
  kConn = 1,
  kDisc = 2,
  kOpen = 3,
  kClose = 4,
  kGet = 5,
  kPut = 6,
  kPut1 = 7,
  kInq = 8,
  kCmit = 9,
  kBack = 10,
  kAdmin = 100,  // control programs only, over the server-bindings socket
};

// Administrative requests (body: command, value, text).
enum AdminCommand : int32_t {
  kAdminPing = 1,
  kAdminStop = 2,       // value: StopMode
  kAdminSetFault = 3,   // value: reason for "putfail", text: switch name and argument
  kAdminClearFaults = 4,
  kAdminStartCommandServer = 5,
  kAdminStopCommandServer = 6,
  kAdminScript = 7,    // text: one script statement; reply: the response text. value 1: one
                       // statement of a script run, whose changes kAdminSync puts on disk
  kAdminScenario = 8,  // text: run-time state to set, words separated by blanks
  kAdminSync = 9,      // the changes of the script run so far on disk
  kAdminCounters = 10,  // reply: the work counters as text "gets=N examined=N replies=N"
};
inline constexpr size_t kMaxAdminText = 65536;
// An administrative reply's text longer than kReplyPieceBytes comes in pieces: frames
// of code kReplyPiece, each with kReplyPieceBytes of the text, then the reply frame
// itself (completion code, reason, the rest of the text). So a reply of any length
// arrives whole, and a requester never holds more than one piece at a time.
inline constexpr uint32_t kReplyPiece = 0x50494543;
inline constexpr size_t kReplyPieceBytes = 1048576;
enum StopMode : int32_t { kStopControlled = 0, kStopImmediate = 1, kStopPreemptive = 2 };

inline constexpr uint32_t kMaxBody = 104857600 + 4096;  // largest message plus records
inline constexpr int32_t kMaxSelectors = 256;
inline constexpr int32_t kMaxCharAttrLength = 65536;
inline constexpr size_t kKeyLength = 64;  // hexadecimal characters of the client key
// The connect request's body: queue-manager name, program name, user, key, process id.
inline constexpr uint32_t kConnectBody = 48 + 28 + 12 + kKeyLength + 4;

struct Frame {
  uint32_t code = 0;
  std::vector<uint8_t> body;
};

// How long a read may wait, in real milliseconds (-1: no limit): for the start of a
// frame, and for each further part of it once it has started.
struct ReadTimeouts {
  int firstByteMs = -1;
  int restMs = -1;
};

// Whole-frame I/O; false on a closed or failed socket, a body longer than maxBody or
// a read that timed out. The body grows as its bytes arrive, so a length claimed
// in a header commits no memory by itself.
bool readFrame(int fd, Frame& frame, uint32_t maxBody = kMaxBody, ReadTimeouts timeouts = ReadTimeouts{});
bool writeFrame(int fd, uint32_t code, const void* body, size_t length, const void* tail = nullptr,
                size_t tailLength = 0);

// Builds a body.
class Writer {
 public:
  template <typename T>
  Writer& put(const T& value) {
    return bytes(&value, sizeof value);
  }
  Writer& bytes(const void* data, size_t length) {
    if (length == 0) return *this;  // an empty array may come as a null pointer
    const auto* p = static_cast<const uint8_t*>(data);
    buffer_.insert(buffer_.end(), p, p + length);
    return *this;
  }
  const std::vector<uint8_t>& data() const { return buffer_; }

 private:
  std::vector<uint8_t> buffer_;
};

// Reads a body; every read checks the remaining length, and a failed read leaves ok() false.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& body) : p_(body.data()), left_(body.size()) {}
  template <typename T>
  bool get(T& value) {
    return bytes(&value, sizeof value);
  }
  bool bytes(void* out, size_t length) {
    if (!ok_ || length > left_) return ok_ = false;
    if (length == 0) return true;  // an empty array may come as a null pointer
    std::memcpy(out, p_, length);
    p_ += length;
    left_ -= length;
    return true;
  }
  // A view of the next length bytes (valid while the body lives).
  const uint8_t* view(size_t length) {
    if (!ok_ || length > left_) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* at = p_;
    p_ += length;
    left_ -= length;
    return at;
  }
  bool ok() const { return ok_; }
  bool atEnd() const { return ok_ && left_ == 0; }

 private:
  const uint8_t* p_;
  size_t left_;
  bool ok_ = true;
};

}  // namespace vx::wire
