// agfctl against answers no real agent gives: every verb and printer, given a
// malformed or hostile answer by an agent whose frames the test chooses, ends
// with the exit status docs/agfctl.md gives and reads nothing past what came.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agf/qnagf.h"
#include "agf/testing/scripted_agent.h"
#include "agf/wire.h"
#include "agf_test_process.h"

namespace {

using agftest::Outcome;
using Payloads = std::vector<std::string>;
namespace wire = agf::wire;

constexpr char kMalformed[] = "agfctl: malformed reply from the agent\n";

std::string layoutOf(std::vector<wire::Column> columns) { return wire::encodeLayout({"ZTS", "T", std::move(columns)}); }
std::string textLayout(int32_t width) { return layoutOf({{"text", 0, width, AGF_COLUMN_CHARACTER}}); }

std::string rowsOf(uint32_t count, uint32_t rowSize, char fill = 'x') {
  const std::string bytes(static_cast<size_t>(count) * rowSize, fill);
  return wire::encodeRows(bytes.data(), count, rowSize);
}

const std::string kEnd = wire::encodeEnd(0, "");

Outcome agfctlAgainst(const agf::testing::ScriptedAgent& agent, const std::vector<std::string>& args) {
  std::vector<std::string> argv{AGFCTL};
  argv.insert(argv.end(), args.begin(), args.end());
  return agftest::Process(argv, agent.socket()).finish();
}

std::string joined(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) line += " " + arg;
  return line;
}

struct MalformedCase {
  std::vector<std::string> args;
  Payloads answer;
  const char* error;  // standard error, whole
};

// Each verb given an answer that does not fit it: exit status 1, the reason
// on standard error and nothing on standard output (no row read by a layout
// it was not checked against, no half of a table).
TEST(AgfctlReplies, AMalformedAnswerEndsOneWithItsReason) {
  const std::string wideAfterRows[] = {textLayout(4), rowsOf(1, 4), textLayout(4000), kEnd};
  const Payloads wide(std::begin(wideAfterRows), std::end(wideAfterRows));
  const MalformedCase cases[] = {
      {{"sample", "T"}, wide, kMalformed},
      {{"--json", "sample", "T"}, wide, kMalformed},
      {{"sample", "T", "--columns", "text"}, wide, kMalformed},
      {{"watch", "T"}, {textLayout(4), rowsOf(1, 4, 'a'), textLayout(4000), rowsOf(1, 4)}, kMalformed},
      {{"sample", "T"}, {layoutOf({{"n", 0, 0, AGF_COLUMN_INTEGER}}), rowsOf(1, 1), kEnd}, kMalformed},
      {{"--json", "sample", "T"}, {layoutOf({{"n", 3, 1, AGF_COLUMN_UNSIGNED}}), rowsOf(1, 4), kEnd}, kMalformed},
      {{"sample", "T"}, {layoutOf({}), wire::encodeRows("", 0xffffffffu, 0), kEnd}, kMalformed},
      {{"sample", "T"}, {textLayout(4), rowsOf(1, 4), wire::encodeLost(1), kEnd}, kMalformed},
      {{"sample", "T"}, {""}, kMalformed},
      {{"list"}, {rowsOf(1, 4)}, "agfctl: malformed table description from the agent\n"},
      {{"history", "T"}, {wire::encodeEnd(0, "-1")}, kMalformed},
      {{"action", "ZT", "ROW"}, {textLayout(4)}, kMalformed},
      {{"info"}, {kEnd}, kMalformed},
      {{"shutdown"}, {textLayout(4)}, kMalformed},
      {{"shutdown"}, {}, "agfctl: the agent closed the connection\n"},
  };
  for (const MalformedCase& c : cases) {
    agf::testing::ScriptedAgent agent(c.answer);
    ASSERT_TRUE(agent.listening()) << agent.reason();
    const Outcome result = agfctlAgainst(agent, c.args);
    EXPECT_EQ(result.status, 1) << joined(c.args) << ": " << result.err;
    EXPECT_EQ(result.err, c.error) << joined(c.args);
    // A watch prints its header and the rows it took before the malformed frame.
    if (c.args.front() != "watch") {
      EXPECT_EQ(result.out, "") << joined(c.args);
    }
  }
}

std::string infoWithProduct(const std::string& product) {
  wire::AgentInfo info;
  info.product = product;
  return wire::encodeInfo(info);
}

struct HostileTextCase {
  std::vector<std::string> args;
  Payloads answer;
  int status;
  const char* shown;  // in the output (standard output and error)
};

// The agent's texts (messages, names, registration) never reach the terminal
// with their control characters: each shows as '?', as in rows, so that no
// text starts a line of its own or drives the terminal.
TEST(AgfctlReplies, TheAgentsTextsShowTheirControlCharactersAsQuestionMarks) {
  const std::string hostile = "a\x1b]0;b\x07" "c\nd\re";
  wire::ActionResult action;
  action.message = hostile;
  const HostileTextCase cases[] = {
      {{"sample", "T"}, {wire::encodeError(hostile)}, 1, "agfctl: a?]0;b?c?d?e\n"},
      {{"sample", "T"}, {wire::encodeBadRequest(hostile)}, 2, "agfctl: a?]0;b?c?d?e\n"},
      {{"sample", "T"}, {textLayout(4), rowsOf(1, 4), wire::encodeEnd(wire::kEndCut, hostile)}, 3,
       "agfctl: a?]0;b?c?d?e\n"},
      {{"action", "ZT", "ROW"}, {wire::encodeActionResult(action)}, 0, "message: a?]0;b?c?d?e\n"},
      {{"info"}, {infoWithProduct(hostile)}, 0, "product:     a?]0;b?c?d?e\n"},
      {{"list"}, {layoutOf({{hostile, 0, 4, AGF_COLUMN_CHARACTER}}), kEnd}, 0, "  a?]0;b?c?d?e  char"},
      {{"sample", "T"}, {layoutOf({{hostile, 0, 4, AGF_COLUMN_CHARACTER}}), rowsOf(1, 4), kEnd}, 0,
       "a?]0;b?c?d?e\nxxxx\n"},
      {{"watch", "T"}, {layoutOf({{hostile, 0, 4, AGF_COLUMN_CHARACTER}}), kEnd}, 0, "a?]0;b?c?d?e\n"},
  };
  for (const HostileTextCase& c : cases) {
    agf::testing::ScriptedAgent agent(c.answer);
    ASSERT_TRUE(agent.listening()) << agent.reason();
    const Outcome result = agfctlAgainst(agent, c.args);
    EXPECT_EQ(result.status, c.status) << joined(c.args) << ": " << result.err;
    const std::string output = result.out + result.err;
    EXPECT_NE(output.find(c.shown), std::string::npos) << joined(c.args) << ": " << output;
    EXPECT_EQ(output.find_first_of("\x1b\x07\r"), std::string::npos) << joined(c.args) << ": " << output;
  }
}

// A watch whose every row the agent drops (a sample bound below one row) ends
// after --count rows as well: dropped rows count, and the status is the one
// for rows missing.
TEST(AgfctlReplies, AWatchWhoseRowsAreAllDroppedEndsAfterItsCount) {
  Payloads answer{textLayout(4)};
  for (int i = 0; i < 20; ++i) answer.push_back(wire::encodeLost(1));
  agf::testing::ScriptedAgent agent(answer, true);
  ASSERT_TRUE(agent.listening()) << agent.reason();
  const Outcome result = agfctlAgainst(agent, {"--json", "watch", "T", "--interval", "2", "--count", "2"});
  EXPECT_EQ(result.status, 3) << result.err;
  EXPECT_EQ(result.out, "{\"rows_lost\":1}\n{\"rows_lost\":1}\n");
  EXPECT_EQ(result.err,
            "agfctl: the agent dropped 1 rows\nagfctl: the agent dropped 1 rows\nagfctl: 2 rows were lost in all\n");
}

// Rows printed and rows dropped make the count together; a lost count past
// the rest of it ends the watch too.
TEST(AgfctlReplies, RowsPrintedAndDroppedMakeTheCountTogether) {
  agf::testing::ScriptedAgent agent({textLayout(4), rowsOf(1, 4, 'a'), wire::encodeLost(4000000000u), rowsOf(1, 4)},
                                    true);
  ASSERT_TRUE(agent.listening()) << agent.reason();
  const Outcome result = agfctlAgainst(agent, {"--json", "watch", "T", "--count", "3"});
  EXPECT_EQ(result.status, 3) << result.err;
  EXPECT_EQ(result.out, "{\"text\":\"aaaa\"}\n{\"rows_lost\":4000000000}\n");

  // With an action its outcomes count instead of the rows printed; dropped rows count too.
  wire::ReflexResult outcome;
  outcome.ran = true;
  agf::testing::ScriptedAgent acting(
      {textLayout(4), rowsOf(1, 4, 'a'), rowsOf(1, 4, 'b'), wire::encodeReflex(outcome), wire::encodeLost(1),
       rowsOf(1, 4, 'c')},
      true);
  ASSERT_TRUE(acting.listening()) << acting.reason();
  const Outcome acted =
      agfctlAgainst(acting, {"--json", "watch", "T", "--situation", "S", "--action", "ZT ROW", "--count", "2"});
  EXPECT_EQ(acted.status, 3) << acted.err;
  EXPECT_EQ(acted.out,
            "{\"text\":\"aaaa\"}\n{\"text\":\"bbbb\"}\n{\"action_row\":0,\"rc\":0,\"result\":null,\"message\":\"\"}\n"
            "{\"rows_lost\":1}\n");
}

// Output that cannot be written (its reader gone) fails the verb, never answered as
// done; a watch ends at its next line rather than running on for nobody.
TEST(AgfctlReplies, OutputThatCannotBeWrittenFailsTheVerb) {
  const struct {
    std::vector<std::string> args;
    Payloads answer;
    bool holdOpen;
  } cases[] = {
      {{"watch", "T"}, {textLayout(4), rowsOf(1, 4)}, true},
      {{"--json", "watch", "T"}, {textLayout(4), rowsOf(1, 4)}, true},
      {{"sample", "T"}, {textLayout(4), rowsOf(1, 4), kEnd}, false},
      {{"list"}, {textLayout(4), kEnd}, false},
      {{"info"}, {infoWithProduct("p")}, false},
  };
  for (const auto& c : cases) {
    agf::testing::ScriptedAgent agent(c.answer, c.holdOpen);
    ASSERT_TRUE(agent.listening()) << agent.reason();
    std::vector<std::string> argv{AGFCTL};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    agftest::Process agfctl(argv, agent.socket(), "0.01", -1, true);
    const Outcome result = agfctl.finish();
    EXPECT_EQ(result.status, 1) << joined(c.args) << ": " << result.err;
    EXPECT_EQ(result.err, "agfctl: the output could not be written\n") << joined(c.args);
  }
}

}  // namespace
