// The runner's parts that start no program: the configuration-file reader, the name
// copy and the known middleware messages. Runs of the programs are tested end to end
// (tests/zgt_tasks_e2e_test.cpp).
#include "zgt/agent/vx_tasks.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "agf/testing/fifo_call.h"
#include "zgt/framework/collectable.h"

namespace zgt {
namespace {

// Gives each test its own directory tree under /tmp and points AGF_HOST_ROOT at it, so that the
// reader's fixed path "/var/vxm/vxs.ini" leads to a file the test writes. The variable belongs to
// the whole process, so tests using this fixture must not run concurrently in one process.
class PrivateRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/zgttasks.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("AGF_HOST_ROOT", root_.c_str(), 1);
    // mkdir creates one level at a time, so the parent comes first. The configuration file itself
    // is not created: a test that writes none sees a missing file.
    mkdir((root_ + "/var").c_str(), 0755);
    mkdir((root_ + "/var/vxm").c_str(), 0755);
  }
  // rmdir removes only empty directories, so the order runs from the file outwards. unlink also
  // removes the FIFO that one test puts in the file's place.
  void TearDown() override {
    unlink(ini().c_str());
    rmdir((root_ + "/var/vxm").c_str());
    rmdir((root_ + "/var").c_str());
    rmdir(root_.c_str());
    unsetenv("AGF_HOST_ROOT");
  }
  std::string ini() const { return root_ + "/var/vxm/vxs.ini"; }
  // Writes content as the configuration file and returns the names a new runner reads from it. The
  // runner must be new for each call, because a runner reads the file only once.
  std::vector<std::string> namesOf(const std::string& content) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the runner opens it.
    std::ofstream(ini(), std::ios::binary) << content;
    CMVXTasks tasks;
    std::vector<std::string> names;
    RWSlistCollectables* list = tasks.getQmgrNames();
    for (size_t i = 0; i < list->entries(); ++i)
      names.push_back(static_cast<CMCollectableString*>(list->at(i))->data());
    return names;
  }

  std::string root_;
};

using Names = std::vector<std::string>;

// Only a line holding the QueueManager: header opens a stanza, and the stanza gives one name: the
// default stanza's A is not listed a second time, and F after E is ignored. An empty value still
// counts as a name. In the last long row, 1023 x characters fill one piece, so the next piece
// starts with Name=L and is read like a line of its own.
TEST_F(PrivateRoot, ReadsQueueManagerStanzas) {
  struct Case {
    const char* name;
    std::string content;
    Names expected;
  } cases[] = {
      {"default stanza first",
       "DefaultQueueManager:\n   Name=A\nQueueManager:\n   Name=A\n   Prefix=/var/vxm\n", {"A"}},
      {"comments and Name= outside a stanza",
       "   # QueueManager:\nName=B\nAllQueueManagers:\n   Name=C\nQueueManager:\n\tName=D\t# x\n", {"D"}},
      {"only the first Name= of a stanza", "QueueManager:\n Name=E\n Name=F\nQueueManager:\n Name=G\r\n", {"E", "G"}},
      {"value ends at a blank", "QueueManager:\n Name=H I\n", {"H"}},
      {"empty value", "QueueManager:\n Name=\n", {""}},
      {"header and Name on one line", "QueueManager: Name=J\n", {}},
      {"over-long line is read in pieces",
       "QueueManager:\n" + std::string(1023, ' ') + "Name=K\n", {"K"}},
      {"an over-long line's second piece", "QueueManager:\n" + std::string(1023, 'x') + "Name=L\n", {"L"}},
      {"no names", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(namesOf(c.content), c.expected) << c.name;
}

// Lines are processed one by one, so the runner has to remember between them that a stanza is
// open. Here the first file ends inside a stanza and the second holds a bare Name=X; X would be
// listed if that state survived into the second reading.
TEST_F(PrivateRoot, AStanzaDoesNotReachIntoTheNextReading) {
  CMVXTasks tasks;
  std::ofstream(ini()) << "QueueManager:\n";
  ASSERT_EQ(tasks.locateQueueManagerNames("/var/vxm/vxs.ini"), 1);
  // Opening the stream truncates the file, so the header from the first reading is gone.
  std::ofstream(ini()) << "Name=X\n";
  ASSERT_EQ(tasks.locateQueueManagerNames("/var/vxm/vxs.ini"), 1);
  EXPECT_EQ(tasks.getQmgrNames()->entries(), 0u);
}

// A failed check is remembered just like a successful one: a file that appears later is seen only
// by a new runner.
TEST_F(PrivateRoot, MissingFileGivesAnEmptyListOnce) {
  CMVXTasks tasks;
  EXPECT_EQ(tasks.CheckVXInstallation(), 0);
  EXPECT_EQ(tasks.getQmgrNames()->entries(), 0u);
  std::ofstream(ini()) << "QueueManager:\n Name=LATE\n";
  EXPECT_EQ(tasks.getQmgrNames()->entries(), 0u);  // checked once per runner
  CMVXTasks fresh;
  EXPECT_EQ(fresh.CheckVXInstallation(), 1);
  EXPECT_EQ(fresh.getQmgrNames()->entries(), 1u);
}

// A FIFO with no writer in place of the configuration file is read at once as
// a file that cannot be read: no installation and no names, as for no file.
TEST_F(PrivateRoot, AFifoInPlaceOfTheFileIsAFileThatCannotBeRead) {
  ASSERT_TRUE(agf::testing::makeFifo(ini()));
  CMVXTasks tasks;
  // Starts at -1, a value neither outcome gives, so that the 0 expected below must come from the
  // call.
  int found = -1;
  // A plain blocking open of a FIFO for reading waits until a writer appears, which would hang the
  // agent, hence the time limit around the call.
  ASSERT_TRUE(agf::testing::endsWithin(ini(), [&] { found = tasks.CheckVXInstallation(); }));
  EXPECT_EQ(found, 0);
  EXPECT_EQ(tasks.getQmgrNames()->entries(), 0u);
  // The check above is already remembered, so the reading is called directly to make it meet the
  // FIFO again.
  ASSERT_TRUE(agf::testing::endsWithin(ini(), [&] { found = tasks.locateQueueManagerNames("/var/vxm/vxs.ini"); }));
  EXPECT_EQ(found, 0);
}

// The limit is inclusive: 48 characters fill the buffer of 49 with its terminator, while 48 + 5 =
// 53 are refused. A refusal also clears the name accepted before it, so no later step can act on
// the old queue manager.
TEST(CMVXTasks, RefusesNamesLongerThanAQueueManagerName) {
  CMVXTasks tasks;
  EXPECT_EQ(tasks.parseQmgrName(nullptr), 0);
  EXPECT_STREQ(tasks.getQmgrName(), "");
  const std::string full(48, 'Q');
  EXPECT_EQ(tasks.parseQmgrName(full.c_str()), 1);
  EXPECT_EQ(std::string(tasks.getQmgrName()), full);
  // Cut to 48, the name would select another queue manager.
  EXPECT_EQ(tasks.parseQmgrName((full + ".TEST").c_str()), 0);
  EXPECT_STREQ(tasks.getQmgrName(), "");
  EXPECT_EQ(tasks.parseQmgrName("QM1"), 1);
  EXPECT_STREQ(tasks.getQmgrName(), "QM1");
}

// The AVX numbers match only in upper case, while the "queue manager running" text matches in
// either case and without its number. When a line holds two known numbers, the order of the checks
// decides and not the position: AVX8118 wins with 722 although AVX8146 stands first.
TEST(CMVXTasks, KnownMessages) {
  struct Case {
    const char* line;
    int code;
  } cases[] = {
      {"AVX8118: No VXSeries queue manager of that name exists.", 722},
      {"AVX8135: You are not authorized for this.", 723},
      {"AVX8146: The VXSeries queue manager is not available.", 727},
      {"AVX2001: VXSeries queue manager running; end it first.", 729},
      {"vxseries QUEUE manager RUNNING", 729},
      {"avx8118 in lower case", 0},
      {"AVX8146 and AVX8118 together", 722},
      {"AVX2004: Queue manager QM1 created", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CMVXTasks::interpretVXSeriesMessage(RWCString(c.line)), c.code) << c.line;
}

TEST(CMVXTasks, RefusesNamesBeforeRunningAnything) {
  // PATH holds nothing, so a program that did run would fail differently (error code set).
  std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  // The old value was copied into a string first, since setenv may invalidate the pointer that
  // getenv returned.
  setenv("PATH", "/nonexistent", 1);
  CMVXTasks tasks;
  RWSlistCollectables out;
  const std::string longName = std::string(48, 'P') + ".TEST";  // one character more than a name holds
  const char* const kLong = longName.c_str();
  // The operations run while this table is being built, in row order and on one runner; the loop
  // below only compares the results. Each operation answers its own failure code, whichever of its
  // arguments was refused.
  struct Case {
    const char* what;
    int result;
    int expected;
  } cases[] = {
      {"crtvxm empty", tasks.crtvxm("", 0, nullptr, nullptr, VXLogCircular, nullptr, nullptr, nullptr, nullptr), 100},
      {"crtvxm null", tasks.crtvxm(nullptr, 0, nullptr, nullptr, VXLogCircular, nullptr, nullptr, nullptr, nullptr),
       100},
      {"crtvxm shell", tasks.crtvxm("QM;touch x", 0, nullptr, nullptr, VXLogCircular, nullptr, nullptr, nullptr,
                                    nullptr), 100},
      {"crtvxm dlq", tasks.crtvxm("QM", 0, nullptr, "-bad", VXLogCircular, nullptr, nullptr, nullptr, nullptr), 100},
      {"crtvxm pages", tasks.crtvxm("QM", 0, nullptr, nullptr, VXLogCircular, nullptr, "1;2", nullptr, nullptr), 100},
      {"strvxm dash", tasks.strvxm("-x"), 200},
      {"endvxm option", tasks.endvxm("QM", "w x"), 728},
      {"dltvxm blank", tasks.dltvxm("Q M"), 724},
      {"runvxsc", tasks.runvxsc("$(x)"), 401},
      {"strvxcsv", tasks.strvxcsv("`x`"), 400},
      {"runvxtrm", tasks.runvxtrm("QM|x", nullptr), 750},
      {"runvxchi queue", tasks.runvxchi("QM", "Q&"), 705},
      {"dspvxfls object", tasks.dspvxfls("QM", "queue", "-n", out), 732},
      {"dspvxfls type", tasks.dspvxfls("QM", "queue x", "Q", out), 732},
      {"setvxaut principal", tasks.setvxaut("QM", "Q", "queue", "-g", "p", "+put", nullptr), 740},
      {"setvxaut option", tasks.setvxaut("QM", "Q", "queue", "bob", "x", "+put", nullptr), 740},
      {"setvxaut words", tasks.setvxaut("QM", "Q", "queue", "bob", "p", "+put;rm", nullptr), 740},
      {"setvxaut no words", tasks.setvxaut("QM", "Q", "queue", "bob", "p", "  ", nullptr), 740},
      {"avxoamd object", tasks.avxoamd("QM", "queue", "Q>x", out), 751},
      {"crtvxm long", tasks.crtvxm(kLong, 0, nullptr, nullptr, VXLogCircular, nullptr, nullptr, nullptr, nullptr),
       100},
      {"strvxm long", tasks.strvxm(kLong), 200},
      {"endvxm long", tasks.endvxm(kLong, nullptr), 728},
      {"dltvxm long", tasks.dltvxm(kLong), 724},
      {"runvxsc long", tasks.runvxsc(kLong), 401},
      {"strvxcsv long", tasks.strvxcsv(kLong), 400},
      {"runvxtrm long", tasks.runvxtrm(kLong, nullptr), 750},
      {"runvxchi long", tasks.runvxchi(kLong, nullptr), 705},
      {"dspvxfls long", tasks.dspvxfls(kLong, "queue", "Q", out), 732},
      {"setvxaut long", tasks.setvxaut(kLong, "Q", "queue", "bob", "p", "+put", nullptr), 740},
      {"avxoamd long", tasks.avxoamd(kLong, "queue", "Q", out), 751},
  };
  // EXPECT does not leave the test on a mismatch, so every row is reported and PATH is still
  // restored at the end.
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_EQ(tasks.getErrorCode(), 0);  // nothing ran
  EXPECT_EQ(out.entries(), 0u);
  setenv("PATH", path.c_str(), 1);
}

// Random configuration files never crash the reader; every name it gives came from a
// "Name=" line.
TEST_F(PrivateRoot, RandomConfigurationFiles) {
  // The fixed seed makes each run produce the same 300 files, so a failure can be repeated.
  std::mt19937 random(5302);
  // The 1100 z characters are longer than one reading piece of 1023 and force a split; the single
  // zero byte tests text that C string functions would cut short.
  const std::vector<std::string> pieces = {"QueueManager:", "Name=", "QM", " ", "\t", "\n", "\r", "#",
                                           "DefaultQueueManager:", "=", std::string(1100, 'z'),
                                           std::string(1, '\0')};
  for (int round = 0; round < 300; ++round) {
    std::string content;
    // Joins 0 to 29 pieces, so empty files occur too.
    for (int n = random() % 30; n > 0; --n) content += pieces[random() % pieces.size()];
    for (const std::string& name : namesOf(content)) {
      EXPECT_EQ(name.find_first_of(" \t\r\n"), std::string::npos);
      // Searches for the name as a prefix of what follows "Name=", so a name cut off at a blank or
      // at the end of a piece still matches, and an empty name needs only "Name=" itself.
      EXPECT_NE(content.find("Name=" + name), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace zgt
