// The trace dump of a broker table's request: written at the dump level, in
// the column order of the row, and not at the state level that the
// queue-manager tables use.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "agf/requests.h"
#include "zbn_zbntbrkr.h"

namespace {

// Accepts what is delivered and drops it, since the test reads the row from the dump and not from
// a delivery.
class CountingRequester : public agf::RowConsumer {
 public:
  int deliver(const char*, size_t, size_t) override { return 0; }
};

// ZBNTBRKR registered once with the test's stand-in collector, and one request on it.
class OpenBrokerRequest {
 public:
  // The static local makes registration run once per process, however many requests the tests
  // open, while its result is checked on each construction. A failed open leaves request_ null
  // with the reason in error_, so a test must check request() before using it.
  OpenBrokerRequest() {
    static const int registered = zbn_zbntbrkr_init();
    EXPECT_EQ(registered, 0);
    agf::wire::Query query;
    query.table = "ZBNTBRKR";
    request_ = agf::openRequest(query, "tester", std::make_shared<CountingRequester>(), error_);
  }
  ~OpenBrokerRequest() {
    if (request_ != nullptr) agf::closeRequest(request_);
  }
  // The downcast holds because the query names ZBNTBRKR, whose requests derive from this base.
  zbn_zbntbrkr_base* request() const { return static_cast<zbn_zbntbrkr_base*>(request_); }
  const std::string& error() const { return error_; }

 private:
  qnagf* request_ = nullptr;
  std::string error_;
};

// Text columns are padded with blanks and carry no terminator, so the fill comes first and the
// copies leave the terminator out. The fill also covers the numbers: one left unset would be
// dumped as 0x20202020, or 538976288, so each number column is assigned.
zbn_zbntbrkr_data_t brokerRow() {
  zbn_zbntbrkr_data_t row;
  std::memset(&row, ' ', sizeof row);
  std::memcpy(row.originnode, "BRK1::ZBNB", 10);
  std::memcpy(row.broker, "BRK1", 4);
  row.brkr_bstat = 1;
  row.brkr_egcnt = 2;
  row.brkr_qmsta = 1;
  row.brkr_pid = 4242;
  row.brkr_hport = 7080;
  row.brkr_mfcnt = 5;
  row.brkr_mfact = 3;
  row.brkr_mfina = 2;
  row.brkr_bstat = 1;
  row.brkr_type = 1;
  row.brkr_stint = 60;
  row.brkr_cfgt = 300;
  row.brkr_cfgdt = 60;
  row.brkr_trcsz = 4;
  row.brkr_fadl = 6;
  std::memcpy(row.ubroker, "BRK1", 4);
  return row;
}

// The capture is in place before the level is set and the dump is made. The level is then put back
// to a fixed setting, so that one test's choice does not carry over into the next.
std::vector<std::string> dumpAt(zbn_zbntbrkr_base& request, const char* level) {
  agf::TraceCapture capture;
  EXPECT_EQ(RAS1_Configure((std::string("zbn_zbntbrkr:") + level).c_str()), 0);
  request.PrintSelf();
  RAS1_Configure("*:0x80");
  std::vector<std::string> lines;
  for (const agf::TraceRecord& record : capture.records()) lines.push_back(record.text);
  return lines;
}

std::string padded(const char* text, size_t width) {
  std::string value(text);
  value.resize(width, ' ');
  return value;
}

TEST(ZbnTableDump, OneBrokerRowAtTheDumpLevel) {
  OpenBrokerRequest open;
  ASSERT_NE(open.request(), nullptr) << open.error();
  qnagf* use = qnagf::UseHandle(open.request()->Handle());
  ASSERT_NE(use, nullptr);
  zbn_zbntbrkr_data_t row = brokerRow();
  ASSERT_EQ(open.request()->AddData(&row, 1), 0);
  const std::vector<std::string> lines = dumpAt(*open.request(), "0x04");
  use->Drop();

  // Four lines open the dump (object, table, data, counts), two brace the row, 37 hold columns and
  // one closes the data, 44 in all. This must be an assertion, as the loop below indexes lines
  // without a check of its own.
  ASSERT_EQ(lines.size(), 4u + 2u + 37u + 1u);
  // The first line holds the object's address, which differs between runs, so it is built here and
  // compared as a prefix only.
  char header[64];
  std::snprintf(header, sizeof header, "zbn_zbntbrkr_base @%p <", static_cast<void*>(open.request()));
  EXPECT_EQ(lines[0].rfind(header, 0), 0u) << lines[0];
  const std::vector<std::string> golden = {
      "\t::appl=ZBN,table=ZBNTBRKR,interval=0,samptype=0",
      "\t_data {",
      "\t\tcount=1, allocated=1, allocSize=1",
      "\t\t{",
      "\t\toriginnode=\"" + padded("BRK1::ZBNB", 128) + "\"",
      "\t\tbroker=\"" + padded("BRK1", 256) + "\"",
      "\t\tbrkr_bstat=1",
      "\t\tbrkr_egcnt=2",
      "\t\tbrkr_qmgr=\"" + padded("", 48) + "\"",
      "\t\tbrkr_qmsta=1",
      "\t\tbrkr_trust=\"    \"",
      "\t\tbrkr_uuid=\"" + padded("", 36) + "\"",
      "\t\tbrkr_tlevl=\"" + padded("", 12) + "\"",
      "\t\tbrkr_pid=4242",
      "\t\tbrkr_dsrc=\"" + padded("", 32) + "\"",
      "\t\tbrkr_unsqm=\"" + padded("", 48) + "\"",
      "\t\tbrkr_ver=\"        \"",
      "\t\tbrkr_migr=\"    \"",
      "\t\tbrkr_cfgqm=\"" + padded("", 48) + "\"",
      "\t\tbrkr_host=\"" + padded("", 36) + "\"",
      "\t\tbrkr_plat=\"" + padded("", 12) + "\"",
      "\t\tbrkr_pver=\"        \"",
      "\t\tbrkr_jobn=\"" + padded("", 20) + "\"",
      "\t\tbrkr_jbsdt=\"" + padded("", 16) + "\"",
      "\t\tbrkr_asid=\"    \"",
      "\t\tbrkr_type=1",
      "\t\tbrkr_stint=60",
      "\t\tbrkr_cfgt=300",
      "\t\tbrkr_cfgdt=60",
      "\t\tbrkr_psacc=\"    \"",
      "\t\tubrkr_lpth=\"" + padded("", 256) + "\"",
      "\t\tbrkr_hport=7080",
      "\t\tbrkr_trclv=\"        \"",
      "\t\tbrkr_trcsz=4",
      "\t\tubroker=\"" + padded("BRK1", 256) + "\"",
      "\t\tubrkr_dsrc=\"" + padded("", 64) + "\"",
      "\t\tbrkr_fadl=6",
      "\t\tubrkr_conv=\"" + padded("", 256) + "\"",
      "\t\tbrkr_mfcnt=5",
      "\t\tbrkr_mfact=3",
      "\t\tbrkr_mfina=2",
      "\t\t}",
      "}",
  };
  // golden leaves out the address line, so its entry i belongs to lines[i + 1]; its 43 entries end
  // at lines[43].
  for (size_t i = 0; i < golden.size(); ++i) EXPECT_EQ(lines[i + 1], golden[i]) << "line " << i + 1;
}

// No row is added, and an empty result means that not even the object line is written at this
// level.
TEST(ZbnTableDump, NothingAtTheStateLevel) {
  OpenBrokerRequest open;
  ASSERT_NE(open.request(), nullptr) << open.error();
  EXPECT_TRUE(dumpAt(*open.request(), "0x10").empty());
}

}  // namespace
