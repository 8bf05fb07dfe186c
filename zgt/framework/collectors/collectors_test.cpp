// The request-table collectors and RNODESTS, sampled through the framework
// stand-in's request path with a scripted application.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "agf/requests.h"
#include "zdw_rnodests_agent.h"
#include "zdw_zdwsrca_agent.h"
#include "zgt/framework/system_requests.h"
#include "zgt/framework/testing/filter_request.h"
#include "zgt/framework/testing/table_sample.h"

namespace {

using namespace zgt;

class ScriptedCommand : public CMAgentCommandRequest {
 public:
  using CMAgentCommandRequest::CMAgentCommandRequest;
  void process() override {
    if (getCommandType() == 3) CMRaise(CMException(CM_OUT_OF_STORAGE, 1, 0));
    setReturnCode(getCommandType() * 100);
    setReasonCode(getSystemName().length());
    setRequestComplete();
  }
};

class CollectorApplication : public zgt::testing::ScriptedApplication {
 public:
  CollectorApplication() : ScriptedApplication([] { return 0; }) {}
  CMAgentCommandRequest* createSystemCommandRequest(const RWCString& system, const RWCString& through, int type,
                                                    const CMAttributeSet& attributes) override {
    return new ScriptedCommand(type, system, through, attributes, this);
  }
};

// The application and its tables live as long as the test program.
CollectorApplication& application() {
  static CollectorApplication* instance = [] {
    auto* app = new CollectorApplication;
    app->Process(0, nullptr);
    CMAgentApplication::LoadAgents();
    return app;
  }();
  return *instance;
}

std::vector<std::string> sample(const std::string& table, const std::vector<agf::wire::Term>& terms) {
  application();
  return zgt::testing::sampleTable(table, terms);
}

using zgt::testing::term;

const zdw_zdwsrca_data_t& srca(const std::string& row) { return *reinterpret_cast<const zdw_zdwsrca_data_t*>(row.data()); }

TEST(SystemCommandCollector, EchoesAndAnswersOneRow) {
  const std::string longName(48, 'M');
  const auto rows = sample("zdwsrca", {term("MGSYS", longName), term("CMDTYPE", "2"), term("CAPPL", "GT")});
  ASSERT_EQ(rows.size(), 1u);
  const zdw_zdwsrca_data_t& row = srca(rows[0]);
  EXPECT_EQ(std::string(row.mgsys, sizeof row.mgsys), longName);
  EXPECT_EQ(std::string(row.thrumgsys, sizeof row.thrumgsys), std::string(48, ' '));
  EXPECT_EQ(row.cmdtype, 2);
  EXPECT_EQ(row.rc, 200);
  EXPECT_EQ(row.reason, 48);  // the request had the whole name
  EXPECT_EQ(row.reqtype, 0);
  EXPECT_EQ(row.luwid, 0);
  EXPECT_EQ(std::string(row.outblob, sizeof row.outblob), std::string(sizeof row.outblob, '\0'));
  EXPECT_EQ(std::string(row.udesc_val, sizeof row.udesc_val), std::string(sizeof row.udesc_val, '\0'));
  EXPECT_EQ(rows[0].substr(2366), std::string(2, '\0'));  // padding
}

// A name longer than its column is refused before the command runs: cut, it
// would name another queue manager. The row that says so is seen though the
// filter holds the name whole and the row echoes it cut.
TEST(SystemCommandCollector, ANameLongerThanItsColumnRunsNothing) {
  const auto rows = sample("zdwsrca", {term("MGSYS", std::string(60, 'M')), term("CMDTYPE", "2")});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(srca(rows[0]).rc, 2);
  EXPECT_EQ(srca(rows[0]).reason, 2058);
  EXPECT_EQ(std::string(srca(rows[0]).mgsys, 48), std::string(48, 'M'));
}

TEST(SystemCommandCollector, NoPredicatesGiveBlanksAndZero) {
  const auto rows = sample("zdwsrca", {});
  ASSERT_EQ(rows.size(), 1u);
  const zdw_zdwsrca_data_t& row = srca(rows[0]);
  EXPECT_EQ(std::string(row.originnode, sizeof row.originnode), std::string(64, ' '));
  EXPECT_EQ(std::string(row.attrblob, sizeof row.attrblob), std::string(1024, ' '));
  EXPECT_EQ(row.cmdtype, 0);
  EXPECT_EQ(row.rc, 0);
}

TEST(SystemCommandCollector, RaiseGives445AndTheFullCode) {
  const auto rows = sample("zdwsrca", {term("MGSYS", "QM1"), term("CMDTYPE", "3")});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(srca(rows[0]).rc, 445);
  EXPECT_EQ(static_cast<uint32_t>(srca(rows[0]).reason), (66u << 16) + 6158u);
  EXPECT_EQ(std::string(srca(rows[0]).mgsys, 3), "QM1");
}

agf::wire::Term inexact(const char* column, const std::string& value, uint16_t compare, int32_t function = 0) {
  agf::wire::Term t = term(column, value);
  t.compare = compare;
  t.function = function;
  return t;
}

// A term that is no plain equality on a column that chooses what the command
// acts on gives no value to act on: taken as its value, MGSYS!=QM1 would run
// the command on QM1. Nothing runs; the row says why.
TEST(SystemCommandCollector, ATermThatIsNoEqualityOnWhatTheCommandActsOnRunsNothing) {
  struct Case {
    const char* name;
    agf::wire::Term refused;
  };
  const Case cases[] = {
      {"not equal", inexact("MGSYS", "QM1", INTF_NE)},
      {"at least", inexact("CMDTYPE", "3", INTF_GE)},
      {"a function", inexact("MGSYS", "QM1", INTF_EQ, 1)},
      {"a route not equal", inexact("THRUMGSYS", "QM9", INTF_NE)},
      {"attributes not equal", inexact("ATTRBLOB", "<3837;1;1;1;>", INTF_NE)},
  };
  for (const Case& c : cases) {
    const auto rows = sample("zdwsrca", {term("MGSYS", "QM1"), term("CMDTYPE", "2"), term("CAPPL", "GT"), c.refused});
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(srca(rows[0]).rc, 2) << c.name << ": the scripted command would answer 200 or raise";
    EXPECT_EQ(srca(rows[0]).reason, 3035) << c.name;
  }
}

// A term on a column that chooses nothing is taken as its value, whatever
// its comparison: the command runs. The row passes the filter when its echo
// satisfies the term, and is hidden like any row when it does not.
TEST(SystemCommandCollector, ATermThatIsNoEqualityOnAnEchoColumnIsTakenAsItsValue) {
  const struct {
    const char* name;
    agf::wire::Term given;
    size_t rows;
  } cases[] = {
      {"CAPPL at least", inexact("CAPPL", "GT", INTF_GE), 1},
      {"ORIGINNODE at most", inexact("ORIGINNODE", "node", INTF_LE), 1},
      {"CAPPL not ZZ", inexact("CAPPL", "ZZ", INTF_NE), 0},
  };
  for (const auto& c : cases) {
    const auto rows = sample("zdwsrca", {term("MGSYS", "QM1"), term("CMDTYPE", "2"), c.given});
    ASSERT_EQ(rows.size(), c.rows) << c.name;
    if (c.rows == 0) continue;
    EXPECT_EQ(srca(rows[0]).rc, 200) << c.name << ": the command ran";
    EXPECT_EQ(srca(rows[0]).reason, 3) << c.name << ": on QM1";
  }
}

// A THRUMGSYS given that is blank names no queue manager to go through:
// taken as no route (names compare without trailing blanks), the command
// would run on a local queue manager of the MGSYS. Refused as an over-long
// name is (2, 2058); one that is empty is no route.
TEST(SystemCommandCollector, ABlankRouteRunsNothing) {
  const struct {
    const char* name;
    std::vector<agf::wire::Term> terms;
    int32_t rc, reason;
  } cases[] = {
      {"a blank THRUMGSYS", {term("MGSYS", "QM1"), term("CMDTYPE", "4"), term("THRUMGSYS", "   ")}, 2, 2058},
      {"a THRUMGSYS of 48 blanks",
       {term("MGSYS", "QM1"), term("CMDTYPE", "2"), term("THRUMGSYS", std::string(48, ' '))},
       2,
       2058},
      {"an empty THRUMGSYS", {term("MGSYS", "QM1"), term("CMDTYPE", "4"), term("THRUMGSYS", "")}, 400, 3},
  };
  for (const auto& c : cases) {
    const auto rows = sample("zdwsrca", c.terms);
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(srca(rows[0]).rc, c.rc) << c.name;
    EXPECT_EQ(srca(rows[0]).reason, c.reason) << c.name;
  }
}

// A column given twice takes its later value. Two values of MGSYS in one
// group of terms would run the command on the later one while the filter
// hides its row: nothing runs, and the row that says why is seen; in two
// groups the command runs on the later one and its row is seen.
TEST(SystemCommandCollector, AColumnGivenTwiceTakesTheLaterValue) {
  RAS1_Configure("ZDW03AGT:error");
  agf::wire::Term endsGroup = term("MGSYS", "QM1");
  endsGroup.logical = FLT1_LOGICAL_END_GROUP;
  const struct {
    const char* name;
    std::vector<agf::wire::Term> terms;
    size_t rows;  // 0: the filter hides the row of what ran, as it would any row
    int32_t rc;
    int32_t reason;
  } cases[] = {
      {"CMDTYPE alike", {term("MGSYS", "QM1"), term("CMDTYPE", "2"), term("CMDTYPE", "2")}, 1, 200, 3},
      {"CMDTYPE in one group", {term("MGSYS", "QM1"), term("CMDTYPE", "1"), term("CMDTYPE", "2")}, 0, 0, 0},
      {"MGSYS alike", {term("MGSYS", "QM1"), term("CMDTYPE", "2"), term("MGSYS", "QM1")}, 1, 200, 3},
      {"MGSYS in one group", {term("MGSYS", "QM1"), term("CMDTYPE", "2"), term("MGSYS", "QMTWO")}, 1, 2, 3035},
      {"MGSYS in two groups", {endsGroup, term("CMDTYPE", "2"), term("MGSYS", "QMTWO")}, 1, 200, 5},
  };
  for (const auto& c : cases) {
    std::vector<agf::wire::Term> all = c.terms;
    all.push_back(term("CAPPL", "GT"));
    const auto rows = sample("zdwsrca", all);
    ASSERT_EQ(rows.size(), c.rows) << c.name;
    if (c.rows == 0) continue;
    EXPECT_EQ(srca(rows[0]).rc, c.rc) << c.name;
    EXPECT_EQ(srca(rows[0]).reason, c.reason) << c.name;
  }
}

TEST(SystemCommandCollector, DumpsAndTraceMaskCredentials) {
  RAS1_Configure("ZDW03AGT:dump+collector");
  const std::string set = "<3518;0;1;topsecret;>";
  std::vector<std::string> rows;
  {
    agf::TraceCapture capture;
    rows = sample("zdwsrca", {term("ATTRBLOB", set)});
    EXPECT_TRUE(capture.contains("ZDWSRCA Table entered"));
    EXPECT_TRUE(capture.contains("Adding Data for table ZDWSRCA"));
    EXPECT_TRUE(capture.contains("****"));
    EXPECT_FALSE(capture.contains("topsecret"));
    capture.clear();
    application().displayException("ZTESTUNT", "DumpsAndTraceMaskCredentials");
    EXPECT_TRUE(capture.contains("Add data value"));
    EXPECT_FALSE(capture.contains("topsecret"));
  }
  RAS1_Configure("*:error");
  ASSERT_EQ(rows.size(), 1u);
  // The row keeps the requester's own text: the row filter compares it.
  EXPECT_EQ(std::string(srca(rows[0]).attrblob, set.size()), set);
}

TEST(NodeStatusCollector, OfflineNeedsAKnownHeartbeat) {
  application();
  zdw_rnodests_agent::_gtHeartbeat = 0xFFFFFFF0UL;
  EXPECT_EQ(zdw_rnodests_agent::SetOffline(), 0);
}

TEST(NodeStatusCollector, RowIsFilledOnce) {
  const auto rows = sample("RNODESTS", {});
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = *reinterpret_cast<const zdw_rnodests_data_t*>(rows[0].data());
  EXPECT_EQ(row.sampleno, 1u);
  EXPECT_EQ(std::string(row.nodetype, sizeof row.nodetype), std::string("V\0\0\0", 4));
  EXPECT_EQ(std::string(row.o4online, sizeof row.o4online), std::string("Y\0\0\0", 4));
  EXPECT_EQ(std::string(row.expirytime, sizeof row.expirytime), "9               ");
}

}  // namespace
