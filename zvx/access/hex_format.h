// Bytes as hexadecimal text and back, and a hexadecimal dump to the trace.
#pragma once

namespace zvx {

// Fills outLen characters with "0" (mode 1) or blanks (otherwise), then writes
// two upper-case hex digits per input byte while they fit; mode 0 leaves a
// blank after every fourth byte. No NUL.
void ZVX_HexToChars(char* out, const unsigned char* in, int outLen, int inLen, int mode);
// Hexadecimal text back to at most outLen bytes; out is cleared first. Text
// that is not pairs of hex digits (trailing blanks or NULs end it) is refused:
// out stays all zero, as for a key that was not given, and the result is 0.
// 1 when the text was read.
int ZVX_CharsToHex(unsigned char* out, const char* in, int outLen, int inLen);
// A dump of len bytes to the trace: the title line when a title is given,
// then 16 bytes a line with offset, hex and printable characters; runs of
// lines equal to the one before are written as one line.
void SnapHex(const unsigned char* data, int len, const char* title);

}  // namespace zvx
