// The pushed tables' collectors: QMEVENTP counts the situation requests of
// the pushed-event dispatcher; QMERRLOG builds rows from error-log entries,
// pushes each new entry to every open request and adds kept ones at a sample.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zvx/access/origin_node.h"
#include "zvx/collectors/testing/collector_requests.h"
#include "zvx/streams/errlog_sample.h"
#include "zvx/streams/pure_events.h"
#include "zvx_qmerrlog_agent.h"

namespace zvx {
namespace {

using testing::SampledRequest;

// The columns are fixed width with no terminator to rely on, so exactly `width` bytes are copied
// and comparisons see the padding too, be it blanks or zeros.
std::string Field(const char* column, size_t width) { return std::string(column, width); }

TEST(PushedEventsCollector, SituationRequestsCountAsInstances) {
  testing::RegisterTables();
  ZVX_PureEvents events;
  // The requests find the dispatcher through this global, so it is set before the first one opens
  // and cleared again before `events` goes out of scope.
  pZVX_PureEvents = &events;
  struct Case {
    const char* situation;
    int32_t counted;
  };
  // A UADVISOR_ name counts like a situation here, while an empty name or one that starts with a
  // blank counts as having no situation.
  const Case cases[] = {{"EVENT_SIT", 1}, {"", 0}, {" BLANK_FIRST", 0}, {"UADVISOR_QMEVENTP", 1}};
  for (const Case& c : cases) {
    {
      // The inner block ends the request before the count is read again, so each case starts from
      // 0 instances.
      SampledRequest request("QMEVENTP", 0, {}, 0, c.situation);
      EXPECT_EQ(events.Instances(), c.counted) << "'" << c.situation << "' open";
      EXPECT_TRUE(request.Sample().empty()) << "a sample adds nothing";
    }
    EXPECT_EQ(events.Instances(), 0) << "'" << c.situation << "' closed";
  }
  pZVX_PureEvents = nullptr;
}

ErrorLogSample entry(const char* id) {
  ErrorLogSample sample;
  sample.setLogDateTime("1261214093000000");
  sample.setMsgId(id);
  sample.setMsgText("Queue manager started.");
  sample.setExplan("The queue manager was started.");
  sample.setUserAction("None.");
  sample.setInvolvedObj("QM1");
  sample.setuMsgText("Queue manager started.");
  return sample;
}

TEST(ErrorLogCollector, RowsWithAndWithoutTheOriginNode) {
  const ErrorLogSample sample = entry("AVX1001");
  // Drops a node an earlier test may have left, so that the first row is built without one.
  ZVX_ReleaseOriginNode();
  zvx_qmerrlog_data_t row;
  setRow(&row, &sample);
  EXPECT_EQ(Field(row.originnode, sizeof row.originnode), std::string(128, ' ')) << "no origin node yet";
  EXPECT_EQ(Field(row.qmname, sizeof row.qmname), std::string(48, ' '));
  EXPECT_EQ(Field(row.host_name, sizeof row.host_name), std::string(48, ' '));

  // The test does not delete this node itself; the call is paired with ZVX_ReleaseOriginNode at
  // the end.
  ZVX_SetOriginNode(new ZVX_Originnode_Data("QM1", "HOST1", 13, 1, 819));
  setRow(&row, &sample);
  const ZVX_Originnode_Data* origin = ZVX_FindOriginNode(nullptr);
  EXPECT_EQ(Field(row.originnode, 128), Field(origin->originnode, 128));
  EXPECT_EQ(Field(row.qmname, 48), "QM1" + std::string(45, ' '));
  EXPECT_EQ(Field(row.log_dttm, 16), "1261214093000000");
  // Seven characters leave five of the twelve bytes, and these stay zero, unlike qmname above,
  // which is padded with blanks.
  EXPECT_EQ(Field(row.msg_id, 12), std::string("AVX1001") + std::string(5, '\0'));
  // The text columns are read as C strings, so each needs a zero byte after its text.
  EXPECT_EQ(std::string(row.msg_text), "Queue manager started.");
  EXPECT_EQ(std::string(row.explan), "The queue manager was started.");
  EXPECT_EQ(std::string(row.user_act), "None.");
  EXPECT_EQ(std::string(row.inv_obj), "QM1");
  EXPECT_EQ(std::string(row.umsg_text), "Queue manager started.");
  EXPECT_EQ(Field(row.uexplan, 1024), std::string(1024, '\0')) << "the sample's zero padding";
  ZVX_ReleaseOriginNode();
}

TEST(ErrorLogCollector, ANewEntryIsPushedToEveryOpenRequest) {
  testing::RegisterTables();
  // One request has no situation and the other has one; both must receive the entry.
  SampledRequest first("QMERRLOG", 0);
  SampledRequest second("QMERRLOG", 0, {}, 0, "ERRLOG_SIT");
  const ErrorLogSample sample = entry("AVX3001");
  zvx_qmerrlog_agent::emitEvent(&sample);
  for (SampledRequest* request : {&first, &second}) {
    // Stops the test before rows[0] is read from an empty list.
    ASSERT_EQ(request->requester().rows.size(), 1u);
    zvx_qmerrlog_data_t row;
    std::memcpy(&row, request->requester().rows[0].data(), sizeof row);
    EXPECT_EQ(std::string(row.msg_id, 7), "AVX3001");
  }
  // Without an error-log monitor a sample adds nothing.
  EXPECT_TRUE(first.Sample().empty());
}

TEST(ErrorLogCollector, AKeptEntryIsAddedToTheSampledRequest) {
  testing::RegisterTables();
  SampledRequest request("QMERRLOG", 0);
  auto& agent = *static_cast<zvx_qmerrlog_agent*>(request.request());
  // While this frame is in use, added rows collect in `use.rows`, which keeps them apart from the
  // rows pushed to the requester.
  agf::UseFrame use(agent.State());
  const ErrorLogSample sample = entry("AVX1002");
  static_cast<ErrorLogRequest&>(agent).reportEvent(&sample);
  ASSERT_EQ(use.rows.count, 1u);
  zvx_qmerrlog_data_t row;
  std::memcpy(&row, use.rows.storage.data(), sizeof row);
  EXPECT_EQ(std::string(row.msg_id, 7), "AVX1002");
  EXPECT_TRUE(request.requester().rows.empty()) << "nothing pushed";
}

}  // namespace
}  // namespace zvx
