/*
 * Tests the environment-file reader from the bottom up: single assignment lines and the scanning
 * helpers first, then whole environment files, list files and the process-wide list. The line
 * tests run over tables of input and expected result. The file tests share a fixture that supplies
 * a directory for real files and looks after the variables they change, because applying an entry
 * alters the environment of the test process itself. The fixture also frees the process-wide list,
 * so one test's list does not reach the next.
 */
#include "zgt/agent/tdm_vx_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "agf/ras1.h"
#include "agf/testing/fifo_call.h"
#include "zgt/agent/testing/private_directory.h"

namespace zgt {
namespace {

using testing_support::PrivateDirectory;
using testing_support::ScopedEnv;

// Turns null into a visible text, so that absent and present strings can be compared by content;
// building a std::string from null is undefined.
std::string textOf(const char* text) { return text != nullptr ? text : "<none>"; }

// One input line and what parseEnv must make of it; symbol and value are null for a refused line.
struct EnvLineCase {
  const char* line;
  int accepted;
  const char* symbol;
  const char* value;
};

// The keyword cases show that only "export" with a space behind it is removed. With a tab, or with
// nothing between, the word stays part of the symbol. The refused lines cover comments, a missing
// name, a missing value and a missing equals sign.
const EnvLineCase kEnvLines[] = {
    {"export PATH=$PATH:/opt/x\n", 1, "PATH", "$PATH:/opt/x"},
    {"  add_define VXNSKVARPATH = /var/vx \r\n", 1, "VXNSKVARPATH", "/var/vx"},
    {"exportPATH=/x", 1, "exportPATH", "/x"},
    {"export\tPATH=/x", 1, "export\tPATH", "/x"},
    {"A B = c d \t", 1, "A B", "c d"},
    {"X=a=b", 1, "X", "a=b"},
    {"export  export Y=1", 1, "export Y", "1"},
    {"  # export PATH=/x", 0, nullptr, nullptr},
    {"export #PATH=/x", 0, nullptr, nullptr},
    {"=value", 0, nullptr, nullptr},
    {"export =value", 0, nullptr, nullptr},
    {"NAME=", 0, nullptr, nullptr},
    {"NAME= \t \n", 0, nullptr, nullptr},
    {"NOEQUALS\n", 0, nullptr, nullptr},
    {"export ", 0, nullptr, nullptr},
    {"", 0, nullptr, nullptr},
};

TEST(TdmVXEnvItemTest, ParsesOneAssignmentPerLine) {
  for (const EnvLineCase& c : kEnvLines) {
    TdmVXEnvItem item;
    // Fills the item first, so that a refused line is also seen to clear what was there before.
    item.parseEnv("OLD=content");
    EXPECT_EQ(item.parseEnv(c.line), c.accepted) << c.line;
    EXPECT_EQ(textOf(item.Symbol()), textOf(c.symbol)) << c.line;
    EXPECT_EQ(textOf(item.Value()), textOf(c.value)) << c.line;
    EXPECT_EQ(item.isEmpty(), c.accepted == 0) << c.line;
    // A refused case has a null symbol and value, from which no expected pair can be built.
    if (c.accepted) {
      EXPECT_EQ(textOf(item.PairedEnv()), std::string(c.symbol) + "=" + c.value) << c.line;
    }
  }
}

struct StripCase {
  const char* line;
  int stripped;
  const char* value;
};

// "$PATH:" and ":$PATH" are just 4 + 2 = 6 characters long, so they stay as they are, while
// "/a:$PATH" with 8 is shortened to "/a". "$PATHS:/x" stays because the colon does not follow the
// name PATH directly.
const StripCase kStrips[] = {
    {"PATH=$PATH:/opt/x", 1, "/opt/x"},
    {"PATH=/opt/x:$PATH", 1, "/opt/x"},
    {"PATH=$PATH:", 0, "$PATH:"},
    {"PATH=:$PATH", 0, ":$PATH"},
    {"PATH=/a:$PATH:/b", 1, "/a:/b"},
    {"PATH=/a:$PATH", 1, "/a"},
    {"PATH=/opt/x", 0, "/opt/x"},
    {"PATH=$PATHS:/x", 0, "$PATHS:/x"},
    {"_RLD_LIB_PATH=$_RLD_LIB_PATH:/lib", 1, "/lib"},
};

TEST(TdmVXEnvItemTest, StripsTheReferenceToItself) {
  for (const StripCase& c : kStrips) {
    TdmVXEnvItem item;
    ASSERT_EQ(item.parseEnv(c.line), 1) << c.line;
    EXPECT_EQ(item.stripSymbol(), c.stripped) << c.line;
    EXPECT_EQ(item.isStripped(), c.stripped) << c.line;
    EXPECT_EQ(textOf(item.Value()), c.value) << c.line;
    // The pair must follow the value, whether or not something was removed.
    EXPECT_EQ(textOf(item.PairedEnv()), std::string(item.Symbol()) + "=" + c.value) << c.line;
  }
}

TEST(TdmVXEnvItemTest, ScanningRoutines) {
  const char* text = " :ab:: c";
  const char* start = nullptr;
  size_t length = 0;
  // The first call skips " :" and stops behind "ab". The second goes on from there over ":: " to
  // "c", and the third finds only the end of the text and returns null.
  const char* after = TdmVXEnvItem::mytoken(text, &start, &length, " :");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(std::string(start, length), "ab");
  after = TdmVXEnvItem::mytoken(after, &start, &length, " :");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(std::string(start, length), "c");
  EXPECT_EQ(TdmVXEnvItem::mytoken(after, &start, &length, " :"), nullptr);
  const char* blanks = " \t";
  EXPECT_EQ(TdmVXEnvItem::skipSept(blanks, " \t"), blanks + 2);
  const char* padded = "ab \t";
  EXPECT_EQ(TdmVXEnvItem::skipSept_r(padded, padded + 4, " \t"), padded + 2);
  // Text made up only of separators shrinks to its beginning and no further.
  EXPECT_EQ(TdmVXEnvItem::skipSept_r(blanks, blanks + 2, " \t"), blanks);
  EXPECT_FALSE(TdmVXEnvItem::isSeparator(" \t", '\0'));
}

// The four variables of a complete environment file.
const char* const kCompleteEnv =
    "# environment of the queue managers of one prefix\n"
    "export VXNSKVARPATH=/var/vx/one\n"
    "add_define VXNSKOPTPATH=/opt/vx/one\n"
    "export _RLD_LIB_PATH=$_RLD_LIB_PATH:/lib/vx\n"
    "export PATH=$PATH:/opt/x\n";

// Keeps the process environment the tests change.
class TdmVXEnvFileTest : public ::testing::Test {
 protected:
  // The list is held in a static pointer that outlives each test object, so it is freed here,
  // before the members of the fixture are destroyed.
  ~TdmVXEnvFileTest() override { TdmVXEnvList::FreeVXEnv(); }
  PrivateDirectory directory_;
  ScopedEnv varPath_{"VXNSKVARPATH", "/old/var"};
  ScopedEnv optPath_{"VXNSKOPTPATH", nullptr};
  ScopedEnv libPath_{"_RLD_LIB_PATH", nullptr};
  ScopedEnv path_{"PATH", getenv("PATH")};
  ScopedEnv home_{"PELLAMHOME", nullptr};
};

TEST_F(TdmVXEnvFileTest, EnvironmentFileGivesTheFourVariables) {
  // Adds an unknown variable, which must be ignored, and a second VXNSKVARPATH, which must replace
  // the first.
  const std::string file = directory_.write("one.env", std::string(kCompleteEnv) + "export OTHER=1\nexport VXNSKVARPATH=/var/vx/later\n");
  TdmVXEnv env("ONE", 3);
  ASSERT_EQ(env.parseFile(file.c_str()), 1);
  EXPECT_FALSE(env.isEmpty());
  EXPECT_STREQ(env.VarPath().Value(), "/var/vx/later");
  EXPECT_STREQ(env.OptPath().Value(), "/opt/vx/one");
  EXPECT_STREQ(env.LibPath().Value(), "/lib/vx");
  EXPECT_STREQ(env.Path().Value(), "/opt/x");
  EXPECT_EQ(env.Path().isStripped(), 1);
  // Only the two search paths have their own reference removed, so this flag stays 0 for the
  // others.
  EXPECT_EQ(env.VarPath().isStripped(), 0);
}

TEST_F(TdmVXEnvFileTest, IncompleteOrMissingEnvironmentFileFails) {
  // In the first three cases three variables are set and only PATH is lacking: left out, given no
  // value, or written in lower case.
  struct {
    const char* title;
    const char* content;
  } cases[] = {
      {"no PATH", "VXNSKVARPATH=/v\nVXNSKOPTPATH=/o\n_RLD_LIB_PATH=/l\n"},
      {"PATH without a value", "VXNSKVARPATH=/v\nVXNSKOPTPATH=/o\n_RLD_LIB_PATH=/l\nPATH=\n"},
      {"names differ in case", "VXNSKVARPATH=/v\nVXNSKOPTPATH=/o\n_RLD_LIB_PATH=/l\npath=/p\n"},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    TdmVXEnv env("ONE", 3);
    EXPECT_EQ(env.parseFile(directory_.write("env", c.content).c_str()), 0) << c.title;
    EXPECT_TRUE(env.isEmpty()) << c.title;
  }
  TdmVXEnv env("ONE", 3);
  EXPECT_EQ(env.parseFile((directory_.path() + "/missing").c_str()), 0);
  // An empty path must fail like a missing file, since parseCmdLine passes one on when a list line
  // holds only a prefix.
  EXPECT_EQ(env.parseFile(""), 0);
}

TEST_F(TdmVXEnvFileTest, ApplyingSetsTwoAndAppendsTwo) {
  const std::string file = directory_.write("one.env", kCompleteEnv);
  setenv("PATH", "/usr/bin", 1);
  // The variable is set but empty. The result must be "/lib/vx" and not ":/lib/vx", whose empty
  // first element would stand for the working directory.
  setenv("_RLD_LIB_PATH", "", 1);
  {
    TdmVXEnv env("ONE", 3);
    ASSERT_EQ(env.parseFile(file.c_str()), 1);
    EXPECT_EQ(env.putEnv(), 1);
  }
  // The environment keeps its own copies after the entry is gone.
  EXPECT_STREQ(getenv("VXNSKVARPATH"), "/var/vx/one");
  EXPECT_STREQ(getenv("VXNSKOPTPATH"), "/opt/vx/one");
  EXPECT_STREQ(getenv("_RLD_LIB_PATH"), "/lib/vx");
  // The value already there comes first and the file's value is added behind it, without the
  // "$PATH:" that the file contains.
  EXPECT_STREQ(getenv("PATH"), "/usr/bin:/opt/x");
  // An item that was never parsed has no symbol, so putEnv refuses it and returns 0.
  TdmVXEnvItem incomplete;
  EXPECT_EQ(incomplete.putEnv(1), 0);
}

struct ListLineCase {
  const char* title;
  std::string line;
  bool entry;
};

TEST_F(TdmVXEnvFileTest, ListFileLines) {
  const std::string env = directory_.write("one.env", kCompleteEnv);
  const std::string noPath = directory_.write("nopath.env", "VXNSKVARPATH=/v\nVXNSKOPTPATH=/o\n_RLD_LIB_PATH=/l\n");
  // These lie on either side of the limit: kPrefixSize is 47 including the NUL, so 46 characters
  // fit and 47 do not.
  const std::string prefix46(46, 'A'), prefix47(47, 'A');
  const ListLineCase cases[] = {
      {"prefix and path", "ABC " + env + "\n", true},
      {"colon as separator, text after the path", "ABC:" + env + " rest of line\n", true},
      {"prefix of 46 characters", prefix46 + " " + env + "\n", true},
      {"prefix of 47 characters", prefix47 + " " + env + "\n", false},
      {"a - in the prefix", "AB-C " + env + "\n", false},
      {"a . in the prefix", "AB.C " + env + "\n", false},
      {"a prefix alone", "ABC\n", false},
      {"a prefix alone without a line end", "ABC", false},
      {"a comment", "# ABC " + env + "\n", false},
      {"an empty line", "\n", false},
      {"an environment file without PATH", "ABC " + noPath + "\n", false},
      {"an environment file that is not there", "ABC " + directory_.path() + "/none\n", false},
  };
  for (const ListLineCase& c : cases) {
    TdmVXEnvList list;
    // parseCmdLine does not add the entry to the list but hands it to the caller, so the test has
    // to own and delete it.
    std::unique_ptr<TdmVXEnv> entry(list.parseCmdLine(c.line.c_str()));
    EXPECT_EQ(entry != nullptr, c.entry) << c.title;
  }
}

TEST_F(TdmVXEnvFileTest, ListFileKeepsTheFirstOfTwoEqualPrefixes) {
  const std::string one = directory_.write("one.env", kCompleteEnv);
  const std::string two = directory_.write(
      "two.env", "VXNSKVARPATH=/var/two\nVXNSKOPTPATH=/o\n_RLD_LIB_PATH=/l\nPATH=/p\n");
  // Five lines of which two make entries: the comment, the repeated ABC and the prefix with a
  // hyphen are passed over. The last line has no line end and must still be read.
  const std::string listFile = directory_.write(
      "tdm_vx.cfg", "# prefixes\nABC " + one + "\nABC " + two + "\nBAD-ONE " + two + "\nXYZ " + two);
  TdmVXEnvList list;
  ASSERT_EQ(list.parseFile(listFile.c_str()), 1);
  ASSERT_EQ(list.entries(), 2u);
  EXPECT_STREQ(list.at(0)->Prefix(), "ABC");
  // The path from the first file shows that the second ABC line did not replace the entry.
  EXPECT_STREQ(list.at(0)->VarPath().Value(), "/var/vx/one");
  EXPECT_STREQ(list.at(1)->Prefix(), "XYZ");
  EXPECT_EQ(list.parseFile((directory_.path() + "/none").c_str()), 0);
  // A list file that cannot be opened still empties the list of its former entries.
  EXPECT_EQ(list.entries(), 0u);
}

// A list or environment file that is no regular file is one that cannot be
// read, at once: a FIFO without a writer does not hold the reader.
TEST_F(TdmVXEnvFileTest, OnlyRegularFilesAreRead) {
  const std::string fifo = directory_.path() + "/fifo";
  ASSERT_TRUE(agf::testing::makeFifo(fifo));
  for (const std::string& path : {fifo, directory_.path()}) {
    SCOPED_TRACE(path);
    TdmVXEnvList list;
    // Starts at a value parseFile does not return, so a call that never finished is not taken for
    // a refusal.
    int listed = -1;
    EXPECT_TRUE(agf::testing::endsWithin(fifo, [&] { listed = list.parseFile(path.c_str()); }));
    EXPECT_EQ(listed, 0);
    TdmVXEnv env("ONE", 3);
    int read = -1;
    EXPECT_TRUE(agf::testing::endsWithin(fifo, [&] { read = env.parseFile(path.c_str()); }));
    EXPECT_EQ(read, 0);
  }
}

TEST_F(TdmVXEnvFileTest, LookupsByPrefixAndQueueManagerName) {
  const std::string one = directory_.write("one.env", kCompleteEnv);
  TdmVXEnvList list;
  ASSERT_EQ(list.parseFile(directory_.write("tdm_vx.cfg", "ABC " + one + "\n").c_str()), 1);
  struct {
    const char* name;
    bool found;
  } names[] = {{"ABC.QM1", true}, {"ABCD.QM1", false}, {"AB.QM1", false}, {"ABC", false}, {"abc.QM1", false}};
  // The prefix must match in full and in the same case, with a dot right behind it: "ABC" alone
  // has no dot, and "AB.QM1" ends too early.
  for (const auto& n : names) EXPECT_EQ(list.findVxEnvbyQmgrName(n.name) != nullptr, n.found) << n.name;
  EXPECT_NE(list.findVxEnv("ABC"), nullptr);
  EXPECT_EQ(list.findVxEnv("ABCD"), nullptr);
  EXPECT_EQ(list.findVxEnv("AB"), nullptr);

  std::string prefix, name;
  EXPECT_EQ(TdmVXEnvList::parseQmgrName("ABC.QM1.X", prefix, name), 1);
  EXPECT_EQ(prefix, "ABC");
  // Only the first dot divides the name; later ones stay in the second part.
  EXPECT_EQ(name, "QM1.X");
  EXPECT_EQ(TdmVXEnvList::parseQmgrName("QM1", prefix, name), 0);
}

TEST_F(TdmVXEnvFileTest, ProcessWideListIsReadOnceFromTheHome) {
  EXPECT_EQ(TdmVXEnvList::GetVXEnv(), nullptr);  // no PELLAMHOME
  setenv("PELLAMHOME", directory_.path().c_str(), 1);
  EXPECT_EQ(TdmVXEnvList::GetVXEnv(), nullptr);  // no list file yet
  // Neither failed call may leave a list behind, or the successful read further down would not
  // take place.
  EXPECT_EQ(TdmVXEnvList::pgTdmVXEnvList, nullptr);
  ASSERT_EQ(mkdir((directory_.path() + "/config").c_str(), 0700), 0);
  const std::string one = directory_.write("one.env", kCompleteEnv);
  directory_.write("config/tdm_vx.cfg", "ABC " + one + "\n");
  // Detail tracing has to be on before the list is read, since the line with the file's path is
  // written only then.
  ASSERT_EQ(RAS1_Configure("*:0x80,ZGTCVXEN:detail"), 0);
  agf::TraceCapture capture;
  TdmVXEnvList* list = TdmVXEnvList::GetVXEnv();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(TdmVXEnvList::pgTdmVXEnvList, list);
  // The second call must return the same object, which shows that the list was not built again.
  EXPECT_EQ(TdmVXEnvList::GetVXEnv(), list);
  EXPECT_TRUE(capture.contains("Current Tandem FVX config file is [" + directory_.path() + "/config/tdm_vx.cfg]"));
  list->dumpInfo();
  EXPECT_TRUE(capture.contains("Prefix is [ABC]"));
  EXPECT_TRUE(capture.contains("Symbol is: [PATH]"));
  // The traced value is the one without the "$PATH:" reference, as the entry keeps it after
  // parsing.
  EXPECT_TRUE(capture.contains("EnvValue is: [/opt/x]"));
  EXPECT_TRUE(capture.contains("PariedEnv is: [PATH=/opt/x]"));
  // Turns the detail tracing off again, as the trace settings belong to the whole process and not
  // to this test.
  RAS1_Configure("*:0x80");
  TdmVXEnvList::FreeVXEnv();
  EXPECT_EQ(TdmVXEnvList::pgTdmVXEnvList, nullptr);
}

}  // namespace
}  // namespace zgt
