// RWvostream and RWvistream: the virtual byte streams that collectables save
// themselves to and restore themselves from. Integers go in host order (the
// streams never leave the host).
#pragma once

#include <cstddef>
#include <cstdint>

class RWvostream {
 public:
  virtual ~RWvostream() = default;
  virtual RWvostream& put(const void* bytes, size_t n) = 0;
  // False once a write failed.
  virtual bool good() const = 0;

  RWvostream& operator<<(uint16_t v) { return put(&v, sizeof v); }
  RWvostream& operator<<(int32_t v) { return put(&v, sizeof v); }
  RWvostream& operator<<(uint32_t v) { return put(&v, sizeof v); }
};

class RWvistream {
 public:
  virtual ~RWvistream() = default;
  // Reads exactly n bytes; on a short read the stream turns bad.
  virtual RWvistream& get(void* bytes, size_t n) = 0;
  virtual bool good() const = 0;

  RWvistream& operator>>(uint16_t& v) { return get(&v, sizeof v); }
  RWvistream& operator>>(int32_t& v) { return get(&v, sizeof v); }
  RWvistream& operator>>(uint32_t& v) { return get(&v, sizeof v); }
};
