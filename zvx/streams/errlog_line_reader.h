// The line reader of the error-log scan: skips white space (blanks, tabs, empty
// lines), takes the characters up to the next newline into a bounded buffer, then
// consumes the white space that follows. A line longer than the buffer is cut and
// the rest of it dropped.
#pragma once

#include <cstddef>
#include <cstdio>

namespace zvx {

class ErrLogLineReader {
 public:
  static constexpr size_t kCapacity = 1024;  // characters of a line kept

  // Reads file from its current position, which is byte `offset` of the file.
  ErrLogLineReader(FILE* file, long offset) : file_(file), offset_(offset) {}

  // The next line, NUL-terminated; null at the end of the file or on a read error.
  const char* next();
  size_t length() const { return length_; }
  // The file offset just behind the white space after the last line read.
  long offset() const { return offset_; }
  // The errno of a read error; 0 at the end of the file.
  int error() const { return error_; }

 private:
  int get();
  void unget(int c);

  FILE* file_;
  long offset_;
  int error_ = 0;
  size_t length_ = 0;
  char line_[kCapacity + 1];
};

}  // namespace zvx
