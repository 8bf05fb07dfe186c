/*
 * Reads one character at a time and counts each in offset_, so the offset after a line is a place
 * where a later scan can resume.
 */
#include "zvx/streams/errlog_line_reader.h"

#include <cerrno>

namespace zvx {
namespace {
// The white space of the log, whatever the process's locale says.
bool isWhite(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

int ErrLogLineReader::get() {
  int c = getc_unlocked(file_);
  if (c != EOF) ++offset_;
  else if (ferror(file_)) error_ = errno != 0 ? errno : EIO;
  return c;
}

void ErrLogLineReader::unget(int c) {
  ungetc(c, file_);
  --offset_;
}

const char* ErrLogLineReader::next() {
  int c;
  while ((c = get()) != EOF && isWhite(c)) {
  }
  if (c == EOF) return nullptr;
  length_ = 0;
  // Characters beyond kCapacity are still read and counted, which keeps offset_ true to the file
  // although the text is cut.
  for (; c != EOF && c != '\n'; c = get())
    if (length_ < kCapacity) line_[length_++] = static_cast<char>(c);
  line_[length_] = '\0';
  while ((c = get()) != EOF && isWhite(c)) {
  }
  if (c != EOF) unget(c);
  return line_;
}

}  // namespace zvx
