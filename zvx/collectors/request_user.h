// The user on whose behalf a message or command collector acts, from the
// request's CMWUID term as the framework delivers it (scrambled).
#pragma once

namespace zvx {

inline constexpr int kRequestUserWidth = 16;

// field: the 16-byte user field as received, length: its value length (0 to
// 16). out (17 bytes) receives the unscrambled user, leading blanks within
// the value moved to its end, blank-padded to 16 and terminated. With length
// 0 the field is copied as received.
void ZVX_RequestUser(const char* field, int length, char* out);

}  // namespace zvx
