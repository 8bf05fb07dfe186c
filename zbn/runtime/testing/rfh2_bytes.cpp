/*
 * Assembles message bytes by hand, so tests control the integer encoding and the stated structure
 * length.
 */
#include "zbn/runtime/testing/rfh2_bytes.h"

namespace zbn::testing {

std::string encodeLong(uint32_t value, VXLONG encoding) {
  std::string out(4, 0);
  for (int i = 0; i < 4; ++i) {
    // For 1208 (0x04B8), normal order gives 00 00 04 B8 and the other order B8 04 00 00.
    int shift = (encoding & VXENC_INTEGER_MASK) == VXENC_INTEGER_NORMAL ? 24 - 8 * i : 8 * i;
    out[static_cast<size_t>(i)] = static_cast<char>((value >> shift) & 0xFF);
  }
  return out;
}

std::string publicationBytes(VXLONG encoding, const std::vector<std::string>& folders, const std::string& body,
                             uint32_t structureLength) {
  std::string folderBytes;
  for (const std::string& folder : folders) folderBytes += encodeLong(static_cast<uint32_t>(folder.size()), encoding) + folder;
  // The fixed part is 36 bytes; one 8-byte folder adds its 4-byte length and itself, giving 48.
  // The body is not counted.
  if (structureLength == 0) structureLength = static_cast<uint32_t>(36 + folderBytes.size());
  std::string header = "RFH " + encodeLong(2, encoding) + encodeLong(structureLength, encoding) +
                       encodeLong(static_cast<uint32_t>(encoding), encoding) + encodeLong(1208, encoding) +
                       "VXSTR   " + encodeLong(0, encoding) + encodeLong(1208, encoding);
  return header + folderBytes + body;
}

}  // namespace zbn::testing
