// End to end: take-action commands sent with agfctl to zvxlocal monitoring a
// stand-in queue manager, their QMACTLOG rows, and QMCOMMAND. The portal user
// is the test's own user, which owns the queue manager.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agf_rows.h"
#include "agf_test_process.h"
#include "vx/testing/vx_test_fixture.h"

namespace {

using namespace std::chrono_literals;
using agftest::parseRow;
using agftest::parseRows;
using agftest::Row;

constexpr char kQMgr[] = "QMACT";
constexpr double kAgentScale = 0.1;

std::string ownUser() {
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : "";
}

class TakeActionEndToEnd : public testing::Test {
 protected:
  void start(const std::string& managerOptions) {
    installation_.createAndStart(kQMgr);
    ASSERT_EQ(installation_.run("strvxcsv", {kQMgr}).exitCode, 0);
    const std::string dir = installation_.root() + "/agent";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    socket_ = dir + "/agf.sock";
    const std::string commandFile = dir + "/agent.cfg";
    std::ofstream(commandFile) << "SET MANAGER NAME(" << kQMgr << ")" << managerOptions
                               << "\nPERFORM STARTMON SAMPINT(300)\n";
    const std::string fixtureScale = std::getenv("AGF_TIME_SCALE");
    setenv("AGF_TIME_SCALE", std::to_string(kAgentScale).c_str(), 1);
    agent_ = std::make_unique<agftest::Process>(std::vector<std::string>{ZVXLOCAL, commandFile}, socket_);
    setenv("AGF_TIME_SCALE", fixtureScale.c_str(), 1);
    ASSERT_TRUE(waitFor([&] {
      const agftest::Outcome managers = agftest::Process({AGFCTL, "--json", "sample", "QMANAGER"}, socket_).finish(3000);
      return !parseRows(managers.out).empty();
    })) << "no first sample; agent: "
        << agent_->finish(10).out;
  }

  template <class Condition>
  bool waitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!agent_->running()) return false;
      if (condition()) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  // One take-action command through agfctl: its JSON answer.
  Row action(const std::string& command) {
    const agftest::Outcome outcome = agftest::Process({AGFCTL, "--json", "action", command}, socket_).finish(3000);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return parseRow(outcome.out.substr(0, outcome.out.find('\n')));
  }

  // Sends the command until a QMACTLOG watch opened before it has received
  // its row (the watch's request is open only some time after it started):
  // the one row, and every answer the command got.
  Row actionWithLogRow(const std::string& command, std::vector<Row>& answers) {
    agftest::Process watch({AGFCTL, "--json", "watch", "QMACTLOG", "--count", "1"}, socket_);
    for (int attempt = 0; attempt < 60 && watch.running(); ++attempt) {
      answers.push_back(action(command));
      for (int i = 0; i < 20 && watch.running(); ++i) std::this_thread::sleep_for(100ms);
    }
    const agftest::Outcome watched = watch.finish(3000);
    const std::vector<Row> rows = parseRows(watched.out);
    EXPECT_EQ(rows.size(), 1u) << watched.out << watched.err;
    return rows.empty() ? Row{} : rows[0];
  }

  int32_t commandResult(const std::string& command) {
    const std::vector<Row> rows = agftest::sampleRows(AGFCTL, socket_, "QMCOMMAND", {"--where", "COMMAND=" + command});
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? -1 : std::atoi(rows[0].at("result").c_str());
  }

  vx::test::Installation installation_;
  std::string socket_;
  std::unique_ptr<agftest::Process> agent_;
};

TEST_F(TakeActionEndToEnd, ACommandRunsIsAnsweredLoggedAndPushedAsOneRow) {
  start("");
  std::vector<Row> answers;
  const Row row = actionWithLogRow("VX: ZGT:DEFINE QLOCAL(ACT.Q) REPLACE", answers);
  for (const Row& answer : answers) {
    EXPECT_EQ(answer.at("result"), "0");
    EXPECT_EQ(answer.at("message"), "TYPE=ATR;ATTR=QMCOMMAND.RESULT;ENUM=0;~");
  }
  EXPECT_EQ(row.at("acttype"), "1");
  EXPECT_EQ(row.at("actcmd"), "DEFINE QLOCAL(ACT.Q) REPLACE");
  EXPECT_EQ(row.at("userid"), ownUser().substr(0, 10));
  EXPECT_EQ(row.at("vxrsncode"), "0");
  EXPECT_EQ(row.at("log_dttm").size(), 16u);
  EXPECT_EQ(row.at("log_dttm").substr(13), "000");
  EXPECT_EQ(row.at("qmname"), kQMgr);
  const vx::test::RunResult shown = installation_.run("runvxsc", {kQMgr}, "DISPLAY QLOCAL(ACT.Q)\n");
  EXPECT_NE(shown.output.find("ACT.Q"), std::string::npos) << shown.output;

  const agftest::Outcome ended = agent_->finish(10);
  const std::string log = ended.out + ended.err;
  for (const char* expected :
       {"ZVXMI188I VX command invoked for QMgr=QMACT", "ZVXMI189I Command text: DEFINE QLOCAL(ACT.Q) REPLACE",
        "ZVXMI190I", "ZVXMI192I VX command completion status: CCCRC=0, CompCode=0, Reason=0"}) {
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
  }
}

TEST_F(TakeActionEndToEnd, AMappedUserWithoutRightsGets2035UntilGranted) {
  start(" ACTIONAUTHUSERS(*) ACTIONACCOUNT(USER=nobody)");
  // The command is put under the user's id, so the user may put to the
  // command queue; the command server then runs it with the user's rights.
  const vx::test::RunResult mayPut = installation_.run(
      "setvxaut", {"-m", kQMgr, "-t", "queue", "-n", "SYSTEM.ADMIN.COMMAND.QUEUE", "-p", "nobody", "+put"});
  ASSERT_EQ(mayPut.exitCode, 0) << mayPut.output;
  EXPECT_EQ(action("VX:DEFINE QLOCAL(NOBODY.Q)").at("result"), "2035") << "refused by the command server";
  const vx::test::RunResult granted = installation_.run("setvxaut", {"-m", kQMgr, "-t", "qmgr", "-p", "nobody", "+chg"});
  ASSERT_EQ(granted.exitCode, 0) << granted.output;
  EXPECT_EQ(action("VX:DEFINE QLOCAL(NOBODY.Q)").at("result"), "0");
  const agftest::Outcome ended = agent_->finish(10);
  const std::string log = ended.out + ended.err;
  EXPECT_NE(log.find("CCCRC=0, CompCode=2, Reason=2035"), std::string::npos) << "the reply's reason\n" << log;
}

TEST_F(TakeActionEndToEnd, QmcommandResults) {
  start("");
  EXPECT_EQ(commandResult("DEFINE QLOCAL(CMD.Q) REPLACE"), 0);
  ASSERT_EQ(installation_.run("vxtestsw", {"-m", kQMgr, "csvnoanswer", "on"}).exitCode, 0);
  EXPECT_EQ(commandResult("DISPLAY QMGR"), 9009) << "no reply within 60 seconds";
  ASSERT_EQ(installation_.run("vxtestsw", {"-m", kQMgr, "csvnoanswer", "off"}).exitCode, 0);
  ASSERT_EQ(installation_.run("endvxcsv", {kQMgr}).exitCode, 0);
  EXPECT_TRUE(waitFor([&] { return commandResult("DISPLAY QMGR") == 2059; })) << "the command server stopped";
}

TEST_F(TakeActionEndToEnd, CommandsDisabledRefuseEveryCommand) {
  start(" COMMAND(NO) ACTIONAUTHUSERS(*) ACTIONACCOUNT(VXAGENT)");
  EXPECT_EQ(action("VX:DISPLAY QMGR").at("result"), "9010");
  EXPECT_EQ(commandResult("DISPLAY QMGR"), 9010) << "also under the agent's identity";
}

}  // namespace
