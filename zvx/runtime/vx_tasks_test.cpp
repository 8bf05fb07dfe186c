/*
 * Checks how CMVXTasks reads the initialisation file and runs the history roll-off program. The
 * fixture points AGF_HOST_ROOT at a temporary directory, so a test writes its file there first and
 * then constructs the object, which does the parsing. Lookups by queue-manager name follow on the
 * finished list. The archive tests use real files and the real program, and compare exit result,
 * file contents and the traced command.
 */
#include "zvx/runtime/vx_tasks.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "agf/testing/fifo_call.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/testing/test_support.h"

namespace zvx {
namespace {

class VXTasks : public ::testing::Test {
 protected:
  void SetUp() override { setenv("AGF_HOST_ROOT", dir_.path().c_str(), 1); }
  void TearDown() override { unsetenv("AGF_HOST_ROOT"); }
  void writeIni(const std::string& text) { dir_.write("var/vxm/vxs.ini", text); }

  testing::TempDir dir_;
};

// Holds the awkward cases together: a comment, an empty line, blank and tab indents, text after a
// name, a second QM2 stanza, and a default that is named only after its own stanza.
const char* kIni =
    "# installation file\n"
    "AllQueueManagers:\n"
    "   DefaultPrefix=/var/vxm\n"
    "\n"
    "QueueManager:\n"
    "   Name=QM.A/1\n"
    "\tPrefix=/srv/data\n"
    "QueueManager:\n"
    "   Name=QM2 trailing\n"
    "   Prefix=/var/vxm\n"
    "QueueManager:\n"
    "   Name=QM2\n"
    "   Prefix=/other\n"
    "DefaultQueueManager:\n"
    "   Name=QM.A/1\n";

TEST_F(VXTasks, StanzasDefaultAndDirectoryForm) {
  writeIni(kIni);
  CMVXTasks tasks;
  EXPECT_EQ(tasks.installed(), 1);
  const CMVXTasks::QueueManagerEntry* first = tasks.firstEntry();
  ASSERT_NE(first, nullptr);
  // The list keeps the directory form, so "." became "!" and "/" became "&".
  EXPECT_STREQ(first->name, "QM!A&1");
  EXPECT_STREQ(first->prefix, "/srv/data");
  // The default is named in the last stanza, so the flag has to reach an entry that is already in
  // the list.
  EXPECT_EQ(first->isDefault, 1);
  ASSERT_NE(first->next, nullptr);
  EXPECT_STREQ(first->next->name, "QM2");
  EXPECT_STREQ(first->next->prefix, "/var/vxm");  // the first definition wins
  // Three stanzas give two entries, because the repeated QM2 adds none.
  EXPECT_EQ(first->next->next, nullptr);
  EXPECT_STREQ(tasks.getDefaultQueueManager(), "QM.A/1");
  char name[] = "QM.A/1";
  // The name is passed in its external form, although the entry is stored as "QM!A&1".
  tasks.SetVXMLogDir(name);
  EXPECT_STREQ(tasks.getVXMLogDir(), "/srv/data");
  char unknown[] = "QM9";
  tasks.SetVXMLogDir(unknown);
  // An unknown name clears the directory that the previous call had set.
  EXPECT_STREQ(tasks.getVXMLogDir(), "");
}

TEST_F(VXTasks, DefaultThatIsNotDefinedGivesNone) {
  writeIni("QueueManager:\n Name=QM1\n Prefix=/p\nDefaultQueueManager:\n Name=QMX\n");
  CMVXTasks tasks;
  EXPECT_EQ(tasks.getDefaultQueueManager(), nullptr);
}

// No file, or a FIFO with no writer in its place (read at once as a file that
// cannot be read), leaves the list empty.
TEST_F(VXTasks, MissingOrUnreadableFileLeavesListEmpty) {
  const std::string ini = dir_.path() + "/var/vxm/vxs.ini";
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "FIFO" : "missing");
    if (fifo) {
      writeIni("");
      ASSERT_TRUE(agf::testing::makeFifo(ini));
    }
    std::unique_ptr<CMVXTasks> tasks;
    // Construction is what reads the file, so it runs under the time limit: an open that waited
    // for a FIFO writer would fail here instead of hanging the test.
    ASSERT_TRUE(agf::testing::endsWithin(ini, [&] { tasks = std::make_unique<CMVXTasks>(); }));
    EXPECT_EQ(tasks->installed(), 0);
    EXPECT_EQ(tasks->firstEntry(), nullptr);
    EXPECT_EQ(tasks->getDefaultQueueManager(), nullptr);
    char name[] = "QM1";
    tasks->SetVXMLogDir(name);
    EXPECT_STREQ(tasks->getVXMLogDir(), "");
  }
  unlink(ini.c_str());
}

TEST_F(VXTasks, RemoteAgentKeepsVarVxm) {
  writeIni(kIni);
  CMVXTasks tasks;
  AGFBaseContainer config;
  config.SetManagers.push_back(new AGFCISetManager);
  config.SetManagers.front()->Remote = 1;
  pAGFBaseContainer = &config;
  char name[] = "QM.A/1";
  tasks.SetVXMLogDir(name);
  // The same name gives /srv/data when no remote agent is configured.
  EXPECT_STREQ(tasks.getVXMLogDir(), "/var/vxm");
  // The configuration is a local object, so the global pointer must not outlive it.
  pAGFBaseContainer = nullptr;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST_F(VXTasks, ArchiveFileRunsTheRollOffProgramWithoutAShell) {
  // Puts the program's directory first in PATH, so that it is found by its plain name.
  const std::string path = std::string(ZHPRLOFF_DIR) + ":" + (getenv("PATH") ? getenv("PATH") : "");
  setenv("PATH", path.c_str(), 1);
  CMVXTasks tasks;
  const std::string input = dir_.write("hist/QMQUEUE", "row1\nrow2\n");
  const std::string output = dir_.path() + "/hist/QMQUEUE.old";
  // The parameters are writable char pointers, so copies are passed and the originals stay for the
  // comparisons.
  std::string in = input, out = output, options = "-x 5";
  EXPECT_EQ(tasks.archiveFile(in.data(), out.data(), options.data()), 1);
  EXPECT_EQ(std::string(tasks.commandBuffer()), "-x 5 -o " + output + " " + input);
  EXPECT_EQ(readFile(output), "row1\nrow2\n");
  // The rows have moved to the output, and the input is left empty.
  EXPECT_EQ(readFile(input), "");
  // A file name with shell characters is one argument, never a command.
  std::string odd = dir_.path() + "/x;touch " + dir_.path() + "/pwned";
  EXPECT_EQ(tasks.archiveFile(odd.data(), out.data(), nullptr), 0);
  EXPECT_NE(tasks.lastStatus(), 0);
  EXPECT_FALSE(std::ifstream(dir_.path() + "/pwned").good());
  // Only the input: the program name, two blanks and the input.
  EXPECT_EQ(tasks.archiveFile(in.data(), nullptr, nullptr), 0);
  EXPECT_EQ(std::string(tasks.commandBuffer()), " " + input);
}

TEST_F(VXTasks, ArchiveFileKeepsEachFileOneArgumentAndSplitsOnlyTheOptions) {
  const std::string path = std::string(ZHPRLOFF_DIR) + ":" + (getenv("PATH") ? getenv("PATH") : "");
  setenv("PATH", path.c_str(), 1);
  CMVXTasks tasks;
  const std::string input = dir_.write("event log/QMEVENTH", "rec1");
  // The blank in the directory name must survive, while the extra blanks around and inside the
  // options must not produce arguments of their own.
  std::string in = input, out = dir_.path() + "/event log/QMEVENTH.arc", options = " -x  5 ";
  EXPECT_EQ(tasks.archiveFile(in.data(), out.data(), options.data()), 1);
  EXPECT_EQ(readFile(out), "rec1");
  EXPECT_EQ(readFile(input), "");
}

}  // namespace
}  // namespace zvx
