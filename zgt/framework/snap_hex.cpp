/*
 * Turns a buffer into text records and writes them to the trace log one by one. SnapHex moves an
 * offset and a remaining count through the data, whose sum stays equal to length, and skips runs
 * of repeated lines. dumpLine formats each line that is printed and pads a short last one.
 */
#include "zgt/framework/snap_hex.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {

constexpr int kLineBytes = 16;

const char* baseName(const char* file) {
  const char* slash = std::strrchr(file, '\\');
  if (slash == nullptr) slash = std::strrchr(file, '/');
  return slash ? slash + 1 : file;
}

// offset-, four groups of four bytes, '*', the characters, '*': 59 columns
// for offsets up to four hex digits.
std::string dumpLine(const unsigned char* bytes, int count, int offset) {
  char head[16];
  std::snprintf(head, sizeof head, "%04X-", static_cast<unsigned>(offset));
  std::string line = head;
  for (int group = 0; group < 4; ++group) {
    for (int i = group * 4; i < group * 4 + 4; ++i) {
      if (i < count) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        line += hex;
      } else {
        line += "  ";
      }
    }
    line += ' ';
  }
  line += '*';
  for (int i = 0; i < kLineBytes; ++i) {
    if (i >= count) {
      line += ' ';
    } else {
      line += bytes[i] >= 0x20 && bytes[i] <= 0x7E ? static_cast<char>(bytes[i]) : '.';
    }
  }
  line += '*';
  return line;
}

}  // namespace

int SnapHex(const void* data, int length, const char* title, const char* file, const char* function, int line) {
  ZGT_TRACE_FUNCTION("ZDWCCMUT", "SnapHex", ZDW_TRACE_PRIVATE);
  if (title == nullptr) title = "";
  if (file != nullptr && function != nullptr && file[0] != '\0') {
    ZGT_TRACE_LINE("%s   @%p(%d) %s:%s(%d)\n", title, data, length, baseName(file), function, line);
  } else if (title[0] != '\0') {
    ZGT_TRACE_LINE("%s   @%p(%d)\n", title, data, length);
  }
  // Any header is already written, so a null or empty buffer can still leave its title and address
  // in the log.
  if (length <= 0 || data == nullptr) return ZGT_TRACE_RESULT(0);
  const auto* bytes = static_cast<const unsigned char*>(data);
  int offset = 0;
  int rest = length;
  while (rest > 0) {
    // The first line has no line before it to compare with, and the last is kept out of the fold
    // so that the dump ends on real bytes. With 64 equal bytes, 0000 is printed, two lines are
    // folded and 0030 is printed; with 48, the single repeat is printed as it is.
    if (offset != 0 && rest > kLineBytes) {
      int same = 0;
      while (rest - same * kLineBytes > kLineBytes &&
             std::memcmp(bytes + offset + same * kLineBytes, bytes + offset + (same - 1) * kLineBytes, kLineBytes) == 0) {
        ++same;
      }
      if (same >= 2) {
        ZGT_TRACE_LINE("    *** %d lines same as above ***", same);
        offset += same * kLineBytes;
        rest -= same * kLineBytes;
      }
    }
    int count = rest < kLineBytes ? rest : kLineBytes;
    ZGT_TRACE_LINE("%s", dumpLine(bytes + offset, count, offset).c_str());
    offset += count;
    rest -= count;
  }
  return ZGT_TRACE_RESULT(0);
}

}  // namespace zgt
