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
  for (int i = 0; i < count; ++i) text += "\xC3\xA9";
  return text;
}

TEST(CommandFileReader, CutsFilesIntoStatements) {
  const std::string longLine = "SET AGENT " + std::string(69, 'A') + std::string(21, 'B') + "\n";
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> statements;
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
      {"lines ended by CR LF", "SET AGENT -\r\nNAME(X)\r\n", {"SET AGENT NAME(X)"}, {}},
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
    EXPECT_THAT(bed.dispatched(c.text), ElementsAreArray(c.statements)) << c.name;
    EXPECT_THAT(bed.messageIds(), ElementsAreArray(c.messages)) << c.name;
  }
}

TEST(CommandFileReader, LowerCaseStatementKeepsTheNameCase) {
  ConfigBed bed;
  bed.readCommands("set agent name(qm1)\n");
  EXPECT_STREQ(bed.config().AgentName, "qm1");
}

// A comment of any length is skipped whole: none of its words is read as a
// statement, and it costs no message.
TEST(CommandFileReader, LongCommentIsOneLine) {
  ConfigBed bed;
  std::string comment = "*";
  while (comment.size() < 200000) comment += " SET MANAGER NAME(QEVIL) REMOTE(YES) PERFORM STARTMON SAMPINT(1)";
  bed.readCommands("SET AGENT -\n" + comment + "\nNAME(AFTER)\n" + comment);
  EXPECT_THAT(bed.messages(), IsEmpty());
  EXPECT_THAT(bed.config().SetManagers, IsEmpty());
  EXPECT_EQ(bed.config().SampInt, -1);
  EXPECT_STREQ(bed.config().AgentName, "AFTER");
}

// A statement with words past the 79th character of a line is refused whole,
// with its file and line, its continuation lines included: none of its
// options is taken, and the next statement is read as usual.
TEST(CommandFileReader, StatementCutByTheWidthIsRefusedWhole) {
  ConfigBed bed;
  const std::string wide = "SET GROUP NAME(G1) MAXEVENT(5) -\n  AGGRHIST(9)" + std::string(70, ' ') + "ERRLOGMAX(1) -\n"
                           "  RETAINHIST(3)\nSET GROUP NAME(G2) MAXEVENT(6)\n";
  const std::string path = bed.writeFile("wide.cfg", "* a comment\n" + wide);
  parse_file(path.c_str());
  ASSERT_EQ(bed.config().SetGroups.size(), 2);
  EXPECT_STREQ(bed.group(1)->Name, "G2");
  EXPECT_THAT(bed.messages(),
              ElementsAre("ZVXMI141E Invalid command: " + path +
                          ", line 3 is longer than 79 characters; statement ignored: SET GROUP NAME(G1) MAXEVENT(5) "
                          "AGGRHIST(9) ERRLOGMAX(1) RETAINHIST(3)"));
}

// A refused SET MANAGER statement named the queue manager to monitor: as the
// first one it leaves the agent monitoring none, not the default one.
TEST(CommandFileReader, RefusedFirstManagerStatementNamesNoQueueManager) {
  ConfigBed bed;
  bed.readCommands("SET MANAGER NAME(QM1) DESCR(" + std::string(70, 'x') + ")\nSET MANAGER NAME(QM2)\n");
  ASSERT_EQ(bed.config().SetManagers.size(), 2);
  EXPECT_EQ(bed.manager(0)->NameRefused, 1);
  EXPECT_STREQ(bed.manager(1)->Name, "QM2");
  EXPECT_THAT(bed.messageIds(), ElementsAre("ZVXMI141E"));
}

TEST(CommandFileReader, StatementLongerThanItsBufferIsRefusedAndReadingGoesOn) {
  ConfigBed bed;
  std::string text = "SET GROUP NAME(G1) -\n";
  for (int i = 0; i < 40; ++i) text += std::string(70, 'X') + " -\n";
  text += "DEFAULT(NO)\nSET AGENT NAME(AFTER)\n";
  bed.readCommands(text);
  EXPECT_THAT(bed.messageIds(), ElementsAre("ZVXMI141E"));
  EXPECT_EQ(bed.config().SetGroups.size(), 1);
  EXPECT_STREQ(bed.config().AgentName, "AFTER");
}

TEST(CommandFileReader, MissingFileIsReported) {
  ConfigBed bed;
  parse_file("/nonexistent/zvx.cfg");
  EXPECT_THAT(bed.messages(), ElementsAre("ZVXMI142E Cannot open command file /nonexistent/zvx.cfg."));
}

// A file read in part says something other than what was written: the first
// one refused or cut is named, for the agent to monitor nothing; a file read
// whole (an include cycle reads nothing twice) leaves no refusal.
TEST(CommandFileReader, AFileRefusedOrCutIsNamed) {
  ConfigBed bed;
  const std::string big = bed.writeFile("big.cfg", "");
  ASSERT_EQ(truncate(big.c_str(), kMaxCommandFileBytes + 1), 0);
  const std::string cut = bed.writeFile("cut.cfg", "SET AGENT NAME(A)\nSET MANAGER NAME(QZ9) -\n");
  const std::string whole = bed.writeFile("whole.cfg", "SET MANAGER NAME(QZ9)\n");
  const std::string self = bed.writeFile("self.cfg", "");
  bed.writeFile("self.cfg", "SET AGENT NAME(S)\nPERFORM INCLUDE LIST(" + self + ")\n");
  const std::string includesMissing = bed.writeFile("inc.cfg", "PERFORM INCLUDE LIST(/nonexistent.cfg)\n");
  const std::string includesCut = bed.writeFile("inccut.cfg", "PERFORM INCLUDE LIST(" + cut + ")\n");
  const struct {
    std::string path;
    std::string refusal;
  } cases[] = {
      {"/nonexistent/zvx.cfg", "/nonexistent/zvx.cfg: No such file or directory"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {big, big + ": larger than 1048576 bytes"},
      {cut, cut + ": it ends inside a statement continued with \"-\""},
      {includesMissing, "/nonexistent.cfg: No such file or directory"},
      {includesCut, cut + ": it ends inside a statement continued with \"-\""},
      {whole, ""},
      {self, ""},
  };
  for (const auto& c : cases) {
    ConfigBed fresh;
    parse_file(c.path.c_str());
    EXPECT_EQ(CommandFileRefusal(), c.refusal) << c.path;
  }
}

TEST(CommandFileReader, StartmonValues) {
  const struct {
    const char* statement;
    int sampInt, history, svrConn, rowLim;
    std::vector<std::string> messages;
  } cases[] = {
      {"PERFORM STARTMON SAMP(60)", 60, 0, 1, 0, {}},
      // Numbers are read whole: junk, a hexadecimal or a blank-led value is refused, never read in part.
      {"PERFORM STARTMON SAMPINT(abc)", -1, 0, 1, 0,
       {"ZVXMI138E PERFORM STARTMON option abc is invalid. Reason: for SAMPINT. Specify non-negative number"}},
      {"PERFORM STARTMON SAMPINT(60s)", -1, 0, 1, 0,
       {"ZVXMI138E PERFORM STARTMON option 60s is invalid. Reason: for SAMPINT. Specify non-negative number"}},
      {"PERFORM STARTMON SAMPINT(0x10)", -1, 0, 1, 0,
       {"ZVXMI138E PERFORM STARTMON option 0x10 is invalid. Reason: for SAMPINT. Specify non-negative number"}},
      {"PERFORM STARTMON ROWLIM(12abc)", -1, 0, 1, 0,
       {"ZVXMI138E PERFORM STARTMON option 12abc is invalid. Reason: for ROWLIM. Specify non-negative number"}},
      {"PERFORM STARTMON SAMPINT(-5)",
       -1, 0, 1, 0, {"ZVXMI138E PERFORM STARTMON option -5 is invalid. Reason: for SAMPINT. Specify non-negative number"}},
      {"PERFORM STARTMON SAMPINT(99999999999)", -1, 0, 1, 0,
       {"ZVXMI138E PERFORM STARTMON option 99999999999 is invalid. Reason: for SAMPINT. Specify non-negative number"}},
      {"PERFORM STARTMON HISTORY()", -1, 1, 1, 0, {}},
      // An option given twice refuses the statement whole: nothing of it is taken.
      {"PERFORM STARTMON HISTORY(YES) HISTORY(MAYBE)", -1, 0, 1, 0,
       {"ZVXMI141E Invalid command: option HISTORY(MAYBE) sets what HISTORY(YES) set; statement ignored: PERFORM STARTMON HISTORY(YES) HISTORY(MAYBE)"}},
      {"PERFORM STARTMON SAMPINT(10) SAMPINT(20)", -1, 0, 1, 0,
       {"ZVXMI141E Invalid command: option SAMPINT(20) sets what SAMPINT(10) set; statement ignored: PERFORM STARTMON SAMPINT(10) SAMPINT(20)"}},
      {"PERFORM STARTMON SVRCONN(NO)", -1, 0, 0, 0, {}},
      {"PERFORM STARTMON SVRCONN(X)", -1, 0, 1, 0,
       {"ZVXMI138E PERFORM STARTMON option X is invalid. Reason:  for SVRCONN. Specify YES|NO"}},
      {"PERFORM STARTMON ROWLIM(0)", -1, 0, 1, 0, {}},
      {"PERFORM STARTMON ROWLIM(00)", -1, 0, 1, 0, {}},
      {"PERFORM STARTMON ROWLIM(000000)", -1, 0, 1, 0, {}},
      {"PERFORM STARTMON ROWLIM()", -1, 0, 1, 0, {}},
      {"PERFORM STARTMON ROWLIM(0000000)", -1, 0, 1, 0,
       {"ZVXMI138E PERFORM STARTMON option 0000000 is invalid. Reason: for ROWLIM. Specify non-negative number"}},
      {"PERFORM STARTMON ROWLIM(100) ROWLIM(-1)", -1, 0, 1, 0,
       {"ZVXMI141E Invalid command: option ROWLIM(-1) sets what ROWLIM(100) set; statement ignored: PERFORM STARTMON ROWLIM(100) ROWLIM(-1)"}},
      {"PERFORM STARTMON ROWLIM(abc)", -1, 0, 1, 0,
       {"ZVXMI138E PERFORM STARTMON option abc is invalid. Reason: for ROWLIM. Specify non-negative number"}},
      {"PERFORM STARTMON ROWLIM(100) ROWLIM(abc)", -1, 0, 1, 0,
       {"ZVXMI141E Invalid command: option ROWLIM(abc) sets what ROWLIM(100) set; statement ignored: PERFORM STARTMON ROWLIM(100) ROWLIM(abc)"}},
      {"PERFORM STARTMON COLOR(RED) SAMPINT(30) BARE", 30, 0, 1, 0,
       {"ZVXMI138E PERFORM STARTMON option COLOR is invalid. Reason:  not supported",
        "ZVXMI138E PERFORM STARTMON option BARE is invalid. Reason:  unknown"}},
  };
  for (const auto& c : cases) {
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
  const struct {
    const char* statement;
    const char* name;
    std::vector<std::string> messages;
  } cases[] = {
      {"SET AGENT NAME(AG1)", "AG1", {}},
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

std::vector<std::string> groupNames(ConfigBed& bed) {
  std::vector<std::string> names;
  for (const AGFCISetGroup* group : bed.config().SetGroups) names.emplace_back(group->Name);
  return names;
}

// Every statement kind reads an option given twice the same way: the statement
// is refused whole (ZVXMI141E naming both options) and sets nothing, whatever
// the spelling (an abbreviation, another case) or the keyword of the same
// setting (MGRNAME and GROUP both name the owner).
TEST(CommandFileReader, OptionGivenTwiceRefusesTheStatement) {
  const std::string qaccess = "SET QACCESS NAME(Q1) MGRNAME(QM1) MSGAUTHUSERS(A) MSGACCOUNT(VXAGENT) ";
  RunStatementCases({
      {"first SET MANAGER, NAME twice", {"SET MANAGER NAME(QA) NAME(QB)"}, {"ZVXMI141E"},
       [](ConfigBed& bed) {
         ASSERT_EQ(bed.config().SetManagers.size(), 1);
         EXPECT_STREQ(bed.manager(0)->Name, "");
         EXPECT_EQ(bed.manager(0)->NameRefused, 1);
       }},
      {"later SET MANAGER, abbreviated", {"SET MANAGER NAME(QM1)", "SET MANAGER NAME(QM1) MAXEVENT(5) max(6)"},
       {"ZVXMI141E"}, [](ConfigBed& bed) { EXPECT_EQ(bed.manager(0)->Settings.MaxEvent, 1000); }},
      {"SET MANAGER, GROUP twice",
       {"SET GROUP NAME(G2) MAXEVENT(50)", "SET GROUP NAME(G3) MAXEVENT(60)", "SET MANAGER NAME(QM1)",
        "SET MANAGER NAME(QM1) GROUP(G2) GROUP(G3)"},
       {"ZVXMI141E"},
       [](ConfigBed& bed) {
         ASSERT_EQ(bed.config().SetManagers.size(), 1);
         EXPECT_STREQ(bed.manager(0)->GroupName, "DEFAULT");
       }},
      {"SET GROUP", {"SET GROUP NAME(G1) AGGRHIST(5) aggrhist(6)"}, {"ZVXMI141E"},
       [](ConfigBed& bed) { EXPECT_THAT(groupNames(bed), ElementsAre("DEFAULT")); }},
      {"SET QUEUE, NAME twice", {"SET MANAGER NAME(QM1)", "SET QUEUE NAME(A.*) NAME(B.*) MGRNAME(QM1)"},
       {"ZVXMI141E"}, [](ConfigBed& bed) { EXPECT_EQ(bed.config().Queues.entries(), 0); }},
      {"SET QUEUE, two owners", {"SET MANAGER NAME(QM1)", "SET QUEUE NAME(A.*) MGRNAME(QM1) GROUP(DEFAULT)"},
       {"ZVXMI141E"}, [](ConfigBed& bed) { EXPECT_EQ(bed.config().Queues.entries(), 0); }},
      {"SET CHANNEL", {"SET MANAGER NAME(QM1)", "SET CHANNEL NAME(C.*) MGRNAME(QM1) STATUS(ADD) STAT(DELETE)"},
       {"ZVXMI141E"}, [](ConfigBed& bed) { EXPECT_EQ(bed.config().Channels.entries(), 0); }},
      {"SET EVENTQIN, one queue twice", {"SET MANAGER NAME(QM1)", "SET EVENTQIN MGRNAME(QM1) QMGRQ(A.Q) QMGRQ(B.Q)"},
       {"ZVXMI141E"},
       [](ConfigBed& bed) { EXPECT_STREQ(bed.manager(0)->EventQIn[kQMgrEventQ], "SYSTEM.ADMIN.QMGR.EVENT"); }},
      {"SET EVENTQIN, both spellings of one queue",
       {"SET MANAGER NAME(QM1)", "SET EVENTQIN MGRNAME(QM1) PERFVX(A.Q) PERFMQ(B.Q)"}, {"ZVXMI141E"},
       [](ConfigBed& bed) { EXPECT_STREQ(bed.manager(0)->EventQIn[kPerfEventQ], "SYSTEM.ADMIN.PERFM.EVENT"); }},
      {"SET EVENTQOUT, two owners", {"SET MANAGER NAME(QM1)", "SET EVENTQOUT GROUP(DEFAULT) MGRNAME(QM1) QMGRQ(C.Q)"},
       {"ZVXMI141E"}, [](ConfigBed& bed) { EXPECT_STREQ(bed.manager(0)->EventQOut[kQMgrEventQ], ""); }},
      {"SET EVENTLOG", {"SET EVENTLOG DIR(/a) SIZE(5) DIR(/b)"}, {"ZVXMI141E"},
       [](ConfigBed& bed) {
         EXPECT_FALSE(bed.config().EventLogDir.has_value());
         EXPECT_EQ(bed.config().EventLogSize, 10);
       }},
      {"SET QACCESS", {"SET MANAGER NAME(QM1)", qaccess + "MSGACCESS(DATA) MSGACCESS(NONE)"}, {"ZVXMI141E"},
       [](ConfigBed& bed) { EXPECT_EQ(bed.manager(0)->QAccessList.entries(), 0); }},
      {"SET QACCESS, two owners", {"SET MANAGER NAME(QM1)", qaccess + "MSGACCESS(DATA) GROUP(DEFAULT)"}, {"ZVXMI141E"},
       [](ConfigBed& bed) {
         EXPECT_EQ(bed.manager(0)->QAccessList.entries(), 0);
         EXPECT_EQ(bed.group(0)->QAccessList.entries(), 0);
       }},
      {"SET AGENT", {"SET AGENT NAME(A1) NAME(A2)"}, {"ZVXMI141E"},
       [](ConfigBed& bed) { EXPECT_STREQ(bed.config().AgentName, ""); }},
      {"PERFORM STARTMON", {"PERFORM STARTMON SAMPINT(10) HISTORY(YES) SAMP(20)"}, {"ZVXMI141E"},
       [](ConfigBed& bed) {
         EXPECT_EQ(bed.config().SampInt, -1);
         EXPECT_EQ(bed.config().History, 0);
       }},
  });

  ConfigBed bed;
  bed.run("SET MANAGER NAME(QA) name(QB)");
  EXPECT_THAT(bed.messages(), ElementsAre("ZVXMI141E Invalid command: option name(QB) sets what NAME(QA) set; "
                                          "statement ignored: SET MANAGER NAME(QA) name(QB)"));
}

TEST(CommandFileReader, IncludeReadsEachFileWholeInOrder) {
  ConfigBed bed;
  const std::string a = bed.writeFile("a.cfg", "SET GROUP NAME(GA)\n");
  const std::string b = bed.writeFile("b.cfg", "SET GROUP NAME(GB)\n");
  bed.readCommands("SET GROUP NAME(G0)\nPERFORM INCLUDE LIST(" + a + ") LIST(" + b + ")\nSET GROUP NAME(G9)\n");
  EXPECT_THAT(groupNames(bed), ElementsAre("DEFAULT", "G0", "GA", "GB", "G9"));
  EXPECT_THAT(bed.messages(), IsEmpty());
}

TEST(CommandFileReader, IncludeErrors) {
  ConfigBed bed;
  const std::string self = bed.writeFile("self.cfg", "");
  bed.writeFile("self.cfg", "SET GROUP NAME(S1)\nPERFORM INCLUDE LIST(" + self + ")\nSET GROUP NAME(S2)\n");
  const std::string b = bed.writeFile("loopb.cfg", "");
  const std::string a = bed.writeFile("loopa.cfg", "SET GROUP NAME(LA)\nPERFORM INCLUDE LIST(" + b + ")\n");
  bed.writeFile("loopb.cfg", "SET GROUP NAME(LB)\nPERFORM INCLUDE LIST(" + a + ")\n");
  bed.readCommands("PERFORM INCLUDE LIST(" + self + ") -\nLIST(" + a +
                   ") -\nLIST(/nonexistent.cfg) BARE OTHER(x)\nSET GROUP NAME(END)\n");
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
// command file itself: a device, a pipe or a huge file is refused with its
// reason, and reading goes on.
TEST(CommandFileReader, IncludeReadsOnlyRegularFilesOfBoundedSize) {
  ConfigBed bed;
  const std::string fifo = bed.writeFile("pipe.cfg", "");
  ASSERT_EQ(unlink(fifo.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = bed.writeFile("big.cfg", "");
  ASSERT_EQ(truncate(big.c_str(), kMaxCommandFileBytes + 1), 0);
  const std::string fits = bed.writeFile("fits.cfg", "SET GROUP NAME(GF)\n");
  ASSERT_EQ(truncate(fits.c_str(), kMaxCommandFileBytes), 0);
  bed.readCommands("PERFORM INCLUDE LIST(/dev/zero) -\nLIST(" + fifo + ") -\nLIST(" + big + ") -\nLIST(/dev) -\nLIST(" +
                   fits + ")\nSET GROUP NAME(END)\n");
  EXPECT_THAT(groupNames(bed), ElementsAre("DEFAULT", "GF", "END"));
  EXPECT_THAT(bed.messages(),
              ElementsAre("ZVXMI142E Cannot open command file /dev/zero: not a regular file.",
                          "ZVXMI142E Cannot open command file " + fifo + ": not a regular file.",
                          "ZVXMI142E Cannot open command file " + big + ": larger than 1048576 bytes.",
                          "ZVXMI142E Cannot open command file /dev: not a regular file."));
  unlink(fifo.c_str());
}

TEST(CommandFileReader, IncludeNestingIsCapped) {
  ConfigBed bed;
  std::string first;
  for (int level = kMaxIncludeDepth + 3; level >= 1; --level) {
    std::string text = "SET GROUP NAME(L" + std::to_string(level) + ")\n";
    if (!first.empty()) text += "PERFORM INCLUDE LIST(" + first + ")\n";
    first = bed.writeFile("level" + std::to_string(level) + ".cfg", text);
  }
  bed.readCommands("PERFORM INCLUDE LIST(" + first + ")\n");
  // The command file and 16 included files are read; the 17th include is refused.
  EXPECT_EQ(bed.config().SetGroups.size(), 1 + kMaxIncludeDepth);
  EXPECT_THAT(bed.messageIds(), ElementsAre("ZVXMI137E"));
}

TEST(CommandFileReader, OptionSplitting) {
  const struct {
    const char* option;
    int result;
    const char* keyword;
    const char* value;
  } cases[] = {
      {"NAME(QM1)", kTokenOption, "NAME", "QM1"},
      {"NAME()", kTokenOption, "NAME", ""},
      {"NAME(A(B)C)X", kTokenMalformed, "untouched", "untouched"},
      {"NAME(QZ1))", kTokenMalformed, "untouched", "untouched"},
      {"NAME(QZ1)X", kTokenMalformed, "untouched", "untouched"},
      {"NAME)(QZ1", kTokenMalformed, "untouched", "untouched"},
      {"NAME(QM1", kTokenOption, "NAME", "QM1"},
      {"NAME", kTokenNoOption, "untouched", "untouched"},
      {"(QM1)", kTokenNoOption, "", "untouched"},
      {"NAME(0123456789)", kTokenTooLong, "untouched", "untouched"},
  };
  for (const auto& c : cases) {
    char keyword[16] = "untouched";
    char value[10] = "untouched";
    EXPECT_EQ(parse_token(c.option, keyword, sizeof keyword, value, sizeof value), c.result) << c.option;
    EXPECT_STREQ(keyword, c.keyword) << c.option;
    EXPECT_STREQ(value, c.value) << c.option;
  }
}

TEST(CommandFileReader, ListPreparationAndAccounts) {
  char comma[] = "SET GROUP ACTIONAUTHUSERS(A B C) X(Y Z)";
  parse_PrepareComma(comma, "ACTIONAUTHUSERS");
  EXPECT_STREQ(comma, "SET GROUP ACTIONAUTHUSERS(A,B,C) X(Y Z)");
  char space[] = "SET GROUP ACTIONACCOUNT(USER= bob) X(Y Z)";
  parse_PrepareSpace(space, "ACTIONACCOUNT");
  EXPECT_STREQ(space, "SET GROUP ACTIONACCOUNT(USER=bob) X(Y Z)");
  char lower[] = "SET GROUP actionauthusers(a b)";
  parse_PrepareComma(lower, "ACTIONAUTHUSERS");
  EXPECT_STREQ(lower, "SET GROUP actionauthusers(a b)");

  const struct {
    const char* account;
    int accepted;
  } accounts[] = {{"UIUSER", 1}, {"vxagent", 1}, {"user=bob", 1}, {"USER=", 1}, {"", 0}, {"UIUSERS", 0}, {"ME", 0}};
  for (const auto& a : accounts) EXPECT_EQ(parse_checkAuthAccount(a.account), a.accepted) << a.account;
}

}  // namespace
}  // namespace zvx::testing
