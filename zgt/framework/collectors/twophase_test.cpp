// The get, update and action tables sampled in-process through the framework
// stand-in's request path: echo details the end-to-end tests cannot see,
// overlapping samples of one unit of work while completions arrive, and a
// fuzz test of the submit phase's texts.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "agf/nls2.h"
#include "zdw_zdwact_agent.h"
#include "zdw_zdwconn_agent.h"
#include "zdw_zdwgrcac_agent.h"
#include "zdw_zdwsrca_agent.h"
#include "zdw_zdwurcac_agent.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/testing/filter_request.h"
#include "zgt/framework/testing/resource_script.h"
#include "zgt/framework/testing/table_sample.h"
#include "zgt/framework/testing/test_environment.h"
#include "zgt/framework/utf8_desc.h"

namespace {

using namespace zgt;
using zgt::testing::term;

using TwoPhaseApplication = zgt::testing::ResourceScriptApplication<zgt::testing::ScriptedApplication>;

// The application and its tables live as long as the test program.
TwoPhaseApplication& application() {
  static TwoPhaseApplication* instance = [] {
    // A bound on partial update requests a test can reach, which no request
    // outlives while the program runs.
    setenv("ZDW_PARTIAL_MAX_REQUESTS", "64", 0);
    setenv("ZDW_PARTIAL_MAX_AGE", "1000000", 0);
    auto* app = new TwoPhaseApplication([] { return 0; });
    app->Process(0, nullptr);
    CMAgentApplication::LoadAgents();
    app->defineNewConnection(*new CMDirectConnectedCfgSys("QMTEST", 7));
    app->defineNewConnection(*new CMDirectConnectedCfgSys("QMOTHER", 7));
    return app;
  }();
  return *instance;
}

std::vector<std::string> sample(const char* table, const std::vector<agf::wire::Term>& terms,
                                const std::string& user = "tester") {
  application();
  return zgt::testing::sampleTable(table, terms, user);
}

template <class Row>
const Row& as(const std::string& row) {
  return *reinterpret_cast<const Row*>(row.data());
}

std::string element(const std::string& script, int correlatorId) {
  return "<80;0;3;" + script + ";1;" + std::to_string(correlatorId) + ";>";
}

// RC and REASON of a row of the table.
std::pair<int32_t, int32_t> codesOf(const std::string& table, const std::string& row) {
  if (table == "zdwgrcac") return {as<zdw_zdwgrcac_data_t>(row).rc, as<zdw_zdwgrcac_data_t>(row).reason};
  if (table == "zdwurcac") return {as<zdw_zdwurcac_data_t>(row).rc, as<zdw_zdwurcac_data_t>(row).reason};
  if (table == "zdwsrca") return {as<zdw_zdwsrca_data_t>(row).rc, as<zdw_zdwsrca_data_t>(row).reason};
  if (table == "zdwconn") return {as<zdw_zdwconn_data_t>(row).rc, as<zdw_zdwconn_data_t>(row).reason};
  return {as<zdw_zdwact_data_t>(row).rc, as<zdw_zdwact_data_t>(row).reason};
}

std::vector<std::string> collectGet(int luwid) {
  return sample("zdwgrcac", {term("REQTYPE", "3"), term("LUWID", std::to_string(luwid)), term("MGSYS", "QMTEST")});
}

TEST(ActionTable, EchoCutsInputTo256AndNeverWritesTheDescription) {
  // The cut echo would fail the INATTR term: that term is a group of its own.
  agf::wire::Term input = term("INATTR", "<7;0;1;" + std::string(290, 'i') + ";>");
  input.logical = FLT1_LOGICAL_END_GROUP;
  const auto rows = sample("zdwact", {input, term("REQTYPE", "1"), term("LUWID", "40"), term("MGSYS", "QMTEST"),
                                      term("RESNAME", "none"), term("CORRID", "1")});
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = as<zdw_zdwact_data_t>(rows[0]);
  EXPECT_EQ(row.rc, 0);
  EXPECT_EQ(std::string(row.inattr, sizeof row.inattr), ("<7;0;1;" + std::string(290, 'i')).substr(0, 256));
  EXPECT_EQ(std::string(row.udesc_val, sizeof row.udesc_val), std::string(sizeof row.udesc_val, '\0'));
}

TEST(GetTable, OtherRequestTypesAddNoRow) {
  for (const char* type : {"0", "2", "4"}) {
    EXPECT_TRUE(sample("zdwgrcac", {term("REQTYPE", type), term("LUWID", "41"), term("MGSYS", "QMTEST"),
                                    term("ATTRBLOB", element("none", 1))})
                    .empty())
        << type;
  }
  EXPECT_TRUE(collectGet(41).empty());
}

TEST(UpdateTable, LastRowWithoutSetOrConnectionDropsTheGatheredText) {
  auto submit = [](const char* system, const char* last, const char* piece) {
    return sample("zdwurcac", {term("REQTYPE", "1"), term("LUWID", "42"), term("CORRID", "1"), term("MGSYS", system),
                               term("LAST", last), term("RESNAME", "echo"), term("ATTRBLOB", piece)});
  };
  ASSERT_EQ(as<zdw_zdwurcac_data_t>(submit("QMNONE", "2", "<7;0;1;A")[0]).rc, 0);
  EXPECT_EQ(as<zdw_zdwurcac_data_t>(submit("QMNONE", "1", "B;>")[0]).rc, 444);
  // The partial request went with the 444: nothing of it is found again.
  EXPECT_EQ(application().getPartialAgentRequest(42, 1), nullptr);
}

// A submit whose attribute text does not read whole, whose resource element
// holds no number where one is read, or whose MGSYS or THRUMGSYS is longer
// than its column starts nothing: its echo row says why, and no set is made.
TEST(RequestTables, SubmitsThatCannotBeReadWholeStartNothing) {
  const std::string longName(48, 'R');
  struct {
    const char* title;
    const char* table;
    std::vector<agf::wire::Term> terms;
    int32_t rc, reason;
  } cases[] = {
      {"a value with a single '>'", "zdwurcac", {term("ATTRBLOB", "<2013;1;1;a>b;>")}, 446, 0},
      {"text after the last counted value", "zdwurcac", {term("ATTRBLOB", "<2013;1;1;a;b;>")}, 446, 0},
      {"fewer values than counted", "zdwurcac", {term("ATTRBLOB", "<2013;1;2;a;>")}, 446, 0},
      {"a member that never ends", "zdwurcac", {term("ATTRBLOB", "<2013;1;1;a;><15;1;1;5;")}, 446, 0},
      {"text after the last member", "zdwurcac", {term("ATTRBLOB", "<2013;1;1;a;>x")}, 446, 0},
      {"blanks before the first member", "zdwurcac", {term("ATTRBLOB", " <2013;1;1;a;>")}, 446, 0},
      {"a key that is no number", "zdwurcac", {term("ATTRBLOB", "<20x3;1;1;a;>")}, 446, 0},
      {"a negative count whose last value never ends", "zdwurcac", {term("ATTRBLOB", "<2013;1;-1;a;b>")}, 446, 0},
      {"an action's input", "zdwact", {term("INATTR", "<1008;1;1;1>;>")}, 446, 0},
      {"a description whose key is no number", "zdwurcac",
       {term("ATTRBLOB", "<2013;1;1;a;>"), term("UDESC_VAL", "61x9;New text")}, 2, 3035},
      {"a description that is no UTF-8", "zdwurcac",
       {term("ATTRBLOB", "<2013;1;1;a;>"), term("UDESC_VAL", "6109;caf\xE9")}, 2, 3035},
      {"a get's text", "zdwgrcac", {term("ATTRBLOB", element("none", 1) + "<80;0;3;none;1;2")}, 446, 0},
      {"a resource type that is no number", "zdwgrcac", {term("ATTRBLOB", "<80;0;3;none;abc;1;>")}, 2, 3035},
      {"a correlator id that is missing", "zdwgrcac", {term("ATTRBLOB", "<80;0;2;none;1;>")}, 2, 3035},
      // Read over part of their text, or held at the end of the range, these
      // would be other numbers.
      {"a type with a letter after 19 digits", "zdwgrcac",
       {term("ATTRBLOB", "<80;0;3;none;0000000000000000410x;1;>")}, 2, 3035},
      {"a correlator id past 32 bits", "zdwgrcac",
       {term("ATTRBLOB", "<80;0;4;none;1;00000000000000004294967297;Q;>")}, 2, 3035},
      {"the second element's type", "zdwgrcac", {term("ATTRBLOB", element("none", 1) + "<80;0;3;none;1x;2;>")}, 2,
       3035},
      {"a MGSYS a character too long", "zdwgrcac",
       {term("MGSYS", longName + "X"), term("ATTRBLOB", element("none", 1))}, 2, 2058},
      {"an update's MGSYS", "zdwurcac", {term("MGSYS", longName + ".EVIL"), term("ATTRBLOB", "<2013;1;1;a;>")}, 2,
       2058},
      {"an action's THRUMGSYS", "zdwact", {term("THRUMGSYS", longName + "X")}, 2, 2058},
  };
  int luwid = 3000;
  for (const auto& c : cases) {
    const std::string table = c.table;
    std::vector<agf::wire::Term> terms = {term("REQTYPE", "1"), term("LUWID", std::to_string(++luwid))};
    if (table != "zdwgrcac") terms.insert(terms.end(), {term("CORRID", "1"), term("RESNAME", "echo")});
    bool system = false;
    for (agf::wire::Term t : c.terms) {
      if (t.column == "MGSYS" || t.column == "THRUMGSYS") {
        // The row echoes the name cut: the term is a group of its own, and the
        // row passes through the other.
        system = system || t.column == "MGSYS";
        t.logical = FLT1_LOGICAL_END_GROUP;
        terms.insert(terms.begin(), t);
      } else {
        terms.push_back(t);
      }
    }
    if (!system) terms.push_back(term("MGSYS", "QMTEST"));
    const auto rows = sample(c.table, terms);
    ASSERT_EQ(rows.size(), 1u) << c.title;
    EXPECT_EQ(codesOf(table, rows[0]), std::make_pair(c.rc, c.reason)) << c.title;
    EXPECT_TRUE(sample(c.table, {term("REQTYPE", "3"), term("LUWID", std::to_string(luwid)), term("MGSYS", "QMTEST")})
                    .empty())
        << c.title << ": no set was made";
  }
}

// A resource element's type and correlator id are read whole: zero-padded
// ones of any length are their numbers.
TEST(GetTable, ZeroPaddedNumbersOfAnElementAreTheirNumbers) {
  const int luwid = 3051;
  const auto submitted =
      sample("zdwgrcac", {term("REQTYPE", "1"), term("LUWID", std::to_string(luwid)), term("MGSYS", "QMTEST"),
                          term("ATTRBLOB", "<80;0;3;echo;00000000000000000001;0000000000000000000000007;>")});
  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_EQ(codesOf("zdwgrcac", submitted[0]), std::make_pair(0, 0));
  application().connection().waitUntilIdle();
  const auto rows = collectGet(luwid);
  ASSERT_EQ(rows.size(), 2u) << "the result and the trailer";
  EXPECT_EQ(as<zdw_zdwgrcac_data_t>(rows[0]).corrid, 7);
  EXPECT_EQ(as<zdw_zdwgrcac_data_t>(rows[1]).rc, 224);
}

// A resource element's values past the fourth are not read: the request is
// made from the name, type, correlator id and qualifier.
TEST(GetTable, ValuesPastTheFourthAreNotRead) {
  const int luwid = 3050;
  const auto submitted = sample("zdwgrcac", {term("REQTYPE", "1"), term("LUWID", std::to_string(luwid)),
                                             term("MGSYS", "QMTEST"), term("ATTRBLOB", "<80;0;6;echo;1;7;Q;x;y;>")});
  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_EQ(codesOf("zdwgrcac", submitted[0]), std::make_pair(0, 0));
  application().connection().waitUntilIdle();
  const auto rows = collectGet(luwid);
  ASSERT_EQ(rows.size(), 2u) << "the result and the trailer";
  const auto& result = as<zdw_zdwgrcac_data_t>(rows[0]);
  EXPECT_EQ(result.corrid, 7);
  const std::string text(result.attrblob, sizeof result.attrblob);
  EXPECT_NE(text.find("<2;0;1;Q;>"), std::string::npos) << "the qualifier is the fourth value: " << text;
  EXPECT_EQ(as<zdw_zdwgrcac_data_t>(rows[1]).rc, 224);
}

// An attribute text whose count is negative gives the values up to the
// text's end (the update's rows joined), on every table that reads one; one
// that stops inside a value is refused and starts nothing.
TEST(RequestTables, ANegativeCountReadsTheValuesToTheTextsEnd) {
  const struct {
    const char* title;
    const char* table;
    std::vector<std::vector<agf::wire::Term>> rows;  // the submit rows, in order
    int32_t rc;
    int key;               // the echo result's attribute that shows what the request was given
    const char* expected;  // its value
  } cases[] = {
      {"an update's text", "zdwurcac", {{term("ATTRBLOB", "<2013;1;-1;a;b;>")}}, 0, 6, "<2013;1;2;a;b;>"},
      {"an update's text over two rows",
       "zdwurcac",
       {{term("LAST", "2"), term("ATTRBLOB", "<2013;1;-1;a;")}, {term("LAST", "1"), term("ATTRBLOB", "b;;c;>")}},
       0,
       6,
       "<2013;1;2;a;b;;c;>"},
      {"an update's rows joined that stop inside a value",
       "zdwurcac",
       {{term("LAST", "2"), term("ATTRBLOB", "<2013;1;-1;a;")}, {term("LAST", "1"), term("ATTRBLOB", "b>")}},
       446,
       0,
       ""},
      {"an action's input", "zdwact", {{term("INATTR", "<1008;1;-1;1;2;>")}}, 0, 6, "<1008;1;2;1;2;>"},
      {"a get's resource element", "zdwgrcac", {{term("ATTRBLOB", "<80;0;-1;echo;1;1;>")}}, 0, 4, "echo"},
  };
  int luwid = 3700;
  for (const auto& c : cases) {
    const std::string table = c.table, id = std::to_string(++luwid);
    std::pair<int32_t, int32_t> codes{-1, -1};
    for (const auto& rowTerms : c.rows) {
      std::vector<agf::wire::Term> terms = {term("REQTYPE", "1"), term("LUWID", id), term("MGSYS", "QMTEST")};
      if (table != "zdwgrcac") terms.insert(terms.end(), {term("CORRID", "1"), term("RESNAME", "echo")});
      if (table == "zdwurcac") terms.push_back(term("UPDTYPE", "2"));
      terms.insert(terms.end(), rowTerms.begin(), rowTerms.end());
      const auto rows = sample(c.table, terms);
      ASSERT_EQ(rows.size(), 1u) << c.title;
      codes = codesOf(table, rows[0]);
    }
    EXPECT_EQ(codes, std::make_pair(c.rc, 0)) << c.title << ": its last row";
    application().connection().waitUntilIdle();
    const auto collected = sample(c.table, {term("REQTYPE", "3"), term("LUWID", id), term("MGSYS", "QMTEST")});
    if (c.rc != 0) {
      EXPECT_TRUE(collected.empty()) << c.title << ": nothing was started";
      continue;
    }
    ASSERT_EQ(collected.size(), 2u) << c.title;
    EXPECT_EQ(codesOf(table, collected[1]).first, 224) << c.title;
    std::string text;
    if (table == "zdwact") {
      const auto& row = as<zdw_zdwact_data_t>(collected[0]);
      text.assign(row.outattr, sizeof row.outattr);
    } else if (table == "zdwurcac") {
      const auto& row = as<zdw_zdwurcac_data_t>(collected[0]);
      text.assign(row.attrblob, sizeof row.attrblob);
    } else {
      const auto& row = as<zdw_zdwgrcac_data_t>(collected[0]);
      text.assign(row.attrblob, sizeof row.attrblob);
    }
    const CMAttributeSet result(text.c_str(), 1);
    EXPECT_EQ(std::string(result.getAttributeValue(CMAttributeKey(c.key, 0)).data()), c.expected) << c.title;
  }
}

// Sets are found by their unit of work: a MGSYS too long for its column must
// not add a request to the unit of work of the queue manager its first 48
// characters name.
TEST(RequestTables, AnOverlongSystemAddsNothingToAPendingUnitOfWork) {
  const std::string name(48, 'S');
  application().defineNewConnection(*new CMDirectConnectedCfgSys(name.c_str(), 7));
  const int luwid = 3100;
  const auto submit = [&](const std::string& system, const char* script, const char* correlator) {
    agf::wire::Term named = term("MGSYS", system);
    named.logical = FLT1_LOGICAL_END_GROUP;  // a cut echo passes by the second group
    return sample("zdwurcac", {named, term("REQTYPE", "1"), term("LUWID", std::to_string(luwid)),
                               term("CORRID", correlator), term("RESNAME", script), term("ATTRBLOB", "<2013;1;1;a;>")});
  };
  ASSERT_EQ(as<zdw_zdwurcac_data_t>(submit(name, "echo", "1")[0]).rc, 0);
  const auto refused = submit(name + ".EVIL", "echo", "2");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(codesOf("zdwurcac", refused[0]), std::make_pair(2, 2058));
  application().connection().waitUntilIdle();
  int answered = 0;
  for (auto rows = sample("zdwurcac", {term("REQTYPE", "3"), term("LUWID", std::to_string(luwid)), term("MGSYS", name)});
       !rows.empty();
       rows = sample("zdwurcac", {term("REQTYPE", "3"), term("LUWID", std::to_string(luwid)), term("MGSYS", name)})) {
    answered += static_cast<int>(rows.size()) - 1;
    if (as<zdw_zdwurcac_data_t>(rows.back()).rc == 224) break;
  }
  EXPECT_EQ(answered, 1) << "the first request only";
}

// A refusal is seen whatever the filter holds: its row is inserted past the
// filter, whose terms (a name cut in the echo) no row could satisfy, on every
// request table, at submit.
TEST(RequestTables, EveryRefusalRowPassesTheFilter) {
  const auto nul = [](const std::string& name) { return name + std::string(1, '\0') + "X"; };
  const std::string longName(48, 'L');
  const std::string longer = longName + "X";
  const std::string resource = longName + ".Q";
  const struct {
    const char* title;
    const char* table;
    std::vector<agf::wire::Term> terms;
    int32_t rc, reason;
  } cases[] = {
      {"a command's MGSYS", "zdwsrca", {term("MGSYS", longer), term("CMDTYPE", "2")}, 2, 2058},
      {"a command's THRUMGSYS", "zdwsrca", {term("MGSYS", "QMX"), term("THRUMGSYS", longer), term("CMDTYPE", "2")}, 2,
       2058},
      {"a connection's MGSYS", "zdwconn", {term("MGSYS", longer)}, 2, 2058},
      {"a discovery's THRUMGSYS", "zdwconn", {term("THRUMGSYS", longer)}, 2, 2058},
      {"a get's MGSYS", "zdwgrcac",
       {term("REQTYPE", "1"), term("LUWID", "3150"), term("MGSYS", longer), term("ATTRBLOB", element("none", 1))}, 2,
       2058},
      {"a get's collect", "zdwgrcac", {term("REQTYPE", "3"), term("LUWID", "3150"), term("MGSYS", longer)}, 2, 2058},
      {"an update's THRUMGSYS", "zdwurcac",
       {term("REQTYPE", "1"), term("LUWID", "3151"), term("MGSYS", "QMTEST"), term("THRUMGSYS", longer),
        term("CORRID", "1"), term("RESNAME", "echo"), term("ATTRBLOB", "<2013;1;1;a;>")},
       2, 2058},
      {"an update's RESNAME", "zdwurcac",
       {term("REQTYPE", "1"), term("LUWID", "3152"), term("MGSYS", "QMTEST"), term("CORRID", "1"), term("LAST", "1"),
        term("RESNAME", resource), term("ATTRBLOB", "<2013;1;1;a;>")},
       2, 3011},
      {"an action's MGSYS", "zdwact",
       {term("REQTYPE", "1"), term("LUWID", "3153"), term("MGSYS", longer), term("RESNAME", "echo")}, 2, 2058},
      {"an action's RESNAME", "zdwact",
       {term("REQTYPE", "1"), term("LUWID", "3154"), term("MGSYS", "QMTEST"), term("RESNAME", resource)}, 2, 3011},
      {"an action's collect", "zdwact", {term("REQTYPE", "3"), term("LUWID", "3153"), term("MGSYS", longer)}, 2, 2058},
      // A NUL counts before the name is looked at.
      {"an action's MGSYS of a blank before a NUL", "zdwact",
       {term("REQTYPE", "1"), term("LUWID", "3157"), term("MGSYS", std::string(" \0QMTEST", 8)),
        term("RESNAME", "echo")},
       2, 2058},
      // A name holding a NUL would be read up to it where it reaches the
      // middleware (QM1 for "QM1\0X") while it is kept and looked up whole:
      // refused as an over-long one is.
      {"a command's MGSYS holding a NUL", "zdwsrca", {term("MGSYS", nul("QMTEST")), term("CMDTYPE", "2")}, 2, 2058},
      {"a command's THRUMGSYS holding a NUL", "zdwsrca",
       {term("MGSYS", "QMX"), term("THRUMGSYS", nul("QMTEST")), term("CMDTYPE", "4")}, 2, 2058},
      {"a connection's MGSYS holding a NUL", "zdwconn", {term("MGSYS", nul("QMTEST"))}, 2, 2058},
      {"a get's MGSYS holding a NUL", "zdwgrcac",
       {term("REQTYPE", "1"), term("LUWID", "3158"), term("MGSYS", nul("QMTEST")),
        term("ATTRBLOB", element("none", 1))},
       2, 2058},
      {"an update's MGSYS holding a NUL", "zdwurcac",
       {term("REQTYPE", "1"), term("LUWID", "3159"), term("MGSYS", nul("QMTEST")), term("CORRID", "1"),
        term("LAST", "1"), term("RESNAME", "echo"), term("ATTRBLOB", "<2013;1;1;a;>")},
       2, 2058},
      {"an update's RESNAME holding a NUL", "zdwurcac",
       {term("REQTYPE", "1"), term("LUWID", "3160"), term("MGSYS", "QMTEST"), term("CORRID", "1"), term("LAST", "1"),
        term("RESNAME", nul("echo")), term("ATTRBLOB", "<2013;1;1;a;>")},
       2, 3011},
      {"an action's MGSYS holding a NUL", "zdwact",
       {term("REQTYPE", "1"), term("LUWID", "3161"), term("MGSYS", nul("QMTEST")), term("RESNAME", "echo")}, 2, 2058},
      {"an action's RESNAME holding a NUL", "zdwact",
       {term("REQTYPE", "1"), term("LUWID", "3162"), term("MGSYS", "QMTEST"), term("RESNAME", nul("echo"))}, 2, 3011},
  };
  for (const auto& c : cases) {
    const auto rows = sample(c.table, c.terms);
    ASSERT_EQ(rows.size(), 1u) << c.title;
    EXPECT_EQ(codesOf(c.table, rows[0]), std::make_pair(c.rc, c.reason)) << c.title;
  }
  application().connection().waitUntilIdle();
  for (int luwid = 3150; luwid <= 3162; ++luwid) {
    for (const char* table : {"zdwgrcac", "zdwurcac", "zdwact"}) {
      EXPECT_TRUE(sample(table, {term("REQTYPE", "3"), term("LUWID", std::to_string(luwid)), term("MGSYS", "QMTEST")})
                      .empty())
          << table << " " << luwid << ": nothing was started";
    }
  }
}

// No connection is known under an empty or blank MGSYS, so it has no unit
// of work: a submit of the get, update and action tables answers 444 and
// makes none, and a collect adds no row. Neither reaches a queue manager,
// even one registered under such a name (which the connect never does).
TEST(RequestTables, AnEmptyOrBlankMgsysHasNoConnection) {
  TwoPhaseApplication& app = application();
  auto* unnamed = new CMDirectConnectedCfgSys("", 7);
  ASSERT_EQ(app.defineNewConnection(*unnamed), 1);
  const auto update = [](const std::string& system, const char* last, const char* luwid) {
    return std::vector<agf::wire::Term>{term("REQTYPE", "1"), term("LUWID", luwid),        term("MGSYS", system),
                                        term("CORRID", "1"),  term("LAST", last),          term("RESNAME", "echo"),
                                        term("ATTRBLOB", "<2013;1;1;a;>")};
  };
  const struct {
    const char* title;
    const char* table;
    std::vector<agf::wire::Term> terms;
    size_t rows;
    int32_t rc;
  } cases[] = {
      {"a get's empty MGSYS", "zdwgrcac",
       {term("REQTYPE", "1"), term("LUWID", "3255"), term("MGSYS", ""), term("ATTRBLOB", element("none", 1))}, 1,
       444},
      {"a get without MGSYS", "zdwgrcac",
       {term("REQTYPE", "1"), term("LUWID", "3255"), term("ATTRBLOB", element("none", 1))}, 1, 444},
      {"a get's collect", "zdwgrcac", {term("REQTYPE", "3"), term("LUWID", "3255"), term("MGSYS", "")}, 0, 0},
      {"an update's blank MGSYS", "zdwurcac", update("   ", "1", "3256"), 1, 444},
      // The rows before the last are held as any are; the last drops them.
      {"an update's first row", "zdwurcac", update(" ", "2", "3257"), 1, 0},
      {"its last row", "zdwurcac", update(" ", "1", "3257"), 1, 444},
      {"an update's blank collect", "zdwurcac", {term("REQTYPE", "3"), term("LUWID", "3256"), term("MGSYS", " ")}, 0,
       0},
      {"an action's empty MGSYS", "zdwact",
       {term("REQTYPE", "1"), term("LUWID", "3258"), term("MGSYS", ""), term("RESNAME", "echo")}, 1, 444},
      {"an action's blank MGSYS", "zdwact",
       {term("REQTYPE", "1"), term("LUWID", "3258"), term("MGSYS", std::string(48, ' ')), term("RESNAME", "echo")}, 1,
       444},
      {"an action's collect", "zdwact", {term("REQTYPE", "3"), term("LUWID", "3258"), term("MGSYS", "  ")}, 0, 0},
  };
  for (const auto& c : cases) {
    const auto rows = sample(c.table, c.terms);
    ASSERT_EQ(rows.size(), c.rows) << c.title;
    if (c.rows != 0) {
      EXPECT_EQ(codesOf(c.table, rows[0]), std::make_pair(c.rc, 0)) << c.title;
    }
  }
  EXPECT_EQ(app.getPartialAgentRequest(3257, 1), nullptr) << "the 444 dropped the gathered text";
  app.connection().waitUntilIdle();
  for (const char* luwid : {"3255", "3256", "3257", "3258"}) {
    for (const char* table : {"zdwgrcac", "zdwurcac", "zdwact"}) {
      for (const char* system : {"", " ", "QMTEST"}) {
        EXPECT_TRUE(sample(table, {term("REQTYPE", "3"), term("LUWID", luwid), term("MGSYS", system)}).empty())
            << table << " " << luwid << " '" << system << "': nothing was started";
      }
    }
  }
  app.noLongerConnected(RWCString(""));
}

// Only a term on a column that chooses what an update or action acts on must
// be an equality: taken as its value, RESNAME!=echo would update echo. Such a
// submit is refused (2, 3035) and starts nothing. Every other term is taken as
// its value, as an equality is: on a get, which only reads, on any column;
// on an update or action, on a column that chooses nothing (CAPPL, ORIGINNODE,
// ACTION, USERID; an action's CORRID and LAST). A term the row's own echo
// fails (CAPPL!=ZZ) hides the echo row, as the framework's filter does.
TEST(RequestTables, OnlyATermOnAColumnThatChoosesWhatAnUpdateOrActionActsOnMustBeAnEquality) {
  const auto inexact = [](const char* column, const std::string& value, uint16_t compare) {
    agf::wire::Term t = term(column, value);
    t.compare = compare;
    return t;
  };
  const struct {
    const char* title;
    const char* table;
    agf::wire::Term given;  // replaces the equality term on its column
    bool runs;
  } cases[] = {
      {"a get's CAPPL not ZZ", "zdwgrcac", inexact("CAPPL", "ZZ", INTF_NE), true},
      {"a get's MGSYS at least", "zdwgrcac", inexact("MGSYS", "QMTEST", INTF_GE), true},
      {"a get's ATTRBLOB at most", "zdwgrcac", inexact("ATTRBLOB", element("echo", 1), INTF_LE), true},
      {"an update's CAPPL", "zdwurcac", inexact("CAPPL", "GT", INTF_GE), true},
      {"an update's ORIGINNODE", "zdwurcac", inexact("ORIGINNODE", "node", INTF_NE), true},
      {"an update's ACTION", "zdwurcac", inexact("ACTION", "0", INTF_GE), true},
      {"an update's USERID", "zdwurcac", inexact("USERID", "tester", INTF_LE), true},
      {"an action's CORRID", "zdwact", inexact("CORRID", "1", INTF_GE), true},
      {"an action's LAST", "zdwact", inexact("LAST", "1", INTF_NE), true},
      {"an update's MGSYS", "zdwurcac", inexact("MGSYS", "QMTEST", INTF_NE), false},
      {"an update's THRUMGSYS", "zdwurcac", inexact("THRUMGSYS", "QMX", INTF_NE), false},
      {"an update's RESNAME", "zdwurcac", inexact("RESNAME", "echo", INTF_NE), false},
      {"an update's RESTYPE", "zdwurcac", inexact("RESTYPE", "4101", INTF_GT), false},
      {"an update's UPDTYPE", "zdwurcac", inexact("UPDTYPE", "3", INTF_NE), false},
      {"an update's REQTYPE", "zdwurcac", inexact("REQTYPE", "1", INTF_GE), false},
      {"an update's LUWID", "zdwurcac", inexact("LUWID", "0", INTF_GT), false},
      {"an update's ATTRBLOB", "zdwurcac", inexact("ATTRBLOB", "<2013;1;1;a;>", INTF_NE), false},
      {"an update's CORRID", "zdwurcac", inexact("CORRID", "1", INTF_LE), false},
      {"an update's LAST", "zdwurcac", inexact("LAST", "1", INTF_NE), false},
      {"an update's UDESC_VAL", "zdwurcac", inexact("UDESC_VAL", "x", INTF_NE), false},
      {"an action's MGSYS", "zdwact", inexact("MGSYS", "QMTEST", INTF_LE), false},
      {"an action's RESNAME", "zdwact", inexact("RESNAME", "echo", INTF_NE), false},
      {"an action's RESTYPE", "zdwact", inexact("RESTYPE", "4105", INTF_LT), false},
      {"an action's ACTTYPE", "zdwact", inexact("ACTTYPE", "2", INTF_NE), false},
      {"an action's INATTR", "zdwact", inexact("INATTR", "<1008;1;1;1;>", INTF_NE), false},
  };
  int luwid = 3400;
  for (const auto& c : cases) {
    const std::string id = std::to_string(++luwid);
    std::vector<agf::wire::Term> terms = {term("REQTYPE", "1"), term("LUWID", id), term("MGSYS", "QMTEST"),
                                          term("CAPPL", "GT")};
    if (std::string(c.table) == "zdwgrcac") {
      terms.push_back(term("ATTRBLOB", element("echo", 1)));
    } else if (std::string(c.table) == "zdwurcac") {
      for (const auto& t : {term("CORRID", "1"), term("UPDTYPE", "2"), term("LAST", "1"), term("RESNAME", "echo"),
                            term("RESTYPE", "4101"), term("ATTRBLOB", "<2013;1;1;a;>")})
        terms.push_back(t);
    } else {
      for (const auto& t :
           {term("CORRID", "1"), term("ACTTYPE", "2"), term("RESNAME", "echo"), term("RESTYPE", "4105")})
        terms.push_back(t);
    }
    std::erase_if(terms, [&](const agf::wire::Term& t) { return t.column == c.given.column; });
    terms.push_back(c.given);
    const auto rows = sample(c.table, terms);
    if (!c.runs) {
      ASSERT_EQ(rows.size(), 1u) << c.title;
      EXPECT_EQ(codesOf(c.table, rows[0]), std::make_pair(2, 3035)) << c.title;
    } else if (!rows.empty()) {
      EXPECT_EQ(codesOf(c.table, rows[0]), std::make_pair(0, 0)) << c.title;
    }
    application().connection().waitUntilIdle();
    const auto collected = sample(c.table, {term("REQTYPE", "3"), term("LUWID", id), term("MGSYS", "QMTEST")});
    EXPECT_EQ(collected.size(), c.runs ? 2u : 0u) << c.title << ": one result and the trailer, or nothing started";
    if (c.runs && !collected.empty()) {
      EXPECT_EQ(codesOf(c.table, collected.back()).first, 224) << c.title;
    }
  }
}

// A unit of work is found by its LUWID alone and belongs to the queue manager
// (and the route to it) its first submit named: a submit or collect of that
// LUWID that names another MGSYS or THRUMGSYS is refused with 447, and adds
// nothing to the unit of work and returns nothing of it.
TEST(RequestTables, ARowOfAnotherQueueManagerNeverJoinsAUnitOfWork) {
  const int luwid = 3200;
  const std::string id = std::to_string(luwid);
  const auto first = sample("zdwgrcac", {term("REQTYPE", "1"), term("LUWID", id), term("MGSYS", "QMTEST"),
                                         term("ATTRBLOB", element("echo", 1))});
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(as<zdw_zdwgrcac_data_t>(first[0]).rc, 0);
  const struct {
    const char* title;
    const char* table;
    std::vector<agf::wire::Term> terms;
  } cases[] = {
      {"a get of another queue manager", "zdwgrcac",
       {term("REQTYPE", "1"), term("MGSYS", "QMOTHER"), term("ATTRBLOB", element("echo", 2))}},
      {"a delete", "zdwurcac",
       {term("REQTYPE", "1"), term("MGSYS", "QMOTHER"), term("CORRID", "3"), term("UPDTYPE", "3"), term("LAST", "1"),
        term("RESNAME", "echo"), term("ATTRBLOB", "<2013;1;1;a;>")}},
      {"the first of an update's rows", "zdwurcac",
       {term("REQTYPE", "1"), term("MGSYS", "QMOTHER"), term("CORRID", "4"), term("UPDTYPE", "1"), term("LAST", "2"),
        term("RESNAME", "echo"), term("ATTRBLOB", "<2013;1;1;a;>")}},
      {"an action", "zdwact",
       {term("REQTYPE", "1"), term("MGSYS", "QMOTHER"), term("CORRID", "5"), term("ACTTYPE", "2"),
        term("RESNAME", "echo")}},
      {"a get through another queue manager", "zdwgrcac",
       {term("REQTYPE", "1"), term("MGSYS", "QMTEST"), term("THRUMGSYS", "QMOTHER"),
        term("ATTRBLOB", element("echo", 6))}},
      {"a get's collect", "zdwgrcac", {term("REQTYPE", "3"), term("MGSYS", "QMOTHER")}},
      {"an update's collect", "zdwurcac", {term("REQTYPE", "3"), term("MGSYS", "QMOTHER")}},
      {"an action's collect", "zdwact", {term("REQTYPE", "3"), term("MGSYS", "QMOTHER")}},
      {"a collect through another queue manager", "zdwgrcac",
       {term("REQTYPE", "3"), term("MGSYS", "QMTEST"), term("THRUMGSYS", "QMOTHER")}},
  };
  application().connection().waitUntilIdle();
  for (const auto& c : cases) {
    std::vector<agf::wire::Term> terms = c.terms;
    terms.push_back(term("LUWID", id));
    const auto rows = sample(c.table, terms);
    ASSERT_EQ(rows.size(), 1u) << c.title;
    EXPECT_EQ(codesOf(c.table, rows[0]), std::make_pair(447, 0)) << c.title;
  }
  EXPECT_EQ(application().getPartialAgentRequest(luwid, 4), nullptr) << "no partial request was kept";
  // The queue manager's own collect, its name padded as the middleware
  // allows, finds the first request alone.
  application().connection().waitUntilIdle();
  const auto rows = sample("zdwgrcac", {term("REQTYPE", "3"), term("LUWID", id), term("MGSYS", "QMTEST  ")});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(as<zdw_zdwgrcac_data_t>(rows[0]).corrid, 1);
  EXPECT_EQ(as<zdw_zdwgrcac_data_t>(rows[1]).rc, 224);
}

// Two callers submit one LUWID at once, each for its own queue manager: one
// unit of work is made, for one of them, and the other is refused.
TEST(RequestTables, TwoCallersOfOneLuwidOnTwoQueueManagersAtOnce) {
  for (int round = 0; round < 30; ++round) {
    const std::string id = std::to_string(3300 + round);
    const std::string systems[2] = {"QMTEST", "QMOTHER"};
    int32_t codes[2] = {-1, -1};
    std::atomic<int> ready{0};
    auto caller = [&](int which) {
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();
      const auto rows = sample("zdwgrcac", {term("REQTYPE", "1"), term("LUWID", id), term("MGSYS", systems[which]),
                                            term("ATTRBLOB", element("echo", which + 1))});
      if (rows.size() == 1) codes[which] = as<zdw_zdwgrcac_data_t>(rows[0]).rc;
    };
    std::thread one(caller, 0), two(caller, 1);
    one.join();
    two.join();
    ASSERT_TRUE((codes[0] == 0 && codes[1] == 447) || (codes[0] == 447 && codes[1] == 0))
        << "round " << round << ": " << codes[0] << " " << codes[1];
    const int winner = codes[0] == 0 ? 0 : 1;
    application().connection().waitUntilIdle();
    const auto refused = sample("zdwgrcac", {term("REQTYPE", "3"), term("LUWID", id), term("MGSYS", systems[1 - winner])});
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(as<zdw_zdwgrcac_data_t>(refused[0]).rc, 447);
    const auto rows = sample("zdwgrcac", {term("REQTYPE", "3"), term("LUWID", id), term("MGSYS", systems[winner])});
    ASSERT_EQ(rows.size(), 2u) << "round " << round << ": the winner's one result and the trailer";
    EXPECT_EQ(as<zdw_zdwgrcac_data_t>(rows[0]).corrid, winner + 1);
    EXPECT_EQ(as<zdw_zdwgrcac_data_t>(rows[1]).rc, 224);
  }
}

// A unit of work is its submitter's: a submit or collect of its LUWID by
// another user (the USERID column left blank) is refused with 447 and REASON
// 2035 on every table, adds nothing to it and returns nothing of it.
TEST(RequestTables, AnotherUsersRowNeverJoinsOrCollectsAUnitOfWork) {
  const int luwid = 3500;
  const std::string id = std::to_string(luwid);
  const auto first = sample("zdwgrcac", {term("REQTYPE", "1"), term("LUWID", id), term("MGSYS", "QMTEST"),
                                         term("ATTRBLOB", element("echo", 1))},
                            "alice");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(as<zdw_zdwgrcac_data_t>(first[0]).rc, 0);
  const struct {
    const char* title;
    const char* table;
    std::vector<agf::wire::Term> terms;
  } cases[] = {
      {"a get", "zdwgrcac", {term("REQTYPE", "1"), term("ATTRBLOB", element("echo", 2))}},
      {"a delete", "zdwurcac",
       {term("REQTYPE", "1"), term("CORRID", "3"), term("UPDTYPE", "3"), term("LAST", "1"), term("RESNAME", "echo"),
        term("ATTRBLOB", "<2013;1;1;a;>")}},
      {"the first of an update's rows", "zdwurcac",
       {term("REQTYPE", "1"), term("CORRID", "4"), term("UPDTYPE", "1"), term("LAST", "2"), term("RESNAME", "echo"),
        term("ATTRBLOB", "<2013;1;1;a;>")}},
      {"an action", "zdwact",
       {term("REQTYPE", "1"), term("CORRID", "5"), term("ACTTYPE", "2"), term("RESNAME", "echo")}},
      {"a get's collect", "zdwgrcac", {term("REQTYPE", "3")}},
      {"an update's collect", "zdwurcac", {term("REQTYPE", "3")}},
      {"an action's collect", "zdwact", {term("REQTYPE", "3")}},
  };
  application().connection().waitUntilIdle();
  for (const auto& c : cases) {
    std::vector<agf::wire::Term> terms = c.terms;
    terms.insert(terms.end(), {term("LUWID", id), term("MGSYS", "QMTEST")});
    const auto rows = sample(c.table, terms, "mallory");
    ASSERT_EQ(rows.size(), 1u) << c.title;
    EXPECT_EQ(codesOf(c.table, rows[0]), std::make_pair(447, 2035)) << c.title;
  }
  EXPECT_EQ(application().getPartialAgentRequest(luwid, 4), nullptr) << "no partial request was kept";
  application().connection().waitUntilIdle();
  const auto rows = sample("zdwgrcac", {term("REQTYPE", "3"), term("LUWID", id), term("MGSYS", "QMTEST")}, "alice");
  ASSERT_EQ(rows.size(), 2u) << "the submitter's one result and the trailer";
  EXPECT_EQ(as<zdw_zdwgrcac_data_t>(rows[0]).corrid, 1);
  EXPECT_EQ(as<zdw_zdwgrcac_data_t>(rows[1]).rc, 224);
}

// A row refused for what it names, with the LUWID and CORRID of a partial
// update request another caller (another user, MGSYS or THRUMGSYS) is
// sending, leaves that request as it was, whether or not more rows of its
// own were to follow: the other caller's last row then updates with the
// whole text it sent. A row of the same caller (user and queue manager)
// refused with more to follow is a row of that update whatever resource it
// names: the update would run without its text, so it is broken, its last
// row answers 225 and nothing runs (a NOPURGE in that row would be lost).
TEST(UpdateTable, ARefusedRowLeavesAnotherCallersPartialRequestAlone) {
  const std::string longName(48, 'R');
  const struct {
    const char* title;
    std::vector<agf::wire::Term> terms;
    const char* user;
    std::pair<int32_t, int32_t> codes;
    bool sameCaller;
  } cases[] = {
      {"a MGSYS longer than its column", {term("MGSYS", longName + "X"), term("RESNAME", "echo")}, "bob", {2, 2058},
       false},
      {"a RESNAME longer than its column", {term("MGSYS", "QMTEST"), term("RESNAME", longName + "X")}, "bob",
       {2, 3011}, false},
      {"the same user's RESNAME longer than its column",
       {term("MGSYS", "QMTEST"), term("RESNAME", longName + "X")}, "alice", {2, 3011}, true},
      {"another resource of the same user", {term("MGSYS", "QMTEST"), term("RESNAME", "other")}, "alice", {447, 0},
       true},
      {"another resource type of the same user",
       {term("MGSYS", "QMTEST"), term("RESNAME", "echo"), term("RESTYPE", "5")}, "alice", {447, 0}, true},
      {"another resource of another user", {term("MGSYS", "QMTEST"), term("RESNAME", "other")}, "bob", {447, 2035},
       false},
      {"another user naming the same", {term("MGSYS", "QMTEST"), term("RESNAME", "echo")}, "bob", {447, 2035}, false},
      {"another queue manager of the same user", {term("MGSYS", "QMOTHER"), term("RESNAME", "echo")}, "alice",
       {447, 0}, false},
      {"another route of the same user",
       {term("MGSYS", "QMTEST"), term("THRUMGSYS", "QMOTHER"), term("RESNAME", "echo")}, "alice", {447, 0}, false},
      {"the same user's row of another update type",
       {term("MGSYS", "QMTEST"), term("RESNAME", "echo"), term("UPDTYPE", "3")}, "alice", {447, 0}, true},
  };
  int luwid = 3600;
  for (const auto& c : cases) {
    for (const char* refusedLast : {"1", "2"}) {
      const std::string id = std::to_string(++luwid);
      auto row = [&](const char* last, const char* text) {
        return std::vector<agf::wire::Term>{term("REQTYPE", "1"), term("LUWID", id), term("CORRID", "1"),
                                            term("LAST", last), term("ATTRBLOB", text)};
      };
      std::vector<agf::wire::Term> mine = row("2", "<2013;1;1;ab");
      mine.insert(mine.end(), {term("MGSYS", "QMTEST"), term("RESNAME", "echo"), term("UPDTYPE", "2")});
      const auto began = sample("zdwurcac", mine, "alice");
      ASSERT_EQ(began.size(), 1u) << c.title;
      ASSERT_EQ(codesOf("zdwurcac", began[0]), std::make_pair(0, 0)) << c.title;
      std::vector<agf::wire::Term> theirs = row(refusedLast, "<2013;1;1;x;>");
      theirs.insert(theirs.end(), c.terms.begin(), c.terms.end());
      const bool typed = std::any_of(c.terms.begin(), c.terms.end(),
                                     [](const agf::wire::Term& t) { return t.column == "UPDTYPE"; });
      if (!typed) theirs.push_back(term("UPDTYPE", "2"));
      const auto refused = sample("zdwurcac", theirs, c.user);
      ASSERT_EQ(refused.size(), 1u) << c.title;
      EXPECT_EQ(codesOf("zdwurcac", refused[0]), c.codes) << c.title;
      const bool broken = c.sameCaller && std::string(refusedLast) == "2";
      std::vector<agf::wire::Term> last = row("1", "c;>");
      last.insert(last.end(), {term("MGSYS", "QMTEST"), term("RESNAME", "echo"), term("UPDTYPE", "2")});
      const auto ended = sample("zdwurcac", last, "alice");
      ASSERT_EQ(ended.size(), 1u) << c.title;
      application().connection().waitUntilIdle();
      const auto result =
          sample("zdwurcac", {term("REQTYPE", "3"), term("LUWID", id), term("MGSYS", "QMTEST")}, "alice");
      if (broken) {
        EXPECT_EQ(codesOf("zdwurcac", ended[0]), std::make_pair(225, 0)) << c.title << ": its own row was refused";
        EXPECT_TRUE(result.empty()) << c.title << ": nothing ran";
        continue;
      }
      EXPECT_EQ(codesOf("zdwurcac", ended[0]), std::make_pair(0, 0)) << c.title << ": the text came whole";
      ASSERT_FALSE(result.empty()) << c.title;
      const std::string text(as<zdw_zdwurcac_data_t>(result[0]).attrblob, sizeof(zdw_zdwurcac_data_t::attrblob));
      EXPECT_NE(text.find("abc"), std::string::npos) << c.title << ": " << text;
    }
  }
}

// Two callers send the first row of a partial update request of one LUWID
// and CORRID at once: one of them holds it, the other is refused with 447,
// and the holder's last row updates with the text it sent alone.
TEST(UpdateTable, TwoFirstRowsOfOnePartialRequestAtOnce) {
  for (int round = 0; round < 20; ++round) {
    const std::string id = std::to_string(3700 + round);
    const std::string users[2] = {"alice", "bob"};
    std::pair<int32_t, int32_t> codes[2] = {{-1, -1}, {-1, -1}};
    std::atomic<int> ready{0};
    auto caller = [&](int which) {
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();
      const auto rows = sample("zdwurcac",
                               {term("REQTYPE", "1"), term("LUWID", id), term("CORRID", "1"), term("MGSYS", "QMTEST"),
                                term("RESNAME", "echo"), term("UPDTYPE", "2"), term("LAST", "2"),
                                term("ATTRBLOB", "<2013;1;1;" + users[which])},
                               users[which]);
      if (rows.size() == 1) codes[which] = codesOf("zdwurcac", rows[0]);
    };
    std::thread one(caller, 0), two(caller, 1);
    one.join();
    two.join();
    const std::pair<int32_t, int32_t> held{0, 0};
    ASSERT_TRUE((codes[0] == held && codes[1].first == 447) || (codes[0].first == 447 && codes[1] == held))
        << "round " << round << ": " << codes[0].first << " " << codes[1].first;
    const int winner = codes[0] == held ? 0 : 1;
    const auto last = sample("zdwurcac",
                             {term("REQTYPE", "1"), term("LUWID", id), term("CORRID", "1"), term("MGSYS", "QMTEST"),
                              term("RESNAME", "echo"), term("UPDTYPE", "2"), term("LAST", "1"), term("ATTRBLOB", "!;>")},
                             users[winner]);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(codesOf("zdwurcac", last[0]), held) << "round " << round;
    application().connection().waitUntilIdle();
    const auto result =
        sample("zdwurcac", {term("REQTYPE", "3"), term("LUWID", id), term("MGSYS", "QMTEST")}, users[winner]);
    ASSERT_FALSE(result.empty());
    const std::string text(as<zdw_zdwurcac_data_t>(result[0]).attrblob, sizeof(zdw_zdwurcac_data_t::attrblob));
    EXPECT_NE(text.find(users[winner] + "!"), std::string::npos) << "round " << round << ": " << text;
  }
}

// A row refused before its resource's last row leaves the resource broken:
// each further row of it, up to its last, is refused with 225, where it
// would begin the attribute text again from the middle and its last row
// would update with part of it. Another caller's update of those ids is its
// own and runs whole; after the last row the ids are free again.
TEST(UpdateTable, ARowRefusedBeforeTheLastLeavesItsResourceBroken) {
  const int luwid = 3600;
  const std::string id = std::to_string(luwid);
  const auto row = [&](const char* system, const char* last, const char* piece, const std::string& user = "tester") {
    const auto rows = sample("zdwurcac",
                             {term("REQTYPE", "1"), term("LUWID", id), term("MGSYS", system), term("CORRID", "1"),
                              term("UPDTYPE", "2"), term("LAST", last), term("RESNAME", "echo"),
                              term("ATTRBLOB", piece)},
                             user);
    return rows.size() == 1 ? codesOf("zdwurcac", rows[0]) : std::make_pair(-1, -1);
  };
  // The LUWID is QMTEST's unit of work while a get of it runs.
  ASSERT_EQ(as<zdw_zdwgrcac_data_t>(sample("zdwgrcac", {term("REQTYPE", "1"), term("LUWID", id),
                                                        term("MGSYS", "QMTEST"), term("ATTRBLOB", element("echo", 1))})[0])
                .rc,
            0);
  EXPECT_EQ(row("QMOTHER", "2", "<2013;1;1;first "), std::make_pair(447, 0)) << "its first row";
  application().connection().waitUntilIdle();
  ASSERT_EQ(as<zdw_zdwgrcac_data_t>(collectGet(luwid).back()).rc, 224) << "the LUWID is free again";
  const struct {
    const char* title;
    const char* last;
    const char* piece;
    const char* user;
    std::pair<int32_t, int32_t> codes;
  } steps[] = {
      {"its second row", "2", "piece;>", "tester", {225, 0}},
      {"another user's first row of the ids", "2", "<2013;1;1;mall", "mallory", {0, 0}},
      {"its last row", "1", "piece;>", "tester", {225, 0}},
      {"another user's last row", "1", "ory;>", "mallory", {0, 0}},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(row("QMOTHER", step.last, step.piece, step.user), step.codes) << step.title;
  }
  application().connection().waitUntilIdle();
  const auto others =
      sample("zdwurcac", {term("REQTYPE", "3"), term("LUWID", id), term("MGSYS", "QMOTHER")}, "mallory");
  ASSERT_EQ(others.size(), 2u) << "another user's update ran whole";
  const std::string text(as<zdw_zdwurcac_data_t>(others[0]).attrblob, sizeof(zdw_zdwurcac_data_t::attrblob));
  EXPECT_NE(text.find(";mallory;"), std::string::npos) << text;
  EXPECT_EQ(application().getPartialAgentRequest(luwid, 1), nullptr) << "nothing gathered";
  // Sent again whole, the resource is updated.
  EXPECT_EQ(row("QMOTHER", "2", "<2013;1;1;whole "), std::make_pair(0, 0));
  EXPECT_EQ(row("QMOTHER", "1", "text;>"), std::make_pair(0, 0));
  application().connection().waitUntilIdle();
  const auto done = sample("zdwurcac", {term("REQTYPE", "3"), term("LUWID", id), term("MGSYS", "QMOTHER")});
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(codesOf("zdwurcac", done[0]), std::make_pair(0, 0));
  EXPECT_EQ(as<zdw_zdwurcac_data_t>(done[1]).rc, 224);
}

// Partial update requests are bounded: a row past ZDW_PARTIAL_MAX_REQUESTS
// (64 in this program) is refused with RC 2, REASON 2071, and keeps nothing.
TEST(UpdateTable, APartialRequestPastTheBoundIsRefused) {
  const int luwid = 3400;
  std::pair<int32_t, int32_t> refusal{0, 0};
  int kept = 0;
  for (; kept <= 64; ++kept) {
    const auto rows = sample("zdwurcac", {term("REQTYPE", "1"), term("LUWID", std::to_string(luwid)),
                                          term("MGSYS", "QMTEST"), term("CORRID", std::to_string(kept)),
                                          term("LAST", "2"), term("RESNAME", "echo"), term("ATTRBLOB", "<2013;1;1;")});
    ASSERT_EQ(rows.size(), 1u);
    refusal = codesOf("zdwurcac", rows[0]);
    if (refusal.first != 0) break;
  }
  EXPECT_EQ(refusal, std::make_pair(2, 2071)) << "after " << kept << " partial requests";
  EXPECT_LE(kept, 64);
  EXPECT_EQ(application().getPartialAgentRequest(luwid, kept), nullptr);
  for (int correlator = 0; correlator < kept; ++correlator) {
    std::unique_ptr<CMPartialAgentRequest> partial(application().getPartialAgentRequest(luwid, correlator));
    EXPECT_NE(partial, nullptr) << correlator;
  }
}

// Two collect samples of one unit of work overlap while the fake connection
// completes its requests and a third sample adds to the unit of work: every
// result comes back exactly once, whichever sample returns it, and the set
// that one sample completes is deleted only after the other let it go.
TEST(TwoPhaseConcurrency, OverlappingSamplesOfOneUnitOfWork) {
  zgt::testing::runWithWatchdog("overlapping samples", 240, [] {
    for (int round = 0; round < 25; ++round) {
      const int luwid = 1000 + round;
      sample("zdwgrcac", {term("REQTYPE", "1"), term("LUWID", std::to_string(luwid)), term("MGSYS", "QMTEST"),
                          term("ATTRBLOB", element("many:5:40", 1) + element("many:5:40", 2))});
      std::atomic<int> results{0};
      auto collector = [&] {
        for (int tries = 0; tries < 100000; ++tries) {
          const auto rows = collectGet(luwid);
          if (rows.empty()) return;  // completed by this or the other sample
          for (const std::string& row : rows) {
            if (as<zdw_zdwgrcac_data_t>(row).rc == 0) ++results;
          }
        }
      };
      std::thread first(collector), second(collector);
      std::thread adder([&] {
        sample("zdwgrcac", {term("REQTYPE", "1"), term("LUWID", std::to_string(luwid)), term("MGSYS", "QMTEST"),
                            term("ATTRBLOB", element("many:2:40", 3))});
      });
      adder.join();
      first.join();
      second.join();
      // The added request may have started a new set after the first was
      // complete: it is collected here.
      application().connection().waitUntilIdle();
      for (auto rows = collectGet(luwid); !rows.empty(); rows = collectGet(luwid)) {
        for (const std::string& row : rows) {
          if (as<zdw_zdwgrcac_data_t>(row).rc == 0) ++results;
        }
      }
      EXPECT_EQ(results.load(), 12) << "round " << round;
    }
  });
}

// A request whose code changes before it is done (a command-text reply set's
// header gives a failure code, the set's error message the final one): its
// error row carries the final codes, so no collect reports it while it runs.
TEST(GetTable, AnErrorRowWaitsUntilItsRequestIsDone) {
  const int luwid = 2000;
  sample("zdwgrcac", {term("REQTYPE", "1"), term("LUWID", std::to_string(luwid)), term("MGSYS", "QMTEST"),
                      term("ATTRBLOB", element("provisional:712:2:2085", 1))});
  application().connection().waitUntilIdle();  // held at the gate with code 712
  auto rows = collectGet(luwid);
  ASSERT_EQ(rows.size(), 1u) << "only the trailer while the request runs";
  EXPECT_EQ(as<zdw_zdwgrcac_data_t>(rows.back()).rc, 222);
  application().connection().release();
  application().connection().waitUntilIdle();
  rows = collectGet(luwid);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(as<zdw_zdwgrcac_data_t>(rows[0]).rc, 2);
  EXPECT_EQ(as<zdw_zdwgrcac_data_t>(rows[0]).reason, 2085);
  EXPECT_EQ(as<zdw_zdwgrcac_data_t>(rows.back()).rc, 224);
}

// Random and mutated texts through the UTF-8 readers and the submit phases.
TEST(TwoPhaseFuzz, TextsNeverBreakTheReadersOrTheSubmits) {
  std::mt19937 random(20261214);
  const std::vector<std::string> seeds = {
      "6109;Payroll input", "<80;0;3;none;1;1;>", "<83;0;1;QSG;><7;0;2;a;b;><2013;1;1;d;>", "caf\xC3\xA9 \xE2\x82\xAC",
      "<80;0;4;none;1;2;qual;>",
  };
  auto mutate = [&](std::string text) {
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
      const size_t at = text.empty() ? 0 : random() % text.size();
      switch (random() % 4) {
        case 0:
          if (!text.empty()) text[at] = static_cast<char>(random() % 255 + 1);
          break;
        case 1:
          text.insert(at, 1, "<>;0123456789\xC3\xE2\x80"[random() % 16]);
          break;
        case 2:
          if (!text.empty()) text.erase(at, 1 + random() % 4);
          break;
        default:
          text += text.substr(at, random() % 20);
          break;
      }
    }
    return text;
  };
  auto randomText = [&] {
    std::string text(random() % 200, ' ');
    for (char& c : text) c = static_cast<char>(random() % 255 + 1);
    return text;
  };
  for (int i = 0; i < 600; ++i) {
    const std::string text = (i % 3 == 0) ? randomText() : mutate(seeds[random() % seeds.size()]);
    // The validity check agrees with the code-page translation of UTF-8.
    char utf16[1024];
    int status = 0;
    NLS2_TranslateString(1200, utf16, sizeof utf16, 1208, text.c_str(), static_cast<int>(text.size()), nullptr,
                         nullptr, &status);
    EXPECT_EQ(isValidUTF8String(text.c_str()), status == 0 ? 1 : 0) << i;
    CMAttribute attribute;
    getUTF8Desc(text.c_str(), attribute, static_cast<int>(i % 2), 819);
    char column[128];
    createUTF8Desc(attribute, column, sizeof column);

    const std::string luwid = std::to_string(5000 + i % 7);
    const auto get = sample("zdwgrcac", {term("REQTYPE", "1"), term("LUWID", luwid), term("MGSYS", "QMTEST"),
                                         term("ATTRBLOB", text.substr(0, 512))});
    const auto action = sample("zdwact", {term("REQTYPE", "1"), term("LUWID", luwid), term("MGSYS", "QMTEST"),
                                          term("RESNAME", "none"), term("INATTR", text.substr(0, 256))});
    const auto update = sample("zdwurcac", {term("REQTYPE", "1"), term("LUWID", luwid), term("MGSYS", "QMTEST"),
                                            term("RESNAME", "attrs:30"), term("CORRID", std::to_string(i)),
                                            term("LAST", i % 4 == 0 ? "2" : "1"), term("ATTRBLOB", text.substr(0, 512)),
                                            term("UDESC_VAL", text.substr(0, 128))});
    for (const auto* rows : {&get, &action, &update}) {
      for (const std::string& row : *rows) EXPECT_NE(as<zdw_zdwgrcac_data_t>(row).rc, 445) << i;
    }
  }
  application().connection().waitUntilIdle();
  for (int luwid = 5000; luwid < 5007; ++luwid) {
    for (const char* table : {"zdwgrcac", "zdwact", "zdwurcac"}) {
      sample(table, {term("REQTYPE", "3"), term("LUWID", std::to_string(luwid)), term("MGSYS", "QMTEST")});
    }
  }
  // The partial requests its first rows began would stay for the whole
  // program and hold the other tests' rows at ZDW_PARTIAL_MAX_REQUESTS.
  for (int i = 0; i < 600; i += 4) delete application().getPartialAgentRequest(5000 + i % 7, i);
}

}  // namespace

// A row refused for its USERID (RC 2, REASON 2035) is a refused row of its
// own resource like any other: a partial request it would have joined is
// broken (its later rows up to the last answer 225, and nothing updates with
// part of the text), a first row of it leaves the resource broken, and a last
// row ends it. Another caller's partial request of those ids stays whole.
TEST(UpdateTable, ARowRefusedForItsUserIdEndsItsOwnResource) {
  using Codes = std::pair<int32_t, int32_t>;
  const Codes ok{0, 0}, notAuthorized{2, 2035}, broken{225, 0};
  struct Step {
    const char* user;
    const char* userId;  // null: none
    const char* last;
    const char* piece;
    Codes codes;
  };
  const struct {
    const char* title;
    std::vector<Step> steps;
    const char* updated;  // the text the update ran with; null: none ran
  } cases[] = {
      {"a middle row",
       {{"alice", nullptr, "2", "<2013;1;1;ab", ok},
        {"alice", "bob", "2", "XY", notAuthorized},
        {"alice", nullptr, "1", "c;>", broken}},
       nullptr},
      {"a first row",
       {{"alice", "bob", "2", "<2013;1;1;ab", notAuthorized},
        {"alice", nullptr, "2", "XY", broken},
        {"alice", nullptr, "1", "c;>", broken}},
       nullptr},
      {"a last row, then the update sent again whole",
       {{"alice", nullptr, "2", "<2013;1;1;ab", ok},
        {"alice", "bob", "1", "c;>", notAuthorized},
        {"alice", nullptr, "2", "<2013;1;1;wh", ok},
        {"alice", nullptr, "1", "ole;>", ok}},
       "whole"},
      {"another caller's row of the ids",
       {{"alice", nullptr, "2", "<2013;1;1;ab", ok},
        {"mallory", "bob", "2", "XY", notAuthorized},
        {"mallory", "bob", "1", "XY;>", notAuthorized},
        {"alice", nullptr, "1", "c;>", ok}},
       "abc"},
  };
  int luwid = 3900;
  for (const auto& c : cases) {
    const std::string id = std::to_string(++luwid);
    for (const Step& step : c.steps) {
      std::vector<agf::wire::Term> terms{term("REQTYPE", "1"), term("LUWID", id),          term("MGSYS", "QMTEST"),
                                         term("CORRID", "1"),  term("UPDTYPE", "2"),       term("LAST", step.last),
                                         term("RESNAME", "echo"), term("ATTRBLOB", step.piece)};
      if (step.userId != nullptr) terms.push_back(term("USERID", step.userId));
      const auto rows = sample("zdwurcac", terms, step.user);
      ASSERT_EQ(rows.size(), 1u) << c.title;
      EXPECT_EQ(codesOf("zdwurcac", rows[0]), step.codes) << c.title << ": " << step.user << " " << step.piece;
    }
    application().connection().waitUntilIdle();
    const auto result = sample("zdwurcac", {term("REQTYPE", "3"), term("LUWID", id), term("MGSYS", "QMTEST")}, "alice");
    if (c.updated == nullptr) {
      EXPECT_TRUE(result.empty()) << c.title << ": an update ran";
      continue;
    }
    ASSERT_FALSE(result.empty()) << c.title;
    const std::string text(as<zdw_zdwurcac_data_t>(result[0]).attrblob, sizeof(zdw_zdwurcac_data_t::attrblob));
    EXPECT_NE(text.find(std::string(";") + c.updated + ";"), std::string::npos) << c.title << ": " << text.c_str();
  }
  EXPECT_EQ(application().getPartialAgentRequest(luwid, 1), nullptr);
}

// A row refused while more rows of its update follow ends its caller's own
// resource, whatever refused it: its later rows up to its last answer 225
// and nothing runs. Another caller's update of the same LUWID and CORRID,
// held first, runs whole, and its collect returns its own result alone. Left
// open, the refused resource's last row would run alone: a delete whose
// first row said NOPURGE would purge, an alter would lose its first rows.
// The same user on the same queue manager is the same caller, whatever
// resource its rows name: its update held first is broken too, as it would
// run without the refused row's text.
TEST(UpdateTable, ARowRefusedWithMoreToFollowEndsOnlyItsCallersResource) {
  using Codes = std::pair<int32_t, int32_t>;
  const Codes ok{0, 0}, broken{225, 0};
  const auto inexact = [](const char* column, const std::string& value) {
    agf::wire::Term t = term(column, value);
    t.compare = INTF_NE;
    return t;
  };
  struct Caller {
    const char* user;
    const char* system;
    const char* updateType;
  };
  const Caller holder{"alice", "QMOTHER", "2"};
  const struct {
    const char* title;
    Caller refused;
    std::vector<agf::wire::Term> firstTerms;  // replace those of the refused caller's first row
    const char* firstText;
    const char* lastText;
    Codes firstCodes;
    bool collectedFirst;  // the holder collects before the refused caller's last row
    bool sameCaller = false;  // the holder's update is broken too
  } cases[] = {
      {"a delete without purge on another queue manager, another user's ids held",
       {"bob", "QMTEST", "3"}, {}, "<1007;1;1;0;>", "", {447, 2035}, true},
      {"an alter on another queue manager, the same user's ids held",
       {"alice", "QMTEST", "2"}, {}, "<2013;1;1;lost;>", "<2014;1;1;4321;>", {447, 0}, true},
      {"a first row whose USERID is not the caller's",
       {"bob", "QMTEST", "3"}, {term("USERID", "mallory")}, "<1007;1;1;0;>", "", {2, 2035}, true},
      {"a delete on the same queue manager by the same user",
       {"alice", "QMOTHER", "3"}, {}, "<1007;1;1;0;>", "", {447, 0}, false, true},
      {"a first row whose ATTRBLOB term is no equality",
       {"bob", "QMTEST", "3"}, {inexact("ATTRBLOB", "<1007;1;1;0;>")}, "<1007;1;1;0;>", "", {2, 3035}, true},
  };
  int luwid = 4000;
  for (const auto& c : cases) {
    const std::string id = std::to_string(++luwid);
    const auto submit = [&](const Caller& caller, const char* last, const std::string& piece,
                            const std::vector<agf::wire::Term>& given = {}) {
      std::vector<agf::wire::Term> terms{term("REQTYPE", "1"),      term("LUWID", id),
                                         term("CORRID", "1"),       term("MGSYS", caller.system),
                                         term("UPDTYPE", caller.updateType),
                                         term("LAST", last),        term("RESNAME", "echo"),
                                         term("ATTRBLOB", piece)};
      for (const auto& t : given) {
        std::erase_if(terms, [&](const agf::wire::Term& old) { return old.column == t.column; });
        terms.push_back(t);
      }
      const auto rows = sample("zdwurcac", terms, caller.user);
      return rows.size() == 1 ? codesOf("zdwurcac", rows[0]) : Codes{-1, -1};
    };
    ASSERT_EQ(submit(holder, "2", "<2013;1;1;wh"), ok) << c.title;
    EXPECT_EQ(submit(c.refused, "2", c.firstText, c.firstTerms), c.firstCodes) << c.title << ": its first row";
    EXPECT_EQ(submit(holder, "1", "ole;>"), c.sameCaller ? broken : ok) << c.title << ": the holder's last row";
    const auto collectHolder = [&] {
      application().connection().waitUntilIdle();
      return sample("zdwurcac", {term("REQTYPE", "3"), term("LUWID", id), term("MGSYS", holder.system)}, holder.user);
    };
    std::vector<std::string> held;
    if (c.collectedFirst) held = collectHolder();
    EXPECT_EQ(submit(c.refused, "1", c.lastText), broken) << c.title << ": its last row";
    if (!c.collectedFirst) held = collectHolder();
    application().connection().waitUntilIdle();
    if (c.sameCaller) {
      EXPECT_TRUE(held.empty()) << c.title << ": nothing ran";
      continue;
    }
    ASSERT_EQ(held.size(), 2u) << c.title << ": the holder's result and the trailer";
    const std::string text(as<zdw_zdwurcac_data_t>(held[0]).attrblob, sizeof(zdw_zdwurcac_data_t::attrblob));
    EXPECT_NE(text.find(";whole;"), std::string::npos) << c.title << ": " << text.c_str();
    EXPECT_EQ(as<zdw_zdwurcac_data_t>(held[1]).rc, 224) << c.title;
    EXPECT_TRUE(sample("zdwurcac", {term("REQTYPE", "3"), term("LUWID", id), term("MGSYS", c.refused.system)},
                       c.refused.user)
                    .empty())
        << c.title << ": nothing of the refused resource ran";
  }
}

// The siblings: a middle row refused because its LUWID became another user's
// unit of work meanwhile, and a refused first row followed by what its caller
// meant as a new first row. Each breaks the resource to its last row; sent
// again whole, the update runs.
TEST(UpdateTable, ARefusedMiddleOrFirstRowBreaksItsResourceToItsLastRow) {
  using Codes = std::pair<int32_t, int32_t>;
  const Codes ok{0, 0}, broken{225, 0};
  const auto row = [](const std::string& id, const char* last, const std::string& piece, const char* user = "alice",
                      const char* updateType = "2") {
    const auto rows = sample("zdwurcac", {term("REQTYPE", "1"), term("LUWID", id), term("CORRID", "1"),
                                          term("MGSYS", "QMTEST"), term("UPDTYPE", updateType), term("LAST", last),
                                          term("RESNAME", "echo"), term("ATTRBLOB", piece)},
                                 user);
    return rows.size() == 1 ? codesOf("zdwurcac", rows[0]) : Codes{-1, -1};
  };
  const auto collect = [](const std::string& id, const char* user = "alice") {
    return sample("zdwurcac", {term("REQTYPE", "3"), term("LUWID", id), term("MGSYS", "QMTEST")}, user);
  };
  {
    const std::string id = "4101";
    ASSERT_EQ(row(id, "2", "<2013;1;1;ab"), ok);
    const auto unit = sample("zdwgrcac", {term("REQTYPE", "1"), term("LUWID", id), term("MGSYS", "QMTEST"),
                                          term("ATTRBLOB", element("echo", 1))},
                             "bob");
    ASSERT_EQ(as<zdw_zdwgrcac_data_t>(unit.at(0)).rc, 0) << "the LUWID is bob's unit of work";
    EXPECT_EQ(row(id, "2", ";>"), Codes(447, 2035)) << "its middle row, the LUWID bob's unit of work";
    application().connection().waitUntilIdle();
    ASSERT_EQ(as<zdw_zdwgrcac_data_t>(
                  sample("zdwgrcac", {term("REQTYPE", "3"), term("LUWID", id), term("MGSYS", "QMTEST")}, "bob").back())
                  .rc,
              224)
        << "bob's unit of work is gone";
    EXPECT_EQ(row(id, "1", "<2014;1;1;cd;>"), broken) << "its last row";
    application().connection().waitUntilIdle();
    EXPECT_TRUE(collect(id).empty()) << "nothing ran";
  }
  {
    const std::string id = "4102";
    ASSERT_EQ(row(id, "2", "<1007;1;1;0;>", "bob", "3"), ok);
    EXPECT_EQ(row(id, "2", "<2013;1;1;ab"), Codes(447, 2035)) << "its first row, the ids bob's";
    EXPECT_EQ(row(id, "1", "", "bob", "3"), ok) << "bob's update runs whole";
    EXPECT_EQ(row(id, "2", "<2013;1;1;new;>"), broken) << "a new first row is a later row of the broken resource";
    EXPECT_EQ(row(id, "1", "<2014;1;1;cd;>"), broken) << "its last row";
    application().connection().waitUntilIdle();
    EXPECT_EQ(collect(id, "bob").size(), 2u) << "bob's result and the trailer";
    EXPECT_EQ(row(id, "2", "<2013;1;1;wh"), ok) << "sent again whole";
    EXPECT_EQ(row(id, "1", "ole;>"), ok);
    application().connection().waitUntilIdle();
    const auto done = collect(id);
    ASSERT_EQ(done.size(), 2u);
    const std::string text(as<zdw_zdwurcac_data_t>(done[0]).attrblob, sizeof(zdw_zdwurcac_data_t::attrblob));
    EXPECT_NE(text.find(";whole;"), std::string::npos) << text.c_str();
  }
}
