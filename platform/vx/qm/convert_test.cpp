#include "vx/qm/convert.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds a PCF message with big-endian integers: header, one integer, one string
// ("AB" in CCSID 500), one integer list of two.
std::vector<uint8_t> bigEndianPcf() {
  std::vector<uint32_t> words = {1, 36, 1, 8, 1, 1, 0, 0, 3,  // header, 3 parameters
                                 3, 16, 1001, 7,                // integer
                                 4, 24, 2001, 500, 4};          // string header, then 4 bytes
  std::vector<uint8_t> out;
  auto add = [&](uint32_t v) {
    v = __builtin_bswap32(v);
    out.insert(out.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
  };
  for (uint32_t w : words) add(w);
  for (uint8_t b : {0xC1, 0xC2, 0x40, 0x40}) out.push_back(b);  // "AB  " in EBCDIC
  for (uint32_t w : {5u, 24u, 3001u, 2u, 10u, 20u}) add(w);
  return out;
}

TEST(VxConvert, PcfToNativeIntegersAndAscii) {
  std::vector<uint8_t> data = bigEndianPcf();
  ASSERT_EQ(vx::qm::convertMessage(data, VXFMT_ADMIN, VXENC_NORMAL, 500, VXENC_NATIVE, 819), VXRC_NONE);
  const auto* w = reinterpret_cast<const int32_t*>(data.data());
  EXPECT_EQ(w[3], 8);       // command
  EXPECT_EQ(w[12], 7);      // integer value
  EXPECT_EQ(w[16], 819);    // string CCSID now the target's
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()) + 72, 4), "AB  ");
  EXPECT_EQ(w[22], 2);  // count
  EXPECT_EQ(w[23], 10);
  EXPECT_EQ(w[24], 20);
}

TEST(VxConvert, RefusesMalformedOrUnknownDataAndLeavesItUnchanged) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    const char* format;
  };
  std::vector<uint8_t> overlong = bigEndianPcf();
  overlong[13 * 4 + 3] = 200;  // integer structure claims 200 bytes
  std::vector<uint8_t> cut = bigEndianPcf();
  cut.resize(50);
  Case cases[] = {{"overlong structure", overlong, VXFMT_ADMIN},
                  {"cut off", cut, VXFMT_ADMIN},
                  {"unknown format", bigEndianPcf(), "MYFMT   "}};
  for (Case& c : cases) {
    std::vector<uint8_t> before = c.data;
    EXPECT_EQ(vx::qm::convertMessage(c.data, c.format, VXENC_NORMAL, 500, VXENC_NATIVE, 819), VXRC_FORMAT_ERROR)
        << c.name;
    EXPECT_EQ(c.data, before) << c.name;
  }
  std::vector<uint8_t> plain = {1, 2, 3};
  EXPECT_EQ(vx::qm::convertMessage(plain, VXFMT_NONE, VXENC_NORMAL, 500, VXENC_NATIVE, 819), VXRC_NONE);
}

}  // namespace
