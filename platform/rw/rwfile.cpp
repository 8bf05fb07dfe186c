/*
 * Owns one C stream that stays null when path or mode is null or the open fails; reads, writes and
 * flushes then return false.
 */
#include "rw/rwfile.h"

RWFile::RWFile(const char* path, const char* mode)
    : file_(path && mode ? std::fopen(path, mode) : nullptr) {}

RWFile::~RWFile() {
  if (file_) std::fclose(file_);
}

bool RWFile::Write(const void* bytes, size_t n) {
  return file_ && std::fwrite(bytes, 1, n, file_) == n;
}

bool RWFile::Read(void* bytes, size_t n) {
  return file_ && std::fread(bytes, 1, n, file_) == n;
}

bool RWFile::Flush() { return file_ && std::fflush(file_) == 0; }
