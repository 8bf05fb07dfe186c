// The collector frame and the definition samples against doubles of the
// agent, the broker collectors and the framework request: selection, request
// kinds, messages, lock order, the two-pass refresh and the filters.
#include "definition_samples.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/collector_double.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/testing/request_double.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn_zbntbrkr_data.h"
#include "zbn_zbntdfeg_data.h"
#include "zbn_zbntdfmf_data.h"
#include "zbn_zbntdfna_data.h"
#include "zbn_zbntdsen_data.h"
#include "zbn_zbntdser_data.h"

namespace zbn {
namespace {

// The doubles append to this one log in call order, so a test can compare the whole interleaving
// of locks, refreshes and rows as a single sequence. It is global and outlives a fixture, so SetUp
// and the looping tests clear it.
std::vector<std::string> gEvents;

// Stands in for the agent as the lock hold and the walk use it: a lock that can be refused, its
// release, and the head of the subnode list.
class AgentDouble {
 public:
  // Zero grants the lock; a test sets another value to have it refused.
  int lockResult = 0;
  // Grants minus releases. TearDown expects zero, so a missed release (1) fails the test, and so
  // does a release after a refused lock (-1).
  int held = 0;
  ZBN_Subnode* list = nullptr;
  int getSubnodeLock() {
    // Logged before the result is looked at, so a refused attempt shows in the events too.
    gEvents.push_back("subnode lock");
    if (lockResult == 0) ++held;
    return lockResult;
  }
  void releaseSubnodeLock() {
    gEvents.push_back("subnode release");
    --held;
  }
  ZBN_Subnode* getSubnodeList() const { return list; }
};

// A broker collector whose calls leave their name in gEvents and whose row methods share one walk.
// Only the broker column is filled here; the origin node is written by the walk over the subnodes.
class BrokerDouble : public testing::CollectorDouble {
 public:
  using CollectorDouble::CollectorDouble;


  int getDataAccessLock() {
    gEvents.push_back("lock " + name_);
    // A refused lock leaves dataHeld false, so rows added afterwards would not be marked as
    // locked.
    if (lockResult == 0) dataHeld = true;
    return lockResult;
  }
  void releaseDataAccessLock() {
    gEvents.push_back("release " + name_);
    dataHeld = false;
  }
  // Refresh and wait are logged as separate events with the broker's name, which lets a test prove
  // that every refresh precedes the first wait.
  void refreshDefinedBrokerData() { gEvents.push_back("refresh broker " + name_); }
  void waitRefreshDefinedBrokerData() { gEvents.push_back("wait broker " + name_); }
  void refreshDefinitionData() { gEvents.push_back("refresh definitions " + name_); }
  void waitRefreshDefinitionData() { gEvents.push_back("wait definitions " + name_); }
  void refreshRetainedPubData() { gEvents.push_back("refresh retained " + name_); }
  void waitRefreshRetainedPubData() { gEvents.push_back("wait retained " + name_); }
  int getNeighborInfo(zbn_zbntdsen_data_t* row, brokerDataHandle* cursor) { return walk(row->broker, cursor); }
  int getRetainedPubInfo(zbn_zbntdser_data_t* row, brokerDataHandle* cursor) { return walk(row->broker, cursor); }
  void getBrokerInfo(zbn_zbntbrkr_data_t* row) { ZBN_SetCharColumn(row->broker, name_.c_str(), 256); }
  // Gives `rows` rows, then the end; the filters it was handed are recorded.
  int getExecGroupInfo(zbn_zbntdfeg_data_t* row, brokerDataHandle* cursor) { return walk(row->broker, cursor); }
  int getMsgFlowInfo(zbn_zbntdfmf_data_t* row, brokerDataHandle* cursor, char* group) {
    // Replaced at each call, including the one that reports the end, so after a sample the vector
    // holds the texts of the last call.
    filters = {group};
    return walk(row->broker, cursor);
  }
  int getNodeAttributeInfo(zbn_zbntdfna_data_t* row, brokerDataHandle* cursor, char* group, char* flow, char* node) {
    filters = {group, flow, node};
    return walk(row->broker, cursor);
  }

  int lockResult = 0;
  // Must not be negative: walk ends only when its position equals this number. With 0 the first
  // call already reports the end.
  int rows = 2;
  // Read by RequestDouble::AddData to tell whether a row arrived under a data lock.
  bool dataHeld = false;
  std::vector<std::string> filters;

 private:
  // Keeps the position as a number in the cursor's outer pointer, which is never dereferenced.
  // With rows = 2 a new cursor goes from 0 to 1 and from 1 to 2, giving a row each time; the third
  // call finds 2 and returns 0.
  int walk(char* broker, brokerDataHandle* cursor) {
    auto position = reinterpret_cast<intptr_t>(cursor->outer);
    if (position == rows) {
      // Back to the start, so a cursor used again after the end would give the rows anew.
      cursor->outer = nullptr;
      return 0;
    }
    cursor->outer = reinterpret_cast<void*>(position + 1);
    ZBN_SetCharColumn(broker, name_.c_str(), 256);
    return 1;
  }
};

// A framework request: its situation, its subnode list, its filter terms,
// and the rows it was handed with whether a data lock was held then.
class RequestDouble : public testing::RequestDouble {
 public:
  using testing::RequestDouble::RequestDouble;
  // A template because each table has its own row type; a row type needs only the originnode and
  // broker columns to be recorded here.
  template <class Row>
  int AddData(Row* row, int) {
    // The columns are fixed-width, so a bounded piece is taken and then cut. An origin of
    // B1:AG:ZBNB gives the eight bytes B1:AG:ZB and, up to the colon, B1. Names in these tests
    // must therefore stay shorter than eight characters.
    std::string origin(row->originnode, 8);
    std::string broker(row->broker, 8);
    rows.push_back(origin.substr(0, origin.find(':')) + "/" + broker.substr(0, broker.find(' ')));
    // The suffix is decided at the moment of the call, which is what separates the broker table,
    // added after the release, from the definition tables, added under the lock.
    gEvents.push_back("add " + broker.substr(0, broker.find(' ')) + (anyDataHeld() ? " locked" : ""));
    return 0;
  }

  // Not owned. setSubnodes fills it; a broker missing here would never count as locked.
  std::vector<BrokerDouble*> brokers;

 private:
  bool anyDataHeld() const {
    for (BrokerDouble* broker : brokers)
      if (broker->dataHeld) return true;
    return false;
  }
};

// Gives each test an agent double, the subnodes it walks and the captured messages, with helpers
// that run one sample per kind of table.
class DefinitionSamples : public ::testing::Test {
 protected:
  void SetUp() override {
    // Events of an earlier test would otherwise stand in front of the expected sequence.
    gEvents.clear();
    services_.nodeSet = 1;
    services_.install();
  }
  // Checked for every test of the fixture, also those that refuse the lock or throw from a filler.
  void TearDown() override { EXPECT_EQ(agent_.held, 0) << "the subnode lock is released"; }

  // Subnodes in list order; a null broker gives a subnode without collector.
  void setSubnodes(RequestDouble& request, std::vector<std::pair<const char*, BrokerDouble*>> subnodes) {
    ZBN_Subnode* previous = nullptr;
    for (auto& [name, broker] : subnodes) {
      // The fixture owns the nodes through pointers, so their addresses hold when the vector
      // grows; the agent's list head and the links between nodes depend on that.
      subnodes_.push_back(std::make_unique<ZBN_Subnode>(name, "AG", broker));
      if (previous == nullptr) agent_.list = subnodes_.back().get();
      else previous->setNextSubnode(subnodes_.back().get());
      previous = subnodes_.back().get();
      // Makes the broker's lock state visible to the request's AddData.
      if (broker != nullptr) request.brokers.push_back(broker);
    }
  }
  // Builds the full subnode name as a request lists it: B1 becomes B1:AG:ZBNB.
  std::string node(const char* broker, const char* type = "ZBNB") { return std::string(broker) + ":AG:" + type; }
  // Reduces each captured message to its id and probe key, such as "ZBNA061E zbn00agt.004", so a
  // test pins which probe reported without fixing the text.
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (const auto& m : capture_.messages()) out.push_back(m.id + " " + m.key);
    return out;
  }
  // The request kind is taken from the situation name, so a test switches between historical and
  // other requests only by how it constructs the request.
  void sampleGroups(RequestDouble& request) {
    sampleDefinitionRows<AgentDouble, BrokerDouble, RequestDouble, zbn_zbntdfeg_data_t>(
        &agent_, &request, keys08_, sampleRules(isHistoricalCollection(request.SituationName())),
        DefinitionRefresh::definitions,
        [](BrokerDouble* broker, zbn_zbntdfeg_data_t* row, brokerDataHandle* cursor) {
          return broker->getExecGroupInfo(row, cursor);
        });
  }
  void sampleBrokers(RequestDouble& request) {
    sampleBrokerRows<AgentDouble, BrokerDouble, RequestDouble, zbn_zbntbrkr_data_t>(
        &agent_, &request, keys00_, sampleRules(isHistoricalCollection(request.SituationName())));
  }

  void samplePubSub(RequestDouble& request, DefinitionRefresh refresh) {
    // The refresh also picks the table: none samples the neighbours, any other value samples the
    // retained publications with that refresh.
    if (refresh == DefinitionRefresh::none) {
      sampleDefinitionRows<AgentDouble, BrokerDouble, RequestDouble, zbn_zbntdsen_data_t>(
          &agent_, &request, keys11_, sampleRules(isHistoricalCollection(request.SituationName())), refresh,
          [](BrokerDouble* broker, zbn_zbntdsen_data_t* row, brokerDataHandle* cursor) {
            return broker->getNeighborInfo(row, cursor);
          });
    } else {
      sampleDefinitionRows<AgentDouble, BrokerDouble, RequestDouble, zbn_zbntdser_data_t>(
          &agent_, &request, keys13_, sampleRules(isHistoricalCollection(request.SituationName())), refresh,
          [](BrokerDouble* broker, zbn_zbntdser_data_t* row, brokerDataHandle* cursor) {
            return broker->getRetainedPubInfo(row, cursor);
          });
    }
  }

  testing::MessageCapture capture_;
  testing::AgentDouble services_;
  AgentDouble agent_;
  std::vector<std::unique_ptr<ZBN_Subnode>> subnodes_;
  // The prefix of the probe keys. The number follows after a dot in three digits, so key(4) is
  // expected as zbn00agt.004; a prefix per table shows which sample logged.
  const ProbeKeys keys00_{"zbn00agt"};
  const ProbeKeys keys08_{"zbn08agt"};
  const ProbeKeys keys11_{"zbn11agt"};
  const ProbeKeys keys13_{"zbn13agt"};
};

using Strings = std::vector<std::string>;

// The prefix counts only with its underscore and in upper case, and a null name is not historical.
TEST(CollectorFrame, RequestKindsFromTheSituationName) {
  struct {
    const char* name;
    int historical;
  } cases[] = {{"UADVISOR_ZBNTDFEG", 1}, {"UADVISOR_", 1}, {"UADVISOR", 0}, {"uadvisor_x", 0}, {"", 0},
               {"My_Situation", 0}, {nullptr, 0}};
  // A null name must not be streamed as a C string, hence the substitute text.
  for (const auto& c : cases)
    EXPECT_EQ(isHistoricalCollection(c.name), c.historical) << (c.name != nullptr ? c.name : "(null)");
}

TEST_F(DefinitionSamples, NoSubnodesTakesAndReleasesTheSubnodeLockOnly) {
  RequestDouble request;
  sampleGroups(request);
  // With an empty list neither the refresh pass nor the row pass reaches a broker, so only the
  // hold itself leaves events.
  EXPECT_EQ(gEvents, Strings({"subnode lock", "subnode release"}));
  EXPECT_TRUE(capture_.messages().empty());
}

TEST_F(DefinitionSamples, ARefusedSubnodeLockGivesNoRows) {
  RequestDouble request;
  BrokerDouble b1("B1");
  setSubnodes(request, {{"B1", &b1}});
  // The sample must return before its first walk. The message carries key 4, the one handed to the
  // subnode lock hold.
  agent_.lockResult = 3;
  sampleBrokers(request);
  EXPECT_TRUE(request.rows.empty());
  EXPECT_EQ(keys(), Strings({"ZBNA061E zbn00agt.004"}));
}

// One table of request kinds and subnode shapes for the broker table.
TEST_F(DefinitionSamples, SelectionAndMessagesPerRequestKind) {
  struct Case {
    const char* name;
    const char* situation;
    const char* foreignType;  // node type of the second subnode's collector
    bool secondHasCollector;
    // An empty set does not narrow the request. The historical case names "none", which matches no
    // subnode, and still expects the row of B1: the list is not used for that kind.
    std::set<std::string> subnodeList;
    Strings rows;
    Strings keys;
  };
  // Key 2 reports a collector of another node type and key 3 a subnode without collector. A
  // historical request silences the first but not the second.
  const Case cases[] = {
      {"historical: a foreign node type is passed over silently", "UADVISOR_BR", "ZBNX", true, {"none"}, {"B1/B1"}, {}},
      {"situation: a foreign node type is logged", "SIT", "ZBNX", true, {}, {"B1/B1"}, {"ZBNA062E zbn00agt.002"}},
      {"on-demand query like a situation", "", "ZBNX", true, {}, {"B1/B1"}, {"ZBNA062E zbn00agt.002"}},
      {"subnode without collector in a historical request", "UADVISOR_BR", "ZBNB", false, {}, {"B1/B1"},
       {"ZBNA062E zbn00agt.003"}},
      {"subnode without collector in a situation", "SIT", "ZBNB", false, {}, {"B1/B1"}, {"ZBNA062E zbn00agt.003"}},
      {"a request naming one of two subnodes", "SIT", "ZBNB", true, {"B2:AG:ZBNB"}, {"B2/B2"}, {}},
      {"UADVISOR without the underscore is a situation", "UADVISOR", "ZBNB", true, {"B2:AG:ZBNB"}, {"B2/B2"}, {}},
      {"lower-case prefix is a situation", "uadvisor_x", "ZBNB", true, {"B2:AG:ZBNB"}, {"B2/B2"}, {}},
  };
  for (const Case& c : cases) {
    gEvents.clear();
    // Destroys the nodes of the preceding case while the agent still points at its old head, so
    // setSubnodes has to run before the next sample.
    subnodes_.clear();
    // The capture keeps the messages of earlier cases; only those from this index on belong to the
    // current one.
    const size_t before = capture_.messages().size();
    RequestDouble request(c.situation);
    request.subnodes = c.subnodeList;
    BrokerDouble b1("B1");
    BrokerDouble b2("B2", c.foreignType);
    setSubnodes(request, {{"B1", &b1}, {"B2", c.secondHasCollector ? &b2 : nullptr}});
    sampleBrokers(request);
    EXPECT_EQ(request.rows, c.rows) << c.name;
    const auto messages = capture_.messages();
    Strings logged;
    for (size_t i = before; i < messages.size(); ++i) logged.push_back(messages[i].id + " " + messages[i].key);
    EXPECT_EQ(logged, c.keys) << c.name;
    // The text names the type found and then the type expected. The subnode without collector has
    // no type to name, so its cases are left out.
    if (!logged.empty() && c.foreignType != std::string("ZBNB")) {
      EXPECT_NE(messages.back().text.find("ZBNX ZBNB"), std::string::npos) << messages.back().text;
    }
  }
}

// The two passes show in the sequence: both refreshes come before the first wait, and each
// broker's wait comes before its lock, so no data lock is held while waiting.
TEST_F(DefinitionSamples, BrokerRowsAreAddedAfterTheLockIsReleasedAndEveryRefreshComesFirst) {
  RequestDouble request("SIT");
  BrokerDouble b1("B1"), b2("B2");
  setSubnodes(request, {{"B1", &b1}, {"B2", &b2}});
  sampleBrokers(request);
  EXPECT_EQ(gEvents, Strings({"subnode lock", "refresh broker B1", "refresh broker B2", "wait broker B1", "lock B1",
                              "release B1", "add B1", "wait broker B2", "lock B2", "release B2", "add B2",
                              "subnode release"}));
}

TEST_F(DefinitionSamples, GroupRowsComeUnderTheLockAfterEveryRefresh) {
  RequestDouble request("SIT");
  BrokerDouble b1("B1"), b2("B2");
  // Different row counts show that each broker is walked to its own end: two adds for B1, one for
  // B2.
  b2.rows = 1;
  setSubnodes(request, {{"B1", &b1}, {"B2", &b2}});
  sampleGroups(request);
  EXPECT_EQ(gEvents, Strings({"subnode lock", "refresh definitions B1", "refresh definitions B2",
                              "wait definitions B1", "lock B1", "add B1 locked", "add B1 locked", "release B1",
                              "wait definitions B2", "lock B2", "add B2 locked", "release B2", "subnode release"}));
  EXPECT_EQ(request.rows, Strings({"B1/B1", "B1/B1", "B2/B2"}));
}

TEST_F(DefinitionSamples, ARefusedDataLockSkipsOneBrokerOnly) {
  RequestDouble request("SIT");
  BrokerDouble b1("B1"), b2("B2");
  // The body under the lock is not run, so the row is not marked as filled and nothing is added
  // for B1; the walk then goes on to B2.
  b1.lockResult = 1;
  setSubnodes(request, {{"B1", &b1}, {"B2", &b2}});
  sampleBrokers(request);
  EXPECT_EQ(request.rows, Strings({"B2/B2"}));
  EXPECT_EQ(keys(), Strings({"ZBNA061E zbn00agt.001"}));
  EXPECT_NE(capture_.messages()[0].text.find("BrokerData"), std::string::npos) << capture_.messages()[0].text;
}

// The filter cases of the flow and node collectors, read into the filters
// of the execution group and the message flow.
TEST(DefinitionFiltersTest, EqualityTermsNarrowAndAnythingElseDropsEveryFilter) {
  struct Term {
    const char* column;
    std::string value;
    // Equality unless a case says otherwise; INTF_EQ + 1 serves as a comparison that is not
    // equality.
    int16_t compare = INTF_EQ;
  };
  struct Case {
    const char* name;
    std::vector<Term> terms;
    std::string group;
    std::string flow;
  };
  // Two scopes of dropping are told apart. A second term or a non-equality on a filter column
  // empties the flow "F" along with the group, while 300 bytes against a limit of 256 empty only
  // the group. Trailing blanks go before the length is measured.
  const Case cases[] = {
      {"one EXEC_GROUP term", {{"EXEC_GROUP", "G1"}}, "G1", ""},
      {"the UTF-8 twin alone", {{"UEXEC_GROP", "G1"}}, "G1", ""},
      {"two EXEC_GROUP terms", {{"EXEC_GROUP", "G1"}, {"EXEC_GROUP", "G2"}}, "", ""},
      {"EXEC_GROUP with UEXEC_GROP", {{"EXEC_GROUP", "G1"}, {"UEXEC_GROP", "G1"}}, "", ""},
      {"a not-equal term drops both", {{"MSG_FLOW", "F"}, {"EXEC_GROUP", "G1", INTF_EQ + 1}}, "", ""},
      {"other columns count for nothing", {{"MSG_FLOW", "F"}, {"DFFN_DESC1", "1", INTF_EQ + 1}}, "", "F"},
      {"trailing blanks", {{"EXEC_GROUP", "G1   "}}, "G1", ""},
      {"blanks only", {{"EXEC_GROUP", "    "}}, "", ""},
      {"a 300-byte value drops that narrowing alone",
       {{"EXEC_GROUP", std::string(300, 'g')}, {"MSG_FLOW", "F"}}, "", "F"},
      {"256 bytes fit", {{"EXEC_GROUP", std::string(256, 'g')}}, std::string(256, 'g'), ""},
  };
  for (const Case& c : cases) {
    RequestDouble request;
    for (const Term& term : c.terms) request.addTerm(term.column, term.value, term.compare);
    // New for each case: read() leaves a text as it was when no term names its column, so a value
    // from the preceding case would survive.
    DefinitionFilters filters;
    // The order of the list gives the indexes: text(0) is the group and text(1) the flow.
    filters.read(&request, {kExecGroupFilter, kMsgFlowFilter});
    EXPECT_EQ(filters.text(0), c.group) << c.name;
    EXPECT_EQ(filters.text(1), c.flow) << c.name;
  }
}

TEST_F(DefinitionSamples, TheFlowFilterReachesTheFiller) {
  RequestDouble request("SIT");
  // The trailing blank has to be gone when the text reaches the filler as "G1".
  request.addTerm("EXEC_GROUP", "G1 ");
  BrokerDouble b1("B1");
  setSubnodes(request, {{"B1", &b1}});
  DefinitionFilters filters;
  filters.read(&request, {kExecGroupFilter});
  sampleDefinitionRows<AgentDouble, BrokerDouble, RequestDouble, zbn_zbntdfmf_data_t>(
      &agent_, &request, ProbeKeys("zbn09agt"), sampleRules(0), DefinitionRefresh::definitions,
      [&](BrokerDouble* broker, zbn_zbntdfmf_data_t* row, brokerDataHandle* cursor) {
        // The filler gets a pointer into filters, which must therefore live until the sample
        // returns.
        return broker->getMsgFlowInfo(row, cursor, filters.text(0));
      });
  EXPECT_EQ(b1.filters, Strings({"G1"}));
  EXPECT_EQ(request.rows.size(), 2u);
}

TEST_F(DefinitionSamples, NodeAttributesNeedThreeFiltersAndNoHistoricalCollection) {
  struct Case {
    const char* name;
    const char* situation;
    // A null value stands for a label of 300 bytes, built when the term is added; it is over the
    // limit, so the filter stays empty.
    std::vector<std::pair<const char*, const char*>> terms;
    size_t rows;
  };
  const Case cases[] = {
      {"three filters", "", {{"EXEC_GROUP", "G"}, {"UMSG_FLOW", "F"}, {"NODE_LABEL", "N"}}, 2},
      {"without the node label", "", {{"EXEC_GROUP", "G"}, {"MSG_FLOW", "F"}}, 0},
      {"historical collection", "UADVISOR_NA", {{"EXEC_GROUP", "G"}, {"MSG_FLOW", "F"}, {"NODE_LABEL", "N"}}, 0},
      {"a 300-byte node label", "", {{"EXEC_GROUP", "G"}, {"MSG_FLOW", "F"}, {"NODE_LABEL", nullptr}}, 0},
  };
  for (const Case& c : cases) {
    // Sampled twice because an unserved request has to be reported each time, not just the first.
    for (int sample = 0; sample < 2; ++sample) {
      gEvents.clear();
      subnodes_.clear();
      const size_t messagesBefore = capture_.messages().size();
      const size_t universalBefore = capture_.universalLog().size();
      RequestDouble request(c.situation);
      for (auto& [column, value] : c.terms) request.addTerm(column, value != nullptr ? value : std::string(300, 'n'));
      BrokerDouble b1("B1");
      setSubnodes(request, {{"B1", &b1}});
      DefinitionFilters filters;
      // Must come before the sample, which only checks that the three texts are not empty. The
      // order group, flow, node is the order in which the texts are passed on.
      filters.read(&request, {kExecGroupFilter, kMsgFlowFilter, kNodeLabelFilter});
      sampleNodeAttributeRows<AgentDouble, BrokerDouble, RequestDouble, zbn_zbntdfna_data_t>(
          &agent_, &request, ProbeKeys("zbn16agt"), isHistoricalCollection(request.SituationName()), filters);
      EXPECT_EQ(request.rows.size(), c.rows) << c.name;
      const auto messages = capture_.messages();
      // An unserved request leaves exactly one message in each log and a product event numbered
      // 143, and it returns before the subnode lock is tried, so gEvents stays empty.
      if (c.rows == 0) {
        ASSERT_EQ(messages.size(), messagesBefore + 1) << c.name;
        EXPECT_EQ(messages.back().id + " " + messages.back().key, "ZBNA143E zbn16agt.000") << c.name;
        EXPECT_NE(messages.back().text.find("ZBNTDFNA 9519"), std::string::npos) << messages.back().text;
        EXPECT_EQ(capture_.universalLog().size(), universalBefore + 1) << c.name;
        ASSERT_FALSE(services_.productEvents().empty()) << c.name;
        EXPECT_EQ(services_.productEvents().back().number, 143) << c.name;
        EXPECT_TRUE(gEvents.empty()) << "no lock is taken: " << c.name;
      } else {
        EXPECT_EQ(messages.size(), messagesBefore) << c.name;
        EXPECT_EQ(b1.filters, Strings({"G", "F", "N"}));
      }
    }
  }
}

TEST_F(DefinitionSamples, HistorySwitchWalksEveryBrokerAndLogsASubnodeWithoutCollector) {
  RequestDouble request("SIT");
  // Has no effect on this walk, which is not given the request; the request is here only because
  // setSubnodes registers the brokers with it.
  request.subnodes = {"none"};
  BrokerDouble b1("B1"), foreign("X", "ZBNX");
  setSubnodes(request, {{"B1", &b1}, {"X", &foreign}, {"N", nullptr}});
  Strings visited;
  // The first key reports a subnode without collector, the second a refused subnode lock. The
  // foreign type ZBNX is passed over without a message.
  forEveryBrokerCollector<BrokerDouble>(&agent_, keys08_.key(5), keys08_.key(6), [&](BrokerDouble* broker) {
    visited.push_back(broker->getCollectorName());
  });
  EXPECT_EQ(visited, Strings({"B1"}));
  EXPECT_EQ(keys(), Strings({"ZBNA062E zbn08agt.005"}));
  // The same list again with the lock refused: the message now carries the last key, 8, and the
  // callback must not run.
  agent_.lockResult = 1;
  forEveryBrokerCollector<BrokerDouble>(&agent_, keys08_.key(7), keys08_.key(8), [&](BrokerDouble*) {
    ADD_FAILURE() << "no walk without the subnode lock";
  });
  EXPECT_EQ(keys().back(), "ZBNA061E zbn08agt.008");
}

TEST_F(DefinitionSamples, AnExceptionInAFillerReleasesEveryLock) {
  RequestDouble request("SIT");
  BrokerDouble b1("B1");
  setSubnodes(request, {{"B1", &b1}});
  // The extra parentheses keep the commas of the template arguments from splitting the macro's
  // arguments.
  EXPECT_THROW((sampleDefinitionRows<AgentDouble, BrokerDouble, RequestDouble, zbn_zbntdfeg_data_t>(
                   &agent_, &request, keys08_, sampleRules(0), DefinitionRefresh::none,
                   [](BrokerDouble*, zbn_zbntdfeg_data_t*, brokerDataHandle*) -> int { throw std::runtime_error("x"); })),
               std::runtime_error);
  EXPECT_FALSE(b1.dataHeld);
  // The subnode lock goes last as the stack unwinds, after the broker's data lock.
  EXPECT_EQ(gEvents.back(), "subnode release");
}

// The publish/subscribe tables: the retained publications refresh every
// selected broker first and wait for each before its lock; the others read
// at once.
TEST_F(DefinitionSamples, RetainedPublicationsRefreshEveryBrokerThenWaitOutsideTheLock) {
  RequestDouble request("SIT");
  // Q1 stands between the two brokers, so passing it over must not end either walk.
  BrokerDouble b1("B1"), other("Q1", "ZBNQ"), b2("B2");
  b2.rows = 1;
  setSubnodes(request, {{"B1", &b1}, {"Q1", &other}, {"B2", &b2}});
  samplePubSub(request, DefinitionRefresh::retainedPublications);
  EXPECT_EQ(gEvents, Strings({"subnode lock", "refresh retained B1", "refresh retained B2", "wait retained B1",
                              "lock B1", "add B1 locked", "add B1 locked", "release B1", "wait retained B2", "lock B2",
                              "add B2 locked", "release B2", "subnode release"}));
  // Both passes meet Q1, but the first runs with quiet rules, so one message is expected and not
  // two.
  EXPECT_EQ(keys(), Strings({"ZBNA062E zbn13agt.002"})) << "the refresh pass logs nothing";
}

TEST_F(DefinitionSamples, NeighboursOfAHistoricalRequestComeFromEveryBrokerWithoutRefresh) {
  RequestDouble request("UADVISOR_ZBNTDSEN");
  // Names B1 alone, yet rows of B2 are expected too, since a historical request takes every
  // broker.
  request.subnodes = {node("B1")};
  BrokerDouble b1("B1"), b2("B2"), other("Q1", "ZBNQ");
  setSubnodes(request, {{"B1", &b1}, {"Q1", &other}, {"X", nullptr}, {"B2", &b2}});
  samplePubSub(request, DefinitionRefresh::none);
  EXPECT_EQ(request.rows, Strings({"B1/B1", "B1/B1", "B2/B2", "B2/B2"}));
  EXPECT_EQ(keys(), Strings({"ZBNA062E zbn11agt.003"}));
  for (const std::string& event : gEvents) EXPECT_EQ(event.find("refresh"), std::string::npos) << event;
}

}  // namespace
}  // namespace zbn
