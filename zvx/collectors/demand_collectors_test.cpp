// How the on-demand collectors read their requests: the three name rules, the
// non-empty flags, the channel kinds and QMCH_DEF's inquiry kind, on collector
// objects made by the registered managers as the framework makes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/collector_requests.h"
#include "zvx_qmch_data_agent.h"
#include "zvx_qmch_def_agent.h"
#include "zvx_qmconnobj_agent.h"
#include "zvx_qmnamels_agent.h"
#include "zvx_qmq_data_agent.h"
#include "zvx_qmq_hdl_st_agent.h"
#include "zvx_qmq_qu_st_agent.h"

namespace zvx {
namespace {

using testing::IntegerTerm;
using testing::SampledRequest;
using testing::Term;
using testing::TextTerm;

// The term is taken by value, so the helper changes a copy and can wrap a term inside a case
// table.
Term withFunction(Term term, int32_t function) {
  term.function = function;
  return term;
}

Term endingGroup(Term term) {
  term.endsGroup = true;
  return term;
}

// The cast is not checked: Agent has to be the collector class of the table the request was made
// for.
template <class Agent>
Agent& collector(SampledRequest& request) {
  return *static_cast<Agent*>(request.request());
}

// The requests name their tables by text, so the tables are registered before any test body runs.
// SetUp runs once per test, so RegisterTables has to accept repeated calls in one process.
class DemandCollectorRequests : public ::testing::Test {
 protected:
  void SetUp() override { testing::RegisterTables(); }
};

TEST_F(DemandCollectorRequests, NamelistNames) {
  struct Case {
    const char* name;
    std::vector<Term> terms;
    std::string expected;
  };
  // The name is copied from an equality term with a plain function code, without its trailing
  // blanks and cut to 48 characters. A "not equal" term or function code 7 leaves it empty, and
  // two terms clear it although each alone would be accepted.
  const Case cases[] = {
      {"trailing blanks", {TextTerm("NAMELIST", "NL1   ")}, "NL1"},
      {"given twice", {TextTerm("NAMELIST", "NL1"), TextTerm("NAMELIST", "NL2")}, ""},
      {"not equal", {TextTerm("NAMELIST", "NL1", INTF_NE)}, ""},
      {"function code 7", {withFunction(TextTerm("NAMELIST", "NL1"), 7)}, ""},
      {"longer than a name", {TextTerm("NAMELIST", std::string(60, 'N'))}, std::string(48, 'N')},
  };
  for (const Case& c : cases) {
    SampledRequest request("QMNAMELS", 0, c.terms);
    EXPECT_EQ(std::string(collector<zvx_qmnamels_agent>(request).namelistName), c.expected) << c.name;
  }
}

TEST_F(DemandCollectorRequests, QueueStatusNameAndNonEmptyFlag) {
  struct Case {
    const char* name;
    std::vector<Term> terms;
    std::string queueName;
    int32_t nonEmpty;
  };
  // The flag depends on whether a QNAME term was given, not on whether its value was taken.
  // Function code 6 and "not equal" leave the name as empty as no term does, yet nonEmpty is 0 for
  // them and 1 without any term. Testing the name for emptiness could not tell these cases apart.
  const Case cases[] = {
      {"no QNAME term", {}, "", 1},
      {"one QNAME term", {TextTerm("QNAME", "APP.IN")}, "APP.IN", 0},
      {"QNAME with function code 6", {withFunction(TextTerm("QNAME", "APP.IN"), 6)}, "", 0},
      {"QNAME not equal", {TextTerm("QNAME", "APP.IN", INTF_NE)}, "", 0},
  };
  for (const Case& c : cases) {
    SampledRequest request("QMQ_QU_ST", 0, c.terms);
    auto& agent = collector<zvx_qmq_qu_st_agent>(request);
    EXPECT_EQ(std::string(agent.queueName), c.queueName) << c.name;
    EXPECT_EQ(agent.nonEmpty, c.nonEmpty) << c.name;
  }
}

TEST_F(DemandCollectorRequests, HandleStatusTakesEqualityTermsWhateverTheirFunction) {
  // The same term, function code 6 included, leaves the queue-status name empty in the test above;
  // this table copies it.
  SampledRequest request("QMQ_HDL_ST", 0, {withFunction(TextTerm("QNAME", "APP.IN"), 6)});
  EXPECT_STREQ(collector<zvx_qmq_hdl_st_agent>(request).queueName, "APP.IN");
}

TEST_F(DemandCollectorRequests, CurrentDepthTermsAskForQueuesWithMessages) {
  struct Case {
    const char* name;
    std::vector<Term> terms;
    int32_t nonEmpty;
  };
  // The flag follows operator and value together. Equal 5 sets it, equal 0 and below 5 do not, and
  // "at least 0" sets it although a depth of 0 would satisfy that term. The last case fixes the
  // order rule: once a term has set the flag, a later one does not take it back.
  const Case cases[] = {
      {"none", {}, 0},
      {"equal 0", {IntegerTerm("QCURDEP", 0)}, 0},
      {"equal 5", {IntegerTerm("QCURDEP", 5)}, 1},
      {"at least 0", {IntegerTerm("QCURDEP", 0, INTF_GE)}, 1},
      {"greater than 0", {IntegerTerm("QCURDEP", 0, INTF_GT)}, 1},
      {"below 5", {IntegerTerm("QCURDEP", 5, INTF_LT)}, 0},
      {"set by one, kept by the next", {IntegerTerm("QCURDEP", 5), IntegerTerm("QCURDEP", 0)}, 1},
  };
  for (const Case& c : cases) {
    SampledRequest request("QMQ_DATA", 0, c.terms);
    EXPECT_EQ(collector<zvx_qmq_data_agent>(request).nonEmpty, c.nonEmpty) << c.name;
  }
}

TEST_F(DemandCollectorRequests, ChannelTypeTermsChooseTheKind) {
  struct Case {
    const char* name;
    std::vector<Term> terms;
    int32_t kind;
  };
  // Equality with 254 gives kind 2, inequality kind 1, and any other channel type leaves 0. When
  // the two are OR-ed, each side wants what the other excludes, so the kind has to return to 0 for
  // both sorts of channel to be asked for.
  const Case cases[] = {
      {"none", {}, 0},
      {"equal 254", {IntegerTerm("CHTYPE", 254)}, 2},
      {"not equal 254", {IntegerTerm("CHTYPE", 254, INTF_NE)}, 1},
      {"equal 1", {IntegerTerm("CHTYPE", 1)}, 0},
      {"both, OR-ed", {endingGroup(IntegerTerm("CHTYPE", 254)), IntegerTerm("CHTYPE", 254, INTF_NE)}, 0},
  };
  for (const Case& c : cases) {
    SampledRequest request("QMCH_DATA", 0, c.terms);
    EXPECT_EQ(collector<zvx_qmch_data_agent>(request).kind, c.kind) << c.name;
  }
}

TEST_F(DemandCollectorRequests, ConnectionIdsTakeEveryTermUpTo48Characters) {
  struct Case {
    const char* name;
    std::vector<Term> terms;
    std::string id;
  };
  // Here operator and function code do not matter and the value is copied all the same. Two rules
  // still hold: 50 characters are cut to 48, and two terms clear the identifier.
  const Case cases[] = {
      {"longer than 48", {TextTerm("CONNID", std::string(50, 'A'))}, std::string(48, 'A')},
      {"not equal", {TextTerm("CONNID", "0A0B", INTF_NE)}, "0A0B"},
      {"function code 6", {withFunction(TextTerm("CONNID", "0A0B"), 6)}, "0A0B"},
      {"given twice", {TextTerm("CONNID", "0A"), TextTerm("CONNID", "0B")}, ""},
  };
  for (const Case& c : cases) {
    SampledRequest request("QMCONNOBJ", 0, c.terms);
    EXPECT_EQ(std::string(collector<zvx_qmconnobj_agent>(request).connectionId), c.id) << c.name;
  }
}

TEST_F(DemandCollectorRequests, ChannelDefinitionTermsChooseTheInquiries) {
  struct Case {
    const char* name;
    std::vector<Term> terms;
    int32_t kind, channelType;
  };
  // Type 254 gives kind 2 and type 7 gives kind 1, each with the type kept for the inquiry. Two
  // different types cannot both be kept, so kind and type go back to 0. A cluster queue manager
  // name chooses kind 2 by itself and leaves the type at 0.
  const Case cases[] = {
      {"none", {}, 0, 0},
      {"cluster queue managers", {IntegerTerm("CHLTYPE", 254)}, 2, 254},
      {"server connections", {IntegerTerm("CHLTYPE", 7)}, 1, 7},
      {"two types", {IntegerTerm("CHLTYPE", 7), IntegerTerm("CHLTYPE", 1)}, 0, 0},
      {"a cluster queue manager name", {TextTerm("CLUSQMGR", "QM2")}, 2, 0},
  };
  for (const Case& c : cases) {
    SampledRequest request("QMCH_DEF", 0, c.terms);
    auto& agent = collector<zvx_qmch_def_agent>(request);
    EXPECT_EQ(agent.filter.kind, c.kind) << c.name;
    EXPECT_EQ(agent.filter.channelType, c.channelType) << c.name;
  }
}

}  // namespace
}  // namespace zvx
