// The accounting and publish/subscribe statistics samples against doubles of
// the agent, the broker collectors and the framework request: the narrowings
// read from the terms, the effective query type, the sample-handle fall-back,
// the balanced history registration and the messages.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "accounting_samples.h"
#include "pubsub_samples.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/collector_double.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/testing/request_double.h"
#include "zbn_zbntasmf_data.h"
#include "zbn_zbntpsst_data.h"

namespace zbn {
namespace {

// Log shared by the broker doubles, in call order: history flags, registrations and withdrawals
// append one line each. Being global, it shows the order across several brokers, and it outlives a
// test, so the fixture clears it in SetUp.
std::vector<std::string> gEvents;

// Stands in for the agent in the walks, which are templates and need just these three methods. It
// counts holds of the subnode lock instead of locking.
class AgentDouble {
 public:
  int lockResult = 0;
  // Holds not yet given back. A refused lock is not counted, because a caller that was refused
  // must not release; one release too many would leave this negative and fail TearDown just as a
  // missing one would.
  int held = 0;
  ZBN_Subnode* list = nullptr;
  int getSubnodeLock() {
    if (lockResult == 0) ++held;
    return lockResult;
  }
  void releaseSubnodeLock() { --held; }
  ZBN_Subnode* getSubnodeList() const { return list; }
};

// One call of a filler, as the collector asked it.
struct FillerCall {
  // The effective query type, which can differ from the one shown in the row: a request for query
  // type 2 outside historical collection arrives here as 0.
  int queryType;
  unsigned long handle;
  std::string names;
};

// A broker collector with one family of samples: `handles` newest first.
class BrokerDouble : public testing::CollectorDouble {
 public:
  using CollectorDouble::CollectorDouble;


  // The two accounting locks share one helper: the collection lock counts as exclusive and the
  // access lock as shared, so the event log can tell which one was held.
  int getAccountingDataCollectionLock() { return lock(true); }
  void releaseAccountingDataCollectionLock() { release(true); }
  int getAccountingDataAccessLock() { return lock(false); }
  void releaseAccountingDataAccessLock() { release(false); }
  // Notes whether the exclusive lock was held at the time. The flag is stored either way, which
  // lets a test see that a refused collection lock does not stop it being set.
  void setAccountingHistoryFlag(int on) {
    gEvents.push_back("flag " + name_ + (exclusive ? " exclusive" : ""));
    historyFlag = on;
  }
  void setAccountingHistoryRecording(int on, int seconds) { record(on, seconds); }
  int getAccountingData(void* row, int, accountingDataHandle* cursor, int recordType, int queryType, int onDemand,
                        char* group, char* flow, char* node, char* terminal, int thread, unsigned long handle) {
    // A walk starts with the cursor at zero, so this notes one entry per walk and not one per row.
    // Two entries for a broker in a single sample therefore mean that it was asked again, as in
    // the sample-handle fall-back.
    if (cursor->egroupIterator == 0)
      calls.push_back({queryType, handle,
                       std::to_string(recordType) + "/" + std::to_string(onDemand) + "/" + group + "/" + flow + "/" +
                           node + "/" + terminal + "/" + std::to_string(thread)});
    return walk(static_cast<zbn_zbntasmf_data_t*>(row)->samph, &cursor->egroupIterator, handle);
  }

  int getPubSubStatDataCollectionLock() { return lock(true); }
  void releasePubSubStatDataCollectionLock() { release(true); }
  int getPubSubStatDataAccessLock() { return lock(false); }
  void releasePubSubStatDataAccessLock() { release(false); }
  // Forwards to the accounting setter, so both families log the same "flag" wording and the
  // history tests can compare against equal event strings.
  void setPubSubStatHistoryFlag(int on) { setAccountingHistoryFlag(on); }
  void setPubSubStatHistoryRecording(int on, int seconds) { record(on, seconds); }
  int getPubSubStatData(void* row, int, pubsubstatDataHandle* cursor, int queryType, int onDemand, char* group,
                        char* mcGroup, char* topic) {
    // Publish/subscribe has no sample handle; 0 is recorded for it, and the 0 passed to walk()
    // lets each handle through.
    if (cursor->egroupIterator == 0)
      calls.push_back({queryType, 0, std::to_string(onDemand) + "/" + group + "/" + mcGroup + "/" + topic});
    // Takes the sample number that walk() writes, since this double fills nothing into the row.
    // The number of rows still follows from the handles.
    int32_t unused = 0;
    (void)row;
    return walk(unused, &cursor->egroupIterator, 0);
  }

  std::vector<int> handles{12, 11};
  std::vector<FillerCall> calls;
  // A non-zero value refuses both lock kinds of both families with that result, and leaves the
  // held flags unset.
  int lockResult = 0;
  int historyFlag = 0;
  // Registrations minus withdrawals. Zero at the end of a test means that the history recording
  // was balanced.
  int readers = 0;
  bool exclusive = false;
  bool shared = false;

 private:
  int lock(bool asExclusive) {
    if (lockResult != 0) return lockResult;
    (asExclusive ? exclusive : shared) = true;
    return 0;
  }
  void release(bool asExclusive) { (asExclusive ? exclusive : shared) = false; }
  // Adds " locked" if either lock of this broker is held. The expected event lists have no such
  // suffix, so registering or withdrawing under a broker lock fails them.
  void record(int on, int seconds) {
    gEvents.push_back(std::string(on != 0 ? "register " : "withdraw ") + name_ + " " + std::to_string(seconds) +
                      (shared || exclusive ? " locked" : ""));
    readers += on != 0 ? 1 : -1;
  }
  // Rows of the handles that pass, then the end with the cursor zero again.
  int walk(int32_t& samph, int32_t* position, unsigned long handle) {
    // The position moves past a handle before the filter is tried, so a rejected handle is not
    // seen again. With handles 12 and 11 and a request for 99, both are skipped within one call,
    // which then returns 0.
    while (*position < static_cast<int32_t>(handles.size())) {
      const int sample = handles[static_cast<size_t>((*position)++)];
      if (handle != 0 && static_cast<unsigned long>(sample) != handle) continue;
      samph = sample;
      return 1;
    }
    *position = 0;
    return 0;
  }
};

// The request with the rows it was handed: origin node and a figure of the row.
class RequestDouble : public testing::RequestDouble {
 public:
  explicit RequestDouble(const char* situation = "Situation", long interval = 60)
      : testing::RequestDouble(situation, interval) {}
  template <class Row>
  int AddData(Row* row, int) {
    // Takes exactly eight bytes, so the field needs no terminator there, and keeps what precedes
    // the first colon: "A:AG:ZBNB" becomes "A".
    std::string origin(row->originnode, 8);
    rows.push_back(origin.substr(0, origin.find(':')) + "/" + std::to_string(rowValue(row)));
    return 0;
  }
  // Packs two fields into one figure: sample 12 with query type 2 gives 122. This reads back
  // unambiguously as long as the query type has a single digit.
  static int rowValue(zbn_zbntasmf_data_t* row) { return row->samph * 10 + row->qtype; }
  static int rowValue(zbn_zbntpsst_data_t* row) { return row->querytype; }
};

using Strings = std::vector<std::string>;

// ---------------------------------------------------------------- narrowings

struct AccountingCase {
  const char* name;
  AccountingTable table;
  const char* situation;
  // A plain function pointer is enough because the lambdas of this table capture nothing; the long
  // names they use are at namespace scope.
  void (*terms)(RequestDouble&);
  int recordType;
  int queryType;
  unsigned sampleHandle;
  // -1 stands for no narrowing by thread, which is also what a dropped thread term must give.
  int thread;
  std::string names;  // group/flow/node/terminal
};

// Lengths chosen around the column limits: 32 just fills the plain name column, 40 fits only the
// 256-wide twin column, and 300 exceeds both. They have to stay above the case table, which reads
// k40 while it is being initialised, and initialisation within a source file follows the order of
// definition.
const std::string k32(32, 'g');
const std::string k40(40, 'h');
const std::string k300(300, 'x');

const AccountingCase kAccountingCases[] = {
    {"no terms", kAccountingFlows, "S", [](RequestDouble&) {}, 0, 0, 0, -1, "///"},
    {"record type", kAccountingFlows, "S", [](RequestDouble& r) { r.addIntegerTerm("RTYPE", 1); }, 1, 0, 0, -1, "///"},
    {"record type twice", kAccountingFlows, "S",
     [](RequestDouble& r) {
       // Two terms on one column cancel the narrowing; neither the first nor the last value wins.
       r.addIntegerTerm("RTYPE", 1);
       r.addIntegerTerm("RTYPE", 2);
     },
     0, 0, 0, -1, "///"},
    {"record type not equal", kAccountingFlows, "S", [](RequestDouble& r) { r.addIntegerTerm("RTYPE", 1, 2); }, 0, 0, 0, -1,
     "///"},
    {"record type with a function", kAccountingFlows, "S", [](RequestDouble& r) { r.addIntegerTerm("RTYPE", 1, 1, 7); }, 0,
     0, 0, -1, "///"},
    {"record type of two bytes", kAccountingFlows, "S",
     [](RequestDouble& r) { r.addIntegerTerm("RTYPE", 1, INTF_EQ, 0, 2); }, 0, 0, 0, -1, "///"},
    {"query type 5", kAccountingFlows, "S", [](RequestDouble& r) { r.addIntegerTerm("QTYPE", 5); }, 0, 5, 0, -1, "///"},
    {"query type twice", kAccountingFlows, "S",
     [](RequestDouble& r) {
       // Repeating the same value counts as two terms as well, so the result is 0 and not 1.
       r.addIntegerTerm("QTYPE", 1);
       r.addIntegerTerm("QTYPE", 1);
     },
     0, 0, 0, -1, "///"},
    {"sample handle equal", kAccountingFlows, "S", [](RequestDouble& r) { r.addIntegerTerm("SAMPH", 77); }, 0, 0, 77, -1,
     "///"},
    {"sample handle operator 3 with a function", kAccountingFlows, "S",
     [](RequestDouble& r) { r.addIntegerTerm("SAMPH", 78, 3, 9); }, 0, 0, 78, -1, "///"},
    {"sample handle operator 2", kAccountingFlows, "S", [](RequestDouble& r) { r.addIntegerTerm("SAMPH", 79, 2); }, 0, 0, 0,
     -1, "///"},
    {"group and flow", kAccountingFlows, "S",
     [](RequestDouble& r) {
       // Trailing blanks are expected to be cut, and the flow comes from the twin column to show
       // that either column feeds the same name.
       r.addTerm("EXEC_GROUP", "EG1  ");
       r.addTerm("UMSG_FLOW", "F1");
     },
     0, 0, 0, -1, "EG1/F1//"},
    {"plain and twin group count together", kAccountingNodes, "S",
     [](RequestDouble& r) {
       // The plain and the twin column define one name, so this is a double term for the group. It
       // costs the request its node narrowing too, although N1 was given once.
       r.addTerm("EXEC_GROUP", "EG1");
       r.addTerm("UEXEC_GROP", "EG1");
       r.addTerm("NODE_LABEL", "N1");
     },
     0, 0, 0, -1, "///"},
    {"a group filling the plain column does not narrow", kAccountingFlows, "S",
     [](RequestDouble& r) {
       // A value as wide as the column may be the cut-off start of a longer name, so it cannot be
       // used as an exact filter. Unlike a repeated term, it leaves the flow narrowing in force.
       r.addTerm("EXEC_GROUP", k32);
       r.addTerm("MSG_FLOW", "F1");
     },
     0, 0, 0, -1, "/F1//"},
    {"a long group in the twin column narrows", kAccountingFlows, "S", [](RequestDouble& r) { r.addTerm("UEXEC_GROP", k40); },
     0, 0, 0, -1, k40 + "///"},
    {"a group longer than the filter does not narrow", kAccountingFlows, "S",
     [](RequestDouble& r) {
       r.addTerm("UEXEC_GROP", k300);
       r.addTerm("MSG_FLOW", "F1");
     },
     0, 0, 0, -1, "/F1//"},
    {"a name term that is not an equality drops every name", kAccountingTerminals, "S",
     [](RequestDouble& r) {
       // The names stand or fall together, but the record type is judged separately and keeps its
       // value 2.
       r.addTerm("EXEC_GROUP", "EG1");
       r.addTerm("TERM_LABEL", "out", 2);
       r.addIntegerTerm("RTYPE", 2);
     },
     2, 0, 0, -1, "///"},
    {"node and terminal", kAccountingTerminals, "S",
     [](RequestDouble& r) {
       r.addTerm("UNODE_LABL", "N1");
       r.addTerm("TERM_LABEL", "out");
     },
     0, 0, 0, -1, "//N1/out"},
    {"a node on the flow table is ignored", kAccountingFlows, "S", [](RequestDouble& r) { r.addTerm("NODE_LABEL", "N1"); },
     0, 0, 0, -1, "///"},
    {"thread number", kAccountingThreads, "S",
     [](RequestDouble& r) {
       r.addIntegerTerm("THNUM", 3);
       r.addTerm("EXEC_GROUP", "EG1");
     },
     0, 0, 0, 3, "EG1///"},
    {"thread number twice drops the names", kAccountingThreads, "S",
     [](RequestDouble& r) {
       // The thread number is counted among the names, so a second term on it makes finish()
       // refuse the narrowing: the group goes and the thread returns to -1, although 4 was read
       // last.
       r.addIntegerTerm("THNUM", 3);
       r.addIntegerTerm("THNUM", 4);
       r.addTerm("EXEC_GROUP", "EG1");
     },
     0, 0, 0, -1, "///"},
    {"thread number not equal drops the names", kAccountingThreads, "S",
     [](RequestDouble& r) {
       r.addIntegerTerm("THNUM", 3, 5);
       r.addTerm("MSG_FLOW", "F1");
     },
     0, 0, 0, -1, "///"},
    {"historical collection reads the history", kAccountingFlows, "UADVISOR_AS",
     [](RequestDouble& r) { r.addIntegerTerm("QTYPE", 1); }, 0, 2, 0, -1, "///"},
};

TEST(AccountingRequests, NarrowingsFromTheTerms) {
  for (const AccountingCase& c : kAccountingCases) {
    // Each case gets a fresh request and a fresh AccountingRequest, so no narrowing carries over
    // from the case before.
    RequestDouble request(c.situation);
    c.terms(request);
    AccountingRequest accounting;
    accounting.read(&request, c.table);
    using N = AccountingRequest;
    const std::string names = std::string(accounting.name(N::kGroup)) + "/" + accounting.name(N::kFlow) + "/" +
                              accounting.name(N::kNode) + "/" + accounting.name(N::kTerminal);
    EXPECT_EQ(accounting.recordType(), c.recordType) << c.name;
    EXPECT_EQ(accounting.queryType(), c.queryType) << c.name;
    EXPECT_EQ(accounting.sampleHandle(), c.sampleHandle) << c.name;
    EXPECT_EQ(accounting.threadNumber(), c.thread) << c.name;
    EXPECT_EQ(names, c.names) << c.name;
  }
}

// The order of the checks decides the result. Historical collection comes first, so handle 7 still
// gives 2; then a handle gives 1 even with query type 2; last, query type 2 outside history
// becomes 0.
TEST(AccountingRequests, EffectiveQueryType) {
  struct {
    const char* situation;
    int queryType;
    int handle;
    int effective;
  } cases[] = {
      {"S", 0, 0, 0}, {"S", 1, 0, 1}, {"S", 2, 0, 0}, {"S", 5, 0, 5}, {"S", 0, 7, 1}, {"S", 2, 7, 1},
      {"", 2, 0, 0},  {"", 0, 7, 1},  {"UADVISOR_AS", 0, 0, 2},        {"UADVISOR_AS", 0, 7, 2},
  };
  for (const auto& c : cases) {
    RequestDouble request(c.situation);
    // In this table 0 means that the term is left out, not that it is added with the value 0.
    if (c.queryType != 0) request.addIntegerTerm("QTYPE", c.queryType);
    if (c.handle != 0) request.addIntegerTerm("SAMPH", c.handle);
    AccountingRequest accounting;
    accounting.read(&request, kAccountingFlows);
    EXPECT_EQ(accounting.effectiveQueryType(), c.effective)
        << "situation '" << c.situation << "' query type " << c.queryType << " handle " << c.handle;
  }
}

TEST(PubSubRequests, NarrowingsFromTheTerms) {
  const std::string topic300(300, 't');
  struct {
    const char* name;
    PubSubTable table;
    const char* situation;
    // A std::function here, unlike the accounting table, because the long-topic case captures a
    // local string and a capturing lambda does not convert to a function pointer.
    std::function<void(RequestDouble&)> terms;
    int queryType;
    // Differs from the request's own query type in one case: 2 outside historical collection is
    // kept for display, but the broker is asked with 0.
    int effective;
    std::string names;
  } cases[] = {
      {"no terms", kPubSubStatistics, "S", [](RequestDouble&) {}, 0, 0, "//"},
      {"query type 1", kPubSubStatistics, "S", [](RequestDouble& r) { r.addIntegerTerm("QUERYTYPE", 1); }, 1, 1, "//"},
      {"query type 2 outside history", kPubSubSummary, "", [](RequestDouble& r) { r.addIntegerTerm("QUERYTYPE", 2); }, 2, 0,
       "//"},
      {"query type 5", kPubSubStatistics, "S", [](RequestDouble& r) { r.addIntegerTerm("QUERYTYPE", 5); }, 5, 5, "//"},
      {"query type twice", kPubSubStatistics, "S",
       [](RequestDouble& r) {
         r.addIntegerTerm("QUERYTYPE", 1);
         r.addIntegerTerm("QUERYTYPE", 1);
       },
       0, 0, "//"},
      {"query type not equal", kPubSubStatistics, "S", [](RequestDouble& r) { r.addIntegerTerm("QUERYTYPE", 1, 3); }, 0, 0,
       "//"},
      {"historical", kPubSubTopics, "UADVISOR_PS", [](RequestDouble&) {}, 2, 2, "//"},
      {"group and multicast group", kPubSubGroups, "S",
       [](RequestDouble& r) {
         r.addTerm("EXEC_GROUP", "EG1 ");
         r.addTerm("MC_GROUP", "224.1.1.1");
       },
       0, 0, "EG1/224.1.1.1/"},
      {"a multicast group greater than drops every key", kPubSubGroups, "S",
       [](RequestDouble& r) {
         // The execution group is a proper equality, yet it is lost as well, because one unusable
         // key term drops the whole set.
         r.addTerm("EXEC_GROUP", "EG1");
         r.addTerm("MC_GROUP", "A", 3);
       },
       0, 0, "//"},
      {"a topic of 300 characters", kPubSubTopics, "S", [&](RequestDouble& r) { r.addTerm("MC_TOPIC", topic300); }, 0, 0,
       "//" + topic300},
      {"a topic on the groups table is ignored", kPubSubGroups, "S", [](RequestDouble& r) { r.addTerm("MC_TOPIC", "t"); },
       0, 0, "//"},
  };
  for (const auto& c : cases) {
    RequestDouble request(c.situation);
    c.terms(request);
    PubSubRequest pubsub;
    pubsub.read(&request, c.table);
    using N = PubSubRequest;
    EXPECT_EQ(pubsub.queryType(), c.queryType) << c.name;
    EXPECT_EQ(pubsub.effectiveQueryType(), c.effective) << c.name;
    EXPECT_EQ(std::string(pubsub.name(N::kExecGroup)) + "/" + pubsub.name(N::kGroup) + "/" + pubsub.name(N::kTopic),
              c.names)
        << c.name;
  }
}

// ---------------------------------------------------------------- samples

class StatisticsSamples : public ::testing::Test {
 protected:
  void SetUp() override {
    gEvents.clear();
    services_.nodeSet = 1;
    services_.install();
  }
  // Runs after each test of the fixture, including those where the agent refuses its lock, so an
  // unbalanced path is caught without a check in the test itself.
  void TearDown() override { EXPECT_EQ(agent_.held, 0) << "the subnode lock is released"; }

  // Subnodes in list order; a null broker gives a subnode without collector.
  void setSubnodes(std::vector<std::pair<const char*, BrokerDouble*>> subnodes) {
    agent_.list = nullptr;
    subnodes_.clear();
    ZBN_Subnode* previous = nullptr;
    for (auto& [name, broker] : subnodes) {
      subnodes_.push_back(std::make_unique<ZBN_Subnode>(name, "AG", broker));
      if (previous == nullptr) agent_.list = subnodes_.back().get();
      else previous->setNextSubnode(subnodes_.back().get());
      previous = subnodes_.back().get();
    }
  }
  // Message keys since the start of the test, in order. They accumulate, so later checks repeat
  // the earlier keys or look at the tail.
  Strings keys() {
    Strings out;
    for (const auto& m : capture_.messages()) out.push_back(m.key);
    return out;
  }
  void sampleAccounting(RequestDouble& request, AccountingRequest& accounting) {
    sampleAccountingRows<AgentDouble, BrokerDouble, RequestDouble, zbn_zbntasmf_data_t>(&agent_, &request, keys_,
                                                                                      accounting);
  }
  void samplePubSub(RequestDouble& request, PubSubRequest& pubsub) {
    samplePubSubRows<AgentDouble, BrokerDouble, RequestDouble, zbn_zbntpsst_data_t>(&agent_, &request, keys_, pubsub);
  }
  // A historical accounting request's life: creation, samples, end.
  struct Historical {
    // The interval of 900 comes back as the seconds in the "register" and "withdraw" events.
    RequestDouble request{"UADVISOR_AS", 900};
    AccountingRequest accounting;
  };
  // Switches the history flag on without registering a reader; that waits for the first sample.
  std::unique_ptr<Historical> create() {
    auto h = std::make_unique<Historical>();
    h->accounting.read(&h->request, kAccountingFlows);
    switchHistoryFlagOn(&agent_, keys_, accountingFamily<BrokerDouble>());
    return h;
  }
  // The withdrawal has to come before the reset, because the record of what was registered lives
  // inside the request being destroyed.
  void end(std::unique_ptr<Historical>& h) {
    withdrawHistoryRecording(&agent_, keys_, accountingFamily<BrokerDouble>(), h->accounting.history);
    h.reset();
  }

  testing::MessageCapture capture_;
  testing::AgentDouble services_;
  AgentDouble agent_;
  std::vector<std::unique_ptr<ZBN_Subnode>> subnodes_;
  // The source name is exactly eight characters, the most that ProbeKeys keeps, so key(3) reads
  // "zbn18agt.003".
  const ProbeKeys keys_{"zbn18agt"};
};

TEST_F(StatisticsSamples, RowsShowTheRequestsQueryTypeAndTheFillerGetsTheEffectiveOne) {
  BrokerDouble a("A"), b("B");
  setSubnodes({{"A", &a}, {"B", &b}});
  RequestDouble request("");
  request.addIntegerTerm("QTYPE", 2);
  request.addIntegerTerm("RTYPE", 1);
  AccountingRequest accounting;
  accounting.read(&request, kAccountingFlows);
  sampleAccounting(request, accounting);
  // Query type 2 shows in the last digit of each figure (samples 12 and 11 give 122 and 112),
  // while the filler was asked with 0.
  EXPECT_EQ(request.rows, (Strings{"A/122", "A/112", "B/122", "B/112"}));
  ASSERT_EQ(a.calls.size(), 1u);
  EXPECT_EQ(a.calls[0].queryType, 0);
  EXPECT_EQ(a.calls[0].names, "1/1/////-1") << "record type 1, on demand";
}

TEST_F(StatisticsSamples, AHandleFoundGivesThatSampleAlone) {
  BrokerDouble a("A");
  setSubnodes({{"A", &a}});
  RequestDouble request;
  request.addIntegerTerm("SAMPH", 11);
  AccountingRequest accounting;
  accounting.read(&request, kAccountingFlows);
  sampleAccounting(request, accounting);
  // Sample 11 with shown query type 0 gives 110. The filler gets 1 instead, since a handle has to
  // be looked for among more than the newest samples.
  EXPECT_EQ(request.rows, (Strings{"A/110"}));
  EXPECT_EQ(a.calls[0].queryType, 1);
  EXPECT_EQ(accounting.sampleHandle(), 11u) << "kept while it is found";
}

TEST_F(StatisticsSamples, AHandleNotFoundFallsBackForGood) {
  BrokerDouble a("A"), b("B");
  // B does hold sample 99, which makes the test strict: once A has failed to find it, B must not
  // be asked for it.
  b.handles = {99, 98};
  setSubnodes({{"A", &a}, {"B", &b}});
  RequestDouble request;
  request.addIntegerTerm("SAMPH", 99);
  AccountingRequest accounting;
  accounting.read(&request, kAccountingFlows);
  sampleAccounting(request, accounting);
  EXPECT_EQ(request.rows, (Strings{"A/120", "A/110", "B/990", "B/980"}))
      << "A's newest samples stand in; B is asked without the handle";
  // The first walk asks for 99 and yields no row, so fill() clears the handle, sets the query type
  // to 0 and walks again. The handle is cleared in the request itself, which is why B and the next
  // sample go without it.
  ASSERT_EQ(a.calls.size(), 2u);
  EXPECT_EQ(a.calls[0].handle, 99u);
  EXPECT_EQ(a.calls[0].queryType, 1);
  EXPECT_EQ(a.calls[1].handle, 0u);
  EXPECT_EQ(a.calls[1].queryType, 0);
  ASSERT_EQ(b.calls.size(), 1u);
  EXPECT_EQ(b.calls[0].handle, 0u);
  request.rows.clear();
  sampleAccounting(request, accounting);
  EXPECT_EQ(a.calls.back().handle, 0u) << "the next sample too";
}

TEST_F(StatisticsSamples, AHistoricalRequestNeverFallsBack) {
  BrokerDouble a("A");
  setSubnodes({{"A", &a}});
  RequestDouble request("UADVISOR_AS");
  request.addIntegerTerm("SAMPH", 99);
  AccountingRequest accounting;
  accounting.read(&request, kAccountingFlows);
  sampleAccounting(request, accounting);
  EXPECT_TRUE(request.rows.empty());
  // A single call proves that there was no second walk. The handle stays at 99, so a later sample
  // would look for it again.
  ASSERT_EQ(a.calls.size(), 1u);
  EXPECT_EQ(a.calls[0].queryType, 2);
  EXPECT_EQ(accounting.sampleHandle(), 99u);
}

TEST_F(StatisticsSamples, HistoryFlagAtCreationRecordingAtTheFirstSampleWithOnlyTheSubnodeLock) {
  BrokerDouble a("A"), b("B");
  setSubnodes({{"A", &a}, {"B", &b}});
  auto h = create();
  EXPECT_EQ(a.historyFlag, 1);
  EXPECT_EQ(b.historyFlag, 1);
  sampleAccounting(h->request, h->accounting);
  // The second sample must leave no event: registration happens once per request, not once per
  // sample.
  sampleAccounting(h->request, h->accounting);
  end(h);
  // The flags are set under the exclusive lock, and the later events lack " locked", so neither
  // broker lock was held when recording was switched.
  EXPECT_EQ(gEvents, (Strings{"flag A exclusive", "flag B exclusive", "register A 900", "register B 900",
                              "withdraw A 900", "withdraw B 900"}));
}

TEST_F(StatisticsSamples, HistoryRegistrationIsBalancedBySubnode) {
  BrokerDouble a("A"), later("L");
  setSubnodes({{"A", &a}});
  auto first = create();
  auto second = create();
  auto unsampled = create();
  sampleAccounting(first->request, first->accounting);
  sampleAccounting(second->request, second->accounting);
  EXPECT_EQ(a.readers, 2);
  // This replaces A's subnode object too, so the withdrawals must still reach A through the new
  // list, and must pass over L, where nothing was registered.
  setSubnodes({{"A", &a}, {"L", &later}});
  end(first);
  EXPECT_EQ(a.readers, 1) << "history kept while a reader exists";
  end(unsampled);
  EXPECT_EQ(a.readers, 1) << "a request destroyed before its first sample withdraws nothing";
  end(second);
  EXPECT_EQ(a.readers, 0);
  EXPECT_EQ(later.readers, 0) << "a broker discovered later is neither registered nor withdrawn";
}

TEST_F(StatisticsSamples, MessagesOfTheWalks) {
  BrokerDouble a("A"), other("O", "ZVXQ"), refused("R");
  refused.lockResult = 4;
  // One subnode for each outcome, in walk order: no collector (.003), a foreign node type (.002),
  // a refused access lock (.001) and a broker that gives rows. The refusals do not keep the walk
  // from reaching A.
  setSubnodes({{"N", nullptr}, {"O", &other}, {"R", &refused}, {"A", &a}});
  RequestDouble situation;
  AccountingRequest accounting;
  accounting.read(&situation, kAccountingFlows);
  sampleAccounting(situation, accounting);
  EXPECT_EQ(situation.rows, (Strings{"A/120", "A/110"}));
  EXPECT_EQ(keys(), (Strings{"zbn18agt.003", "zbn18agt.002", "zbn18agt.001"}));

  auto h = create();
  sampleAccounting(h->request, h->accounting);
  end(h);
  // The first three keys are from the situation above. Creation adds .005 for the subnode without
  // collector, the sample adds .003 and .001, and the end adds .007; the foreign type adds nothing
  // this time.
  EXPECT_EQ(keys(), (Strings{"zbn18agt.003", "zbn18agt.002", "zbn18agt.001", "zbn18agt.005", "zbn18agt.003",
                             "zbn18agt.001", "zbn18agt.007"}))
      << "a historical request passes other node types over";
  EXPECT_EQ(refused.historyFlag, 1) << "set also when the collection lock is refused";

  // From here the agent refuses the subnode lock, so no broker is reached. Each phase logs its own
  // key: .006 at creation, .004 at the sample and .008 at the end.
  agent_.lockResult = 3;
  auto locked = create();
  sampleAccounting(locked->request, locked->accounting);
  end(locked);
  const Strings all = keys();
  EXPECT_EQ(Strings(all.end() - 3, all.end()), (Strings{"zbn18agt.006", "zbn18agt.004", "zbn18agt.008"}));
}

TEST_F(StatisticsSamples, PubSubRowsAndHistory) {
  BrokerDouble a("A"), b("B");
  setSubnodes({{"A", &a}, {"B", &b}});
  RequestDouble request("");
  request.addIntegerTerm("QUERYTYPE", 2);
  request.addTerm("EXEC_GROUP", "EG1");
  // Selects A alone, so B must see no call in this sample.
  request.subnodes = {"A:AG:ZBNB"};
  PubSubRequest pubsub;
  pubsub.read(&request, kPubSubStatistics);
  samplePubSub(request, pubsub);
  // Two equal rows, one per handle of the double: the figure is the request's query type 2, while
  // the filler was asked with 0.
  EXPECT_EQ(request.rows, (Strings{"A/2", "A/2"}));
  ASSERT_EQ(a.calls.size(), 1u);
  EXPECT_EQ(a.calls[0].queryType, 0);
  EXPECT_EQ(a.calls[0].names, "1/EG1//");
  EXPECT_TRUE(b.calls.empty());

  RequestDouble historical("UADVISOR_PS", 300);
  // The same list as before, but a historical request ignores it, which is why B is asked and
  // registered this time.
  historical.subnodes = {"A:AG:ZBNB"};
  PubSubRequest history;
  history.read(&historical, kPubSubStatistics);
  switchHistoryFlagOn(&agent_, keys_, pubSubFamily<BrokerDouble>());
  samplePubSub(historical, history);
  withdrawHistoryRecording(&agent_, keys_, pubSubFamily<BrokerDouble>(), history.history);
  EXPECT_EQ(b.calls.back().queryType, 2) << "every broker, whatever the subnode list";
  EXPECT_EQ(gEvents, (Strings{"flag A exclusive", "flag B exclusive", "register A 300", "register B 300",
                              "withdraw A 300", "withdraw B 300"}));
}

}  // namespace
}  // namespace zbn
