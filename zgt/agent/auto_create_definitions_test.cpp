/*
 * Runs the definition reader on real files and checks both the resulting list and the trace it
 * writes. Most tests create a private directory, point ZGT_AUTO_CREATE_FILENAME into it, start a
 * trace capture and only then construct AutoCreateDefinitions, because all reading and tracing
 * happens in that constructor. Further tests cover a missing file, a path that is no regular file,
 * the default file name, and copying and creating an AutoCreateQMgr as a collectable. The
 * environment variable and the working directory belong to the whole process, so tests must put
 * them back.
 */
#include "zgt/agent/auto_create_definitions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "agf/testing/fifo_call.h"
#include "rw/factory.h"
#include "zgt/agent/testing/private_directory.h"

namespace zgt {
namespace {

using testing_support::PrivateDirectory;
using testing_support::ScopedEnv;

struct Definition {
  std::string name, basedOn, group, port;
};

// Copies the fields into plain strings; the list keeps its definitions, so nothing has to be
// deleted by the caller.
std::vector<Definition> definitionsOf(const AutoCreateDefinitions& list) {
  std::vector<Definition> result;
  for (size_t i = 0; i < list.entries(); ++i) {
    const AutoCreateQMgr* d = list.definition(i);
    result.push_back({d->getQueueManagerName().data(), d->getBasedOnPrototype().data(),
                      d->getConfiguredSystemGroup().data(), d->getPortNumber().data()});
  }
  return result;
}

constexpr const char* kMisplaced =
    "ZGTRCA007W Auto create definition error: [LocalQueueManager] must precede all other definitions\n";
constexpr const char* kUnrecognised = "ZGTRCA009W Auto create definition error: unrecognised input\n";

// An empty trace is an expectation too: the file must then be read without a single message.
struct Case {
  const char* title;
  std::string file;
  std::vector<Definition> expected;
  std::string trace;  // every trace line, in order
};

// "Name=" and 74 characters make 79, exactly what one read into the 80-byte buffer can take. The
// "yyy" that follows arrives as a line of its own and is reported as unrecognised. The constant
// must stay above kCases, which uses it during static initialisation.
const std::string kLongValue(74, 'x');

const Case kCases[] = {
    {"entry before any section", "Name = QM0\n[LocalQueueManager]\nName = QM1\n", {{"QM1", "", "", ""}},
     std::string(kMisplaced) + "ZGTRCA008W Line ignored: Name = QM0\n"},
    {"lower-case header with text around it", "  ## [localqueuemanager] first\nname=QM1\n", {{"QM1", "", "", ""}}, ""},
    {"all four keys, blanks dropped and tabs kept",
     "[LocalQueueManager]\n  NAME  =  QM1  \nBasedOn=\tPROTO\t\ngroup = G1\nPORT = 1414\n",
     {{"QM1", "\tPROTO\t", "G1", "1414"}}, ""},
    {"empty line inside a definition", "[LocalQueueManager]\n\nName=QM1\n", {{"QM1", "", "", ""}},
     std::string(kUnrecognised) + "ZGTRCA008W Line ignored: \n"},
    {"two sections in file order", "[LocalQueueManager]\nName=QM1\nPort=1\n[LocalQueueManager]\nName=QM2\n",
     {{"QM1", "", "", "1"}, {"QM2", "", "", ""}}, ""},
    {"a key given twice keeps the last value", "[LocalQueueManager]\nName=QM1\nName=QM2\n", {{"QM2", "", "", ""}}, ""},
    {"last line without a line end", "[LocalQueueManager]\nName=QM1", {{"QM1", "", "", ""}}, ""},
    {"carriage returns removed", "[LocalQueueManager]\r\nGroup=G1\r\n", {{"", "", "G1", ""}}, ""},
    {"value ends at the next equals sign", "[LocalQueueManager]\nName = A = B\n", {{"A", "", "", ""}}, ""},
    {"key without a value empties the field", "[LocalQueueManager]\nName=QM1\nName\n", {{"", "", "", ""}}, ""},
    {"unknown key", "[LocalQueueManager]\nColour = red\n", {{"", "", "", ""}},
     std::string(kUnrecognised) + "ZGTRCA008W Line ignored: Colour = red\n"},
    {"empty key", "[LocalQueueManager]\n = QM1\n", {{"", "", "", ""}},
     std::string(kUnrecognised) + "ZGTRCA008W Line ignored:  = QM1\n"},
    {"a line longer than 79 characters is read as two", "[LocalQueueManager]\nName=" + kLongValue + "yyy\n",
     {{kLongValue, "", "", ""}}, std::string(kUnrecognised) + "ZGTRCA008W Line ignored: yyy\n"},
    {"no section at all", "Name=QM1\n", {},
     std::string(kMisplaced) + "ZGTRCA008W Line ignored: Name=QM1\n"},
};

TEST(AutoCreateDefinitionsTest, ReadsTheDefinitionFile) {
  for (const Case& c : kCases) {
    PrivateDirectory directory;
    ScopedEnv name("ZGT_AUTO_CREATE_FILENAME", directory.write("auto.txt", c.file).c_str());
    // The capture has to start before the next line, since the messages are written during
    // construction.
    agf::TraceCapture capture;
    AutoCreateDefinitions definitions;
    const std::vector<Definition> got = definitionsOf(definitions);
    // This must be an ASSERT, because the loop below indexes the expected list by the size of the
    // one read.
    ASSERT_EQ(got.size(), c.expected.size()) << c.title;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.expected[i].name) << c.title;
      EXPECT_EQ(got[i].basedOn, c.expected[i].basedOn) << c.title;
      EXPECT_EQ(got[i].group, c.expected[i].group) << c.title;
      EXPECT_EQ(got[i].port, c.expected[i].port) << c.title;
    }
    EXPECT_EQ(capture.text(), c.trace) << c.title;
  }
}

TEST(AutoCreateDefinitionsTest, MissingFileGivesAnEmptyListSilently) {
  PrivateDirectory directory;
  ScopedEnv name("ZGT_AUTO_CREATE_FILENAME", (directory.path() + "/none.txt").c_str());
  agf::TraceCapture capture;
  AutoCreateDefinitions definitions;
  EXPECT_EQ(definitions.entries(), 0u);
  EXPECT_EQ(capture.text(), "");
}

// A definition file that is no regular file is a missing one, at once: a FIFO
// without a writer does not hold the agent.
TEST(AutoCreateDefinitionsTest, AFileThatIsNoRegularFileGivesAnEmptyListSilently) {
  PrivateDirectory directory;
  const std::string fifo = directory.path() + "/fifo";
  ASSERT_TRUE(agf::testing::makeFifo(fifo));
  // The directory itself serves as the second path that exists but is no regular file.
  for (const std::string& path : {fifo, directory.path()}) {
    SCOPED_TRACE(path);
    ScopedEnv name("ZGT_AUTO_CREATE_FILENAME", path.c_str());
    agf::TraceCapture capture;
    // Starts at 1 so that a call which never finished cannot pass for an empty list.
    size_t entries = 1;
    EXPECT_TRUE(agf::testing::endsWithin(fifo, [&] { entries = AutoCreateDefinitions().entries(); }));
    EXPECT_EQ(entries, 0u);
    EXPECT_EQ(capture.text(), "");
  }
}

TEST(AutoCreateDefinitionsTest, DefaultFileIsZgtautoInTheWorkingDirectory) {
  PrivateDirectory directory;
  directory.write("zgtauto.txt", "[LocalQueueManager]\nName=QMD\n");
  // Without the variable the reader falls back to a relative name, which is why the test has to
  // change the working directory.
  ScopedEnv name("ZGT_AUTO_CREATE_FILENAME", nullptr);
  char previous[PATH_MAX];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(directory.path().c_str()), 0);
  AutoCreateDefinitions definitions;
  // The old directory is restored before the list is checked, because a failed ASSERT leaves the
  // test at once and later tests would then run in the wrong place.
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_EQ(definitions.entries(), 1u);
  EXPECT_EQ(definitions.definition(0)->getQueueManagerName(), "QMD");
}

TEST(AutoCreateQMgrTest, IsACollectableOfItsOwnClass) {
  AutoCreateQMgr original;
  original.setQueueManagerName("QM1");
  original.setBasedOnPrototype("PROTO");
  original.setConfiguredSystemGroup("G1");
  original.setPortNumber("1414");
  EXPECT_EQ(original.isA(), 36861);
  // copy() returns a new object that the caller owns, hence the unique_ptr. The class number is
  // asserted before the cast below, which would otherwise be undefined for another class.
  std::unique_ptr<RWCollectable> copy(original.copy());
  ASSERT_EQ(copy->isA(), 36861);
  const auto* copied = static_cast<const AutoCreateQMgr*>(copy.get());
  EXPECT_EQ(copied->getQueueManagerName(), "QM1");
  EXPECT_EQ(copied->getBasedOnPrototype(), "PROTO");
  EXPECT_EQ(copied->getConfiguredSystemGroup(), "G1");
  EXPECT_EQ(copied->getPortNumber(), "1414");
  // The factory knows the class by its number through RWDEFINE_COLLECTABLE in the implementation
  // file. It builds a default object, so the name is still empty.
  std::unique_ptr<RWCollectable> made(getRWFactory()->create(AutoCreateQMgrID));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<AutoCreateQMgr*>(made.get())->getQueueManagerName(), "");
}

}  // namespace
}  // namespace zgt
