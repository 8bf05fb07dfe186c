/*
 * Converts bytes to hexadecimal text and back, and dumps memory to the trace. Both conversions
 * fill the whole output field first, so positions they do not reach hold a known value. Reading
 * back is all or nothing: text that is refused clears the bytes already written. The dump compares
 * each full line with the one before it and counts repeats instead of printing them.
 */
#include "zvx/access/hex_format.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "zvx/runtime/trace.h"

namespace zvx {

namespace {

TracePoint kSnapHex = RAS1_POINT("zvxaccess", "SnapHex");

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kDumpWidth = 16;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool isPadding(char c) { return c == ' ' || c == '\0'; }

// One dump line: "%04X-", four groups of four bytes, the characters between '*'.
void dumpLine(const unsigned char* bytes, int count, int offset) {
  // Large enough for the longest line: an offset of 8 digits and its dash, 4 blanks, 32 hex
  // digits, 16 characters, two '*' and the NUL make 64.
  char line[96];
  int p = std::snprintf(line, sizeof line, "%04X-", offset);
  for (int i = 0; i < kDumpWidth; ++i) {
    if (i % 4 == 0) line[p++] = ' ';
    if (i < count) {
      line[p++] = kHexDigits[bytes[i] >> 4];
      line[p++] = kHexDigits[bytes[i] & 0x0F];
    } else {
      // A short last line is padded so that its character column stays aligned with the lines
      // above.
      line[p++] = ' ';
      line[p++] = ' ';
    }
  }
  line[p++] = '*';
  for (int i = 0; i < kDumpWidth; ++i) line[p++] = i < count ? (std::isprint(bytes[i]) ? char(bytes[i]) : '.') : ' ';
  line[p++] = '*';
  line[p] = '\0';
  TracePrintf(kSnapHex, kTraceAlways, "%s", line);
}

}  // namespace

void ZVX_HexToChars(char* out, const unsigned char* in, int outLen, int inLen, int mode) {
  if (outLen <= 0) return;
  std::memset(out, mode == 1 ? '0' : ' ', static_cast<size_t>(outLen));
  int p = 0;
  // Stopping at outLen - 1 keeps a pair from being split: with outLen 5 two bytes take 4
  // characters and the fifth keeps the fill.
  for (int i = 0; i < inLen && p < outLen - 1; ++i) {
    out[p++] = kHexDigits[in[i] >> 4];
    out[p++] = kHexDigits[in[i] & 0x0F];
    // Skipping a position leaves the blank that memset put there.
    if (mode == 0 && i % 4 == 3) ++p;
  }
}

int ZVX_CharsToHex(unsigned char* out, const char* in, int outLen, int inLen) {
  if (outLen <= 0) return 1;
  std::memset(out, 0, static_cast<size_t>(outLen));
  int written = 0;
  int i = 0;
  for (; i + 1 < inLen && written < outLen; i += 2) {
    // Padding ends the text only where a pair would start; inside a pair, as in "414 ", it is no
    // hex digit and the text is refused.
    if (isPadding(in[i])) break;
    const int high = hexValue(in[i]);
    const int low = hexValue(in[i + 1]);
    if (high < 0 || low < 0) {
      std::memset(out, 0, static_cast<size_t>(outLen));
      return 0;
    }
    out[written++] = static_cast<unsigned char>(high << 4 | low);
  }
  // What follows the digits that were read must be padding only.
  for (; i < inLen && written < outLen; ++i) {
    if (!isPadding(in[i])) {
      std::memset(out, 0, static_cast<size_t>(outLen));
      return 0;
    }
  }
  return 1;
}

void SnapHex(const unsigned char* data, int len, const char* title) {
  if (title != nullptr) TracePrintf(kSnapHex, kTraceAlways, "%s   @%p(%d)", title, static_cast<const void*>(data), len);
  if (data == nullptr || len <= 0) return;
  int same = 0;
  for (int offset = 0; offset < len; offset += kDumpWidth) {
    const int count = len - offset < kDumpWidth ? len - offset : kDumpWidth;
    // Only full lines are folded, so a short last line is printed even when its bytes repeat.
    const bool repeats = offset > 0 && count == kDumpWidth &&
                         std::memcmp(data + offset, data + offset - kDumpWidth, kDumpWidth) == 0;
    if (repeats) {
      ++same;
      continue;
    }
    if (same > 0) TracePrintf(kSnapHex, kTraceAlways, "    *** %d lines same as above ***", same);
    same = 0;
    dumpLine(data + offset, count, offset);
  }
  // Reports a run that lasts to the end of the data, which no later line would announce.
  if (same > 0) TracePrintf(kSnapHex, kTraceAlways, "    *** %d lines same as above ***", same);
}

}  // namespace zvx
