// End to end: the test agent runs with AGF_HISTORY naming ZTSQUEUE; agfctl
// history makes the framework take history samples, and the agent's history
// reader reads the file back as the rows the table gave.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "agf/client.h"
#include "agf/test_tables.h"
#include "agf_test_process.h"
#include "zvx/streams/history_files.h"

namespace {

using agftest::Outcome;

// Binary mode keeps the bytes as written, so the CR LF that ends the header line can be compared.
// A file that cannot be opened gives an empty string, which then fails the caller's comparison.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Each test gets a fresh directory and an agent of its own. The order in SetUp matters: both
// variables must be set before the agent starts, because it takes its environment at that moment.
class HistoryEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    // An array, not a pointer to a literal, because mkdtemp overwrites the X's in place.
    char pattern[] = "/tmp/zvx-history-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    dir_ = root_ + "/history";
    // The agent inherits these; the test reads the files through the same variable.
    setenv("AGF_HISTORY", "ZTSQUEUE:3600", 1);
    setenv("QNAGF_HIST_DIR", dir_.c_str(), 1);
    std::string why;
    ASSERT_TRUE(agent_.start(AGF_TEST_AGENT, why)) << why;
  }
  void TearDown() override {
    unsetenv("AGF_HISTORY");
    unsetenv("QNAGF_HIST_DIR");
    std::filesystem::remove_all(root_);
  }
  Outcome agfctl(std::vector<std::string> args) { return agent_.agfctl(AGFCTL, std::move(args)); }

  std::string root_, dir_;
  agftest::AgentUnderTest agent_;
};

TEST_F(HistoryEndToEnd, TwoHistorySamplesReadBackAsTheTablesRows) {
  // With an interval of 3600 seconds no sample falls due by itself during the test, so the rows
  // counted below come from the two agfctl requests.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/ZTSQUEUE")) << "no sample before the interval ends";
  Outcome first = agfctl({"history", "ZTSQUEUE"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "5 rows written to the history of ZTSQUEUE\n");
  Outcome second = agfctl({"--json", "history", "ZTSQUEUE"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "{\"table\":\"ZTSQUEUE\",\"rows\":5}\n");

  // Each column reads as type, offset, length, and each starts where the one before ends: the two
  // leading columns take 4 + 16 = 20 bytes, the table's own run from 20 to 84, and the two
  // trailing ones end at 92.
  EXPECT_EQ(readFile(dir_ + "/ZTSQUEUE.hdr"),
            "TMZDIFF(int,0,4)\tWRITETIME(char,4,16)\tZTSQUEUE.qname(char,20,16)\tZTSQUEUE.depth(long,36,4)\t"
            "ZTSQUEUE.status(char,40,8)\tZTSQUEUE.cmwuid(char,48,16)\tZTSQUEUE.requser(char,64,16)\t"
            "ZTSQUEUE.maxdepth(long,80,4)\tSAMPLES(int,84,4)\tINTERVAL(int,88,4)\r\n");

  // The rows the table gives this user, who is also the user the agent runs as.
  agf::Client client(agent_.socket());
  agf::wire::Query query;
  query.table = "ZTSQUEUE";
  agf::wire::TableLayout layout;
  std::vector<std::string> sampled;
  std::string error;
  ASSERT_TRUE(client.sample(query, layout, sampled, error)) << error;
  ASSERT_EQ(sampled.size(), 5u);

  zvx::HistoryFiles reader("ZTSQUEUE", zvx::HistoryReading{sizeof(ztsqueue_data_t)});
  EXPECT_EQ(reader.TablePartOffset(), 20);
  EXPECT_EQ(reader.RecordLength(), 92);
  std::vector<std::string> stored;
  // One buffer serves every read, so each row is copied out as raw bytes before the next call
  // overwrites it.
  ztsqueue_data_t row;
  while (reader.GetNextRow(&row) == 0) stored.emplace_back(reinterpret_cast<const char*>(&row), sizeof row);
  ASSERT_EQ(stored.size(), 10u);
  // Two samples of five rows follow each other in the file, so stored row 7 is compared with
  // sampled row 2. This needs the table to give the same rows in the same order each time.
  for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i], sampled[i % 5]) << "row " << i;
}

TEST_F(HistoryEndToEnd, ATableWithoutHistoryCollectionIsRefused) {
  Outcome refused = agfctl({"history", "ZTSEVENT"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("table ZTSEVENT has no history collection"), std::string::npos) << refused.err;
  Outcome unknown = agfctl({"history", "NOSUCH"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/ZTSEVENT"));
}

// No agent runs here: the socket path does not exist, so the help has to come without a
// connection.
TEST(HistoryHelp, AgfctlAndZhprloffExplainThemselves) {
  Outcome agfctlHelp = agftest::Process({AGFCTL, "--help"}, "/nonexistent").finish();
  EXPECT_EQ(agfctlHelp.status, 0);
  for (const char* text : {"history TABLE", "AGF_HISTORY", "QNAGF_HIST_DIR", "TABLE:SECONDS", "UADVISOR_"}) {
    EXPECT_NE(agfctlHelp.out.find(text), std::string::npos) << text << "\n" << agfctlHelp.out;
  }
  Outcome help = agftest::Process({ZHPRLOFF, "--help"}, "/nonexistent").finish();
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"usage: zhprloff", "-o ARCHIVE", "roll-off", "SET EVENTLOG", "Exit status"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
  }
  // Without arguments the hint goes to standard error with status 1, while requested help goes to
  // standard output with status 0.
  Outcome bare = agftest::Process({ZHPRLOFF}, "/nonexistent").finish();
  EXPECT_EQ(bare.status, 1);
  EXPECT_NE(bare.err.find("zhprloff --help"), std::string::npos) << bare.err;
}

}  // namespace
