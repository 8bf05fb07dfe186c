// On-demand inquiries against a stand-in queue manager and its own command
// server, with the agent's collection thread running in this process on a
// clock ten times slower than the stand-in's: the request's return codes for each way the command server can
// answer (or not), and the queue cursor functions on real replies.
#include "zvxrequests_standin_bed.h"

namespace zvx {
namespace {

// Initialized before main runs, and so before any test can read the clock and fix its scale at
// another value.
const double kAgentScale = FixAgentClockScale("0.1");

using InquiriesAgainstStandIn = InquiryStandInBed;

// The pointer refers into rows, so it is valid only while that vector lives unchanged. Names are
// compared without their trailing blanks.
const zvx_qmq_data_data_t* find(const std::vector<zvx_qmq_data_data_t>& rows, const std::string& name) {
  for (const auto& row : rows)
    if (text(row.qname, 48) == name) return &row;
  return nullptr;
}

TEST_F(InquiriesAgainstStandIn, QueueDataRowsOfAGenericName) {
  // Confirms that the scale was really taken over; otherwise reply deadlines would run at another
  // speed.
  ASSERT_EQ(kAgentScale, 0.1);
  const auto rows = queueRows("APP.*", 0);
  ASSERT_EQ(rows.size(), 5u);
  const auto* in = find(rows, "APP.IN");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->qtype, 1);
  EXPECT_EQ(in->qcurdep, 5);
  EXPECT_EQ(in->qmaxdep, 5000);
  // 5 * 1000 / 5000 = 1.
  EXPECT_EQ(in->qpctfull, 1) << "5 of 5000 in tenths of a percent";
  EXPECT_EQ(in->qdepthrpct, in->qmaxdep > 0 ? in->qdepthrpct : -1);
  EXPECT_EQ(in->qtopens, in->qipopens + in->qopopens);
  EXPECT_NE(text(in->qcrdat_tim, 16), "0000000000000000");
  EXPECT_EQ(text(in->uqdesc, 256), "orders in");
  const auto* remote = find(rows, "APP.REMOTE");
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(remote->qtype, 6);
  // A remote queue holds no messages here, so depth and percentage are -1, which keeps them
  // distinct from an empty queue's 0.
  EXPECT_EQ(remote->qcurdep, -1);
  EXPECT_EQ(remote->qpctfull, -1);
}

TEST_F(InquiriesAgainstStandIn, TheNonEmptyFlagKeepsQueuesWithMessages) {
  const auto rows = queueRows("APP.*", 1);
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(text(row.qname, 48));
  // Sorted because the test makes no claim about the order of replies.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"APP.IN", "APP.OUT"}));
}

TEST_F(InquiriesAgainstStandIn, QueueStatusOfAnAliasNamesTheBaseQueueAndShowsTheAlias) {
  char name[49] = "APP.ALIAS";
  char qmgr[49] = "QMINQ";
  qstatusDataHandle handle;
  zvx_qmq_qu_st_data_t row{};
  ASSERT_EQ(ZVX_GetQueueStatus(&row, &handle, name, qmgr, 0), 1);
  EXPECT_EQ(text(row.qname, 48), "APP.ALIAS");
  EXPECT_EQ(row.curdepth, 5) << "the base queue's depth";
  // The handle keeps the position between calls. The second call finds no further row and returns
  // 0, which is also what ends the loops in the other cursor tests.
  EXPECT_EQ(ZVX_GetQueueStatus(&row, &handle, name, qmgr, 0), 0);
}

TEST_F(InquiriesAgainstStandIn, QueueStatusOfAGenericNameCarriesEachQueuesName) {
  char name[49] = "APP.*";
  char qmgr[49] = "QMINQ";
  qstatusDataHandle handle;
  zvx_qmq_qu_st_data_t row{};
  std::vector<std::string> names;
  while (ZVX_GetQueueStatus(&row, &handle, name, qmgr, 0) != 0) names.push_back(text(row.qname, 48));
  std::sort(names.begin(), names.end());
  // The alias and the remote queue also match APP.* but have no row, unlike in the QMQ_DATA walk,
  // which gives five.
  EXPECT_EQ(names, (std::vector<std::string>{"APP.EMPTY", "APP.IN", "APP.OUT"})) << "local queues only";
}

TEST_F(InquiriesAgainstStandIn, AFailedReplyIsLoggedWithItsCodesAndGivesNoRow) {
  testSwitch({"csvfail", "2085"});
  std::string log;
  EXPECT_TRUE(queueRows("APP.*", 0, &log).empty());
  // RC=0 beside a completion code of 2 shows that the request itself went through and the failure
  // was in the reply.
  EXPECT_NE(log.find("Request for queue data failed. RC=0, CompCode=2, Reason=2085, Queue=APP.*, QMgr=QMINQ"),
            std::string::npos)
      << log;
}

TEST_F(InquiriesAgainstStandIn, RepliesWithReason2101AreWalkedWithoutAMessage) {
  testSwitch({"csvfail", "2101"});
  std::string log;
  // The same switch as in the test before, but with this reason all five rows are delivered and
  // nothing is logged.
  EXPECT_EQ(queueRows("APP.*", 0, &log).size(), 5u);
  EXPECT_EQ(log.find("Request for queue data failed"), std::string::npos) << log;
}

TEST_F(InquiriesAgainstStandIn, ReversedRepliesCompleteTheAnswer) {
  testSwitch({"csvreverse", "on"});
  const auto rows = queueRows("APP.*", 0);
  EXPECT_EQ(rows.size(), 5u);
}

TEST_F(InquiriesAgainstStandIn, ARepliesCharacterSetItCannotConvertIsLoggedAndTheReplyKept) {
  testSwitch({"csvccsid", "1208"});  // UTF-8: the stand-in writes it, the agent cannot read it
  std::string log;
  const auto rows = queueRows("APP.IN", 0, &log);
  EXPECT_NE(log.find("ZVXMI122E"), std::string::npos) << log;
  EXPECT_EQ(rows.size(), 1u) << "the partly converted reply is kept";
}

TEST_F(InquiriesAgainstStandIn, AStoppedCommandServerGivesTheInactiveAnswer) {
  ASSERT_EQ(installation_.run("endvxcsv", {kQMgr}).exitCode, 0);
  char name[49] = "APP.*";
  // Execute runs on this thread inside inquire, so the return codes are final when it returns.
  auto request = inquire(name);
  EXPECT_EQ(request->RC0(), 9);
  EXPECT_EQ(request->RC1(), 2);
  EXPECT_EQ(request->RC2(), 2059);
  EXPECT_EQ(request->ResponseCount(), 0);
}

TEST_F(InquiriesAgainstStandIn, NoAnswerTimesOutAndTheCommandServerCountsAsSilent) {
  testSwitch({"csvnoanswer", "on"});
  char name[49] = "APP.*";
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Output is captured from before this call until the status has changed, because one part of the
  // expected log may come from this thread and another from the collection thread.
  auto request = inquire(name);
  EXPECT_EQ(request->RC0(), 9009);
  EXPECT_EQ(request->ResponseCount(), 0);
  // The status is changed by the collection thread some time after the request has timed out, so
  // it is polled and not read once.
  const bool silent = waitUntil([&] { return resource_->Status() == kStatusCommandServerSilent; });
  std::string log = ::testing::internal::GetCapturedStdout();
  log += ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(silent) << "the next pass probes the command server";
  EXPECT_NE(log.find("ZVXMI116E"), std::string::npos) << log;
  EXPECT_NE(log.find("ZVXMI126I"), std::string::npos) << log;
}

TEST_F(InquiriesAgainstStandIn, TwoThreadsEachGetTheirOwnReplies) {
  std::vector<zvx_qmq_data_data_t> first, second;
  // Only this thread may use queueRows: it captures stdout and stderr, and gtest allows one
  // capture of each at a time. The other thread walks the cursor directly.
  std::thread a([&] { first = queueRows("APP.IN", 0); });
  std::thread b([&] {
    char name[49] = "APP.O*";
    char qmgr[49] = "QMINQ";
    // Name buffers, handle and row are local to each thread, so the walks share only the agent's
    // own state.
    qinfoDataHandle handle;
    zvx_qmq_data_data_t row{};
    while (ZVX_GetQueueInfo(&row, &handle, name, qmgr, 0, 0) != 0) second.push_back(row);
  });
  // Both joins come before the vectors are read, since the threads write them without a lock.
  a.join();
  b.join();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(text(first[0].qname, 48), "APP.IN");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(text(second[0].qname, 48), "APP.OUT");
}

}  // namespace
}  // namespace zvx
