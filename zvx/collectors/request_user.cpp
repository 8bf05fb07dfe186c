/*
 * Copies the request's user field into the caller's buffer, unscrambles it there and moves leading
 * blanks to the end.
 */
#include "zvx/collectors/request_user.h"

#include <algorithm>
#include <cstring>

#include "agf/egg1.h"

namespace zvx {

void ZVX_RequestUser(const char* field, int length, char* out) {
  std::memcpy(out, field, kRequestUserWidth);
  out[kRequestUserWidth] = '\0';
  length = std::clamp(length, 0, kRequestUserWidth);
  if (length == 0) return;
  EGG1_UnScramble(out, length, 1);
  if (out[0] != ' ') return;
  int blanks = 0;
  while (blanks < length && out[blanks] == ' ') ++blanks;
  // Source and target overlap, hence memmove: for "  bob" with length 5, three characters move and
  // two blanks follow.
  std::memmove(out, out + blanks, static_cast<size_t>(length - blanks));
  std::memset(out + length - blanks, ' ', static_cast<size_t>(blanks));
}

}  // namespace zvx
