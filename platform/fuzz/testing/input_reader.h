// Takes a fuzzing input apart for a harness that needs more than one piece:
// single bytes (choices) and records, each a 16-bit little-endian length and
// that many bytes; a record whose length runs past the input takes what is
// left. Past the end, a byte is 0 and a record empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool done() const { return at_ >= size_; }
  uint8_t byte() { return done() ? 0 : data_[at_++]; }
  std::vector<uint8_t> record() {
    size_t length = byte();
    length |= static_cast<size_t>(byte()) << 8;
    if (length > size_ - at_) length = size_ - at_;
    std::vector<uint8_t> bytes(data_ + at_, data_ + at_ + length);
    at_ += length;
    return bytes;
  }
  // Everything not read yet.
  std::vector<uint8_t> rest() {
    std::vector<uint8_t> bytes(data_ + at_, data_ + size_);
    at_ = size_;
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace fuzz
