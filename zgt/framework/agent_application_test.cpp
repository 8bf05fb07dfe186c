// The agent application: construction from the environment, getters,
// Process's registration and its handling of a failing main loop, LoadAgents.
#include "zgt/framework/agent_application.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "agf/framework_internal.h"
#include "agf/ras1.h"
#include "zgt/framework/testing/filter_request.h"

namespace {

using zgt::CMAgentApplication;
using zgt::testing::ScriptedApplication;

// Both SetUp and TearDown clear these four, the first against values the process was started with,
// the second so that nothing reaches a later test. A test that sets a further variable has to add
// it here, or the setting stays for the rest of the process.
constexpr const char* kVariables[] = {"ZDW_RECOVERY", "ZDW_INTERNAL_TRACE", "ZDW_INTERNAL_TRACE_SIZE",
                                      "ZDW_AGENT_COMPONENT_TRACE"};

class AgentApplication : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) unsetenv(name);
  }
  void TearDown() override {
    for (const char* name : kVariables) unsetenv(name);
  }
};

// Asks for the four level bits one at a time, since the application answers per level and not with
// a mask. The bits are 512, 1024, 2048 and 4096, so all four give 7680.
int maskOf(const CMAgentApplication& application) {
  int mask = 0;
  for (int level : {0x200, 0x400, 0x800, 0x1000}) {
    if (application.isInternalTraceEnabled(level)) mask |= level;
  }
  return mask;
}

// Compared without regard to case; a word not in the list leaves the mask 0.
TEST_F(AgentApplication, InternalTraceWords) {
  // The expected masks are sums of the bits maskOf asks for: 7680 is all four, 3584 is 512 + 1024
  // + 2048, 1536 is 512 + 1024. A word in another case has to give the same sum, as "MINOR" and
  // "minor" do.
  const struct {
    const char* value;
    int mask;
  } cases[] = {{"MINOR", 7680}, {"minor", 7680}, {"Yes", 7680}, {"private", 3584}, {"RESTRICTED", 1536},
               {"public", 512}, {"NO", 0},       {"verbose", 0}, {"", 0}};
  for (const auto& c : cases) {
    // Set before the application is made, because the constructor is what reads the environment; a
    // later change would not show in this object.
    setenv("ZDW_INTERNAL_TRACE", c.value, 1);
    ScriptedApplication application([] { return 0; });
    EXPECT_EQ(maskOf(application), c.mask) << c.value;
    EXPECT_EQ(application.getRefusedSettings(), 0) << c.value;
  }
}

// The leading decimal number while the internal trace is on; a value that
// reads as 0 (text, "0") gives 500, and so does a negative one. One past the
// ceiling (a number past 32 bits among them) gives the ceiling with a trace
// line, and the agent starts.
TEST_F(AgentApplication, InternalTraceSize) {
  constexpr int kMost = CMAgentApplication::kMostInternalTraceSize;
  const struct {
    const char* size;  // null: unset
    int expected;
    bool pastCeiling;
  } cases[] = {{"42", 42, false},          {"1", 1, false},           {nullptr, 500, false},
               {"0", 500, false},          {"abc", 500, false},       {"", 500, false},
               {"12abc", 12, false},       {" 7", 7, false},          {"-3", 500, false},
               {"10000", kMost, false},    {"10001", kMost, true},    {"1000000", kMost, true},
               {"2147483647", kMost, true}, {"99999999999", kMost, true}};
  for (const auto& c : cases) {
    // The text as set, not the number read from it: the expected trace line quotes it, so
    // "99999999999" has to appear there in full although the size kept is 10000.
    const std::string shown = c.size ? c.size : "(unset)";
    setenv("ZDW_INTERNAL_TRACE", "YES", 1);
    if (c.size != nullptr) setenv("ZDW_INTERNAL_TRACE_SIZE", c.size, 1);
    // Made before the application, as the line about the ceiling is written during construction.
    agf::TraceCapture capture;
    ScriptedApplication application([] { return 0; });
    EXPECT_EQ(application.internalTraceSize(), c.expected) << shown;
    EXPECT_EQ(application.getRefusedSettings(), 0) << shown;
    // Compared with pastCeiling instead of just expected, so the line's absence is checked too:
    // "10000" gives the ceiling without a line, "10001" gives the same size with one.
    EXPECT_EQ(capture.contains("ZDW setting ZDW_INTERNAL_TRACE_SIZE=" + shown + " is past its ceiling: 10000 entries "
                               "are kept per thread"),
              c.pastCeiling)
        << shown << ": " << capture.text();
    // The null case sets nothing, so without this it would run with the "1" of the case before it
    // and not with the variable unset.
    unsetenv("ZDW_INTERNAL_TRACE_SIZE");
  }
  // Not read while the internal trace is off.
  unsetenv("ZDW_INTERNAL_TRACE");
  setenv("ZDW_INTERNAL_TRACE_SIZE", "42", 1);
  ScriptedApplication off([] { return 0; });
  // Only says that the setting was not taken; the size an application has without the internal
  // trace is left open.
  EXPECT_NE(off.internalTraceSize(), 42);
}

// Only exactly "NO" switches either off: "no" leaves both on, and nothing
// is refused.
TEST_F(AgentApplication, RecoveryAndComponentTraceOffOnlyForExactlyNo) {
  const struct {
    const char* value;
    int on;
  } cases[] = {{"NO", 0}, {"no", 1}, {"No", 1}, {"YES", 1}, {"", 1}, {"off", 1}, {nullptr, 1}};
  for (const auto& c : cases) {
    // Both variables get the same value, so one row of the table checks both switches.
    if (c.value != nullptr) setenv("ZDW_RECOVERY", c.value, 1);
    if (c.value != nullptr) setenv("ZDW_AGENT_COMPONENT_TRACE", c.value, 1);
    ScriptedApplication application([] { return 0; });
    EXPECT_EQ(CMAgentApplication::isErrorRecoveryEnabled(), c.on) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(application.isComponentTraceActive(), c.on) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(application.getRefusedSettings(), 0) << (c.value ? c.value : "(unset)");
  }
}

TEST_F(AgentApplication, Getters) {
  ScriptedApplication application([] { return 0; });
  // Indexed by the value of _Tables, so the order has to follow the enum from GetResourceTable (0)
  // to ActionTable (5). UpdateEnvTable (6) is asked for separately below, because that request
  // also writes a trace line.
  const char* const names[] = {"zdwgrcac", "zdwurcac", "zdwsrca", "zdwconn", "zdwprca", "zdwact"};
  agf::TraceCapture capture;
  for (int table = 0; table < 6; ++table) {
    EXPECT_STREQ(application.getTableName(static_cast<CMAgentApplication::_Tables>(table)), names[table]);
  }
  // Has to come before the request for UpdateEnvTable: the capture keeps what it has recorded, and
  // that request adds the very line ruled out here.
  EXPECT_FALSE(capture.contains("BxA returning"));
  EXPECT_STREQ(application.getTableName(CMAgentApplication::UpdateEnvTable), "zdwuenv");
  size_t lines = 0;
  // Counts records whose whole text matches, which shows that one request writes exactly one line;
  // contains would also pass with two.
  for (const auto& record : capture.records()) lines += record.text == "BxA returning 'zdwuenv'" ? 1 : 0;
  EXPECT_EQ(lines, 1u);
  // Values on either side of the enum, 7 and -1, give null and not a neighbouring name.
  EXPECT_EQ(application.getTableName(static_cast<CMAgentApplication::_Tables>(7)), nullptr);
  EXPECT_EQ(application.getTableName(static_cast<CMAgentApplication::_Tables>(-1)), nullptr);
  EXPECT_STREQ(application.getHostName("host.example").data(), "host.example");
  EXPECT_STREQ(application.getProductCode(), "");
  EXPECT_STREQ(application.getVersion(), "");
  EXPECT_STREQ(application.getProductAffinity(), "");
  EXPECT_EQ(application.getMaxRowsToReturn(), 0);
  EXPECT_EQ(application.isA(), 32509);
}

// Gives each product getter a value of its own, so the registration read back after Process shows
// which getter filled which field. The host name ignores the framework's, which proves that
// Process registers the override's answer.
class ProductApplication : public ScriptedApplication {
 public:
  using ScriptedApplication::ScriptedApplication;
  const char* getProductAffinity() const override { return "AFF_UNIT_TEST"; }
  const char* getProductCode() const override { return "UT"; }
  const char* getVersion() const override { return "09.08.07"; }
  RWCString getHostName(const RWCString&) const override { return "chosen-host"; }
};

// The loop's 5 has to come back as Process's own result, and a loop that returns normally asks for
// no shutdown.
TEST_F(AgentApplication, ProcessRegistersAndRunsTheLoop) {
  ProductApplication application([] { return 5; });
  EXPECT_EQ(application.Process(0, nullptr), 5);
  EXPECT_EQ(ScriptedApplication::shutdownRequests(), 0);
  EXPECT_EQ(CMAgentApplication::pThisApplication, &application);
  const agf::wire::AgentInfo info = agf::registeredAgentInfo();
  // An assertion that ends the test, since end() - 3 below would point before the start of a
  // shorter list.
  ASSERT_GE(info.affinities.size(), 3u);
  // Only the last three are compared, so affinities that stand before them in the list play no
  // part.
  const std::vector<std::string> last(info.affinities.end() - 3, info.affinities.end());
  EXPECT_EQ(last, (std::vector<std::string>{"0000000000000000000000000000000000000008000", "AFF_FEAT_AGENT_MGMT",
                                            "AFF_UNIT_TEST"}));
  EXPECT_EQ(info.hostname, "chosen-host");
  EXPECT_EQ(info.separator, "::");
  EXPECT_EQ(info.nodeType, "RCACFG");
  EXPECT_TRUE(info.currencySet);
  EXPECT_EQ(info.currencyVersion, 2);
  EXPECT_EQ(info.currencyInterval, 100);
  EXPECT_EQ(info.product, "UT");
  EXPECT_EQ(info.version, "09.08.07");
}

TEST_F(AgentApplication, FailingMainLoop) {
  const struct {
    const char* name;
    // The return after CMRaise gives the lambda its int result and must never be reached: Process
    // is expected to return 0, not 9. The last case only throws, so it has to name its result type
    // itself.
    std::function<int()> loop;
    int shutdowns;
  } cases[] = {
      {"not recoverable", [] { zgt::CMRaise(zgt::CMException(zgt::CM_QUIESCE, 0, 0)); return 9; }, 1},
      {"recoverable", [] { zgt::CMRaise(zgt::CMException(zgt::CM_OUT_OF_STORAGE, 1, 0)); return 9; }, 0},
      {"program check", []() -> int { throw std::runtime_error("loop broke"); }, 1},
  };
  for (const auto& c : cases) {
    agf::TraceCapture capture;  // the message and the diagnostic dump
    ScriptedApplication application(c.loop);
    EXPECT_EQ(application.Process(0, nullptr), 0) << c.name;
    // The expected counts run 1, 0, 1, so the count has to start again for each case and not add
    // up. An exception of a foreign type counts as not recoverable.
    EXPECT_EQ(ScriptedApplication::shutdownRequests(), c.shutdowns) << c.name;
    EXPECT_TRUE(capture.contains("Exception caught in Unit ZDWCAGAP  Function CMAgentApplication::Process"))
        << c.name << "\n" << capture.text();
  }
}

// The one test that loads tables: the framework's registry lives as long as the process.
class NamingApplication : public ScriptedApplication {
 public:
  using ScriptedApplication::ScriptedApplication;
  // A null name keeps a table out of the registration, so four names here lead to four tables from
  // LoadAgents, plus the one it names itself.
  const char* getTableName(_Tables table) const override {
    switch (table) {
      case SystemCommandTable:
        return "UTSRCA";
      case PropertiesTable:
        return "UTPRCA";
      case GetResourceTable:
        return "UTGRCAC";
      case ActionTable:
        return "UTACT";
      default:
        return nullptr;  // the connection and update tables are left out
    }
  }
};

TEST_F(AgentApplication, LoadAgentsRegistersInOrder) {
  NamingApplication application([] { return 0; });
  // Needed before LoadAgents, which is static and finds the application, and so its table names,
  // through the pThisApplication that Process sets.
  application.Process(0, nullptr);
  // Tables may be registered already, so the checks below look only at what is added from this
  // index on.
  const size_t before = agf::registeredAgentInfo().tables.size();
  EXPECT_EQ(CMAgentApplication::LoadAgents(), 0);
  const auto tables = agf::registeredAgentInfo().tables;
  ASSERT_EQ(tables.size(), before + 5);
  // The order of registration, which is not that of _Tables: the system command table (2) and the
  // properties table (4) come before the get table (0).
  const char* const expected[] = {"UTSRCA", "UTPRCA", "UTGRCAC", "UTACT"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(tables[before + i].table, expected[i]);
    EXPECT_EQ(tables[before + i].registration, "RegisterClass");
  }
  // Not a name from getTableName: LoadAgents adds this table last and registers it in another way
  // than the four before it.
  EXPECT_EQ(tables[before + 4].table, "RNODESTS");
  EXPECT_EQ(tables[before + 4].registration, "RegisterWithManager");
}

}  // namespace
