// The statistics samples against doubles of the agent, the broker collectors
// and the framework request: the "STAT_UID" term, the history switch and
// cycle, and rows in name order (stable, case-folded, per broker).
#include "statistics_samples.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "zbn/agent/testing/agent_double.h"
#include "zbn/agent/testing/message_capture.h"
#include "zbn/agent/testing/request_double.h"
#include "zbn_zbntstbr_data.h"
#include "zbn_zbntstfn_data.h"

namespace zbn {
namespace {

// Shared call log: the broker doubles and the request double append to the same list, so a test
// can check the order of calls across objects, not just within one.
std::vector<std::string> gEvents;

// Takes the agent's place as a template argument, so it needs only the calls that the sampling
// functions use. `held` goes up on each lock and down on each release; any value but 0 at the end
// of a test means the two were not paired.
class AgentDouble {
 public:
  int held = 0;
  ZBN_Subnode* list = nullptr;
  int getSubnodeLock() {
    ++held;
    return 0;
  }
  void releaseSubnodeLock() { --held; }
  ZBN_Subnode* getSubnodeList() const { return list; }
};

// One node row per entry of `nodes`: group, flow, sub-flow, label.
using NodeNames = std::vector<std::array<std::string, 4>>;

// The sampling templates take this class as their broker type, so the lock, history and reader
// functions below need no virtual counterpart in ZBN_Collector.
class BrokerDouble : public ZBN_Collector {
 public:
  explicit BrokerDouble(std::string name) : ZBN_Collector(60, 1), name_(std::move(name)) {}
  char* getNodeType() override { return nodeType_.data(); }
  char* getCollectorName() override { return name_.data(); }
  char* getCollectorNameNative() override { return name_.data(); }
  int getCollectorStatus() override { return 0; }
  void takeAction(QnagfAutomationCapsule*, int, char*) override {}
  int initCollector() override { return 0; }
  int runCycle() override { return 0; }
  int cleanupCollector() override { return 0; }

  int getDataAccessLock() {
    gEvents.push_back("lock " + name_);
    dataHeld = true;
    return 0;
  }
  void releaseDataAccessLock() {
    gEvents.push_back("release " + name_);
    dataHeld = false;
  }
  void setStatsHistoryOn() { gEvents.push_back("history on " + name_); }
  void setStatsHistoryCycle(int seconds) {
    // The suffix shows whether the data lock was held at this moment. An expected "cycle B1 900"
    // without it therefore also checks that the cycle is set outside the lock.
    gEvents.push_back("cycle " + name_ + " " + std::to_string(seconds) + (dataHeld ? " locked" : ""));
  }
  int getBrokerStats(zbn_zbntstbr_data_t* row, int history, char* userId) {
    gEvents.push_back("broker " + name_ + " " + std::to_string(history) + " [" + userId + "]");
    ZBN_SetCharColumn(row->broker, name_.c_str(), 256);
    return 1;
  }
  int getFlowNodeStats(zbn_zbntstfn_data_t* row, brokerDataHandle* iterators, brokerDataHandle*, int, char*, char*,
                       char*, char*) {
    // The position in `nodes` is kept as a number inside the `outer` pointer, which must not be
    // dereferenced. With two nodes it goes from null to 1 to 2; the third call finds 2 equal to
    // the size, puts null back and returns 0, so the same iterators can start another pass.
    auto position = reinterpret_cast<size_t>(iterators->outer);
    if (position == nodes.size()) {
      iterators->outer = nullptr;
      return 0;
    }
    iterators->outer = reinterpret_cast<void*>(position + 1);
    ZBN_SetCharColumn(row->broker, name_.c_str(), 256);
    ZBN_SetUTF8CharColumn(row->uexec_grop, nodes[position][0].c_str(), 256);
    ZBN_SetUTF8CharColumn(row->umsg_flow, nodes[position][1].c_str(), 256);
    ZBN_SetUTF8CharColumn(row->usub_flow, nodes[position][2].c_str(), 256);
    ZBN_SetUTF8CharColumn(row->unode_labl, nodes[position][3].c_str(), 256);
    // The arrival index travels in a column that is not among NodeHolder's sort keys. It lets a
    // test tell rows with equal keys apart, as "#1" and "#3" below.
    row->node_type = static_cast<int32_t>(position);
    return 1;
  }

  NodeNames nodes;
  bool dataHeld = false;

 private:
  std::string name_;
  std::string nodeType_ = "ZBNB";
};

// Cuts the blanks that pad a column on the right. In a column of blanks alone find_last_not_of
// returns npos, and npos + 1 wraps to 0, which gives the empty string.
std::string trimmed(const char* column, size_t width) {
  std::string s(column, width);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

class RequestDouble : public testing::RequestDouble {
 public:
  using testing::RequestDouble::RequestDouble;
  int AddData(zbn_zbntstfn_data_t* row, int) {
    // A row becomes "broker/group/flow/sub-flow/label#index". An empty sub-flow shows as two
    // slashes in a row, as in "B1/alpha/F//n#1".
    rows.push_back(trimmed(row->broker, 8) + "/" + trimmed(row->uexec_grop, 256) + "/" + trimmed(row->umsg_flow, 256) +
                   "/" + trimmed(row->usub_flow, 256) + "/" + trimmed(row->unode_labl, 256) + "#" +
                   std::to_string(row->node_type));
    // The size is passed because the column is a fixed-width field: its padding blanks belong to
    // the value the tests compare.
    statUids.emplace_back(row->stat_uid, sizeof row->stat_uid);
    // Records whether a data lock was held when the row was handed over, which is what separates
    // sorted from unsorted sampling.
    gEvents.push_back(std::string("add") + (anyHeld() ? " locked" : ""));
    return 0;
  }
  int AddData(zbn_zbntstbr_data_t* row, int) {
    statUids.emplace_back(row->stat_uid, sizeof row->stat_uid);
    return 0;
  }

  std::vector<std::string> statUids;
  std::vector<BrokerDouble*> brokers;

 private:
  // Looks only at the brokers that setBrokers has entered in this request; without them it reports
  // no lock.
  bool anyHeld() const {
    for (BrokerDouble* b : brokers)
      if (b->dataHeld) return true;
    return false;
  }
};

using NodeHolder = SortedStatisticsRow<zbn_zbntstfn_data_t, 32749, &zbn_zbntstfn_data_t::uexec_grop,
                                       &zbn_zbntstfn_data_t::umsg_flow, &zbn_zbntstfn_data_t::usub_flow,
                                       &zbn_zbntstfn_data_t::unode_labl>;

// A scrambled value, as the framework hands a user identifier to the agent.
std::string scrambled(const std::string& plain) {
  // Works on a copy and in place, so the result has the same length as the plain text and the
  // caller's string is unchanged.
  std::string value = plain;
  EGG1_Scramble(value.data(), static_cast<int>(value.size()), 1);
  return value;
}

class StatisticsSamples : public ::testing::Test {
 protected:
  void SetUp() override {
    gEvents.clear();
    services_.nodeSet = 1;
    services_.install();
  }
  // Checked after each test of the fixture: a sampling path that returns without releasing the
  // subnode lock leaves the count above 0.
  void TearDown() override { EXPECT_EQ(agent_.held, 0); }
  // Chains one subnode per broker in the given order, the first as the agent's list head. The
  // chain holds raw pointers; they stay valid while `subnodes_` grows because the vector moves the
  // unique_ptrs, not the subnodes. The brokers themselves remain the test's and must outlive the
  // sampling.
  void setBrokers(RequestDouble& request, std::vector<BrokerDouble*> brokers) {
    ZBN_Subnode* previous = nullptr;
    for (BrokerDouble* broker : brokers) {
      subnodes_.push_back(std::make_unique<ZBN_Subnode>(broker->getCollectorName(), "AG", broker));
      if (previous == nullptr) agent_.list = subnodes_.back().get();
      else previous->setNextSubnode(subnodes_.back().get());
      previous = subnodes_.back().get();
      request.brokers.push_back(broker);
    }
  }
  // Runs the node sampling with a reader that adapts getFlowNodeStats to the template's callback.
  // The request kind is read anew on each call, and the three name filters are null.
  void sampleNodes(RequestDouble& request, bool sorting, StatisticsUserId& userId) {
    const StatisticsRequestKind kind = readStatisticsRequestKind(&request);
    sampleStatisticsRows<AgentDouble, BrokerDouble, NodeHolder, RequestDouble, zbn_zbntstfn_data_t>(
        &agent_, &request, keys_, kind, userId, sorting, SortTags{"v", "h"},
        [&](BrokerDouble* broker, zbn_zbntstfn_data_t* row, brokerDataHandle* iterators, brokerDataHandle* position) {
          return broker->getFlowNodeStats(row, iterators, position, kind.history, userId.id(), nullptr, nullptr,
                                          nullptr);
        });
  }

  testing::MessageCapture capture_;
  testing::AgentDouble services_;
  AgentDouble agent_;
  std::vector<std::unique_ptr<ZBN_Subnode>> subnodes_;
  const ProbeKeys keys_{"zbn07agt"};
};

TEST_F(StatisticsSamples, UserIdFromTheStatUidTerm) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int16_t>> values;
    std::string id;
    std::string raw;
  } cases[] = {
      {"absent", {}, "", std::string(20, ' ')},
      {"plain", {{scrambled("alice"), INTF_EQ}}, "alice", ""},
      {"any operator", {{scrambled("bob"), INTF_NE}}, "bob", ""},
      {"over 20 bytes cut to 20", {{scrambled("abcdefghijklmnopqrstuvwxyz"), INTF_EQ}}, "abcdefghijklmnopqrst", ""},
      {"blanks only", {{scrambled("     "), INTF_EQ}}, "", ""},
      {"blanks removed", {{scrambled(" a b "), INTF_EQ}}, "ab", ""},
  };
  for (const Case& c : cases) {
    RequestDouble request;
    request.addTerm("EXEC_GROUP", "G1");
    for (const auto& [value, op] : c.values) request.addTerm("STAT_UID", value, op);
    StatisticsUserId userId;
    userId.read(&request, nullptr);
    EXPECT_EQ(std::string(userId.id()), c.id) << c.name;
    // An empty `raw` means "not stated here": those cases are checked against the scrambled input
    // below. Only "absent" states its raw value, 20 blanks.
    if (!c.raw.empty()) {
      EXPECT_EQ(std::string(userId.raw(), 20), c.raw) << c.name;
    }
    if (!c.values.empty()) {
      const std::string& value = c.values.back().first;
      // Compares no more bytes than the term had, at most 20. Of the 26 scrambled letters the
      // first 20 must be there; of "bob" just 3.
      EXPECT_EQ(std::string(userId.raw(), std::min<size_t>(20, value.size())), value.substr(0, 20))
          << c.name << ": the raw value is echoed as written";
    }
  }
  // A longer then a shorter term: the longer one's tail stays behind.
  RequestDouble request;
  // The second term overwrites 3 of the 8 bytes, which leaves "xyz" and "DEFGH", and 12 blanks
  // fill up the 20. The length is the last term's, 3.
  request.addTerm("STAT_UID", "ABCDEFGH");
  request.addTerm("STAT_UID", "xyz");
  StatisticsUserId userId;
  userId.read(&request, nullptr);
  EXPECT_EQ(std::string(userId.raw(), 20), "xyzDEFGH" + std::string(12, ' '));
  EXPECT_EQ(userId.length(), 3);
}

TEST_F(StatisticsSamples, HistoryOnAtCreationAndTheCycleAtEverySampleBeforeTheDataLock) {
  BrokerDouble b1("B1"), b2("B2");
  RequestDouble request("UADVISOR_ST", 900);
  setBrokers(request, {&b1, &b2});
  const StatisticsRequestKind kind = readStatisticsRequestKind(&request);
  switchStatisticsHistoryOn<BrokerDouble>(&agent_, keys_, kind);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"history on B1", "history on B2"}));
  gEvents.clear();
  StatisticsUserId userId;
  userId.read(&request, nullptr);
  sampleBrokerStatisticsRow<AgentDouble, BrokerDouble, RequestDouble, zbn_zbntstbr_data_t>(&agent_, &request, keys_,
                                                                                            kind, userId);
  // The brackets are empty because the request has no "STAT_UID" term, and the 1 is the history
  // flag passed to the reader.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"cycle B1 900", "lock B1", "broker B1 1 []", "release B1",
                                               "cycle B2 900", "lock B2", "broker B2 1 []", "release B2"}));
  ASSERT_EQ(request.statUids.size(), 2u);
  EXPECT_EQ(request.statUids[0], std::string(20, ' '));

  gEvents.clear();
  RequestDouble onDemand;
  switchStatisticsHistoryOn<BrokerDouble>(&agent_, keys_, readStatisticsRequestKind(&onDemand));
  EXPECT_TRUE(gEvents.empty()) << "no history for other requests";
}

TEST_F(StatisticsSamples, SortedRowsAreStableCaseFoldedAndPerBroker) {
  BrokerDouble b1("B1"), b2("B2");
  // The index in this list is the number after "#" in the results. "alpha" (1) and "ALPHA" (3)
  // have equal keys once case is folded, so they must keep that order; the three "G1" rows differ
  // only in sub-flow and label.
  b1.nodes = {{"G2", "F", "", "n"}, {"alpha", "F", "", "n"}, {"G1", "F", "S", "z"}, {"ALPHA", "F", "", "n"},
              {"G1", "F", "", "z"}, {"G1", "F", "S", "a"}};
  // "A0" would come before "alpha" if all rows were sorted together. It is expected last, which
  // shows that each broker's rows are sorted and sent on their own.
  b2.nodes = {{"A0", "F", "", "n"}};
  RequestDouble request;
  setBrokers(request, {&b1, &b2});
  StatisticsUserId userId;
  userId.read(&request, nullptr);

  sampleNodes(request, true, userId);
  EXPECT_EQ(request.rows, (std::vector<std::string>{"B1/alpha/F//n#1", "B1/ALPHA/F//n#3", "B1/G1/F//z#4",
                                                    "B1/G1/F/S/a#5", "B1/G1/F/S/z#2", "B1/G2/F//n#0",
                                                    "B2/A0/F//n#0"}))
      << "equal keys in arrival order, a blank sub-flow first, brokers in subnode order";
  for (const std::string& event : gEvents) {
    // Matches "add" as well as "add locked", so the comparison inside fails for a row added under
    // the lock.
    if (event.rfind("add", 0) == 0) {
      EXPECT_EQ(event, "add") << "sorted rows go on after the lock is released";
    }
  }

  request.rows.clear();
  gEvents.clear();
  sampleNodes(request, false, userId);
  EXPECT_EQ(request.rows.front(), "B1/G2/F//n#0") << "unsorted: the filler's order";
  // Just one event comes before the first row, the taking of the lock, so the row goes out while
  // it is held.
  EXPECT_EQ(gEvents[1], "add locked");
}

}  // namespace
}  // namespace zbn
