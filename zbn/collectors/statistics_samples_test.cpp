// The statistics samples against doubles of the agent, the broker collectors
// and the framework request: the "STAT_UID" term, the history switch and
// cycle, and rows in name order (stable, case-folded, per broker), with the
// fall-backs of refused allocations; and the sorting decision on a request
// the framework made.
#include "statistics_samples.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "agf/framework_internal.h"
#include "agf/requests.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/collector_double.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/testing/request_double.h"
#include "zbn_zbntstbr_data.h"
#include "zbn_zbntstfn.h"

// Nothrow allocations refused on request: with the countdown at k + 1, k of
// them succeed and the next one yields null, recorded for its thread as the
// agent's new handler records a refused allocation.
namespace {
// Zero means no refusal is armed; a positive value counts down to the call that is refused. It is
// atomic because the replaced operator below serves the whole program, whatever thread allocates.
std::atomic<int> nothrowCountdown{0};
// With 3 successes the counter starts at 4: three calls take it to 1, the fourth finds 1 and is
// refused, and the counter rests at 0, so later allocations succeed again.
void failNothrowAllocationAfter(int successes) { nothrowCountdown = successes + 1; }
}  // namespace

// Replaces the global nothrow allocation, so it reaches both NothrowAllocator and the `new
// (std::nothrow) Holder` in SortedRows::add without a hook in either. Other nothrow allocations in
// the program count too, so the countdown should be armed right before the code under test.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // The load keeps an unarmed counter at 0 instead of letting each allocation drive it further
  // down. fetch_sub returns the value before the decrement, so 1 marks the call to refuse.
  if (nothrowCountdown.load() > 0 && nothrowCountdown.fetch_sub(1) == 1) {
    // This uses the ordinary throwing new, so it does not come back into this operator.
    // dropSortAllocationFailure acts only when the handler holds an exception of the new type, so
    // without this record the refusal would go unlogged.
    zbn::ZBN_Exception_Handler::getHandler()->createException(new zbn::ZBN_New_Exception);
    return nullptr;
  }
  // Forwarding to the ordinary operator keeps the storage fit for the plain operator delete that
  // NothrowAllocator::deallocate calls. The catch is needed because this function is noexcept: an
  // escaping bad_alloc would end the program instead of giving null.
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace zbn {
namespace {

// One log for brokers and requests together, so that a test can compare the order of events across
// objects, such as a row handed on after a lock's release.
std::vector<std::string> gEvents;

// Stands in for the agent in the subnode walks. The lock is a plain counter that must be back at 0
// after each test; the list is borrowed from the fixture, which owns the subnodes.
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

// A broker collector that logs each call under its name and serves node rows from `nodes`.
// dataHeld follows the data lock, so that the cycle call and the request's AddData can mark what
// happened under it.
class BrokerDouble : public testing::CollectorDouble {
 public:
  using CollectorDouble::CollectorDouble;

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
    // The suffix makes a wrong order visible: a cycle handed on under the data lock would log
    // "cycle B1 900 locked" and no longer match the expected event.
    gEvents.push_back("cycle " + name_ + " " + std::to_string(seconds) + (dataHeld ? " locked" : ""));
  }
  int getBrokerStats(zbn_zbntstbr_data_t* row, int history, char* userId) {
    gEvents.push_back("broker " + name_ + " " + std::to_string(history) + " [" + userId + "]");
    ZBN_SetCharColumn(row->broker, name_.c_str(), 256);
    // A nonzero result is what makes sampleBrokerStatisticsRow hand the row on.
    return 1;
  }
  // Follows the filler's contract: 1 for each row, 0 at the end. The walk's state lives in the
  // caller's handle, not in the broker, so each sample with fresh handles starts at the first
  // node. The name and history arguments are ignored.
  int getFlowNodeStats(zbn_zbntstfn_data_t* row, brokerDataHandle* iterators, brokerDataHandle*, int, char*, char*,
                       char*, char*) {
    // The pointer field holds an index, not an address: null is node 0, and after node 0 it holds
    // 1. With six nodes the calls give 1 six times, and the seventh finds 6, resets the field and
    // gives 0.
    auto position = reinterpret_cast<size_t>(iterators->outer);
    if (position == nodes.size()) {
      iterators->outer = nullptr;
      return 0;
    }
    iterators->outer = reinterpret_cast<void*>(position + 1);
    // The sampling loop reuses one row for all calls, so each name column is written again every
    // time; a column left out would keep the previous node's name.
    ZBN_SetCharColumn(row->broker, name_.c_str(), 256);
    ZBN_SetUTF8CharColumn(row->uexec_grop, nodes[position][0].c_str(), 256);
    ZBN_SetUTF8CharColumn(row->umsg_flow, nodes[position][1].c_str(), 256);
    ZBN_SetUTF8CharColumn(row->usub_flow, nodes[position][2].c_str(), 256);
    ZBN_SetUTF8CharColumn(row->unode_labl, nodes[position][3].c_str(), 256);
    // The arrival number travels in a column that is not a sort key, so rows with equal keys can
    // still be told apart in the output.
    row->node_type = static_cast<int32_t>(position);
    return 1;
  }

  NodeNames nodes;
  bool dataHeld = false;
};

std::string trimmed(const char* column, size_t width) {
  std::string s(column, width);
  // For an all-blank column find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
  // the empty string.
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// "broker/group/flow/sub-flow/node#arrival".
std::string nodeRowText(const zbn_zbntstfn_data_t& row) {
  // A blank sub-flow shows as two slashes in a row, as in "B1/G2/F//n#0". Eight bytes of the
  // broker column are enough for the two-letter names used here.
  return trimmed(row.broker, 8) + "/" + trimmed(row.uexec_grop, 256) + "/" + trimmed(row.umsg_flow, 256) + "/" +
         trimmed(row.usub_flow, 256) + "/" + trimmed(row.unode_labl, 256) + "#" + std::to_string(row.node_type);
}

// Records what the samplers hand on. The AddData overloads are chosen by row type: node rows are
// kept as text and logged as events, while broker rows leave just their STAT_UID.
class RequestDouble : public testing::RequestDouble {
 public:
  using testing::RequestDouble::RequestDouble;
  int AddData(zbn_zbntstfn_data_t* row, int) {
    // Thrown before anything is recorded, so a refused row leaves no trace in rows or gEvents.
    if (refuseRows) throw std::runtime_error("row refused");
    rows.push_back(nodeRowText(*row));
    // The column has no terminating zero, so its length must be given.
    statUids.emplace_back(row->stat_uid, sizeof row->stat_uid);
    gEvents.push_back(std::string("add") + (anyHeld() ? " locked" : ""));
    return 0;
  }
  int AddData(zbn_zbntstbr_data_t* row, int) {
    statUids.emplace_back(row->stat_uid, sizeof row->stat_uid);
    return 0;
  }

  std::vector<std::string> statUids;
  // Needed only for the " locked" mark on add events. If left empty, rows handed on under a data
  // lock would look unlocked; setBrokers fills it.
  std::vector<BrokerDouble*> brokers;
  bool refuseRows = false;  // AddData throws

 private:
  bool anyHeld() const {
    for (BrokerDouble* b : brokers)
      if (b->dataHeld) return true;
    return false;
  }
};

using NodeHolder = SortedStatisticsRow<zbn_zbntstfn_data_t, 32749, &zbn_zbntstfn_data_t::uexec_grop,
                                       &zbn_zbntstfn_data_t::umsg_flow, &zbn_zbntstfn_data_t::usub_flow,
                                       &zbn_zbntstfn_data_t::unode_labl>;

const SortTags kTags{"zbn_zbntstfn_agent__RWSortedVector", "zbn_zbntstfn_agent__Sample_zbn_zbntstfn_data_t"};

// Six node rows of one broker in arrival order (#0 to #5) and the order in which they sort.
const NodeNames kMixedNodes = {{"G2", "F", "", "n"}, {"alpha", "F", "", "n"}, {"G1", "F", "S", "z"},
                               {"ALPHA", "F", "", "n"}, {"G1", "F", "", "z"}, {"G1", "F", "S", "a"}};
// Worked through the keys: alpha and ALPHA are equal when folded and stay in arrival order (#1,
// #3); within G1 the blank sub-flow comes first (#4), then under S node a (#5) before z (#2); G2
// (#0) is last.
const std::vector<std::string> kMixedNodesSorted = {"B1/alpha/F//n#1", "B1/ALPHA/F//n#3", "B1/G1/F//z#4",
                                                    "B1/G1/F/S/a#5",   "B1/G1/F/S/z#2",   "B1/G2/F//n#0"};
const std::vector<std::string> kMixedNodesArrived = {"B1/G2/F//n#0", "B1/alpha/F//n#1", "B1/G1/F/S/z#2",
                                                     "B1/ALPHA/F//n#3", "B1/G1/F//z#4", "B1/G1/F/S/a#5"};

// A scrambled value, as the framework hands a user identifier to the agent.
std::string scrambled(const std::string& plain) {
  // The scrambling works in place, so it is done on a copy. It is the counterpart of the
  // EGG1_UnScramble call in StatisticsUserId::read, with the same last argument.
  std::string value = plain;
  EGG1_Scramble(value.data(), static_cast<int>(value.size()), 1);
  return value;
}

class StatisticsSamples : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is a global and outlives each fixture, so events of an earlier test would otherwise
    // stay in it.
    gEvents.clear();
    services_.nodeSet = 1;
    services_.install();
  }
  // Checks the balance of the subnode lock for every test of this fixture, including those that
  // never mention it.
  void TearDown() override { EXPECT_EQ(agent_.held, 0); }
  // The agent's subnodes, one per broker in order; their node names.
  std::vector<std::string> linkBrokers(const std::vector<BrokerDouble*>& brokers) {
    std::vector<std::string> names;
    ZBN_Subnode* previous = nullptr;
    for (BrokerDouble* broker : brokers) {
      // subnodes_ owns the nodes while the list links them by raw pointer. Holding them through
      // unique_ptr keeps their addresses fixed when the vector grows.
      subnodes_.push_back(std::make_unique<ZBN_Subnode>(broker->getCollectorName(), "AG", broker));
      // The first node becomes the agent's list head and each later one is hung on its
      // predecessor, so the walk meets the brokers in the order given.
      if (previous == nullptr) agent_.list = subnodes_.back().get();
      else previous->setNextSubnode(subnodes_.back().get());
      previous = subnodes_.back().get();
      names.emplace_back(previous->getNodeChars());
    }
    return names;
  }
  void setBrokers(RequestDouble& request, std::vector<BrokerDouble*> brokers) {
    linkBrokers(brokers);
    request.brokers = brokers;
  }
  // Runs one walking sample the way a collector does. `sorting` comes from the caller, not from
  // the request's kind, so that tests can ask for either output with the same request.
  template <class Request>
  void sampleNodes(Request& request, bool sorting, StatisticsUserId& userId) {
    const StatisticsRequestKind kind = readStatisticsRequestKind(&request);
    sampleStatisticsRows<AgentDouble, BrokerDouble, NodeHolder, Request, zbn_zbntstfn_data_t>(
        &agent_, &request, keys_, kind, userId, sorting, kTags,
        [&](BrokerDouble* broker, zbn_zbntstfn_data_t* row, brokerDataHandle* iterators, brokerDataHandle* position) {
          // The three null pointers stand where name narrowings could go; the double does not look
          // at them.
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
    // An unrelated term comes first, so each case also shows that the reader passes over other
    // columns.
    request.addTerm("EXEC_GROUP", "G1");
    for (const auto& [value, op] : c.values) request.addTerm("STAT_UID", value, op);
    StatisticsUserId userId;
    userId.read(&request, nullptr);
    EXPECT_EQ(std::string(userId.id()), c.id) << c.name;
    // An empty `raw` means the case sets no expectation for the whole 20 bytes, because a
    // scrambled value is not spelled out here; the check below compares it with the term instead.
    if (!c.raw.empty()) {
      EXPECT_EQ(std::string(userId.raw(), 20), c.raw) << c.name;
    }
    if (!c.values.empty()) {
      const std::string& value = c.values.back().first;
      // Only the bytes the term supplied are compared: 5 for "alice", and 20 for the 26-letter
      // value, whose last 6 are cut.
      EXPECT_EQ(std::string(userId.raw(), std::min<size_t>(20, value.size())), value.substr(0, 20))
          << c.name << ": the raw value is echoed as written";
    }
  }
  // A longer then a shorter term: the longer one's tail stays behind.
  RequestDouble request;
  request.addTerm("STAT_UID", "ABCDEFGH");
  request.addTerm("STAT_UID", "xyz");
  StatisticsUserId userId;
  userId.read(&request, nullptr);
  EXPECT_EQ(std::string(userId.raw(), 20), "xyzDEFGH" + std::string(12, ' '));
  // The length is that of the last term, so although 8 bytes of raw are filled, just the first 3
  // are unscrambled into the identifier.
  EXPECT_EQ(userId.length(), 3);
}

TEST_F(StatisticsSamples, HistoryOnAtCreationAndTheCycleAtEverySampleBeforeTheDataLock) {
  BrokerDouble b1("B1"), b2("B2");
  RequestDouble request("UADVISOR_ST", 900);
  setBrokers(request, {&b1, &b2});
  // Read once and used for both the switch and the sample, as a collector keeps the kind from its
  // creation.
  const StatisticsRequestKind kind = readStatisticsRequestKind(&request);
  switchStatisticsHistoryOn<BrokerDouble>(&agent_, keys_, kind);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"history on B1", "history on B2"}));
  gEvents.clear();
  StatisticsUserId userId;
  userId.read(&request, nullptr);
  sampleBrokerStatisticsRow<AgentDouble, BrokerDouble, RequestDouble, zbn_zbntstbr_data_t>(&agent_, &request, keys_,
                                                                                            kind, userId);
  // For each broker the cycle comes before the lock, and B1 is finished before B2 starts. The 1 is
  // the history flag passed to the filler, and the empty brackets show that a request without a
  // STAT_UID term reads with an empty identifier.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"cycle B1 900", "lock B1", "broker B1 1 []", "release B1",
                                               "cycle B2 900", "lock B2", "broker B2 1 []", "release B2"}));
  ASSERT_EQ(request.statUids.size(), 2u);
  EXPECT_EQ(request.statUids[0], std::string(20, ' '));

  gEvents.clear();
  // Without a situation the kind has history 0, so the switch returns before it takes the subnode
  // lock or visits a broker.
  RequestDouble onDemand;
  switchStatisticsHistoryOn<BrokerDouble>(&agent_, keys_, readStatisticsRequestKind(&onDemand));
  EXPECT_TRUE(gEvents.empty()) << "no history for other requests";
}

TEST_F(StatisticsSamples, SortedRowsAreStableCaseFoldedAndPerBroker) {
  BrokerDouble b1("B1"), b2("B2");
  b1.nodes = kMixedNodes;
  // A0 would sort ahead of alpha if the brokers' rows were sorted together; its place at the end
  // of the expected rows shows that each broker is sorted by itself.
  b2.nodes = {{"A0", "F", "", "n"}};
  RequestDouble request;
  setBrokers(request, {&b1, &b2});
  StatisticsUserId userId;
  userId.read(&request, nullptr);

  sampleNodes(request, true, userId);
  std::vector<std::string> expected = kMixedNodesSorted;
  expected.push_back("B2/A0/F//n#0");
  EXPECT_EQ(request.rows, expected) << "equal keys in arrival order, a blank sub-flow first, brokers in subnode order";
  for (const std::string& event : gEvents) {
    if (event.rfind("add", 0) == 0) {
      EXPECT_EQ(event, "add") << "sorted rows go on after the lock is released";
    }
  }

  request.rows.clear();
  gEvents.clear();
  sampleNodes(request, false, userId);
  EXPECT_EQ(request.rows.front(), "B1/G2/F//n#0") << "unsorted: the filler's order";
  // Event 0 is "lock B1", as this request is not historical and logs no cycle. Event 1 is then the
  // first row, handed on while the filler still holds the lock.
  EXPECT_EQ(gEvents[1], "add locked");
}

// Many rows with few keys: equal keys keep their arrival order however the
// rows are distributed (an unstable sort of this many rows mixes them).
TEST_F(StatisticsSamples, ManyRowsWithEqualKeysKeepTheirArrivalOrder) {
  const char* const groups[] = {"a", "B", "b", "A", "c"};
  BrokerDouble b1("B1");
  // The 7i term steps through all five groups (a, b, c, B, A for i = 0 to 4), and i / 11 shifts
  // the pattern by one every 11 rows: row 11 gets index 78 % 5 = 3 instead of 2. Upper and lower
  // case of a letter so mix irregularly.
  for (int i = 0; i < 300; ++i) b1.nodes.push_back({groups[(i * 7 + i / 11) % 5], "F", "", "n"});
  RequestDouble request;
  setBrokers(request, {&b1});
  StatisticsUserId userId;
  userId.read(&request, nullptr);
  sampleNodes(request, true, userId);

  std::vector<std::string> expected;
  // Builds the expected order without a sort: one pass over the arrivals per folded letter, so
  // rows of equal key come out in arrival order by construction.
  for (const char* folded : {"a", "b", "c"}) {
    for (int i = 0; i < 300; ++i) {
      const std::string& group = b1.nodes[i][0];
      if (std::tolower(static_cast<unsigned char>(group[0])) == folded[0])
        expected.push_back("B1/" + group + "/F//n#" + std::to_string(i));
    }
  }
  EXPECT_EQ(request.rows, expected);
}

// A refused allocation loses no row: without room for holders the broker's
// rows go on in the filler's order; a row whose holder is refused goes on at
// once, ahead of the sorted ones. Each refusal is handled under its tag.
TEST_F(StatisticsSamples, RefusedAllocationsOfTheSortedOutputLoseNoRow) {
  // The nothrow allocations of broker B1's sorted output, in order: the room
  // for holders, then one holder per row.
  struct Case {
    const char* name;
    // The first success is the room for holders, so n successes refuse the holder of row #(n - 1).
    // With 3, the room and the holders of #0 and #1 are granted and #2 is refused; #2 then goes
    // out at once, ahead of the sorted #1, #3, #4, #5, #0.
    int successes;
    std::vector<std::string> rows;
    const char* tag;
  } cases[] = {
      {"no room for holders", 0, kMixedNodesArrived, kTags.vector},
      {"the first row's holder", 1,
       {"B1/G2/F//n#0", "B1/alpha/F//n#1", "B1/ALPHA/F//n#3", "B1/G1/F//z#4", "B1/G1/F/S/a#5", "B1/G1/F/S/z#2"},
       kTags.holder},
      {"a middle row's holder", 3,
       {"B1/G1/F/S/z#2", "B1/alpha/F//n#1", "B1/ALPHA/F//n#3", "B1/G1/F//z#4", "B1/G1/F/S/a#5", "B1/G2/F//n#0"},
       kTags.holder},
      {"the last row's holder", 6,
       {"B1/G1/F/S/a#5", "B1/alpha/F//n#1", "B1/ALPHA/F//n#3", "B1/G1/F//z#4", "B1/G1/F/S/z#2", "B1/G2/F//n#0"},
       kTags.holder},
  };
  ZBN_Exception_Handler* const previousHandler = pExcHndlr;
  // dropSortAllocationFailure works through this global and does nothing when it is null, so it
  // must point at the same handler in which the replaced operator new records its refusals.
  pExcHndlr = ZBN_Exception_Handler::getHandler();
  BrokerDouble b1("B1"), b2("B2");
  b1.nodes = kMixedNodes;
  b2.nodes = {{"b", "F", "", "n"}, {"A", "F", "", "n"}};
  RequestDouble request;
  setBrokers(request, {&b1, &b2});
  StatisticsUserId userId;
  userId.read(&request, nullptr);
  for (const Case& c : cases) {
    request.rows.clear();
    // The capture keeps the messages of earlier cases, so the count before the sample is needed to
    // show that this case added exactly one.
    const size_t logged = capture_.messages().size();
    // Armed after the request and its expectations are set up, so that only allocations from the
    // sample onward are counted. The refusal falls on B1 and leaves the counter at 0, which is why
    // B2 gets its holders.
    failNothrowAllocationAfter(c.successes);
    sampleNodes(request, true, userId);
    nothrowCountdown = 0;
    std::vector<std::string> expected = c.rows;
    expected.insert(expected.end(), {"B2/A/F//n#1", "B2/b/F//n#0"});
    EXPECT_EQ(request.rows, expected) << c.name << ": broker B2 is sorted whatever befell B1";
    const std::vector<testing::LoggedMessage> messages = capture_.messages();
    ASSERT_EQ(messages.size(), logged + 1) << c.name;
    EXPECT_EQ(messages.back().key, "zbnaexcp.001") << c.name;
    EXPECT_NE(messages.back().text.find(c.tag), std::string::npos) << c.name << ": " << messages.back().text;
    EXPECT_TRUE(pExcHndlr->isOK()) << c.name << ": the refusal is handled and removed";
  }
  pExcHndlr = previousHandler;
}

// An exception out of the framework's AddData leaves neither the broker's
// data lock nor the subnode lock held (the fixture checks the latter), and
// the held rows are let go.
TEST_F(StatisticsSamples, AnExceptionOfTheRowHandOverLeavesNoLockHeld) {
  // The two passes throw at different points. Unsorted, the first row is refused inside the data
  // lock, which the unwinding must release; sorted, the throw comes from flush, after the lock's
  // release, with copies still held by the local SortedRows.
  for (const bool sorting : {false, true}) {
    BrokerDouble b1("B1");
    b1.nodes = kMixedNodes;
    RequestDouble request;
    setBrokers(request, {&b1});
    request.refuseRows = true;
    StatisticsUserId userId;
    userId.read(&request, nullptr);
    EXPECT_THROW(sampleNodes(request, sorting, userId), std::runtime_error) << "sorting " << sorting;
    EXPECT_FALSE(b1.dataHeld) << "sorting " << sorting;
    EXPECT_EQ(agent_.held, 0) << "sorting " << sorting;
  }
}

// The rows need no destination here: the test reads them from the `kept` buffer that sampleRequest
// fills.
class DiscardingConsumer : public agf::RowConsumer {
 public:
  int deliver(const char*, size_t, size_t) override { return 0; }
};

// A request on ZBNTSTFN built as the framework builds it; its sample runs the
// given body, and the rows reach the table's own AddData.
class NodeTableRequest : public zbn_zbntstfn_base {
 public:
  // The body receives the request as an argument because the lambda is written before the request
  // exists and could not capture it fully built.
  NodeTableRequest(RequestDetail* detail, std::function<void(NodeTableRequest*)> sample)
      : zbn_zbntstfn_base(detail, nullptr, nullptr), sample_(std::move(sample)) {}
  void TakeSample() override { sample_(this); }

 private:
  std::function<void(NodeTableRequest*)> sample_;
};

// The collectors sort for requests of sample type 3 and for historical
// collection, as the framework reports them; other requests get the filler's order.
TEST_F(StatisticsSamples, SampleTypeThreeAndHistoricalCollectionSortOthersDoNot) {
  // The last three cases separate the two reasons to sort: a historical situation sorts even with
  // sample type 0, sample type 3 sorts under an ordinary situation, and an ordinary situation
  // alone does not sort.
  struct Case {
    int sampleType;
    const char* situation;
    bool sorted;
  } cases[] = {
      {0, nullptr, false}, {1, nullptr, false}, {2, nullptr, false}, {3, nullptr, true},
      {4, nullptr, false}, {0, "UADVISOR_ZBNTSTFN", true}, {3, "NODE_BUSY", true}, {0, "NODE_BUSY", false},
  };
  BrokerDouble b1("B1");
  b1.nodes = kMixedNodes;
  const std::vector<std::string> nodeNames = linkBrokers({&b1});
  for (const Case& c : cases) {
    const std::string name = "sample type " + std::to_string(c.sampleType) + ", situation " +
                             (c.situation != nullptr ? c.situation : "none");
    RequestDetail detail;
    detail.application = "ZBN";
    detail.table = "ZBNTSTFN";
    detail.sampleType = c.sampleType;
    // The request names the nodes of the linked subnodes, so that the walk selects B1 for it.
    detail.nodes = nodeNames;
    if (c.situation != nullptr) {
      detail.situation = c.situation;
      detail.hasSituation = true;
      detail.interval = 900;
    }
    detail.consumer = std::make_shared<DiscardingConsumer>();
    NodeTableRequest request(&detail, [this](NodeTableRequest* self) {
      StatisticsUserId userId;
      userId.read(self, nullptr);
      sampleNodes(*self, sortsStatisticsRows(self, readStatisticsRequestKind(self)), userId);
    });
    std::string error;
    std::string kept;
    ASSERT_TRUE(agf::sampleRequest(&request, error, &kept)) << name << ": " << error;
    // The buffer is cut into rows by the struct's size below, which holds only if the framework's
    // row size is the same.
    ASSERT_EQ(request.RowSize(), sizeof(zbn_zbntstfn_data_t));
    std::vector<std::string> rows;
    for (size_t at = 0; at + sizeof(zbn_zbntstfn_data_t) <= kept.size(); at += sizeof(zbn_zbntstfn_data_t)) {
      zbn_zbntstfn_data_t row;
      // Copied out rather than cast in place, because the bytes of a string need not be aligned
      // for the row type.
      std::memcpy(&row, kept.data() + at, sizeof row);
      rows.push_back(nodeRowText(row));
    }
    EXPECT_EQ(rows, c.sorted ? kMixedNodesSorted : kMixedNodesArrived) << name;
  }
}

}  // namespace
}  // namespace zbn
