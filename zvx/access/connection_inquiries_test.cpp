// The connection, queue-manager status and listener parsers on replies built
// with the PCF builders, the hexadecimal text of ids and the substitute row.
#include "zvx/access/connection_inquiries.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zvx/access/testing/inquiry_test_support.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {
namespace {

using testing::Padded;

// Two upper-case digits per byte for consecutive values starting at from: hexOf(3, 1) is "010203".
// The mask wraps values above 0xFF, so each stays within the two digits and terminator that two
// can hold.
std::string hexOf(int bytes, int from) {
  std::string out;
  char two[3];
  for (int i = 0; i < bytes; ++i) {
    std::snprintf(two, sizeof two, "%02X", (from + i) & 0xFF);
    out += two;
  }
  return out;
}

using ConnectionInquiriesTest = testing::InquiryTest<85>;

TEST_F(ConnectionInquiriesTest, HexadecimalTextTakesWhatFitsTheWidth) {
  const unsigned char bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
  struct Case {
    int width;
    // A byte is written whole or not at all: width 5 has room for two bytes (four digits) and its
    // fifth place stays a dot, while width 1 holds no byte.
    std::string expected;
  } cases[] = {{8, "000FA5FF.."}, {6, "000FA5...."}, {5, "000F......"}, {1, ".........."}};
  for (const Case& c : cases) {
    // Ten dots are more than the widest case writes, so a terminator or an extra digit would show
    // as a changed dot.
    std::string out(10, '.');
    ZVX_GetConn_ConvertHex(bytes, 4, out.data(), c.width);
    EXPECT_EQ(out, c.expected) << c.width;
  }
}

TEST_F(ConnectionInquiriesTest, ConnectionIdsAreShownForTheirOwnLength) {
  struct Case {
    const char* name;
    int idBytes;
    std::string connid;
  };
  // 24 bytes give 48 digits, the full width of connid. The 30-byte id loses its last six bytes,
  // and the 8-byte one gives 16 digits followed by 32 blanks.
  const Case cases[] = {
      {"24 bytes", 24, hexOf(24, 1)},
      {"longer id cut to 24 bytes", 30, hexOf(24, 1)},
      {"8-byte id", 8, hexOf(8, 1) + std::string(32, ' ')},
  };
  for (const Case& c : cases) {
    std::string id;
    for (int i = 0; i < c.idBytes; ++i) id.push_back(static_cast<char>(i + 1));
    auto r = reply([&](PCFMessage& m) {
      m.NewCFBSParameter(7006, id.data(), static_cast<long>(id.size()));
      m.NewParameter(1108, 0x2A0L);
      m.NewCFBSParameter(7009, "\x01\x02\x03\x04", 4);
      m.NewParameter(3060, "2026-12-13");
    });
    zvx_qmconnapp_data_t row{};
    ParseConnAppStatus(*r, &row);
    EXPECT_EQ(text(row.connid, 48), c.connid) << c.name;
    // connid is shown again in two parts: its first 32 characters in extconn, the last 16 in conn.
    // For the 8-byte id extconn is half blank and conn wholly blank.
    EXPECT_EQ(text(row.extconn, 32), c.connid.substr(0, 32)) << c.name;
    EXPECT_EQ(text(row.conn, 16), c.connid.substr(32, 16)) << c.name;
    EXPECT_EQ(text(row.connopts, 8), "000002A0") << c.name;
    EXPECT_EQ(text(row.qmurid, 32), "01020304" + std::string(24, ' ')) << c.name;
    EXPECT_EQ(text(row.uowstd_t, 16), std::string(16, '\0')) << c.name << ": a date without time";
    EXPECT_EQ(row.pid, -1) << c.name;
    EXPECT_EQ(text(row.nid, 16), std::string(16, ' ')) << c.name;
  }
}

TEST_F(ConnectionInquiriesTest, AReplyWithoutConnectionIdLeavesTheIdColumnsBlank) {
  auto r = reply([](PCFMessage& m) {
    m.NewParameter(3046, "APP.IN");
    // 8208 is 0x2010, expected below as eight digits with leading zeros.
    m.NewParameter(1022, 8208L);
  });
  zvx_qmconnobj_data_t row{};
  ParseConnObjStatus(*r, &row);
  EXPECT_EQ(text(row.connid, 48), std::string(48, ' '));
  EXPECT_EQ(text(row.extconn, 32), std::string(32, ' '));
  EXPECT_EQ(text(row.conn, 16), std::string(16, ' '));
  EXPECT_EQ(text(row.objname, 48), Padded("APP.IN", 48));
  EXPECT_EQ(text(row.openopts, 8), "00002010");
  // Absent integers do not share one marker: qsgdisp starts at 255, hstate at -1.
  EXPECT_EQ(row.qsgdisp, 255);
  EXPECT_EQ(row.hstate, -1);
}

TEST_F(ConnectionInquiriesTest, TheSubstituteRowFollowsTheReasonAndTheCode) {
  // The two inputs act separately: reason settles qmstatus, code settles cmdserv. Reason 1 has no
  // status of its own and gives -1, and code 0 instead of 9999 leaves cmdserv at -1.
  struct Case {
    long reason, code;
    int32_t qmstatus, cmdserv;
  } cases[] = {
      {0, 9999, 2, 0}, {2059, 9999, 0, 0}, {2161, 9999, 3, 0}, {2162, 9999, 4, 0}, {1, 9999, -1, 0}, {0, 0, 2, -1},
  };
  for (const Case& c : cases) {
    zvx_qmcurstat_data_t row{};
    InsertDummyQMStatus(c.reason, c.code, &row);
    EXPECT_EQ(row.qmstatus, c.qmstatus) << c.reason;
    EXPECT_EQ(row.cmdserv, c.cmdserv) << c.reason;
    EXPECT_EQ(row.chinit, -1) << c.reason;
    EXPECT_EQ(row.conns, -1) << c.reason;
    EXPECT_EQ(text(row.logpath, 1024), std::string(1024, ' ')) << c.reason;
  }
}

TEST_F(ConnectionInquiriesTest, ListenerDefinitionsShowNoStatus) {
  auto r = reply([](PCFMessage& m) {
    m.NewParameter(3554, "L2");
    m.NewParameter(1522, 1415L);
    m.NewParameter(1501, 2L);
    m.NewParameter(3555, "second listener");
    m.NewParameter(2027, "2026-12-13");
    m.NewParameter(2028, "10.00.00");
  });
  zvx_qmlsstatus_data_t row{};
  ParseListenerInfo(*r, &row);
  EXPECT_EQ(text(row.lsname, 48), Padded("L2", 48));
  EXPECT_EQ(row.port, 1415);
  EXPECT_EQ(row.trptype, 2);
  EXPECT_EQ(row.status, -1);
  EXPECT_EQ(row.pid, -1);
  EXPECT_EQ(text(row.stdat_tim, 16), "0000000000000000") << "the alteration time is not shown";
  std::string description(row.lsdesc);
  // Cuts the blank padding. Reading lsdesc as a C string above relies on the zero byte in its last
  // place, which the next check confirms.
  EXPECT_EQ(description.erase(description.find_last_not_of(' ') + 1), "second listener");
  EXPECT_EQ(row.lsdesc[sizeof row.lsdesc - 1], '\0') << "converted into zero bytes";

  auto status = reply([](PCFMessage& m) {
    m.NewParameter(3554, "L1");
    m.NewParameter(1599, 2L);
    m.NewParameter(1024, 77L);
    m.NewParameter(3556, "2026-12-13");
    m.NewParameter(3557, "10.00.00");
  });
  // The row still holds the values of L2, so port -1 and a blank lsdesc below prove that the
  // parser resets the row before filling it.
  ParseListenerStatus(*status, &row);
  EXPECT_EQ(row.status, 2);
  EXPECT_EQ(row.pid, 77);
  // Date and time run together as 1, 261213, 100000 and three zeros.
  EXPECT_EQ(text(row.stdat_tim, 16), "1261213100000000");
  EXPECT_EQ(row.port, -1);
  EXPECT_EQ(text(row.lsdesc, 256), std::string(256, ' '));
}

TEST_F(ConnectionInquiriesTest, StatusRowsKeepTheirMarkersWhereTheReplyIsSilent) {
  auto r = reply([](PCFMessage& m) {
    m.NewParameter(1149, 2L);
    m.NewParameter(3074, "/var/vxm/log/QM1");
  });
  zvx_qmcurstat_data_t row{};
  ParseCurrentQMStatus(*r, &row);
  EXPECT_EQ(row.qmstatus, 2);
  EXPECT_EQ(row.chinit, -1);
  EXPECT_EQ(text(row.logpath, 1024), Padded("/var/vxm/log/QM1", 1024));
  EXPECT_EQ(text(row.currlog, 24), std::string(24, ' '));
}

}  // namespace
}  // namespace zvx
