// End to end: the configuration agent's get, update and action tables, two
// phases each, against a test application whose requests a fake connection
// thread completes as their resource names script, driven through agfctl.
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agf_rows.h"
#include "agf_test_process.h"

namespace {

using agftest::Outcome;
using agftest::Row;

constexpr const char* kVariables[] = {"ZGT_VX_MAXROWS",      "AGF_I18N",           "ZDW_UOW_MAX_AGE",
                                      "ZDW_UOW_MAX_RESULTS", "ZDW_PARTIAL_MAX_AGE", "ZDW_INTERNAL_TRACE",
                                      "ZDW_INTERNAL_TRACE_SIZE"};

// A resource element of a get submit: name (the script), type and CORRID.
std::string element(const std::string& script, int type, int correlatorId) {
  return "<80;0;3;" + script + ";" + std::to_string(type) + ";" + std::to_string(correlatorId) + ";>";
}

std::string userName() {
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : "";
}

class ZgtTwoPhaseEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) unsetenv(name);
    // On the agent's fast clock a loaded machine can pass the default age of a
    // complete unit of work between a test's submit and its collect, or of a
    // partial request between two of its rows.
    setenv("ZDW_UOW_MAX_AGE", "0", 1);
    setenv("ZDW_PARTIAL_MAX_AGE", "2147483647", 1);
  }
  void TearDown() override {
    for (const char* name : kVariables) unsetenv(name);
  }

  void start() {
    std::string why;
    ASSERT_TRUE(agent_.start(ZGT_TEST_AGENT, why)) << why;
  }
  Outcome agfctl(std::vector<std::string> args) { return agent_.agfctl(AGFCTL, std::move(args)); }
  // The take-action command of the test agent: waits until the fake
  // connection has worked off every request ("RELEASE" opens its gate first).
  void connection(const std::string& command) {
    const Outcome done = agfctl({"action", command});
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_NE(done.out.find("rc:      0"), std::string::npos) << done.out;
  }
  // One sample of the table with the terms COLUMN=VALUE (values taken as they are).
  std::vector<Row> sample(const std::string& table, const std::vector<std::string>& terms) {
    std::vector<std::string> options;
    for (const std::string& term : terms) {
      const size_t equals = term.find('=');
      options.insert(options.end(), {"--equals", term.substr(0, equals), term.substr(equals + 1)});
    }
    return agftest::sampleRows(AGFCTL, agent_.socket(), table, options);
  }
  std::vector<Row> submitGet(int luwid, const std::string& resources, const std::string& system = "QMTEST",
                             const std::string& userId = "") {
    std::vector<std::string> terms = {"REQTYPE=1", "LUWID=" + std::to_string(luwid), "MGSYS=" + system,
                                      "ATTRBLOB=" + resources};
    if (!userId.empty()) terms.push_back("USERID=" + userId);
    return sample("ZGTGRCAC", terms);
  }
  std::vector<Row> collect(const std::string& table, int luwid) {
    return sample(table, {"REQTYPE=3", "LUWID=" + std::to_string(luwid), "MGSYS=QMTEST"});
  }

  agftest::AgentUnderTest agent_;
};

TEST_F(ZgtTwoPhaseEndToEnd, GetCollectsWithinTheBudgetUntilComplete) {
  setenv("ZGT_VX_MAXROWS", "10", 1);
  start();
  const auto echo = submitGet(5, element("gate/many:30:100", 3, 1) + element("gate/none", 3, 2));
  ASSERT_EQ(echo.size(), 1u);
  EXPECT_EQ(echo[0].at("rc"), "0");
  EXPECT_EQ(echo[0].at("luwid"), "5");
  EXPECT_EQ(echo[0].at("mgsys"), "QMTEST");

  const auto early = collect("ZGTGRCAC", 5);
  ASSERT_EQ(early.size(), 1u);
  EXPECT_EQ(early[0].at("rc"), "222");

  connection("RELEASE");
  int data = 0;
  for (int sampleNumber = 1; sampleNumber <= 4; ++sampleNumber) {
    const auto rows = collect("ZGTGRCAC", 5);
    ASSERT_FALSE(rows.empty());
    const std::string last = rows.back().at("rc");
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
      EXPECT_EQ(rows[i].at("rc"), "0");
      EXPECT_EQ(rows[i].at("corrid"), "1");
      EXPECT_EQ(rows[i].at("last"), "1");
      EXPECT_EQ(rows[i].at("restype"), "3");
      EXPECT_EQ(rows[i].at("attrblob").size(), 100u);
      ++data;
    }
    if (sampleNumber < 4) {
      EXPECT_EQ(rows.size(), 10u) << "sample " << sampleNumber;
      EXPECT_EQ(last, "223") << "sample " << sampleNumber;
    } else {
      EXPECT_EQ(rows.size(), 4u);
      EXPECT_EQ(last, "224");
    }
  }
  EXPECT_EQ(data, 30);
  EXPECT_TRUE(collect("ZGTGRCAC", 5).empty());
}

TEST_F(ZgtTwoPhaseEndToEnd, GetPiecesDescriptionsAndErrors) {
  start();
  ASSERT_EQ(submitGet(6, element("many:1:1100", 7, 1) + element("desc:Payroll input", 7, 2) +
                             element("fail:12:34", 7, 3))[0]
                .at("rc"),
            "0");
  connection("IDLE");
  const auto rows = collect("ZGTGRCAC", 6);
  ASSERT_EQ(rows.size(), 6u);
  // 1100 characters: 512, 512 and 76, one CORRID.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i].at("corrid"), "1");
    EXPECT_EQ(rows[i].at("last"), i < 2 ? "2" : "1");
    EXPECT_EQ(rows[i].at("attrblob").size(), i < 2 ? 512u : 76u);
  }
  EXPECT_EQ(rows[0].at("attrblob").substr(0, 8), "<99;0;1;");
  EXPECT_EQ(rows[3].at("corrid"), "2");
  EXPECT_EQ(rows[3].at("udesc_val"), "6109;Payroll input");
  EXPECT_EQ(rows[4].at("corrid"), "3");
  EXPECT_EQ(rows[4].at("rc"), "12");
  EXPECT_EQ(rows[4].at("reason"), "34");
  EXPECT_EQ(rows[5].at("rc"), "224");
}

TEST_F(ZgtTwoPhaseEndToEnd, WithoutInternationalizedTextsNoDescription) {
  setenv("AGF_I18N", "0", 1);
  start();
  submitGet(7, element("desc:Payroll input", 7, 1));
  connection("IDLE");
  const auto rows = collect("ZGTGRCAC", 7);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("udesc_val"), "");
  EXPECT_NE(rows[0].at("attrblob").find("Payroll input"), std::string::npos);
}

TEST_F(ZgtTwoPhaseEndToEnd, NoSetAndNoConnectionAnswers444) {
  start();
  const auto echo = submitGet(9, element("none", 1, 1), "QMNONE");
  ASSERT_EQ(echo.size(), 1u);
  EXPECT_EQ(echo[0].at("rc"), "444");
  EXPECT_TRUE(collect("ZGTGRCAC", 9).empty());
}

TEST_F(ZgtTwoPhaseEndToEnd, ResultLargerThanTheBudgetComesWholeInOneSample) {
  setenv("ZGT_VX_MAXROWS", "4", 1);
  start();
  submitGet(10, element("many:1:3000", 1, 1) + element("many:2:10", 1, 2));
  connection("IDLE");
  const auto first = collect("ZGTGRCAC", 10);
  ASSERT_EQ(first.size(), 7u);  // six pieces, then the budget stops before the next result
  EXPECT_EQ(first[5].at("last"), "1");
  EXPECT_EQ(first[6].at("rc"), "223");
  const auto second = collect("ZGTGRCAC", 10);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0].at("corrid"), "2");
  EXPECT_EQ(second[2].at("rc"), "224");
}

// A unit of work dropped by a bound in the middle of its collection answers
// its next collect with one row, RC 225: the client learns that its rows are
// gone, where an empty sample would read as nothing to come. Only the unit's
// own MGSYS learns it, once; a LUWID never submitted still answers nothing.
TEST_F(ZgtTwoPhaseEndToEnd, AUnitDroppedInTheMiddleOfItsCollectionSaysSo) {
  setenv("ZGT_VX_MAXROWS", "10", 1);
  setenv("ZDW_UOW_MAX_RESULTS", "5", 1);
  start();
  ASSERT_EQ(submitGet(14, element("many:30:100", 3, 1))[0].at("rc"), "0");
  connection("IDLE");
  const auto first = collect("ZGTGRCAC", 14);
  ASSERT_EQ(first.size(), 10u);
  EXPECT_EQ(first.back().at("rc"), "223") << "rows still to come";
  // The next unit registered finds 21 results held past the bound of 5.
  ASSERT_EQ(submitGet(15, element("none", 1, 1))[0].at("rc"), "0");
  EXPECT_TRUE(sample("ZGTGRCAC", {"REQTYPE=3", "LUWID=14", "MGSYS=QMOTHER"}).empty()) << "not its unit of work";
  const auto dropped = collect("ZGTGRCAC", 14);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].at("rc"), "225");
  EXPECT_EQ(dropped[0].at("reason"), "0");
  EXPECT_EQ(dropped[0].at("luwid"), "14");
  EXPECT_TRUE(collect("ZGTGRCAC", 14).empty()) << "said once: the LUWID is free again";
  EXPECT_TRUE(collect("ZGTGRCAC", 16).empty()) << "never submitted";
  // Submitted again, the LUWID is a unit of work like any other.
  ASSERT_EQ(submitGet(14, element("none", 1, 1))[0].at("rc"), "0");
  connection("IDLE");
  const auto again = collect("ZGTGRCAC", 14);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again.back().at("rc"), "224");
}

// A dropped unit's RC 225 is its caller's: a submit of its LUWID by way of
// another route (another caller's unit of work) neither forgets it nor hides
// it behind a 447; the other unit of work runs as its own.
TEST_F(ZgtTwoPhaseEndToEnd, AnotherCallersSubmitOfTheLuwidLeavesADropToBeTold) {
  setenv("ZGT_VX_MAXROWS", "10", 1);
  setenv("ZDW_UOW_MAX_RESULTS", "5", 1);
  start();
  ASSERT_EQ(submitGet(17, element("many:30:100", 3, 1))[0].at("rc"), "0");
  connection("IDLE");
  ASSERT_EQ(collect("ZGTGRCAC", 17).back().at("rc"), "223");
  ASSERT_EQ(submitGet(18, element("none", 1, 1))[0].at("rc"), "0");  // drops 17: 20 results held past 5
  const auto through = [&](const std::string& reqtype) {
    std::vector<std::string> terms = {"REQTYPE=" + reqtype, "LUWID=17", "MGSYS=QMTEST", "THRUMGSYS=QMROUTE"};
    if (reqtype == "1") terms.push_back("ATTRBLOB=" + element("none", 1, 1));
    return sample("ZGTGRCAC", terms);
  };
  ASSERT_EQ(through("1").at(0).at("rc"), "0") << "another route's unit of work of the LUWID";
  const auto dropped = collect("ZGTGRCAC", 17);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].at("rc"), "225");
  const auto after = collect("ZGTGRCAC", 17);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].at("rc"), "447") << "told once; then the LUWID is the other route's";
  connection("IDLE");
  EXPECT_EQ(through("3").back().at("rc"), "224");
}

// An internal trace size past its ceiling is held at the ceiling: the agent
// starts and serves, where a size past 32 bits ended it for want of memory.
TEST_F(ZgtTwoPhaseEndToEnd, AnInternalTraceSizePastItsCeilingStillServes) {
  setenv("ZDW_INTERNAL_TRACE", "YES", 1);
  setenv("ZDW_INTERNAL_TRACE_SIZE", "99999999999", 1);
  start();
  ASSERT_EQ(submitGet(19, element("none", 1, 1))[0].at("rc"), "0");
  connection("IDLE");
  EXPECT_EQ(collect("ZGTGRCAC", 19).back().at("rc"), "224");
}

TEST_F(ZgtTwoPhaseEndToEnd, UserIdMustBeTheRequester) {
  start();
  const auto other = submitGet(11, element("none", 1, 1), "QMTEST", "someone_else");
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].at("rc"), "2");
  EXPECT_EQ(other[0].at("reason"), "2035");
  EXPECT_TRUE(collect("ZGTGRCAC", 11).empty());  // nothing was started

  const auto own = submitGet(12, element("none", 1, 1), "QMTEST", userName());
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].at("rc"), "0");
  EXPECT_EQ(own[0].at("userid"), userName());
  EXPECT_EQ(submitGet(13, element("none", 1, 1))[0].at("rc"), "0");
}

TEST_F(ZgtTwoPhaseEndToEnd, UpdateJoinsPiecesAndReturnsDoneRequests) {
  start();
  auto update = [&](std::vector<std::string> terms) {
    terms.insert(terms.end(), {"REQTYPE=1", "LUWID=20", "MGSYS=QMTEST"});
    const auto rows = sample("ZGTURCAC", terms);
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? Row{} : rows[0];
  };
  // One resource over three rows; a last row of its ids that names another
  // type is refused and adds nothing.
  EXPECT_EQ(update({"CORRID=1", "UPDTYPE=2", "LAST=2", "RESNAME=echo", "RESTYPE=5", "ATTRBLOB=<7;0;1;AAA"}).at("rc"),
            "0");
  EXPECT_EQ(update({"CORRID=1", "UPDTYPE=2", "LAST=1", "RESNAME=echo", "RESTYPE=6", "ATTRBLOB=XXX;>"}).at("rc"), "447");
  update({"CORRID=1", "UPDTYPE=2", "LAST=2", "RESNAME=echo", "RESTYPE=5", "ATTRBLOB=BBB"});
  update({"CORRID=1", "UPDTYPE=2", "LAST=1", "RESNAME=echo", "RESTYPE=5", "ATTRBLOB=CCC;>"});
  // A row of its ids with more to follow that names another resource is
  // refused, and the update would run without its text: that update is
  // broken, its last row answers 225 and nothing runs.
  EXPECT_EQ(update({"CORRID=9", "UPDTYPE=2", "LAST=2", "RESNAME=echo", "RESTYPE=5", "ATTRBLOB=<7;0;1;AAA"}).at("rc"),
            "0");
  EXPECT_EQ(update({"CORRID=9", "UPDTYPE=2", "LAST=2", "RESNAME=other", "RESTYPE=5", "ATTRBLOB=XXX"}).at("rc"), "447");
  EXPECT_EQ(update({"CORRID=9", "UPDTYPE=2", "LAST=1", "RESNAME=echo", "RESTYPE=5", "ATTRBLOB=;>"}).at("rc"), "225");
  update({"CORRID=2", "UPDTYPE=1", "LAST=1", "RESNAME=attrs:0"});
  update({"CORRID=3", "UPDTYPE=7", "LAST=1", "RESNAME=echo", "ATTRBLOB=<83;0;1;QSGDISP;><7;0;1;x;>"});
  update({"CORRID=4", "UPDTYPE=2", "LAST=1", "RESNAME=echo", "ATTRBLOB=<2013;1;1;Old;>",
          "UDESC_VAL=6109;New text"});
  update({"CORRID=5", "UPDTYPE=3", "LAST=1", "RESNAME=gate/echo"});
  connection("IDLE");  // all but the gated request

  const auto rows = collect("ZGTURCAC", 20);
  ASSERT_EQ(rows.size(), 5u);
  const std::string joined = rows[0].at("attrblob");
  EXPECT_EQ(rows[0].at("corrid"), "1");
  EXPECT_NE(joined.find("<1;0;1;2;>"), std::string::npos) << joined;
  EXPECT_NE(joined.find("<4;0;1;echo;>"), std::string::npos) << joined;
  EXPECT_NE(joined.find("<5;0;1;5;>"), std::string::npos) << joined;
  EXPECT_NE(joined.find("AAABBBCCC"), std::string::npos) << joined;
  EXPECT_EQ(rows[1].at("corrid"), "2");
  EXPECT_EQ(rows[1].at("attrblob"), "");
  EXPECT_EQ(rows[1].at("last"), "1");
  const std::string qualified = rows[2].at("attrblob");
  EXPECT_NE(qualified.find("<1;0;1;7;>"), std::string::npos) << qualified;
  EXPECT_NE(qualified.find("<2;0;1;QSGDISP;>"), std::string::npos) << qualified;
  EXPECT_EQ(qualified.find("83;0;1"), std::string::npos) << qualified;
  EXPECT_NE(rows[3].at("attrblob").find("New text"), std::string::npos) << rows[3].at("attrblob");
  EXPECT_EQ(rows[3].at("attrblob").find("Old"), std::string::npos) << rows[3].at("attrblob");
  EXPECT_EQ(rows[4].at("rc"), "222");  // the gated request is not done

  connection("RELEASE");
  const auto last = collect("ZGTURCAC", 20);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].at("corrid"), "5");
  EXPECT_NE(last[0].at("attrblob").find("<1;0;1;3;>"), std::string::npos);
  EXPECT_EQ(last[1].at("rc"), "224");
}

TEST_F(ZgtTwoPhaseEndToEnd, ActionCutsOutputIntoPiecesOf256) {
  start();
  const std::string input = "<7;0;1;" + std::string(240, 'i') + ";>";
  const auto echo = sample("ZGTACT", {"REQTYPE=1", "LUWID=30", "MGSYS=QMTEST", "CORRID=1", "ACTTYPE=5",
                                      "RESNAME=many:1:300", "RESTYPE=2", "INATTR=" + input});
  ASSERT_EQ(echo.size(), 1u);
  EXPECT_EQ(echo[0].at("rc"), "0");
  EXPECT_EQ(echo[0].at("inattr"), input);
  EXPECT_EQ(echo[0].at("udesc_val"), "");
  // INATTR over 256 characters: the echo holds its first 256, so the
  // framework's filter check drops the echo row, but the action starts.
  const std::string longer = "<7;0;1;" + std::string(290, 'i') + ";>";
  EXPECT_TRUE(sample("ZGTACT", {"REQTYPE=1", "LUWID=30", "MGSYS=QMTEST", "CORRID=2", "RESNAME=none",
                                "INATTR=" + longer})
                  .empty());
  connection("IDLE");
  const auto rows = collect("ZGTACT", 30);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].at("outattr").size(), 256u);
  EXPECT_EQ(rows[0].at("last"), "2");
  EXPECT_EQ(rows[0].at("restype"), "2");
  EXPECT_EQ(rows[1].at("outattr").size(), 44u);
  EXPECT_EQ(rows[1].at("last"), "1");
  EXPECT_EQ(rows[0].at("corrid"), "1");
  EXPECT_EQ(rows[1].at("corrid"), "1");
  EXPECT_EQ(rows[2].at("rc"), "224");
  for (const Row& row : rows) EXPECT_EQ(row.at("udesc_val"), "");
}

}  // namespace
