// RWFile: a binary file that collectables save themselves to and restore
// themselves from.
#pragma once

#include <cstddef>
#include <cstdio>

class RWFile {
 public:
  // Opens `path` with an fopen mode ("rb", "wb", "ab", "r+b" ...).
  RWFile(const char* path, const char* mode);
  RWFile(const RWFile&) = delete;
  RWFile& operator=(const RWFile&) = delete;
  ~RWFile();

  bool isValid() const { return file_ != nullptr; }
  // True when all n bytes were written / read.
  bool Write(const void* bytes, size_t n);
  bool Read(void* bytes, size_t n);
  bool Flush();

 private:
  std::FILE* file_;
};
