#include "agf/egg1.h"

#include <cstdlib>
#include <string_view>

namespace {

constexpr int kFirst = 0x20;  // blank
constexpr int kRange = 95;    // blank to '~'

std::string_view key() {
  const char* setting = std::getenv("AGF_EGG_KEY");
  if (setting == nullptr || *setting == '\0') return "AGF-EGG1-user-identifier";
  return setting;
}

// Shifts every printable byte forward (direction 1) or back (-1) by an amount
// taken from the key and the byte's position.
int shiftPrintable(char* buffer, int length, int mode, int direction) {
  if (mode != 1 || buffer == nullptr || length < 0) return -1;
  std::string_view k = key();
  for (int i = 0; i < length; ++i) {
    int b = static_cast<unsigned char>(buffer[i]);
    if (b < kFirst || b >= kFirst + kRange) continue;
    int shift = (static_cast<unsigned char>(k[static_cast<size_t>(i) % k.size()]) + i) % kRange;
    int moved = (b - kFirst + direction * shift + kRange) % kRange;
    buffer[i] = static_cast<char>(kFirst + moved);
  }
  return 0;
}

}  // namespace

int EGG1_Scramble(char* buffer, int length, int mode) { return shiftPrintable(buffer, length, mode, 1); }

int EGG1_UnScramble(char* buffer, int length, int mode) { return shiftPrintable(buffer, length, mode, -1); }
