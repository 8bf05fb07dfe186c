// End to end: QMMSG_SUM sampled through agfctl from zvxlocal monitoring a
// stand-in queue manager, the messages put with vxsput; each browse step runs
// on the agent's collection thread.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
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

namespace {

using namespace std::chrono_literals;
using agftest::columnOf;
using agftest::parseRows;
using agftest::Row;

// Checks the rows the message summary returns for queues whose contents are known in advance. Each
// test first calls start(), because put() and the sampling helpers need the running queue manager
// and agent, then fills queues and compares the column values as text. A row stands either for one
// message, with status 0, or for the whole queue, with a reason code as its status. Tests
// therefore check status as well as the row count.
constexpr char kQMgr[] = "QMSUM";
// MSG.DLQ is defined before ALTER QMGR names it as the dead-letter queue, which is what a sample
// without QNAME falls back on. No test puts to MSG.EMPTY, so that it gives the empty-queue answer.
constexpr char kObjects[] =
    "DEFINE QLOCAL(MSG.DLQ)\n"
    "ALTER QMGR DEADQ(MSG.DLQ)\n"
    "DEFINE QLOCAL(MSG.EMPTY)\n"
    "DEFINE QLOCAL(MSG.THREE)\n"
    "DEFINE QLOCAL(MSG.EIGHT)\n"
    "DEFINE QLOCAL(MSG.GROUP)\n";

class MessageSummaryEndToEnd : public agftest::LocalAgentTest {
 protected:
  void start(const std::string& managerOptions, const std::string& monitorOptions) {
    startLocalAgent(kQMgr, kObjects, managerOptions, monitorOptions, {"QMQUEUE", "--where", "QNAME=MSG.DLQ"});
  }

  std::vector<Row> sample(const std::vector<std::string>& options, const std::string& table = "QMMSG_SUM") {
    return agftest::sampleRows(AGFCTL, socket_, table, options);
  }
  // The queue filter goes in front of the caller's options. The vector is taken by value, so a
  // caller's list stays unchanged.
  std::vector<Row> messages(const std::string& queue, std::vector<std::string> options = {}) {
    options.insert(options.begin(), {"--where", "QNAME=" + queue});
    return sample(options);
  }
  // ASSERT_EQ returns from this helper only: a failed put marks the test failed, but its body runs
  // on.
  void put(const std::vector<std::string>& options, const std::string& queue, const std::string& lines) {
    std::vector<std::string> args = options;
    args.push_back(queue);
    args.push_back(kQMgr);
    const vx::test::RunResult r = installation_.run("vxsput", args, lines);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }

};

TEST_F(MessageSummaryEndToEnd, RowsPerMessageAndTheStatusRow) {
  start("", "");
  put({}, "MSG.THREE", "one\ntwo\nthree\n");
  put({"-n", "8"}, "MSG.EIGHT", "");
  put({"-d", "APP.TARGET,QMOTHER,2053", "-f", "VXSTR", "-c", "819"}, "MSG.DLQ", "dead\n");
  put({"-r", "64", "-p", "0"}, "MSG.DLQ", "plain\n");
  put({"-g", "C0FFEE", "-s", "2", "-F", "8"}, "MSG.GROUP", "member\n");

  const std::vector<Row> empty = messages("MSG.EMPTY");
  // An empty queue still gives one row, so the count alone can't tell it from a queue holding one
  // message.
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].at("status"), "2033");
  EXPECT_EQ(empty[0].at("qname"), "MSG.EMPTY");

  const std::vector<Row> three = messages("MSG.THREE");
  ASSERT_EQ(three.size(), 3u);
  for (const Row& row : three) {
    EXPECT_EQ(row.at("status"), "0");
    EXPECT_EQ(row.at("msgid").size(), 48u);
    EXPECT_EQ(row.at("vxmd_crc").size(), 8u);
    EXPECT_EQ(row.at("originnode"), std::string(kQMgr) + "::VX");
  }
  // The lengths are in put order and leave out the line ends: "one", "two" and "three" give 3, 3
  // and 5.
  EXPECT_EQ(columnOf(three, "length"), (std::vector<std::string>{"3", "3", "5"}));

  // Without QNAME the dead-letter queue is listed under its name.
  const std::vector<Row> dead = sample({});
  ASSERT_EQ(dead.size(), 2u);
  EXPECT_EQ(dead[0].at("qname"), "MSG.DLQ");
  // The message's own format names the dead-letter header, while the VXSTR given to -f appears in
  // dlq_format.
  EXPECT_EQ(dead[0].at("format"), "VXDEAD");
  EXPECT_EQ(dead[0].at("dlq_reason"), "2053");
  EXPECT_EQ(dead[0].at("dest_qname"), "APP.TARGET");
  EXPECT_EQ(dead[0].at("dest_qmgr"), "QMOTHER");
  EXPECT_EQ(dead[0].at("dlq_format"), "VXSTR");
  EXPECT_EQ(dead[0].at("dlq_chars"), "819");
  EXPECT_EQ(dead[0].at("dlq_apname"), "vxsput");
  EXPECT_NE(dead[0].at("dlq_dt_tim"), "0000000000000000");
  EXPECT_EQ(dead[1].at("dlq_reason"), "0") << "the next message shows the dead-letter columns blank again";
  EXPECT_EQ(dead[1].at("dest_qname"), "");
  EXPECT_EQ(dead[1].at("dlq_dt_tim"), "0000000000000000");
  // The 64 given to -r shows that this row really is the second message, not a cleared copy of the
  // first.
  EXPECT_EQ(dead[1].at("report_opt"), "64");

  const std::vector<Row> group = messages("MSG.GROUP");
  ASSERT_EQ(group.size(), 1u);
  // The six digits given are padded on the right with 42 zeros to 48, two for each byte of a
  // 24-byte identifier.
  EXPECT_EQ(group[0].at("groupid"), "C0FFEE" + std::string(42, '0'));
  EXPECT_EQ(group[0].at("segment"), "2");

  const std::vector<Row> firstThree = messages("MSG.EIGHT", {"--sample-type", "3", "--where", "PARMA=FIRST;ROWS;3"});
  EXPECT_EQ(firstThree.size(), 3u);
  EXPECT_EQ(messages("MSG.EIGHT").size(), 8u) << "no row limit configured";
  // FIRST is looked at first in a value; of two terms each sets its count, and first-n governs.
  const std::vector<std::string> oneValue = {"--sample-type", "3", "--where", "PARMA=LAST;ROWS;4 FIRST;ROWS;2"};
  // LAST;ROWS;4 stands first in the text, yet two rows come back, not four.
  EXPECT_EQ(messages("MSG.EIGHT", oneValue).size(), 2u);
  const std::vector<std::string> twoTerms = {"--sample-type", "3", "--where", "PARMA=FIRST;ROWS;3", "--where",
                                             "PARMA=LAST;ROWS;2"};
  EXPECT_EQ(messages("MSG.EIGHT", twoTerms).size(), 3u);
  // No positive number after the key asks for the first 200.
  const std::vector<Row> zero = messages("MSG.EIGHT", {"--sample-type", "3", "--where", "PARMA=FIRST;ROWS;0"});
  // The queue holds fewer than 200 messages, so all eight are returned.
  ASSERT_EQ(zero.size(), 8u);
  EXPECT_EQ(zero[0].at("status"), "0");

  // A stopped queue manager: the status row says so.
  ASSERT_EQ(installation_.run("endvxm", {"-i", kQMgr}).exitCode, 0);
  // The sample is repeated until the stop shows, as earlier samples may still answer differently.
  EXPECT_TRUE(waitFor([&] {
    const std::vector<Row> rows = messages("MSG.THREE");
    return rows.size() == 1 && rows[0].at("status") == "2059";
  }));
}

TEST_F(MessageSummaryEndToEnd, TheRowLimitStopsTheBrowseAndIsLogged) {
  start("", " ROWLIM(5)");
  put({"-n", "8"}, "MSG.EIGHT", "");
  EXPECT_EQ(messages("MSG.EIGHT").size(), 5u);
  // The agent is ended before its output is searched, and both streams are joined so that the
  // message is found in either.
  const agftest::Outcome ended = agent_->finish(10);
  const std::string log = ended.out + ended.err;
  EXPECT_NE(log.find("ZVXMI200W Report display row limit exceeded - ROWLIM(5)."), std::string::npos) << log;
}

TEST_F(MessageSummaryEndToEnd, NoMessageAccessGivesAStatusRow) {
  start(" MSGACCESS(NONE)", "");
  put({}, "MSG.THREE", "one\n");
  const std::vector<Row> rows = messages("MSG.THREE");
  ASSERT_EQ(rows.size(), 1u);
  // One message was put, so one row would also come back with access allowed; only the status
  // proves the refusal.
  EXPECT_EQ(rows[0].at("status"), "9008");
}

}  // namespace
