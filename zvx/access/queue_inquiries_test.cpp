// The queue inquiries' reply parsers and walks, on replies built with the PCF
// builders and placed on a request as the collection thread leaves them.
#include "zvx/access/queue_inquiries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zvx/access/testing/inquiry_test_support.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {
namespace {

using testing::Padded;

using QueueInquiriesTest = testing::InquiryTest<13>;

TEST_F(QueueInquiriesTest, QueueDataRowsComputeTheirDerivedColumns) {
  // The name parameter is in every reply, so accepted is 1 throughout and the table varies the
  // derived columns alone. -1 and -2 are the parser's start values, seen where an input is
  // missing; a maximum depth of 0 also leaves -1, as no share can be computed from it.
  struct Case {
    const char* name;
    std::vector<std::pair<long, long>> integers;
    int32_t pctfull, depthrpct, topens;
  };
  // 5 of 5000 is one tenth of a percent, hence 1; a depth of 2000000000 against a maximum of 1
  // would give 2000000000000 and is held at the largest int32_t.
  const Case cases[] = {
      {"5 of 5000", {{3, 5}, {15, 5000}}, 1, -1, -2},
      {"maximum depth 0", {{3, 5}, {15, 0}}, -1, -1, -2},
      {"no current depth", {{15, 5000}}, -1, -1, -2},
      {"high limit 80", {{40, 80}}, -1, 800, -2},
      {"input count only", {{17, 3}}, -1, -1, 3},
      {"output count only", {{18, 4}}, -1, -1, 4},
      {"both counts", {{17, 3}, {18, 4}}, -1, -1, 7},
      {"full beyond the largest value", {{3, 2000000000}, {15, 1}}, 2147483647, -1, -2},
  };
  for (const Case& c : cases) {
    auto r = reply([&](PCFMessage& m) {
      m.NewParameter(2016, "APP.IN");
      for (auto [id, value] : c.integers) m.NewParameter(id, value);
    });
    zvx_qmq_data_data_t row{};
    int accepted = 0;
    ParseQueueInfo(*r, "*", &row, &accepted);
    EXPECT_EQ(accepted, 1) << c.name;
    EXPECT_EQ(row.qpctfull, c.pctfull) << c.name;
    EXPECT_EQ(row.qdepthrpct, c.depthrpct) << c.name;
    EXPECT_EQ(row.qtopens, c.topens) << c.name;
    EXPECT_EQ(text(row.qname, 48), Padded("APP.IN", 48)) << c.name;
  }
}

TEST_F(QueueInquiriesTest, ADateTimeColumnNeedsBothParts) {
  // Parameter 2005 is left out, so the date has no time to join and the column keeps its sixteen
  // zeros.
  auto dateOnly = reply([](PCFMessage& m) { m.NewParameter(2004, "2026-12-13"); });
  zvx_qmq_data_data_t row{};
  int accepted = 0;
  ParseQueueInfo(*dateOnly, "*", &row, &accepted);
  EXPECT_EQ(text(row.qcrdat_tim, 16), "0000000000000000");
  EXPECT_EQ(accepted, 0) << "a date alone fills nothing";

  auto both = reply([](PCFMessage& m) {
    m.NewParameter(2004, "2026-12-13");
    m.NewParameter(2005, "21.05.09");
  });
  // The row from the first reply is used again, so the parser has to reset it itself.
  ParseQueueInfo(*both, "*", &row, &accepted);
  // A leading 1, then 26 12 13 from the date, 21 05 09 from the time and three zeros make up the
  // sixteen characters.
  EXPECT_EQ(text(row.qcrdat_tim, 16), "1261213210509000");
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(row.qusage, -1) << "start values of the columns the reply does not name";
  EXPECT_EQ(row.clqtype, 255);
  EXPECT_EQ(text(row.altdat_tim, 16), "0000000000000000");
}

TEST_F(QueueInquiriesTest, QueueStatusReadsTheQueueTimePairAndTheDatePairs) {
  auto r = reply([](PCFMessage& m) {
    m.NewParameter(2016, "APP.IN");
    // One value where the parser wants exactly two: the list is passed over and both indicators
    // keep their start value.
    const long one[] = {7};
    m.NewParameterList(1226, 1, one);
    m.NewParameter(3128, "2026-12-01");
    m.NewParameter(3129, "10.00.00");
    m.NewParameter(3130, "2026-12-02");
    m.NewParameter(3131, "11.00.00");
  });
  zvx_qmq_qu_st_data_t row{};
  int accepted = 0;
  ParseQueueStatus(*r, "APP.*", &row, &accepted);
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(row.qtimes, -1) << "one value is not a pair";
  EXPECT_EQ(row.qtimel, -1);
  EXPECT_EQ(text(row.lpdat_tim, 16), "1261201100000000") << "last put from 3128/3129";
  EXPECT_EQ(text(row.lgdat_tim, 16), "1261202110000000") << "last get from 3130/3131";
  EXPECT_EQ(text(row.qname, 48), Padded("APP.IN", 48)) << "a generic request keeps the reply's name";

  auto pair = reply([](PCFMessage& m) {
    const long two[] = {5, 9};
    m.NewParameterList(1226, 2, two);
  });
  // This reply has no queue name, so the name in the row can only come from the request; the row
  // still held APP.IN from the call before.
  ParseQueueStatus(*pair, "APP.ALIAS", &row, &accepted);
  EXPECT_EQ(row.qtimes, 5);
  EXPECT_EQ(row.qtimel, 9);
  EXPECT_EQ(text(row.qname, 48), Padded("APP.ALIAS", 48)) << "a request by name carries the name asked for";
}

TEST_F(QueueInquiriesTest, HandleStatusByteStringsAreReadWithinTheirLength) {
  // One id is shorter than its 16-byte field and one longer than its 256-byte field, which shows
  // the padding with blanks and the cut at the width.
  const std::string shortId(8, '\x11');
  const std::string longId(300, '\x22');
  auto r = reply([&](PCFMessage& m) {
    m.NewParameter(2016, "APP.IN");
    m.NewCFBSParameter(7009, shortId.data(), static_cast<long>(shortId.size()));
    m.NewCFBSParameter(7005, longId.data(), static_cast<long>(longId.size()));
    m.NewParameter(1024, 4711L);
  });
  zvx_qmq_hdl_st_data_t row{};
  ParseQueueHandleStatus(*r, "*", &row);
  EXPECT_EQ(text(row.qmurid, 16), shortId + std::string(8, ' '));
  EXPECT_EQ(text(row.urid, 256), longId.substr(0, 256));
  EXPECT_EQ(row.pid, 4711);
  EXPECT_EQ(row.tid, -1);
  EXPECT_EQ(text(row.userid, 64), std::string(64, ' '));
}

TEST_F(QueueInquiriesTest, TheDetailsWalkSkipsRepliesWithoutTheQueueName) {
  // Replies two and three carry no queue name and must be passed over, so the second call delivers
  // the fourth. The two numbers after a reply are its place in the sequence and the mark of the
  // last one.
  std::vector<std::unique_ptr<PCFMessage>> replies;
  replies.push_back(reply([](PCFMessage& m) {
    m.NewParameter(2016, "APP.REMOTE");
    m.NewParameter(20, 6L);
    m.NewParameter(2017, "QMHUB");
  }, 1, 0));
  replies.push_back(reply([](PCFMessage&) {}, 2, 0));  // no parameters
  replies.push_back(reply([](PCFMessage& m) { m.NewParameter(20, 1L); }, 3, 0));
  replies.push_back(reply([](PCFMessage& m) {
    m.NewParameter(2016, "APP.IN");
    m.NewParameter(20, 1L);
    m.NewParameter(2019, "BACKOUT.Q");
  }, 4, 1));
  qinfoDataHandle handle;
  // With a request already in the handle the cursor function makes none and walks these replies
  // straight away.
  handle.request = answered(std::move(replies));
  ZVX_QueueDetails* details = nullptr;
  ASSERT_EQ(ZVX_GetQueueDetails(&details, &handle, name_, qmgr_), 1);
  // Keeps the address alone: the second call refills the same record, so the values of APP.REMOTE
  // are gone by then.
  ZVX_QueueDetails* first = details;
  EXPECT_EQ(text(details->queueName, 48), Padded("APP.REMOTE", 48));
  EXPECT_EQ(text(details->typeName1, 48), Padded("QMHUB", 48));
  EXPECT_EQ(details->defaultBind, 255);
  EXPECT_EQ(details->accountingQ, -10);
  EXPECT_EQ(text(details->clusterName, 48), std::string(48, ' '));
  ASSERT_EQ(ZVX_GetQueueDetails(&details, &handle, name_, qmgr_), 1);
  EXPECT_EQ(details, first) << "one record, refilled";
  EXPECT_EQ(text(details->queueName, 48), Padded("APP.IN", 48));
  EXPECT_EQ(details->queueType, 1);
  EXPECT_EQ(text(details->typeName1, 48), Padded("BACKOUT.Q", 48));
  EXPECT_EQ(details->next, nullptr);
  EXPECT_EQ(ZVX_GetQueueDetails(&details, &handle, name_, qmgr_), 0);
  // The end of the walk gives up both request and record, so a pointer from an earlier call must
  // not be used after a 0.
  EXPECT_EQ(handle.request, nullptr);
  EXPECT_EQ(handle.details, nullptr);
}

TEST_F(QueueInquiriesTest, TheNonEmptyFlagSkipsEmptyQueuesAndRepliesWithoutDepth) {
  std::vector<std::unique_ptr<PCFMessage>> replies;
  replies.push_back(reply([](PCFMessage& m) {
    m.NewParameter(2016, "EMPTY");
    m.NewParameter(3, 0L);
  }, 1, 0));
  // Without parameter 3 the depth stays -1, which the flag treats like the 0 of the reply before.
  replies.push_back(reply([](PCFMessage& m) { m.NewParameter(2016, "NO.DEPTH"); }, 2, 0));
  replies.push_back(reply([](PCFMessage& m) {
    m.NewParameter(2016, "FULL");
    m.NewParameter(3, 2L);
  }, 3, 1));
  qinfoDataHandle handle;
  handle.request = answered(std::move(replies));
  zvx_qmq_data_data_t row{};
  ASSERT_EQ(ZVX_GetQueueInfo(&row, &handle, name_, qmgr_, 1, 0), 1);
  EXPECT_EQ(text(row.qname, 48), Padded("FULL", 48));
  EXPECT_EQ(ZVX_GetQueueInfo(&row, &handle, name_, qmgr_, 1, 0), 0);
}

TEST_F(QueueInquiriesTest, AWalkAbandonedAfterOneRowReleasesWhatItHolds) {
  std::vector<std::unique_ptr<PCFMessage>> replies;
  for (int i = 1; i <= 3; ++i) replies.push_back(reply([](PCFMessage& m) { m.NewParameter(2016, "Q"); }, i, i == 3));
  {
    qinfoDataHandle handle;
    handle.request = answered(std::move(replies));
    ZVX_QueueDetails* details = nullptr;
    // Two replies are still unread when the scope ends, so the handle's destructor has to free
    // them with the request and the record.
    ASSERT_EQ(ZVX_GetQueueDetails(&details, &handle, name_, qmgr_), 1);
  }  // AddressSanitizer reports the request, its replies or the record if left behind
}

TEST_F(QueueInquiriesTest, WithoutACollectionThreadTheInquiryFailsAsInactive) {
  qstatusDataHandle handle;
  zvx_qmq_qu_st_data_t row{};
  // The empty handle makes the function build a request, which fails with no thread to carry it;
  // the result is 0 and the handle stays empty.
  EXPECT_EQ(ZVX_GetQueueStatus(&row, &handle, name_, qmgr_, 0), 0);
  EXPECT_EQ(handle.request, nullptr);
}

}  // namespace
}  // namespace zvx
