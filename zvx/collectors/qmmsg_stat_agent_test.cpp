// The QMMSG_STAT collector: the kinds of request, the filter groups with their
// latency, history switched on and off with a historical request, and the row
// made from a sample.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "agf/framework_internal.h"
#include "testing/collector_requests.h"
#include "zvx/access/message_statistics_collector.h"
#include "zvx/access/origin_node.h"
#include "zvx/requests/message_statistics_sample.h"
#include "zvx_qmmsg_stat_agent.h"

namespace zvx {
namespace {

using testing::IntegerTerm;
using testing::Term;
using testing::TextTerm;

// A QMMSG_STAT request as the framework opens it, with or without a situation.
class StatRequest {
 public:
  // Tables are registered first, as the manager is looked up by table name. `detail` and `context`
  // are local to the constructor, while the request stays open until the destructor closes it.
  explicit StatRequest(const std::vector<Term>& terms, const char* situation = nullptr, long interval = 0) {
    testing::RegisterTables();
    auto detail = testing::MakeDetail("QMMSG_STAT", 0, terms, interval);
    // A null pointer means a request without a situation; an empty string is a situation whose
    // name is empty, and the tests need both.
    if (situation != nullptr) {
      detail->situation = situation;
      detail->hasSituation = true;
    }
    detail->consumer = requester_;
    ContextInfo context;
    request_ = agf::findManager("QMMSG_STAT")->CreateQnagf(detail.get(), &context);
    agf::publishRequest(request_);
  }
  // The members are destroyed after this body has run, so the requester still exists while the
  // request closes.
  ~StatRequest() { agf::closeRequest(request_); }
  zvx_qmmsg_stat_agent& agent() { return *dynamic_cast<zvx_qmmsg_stat_agent*>(request_); }
  // The pointers refer to the agent's own groups, in the order the agent keeps them, and are to be
  // used only while this request lives.
  std::vector<const zvx_qmmsg_stat_agent::ZVX_IndexFilters*> groups() {
    std::vector<const zvx_qmmsg_stat_agent::ZVX_IndexFilters*> all;
    RWSlistCollectablesIterator next(*agent().filterGroups);
    while (RWCollectable* g = next()) all.push_back(static_cast<zvx_qmmsg_stat_agent::ZVX_IndexFilters*>(g));
    return all;
  }
  // The rows one returned sample makes.
  std::vector<zvx_qmmsg_stat_data_t> rowsOf(const ZVX_MessageStatisticsSample& sample) {
    // The frame must be in use before the sample is returned, because the rows land in it, and
    // they are copied out before it goes away.
    agf::UseFrame use(request_->State());
    agent().returnSample(&sample);
    std::vector<zvx_qmmsg_stat_data_t> rows(use.rows.count);
    // The data pointer of an empty vector may be null, so a copy is made only if there are rows.
    if (!rows.empty()) std::memcpy(rows.data(), use.rows.storage.data(), rows.size() * sizeof rows[0]);
    return rows;
  }

 private:
  std::shared_ptr<testing::Requester> requester_ = std::make_shared<testing::Requester>();
  qnagf* request_ = nullptr;
};

TEST(MessageStatisticsRequest, LatencyOfAGroup) {
  struct Case {
    const char* name;
    std::vector<Term> terms;
    int32_t latency;
  };
  // Without a LATENCY a lower bound on MSGOLD, with > or >=, supplies the latency, while an upper
  // bound leaves the default of 12000. A LATENCY of 0 counts as not given, so the last case takes
  // 500 from MSGOLD.
  const Case cases[] = {
      {"default", {TextTerm("QNAME", "Q1")}, 12000},
      {"given", {TextTerm("QNAME", "Q1"), IntegerTerm("LATENCY", 300)}, 300},
      {"msgold >=", {TextTerm("QNAME", "Q1"), IntegerTerm("MSGOLD", 500, INTF_GE)}, 500},
      {"msgold >", {TextTerm("QNAME", "Q1"), IntegerTerm("MSGOLD", 500, INTF_GT)}, 500},
      {"msgold <", {TextTerm("QNAME", "Q1"), IntegerTerm("MSGOLD", 500, INTF_LT)}, 12000},
      {"latency 0 and msgold",
       {TextTerm("QNAME", "Q1"), IntegerTerm("LATENCY", 0), IntegerTerm("MSGOLD", 500, INTF_GE)},
       500},
  };
  for (const Case& c : cases) {
    StatRequest request(c.terms);
    const auto groups = request.groups();
    ASSERT_EQ(groups.size(), 1u) << c.name;
    EXPECT_STREQ(groups[0]->queueName, "Q1") << c.name;
    EXPECT_EQ(groups[0]->effectiveLatency(), c.latency) << c.name;
    EXPECT_EQ(request.agent().situationSwitch, 0) << c.name;
    EXPECT_EQ(request.agent().historySwitch, 0) << c.name;
  }
}

TEST(MessageStatisticsRequest, OrGroupsInFilterOrderAndQueueNamesGivenTwiceCleared) {
  Term first = TextTerm("QNAME", "Q1");
  Term mech = IntegerTerm("GROUPMECH", 1);
  // Ends the first group after its second term, so Q1 and GROUPMECH belong together and the
  // remaining three terms form the second group.
  mech.endsGroup = true;
  StatRequest request({first, mech, TextTerm("QNAME", "Q2"), TextTerm("QNAME", "Q3"), IntegerTerm("REQTYPE", 1)});
  const auto groups = request.groups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_STREQ(groups[0]->queueName, "Q1");
  EXPECT_EQ(groups[0]->groupMech, 1);
  // Two names joined by AND cannot both hold, so the name is cleared, but the group stays and
  // keeps its other terms.
  EXPECT_STREQ(groups[1]->queueName, "");
  EXPECT_EQ(groups[1]->reqType, 1);
}

// A queue name longer than its column names no queue: the group collects
// nothing rather than the statistics of the queue its first 48 characters name.
TEST(MessageStatisticsRequest, AQueueNameLongerThanItsColumnIsRefused) {
  // One character more than the column holds. The second group uses the same first 48 characters,
  // so a name that was merely shortened would be indistinguishable from it.
  Term refused = TextTerm("QNAME", std::string(48, 'Q') + "X");
  refused.endsGroup = true;
  StatRequest request({refused, TextTerm("QNAME", std::string(48, 'Q'))});
  const auto groups = request.groups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_STREQ(groups[0]->queueName, "");
  // The refused term keeps the full name as given, and a group with a fitting name leaves it
  // empty.
  EXPECT_EQ(groups[0]->refusedTerm, "QNAME=" + std::string(48, 'Q') + "X");
  EXPECT_EQ(std::string(groups[1]->queueName), std::string(48, 'Q'));
  EXPECT_EQ(groups[1]->refusedTerm, "");
}

TEST(MessageStatisticsRequest, KindsFromTheSituationName) {
  struct Case {
    const char* situation;
    int situationSwitch;
    int historySwitch;
  };
  // As for missing situations, an empty name or a leading blank sets neither switch. A UADVISOR_
  // name makes the request historical and not a situation, so at most one switch is set.
  const Case cases[] = {{nullptr, 0, 0}, {"", 0, 0}, {" LEADING", 0, 0}, {"MSG_AGE_HIGH", 1, 0}, {"UADVISOR_QMMSG", 0, 1}};
  ZVX_MessageStatisticsCollector engine;
  // The engine is a local object, so the global is set before the first request opens and cleared
  // before the test returns.
  pZVX_MessageStatisticsCollector = &engine;
  ZVX_SetOriginNode(new ZVX_Originnode_Data("QM1", "HOST1", 1004, 1, 819));
  for (const Case& c : cases) {
    // The request ends with each pass, so every case finds the engine without an open request. All
    // cases carry the interval 900, checked in the engine for the historical one.
    StatRequest request({TextTerm("QNAME", "Q1")}, c.situation, 900);
    EXPECT_EQ(request.agent().situationSwitch, c.situationSwitch) << (c.situation ? c.situation : "none");
    EXPECT_EQ(request.agent().historySwitch, c.historySwitch) << (c.situation ? c.situation : "none");
    EXPECT_EQ(engine.historySwitch(), c.historySwitch);
    if (c.historySwitch == 1) {
      EXPECT_EQ(engine.historyInterval(), 900);
      ZVX_MessageStatisticsSample sample("QM1", "Q1", "", kGroupNone, 12000, RWTime(1UL));
      // A row made for a historical request has reqtype 1; the same column is 0 for the plain
      // request in the next test.
      EXPECT_EQ(request.rowsOf(sample).at(0).reqtype, 1);
    }
  }
  // The historical case is the last in the list, so this sees the state right after its request
  // closed.
  EXPECT_EQ(engine.historySwitch(), 0) << "the historical request's end switched history off";
  pZVX_MessageStatisticsCollector = nullptr;
  ZVX_ReleaseOriginNode();
}

TEST(MessageStatisticsRequest, TheRowOfASample) {
  StatRequest request({});
  ZVX_MessageStatisticsSample sample("QM1", "QUEUE.ONE", "", kGroupByCorrelId, 500, RWTime(4000000000UL));
  // The length is passed because the identifier contains a zero byte, which must not end it: the
  // row holds all four bytes and then blanks, in hexadecimal 41 42 00 43 20.
  sample.setGroupIdentifier("AB\0C", 4);
  // The ages add up to 3550, and 3550 / 8 = 443.75 is cut to 443. An age equal to the latency
  // counts as delayed, so 500, 600 and 1000 make 3 of 8, which is 37.5 percent and is stored in
  // tenths as 375.
  const double ages[] = {100, 200, 300, 400, 450, 500, 600, 1000};
  for (double age : ages) sample.updateStatistics(age, 4);
  std::vector<zvx_qmmsg_stat_data_t> rows = request.rowsOf(sample);
  ASSERT_EQ(rows.size(), 1u);
  const zvx_qmmsg_stat_data_t& row = rows[0];
  EXPECT_EQ(std::string(row.qname, 9), "QUEUE.ONE");
  EXPECT_EQ(std::string(row.groupid, 5), std::string("AB\0C ", 5));
  EXPECT_EQ(std::string(row.groupidhex, 10), "4142004320");
  EXPECT_EQ(row.groupmech, 1);
  EXPECT_EQ(row.latency, 500);
  EXPECT_EQ(row.msgtotal, 8);
  EXPECT_EQ(row.msgdelay, 3);
  EXPECT_EQ(row.pctdelay, 375);
  EXPECT_EQ(row.msgold, 1000);
  EXPECT_EQ(row.msgnew, 100);
  EXPECT_EQ(row.msgavg, 443);
  EXPECT_EQ(row.msghigh, 1000);
  EXPECT_EQ(row.msgpri4, 8);
  EXPECT_EQ(row.reqtype, 0);
  EXPECT_NE(std::string(row.sdate_time, 16), "0000000000000000");

  // With no messages the percentage and the average have nothing to divide by and must come out as
  // 0.
  ZVX_MessageStatisticsSample empty("QM1", "Q1", "", kGroupNone, 500, RWTime(4000000000UL));
  rows = request.rowsOf(empty);
  EXPECT_EQ(rows.at(0).pctdelay, 0);
  EXPECT_EQ(rows.at(0).msgavg, 0);
  std::string blanks;
  for (int i = 0; i < 48; ++i) blanks += "20";
  EXPECT_EQ(std::string(rows.at(0).groupidhex, 96), blanks) << "the blank-padded identifier in hexadecimal";

  ZVX_MessageStatisticsSample old("QM1", "Q1", "", kGroupNone, 500, RWTime(4000000000UL));
  // 3,000,000,000 is above 2,147,483,647, the largest 32-bit signed value, so the age and the
  // average are given as -1 and not as a wrapped number.
  old.updateStatistics(3e9, 0);
  rows = request.rowsOf(old);
  EXPECT_EQ(rows.at(0).msgold, -1);
  EXPECT_EQ(rows.at(0).msgavg, -1);
}

}  // namespace
}  // namespace zvx
