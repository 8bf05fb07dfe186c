// Test helper: PCF messages written byte by byte, in either byte order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvx::testing {

// Each method appends to bytes and returns the object, so a message is written as one chain of
// calls. Counts and types are taken as given, which also allows inconsistent messages.
class PCFBytes {
 public:
  explicit PCFBytes(bool bigEndian) : big_(bigEndian) {}
  PCFBytes& i32(int32_t v) {
    for (int i = 0; i < 4; ++i) {
      // For 0x01020304 the big-endian shifts 24, 16, 8, 0 give 01 02 03 04; the little-endian ones
      // give the reverse.
      const int shift = big_ ? 24 - 8 * i : 8 * i;
      bytes.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> shift));
    }
    return *this;
  }
  PCFBytes& i64(int64_t v) {
    for (int i = 0; i < 8; ++i) {
      const int shift = big_ ? 56 - 8 * i : 8 * i;
      bytes.push_back(static_cast<unsigned char>(static_cast<uint64_t>(v) >> shift));
    }
    return *this;
  }
  PCFBytes& text(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  PCFBytes& header(int type, int command, int count) {
    // The length 36 covers these nine 4-byte words.
    return i32(type).i32(36).i32(1).i32(command).i32(1).i32(1).i32(0).i32(0).i32(count);
  }
  PCFBytes& integer(int id, int value) { return i32(3).i32(16).i32(id).i32(value); }
  PCFBytes& string(int id, const std::string& s, int ccsid = 0) {
    // Five words make 20 bytes, plus the text, with no padding added.
    return i32(4).i32(20 + static_cast<int>(s.size())).i32(id).i32(ccsid).i32(static_cast<int>(s.size())).text(s);
  }
  PCFBytes& group(int id, int count) { return i32(20).i32(16).i32(id).i32(count); }
  std::vector<unsigned char> bytes;

 private:
  bool big_;
};

}  // namespace zvx::testing
