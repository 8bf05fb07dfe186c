/*
 * Checks how the record's constructor composes the origin node and how the one monitored record is
 * handed over, found, copied and freed. The fixture points the global container at its own, so a
 * test sets the agent name before it constructs a record. The constructor cases use records on the
 * stack; the hand-over case gives away a heap record, which the teardown releases.
 */
#include "zvx/access/origin_node.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "agf/agf.h"
#include "zvx/runtime/agf_base_container.h"

namespace zvx {
namespace {

// text must not be longer than width: the subtraction is unsigned and would wrap to a huge count.
std::string padded(const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); }

// A configuration with the given SET AGENT name for the test's life.
class OriginNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An inherited value would take the agent's place in the node name, as in QM1:myhost:VX.
    unsetenv("QNAGF_HOSTNAME");
    saved_ = pAGFBaseContainer;
    pAGFBaseContainer = &container_;
  }
  void TearDown() override {
    pAGFBaseContainer = saved_;
    // Leaves no record behind, since the hand-over test begins by expecting none.
    ZVX_ReleaseOriginNode();
  }
  void agent(const char* name) { std::snprintf(container_.AgentName, sizeof container_.AgentName, "%s", name); }

  AGFBaseContainer container_;
  AGFBaseContainer* saved_ = nullptr;
};

// Expected names take at most 32 characters: a 30-character manager with AG keeps 26, as 26 + 6 is
// 32. The agent name is cut to 8 only where the whole would not fit, and that cut alone is logged:
// LONGAGENT1 stays whole after QM1 but not after 25 characters. A blank ends the manager name.
TEST_F(OriginNodeTest, BuildsTheHostNameFromManagerAndAgent) {
  const std::string name25(25, 'Q'), name28(28, 'R'), name30(30, 'S');
  struct Case {
    std::string manager, agent, originnode, log;
  } cases[] = {
      {"QM1", "", "QM1::VX", ""},
      {"QM1", "AG", "QM1:AG:VX", ""},
      {"QM1", "LONGAGENT1", "QM1:LONGAGENT1:VX", ""},
      {name30, "AG", name30.substr(0, 26) + ":AG:VX", ""},
      {name25, "LONGAGENT1", name25.substr(0, 20) + ":LONGAGEN:VX", "ZVXMI179E"},
      {name25, "AGENT008", name25.substr(0, 20) + ":AGENT008:VX", ""},
      {name28, "", name28 + "::VX", ""},
      {"QM 1", "", "QM::VX", ""},
  };
  for (const Case& c : cases) {
    agent(c.agent.c_str());
    const std::string manager = padded(c.manager, 48);
    ::testing::internal::CaptureStdout();
    ZVX_Originnode_Data record(manager.c_str(), padded("host1", 48).c_str(), 1004, 1, 819);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(record.originnode, 128), padded(c.originnode, 128)) << c.manager << "/" << c.agent;
    if (c.log.empty())
      EXPECT_EQ(log, "") << c.manager << "/" << c.agent;
    else
      EXPECT_NE(log.find(c.log), std::string::npos) << c.manager << "/" << c.agent;
    EXPECT_EQ(std::string(record.qmname, 48), manager);
    EXPECT_EQ(std::string(record.host_name, 48), padded("host1", 48));
    EXPECT_EQ(record.platform, 1004);
    EXPECT_EQ(record.kind, 1);
    EXPECT_EQ(record.ccsid, 819);
  }
}

TEST_F(OriginNodeTest, NamesShorterThanTheFieldAreReadToTheirEnd) {
  ZVX_Originnode_Data record("QM1", "h", 1004, 1, 0);
  EXPECT_EQ(std::string(record.qmname, 48), padded("QM1", 48));
  EXPECT_EQ(std::string(record.host_name, 48), padded("h", 48));
}

// The framework keeps a host name once set, so this case runs in a fresh process.
TEST_F(OriginNodeTest, WithQnagfHostnameNoHostNameIsRegistered) {
  // The threadsafe style runs the test program anew for the child, so the variable set there does
  // not reach this process; the exit code carries the result back.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("QNAGF_HOSTNAME", "myhost", 1);
        agent("IGNORED");
        ZVX_Originnode_Data record(padded("QM1", 48).c_str(), "h", 1004, 1, 0);
        const bool ok = std::string(record.originnode, 128) == padded("QM1:myhost:VX", 128);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(OriginNodeTest, FindAndCopyTheMonitoredRecord) {
  char out[129];
  // A marker behind the 128 characters shows up a copy that adds a terminator.
  out[128] = '#';
  EXPECT_EQ(ZVX_FindOriginNode("any"), nullptr);
  ZVX_GetOriginnode(nullptr, nullptr, 0, out);
  EXPECT_EQ(std::string(out, 128), std::string(128, ' '));
  EXPECT_EQ(out[128], '#');

  auto* record = new ZVX_Originnode_Data("QM1", "h", 1004, 1, 0);
  ZVX_SetOriginNode(record);
  ZVX_SetOriginNode(record);  // handing the same record over twice frees it once
  EXPECT_EQ(ZVX_FindOriginNode(nullptr), record);
  ZVX_GetOriginnode("x", "y", 3, out);
  EXPECT_EQ(std::string(out, 128), padded("QM1::VX", 128));
  EXPECT_EQ(out[128], '#');
}

}  // namespace
}  // namespace zvx
