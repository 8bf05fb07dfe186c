/*
 * Checks how message counts add up per flow, thread, node and terminal, and how their text form is
 * read back or refused. The two helpers build a two-node flow for two threads and the tally of one
 * message through it. The first two tests put such tallies in with add and get the sums out with
 * take; the second then sends them through writeCounts and readCounts, and the third gives
 * readCounts broken text directly.
 */
#include "broker/flow/accounting.h"

#include <gtest/gtest.h>

namespace broker {
namespace {

FlowAccounting twoNodes() { return FlowAccounting("F 1", {{"IN", "ComOrvVXInputNode", false, true}, {"C", "Calc", true, false}}, 2); }

MessageTally tally(uint64_t nodeElapsed) {
  MessageTally t(2);
  t.nodes[0].elapsed.add(1);
  t.nodes[0].cpu.add(1);
  t.nodes[1].elapsed.add(nodeElapsed);
  t.nodes[1].cpu.add(nodeElapsed / 2);
  t.outInvocations[0] = 1;
  return t;
}

TEST(FlowAccounting, CountsOnlyWhileAKindIsOnAndTakingStartsFromZero) {
  FlowAccounting a = twoNodes();
  FlowAccounting::Message m;
  m.size = 100;
  m.elapsed = 40;
  a.add(m, tally(30));  // nothing is on yet
  a.setActive(AccountingKind::kSnapshot, true);
  m.thread = 2;
  a.add(m, tally(30));
  m.size = 10;
  m.failed = true;
  a.add(m, tally(10));

  FlowCount archive = a.take(AccountingKind::kArchive);
  EXPECT_EQ(archive.messages, 0u);
  // The first add came before setActive, so two messages remain: sizes 100 and 10 give a count of
  // 2, a total of 110, a maximum of 100 and a minimum of 10. Thread numbers start at 1, so the
  // counts of thread 2 are at index 1.
  FlowCount c = a.take(AccountingKind::kSnapshot);
  EXPECT_EQ(c.name, "F 1");
  EXPECT_EQ(c.messages, 2u);
  EXPECT_EQ(c.errors, 1u);
  EXPECT_EQ(c.commits, 1u);
  EXPECT_EQ(c.backouts, 1u);
  EXPECT_EQ(c.size, (Meter{2, 110, 100, 10}));
  ASSERT_EQ(c.threads.size(), 2u);
  EXPECT_EQ(c.threads[0].messages, 0u);
  EXPECT_EQ(c.threads[1].messages, 2u);
  ASSERT_EQ(c.nodes.size(), 2u);
  EXPECT_EQ(c.nodes[1].elapsed, (Meter{2, 40, 30, 10}));
  ASSERT_EQ(c.nodes[0].terminals.size(), 1u);
  EXPECT_EQ(c.nodes[0].terminals[0].label, "out");
  EXPECT_EQ(c.nodes[0].terminals[0].invocations, 2u);
  // The tally holds only "out" invocations; the "in" count of the second node follows from the
  // "out" count of the node before it.
  ASSERT_EQ(c.nodes[1].terminals.size(), 1u);
  EXPECT_EQ(c.nodes[1].terminals[0].label, "in");
  EXPECT_EQ(c.nodes[1].terminals[0].invocations, 2u);

  EXPECT_EQ(a.take(AccountingKind::kSnapshot).messages, 0u) << "taken counts start again";
  // Switched off and on again: what was counted before does not come back.
  a.add(m, tally(1));
  a.setActive(AccountingKind::kSnapshot, false);
  a.setActive(AccountingKind::kSnapshot, true);
  EXPECT_EQ(a.take(AccountingKind::kSnapshot).messages, 0u);
}

TEST(FlowAccounting, CountsReadBackAsWritten) {
  FlowAccounting a = twoNodes();
  a.setActive(AccountingKind::kArchive, true);
  FlowAccounting::Message m;
  m.size = 7;
  a.add(m, tally(5));
  std::vector<FlowCount> flows{a.take(AccountingKind::kArchive), FlowCount{}};
  flows[1].name = "";
  // Blanks separate the fields and a percent sign starts an escape, so these names, like the empty
  // flow name, come back only if they are written escaped.
  flows[1].nodes.push_back(NodeCount{"n%x", "t\ty", {}, {}, 0, 0, {{"a b", "Output", 3}}});
  std::string error;
  auto back = readCounts(writeCounts(flows), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, flows);
}

TEST(FlowAccounting, MalformedCountsAreRefused) {
  const std::string flow = "flow F 1 0 1 0 0 0 1 1 1 1 1 1 1 1 1 1 1 1 1\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"a thread first", "thread 1 1 1 1 1 1 1 1 1 1\n"},
      {"a short flow", "flow F 1 2\n"},
      {"a number too large", "flow F 99999999999999999999 0 1 0 0 0 1 1 1 1 1 1 1 1 1 1 1 1 1\n"},
      {"a bad escape", "flow F%4 1 0 1 0 0 0 1 1 1 1 1 1 1 1 1 1 1 1 1\n"},
      {"a terminal without node", flow + "terminal out Output 1\n"},
      {"an unknown record", flow + "queue Q 1\n"},
      {"a negative number", flow + "node N T -1 0 1 1 1 1 1 1 1 1\n"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(readCounts(c.text, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  std::string many = flow;
  // Round 0 writes the node and rounds 1 to 17 write 17 terminals, one more than a node may have.
  for (int i = 0; i <= 17; ++i) many += i == 0 ? "node N T 1 1 1 1 1 1 1 1 1 1\n" : "terminal t Output 1\n";
  EXPECT_FALSE(readCounts(many, nullptr)) << "more than 16 terminals";
}

}  // namespace
}  // namespace broker
