// End to end: QMMSG_DET, QMMSG_DATA and QMMSG_STAT sampled and watched through
// agfctl from zvxlocal monitoring a stand-in queue manager; messages put with
// vxsput and opened by the keys their QMMSG_SUM rows show.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agf_rows.h"
#include "agf_test_process.h"
#include "zvxlocal_agent_fixture.h"
#include "vx/testing/vx_test_fixture.h"
#include "vx/vxc.h"

namespace {

using namespace std::chrono_literals;
using agftest::columnOf;
using agftest::parseRows;
using agftest::Row;

constexpr char kQMgr[] = "QMVIEW";
// A message put to TO.FAR comes to rest on the transmission queue QMFAR, wrapped in a header that
// names FAR.Q. The detail test therefore reads it from QMFAR.
constexpr char kObjects[] =
    "DEFINE QLOCAL(VIEW.DLQ)\n"
    "ALTER QMGR DEADQ(VIEW.DLQ)\n"
    "DEFINE QLOCAL(VIEW.Q)\n"
    "DEFINE QLOCAL(VIEW.Q2)\n"
    "DEFINE QLOCAL(VIEW.EMPTY)\n"
    "DEFINE QLOCAL(QMFAR) USAGE(XMITQ)\n"
    "DEFINE QREMOTE(TO.FAR) RNAME(FAR.Q) RQMNAME(QMFAR) XMITQ(QMFAR)\n";

// Keeps row order and duplicates, both of which the detail checks rely on. A parm_name that does
// not start with a number makes stoi throw.
std::vector<int> keysOf(const std::vector<Row>& rows) {
  std::vector<int> keys;
  for (const Row& r : rows) keys.push_back(std::stoi(r.at("parm_name")));
  return keys;
}

// Both ends are included: range(2, 4) gives 2, 3, 4. A start above the end gives an empty list.
std::vector<int> range(int from, int to) {
  std::vector<int> keys;
  for (int k = from; k <= to; ++k) keys.push_back(k);
  return keys;
}

// Appends b behind a, so expected key lists can be written as sums in row order.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Fills a fixed-width field without a terminating zero: "VXSTR" in 8 bytes is followed by three
// spaces. The text must not be longer than n, since its full length is copied.
void blank(char* field, size_t n, const char* text) {
  std::memset(field, ' ', n);
  std::memcpy(field, text, std::strlen(text));
}

// A put date and time in UTC, seconds before now on the real clock.
std::string putTimeBefore(long seconds) {
  const time_t at = std::time(nullptr) - seconds;
  struct tm utc {};
  gmtime_r(&at, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d,%H%M%S00", &utc);
  return text;
}

// Each test calls start itself instead of relying on SetUp, because the message access given to
// the manager differs between tests.
class MessageViewsEndToEnd : public agftest::LocalAgentTest {
 protected:
  void start(const std::string& managerOptions) {
    startLocalAgent(kQMgr, kObjects, managerOptions, "", {"QMQUEUE", "--where", "QNAME=VIEW.Q"});
  }

  std::vector<Row> sample(const std::string& table, const std::vector<std::string>& options) {
    return agftest::sampleRows(AGFCTL, socket_, table, options);
  }
  void put(const std::vector<std::string>& options, const std::string& queue, const std::string& lines) {
    std::vector<std::string> args = options;
    args.push_back(queue);
    args.push_back(kQMgr);
    const vx::test::RunResult r = installation_.run("vxsput", args, lines);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  void putBytes(const std::vector<std::string>& options, const std::string& queue, const std::string& bytes) {
    const std::string file = installation_.root() + "/message.bin";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before vxsput opens it. Every call overwrites the same file, which works because put waits
    // for the exit code.
    std::ofstream(file, std::ios::binary) << bytes;
    std::vector<std::string> all = options;
    all.push_back("-b");
    all.push_back(file);
    put(all, queue, "");
  }
  // The key terms of the queue's messages, as their QMMSG_SUM rows show them.
  std::vector<std::vector<std::string>> keysOfMessages(const std::string& queue) {
    std::vector<std::vector<std::string>> all;
    for (const Row& r : sample("QMMSG_SUM", {"--where", "QNAME=" + queue})) {
      // Rows with another status are left out, so an index into the result counts only the
      // messages listed with status 0.
      if (r.at("status") != "0") continue;
      // Queue, message identifier, correlation identifier and checksum together form the key that
      // QMMSG_DET and QMMSG_DATA are opened with.
      all.push_back({"--where", "QNAME=" + queue, "--where", "MSGID=" + r.at("msgid"), "--where",
                     "CORRELID=" + r.at("correlid"), "--where", "VXMD_CRC=" + r.at("vxmd_crc")});
    }
    return all;
  }
  // The index is the message's position among the QMMSG_SUM rows, so messages put earlier in a
  // test shift it. ASSERT cannot be used in a function that returns a value, hence the EXPECT and
  // the empty result when the message is absent.
  std::vector<Row> detail(const std::string& queue, size_t index = 0) {
    const auto keys = keysOfMessages(queue);
    EXPECT_GT(keys.size(), index) << queue;
    return keys.size() > index ? sample("QMMSG_DET", keys[index]) : std::vector<Row>{};
  }
  std::vector<Row> data(const std::string& queue, size_t index = 0) {
    const auto keys = keysOfMessages(queue);
    EXPECT_GT(keys.size(), index) << queue;
    return keys.size() > index ? sample("QMMSG_DATA", keys[index]) : std::vector<Row>{};
  }
  // Ends the agent to collect its output, so nothing can be sampled afterwards and tests call it
  // last.
  std::string agentLog() {
    const agftest::Outcome ended = agent_->finish(10);
    return ended.out + ended.err;
  }

};

TEST_F(MessageViewsEndToEnd, DetailRowsOfEachKindOfMessage) {
  start(" MSGACCESS(DELETE)");
  put({"-r", "257"}, "VIEW.Q", "plain\n");
  std::vector<Row> rows = detail("VIEW.Q");
  // The report options 257 are 256 + 1, and each option gets its own row under key 1. The list
  // thus starts with 1 twice, and key 7, the format, stands at index 7.
  std::vector<int> expected = {1, 1};
  EXPECT_EQ(keysOf(rows), expected + range(2, 22));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("parm_value"), "256");
  EXPECT_EQ(rows[1].at("parm_value"), "1");
  EXPECT_EQ(rows[0].at("parm_type"), "QMMSG_DET.PARM_1");
  EXPECT_EQ(rows[7].at("parm_value"), "VXSTR");
  EXPECT_EQ(rows[7].at("parm_type"), "");
  EXPECT_EQ(rows[0].at("status"), "0");

  put({"-d", "APP.TARGET,QMOTHER,2053", "-f", "VXSTR"}, "VIEW.DLQ", "dead\n");
  rows = detail("VIEW.DLQ");
  // The dead-letter header adds keys 23 to 32. Key 1 appears once here, so each key stands one
  // index below its number and the target queue at index 23 is key 24.
  EXPECT_EQ(keysOf(rows), range(1, 22) + range(23, 32));
  if (rows.size() > 24) {
    EXPECT_EQ(rows[23].at("parm_value"), "APP.TARGET");
  }

  put({}, "TO.FAR", "far away\n");
  rows = detail("QMFAR");
  // Keys 42 to 54 follow directly on the 22 common rows, so index 22 is key 42, the remote queue
  // name.
  EXPECT_EQ(keysOf(rows), range(1, 22) + range(42, 54));
  if (rows.size() > 23) {
    EXPECT_EQ(rows[22].at("parm_value"), "FAR.Q");
  }

  put({"-g", "C0FFEE", "-s", "2", "-F", "8"}, "VIEW.Q2", "member\n");
  rows = detail("VIEW.Q2");
  EXPECT_EQ(keysOf(rows), range(1, 22) + range(33, 41));

  // A distribution header with two records of all five put-message fields.
  constexpr int32_t kRecord = 24 + 24 + 24 + 4 + 32;
  VXDH dh{};
  std::memcpy(dh.StrucId, "DH  ", 4);
  dh.Version = 1;
  // Covers the fixed part, two object records of 96 bytes and two put-message records of 108
  // bytes, but not the text behind them.
  dh.StrucLength = static_cast<VXLONG>(sizeof dh + 2 * 96 + 2 * kRecord);
  dh.Encoding = 546;
  dh.CodedCharSetId = 819;
  blank(dh.Format, 8, "VXSTR");
  // Five bits set, one for each field in a put-message record; kRecord must match this choice.
  dh.PutMsgRecFields = 0x1F;
  dh.RecsPresent = 2;
  // Both offsets count from the start of the header: the object records follow it at once, the
  // put-message records come 192 bytes later.
  dh.ObjectRecOffset = sizeof dh;
  dh.PutMsgRecOffset = sizeof dh + 2 * 96;
  std::string bytes(reinterpret_cast<const char*>(&dh), sizeof dh);
  for (const char* name : {"Q.ONE", "Q.TWO"}) {
    // An object record is two blank-padded names of 48 bytes, the queue and then its manager.
    char object[96];
    blank(object, 48, name);
    blank(object + 48, 48, "QMFAR");
    bytes.append(object, 96);
  }
  bytes += std::string(2 * kRecord, '\x11') + "text";
  putBytes({"-f", "VXHDIST", "-c", "819"}, "VIEW.EMPTY", bytes);
  rows = detail("VIEW.EMPTY");
  const std::vector<int> record = {63, 64, 65, 66, 67, 68, 69};
  // Key 59 comes five times, once for each bit set in PutMsgRecFields. The seven keys from 63 to
  // 69 then repeat for each of the two records.
  const std::vector<int> header = range(1, 22) + range(55, 58) + std::vector<int>(5, 59) + range(60, 62);
  EXPECT_EQ(keysOf(rows), header + record + record);

  // The same header with its records pointing outside the data: the rows up to the damage.
  VXDH damaged = dh;
  // Only the header at the front of the bytes is replaced. The object records remain reachable, so
  // the first one still yields keys 63 and 64; key 65 needs the put-message record, and the rows
  // stop there.
  damaged.PutMsgRecOffset = 100000;
  std::memcpy(bytes.data(), &damaged, sizeof damaged);
  putBytes({"-f", "VXHDIST", "-c", "819"}, "VIEW.EMPTY", bytes);
  // Index 1, because the undamaged message is still on the queue.
  rows = detail("VIEW.EMPTY", 1);
  EXPECT_EQ(keysOf(rows), header + range(63, 64));

  // A reference header.
  VXRMH rmh{};
  std::memcpy(rmh.StrucId, "RMH ", 4);
  rmh.Version = 1;
  rmh.StrucLength = sizeof rmh;
  rmh.Encoding = 546;
  rmh.CodedCharSetId = 819;
  blank(rmh.Format, 8, "VXSTR");
  blank(rmh.ObjectType, 8, "FILE");
  // The length of "data", which follows the header.
  rmh.DataLogicalLength = 4;
  putBytes({"-f", "VXHREF", "-c", "819"}, "VIEW.DLQ", std::string(reinterpret_cast<const char*>(&rmh), sizeof rmh) + "data");
  rows = detail("VIEW.DLQ", 1);
  EXPECT_EQ(keysOf(rows), range(1, 22) + range(70, 86));

  // A key given twice is a missing key.
  auto keys = keysOfMessages("VIEW.Q");
  ASSERT_FALSE(keys.empty());
  std::vector<std::string> twice = keys[0];
  // The other terms still identify an existing message, so the empty result comes from the
  // repeated MSGID alone.
  twice.insert(twice.end(), {"--where", "MSGID=" + std::string(48, '0')});
  EXPECT_TRUE(sample("QMMSG_DET", twice).empty());
  const std::string log = agentLog();
  EXPECT_NE(log.find("ZVXMI161E Component zvx_qmmsg_det_agent is missing required table index values"),
            std::string::npos)
      << log;
}

TEST_F(MessageViewsEndToEnd, DataRowsAsStoredAndAsConverted) {
  start(" MSGACCESS(DELETE)");
  put({"-c", "819"}, "VIEW.Q", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn\n");
  std::vector<Row> rows = data("VIEW.Q");
  // The 40 characters fill two rows of 16 and leave 8. The last row starts at offset 32 with the
  // letter g, hexadecimal 67.
  EXPECT_EQ(columnOf(rows, "disp"), (std::vector<std::string>{"0000", "0010", "0020"}));
  if (rows.size() == 3) {
    EXPECT_EQ(rows[2].at("hex_data"), "6768696A 6B6C6D6E");
    EXPECT_EQ(rows[0].at("char_ccsid"), "819");
    EXPECT_EQ(rows[0].at("status"), "0");
  }

  put({"-c", "1208"}, "VIEW.Q2", std::string(15, 'a') + "\xE2\x82\xAC" + "bc\n");
  rows = data("VIEW.Q2");
  ASSERT_EQ(rows.size(), 2u);
  // The three-byte character begins at offset 15 and would straddle the 16-byte boundary. The
  // first row therefore stops after 15 bytes and the second starts at 000F with the whole
  // character.
  EXPECT_EQ(rows[1].at("disp"), "000F");

  put({"-c", "4711"}, "VIEW.EMPTY", "0123456789\n");
  rows = data("VIEW.EMPTY");
  // Under this code page the rows advance by 4 bytes instead of 16, so 10 bytes need three rows.
  EXPECT_EQ(columnOf(rows, "disp"), (std::vector<std::string>{"0000", "0004", "0008"}));

  // An EBCDIC text read converted into the agent's code page: the same length, so converted.
  put({"-c", "500", "-f", "VXSTR"}, "VIEW.DLQ", "\xC8\xC5\xD3\xD3\xD6\n");
  rows = data("VIEW.DLQ");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("char_ccsid"), "500");
  // The agent's own code page depends on where the test runs, so it is only required to differ
  // from the message's.
  EXPECT_NE(rows[0].at("cnvr_ccsid"), "500");
  EXPECT_EQ(rows[0].at("cnvrt_stat"), "0");
  EXPECT_NE(rows[0].at("uchar_data").find("HELLO"), std::string::npos) << rows[0].at("uchar_data");
  EXPECT_NE(rows[0].at("ucnvr_data").find("HELLO"), std::string::npos) << rows[0].at("ucnvr_data");

  // Longer than four hexadecimal digits of offset reach: the first 64 KiB,
  // each offset right, then a row whose status says the dump was cut.
  putBytes({"-c", "819"}, "VIEW.Q", std::string(70000, 'x'));
  rows = data("VIEW.Q", 1);
  // 65536 bytes at 16 a row make 4096 rows, and the closing status row is one more. The last data
  // row starts at 4095 * 16 = 65520, which is FFF0.
  ASSERT_EQ(rows.size(), 4097u);
  EXPECT_EQ(rows[4095].at("disp"), "FFF0");
  EXPECT_EQ(rows[4095].at("status"), "0");
  EXPECT_EQ(rows[4096].at("status"), "2079");
  EXPECT_EQ(rows[4096].at("disp"), "");
  EXPECT_EQ(rows[4096].at("hex_data"), "");
}

TEST_F(MessageViewsEndToEnd, DataNeedsMoreAccessThanDetail) {
  start(" MSGACCESS(DESC)");
  put({}, "VIEW.Q", "secret\n");
  const std::vector<Row> rows = data("VIEW.Q");
  // Refused access shows as one row with a status rather than as no rows, while the descriptor
  // rows of the same message stay available.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("status"), "9008");
  EXPECT_EQ(rows[0].at("cnvrt_stat"), "-1");
  EXPECT_EQ(keysOf(detail("VIEW.Q")), range(1, 22));
}

TEST_F(MessageViewsEndToEnd, StatisticsReportsSituationsAndHistory) {
  start(" MSGACCESS(DELETE)");
  // Three messages 1000 s old exceed the default latency of 120 s, and the five put next do not.
  // The different application name also gives the grouping check below its second group.
  for (int i = 0; i < 3; ++i) put({"-x", putTimeBefore(1000) + ",oldapp"}, "VIEW.Q", "old\n");
  put({}, "VIEW.Q", "1\n2\n3\n4\n5\n");

  std::vector<Row> rows = sample("QMMSG_STAT", {"--where", "QNAME=VIEW.Q"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("groupmech"), "0");
  EXPECT_EQ(rows[0].at("latency"), "12000");
  EXPECT_EQ(rows[0].at("msgtotal"), "8");
  EXPECT_EQ(rows[0].at("msgdelay"), "3");
  // In tenths of a percent: 3 of 8 messages are 37.5 %.
  EXPECT_EQ(rows[0].at("pctdelay"), "375");
  EXPECT_EQ(rows[0].at("reqtype"), "0");
  EXPECT_EQ(rows[0].at("msglarge"), "3");

  for (const char* op : {">=", ">"}) {
    // A filter on MSGOLD also sets the latency: its 500 replaces the default of 12000, whichever
    // of the two operators is used.
    rows = sample("QMMSG_STAT", {"--where", "QNAME=VIEW.Q", "--where", std::string("MSGOLD") + op + "500"});
    ASSERT_EQ(rows.size(), 1u) << op;
    EXPECT_EQ(rows[0].at("latency"), "500") << op;
  }

  rows = sample("QMMSG_STAT", {"--where", "QNAME=VIEW.EMPTY"});
  ASSERT_EQ(rows.size(), 1u);
  // With no messages there is nothing to divide by, so the percentage and the average must come
  // out as 0.
  EXPECT_EQ(rows[0].at("msgtotal"), "0");
  EXPECT_EQ(rows[0].at("pctdelay"), "0");
  EXPECT_EQ(rows[0].at("msgavg"), "0");

  rows = sample("QMMSG_STAT", {"--where", "QNAME=VIEW.EMPTY", "--or", "--where", "QNAME=VIEW.Q"});
  EXPECT_EQ(columnOf(rows, "qname"), (std::vector<std::string>{"VIEW.EMPTY", "VIEW.Q"}));

  rows = sample("QMMSG_STAT", {"--where", "QNAME=VIEW.Q", "--where", "GROUPMECH=2"});
  EXPECT_EQ(columnOf(rows, "groupid").size(), 2u) << "two putting applications";

  // A situation without a queue name: message 209 at every sample, no rows.
  agftest::Process noQueue({AGFCTL, "--json", "watch", "QMMSG_STAT", "--situation", "STAT_NOQ", "--interval", "60"},
                           socket_);
  // History on while the historical request lives; a situation's samples are kept meanwhile.
  agftest::Process history(
      {AGFCTL, "--json", "watch", "QMMSG_STAT", "--situation", "UADVISOR_QMMSG_STAT", "--interval", "60"}, socket_);
  agftest::Process situation({AGFCTL, "--json", "watch", "QMMSG_STAT", "--situation", "STAT_AGE", "--interval", "60",
                              "--where", "QNAME=VIEW.Q"},
                             socket_);
  std::vector<Row> kept;
  // A sample without a queue name returns the kept history. It is polled because the watches run
  // in processes of their own and their first samples arrive at no fixed moment.
  EXPECT_TRUE(waitFor([&] {
    kept = sample("QMMSG_STAT", {});
    return !kept.empty();
  }));
  for (const Row& r : kept) {
    EXPECT_EQ(r.at("qname"), "VIEW.Q");
    EXPECT_EQ(r.at("reqtype"), "0");
  }
  // The situation ends before the historical request, whose output is then read for the samples it
  // was handed. Those rows carry reqtype 1, while the same history read by a report above showed
  // 0.
  const agftest::Outcome situationOut = situation.finish(1);
  const agftest::Outcome historyOut = history.finish(600);
  const std::vector<Row> drained = parseRows(historyOut.out);
  ASSERT_FALSE(drained.empty()) << historyOut.out << historyOut.err;
  for (const Row& r : drained) EXPECT_EQ(r.at("reqtype"), "1");
  // This watch has been running since before the history checks, which gives the agent time to log
  // its message more than once.
  const agftest::Outcome noQueueOut = noQueue.finish(1);
  EXPECT_TRUE(parseRows(noQueueOut.out).empty()) << noQueueOut.out;

  // The historical request has ended: situation samples are no longer kept.
  agftest::Process after({AGFCTL, "--json", "watch", "QMMSG_STAT", "--situation", "STAT_AGE2", "--interval", "60",
                          "--where", "QNAME=VIEW.Q"},
                         socket_);
  EXPECT_TRUE(waitFor([&] { return sample("QMMSG_STAT", {}).empty(); })) << "the history went with its request";
  after.finish(200);
  // Asked again after the second situation has run, since an empty history before its first sample
  // would prove nothing.
  EXPECT_TRUE(sample("QMMSG_STAT", {}).empty());

  const std::string log = agentLog();
  size_t count = 0;
  // The search resumes one character past each hit, so every occurrence counts once. At least two
  // are needed to show that the message repeats and is not logged only at the start.
  for (size_t at = log.find("ZVXMI209E Situation STAT_NOQ"); at != std::string::npos;
       at = log.find("ZVXMI209E Situation STAT_NOQ", at + 1))
    ++count;
  EXPECT_GE(count, 2u) << log;
}

}  // namespace
