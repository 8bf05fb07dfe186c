/*
 * Feeds argument vectors to agfctl's command-line parser and reads back the command it returns; no
 * agent or client takes part. Accepted lines are checked field by field, down to the numeric
 * comparison and logical codes in the query terms. Refused lines must give no command and an error
 * that contains a given fragment. The usage text is searched for words and operator codes it has
 * to mention. Where one error string serves several calls, a refusal's text is read right after
 * the call that set it.
 */
#include "agf/agfctl_args.h"

#include <gtest/gtest.h>

#include "agf/qnagf.h"

namespace agf {
namespace {

using Verb = AgfctlCommand::Verb;

TEST(AgfctlArgs, ReadsEveryVerb) {
  std::string error;
  // Options may stand on either side of the verb: --json comes before sample, the rest after the
  // table.
  auto sample = parseAgfctl({"--json", "sample", "ZTSQUEUE", "--where", "depth>=10", "--where", "QNAME!=a=b", "--or",
                             "--where", "STATUS<x", "--situation", "UADVISOR_X", "--sample-type", "3", "--node",
                             "QM1::VX", "--interval", "60", "--user", "me", "--socket", "/s"},
                            error);
  // ASSERT leaves the test here on a refusal, so the empty optional is not dereferenced below.
  ASSERT_TRUE(sample) << error;
  EXPECT_EQ(sample->verb, Verb::kSample);
  EXPECT_TRUE(sample->json);
  EXPECT_EQ(sample->socket, "/s");
  EXPECT_EQ(sample->query.table, "ZTSQUEUE");
  ASSERT_EQ(sample->query.terms.size(), 3u);
  // Typed as depth: the column of a condition comes back in upper case.
  EXPECT_EQ(sample->query.terms[0].column, "DEPTH");
  // 3 is the code of >=, one of those the usage text lists.
  EXPECT_EQ(sample->query.terms[0].compare, 3);
  // QNAME!=a=b splits at its first comparison, so the later = stays in the value.
  EXPECT_EQ(sample->query.terms[1].value, "a=b");
  EXPECT_EQ(sample->query.terms[1].compare, 2);
  EXPECT_EQ(sample->query.terms[1].logical, 7);  // the --or ends the first group
  // The last term has no --or behind it and carries 6 rather than 7.
  EXPECT_EQ(sample->query.terms[2].logical, 6);
  EXPECT_EQ(sample->query.situation, "UADVISOR_X");
  EXPECT_EQ(sample->query.sampleType, 3);
  EXPECT_EQ(sample->query.node, "QM1::VX");
  EXPECT_EQ(sample->query.interval, 60);
  EXPECT_EQ(sample->query.user, "me");

  // Request parameters travel as conditions on the pseudo-column PARMA.
  auto rows = parseAgfctl({"sample", "QMQUEUE", "--sample-type", "3", "--where", "PARMA=FIRST;ROWS;10"}, error);
  ASSERT_TRUE(rows) << error;
  ASSERT_EQ(rows->query.terms.size(), 1u);
  EXPECT_EQ(rows->query.terms[0].column, "PARMA");
  EXPECT_EQ(rows->query.terms[0].compare, INTF_EQ);
  // The semicolons mean nothing to the parser: the value stays one text in one term.
  EXPECT_EQ(rows->query.terms[0].value, "FIRST;ROWS;10");

  // --equals takes the value as it is, also one that starts with a comparison.
  auto texts = parseAgfctl({"sample", "ZGTGRCAC", "--equals", "attrblob", "<80;0;3;Q;1;1;>", "--where", "LUWID=5"},
                           error);
  // --equals takes two arguments, the column and the value. In a --where, a value that starts with
  // a comparison character would run into the operator: DEPTH=>5 is refused for the unknown
  // comparison '=>'.
  ASSERT_TRUE(texts) << error;
  ASSERT_EQ(texts->query.terms.size(), 2u);
  EXPECT_EQ(texts->query.terms[0].column, "ATTRBLOB");
  EXPECT_EQ(texts->query.terms[0].compare, INTF_EQ);
  EXPECT_EQ(texts->query.terms[0].value, "<80;0;3;Q;1;1;>");
  // A=B is taken whole as the column and x as its value; the = is no letter, digit or _, so the
  // name is refused.
  EXPECT_FALSE(parseAgfctl({"sample", "T", "--equals", "A=B", "x"}, error));
  EXPECT_NE(error.find("--equals takes a column name"), std::string::npos) << error;
  // Only the column is given, so the value is missing.
  EXPECT_FALSE(parseAgfctl({"sample", "T", "--equals", "A"}, error));

  // The command begins at the first word that is no option. From there on everything belongs to
  // it, even --json, and the words are joined with single blanks.
  auto action = parseAgfctl({"action", "--node", "N", "VX", "--json", "x"}, error);
  ASSERT_TRUE(action) << error;
  EXPECT_EQ(action->command, "VX --json x");
  EXPECT_EQ(action->node, "N");

  // -3 is read as the value of --code although it starts with a dash. A minus is allowed here,
  // while --interval -1 is refused below.
  auto shutdown = parseAgfctl({"shutdown", "--code", "-3"}, error);
  ASSERT_TRUE(shutdown) << error;
  EXPECT_EQ(shutdown->code, -3);

  auto watch = parseAgfctl({"watch", "T", "--count", "2"}, error);
  ASSERT_TRUE(watch) << error;
  EXPECT_EQ(watch->count, 2);

  // The action is a single argument, so its blanks and colon arrive unchanged. It needs
  // --situation beside it; the table below has the refusal without one.
  auto reflex = parseAgfctl(
      {"watch", "QMQUEUE", "--situation", "DEPTH_HIGH", "--interval", "30", "--action", "VX: ZGT:DISPLAY QMGR"}, error);
  ASSERT_TRUE(reflex) << error;
  EXPECT_EQ(reflex->query.action, "VX: ZGT:DISPLAY QMGR");
  EXPECT_EQ(reflex->query.situation, "DEPTH_HIGH");
  EXPECT_EQ(reflex->query.interval, 30);

  auto narrowed = parseAgfctl({"sample", "ZBNTBRKR", "--columns", "broker,BRKR_QMGR,brkr_ver"}, error);
  ASSERT_TRUE(narrowed) << error;
  // The list is split at the commas and keeps its order. The names also keep their case as typed,
  // unlike the column of a condition.
  EXPECT_EQ(narrowed->columns, (std::vector<std::string>{"broker", "BRKR_QMGR", "brkr_ver"}));
  auto one = parseAgfctl({"--json", "sample", "T", "--columns", "qname"}, error);
  ASSERT_TRUE(one) << error;
  EXPECT_EQ(one->columns, (std::vector<std::string>{"qname"}));

  auto history = parseAgfctl({"--json", "history", "QMQ_LH"}, error);
  ASSERT_TRUE(history) << error;
  EXPECT_EQ(history->verb, Verb::kHistory);
  EXPECT_EQ(history->table, "QMQ_LH");

  // --help alone stands in for a verb, whereas an empty command line is refused with "no verb".
  auto help = parseAgfctl({"--help"}, error);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->verb, Verb::kHelp);
}

// Every row is a command line that must be refused for the stated reason. The message is a
// fragment, so the wording around it may change freely. The name only labels a failure, which is
// why two rows can share one: "action without command" stands for the verb and for the option.
TEST(AgfctlArgs, RefusesBadArguments) {
  // The number rows hold texts that strtol would let through: it skips leading blanks, accepts a
  // plus and stops at the first character that is no digit, so " 2", "+2" and "2 " would all give
  // 2. The parser must refuse them instead.
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"nothing", {}, "no verb"},
      {"unknown verb", {"frobnicate"}, "unknown verb"},
      {"unknown option", {"list", "--colour"}, "unknown option"},
      {"sample without table", {"sample"}, "take one table"},
      {"two tables", {"sample", "A", "B"}, "take one table"},
      {"condition without operator", {"sample", "T", "--where", "DEPTH"}, "no comparison"},
      {"unknown operator <>", {"sample", "T", "--where", "QMNAME<>x"}, "unknown comparison '<>'"},
      {"unknown operator ==", {"sample", "T", "--where", "QMNAME==x"}, "unknown comparison '=='"},
      {"unknown operator =>", {"sample", "T", "--where", "DEPTH=>5"}, "unknown comparison '=>'"},
      {"condition without column", {"sample", "T", "--where", "=5"}, "column name"},
      // A name with a character no column has is named, whatever follows it.
      {"non-ASCII column", {"sample", "T", "--where", "QNAM\xC3\x89=x"}, "'QNAM\xC3\x89' is not a column name"},
      {"column with a dot", {"watch", "T", "--where", "Q.NAME>=x"}, "'Q.NAME' is not a column name"},
      {"column with a blank", {"sample", "T", "--where", "Q NAME=x"}, "'Q NAME' is not a column name"},
      {"equals on a bad column", {"sample", "T", "--equals", "QNAM\xC3\x89", "x"}, "is not a column name"},
      {"bad column in the list", {"sample", "T", "--columns", "qname,qnam\xC3\xA9"}, "'qnam\xC3\xA9' is not a column name"},
      {"or first", {"sample", "T", "--or", "--where", "A=1"}, "--or stands between"},
      {"or last", {"sample", "T", "--where", "A=1", "--or"}, "followed by"},
      {"missing value", {"sample", "T", "--where"}, "needs a value"},
      {"bad number", {"sample", "T", "--interval", "soon"}, "takes a number"},
      {"negative interval", {"sample", "T", "--interval", "-1"}, "takes a number"},
      {"count with a blank", {"watch", "T", "--count", " 2"}, "takes a number"},
      {"count with a plus", {"watch", "T", "--count", "+2"}, "takes a number"},
      {"count with a trailing blank", {"watch", "T", "--count", "2 "}, "takes a number"},
      {"interval with a blank", {"watch", "T", "--interval", "\t5"}, "takes a number"},
      {"sample type with a plus", {"sample", "T", "--sample-type", "+3"}, "takes a number"},
      {"code with a blank", {"shutdown", "--code", " -1"}, "takes a number"},
      {"code a lone minus", {"shutdown", "--code", "-"}, "takes a number"},
      {"count on sample", {"sample", "T", "--count", "2"}, "--count belongs to watch"},
      {"filter on list", {"list", "--where", "A=1"}, "belong to sample and watch"},
      {"action without command", {"action"}, "needs a command"},
      {"shutdown with words", {"shutdown", "now"}, "takes no arguments"},
      {"code on list", {"list", "--code", "1"}, "--code belongs to shutdown"},
      {"history without table", {"history"}, "history takes one table"},
      {"history with two tables", {"history", "A", "B"}, "history takes one table"},
      {"filter on history", {"history", "A", "--where", "A=1"}, "belong to sample and watch"},
      {"action on sample", {"sample", "T", "--situation", "S", "--action", "ZT ROW"}, "--action belongs to watch"},
      {"action on list", {"list", "--action", "ZT ROW"}, "belong to sample and watch"},
      {"action without situation", {"watch", "T", "--action", "ZT ROW"}, "needs the situation"},
      {"empty action", {"watch", "T", "--situation", "S", "--action", ""}, "--action needs a command"},
      {"action without command", {"watch", "T", "--situation", "S", "--action"}, "needs a value"},
      {"columns without names", {"sample", "T", "--columns"}, "needs a value"},
      {"empty columns", {"sample", "T", "--columns", ""}, "separated by commas"},
      {"empty column between", {"sample", "T", "--columns", "a,,b"}, "separated by commas"},
      {"trailing comma", {"sample", "T", "--columns", "a,"}, "separated by commas"},
      {"columns on watch", {"watch", "T", "--columns", "a"}, "--columns belongs to sample"},
      {"columns on list", {"list", "--columns", "a"}, "--columns belongs to sample"},
  };
  for (const auto& c : cases) {
    // A fresh string for each row, so that a message left by the row before cannot satisfy the
    // search.
    std::string error;
    // EXPECT rather than ASSERT: one failing row does not keep the later ones from running.
    EXPECT_FALSE(parseAgfctl(c.args, error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
}

TEST(AgfctlArgs, InfoTakesNoArguments) {
  std::string error;
  auto info = parseAgfctl({"--json", "info"}, error);
  ASSERT_TRUE(info) << error;
  EXPECT_EQ(info->verb, Verb::kInfo);
  EXPECT_TRUE(info->json);
  EXPECT_FALSE(parseAgfctl({"info", "RNODESTS"}, error));
  EXPECT_NE(error.find("info takes no arguments"), std::string::npos) << error;
}

TEST(AgfctlArgs, UsageExplainsEveryVerb) {
  for (const char* verb : {"list", "sample", "watch", "action", "shutdown", "history", "info", "help", "--where", "--or", "--columns",
                           "--json", "--action", "RegisterWithManager", "RegisterClass",
                           "AGF_HISTORY", "QNAGF_HIST_DIR"}) {
    // A plain substring search over the whole text: case and spelling must match, the place does
    // not matter.
    EXPECT_NE(std::string(kAgfctlUsage).find(verb), std::string::npos) << verb;
  }
}

}  // namespace
}  // namespace agf

namespace agf {
namespace {

TEST(AgfctlArgs, NodeMayBeRepeated) {
  std::string error;
  auto sample = parseAgfctl({"sample", "ZBNTBRKR", "--node", "B1::ZBNB", "--node", "B2::ZBNB"}, error);
  ASSERT_TRUE(sample) << error;
  // Each --node adds to the list in the order given; node below repeats the first entry.
  EXPECT_EQ(sample->query.nodes, (std::vector<std::string>{"B1::ZBNB", "B2::ZBNB"}));
  EXPECT_EQ(sample->query.node, "B1::ZBNB");
  auto action = parseAgfctl({"action", "--node", "B2::ZBNB", "BN vxsistop 'B2'"}, error);
  ASSERT_TRUE(action) << error;
  EXPECT_EQ(action->nodes, (std::vector<std::string>{"B2::ZBNB"}));
  auto bare = parseAgfctl({"action", "BN vxsistop 'B2'"}, error);
  ASSERT_TRUE(bare) << error;
  // Without --node the list stays empty rather than holding an empty name; runAgfctl hands the
  // list to the client as it is.
  EXPECT_TRUE(bare->nodes.empty());
}

TEST(AgfctlArgs, HelpGivesTheOperatorCodes) {
  // The text sought spans a line break and the indent after it, so wrapping or indenting this part
  // of the usage differently fails the test. The codes are those the parser puts in a term's
  // compare, such as 3 for >= above.
  EXPECT_NE(std::string(kAgfctlUsage).find("= 1, != 2, >= 3,\n                        <= 4, < 5, > 6"), std::string::npos);
}

}  // namespace
}  // namespace agf
