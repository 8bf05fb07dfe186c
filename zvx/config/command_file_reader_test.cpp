/*
 * Checks how command text turns into configuration settings and numbered messages. Text goes
 * through a ConfigBed, as a file or as a single statement; the reader cuts files into statements,
 * the statement handlers change the configuration, and the test then compares settings and
 * messages with exact expectations. parse_file takes only a path and its results are read from the
 * bed, so a bed is made before that call. Table rows run on a bed of their own, because settings
 * and messages would otherwise carry over. The splitting of one option, the list preparation and
 * the account check are called directly, without a bed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "zvx/config/statement_reader.h"
#include "zvx/config/testing/config_test_bed.h"

namespace zvx::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// count times the two UTF-8 bytes of "é".
std::string eAcute(int count) {
  std::string text;
  // The count is in characters, so eAcute(57) adds 57 to a line's width but 114 to its size in
  // bytes.
  for (int i = 0; i < count; ++i) text += "\xC3\xA9";
  return text;
}

// A line continues when its last token begins with a dash. A lone dash, or one glued to a closed
// option, is removed before joining, while a token such as "-X" continues the line and also stays
// in the statement as a word. A star starts a comment only at the beginning of a line, and such a
// line may stand between a statement and its continuation without ending it.
TEST(CommandFileReader, CutsFilesIntoStatements) {
  // The prefix takes 10 characters and the 69 A's fill the line up to character 79 exactly, so
  // only the 21 B's lie past the width. The statement must still be refused, not handed over with
  // the B's cut off.
  const std::string longLine = "SET AGENT " + std::string(69, 'A') + std::string(21, 'B') + "\n";
  const struct {
    const char* name;
    std::string text;
    // These are the statements as handed over, in file order and after joining: runs of blanks and
    // tabs become one blank, and commas in a list become blanks. Blanks beside a parenthesis go
    // too, except in the row where a dash is glued to a value written apart from its keyword. A
    // statement that is refused for its width or left unfinished is absent here.
    std::vector<std::string> statements;
    // Only the message ids, in the order they were given. A statement can be handed over and still
    // give some: in "SET AGENT NAME (QM1) X(1)" the words "NAME" and "(QM1)" are each no option,
    // hence ZVXMI178E twice, while X(1) is passed over silently.
    std::vector<std::string> messages;
  } cases[] = {
      {"continuation over a comment", "SET MANAGER -\n* a comment\nNAME(QM1) -\nGROUP(G1)\n",
       {"SET MANAGER NAME(QM1) GROUP(G1)"}, {}},
      {"dash glued to the option", "SET MANAGER NAME(QM1)-\nGROUP(G1)\n", {"SET MANAGER NAME(QM1) GROUP(G1)"}, {}},
      {"dash on its own", "SET MANAGER NAME(QM1) -\nGROUP(G1)\n", {"SET MANAGER NAME(QM1) GROUP(G1)"}, {}},
      {"last token beginning with a dash continues", "SET AGENT -X\nNAME(A)\n", {"SET AGENT -X NAME(A)"},
       {"ZVXMI178E"}},
      {"blanks around both parentheses", "SET AGENT NAME ( QM1 )\n", {"SET AGENT NAME(QM1)"}, {}},
      {"blank before the parenthesis", "SET AGENT NAME (QM1)\n", {"SET AGENT NAME(QM1)"}, {}},
      {"blanks inside the parentheses", "SET AGENT NAME( QM1 )\n", {"SET AGENT NAME(QM1)"}, {}},
      {"value with a dash keeps the blank", "SET AGENT NAME (QM1)-\nX(1)\n", {"SET AGENT NAME (QM1) X(1)"},
       {"ZVXMI178E", "ZVXMI178E"}},
      {"commas become blanks", "SET GROUP ACTIONAUTHUSERS(A, B,C)\n", {"SET GROUP ACTIONAUTHUSERS(A B C)"}, {}},
      {"a line longer than 79 characters refuses its statement", longLine, {}, {"ZVXMI141E"}},
      // The width is a layout rule: characters count, not bytes (each é is two bytes).
      {"79 characters of more than 79 bytes are within the width", "SET AGENT NAME(Y) X" + eAcute(57) + "(1)\n",
       {"SET AGENT NAME(Y) X" + eAcute(57) + "(1)"}, {"ZVXMI178E"}},
      {"80 characters with multibyte ones are past the width", "SET AGENT NAME(Y) X" + eAcute(58) + "(1)\n", {},
       {"ZVXMI141E"}},
      {"blanks past the width are no words", "SET AGENT NAME(X)" + std::string(100, ' ') + "\n",
       {"SET AGENT NAME(X)"}, {}},
      {"a comment longer than 79 characters ends at its line end",
       "*" + std::string(78, ' ') + "SET AGENT NAME(C) HELLO\nSET AGENT NAME(X)\n", {"SET AGENT NAME(X)"}, {}},
      {"end of file while continuing, comments after", "SET AGENT NAME(X) -\n* more\n\n", {}, {"ZVXMI143E"}},
      {"lone dash with nothing pending", "-\nSET AGENT NAME(X)\n", {"SET AGENT NAME(X)"}, {}},
      {"tabs and blank lines", "\n\t\nSET\tAGENT\tNAME(X)\n", {"SET AGENT NAME(X)"}, {}},
      // A carriage return is no separator: it stays in the last word of its
      // line, where an option's value ends at its ")" anyway.
      {"lines ended by CR LF", "SET AGENT NAME(X)\r\nSET AGENT -\r\nNAME(Y)\r\n",
       {"SET AGENT NAME(X)\r", "SET AGENT -\r NAME(Y)\r"}, {"ZVXMI178E"}},
      {"star later in a line is a token", "SET CHANNEL NAME(A) * MGRNAME(QM1)\n",
       {"SET CHANNEL NAME(A) * MGRNAME(QM1)"}, {"ZVXMI145E", "ZVXMI154E"}},
      {"errors do not stop the reader", "HELLO WORLD\nSET\nSET NOSUCH X\nPERFORM NOSUCH\nSET AGENT NAME(OK)\n",
       {"HELLO WORLD", "SET", "SET NOSUCH X", "PERFORM NOSUCH", "SET AGENT NAME(OK)"},
       {"ZVXMI141E", "ZVXMI141E", "ZVXMI141E", "ZVXMI141E"}},
      {"startup and shutdown are refused", "PERFORM STARTUP X(1)\nPERFORM SHUTDOWN\n",
       {"PERFORM STARTUP X(1)", "PERFORM SHUTDOWN"}, {"ZVXMI139I", "ZVXMI140I"}},
  };
  for (const auto& c : cases) {
    ConfigBed bed;
    // This call reads the text, so it has to come before messageIds, which would otherwise have
    // nothing to report.
    EXPECT_THAT(bed.dispatched(c.text), ElementsAreArray(c.statements)) << c.name;
    EXPECT_THAT(bed.messageIds(), ElementsAreArray(c.messages)) << c.name;
  }
}

TEST(CommandFileReader, LowerCaseStatementKeepsTheNameCase) {
  ConfigBed bed;
  // Command and option words match in any case, but the value must reach the configuration as
  // written: "qm1", not "QM1".
  bed.readCommands("set agent name(qm1)\n");
  EXPECT_STREQ(bed.config().AgentName, "qm1");
}

// A comment of any length is skipped whole: none of its words is read as a
// statement, and it costs no message.
TEST(CommandFileReader, LongCommentIsOneLine) {
  ConfigBed bed;
  // The filler is made of complete statements, so a reader that split the comment into pieces
  // would leave traces: a manager QEVIL, a sampling interval of 1, or a message.
  std::string comment = "*";
  while (comment.size() < 200000) comment += " SET MANAGER NAME(QEVIL) REMOTE(YES) PERFORM STARTMON SAMPINT(1)";
  // The comment is tried in two places: between a continued line and its continuation, and as the
  // last line of the file without a line end.
  bed.readCommands("SET AGENT -\n" + comment + "\nNAME(AFTER)\n" + comment);
  EXPECT_THAT(bed.messages(), IsEmpty());
  EXPECT_THAT(bed.config().SetManagers, IsEmpty());
  // SampInt is -1 as long as no PERFORM STARTMON has set it, so the SAMPINT(1) in the comment was
  // not taken.
  EXPECT_EQ(bed.config().SampInt, -1);
  EXPECT_STREQ(bed.config().AgentName, "AFTER");
}

// A statement with words past the 79th character of a line is refused whole,
// with its file and line, its continuation lines included: none of its
// options is taken, and the next statement is read as usual.
TEST(CommandFileReader, StatementCutByTheWidthIsRefusedWhole) {
  ConfigBed bed;
  // The second line has 13 characters and then 70 blanks, so ERRLOGMAX starts at character 84.
  // AGGRHIST(9) lies within the width and must be dropped all the same, as must the options on the
  // lines before and after it.
  const std::string wide = "SET GROUP NAME(G1) MAXEVENT(5) -\n  AGGRHIST(9)" + std::string(70, ' ') + "ERRLOGMAX(1) -\n"
                           "  RETAINHIST(3)\nSET GROUP NAME(G2) MAXEVENT(6)\n";
  const std::string path = bed.writeFile("wide.cfg", "* a comment\n" + wide);
  parse_file(path.c_str());
  // Group 0 is DEFAULT, which exists before any command is read, so group 1 is the first one the
  // file defines. G2 standing there shows that G1 left no entry behind.
  ASSERT_EQ(bed.config().SetGroups.size(), 2);
  EXPECT_STREQ(bed.group(1)->Name, "G2");
  // The message quotes the whole joined statement, with the word past the width and the
  // continuation after it, although none of it is applied.
  EXPECT_THAT(bed.messages(),
              ElementsAre("ZVXMI141E Invalid command: " + path +
                          ", line 3 is longer than 79 characters; statement ignored: SET GROUP NAME(G1) MAXEVENT(5) "
                          "AGGRHIST(9) ERRLOGMAX(1) RETAINHIST(3)"));
}

// A refused SET MANAGER statement named the queue manager to monitor: as the
// first one it leaves the agent monitoring none, not the default one.
TEST(CommandFileReader, RefusedFirstManagerStatementNamesNoQueueManager) {
  ConfigBed bed;
  // The text before the x's takes 28 characters, so with 70 x's and the closing parenthesis the
  // line has 99 and is refused. NAME(QM1) lies well within the width.
  bed.readCommands("SET MANAGER NAME(QM1) DESCR(" + std::string(70, 'x') + ")\nSET MANAGER NAME(QM2)\n");
  // The refused statement still takes a place in the list. Entry 0 is marked NameRefused, and QM2
  // follows as entry 1 instead of moving up to be the first manager.
  ASSERT_EQ(bed.config().SetManagers.size(), 2);
  EXPECT_EQ(bed.manager(0)->NameRefused, 1);
  EXPECT_STREQ(bed.manager(1)->Name, "QM2");
  EXPECT_THAT(bed.messageIds(), ElementsAre("ZVXMI141E"));
}

TEST(CommandFileReader, StatementLongerThanItsBufferIsRefusedAndReadingGoesOn) {
  ConfigBed bed;
  std::string text = "SET GROUP NAME(G1) -\n";
  // Each line has 72 characters and so passes the width rule. Joined, they make a statement of
  // 2870 characters, and that length alone causes the refusal.
  for (int i = 0; i < 40; ++i) text += std::string(70, 'X') + " -\n";
  text += "DEFAULT(NO)\nSET AGENT NAME(AFTER)\n";
  bed.readCommands(text);
  // One message for the whole statement shows that its continuation lines were still consumed as
  // part of it. Had reading resumed in the middle, the X lines would have been taken for commands
  // and given more ZVXMI141E.
  EXPECT_THAT(bed.messageIds(), ElementsAre("ZVXMI141E"));
  // Only the built-in DEFAULT group is there; G1 was not created from the part that came before
  // the limit was reached.
  EXPECT_EQ(bed.config().SetGroups.size(), 1);
  EXPECT_STREQ(bed.config().AgentName, "AFTER");
}

TEST(CommandFileReader, MissingFileIsReported) {
  ConfigBed bed;
  parse_file("/nonexistent/zvx.cfg");
  EXPECT_THAT(bed.messages(), ElementsAre("ZVXMI142E Cannot open command file /nonexistent/zvx.cfg."));
}

// No error in the command file stops the reader: a file that cannot be opened
// (a device, a pipe or a file over the bound counts as one) gives ZVXMI142E and
// is skipped, the including file going on; a file that ends inside a statement
// continued with "-" gives ZVXMI143E and that statement alone is dropped.
TEST(CommandFileReader, AFileThatCannotBeReadIsSkippedAndReadingGoesOn) {
  // This bed only writes the files and must outlive the loop that reads them. The results of each
  // case are taken from that case's own bed.
  ConfigBed paths;
  const std::string big = paths.writeFile("big.cfg", "SET AGENT NAME(BIG)\n");
  // Growing the file to one byte over the bound keeps its first line intact. If any part were
  // read, AgentName would become BIG, which the cases with this file rule out by expecting an
  // empty name.
  ASSERT_EQ(truncate(big.c_str(), kMaxCommandFileBytes + 1), 0);
  // writeFile is used to obtain a path in the bed's place for files; the file itself is then
  // replaced by a pipe. Opening a pipe for reading normally waits for a writer, and there is none,
  // so a reader that did so would hang this test.
  const std::string fifo = paths.writeFile("pipe.cfg", "");
  ASSERT_EQ(unlink(fifo.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The first statement is complete and must stay applied. The second still waits for its
  // continuation when the comment and the blank line end the file, so no manager QZ9 may appear.
  const std::string cut = paths.writeFile("cut.cfg", "SET AGENT NAME(A)\nSET MANAGER NAME(QZ9) -\n* more\n\n");
  // Each including file puts a SET GROUP after its PERFORM INCLUDE. That group exists only if the
  // including file is read on after the included one failed.
  const std::string includesMissing =
      paths.writeFile("inc.cfg", "SET AGENT NAME(B)\nPERFORM INCLUDE LIST(/nonexistent.cfg)\nSET GROUP NAME(G1)\n");
  const std::string includesCut = paths.writeFile("inccut.cfg", "PERFORM INCLUDE LIST(" + cut + ")\nSET GROUP NAME(G2)\n");
  const std::string includesBig = paths.writeFile("incbig.cfg", "PERFORM INCLUDE LIST(" + big + ")\nSET GROUP NAME(G3)\n");
  const struct {
    std::string path;
    const char* agentName;
    // DEFAULT is counted, so 1 means that no group was added and 2 that the statement after the
    // include was run.
    std::size_t groups;
    std::vector<std::string> messages;
  } cases[] = {
      {"/nonexistent/zvx.cfg", "", 1, {"ZVXMI142E Cannot open command file /nonexistent/zvx.cfg."}},
      {"/dev/zero", "", 1, {"ZVXMI142E Cannot open command file /dev/zero."}},
      {fifo, "", 1, {"ZVXMI142E Cannot open command file " + fifo + "."}},
      {big, "", 1, {"ZVXMI142E Cannot open command file " + big + "."}},
      {cut, "A", 1, {"ZVXMI143E Command file ended with a \"-\", continuation is expected."}},
      {includesMissing, "B", 2, {"ZVXMI142E Cannot open command file /nonexistent.cfg."}},
      {includesCut, "A", 2, {"ZVXMI143E Command file ended with a \"-\", continuation is expected."}},
      {includesBig, "", 2, {"ZVXMI142E Cannot open command file " + big + "."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ConfigBed bed;
    parse_file(c.path.c_str());
    EXPECT_STREQ(bed.config().AgentName, c.agentName);
    EXPECT_THAT(bed.config().SetManagers, IsEmpty()) << "the statement that waited for its continuation is dropped";
    EXPECT_EQ(bed.config().SetGroups.size(), c.groups);
    EXPECT_THAT(bed.messages(), ElementsAreArray(c.messages));
  }
  // The pipe was made with mkfifo, not by writeFile, so the test removes it itself.
  unlink(fifo.c_str());
}

// A file that has grown past the bound since it was opened is taken as one that
// could not be opened: none of its statements is handed over.
TEST(CommandFileReader, AFileGrownPastTheBoundIsNotReadInPart) {
  // A valid statement comes first, so a reader that handed over statements as it went would
  // already have delivered it by the time the bound is passed.
  std::string text = "SET AGENT NAME(FIRST)\n";
  while (text.size() <= static_cast<std::size_t>(kMaxCommandFileBytes)) text += "* filler\n";
  // A memory stream has no size that a check at opening could refuse, so the bound must be noticed
  // while reading. The stream uses the buffer of text itself, so text must stay unchanged and
  // alive until fclose.
  FILE* file = fmemopen(text.data(), text.size(), "r");
  ASSERT_NE(file, nullptr);
  int taken = 0;
  std::string unfinished;
  // The result names the cause and the counter shows that the callback did not run, so statements
  // are held back until the input is known to keep within the bound.
  EXPECT_EQ(ReadStatements(file, [&](std::string&, const std::string&) { ++taken; }, unfinished),
            ReadEnd::kTooLarge);
  EXPECT_EQ(taken, 0);
  std::fclose(file);
}

// SAMPINT and ROWLIM are read as "%d" reads them: the leading number counts, a
// value that does not begin with a number leaves the setting as it was, and
// only a number past 32 bits is refused. SAMPINT is not checked here; ROWLIM
// that ends negative, or 0 from a value that is not a run of zeros, gives
// ZVXMI138E and 0. A later option replaces an earlier one.
TEST(CommandFileReader, StartmonValues) {
  const std::string rowlim = "ZVXMI138E PERFORM STARTMON option ";
  // This text has one blank after "Reason:", while the SAMPINT, HISTORY and SVRCONN texts have
  // two. Messages are compared whole, so the difference has to be kept.
  const std::string rowlimReason = " is invalid. Reason: for ROWLIM. Specify non-negative number";
  const struct {
    const char* statement;
    // A setting that the statement leaves alone is expected as -1, 0, 1 and 0, in this order. The
    // lowest 32-bit value is written as -2147483647 - 1 because 2147483648 does not fit an int
    // before the minus applies.
    int sampInt, history, svrConn, rowLim;
    // A bad ROWLIM is judged by the number that results. "abc" alone leaves 0 and is reported, but
    // after ROWLIM(100) it leaves 100 and is not. Up to six zeros pass silently and seven are
    // reported. A ROWLIM too big for 32 bits gives 0 even after ROWLIM(100), whereas a SAMPINT too
    // big leaves its setting alone.
    std::vector<std::string> messages;
  } cases[] = {
      {"PERFORM STARTMON SAMP(60)", 60, 0, 1, 0, {}},
      {"PERFORM STARTMON SAMPINT(abc)", -1, 0, 1, 0, {}},
      {"PERFORM STARTMON SAMPINT()", -1, 0, 1, 0, {}},
      {"PERFORM STARTMON SAMPINT(60s)", 60, 0, 1, 0, {}},
      {"PERFORM STARTMON SAMPINT(0x10)", 0, 0, 1, 0, {}},
      {"PERFORM STARTMON SAMPINT(+7)", 7, 0, 1, 0, {}},
      {"PERFORM STARTMON SAMPINT(-5)", -5, 0, 1, 0, {}},
      {"PERFORM STARTMON SAMPINT(2147483647)", 2147483647, 0, 1, 0, {}},
      {"PERFORM STARTMON SAMPINT(-2147483648)", -2147483647 - 1, 0, 1, 0, {}},
      {"PERFORM STARTMON SAMPINT(2147483648)", -1, 0, 1, 0,
       {"ZVXMI138E PERFORM STARTMON option 2147483648 is invalid. Reason:  for SAMPINT. The number does not fit in "
        "32 bits"}},
      {"PERFORM STARTMON SAMPINT(99999999999) SAMPINT(30x)", 30, 0, 1, 0,
       {"ZVXMI138E PERFORM STARTMON option 99999999999 is invalid. Reason:  for SAMPINT. The number does not fit in "
        "32 bits"}},
      {"PERFORM STARTMON SAMPINT(10) SAMPINT(20)", 20, 0, 1, 0, {}},
      {"PERFORM STARTMON SAMPINT(10) SAMPINT(x)", 10, 0, 1, 0, {}},
      {"PERFORM STARTMON HISTORY()", -1, 1, 1, 0, {}},
      {"PERFORM STARTMON HISTORY(YES) HISTORY(MAYBE)", -1, 1, 1, 0,
       {"ZVXMI138E PERFORM STARTMON option MAYBE is invalid. Reason:  for HISTORY. Specify YES|NO"}},
      {"PERFORM STARTMON HISTORY(YES) HIST(NO)", -1, 0, 1, 0, {}},
      {"PERFORM STARTMON SVRCONN(NO)", -1, 0, 0, 0, {}},
      {"PERFORM STARTMON SVRCONN(X)", -1, 0, 1, 0,
       {"ZVXMI138E PERFORM STARTMON option X is invalid. Reason:  for SVRCONN. Specify YES|NO"}},
      {"PERFORM STARTMON ROWLIM(0)", -1, 0, 1, 0, {}},
      {"PERFORM STARTMON ROWLIM(00)", -1, 0, 1, 0, {}},
      {"PERFORM STARTMON ROWLIM(000000)", -1, 0, 1, 0, {}},
      {"PERFORM STARTMON ROWLIM()", -1, 0, 1, 0, {}},
      {"PERFORM STARTMON ROWLIM(0000000)", -1, 0, 1, 0, {rowlim + "0000000" + rowlimReason}},
      {"PERFORM STARTMON ROWLIM(-1)", -1, 0, 1, 0, {rowlim + "-1" + rowlimReason}},
      {"PERFORM STARTMON ROWLIM(abc)", -1, 0, 1, 0, {rowlim + "abc" + rowlimReason}},
      {"PERFORM STARTMON ROWLIM(100) ROWLIM(abc)", -1, 0, 1, 100, {}},
      {"PERFORM STARTMON ROWLIM(100) ROWLIM(-1)", -1, 0, 1, 0, {rowlim + "-1" + rowlimReason}},
      {"PERFORM STARTMON ROWLIM(12abc)", -1, 0, 1, 12, {}},
      {"PERFORM STARTMON ROWLIM(0abc)", -1, 0, 1, 0, {rowlim + "0abc" + rowlimReason}},
      {"PERFORM STARTMON ROWLIM(100) ROWLIM(99999999999)", -1, 0, 1, 0, {rowlim + "99999999999" + rowlimReason}},
      {"PERFORM STARTMON COLOR(RED) SAMPINT(30) BARE", 30, 0, 1, 0,
       {"ZVXMI138E PERFORM STARTMON option COLOR is invalid. Reason:  not supported",
        "ZVXMI138E PERFORM STARTMON option BARE is invalid. Reason:  unknown"}},
  };
  for (const auto& c : cases) {
    // The expected numbers include the starting values, so a bed used for an earlier row would
    // spoil them.
    ConfigBed bed;
    bed.run(c.statement);
    EXPECT_EQ(bed.config().SampInt, c.sampInt) << c.statement;
    EXPECT_EQ(bed.config().History, c.history) << c.statement;
    EXPECT_EQ(bed.config().SvrConn, c.svrConn) << c.statement;
    EXPECT_EQ(bed.config().RowLim, c.rowLim) << c.statement;
    EXPECT_THAT(bed.messages(), ElementsAreArray(c.messages)) << c.statement;
  }
}

TEST(CommandFileReader, SetAgent) {
  // NAME() sets nothing and is reported, COLOR(RED) is passed over without a message, and the bare
  // word is reported without stopping the NAME after it. The 40-character name is cut to its first
  // 32, ending in "012345", with a message.
  const struct {
    const char* statement;
    const char* name;
    std::vector<std::string> messages;
  } cases[] = {
      {"SET AGENT NAME(AG1)", "AG1", {}},
      {"SET AGENT NAME(A1) NAME(A2)", "A2", {}},
      {"SET AGENT NAME()", "", {"ZVXMI178E SET AGENT command option NAME is invalid:  not supported"}},
      {"SET AGENT COLOR(RED)", "", {}},
      {"SET AGENT BARE NAME(X)", "X", {"ZVXMI178E SET AGENT command option BARE is invalid:  unknown"}},
      {"SET AGENT NAME(ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD)", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345",
       {"ZVXMI179E Value specified for SET AGENT is too long. Value truncated."}},
  };
  for (const auto& c : cases) {
    ConfigBed bed;
    bed.run(c.statement);
    EXPECT_STREQ(bed.config().AgentName, c.name) << c.statement;
    EXPECT_THAT(bed.messages(), ElementsAreArray(c.messages)) << c.statement;
  }
}

// Gives the names in the order in which the groups were created, with DEFAULT first, so a test can
// check the order of reading as well as the result. The names are copied into strings and do not
// depend on the bed afterwards.
std::vector<std::string> groupNames(ConfigBed& bed) {
  std::vector<std::string> names;
  for (const AGFCISetGroup* group : bed.config().SetGroups) names.emplace_back(group->Name);
  return names;
}

// Every statement applies each option when it is met: a later option of the
// same keyword (in any spelling that agrees with it) replaces the earlier one.
// Only the first GROUP of a SET MANAGER counts, and only the first MGRNAME or
// GROUP names the owner of a queue, channel, event-queue or access statement.
// No statement is refused for a repeated option.
TEST(CommandFileReader, AnOptionGivenTwiceIsAppliedWhenItIsMet) {
  // Holds the options these rows have in common and ends with a blank, so that a row can append
  // its own MSGACCESS or a second owner directly.
  const std::string qaccess = "SET QACCESS NAME(Q1) MGRNAME(QM1) MSGAUTHUSERS(A) MSGACCOUNT(VXAGENT) ";
  // Each row gives a title, the statements to run in order, the message ids expected from all of
  // them together, and a check of the resulting configuration. Earlier statements set up the
  // manager or group that the last one refers to.
  RunStatementCases({
      {"SET MANAGER, NAME twice", {"SET MANAGER NAME(QA) NAME(QB)"}, {},
       [](ConfigBed& bed) {
         // The size is asserted before entry 0 is used, so a missing manager ends the check
         // instead of being accessed. One entry also shows that the second NAME renames the
         // manager and does not add another.
         ASSERT_EQ(bed.config().SetManagers.size(), 1);
         EXPECT_STREQ(bed.manager(0)->Name, "QB");
         EXPECT_EQ(bed.manager(0)->NameRefused, 0);
       }},
      {"SET MANAGER, abbreviated", {"SET MANAGER NAME(QM1)", "SET MANAGER NAME(QM1) MAXEVENT(5) max(6)"}, {},
       [](ConfigBed& bed) { EXPECT_EQ(bed.manager(0)->Settings.MaxEvent, 6); }},
      {"SET MANAGER, the same GROUP twice",
       {"SET GROUP NAME(G1) MAXEVENT(50)", "SET MANAGER NAME(QD) GROUP(G1) GROUP(G1)"}, {},
       [](ConfigBed& bed) {
         ASSERT_EQ(bed.config().SetManagers.size(), 1);
         EXPECT_STREQ(bed.manager(0)->Name, "QD");
         EXPECT_STREQ(bed.manager(0)->GroupName, "G1");
         EXPECT_EQ(bed.manager(0)->Settings.MaxEvent, 50);
       }},
      {"SET MANAGER, only the first GROUP counts",
       {"SET GROUP NAME(G2) MAXEVENT(50)", "SET GROUP NAME(G3) MAXEVENT(60)",
        "SET MANAGER NAME(QM1) GROUP(G2) GROUP(G3)"},
       {},
       [](ConfigBed& bed) {
         // The settings follow the group that counted: 50 comes from G2, where G3 would have given
         // 60.
         EXPECT_STREQ(bed.manager(0)->GroupName, "G2");
         EXPECT_EQ(bed.manager(0)->Settings.MaxEvent, 50);
       }},
      {"SET MANAGER, a first GROUP not defined still counts",
       {"SET GROUP NAME(G2) MAXEVENT(50)", "SET MANAGER NAME(QM1) GROUP(NOSUCH) GROUP(G2)"}, {},
       [](ConfigBed& bed) {
         // NOSUCH uses up the one GROUP that counts, so G2 is not tried as a substitute. The
         // manager falls back to DEFAULT and its MaxEvent of 1000, not 50, and no message is
         // given.
         EXPECT_STREQ(bed.manager(0)->GroupName, "DEFAULT");
         EXPECT_EQ(bed.manager(0)->Settings.MaxEvent, 1000);
       }},
      {"SET MANAGER, REMOTE twice", {"SET MANAGER NAME(QM1) REMOTE(NO) REMOTE(YES)"}, {},
       [](ConfigBed& bed) { EXPECT_EQ(bed.manager(0)->Remote, 1); }},
      {"SET GROUP", {"SET GROUP NAME(G1) AGGRHIST(5) aggrhist(6)"}, {},
       [](ConfigBed& bed) {
         ASSERT_EQ(bed.config().SetGroups.size(), 2);
         EXPECT_EQ(bed.group(1)->Settings.AggrHist, 6);
       }},
      {"SET QUEUE, NAME twice", {"SET MANAGER NAME(QM1)", "SET QUEUE NAME(A.*) NAME(B.*) MGRNAME(QM1)"}, {},
       [](ConfigBed& bed) {
         // The second mask replaces the first within one entry; two NAME options do not make two
         // queue definitions.
         ASSERT_EQ(bed.config().Queues.entries(), 1);
         EXPECT_STREQ(bed.config().Queues.at(0)->Name, "B.*");
       }},
      {"SET QUEUE, the first owner counts", {"SET MANAGER NAME(QM1)", "SET QUEUE NAME(A.*) MGRNAME(QM1) GROUP(DEFAULT)"},
       {},
       [](ConfigBed& bed) {
         // The queue is listed under the manager, whose MGRNAME came first. GROUP(DEFAULT) is
         // ignored silently, with no entry in group 0.
         EXPECT_EQ(bed.manager(0)->QueueList.entries(), 1);
         EXPECT_EQ(bed.group(0)->QueueList.entries(), 0);
       }},
      {"SET CHANNEL, STATUS twice", {"SET MANAGER NAME(QM1)", "SET CHANNEL NAME(C.*) MGRNAME(QM1) STATUS(ADD) STAT(DELETE)"},
       {"ZVXMI149E"}, [](ConfigBed& bed) { EXPECT_EQ(bed.config().Channels.entries(), 0); }},
      {"SET EVENTQIN, one queue twice", {"SET MANAGER NAME(QM1)", "SET EVENTQIN MGRNAME(QM1) QMGRQ(A.Q) QMGRQ(B.Q)"},
       {}, [](ConfigBed& bed) { EXPECT_STREQ(bed.manager(0)->EventQIn[kQMgrEventQ], "B.Q"); }},
      {"SET EVENTQIN, both spellings of one queue",
       {"SET MANAGER NAME(QM1)", "SET EVENTQIN MGRNAME(QM1) PERFVX(A.Q) PERFMQ(B.Q)"}, {},
       [](ConfigBed& bed) { EXPECT_STREQ(bed.manager(0)->EventQIn[kPerfEventQ], "B.Q"); }},
      {"SET EVENTQOUT, the first owner counts",
       {"SET MANAGER NAME(QM1)", "SET EVENTQOUT GROUP(DEFAULT) MGRNAME(QM1) QMGRQ(C.Q)"}, {"ZVXMI180E"},
       [](ConfigBed& bed) {
         // Here GROUP(DEFAULT) comes first, so C.Q goes to group 0 and the manager's slot stays
         // empty. Unlike the queue statement, this one reports the second owner, with ZVXMI180E.
         EXPECT_STREQ(bed.manager(0)->EventQOut[kQMgrEventQ], "");
         EXPECT_STREQ(bed.group(0)->EventQOut[kQMgrEventQ], "C.Q");
       }},
      {"SET EVENTLOG", {"SET EVENTLOG DIR(/a) SIZE(5) DIR(/b)"}, {},
       [](ConfigBed& bed) {
         // value_or makes a directory that was not set fail the comparison, instead of reading an
         // empty optional.
         EXPECT_EQ(bed.config().EventLogDir.value_or(""), "/b");
         EXPECT_EQ(bed.config().EventLogSize, 5);
       }},
      {"SET QACCESS", {"SET MANAGER NAME(QM1)", qaccess + "MSGACCESS(DATA) MSGACCESS(NONE)"}, {},
       [](ConfigBed& bed) {
         ASSERT_EQ(bed.manager(0)->QAccessList.entries(), 1);
         EXPECT_EQ(bed.manager(0)->QAccessList.at(0).iMsgAccess, kMsgAccessNone);
       }},
      {"SET QACCESS, the first owner counts", {"SET MANAGER NAME(QM1)", qaccess + "MSGACCESS(DATA) GROUP(DEFAULT)"},
       {},
       [](ConfigBed& bed) {
         EXPECT_EQ(bed.manager(0)->QAccessList.entries(), 1);
         EXPECT_EQ(bed.group(0)->QAccessList.entries(), 0);
       }},
      {"SET AGENT", {"SET AGENT NAME(A1) NAME(A2)"}, {},
       [](ConfigBed& bed) { EXPECT_STREQ(bed.config().AgentName, "A2"); }},
      {"PERFORM STARTMON", {"PERFORM STARTMON SAMPINT(10) HISTORY(YES) SAMP(20)"}, {},
       [](ConfigBed& bed) {
         // SAMP is accepted as a short form of SAMPINT and so replaces the 10. The HISTORY between
         // the two keeps its effect.
         EXPECT_EQ(bed.config().SampInt, 20);
         EXPECT_EQ(bed.config().History, 1);
       }},
  });
}

TEST(CommandFileReader, IncludeReadsEachFileWholeInOrder) {
  ConfigBed bed;
  const std::string a = bed.writeFile("a.cfg", "SET GROUP NAME(GA)\n");
  const std::string b = bed.writeFile("b.cfg", "SET GROUP NAME(GB)\n");
  // Both paths share one line with 29 characters of command text. That line is bound by the
  // 79-character width as well, so the two paths together may take at most 50 characters.
  bed.readCommands("SET GROUP NAME(G0)\nPERFORM INCLUDE LIST(" + a + ") LIST(" + b + ")\nSET GROUP NAME(G9)\n");
  // GA and GB stand between G0 and G9, so an include runs at the point where it is met, and its
  // files are finished before the next statement of the including file.
  EXPECT_THAT(groupNames(bed), ElementsAre("DEFAULT", "G0", "GA", "GB", "G9"));
  EXPECT_THAT(bed.messages(), IsEmpty());
}

TEST(CommandFileReader, IncludeErrors) {
  ConfigBed bed;
  // The file must name itself, so it is first written empty to learn its path and then written
  // again with its real content. This relies on writeFile giving the same path for the same name.
  const std::string self = bed.writeFile("self.cfg", "");
  bed.writeFile("self.cfg", "SET GROUP NAME(S1)\nPERFORM INCLUDE LIST(" + self + ")\nSET GROUP NAME(S2)\n");
  // The two files name each other, so loopb.cfg gets its path first and its content only after
  // loopa.cfg exists.
  const std::string b = bed.writeFile("loopb.cfg", "");
  const std::string a = bed.writeFile("loopa.cfg", "SET GROUP NAME(LA)\nPERFORM INCLUDE LIST(" + b + ")\n");
  bed.writeFile("loopb.cfg", "SET GROUP NAME(LB)\nPERFORM INCLUDE LIST(" + a + ")\n");
  // One statement carries two loops, a missing file and two wrong options, to show that a bad
  // option does not keep the later ones from being tried. Each path has a line of its own, which
  // leaves it more room within the 79 characters.
  bed.readCommands("PERFORM INCLUDE LIST(" + self + ") -\nLIST(" + a +
                   ") -\nLIST(/nonexistent.cfg) BARE OTHER(x)\nSET GROUP NAME(END)\n");
  // S2 after S1 shows that a refused self-include does not end the file. LA and LB appear once
  // each: loopb.cfg is read, but its include of loopa.cfg is refused because that file is still
  // open further up.
  EXPECT_THAT(groupNames(bed), ElementsAre("DEFAULT", "S1", "S2", "LA", "LB", "END"));
  EXPECT_THAT(bed.messages(),
              ElementsAre("ZVXMI137E PERFORM INCLUDE option LIST(" + self +
                              ") is invalid. Reason:  file is already being read",
                          "ZVXMI137E PERFORM INCLUDE option LIST(" + a +
                              ") is invalid. Reason:  file is already being read",
                          "ZVXMI142E Cannot open command file /nonexistent.cfg.",
                          "ZVXMI137E PERFORM INCLUDE option BARE is invalid. Reason:  unknown",
                          "ZVXMI137E PERFORM INCLUDE option OTHER is invalid. Reason:  not supported"));
}

// Only a regular file of bounded size is read, by PERFORM INCLUDE as for the
// command file itself: a device, a pipe or a huge file is one that cannot be
// opened, and reading goes on.
TEST(CommandFileReader, IncludeReadsOnlyRegularFilesOfBoundedSize) {
  ConfigBed bed;
  const std::string fifo = bed.writeFile("pipe.cfg", "");
  ASSERT_EQ(unlink(fifo.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = bed.writeFile("big.cfg", "");
  ASSERT_EQ(truncate(big.c_str(), kMaxCommandFileBytes + 1), 0);
  const std::string fits = bed.writeFile("fits.cfg", "SET GROUP NAME(GF)\n");
  // This file has exactly the allowed size, one byte less than the big one, so it must be read.
  // truncate pads it with zero bytes, which must produce neither a statement nor a message.
  ASSERT_EQ(truncate(fits.c_str(), kMaxCommandFileBytes), 0);
  // The readable file comes last, after a device, a pipe, an oversized file and a directory, so GF
  // appears only if none of the four ended the statement.
  bed.readCommands("PERFORM INCLUDE LIST(/dev/zero) -\nLIST(" + fifo + ") -\nLIST(" + big + ") -\nLIST(/dev) -\nLIST(" +
                   fits + ")\nSET GROUP NAME(END)\n");
  EXPECT_THAT(groupNames(bed), ElementsAre("DEFAULT", "GF", "END"));
  EXPECT_THAT(bed.messages(),
              ElementsAre("ZVXMI142E Cannot open command file /dev/zero.",
                          "ZVXMI142E Cannot open command file " + fifo + ".",
                          "ZVXMI142E Cannot open command file " + big + ".",
                          "ZVXMI142E Cannot open command file /dev."));
  unlink(fifo.c_str());
}

TEST(CommandFileReader, IncludeNestingIsCapped) {
  ConfigBed bed;
  std::string first;
  // The files are written from the deepest level up, because each must contain the path of the
  // next one. The deepest includes nothing. Three levels more than allowed are made, so the limit
  // is reached before the chain ends by itself.
  for (int level = kMaxIncludeDepth + 3; level >= 1; --level) {
    std::string text = "SET GROUP NAME(L" + std::to_string(level) + ")\n";
    if (!first.empty()) text += "PERFORM INCLUDE LIST(" + first + ")\n";
    first = bed.writeFile("level" + std::to_string(level) + ".cfg", text);
  }
  bed.readCommands("PERFORM INCLUDE LIST(" + first + ")\n");
  // The command file and 16 included files are read; the 17th include is refused.
  EXPECT_EQ(bed.config().SetGroups.size(), 1 + kMaxIncludeDepth);
  // One message is enough: once the include past the limit is refused, the files below it are not
  // reached and have nothing to report.
  EXPECT_THAT(bed.messageIds(), ElementsAre("ZVXMI137E"));
}

TEST(CommandFileReader, OptionSplitting) {
  const struct {
    const char* option;
    // kTokenTooLong wins over kTokenSecondOpen when the text after the last "(" does not fit, as
    // in NAME(A(0123456789). A token that begins with "(" is no option, yet its keyword buffer is
    // emptied, while a token without "(" leaves both buffers as they were.
    int result;
    const char* keyword;
    const char* value;
  } cases[] = {
      {"NAME(QM1)", kTokenOption, "NAME", "QM1"},
      {"NAME()", kTokenOption, "NAME", ""},
      // The value runs from the "(" to the last ")" after it, or to the end.
      {"NAME(QZ1))", kTokenOption, "NAME", "QZ1)"},
      {"NAME(QZ1)X", kTokenOption, "NAME", "QZ1"},
      {"NAME)(QZ1", kTokenOption, "NAME)", "QZ1"},
      {"NAME(QM1", kTokenOption, "NAME", "QM1"},
      // A second "(": the value is the text after the last "(" (the
      // statement decides whether to take it).
      {"NAME(A(B)C)X", kTokenSecondOpen, "NAME", "B)C"},
      {"NAME(APP(*)", kTokenSecondOpen, "NAME", "*"},
      {"ROWLIM(1(20)", kTokenSecondOpen, "ROWLIM", "20"},
      {"NAME(A(0123456789)", kTokenTooLong, "untouched", "untouched"},
      {"NAME", kTokenNoOption, "untouched", "untouched"},
      {"(QM1)", kTokenNoOption, "", "untouched"},
      {"NAME(0123456789)", kTokenTooLong, "untouched", "untouched"},
  };
  for (const auto& c : cases) {
    char keyword[16] = "untouched";
    // Ten bytes hold nine characters and the terminator, so "untouched" just fits and the ten
    // digits in the table are one too many. The starting text shows whether parse_token wrote to
    // the buffer.
    char value[10] = "untouched";
    EXPECT_EQ(parse_token(c.option, keyword, sizeof keyword, value, sizeof value), c.result) << c.option;
    EXPECT_STREQ(keyword, c.keyword) << c.option;
    EXPECT_STREQ(value, c.value) << c.option;
  }
}

// An option with a second "(" is read as the reader reads it (its value is the
// text after the last "(") where its value is a number or a keyword word; one
// whose value is a name, a mask, a user list or a path is refused, since that
// value is not what the file says (NAME(APP(*) is no mask "*").
TEST(CommandFileReader, ASecondParenthesisIsRefusedOnlyWhereTheValueIsAName) {
  const std::string qaccess = "SET QACCESS NAME(Q1) MGRNAME(QM1) MSGAUTHUSERS(A) MSGACCOUNT(VXAGENT) ";
  // Refused options are reported one by one and the rest of the statement goes on. A queue or
  // channel statement that loses its mask, or a queue statement that loses its owner, gives a
  // second message and adds no entry.
  RunStatementCases({
      {"PERFORM STARTMON: numbers and words", {"PERFORM STARTMON SAMPINT(6(60) HISTORY(N(YES) SVRCONN(Y(NO) ROWLIM(1(20)"},
       {},
       [](ConfigBed& bed) {
         // Only the text after the last "(" counts: SAMPINT(6(60) gives 60, not 6, and
         // HISTORY(N(YES) gives yes.
         EXPECT_EQ(bed.config().SampInt, 60);
         EXPECT_EQ(bed.config().History, 1);
         EXPECT_EQ(bed.config().SvrConn, 0);
         EXPECT_EQ(bed.config().RowLim, 20);
       }},
      {"SET GROUP: numbers and words",
       {"SET GROUP NAME(G1) AGGRHIST(1(30) COMMAND(Y(NO) EVENTS(X(BROWSE) MSGACCESS(X(DATA) ACCOUNTINGINFO(X(REMOVE)"},
       {},
       [](ConfigBed& bed) {
         ASSERT_EQ(bed.config().SetGroups.size(), 2);
         EXPECT_STREQ(bed.group(1)->Name, "G1");
         EXPECT_EQ(bed.group(1)->Settings.AggrHist, 30);
         EXPECT_EQ(bed.group(1)->Command, 0);
         EXPECT_EQ(bed.group(1)->Settings.Events, kEventsBrowse);
         EXPECT_EQ(bed.group(1)->Settings.MsgAccess, kMsgAccessData);
         EXPECT_EQ(bed.group(1)->Settings.AccountingInfo, kInfoRemove);
       }},
      {"SET GROUP: names",
       {"SET GROUP NAME(G(1) HLQ(A(B) RQMODEL(M(Q) ACTIONAUTHUSERS(ADMIN(*) ACTIONACCOUNT(USER=(bob) LIKE(D(EFAULT)"},
       {"ZVXMI129E", "ZVXMI129E", "ZVXMI129E", "ZVXMI129E", "ZVXMI129E", "ZVXMI129E"},
       [](ConfigBed& bed) {
         // The group is still created although its six options are refused, one message each. With
         // NAME(G(1) not taken, it keeps the name DEFAULT, so entry 1 has the same name as entry
         // 0.
         ASSERT_EQ(bed.config().SetGroups.size(), 2);
         EXPECT_STREQ(bed.group(1)->Name, "DEFAULT");
         EXPECT_STREQ(bed.group(1)->Settings.Hlq, "");
         EXPECT_STREQ(bed.group(1)->RqModel, "SYSTEM.DEFAULT.MODEL.QUEUE");
         // Read like a number or word, ADMIN(*) would have become "*"; the setting must stay empty
         // instead.
         EXPECT_STREQ(bed.group(1)->Settings.ActionAuthUsers, "");
         EXPECT_STREQ(bed.group(1)->Settings.ActionAccount, "");
       }},
      {"SET MANAGER: numbers and words",
       {"SET MANAGER NAME(QM1) MAXEVENT(5(50) COMMAND(Y(NO) REMOTE(N(YES) ACTIVE(Y(NO) STATUS(X(ADD)"}, {},
       [](ConfigBed& bed) {
         ASSERT_EQ(bed.config().SetManagers.size(), 1);
         EXPECT_STREQ(bed.manager(0)->Name, "QM1");
         EXPECT_EQ(bed.manager(0)->Settings.MaxEvent, 50);
         EXPECT_EQ(bed.manager(0)->Command, 0);
         EXPECT_EQ(bed.manager(0)->Remote, 1);
         EXPECT_EQ(bed.manager(0)->Active, 0);
       }},
      {"SET MANAGER: names",
       {"SET MANAGER NAME(QM1) NICKNAME(P(ROD) ACTIONAUTHUSERS(ADMIN(*) ACTIONACCOUNT(USER=(bob) HLQ(A(B) "
        "RQMODEL(M(Q)"},
       {"ZVXMI132E", "ZVXMI132E", "ZVXMI132E", "ZVXMI132E", "ZVXMI132E"},
       [](ConfigBed& bed) {
         ASSERT_EQ(bed.config().SetManagers.size(), 1);
         EXPECT_STREQ(bed.manager(0)->Nickname, "");
         EXPECT_STREQ(bed.manager(0)->Settings.ActionAuthUsers, "");
         EXPECT_STREQ(bed.manager(0)->Settings.ActionAccount, "");
         EXPECT_STREQ(bed.manager(0)->Settings.Hlq, "");
         EXPECT_STREQ(bed.manager(0)->RqModel, "SYSTEM.DEFAULT.MODEL.QUEUE");
       }},
      {"SET MANAGER: GROUP and LIKE name",
       {"SET GROUP NAME(G1) MAXEVENT(50)", "SET MANAGER NAME(QM1) MAXEVENT(7)",
        "SET MANAGER NAME(QM2) GROUP(X(G1)", "SET MANAGER NAME(QM3) LIKE(X(QM1)"},
       {"ZVXMI132E", "ZVXMI132E"},
       [](ConfigBed& bed) {
         ASSERT_EQ(bed.config().SetManagers.size(), 3);
         // The refused GROUP and LIKE bring nothing over: QM2 does not get the 50 of G1, and QM3
         // does not get the 7 of QM1. Both keep the default of 1000.
         EXPECT_EQ(bed.manager(1)->Settings.MaxEvent, 1000);
         EXPECT_EQ(bed.manager(2)->Settings.MaxEvent, 1000);
       }},
      {"SET QUEUE: words",
       {"SET MANAGER NAME(QM1)", "SET QUEUE NAME(A.*) MGRNAME(QM1) QDEFTYPE(X(ALL) STATISTICS(N(YES) STATUS(X(ADD)"}, {},
       [](ConfigBed& bed) {
         ASSERT_EQ(bed.config().Queues.entries(), 1);
         EXPECT_EQ(bed.config().Queues.at(0)->QDefType, kQDefAll);
         EXPECT_EQ(bed.config().Queues.at(0)->Statistics, 1);
       }},
      {"SET QUEUE: a mask", {"SET MANAGER NAME(QM1)", "SET QUEUE NAME(APP(*) MGRNAME(QM1)"},
       {"ZVXMI144E", "ZVXMI144E"}, [](ConfigBed& bed) { EXPECT_EQ(bed.config().Queues.entries(), 0); }},
      {"SET QUEUE: an owner", {"SET MANAGER NAME(QM1)", "SET QUEUE NAME(A.*) MGRNAME(Q(M1)"},
       {"ZVXMI144E", "ZVXMI158E"}, [](ConfigBed& bed) { EXPECT_EQ(bed.config().Queues.entries(), 0); }},
      {"SET CHANNEL: a word", {"SET MANAGER NAME(QM1)", "SET CHANNEL NAME(C.*) MGRNAME(QM1) STATUS(X(ADD)"}, {},
       [](ConfigBed& bed) { EXPECT_EQ(bed.config().Channels.entries(), 1); }},
      {"SET CHANNEL: a mask", {"SET MANAGER NAME(QM1)", "SET CHANNEL NAME(C(*) MGRNAME(QM1)"},
       {"ZVXMI145E", "ZVXMI145E"}, [](ConfigBed& bed) { EXPECT_EQ(bed.config().Channels.entries(), 0); }},
      {"SET EVENTQIN: a queue", {"SET MANAGER NAME(QM1)", "SET EVENTQIN MGRNAME(QM1) QMGRQ(A(B)"}, {"ZVXMI180E"},
       [](ConfigBed& bed) {
         // The manager keeps the event queue name it started with; a refused option does not clear
         // it.
         EXPECT_STREQ(bed.manager(0)->EventQIn[kQMgrEventQ], "SYSTEM.ADMIN.QMGR.EVENT");
         EXPECT_THAT(bed.messages(), ElementsAre("ZVXMI180E SET EVENTQIN option QMGRQ(A(B) is invalid:  malformed option"));
       }},
      {"SET EVENTQOUT: an owner", {"SET MANAGER NAME(QM1)", "SET EVENTQOUT MGRNAME(Q(M1) QMGRQ(C.Q)"},
       {"ZVXMI180E", "ZVXMI158E"},
       [](ConfigBed& bed) { EXPECT_STREQ(bed.manager(0)->EventQOut[kQMgrEventQ], ""); }},
      {"SET EVENTLOG", {"SET EVENTLOG SIZE(1(5) DIR(/a(b) ARCHIVEFILE(f(g) ARCHIVEOPTS(-a(b)"},
       {"ZVXMI205E", "ZVXMI205E", "ZVXMI205E"},
       [](ConfigBed& bed) {
         // SIZE is a number and takes the 5 after the last "(". The two archive options and DIR
         // are refused, so their optionals stay without a value, which differs from holding an
         // empty text.
         EXPECT_EQ(bed.config().EventLogSize, 5);
         EXPECT_FALSE(bed.config().EventLogDir.has_value());
         EXPECT_FALSE(bed.config().ArchiveFile.has_value());
         EXPECT_FALSE(bed.config().ArchiveOpts.has_value());
       }},
      {"SET QACCESS: words", {"SET MANAGER NAME(QM1)", qaccess + "MSGACCESS(X(DATA) STATUS(X(ADD)"}, {},
       [](ConfigBed& bed) {
         ASSERT_EQ(bed.manager(0)->QAccessList.entries(), 1);
         EXPECT_EQ(bed.manager(0)->QAccessList.at(0).iMsgAccess, kMsgAccessData);
       }},
      {"SET QACCESS: a user list",
       {"SET MANAGER NAME(QM1)",
        "SET QACCESS NAME(Q1) MGRNAME(QM1) MSGAUTHUSERS(A(*) MSGACCOUNT(VXAGENT) MSGACCESS(DATA)"},
       {"ZVXMI213E"}, [](ConfigBed& bed) { EXPECT_EQ(bed.manager(0)->QAccessList.entries(), 0); }},
      {"PERFORM INCLUDE", {"PERFORM INCLUDE LIST(a(b.cfg)"}, {"ZVXMI137E"}, nullptr},
      {"SET AGENT", {"SET AGENT NAME(A(B) COLOR(R(ED)"}, {"ZVXMI178E"},
       [](ConfigBed& bed) { EXPECT_STREQ(bed.config().AgentName, ""); }},
  });
}

TEST(CommandFileReader, ListPreparationAndAccounts) {
  // The text is rewritten in place, so it has to be a writable array and not a literal. Blanks
  // become commas only inside the parentheses of the named option, and X(Y Z) stays as it is. This
  // turns back the blanks that the reader puts in place of commas.
  char comma[] = "SET GROUP ACTIONAUTHUSERS(A B C) X(Y Z)";
  parse_PrepareComma(comma, "ACTIONAUTHUSERS");
  EXPECT_STREQ(comma, "SET GROUP ACTIONAUTHUSERS(A,B,C) X(Y Z)");
  // Here the blank is removed, not replaced, so the account becomes one word and the statement
  // gets one character shorter.
  char space[] = "SET GROUP ACTIONACCOUNT(USER= bob) X(Y Z)";
  parse_PrepareSpace(space, "ACTIONACCOUNT");
  EXPECT_STREQ(space, "SET GROUP ACTIONACCOUNT(USER=bob) X(Y Z)");
  // The option name is matched with its case, so a lower-case option is left unprepared.
  char lower[] = "SET GROUP actionauthusers(a b)";
  parse_PrepareComma(lower, "ACTIONAUTHUSERS");
  EXPECT_STREQ(lower, "SET GROUP actionauthusers(a b)");

  // UIUSER and VXAGENT must match as whole words, in either case, so UIUSERS is refused. USER= is
  // matched as a beginning: any text may follow it, or none.
  const struct {
    const char* account;
    int accepted;
  } accounts[] = {{"UIUSER", 1}, {"vxagent", 1}, {"user=bob", 1}, {"USER=", 1}, {"", 0}, {"UIUSERS", 0}, {"ME", 0}};
  for (const auto& a : accounts) EXPECT_EQ(parse_checkAuthAccount(a.account), a.accepted) << a.account;
}

}  // namespace
}  // namespace zvx::testing
