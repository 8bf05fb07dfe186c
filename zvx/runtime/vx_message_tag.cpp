#include "zvx/runtime/vx_message_tag.h"

#include <array>

#include "zvx/runtime/vx_message.h"

namespace zvx {

namespace {

constexpr std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int step = 0; step < 8; ++step) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kTagTable = makeTable();
static_assert(kTagTable[1] == 0x77073096u && kTagTable[104] == 0x4369E96Au && kTagTable[255] == 0x2D02EF8Du);

uint32_t step(uint32_t r, unsigned char b) { return (r << 8) ^ kTagTable[((r >> 24) ^ b) & 0xFF]; }

}  // namespace

uint32_t ComputeMessageTag(const unsigned char* record, size_t length) {
  uint32_t r = 0;
  for (size_t i = 0; i < length; ++i) r = step(r, record[i]);
  for (int i = 0; i < 4; ++i) r = step(r, 0);
  return r;
}

void VXMessageUniqueifier::SetMessageTag(const VXMessage& message) {
  // A copy of the record with Expiry and BackoutCount cleared: the message itself is not touched.
  VXMD md = message.GetMessageDescriptor();
  md.Expiry = 0;
  md.BackoutCount = 0;
  const uint32_t r = ComputeMessageTag(reinterpret_cast<const unsigned char*>(&md), sizeof md);
  for (int i = 0; i < 4; ++i) tag_[i] = static_cast<unsigned char>(r >> (24 - 8 * i));
}

uint32_t VXMessageUniqueifier::Value() const {
  return (uint32_t{tag_[0]} << 24) | (uint32_t{tag_[1]} << 16) | (uint32_t{tag_[2]} << 8) | tag_[3];
}

}  // namespace zvx
