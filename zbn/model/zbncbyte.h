// Unaligned field copies of the shared-memory forms. Every form of the segment
// is written field by field in host byte order with no alignment, so fields
// are moved with memcpy, never through a cast pointer.
#pragma once

#include <cstdint>
#include <cstring>

namespace zbn {

inline unsigned char* putU32(void* p, uint32_t value) {
  std::memcpy(p, &value, 4);
  return static_cast<unsigned char*>(p) + 4;
}
inline unsigned char* putI32(void* p, int32_t value) {
  std::memcpy(p, &value, 4);
  return static_cast<unsigned char*>(p) + 4;
}
inline uint32_t getU32(const void* p) {
  uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}
inline int32_t getI32(const void* p) {
  int32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

// The readable bytes from p to end; end null means "not bounded" (process
// memory the caller owns). Shared memory is always read with an end.
inline bool fits(const void* p, const void* end, uint64_t bytes) {
  if (end == nullptr) return true;
  auto from = reinterpret_cast<uintptr_t>(p);
  auto to = reinterpret_cast<uintptr_t>(end);
  return from <= to && bytes <= to - from;
}

}  // namespace zbn

namespace zbn {

// Reads an int32 or uint32 field at p bounded by end; null when it does not fit.
template <class T>
inline void* readField(void* p, const void* end, T& value) {
  static_assert(sizeof(T) == 4);
  if (p == nullptr || !fits(p, end, 4)) return nullptr;
  std::memcpy(&value, p, 4);
  return static_cast<unsigned char*>(p) + 4;
}
// Reads n bytes at p bounded by end; null when they do not fit.
inline void* readBytes(void* p, const void* end, void* out, size_t n) {
  if (p == nullptr || !fits(p, end, n)) return nullptr;
  std::memcpy(out, p, n);
  return static_cast<unsigned char*>(p) + n;
}
template <class T>
inline void* writeField(void* p, T value) {
  static_assert(sizeof(T) == 4);
  std::memcpy(p, &value, 4);
  return static_cast<unsigned char*>(p) + 4;
}
inline void* writeBytes(void* p, const void* in, size_t n) {
  std::memcpy(p, in, n);
  return static_cast<unsigned char*>(p) + n;
}

}  // namespace zbn
