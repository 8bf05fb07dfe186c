#include "tools/zvxmain/is_remote.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class IsRemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zvxmain_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    unlink(file().c_str());
    rmdir(dir_.c_str());
  }
  std::string file() const { return dir_ + "/agent.cfg"; }
  int remoteFor(const std::string& text) {
    std::ofstream(file(), std::ios::trunc) << text;
    return zvx::isRemote(file().c_str());
  }
  std::string dir_;
};

TEST_F(IsRemoteTest, FirstSetManagerStatementDecides) {
  const std::string longLine = "SET MANAGER NAME(QM1) DESCRIPTION(" + std::string(60, 'x') + ") REMOTE(YES)\n";
  struct Case {
    const char* name;
    std::string text;
    int expected;
  } cases[] = {
      {"one line", "SET MANAGER NAME(QM1) REMOTE(YES)\n", 1},
      {"lower case", "set manager name(qm1) remote(yes)\n", 1},
      {"continuation", "SET MANAGER NAME(QM1) -\nREMOTE(YES)\n", 1},
      {"continuation after comment", "* comment\nSET MANAGER -\n  NAME(QM1) -\n  REMOTE(YES)\n", 1},
      {"group statement skipped", "SET GROUP NAME(G1) REMOTE(YES)\nSET MANAGER NAME(QM1)\n", 0},
      {"remote no", "SET MANAGER NAME(QM1) REMOTE(NO)\nSET MANAGER NAME(QM2) REMOTE(YES)\n", 0},
      {"misspelt value", "SET MANAGER NAME(QM1) REMOTE(YEAH)\n", 0},
      {"comment", "* SET MANAGER REMOTE(YES)\n", 0},
      {"no manager statement", "PERFORM STARTMON SAMPINT(60)\n", 0},
      {"empty file", "", 0},
      {"statement ends after its continuation",
       "SET MANAGER NAME(QM1) -\nDESCRIPTION(X)\nSET GROUP NAME(G1) REMOTE(YES)\n", 0},
      // A line is read whole, as the agent reads it (the agent refuses the
      // statement and monitors none, whichever build it is).
      {"long line", longLine, 1},
      // Words compared whole: an abbreviation is no keyword here.
      {"abbreviated statement", "SET MAN NAME(QM1) REMOTE(YES)\n", 0},
      {"abbreviated keyword", "SET MANAGER NAME(QM1) REM(YES)\n", 0},
      // The word after the first REMOTE decides.
      {"first REMOTE of the statement", "SET MANAGER NAME(QM1) REMOTE(NO) REMOTE(YES)\n", 0},
      // A comment ends at its line end: its words past the 79th character are
      // no statement.
      {"long comment", "*" + std::string(78, 'x') + "SET MANAGER NAME(QM1) REMOTE(YES)\nSET MANAGER NAME(QM2)\n", 0},
      {"remote before the cut", "SET MANAGER REMOTE(YES) NAME(QM1) DESCRIPTION(" + std::string(60, 'x') + ")\n", 1},
      {"comma separated", "SET,MANAGER,NAME(QM1),REMOTE(YES)\n", 1},
      // Words, not options: a REMOTE word anywhere in the manager statement is
      // read with the word after it.
      {"REMOTE as a value", "SET MANAGER NAME(REMOTE) YES\n", 1},
      // A continued group statement ends at GROUP: the next line is read as a
      // statement of its own.
      {"continued group statement",
       "SET GROUP NAME(G1) -\nSET MANAGER NAME(QM1) REMOTE(YES)\nSET MANAGER NAME(QM2)\n", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(remoteFor(c.text), c.expected) << c.name;
}

TEST_F(IsRemoteTest, MissingFileIsLocal) { EXPECT_EQ(zvx::isRemote((dir_ + "/none.cfg").c_str()), 0); }

// A device or a pipe is no command file: the launcher does not read it (the
// agent refuses it with a message) instead of reading it for ever.
TEST_F(IsRemoteTest, OnlyARegularFileIsRead) {
  EXPECT_EQ(zvx::isRemote("/dev/zero"), 0);
  const std::string fifo = dir_ + "/agent.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(zvx::isRemote(fifo.c_str()), 0);
  unlink(fifo.c_str());
}

}  // namespace
