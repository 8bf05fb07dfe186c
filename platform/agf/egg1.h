// Scrambling of user identifiers passed in requests. Printable ASCII characters
// (0x20 to 0x7E) are shifted within that range by the bytes of a key and by
// their position; other bytes stay as they are, so a scrambled text is still
// printable and never gains a NUL. The key is the setting AGF_EGG_KEY (read on
// every call), with a default when unset or empty.
#pragma once

// Scramble/unscramble length bytes of buffer in place. mode 1 is the only mode;
// any other leaves the buffer alone and returns -1. Return 0 on success.
int EGG1_Scramble(char* buffer, int length, int mode);
int EGG1_UnScramble(char* buffer, int length, int mode);
