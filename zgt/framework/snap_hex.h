// SnapHex: a hexadecimal dump of a buffer to the trace log: a header with the
// title, address and length (and the source's base name, function and line
// when given), then one record per 16 bytes: offset, four groups of four bytes
// in hex and the printable characters between '*' marks. Runs of two or more
// lines equal to the one before are folded into one record.
#pragma once

namespace zgt {

int SnapHex(const void* data, int length, const char* title, const char* file, const char* function, int line);

}  // namespace zgt
