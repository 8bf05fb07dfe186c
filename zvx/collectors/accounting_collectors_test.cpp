// The accounting and statistics collectors: what they read from a request
// (equality filters only, one per column, names cut and trimmed, the history
// flag), and which container locks a detail sample takes.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "zvx/access/origin_node.h"
#include "zvx/collectors/testing/collector_requests.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/streams/manager_streams.h"
#include "zvx_qmch_stat_agent.h"
#include "zvx_qmq_acct_agent.h"
#include "zvx_qmq_stat_agent.h"
#include "zvx_qmvxiacct_agent.h"
#include "zvx_qmvxicdet_agent.h"
#include "zvx_qmvximdet_agent.h"
#include "zvx_qmvxistat_agent.h"

namespace zvx {
namespace {

using testing::IntegerTerm;
using testing::SampledRequest;
using testing::Term;
using testing::TextTerm;

// The cast is unchecked, so the caller must name the agent class that belongs to the table the
// request was opened on.
template <class Agent>
Agent& agentOf(const SampledRequest& request) {
  return *static_cast<Agent*>(request.request());
}

// Checks the members straight after the request is constructed, without taking a sample, because
// the parameters are read when the request is opened.
TEST(AccountingRequest, ParametersComeFromOneEqualityFilterPerColumn) {
  testing::RegisterTables();
  const std::string forty = "APPLICATION.NAME.OF.FORTY.CHARACTERS.XYZ";
  ASSERT_EQ(forty.size(), 40u);
  struct Case {
    const char* name;
    std::vector<Term> terms;
    int32_t queryType;
    std::string queue, application;
  };
  // A parameter that cannot be used falls back to its cleared value, here 0 or an empty text. With
  // two QNAME filters, "APP.IN" and then "APP.OUT", neither name wins: the second match makes the
  // column ambiguous and the text is emptied. The forty-character name comes back as its first 28
  // characters, and "APP.IN  " loses its two trailing blanks.
  const std::vector<Case> cases = {
      {"none", {}, 0, "", ""},
      {"query type 1", {IntegerTerm("QUERYTYPE", 1)}, 1, "", ""},
      {"query type not equal", {IntegerTerm("QUERYTYPE", 1, INTF_NE)}, 0, "", ""},
      {"query type 5", {IntegerTerm("QUERYTYPE", 5)}, 5, "", ""},
      {"one queue", {TextTerm("QNAME", "APP.IN  ")}, 0, "APP.IN", ""},
      {"two queues", {TextTerm("QNAME", "APP.IN"), TextTerm("QNAME", "APP.OUT")}, 0, "", ""},
      {"queue with >=", {TextTerm("QNAME", "APP.IN", INTF_GE)}, 0, "", ""},
      {"forty characters", {TextTerm("APP_NAME", forty)}, 0, "", forty.substr(0, 28)},
      {"cut before blanks", {TextTerm("APP_NAME", "SHORT NAME" + std::string(30, ' '))}, 0, "", "SHORT NAME"},
      {"query and names",
       {IntegerTerm("QUERYTYPE", 2), TextTerm("QNAME", "Q"), TextTerm("APP_NAME", "A")},
       2,
       "Q",
       "A"},
      {"other columns ignored", {TextTerm("QMNAME", "QM1"), IntegerTerm("SAMPHDL", 5)}, 0, "", ""},
  };
  for (const Case& c : cases) {
    SampledRequest request("QMQ_ACCT", 0, c.terms);
    const auto& agent = agentOf<zvx_qmq_acct_agent>(request);
    EXPECT_EQ(agent.queryType, c.queryType) << c.name;
    EXPECT_EQ(std::string(agent.queueName), c.queue) << c.name;
    EXPECT_EQ(std::string(agent.applName), c.application) << c.name;
    // No case passes a situation name, so the flag has to stay 0 whatever the filters are.
    EXPECT_EQ(agent.historyFlag, 0) << c.name;
  }
}

TEST(AccountingRequest, EachCollectorReadsItsOwnColumns) {
  testing::RegisterTables();
  // One set of terms serves three tables, which shows that a collector passes over columns it does
  // not take as parameters instead of failing on them.
  const std::vector<Term> terms = {IntegerTerm("QUERYTYPE", 1), TextTerm("QNAME", "Q1"), TextTerm("CHNAME", "CH1"),
                                   TextTerm("APP_NAME", "APP")};
  {
    SampledRequest request("QMVXISTAT", 0, terms);
    EXPECT_EQ(agentOf<zvx_qmvxistat_agent>(request).queryType, 1);
  }
  {
    SampledRequest request("QMVXIACCT", 0, terms);
    EXPECT_EQ(std::string(agentOf<zvx_qmvxiacct_agent>(request).applName), "APP");
  }
  {
    SampledRequest request("QMQ_STAT", 0, terms);
    EXPECT_EQ(std::string(agentOf<zvx_qmq_stat_agent>(request).queueName), "Q1");
  }
  {
    // The channel name has 33 characters and is cut to the first 20, ending in "LONGE". The query
    // type comes second in the list and is still read after the cut text.
    SampledRequest request("QMCH_STAT", 0,
                           {TextTerm("CHNAME", "A.CHANNEL.NAME.LONGER.THAN.TWENTY"), IntegerTerm("QUERYTYPE", 2)});
    EXPECT_EQ(std::string(agentOf<zvx_qmch_stat_agent>(request).channelName), "A.CHANNEL.NAME.LONGE");
    EXPECT_EQ(agentOf<zvx_qmch_stat_agent>(request).queryType, 2);
  }
}

TEST(AccountingRequest, DetailTablesReadHandleAndType) {
  testing::RegisterTables();
  struct Case {
    const char* name;
    std::vector<Term> terms;
    int32_t handle, type;
  };
  // The type is cleared to -1 and not to 0, since 0 is itself a valid sample type (accounting) and
  // would select records. The parameters are judged separately: two SAMPHDL filters reset the
  // handle to 0, while the single SAMPTYPE filter beside them still gives 1.
  const std::vector<Case> cases = {
      {"none", {}, 0, -1},
      {"both", {IntegerTerm("SAMPHDL", 77), IntegerTerm("SAMPTYPE", 2)}, 77, 2},
      {"two handles", {IntegerTerm("SAMPHDL", 77), IntegerTerm("SAMPHDL", 78), IntegerTerm("SAMPTYPE", 1)}, 0, 1},
      {"type not equal", {IntegerTerm("SAMPTYPE", 1, INTF_NE)}, 0, -1},
  };
  for (const Case& c : cases) {
    SampledRequest detail("QMVXIMDET", 0, c.terms);
    EXPECT_EQ(agentOf<zvx_qmvximdet_agent>(detail).sampleHandle, c.handle) << c.name;
    EXPECT_EQ(agentOf<zvx_qmvximdet_agent>(detail).sampleType, c.type) << c.name;
    SampledRequest calls("QMVXICDET", 0, c.terms);
    EXPECT_EQ(agentOf<zvx_qmvxicdet_agent>(calls).sampleHandle, c.handle) << c.name;
    EXPECT_EQ(agentOf<zvx_qmvxicdet_agent>(calls).sampleType, c.type) << c.name;
  }
}

TEST(AccountingRequest, HistoricalCollectionIsRecognisedByItsSituation) {
  testing::RegisterTables();
  struct Case {
    const char* situation;
    int32_t flag;
  };
  // The flag depends on a prefix of nine characters, underscore included. "UADVISOR_" alone
  // therefore matches, while "UADVISOR" ends one character too early and does not.
  const Case cases[] = {{"UADVISOR_QMQ_STAT", 1}, {"UADVISOR_", 1}, {"UADVISOR", 0}, {"MY_SITUATION", 0}, {"", 0}};
  for (const Case& c : cases) {
    SampledRequest request("QMQ_STAT", 0, {}, 0, c.situation);
    EXPECT_EQ(agentOf<zvx_qmq_stat_agent>(request).historyFlag, c.flag) << c.situation;
  }
}

// A monitored queue manager with both container locks held by another thread:
// a detail sample that needs no lock returns, one that needs a lock waits.
class DetailLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::RegisterTables();
    resource_ = new AGFVXManagerResource("QM1", "ZVX.TEST.REPLY");
    resource_->Streams = new ZVX_ManagerStreams();
    pAGFVXManagerResource = resource_;
    ZVX_SetOriginNode(new ZVX_Originnode_Data("QM1", "HOST1", 13, 1, 819));
  }
  // The streams were allocated by SetUp and are reached through the resource, so they are deleted
  // before it. The global pointer is cleared before either goes away.
  void TearDown() override {
    ZVX_ReleaseOriginNode();
    pAGFVXManagerResource = nullptr;
    delete resource_->Streams;
    delete resource_;
  }
  // Runs the sample while another thread holds both locks; true when it
  // returned within the seconds, before the locks were released.
  bool returnsWhileLocked(SampledRequest& request, int seconds) {
    // Two signals order the threads: held tells that both locks are taken, release tells the
    // holder to give them up.
    std::promise<void> held, release;
    std::thread holder([&] {
      resource_->Streams->AccountingLock.get(LockExclusive, WaitForLock);
      resource_->Streams->StatisticsLock.get(LockExclusive, WaitForLock);
      held.set_value();
      release.get_future().wait();
      resource_->Streams->StatisticsLock.release(LockExclusive);
      resource_->Streams->AccountingLock.release(LockExclusive);
    });
    // The sample may start only after this wait. Otherwise it could take a free lock first and
    // return, and the test would wrongly report that no lock was needed.
    held.get_future().wait();
    // The async policy forces a separate thread. A deferred task would run only inside get(), and
    // wait_for would never report it as ready.
    auto sample = std::async(std::launch::async, [&] { return request.Sample().size(); });
    const bool returned = sample.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
    // The locks must be released before get() is called, because a sample blocked on one of them
    // could not finish and get() would wait forever. The result was stored earlier, so the release
    // cannot change it.
    release.set_value();
    holder.join();
    // No rows are expected in either outcome, since the fixture puts no records into the new
    // streams.
    EXPECT_EQ(sample.get(), 0u);
    return returned;
  }
  AGFVXManagerResource* resource_ = nullptr;
};

TEST_F(DetailLocks, CallDetailOfAQueueSampleTypeTakesNoLock) {
  SampledRequest unknown("QMVXICDET", 0, {IntegerTerm("SAMPTYPE", 3), IntegerTerm("SAMPHDL", 1)});
  // The limits differ on purpose. A sample that needs no lock ends the wait as soon as it returns,
  // so 60 seconds only allows for a slow machine. A sample expected to block uses up its whole
  // limit, so that one is kept to a second.
  EXPECT_TRUE(returnsWhileLocked(unknown, 60)) << "sample type 3 locks nothing";
  SampledRequest accounting("QMVXICDET", 0, {IntegerTerm("SAMPTYPE", 0), IntegerTerm("SAMPHDL", 1)});
  EXPECT_FALSE(returnsWhileLocked(accounting, 1)) << "sample type 0 waits for the accounting lock";
}

TEST_F(DetailLocks, MessageDetailTakesBothLocksWhateverTheType) {
  // Type 7 is none of the sample types 0 to 3, so the wait cannot come from a lock chosen by type.
  SampledRequest detail("QMVXIMDET", 0, {IntegerTerm("SAMPTYPE", 7)});
  EXPECT_FALSE(returnsWhileLocked(detail, 1));
}

}  // namespace
}  // namespace zvx
