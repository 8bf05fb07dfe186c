// End to end: take-action commands sent with agfctl to zvxlocal monitoring a
// stand-in queue manager, their QMACTLOG rows, and QMCOMMAND. The portal user
// is the test's own user, which owns the queue manager.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agf/client.h"
#include "agf/row_format.h"
#include "agf_rows.h"
#include "agf_test_process.h"
#include "zvxlocal_agent_fixture.h"
#include "vx/testing/vx_test_fixture.h"

namespace {

using namespace std::chrono_literals;
using agftest::parseRow;
using agftest::parseRows;
using agftest::Row;

// Written out literally in the expected log lines below ("QMgr=QMACT"), so a new name has to be
// changed there too. The forward test also relies on "QM" being a proper prefix of it.
constexpr char kQMgr[] = "QMACT";
// The queue of L's must have the same 48 characters as kFullName, because the tests put to it and
// list it through that constant.
constexpr char kObjects[] =
    "DEFINE QLOCAL(MSG.DLQ)\n"
    "ALTER QMGR DEADQ(MSG.DLQ)\n"
    "DEFINE QLOCAL(MSG.A)\n"
    "DEFINE QLOCAL(MSG.TARGET)\n"
    "DEFINE QLOCAL(MSG.FWD)\n"
    "DEFINE QLOCAL(LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL)\n";
// A queue whose name fills the column, and a name one longer.
const std::string kFullName(48, 'L');
// 49 characters. It is built from kFullName, which must stay defined above it: within one source
// file such constants are initialised in order of definition.
const std::string kLongerName = kFullName + "X";

// The commands that open and end an ActionLogWatch: user-issued commands,
// each logged as a QMACTLOG row.
constexpr char kOpenMarker[] = "VX:DISPLAY QMGR QMNAME";
// Both markers must equal "VX:" plus the command as the log shows it, which is the form run()
// rebuilds. They must also differ from every command under test, or that command's row would be
// counted as a marker and not kept.
constexpr char kStopMarker[] = "VX:DISPLAY QMGR DESCR";

// A QMACTLOG request kept open by the test on the framework socket: every row
// it receives, as agfctl --json shows it. It ends when the row of the stop
// marker arrives or the connection ends.
class ActionLogWatch {
 public:
  // The thread starts while the object is being constructed and uses the other members at once,
  // which works because thread_ is declared last.
  explicit ActionLogWatch(const std::string& socket) : socket_(socket), thread_([this] { run(); }) {}
  // Blocks until run() returns, so a test sends the stop marker through closeLog() before the
  // watch goes out of scope.
  ~ActionLogWatch() { thread_.join(); }
  // The running thread holds this object's address, so the object has to stay where it was built.
  ActionLogWatch(const ActionLogWatch&) = delete;
  ActionLogWatch& operator=(const ActionLogWatch&) = delete;

  // Needs no lock because the flag is atomic.
  bool ended() const { return ended_; }
  // The rows so far, without the markers'.
  std::vector<Row> rows() {
    // The result is a copy made under the lock, so a caller can walk it while the thread goes on
    // appending.
    std::lock_guard<std::mutex> hold(mutex_);
    return rows_;
  }
  // May exceed 1, since openLog() repeats its marker until one is seen. Callers therefore test
  // only for more than zero.
  size_t markers() {
    std::lock_guard<std::mutex> hold(mutex_);
    return markers_;
  }

 private:
  // Runs on the watch's own thread from construction until the request ends. The first callback
  // stores the table's layout, and the row callback needs it to decode the bytes.
  void run() {
    agf::Client client(socket_);
    agf::wire::Query query;
    query.table = "QMACTLOG";
    agf::wire::TableLayout layout;
    std::string error;
    client.watch(
        query, [&](const agf::wire::TableLayout& described) { layout = described; },
        [&](const char* bytes) {
          const Row row = parseRow(agf::jsonRow(layout, bytes));
          // The log shows a command without its prefix, so it is put back for the comparison:
          // "DISPLAY QMGR DESCR" becomes kStopMarker. Message actions have an empty actcmd, which
          // gives a bare "VX:", matches neither marker and is kept.
          const std::string command = row.count("actcmd") != 0 ? "VX:" + row.at("actcmd") : "";
          // Taken only after the row is parsed, so readers wait for no more than the append.
          std::lock_guard<std::mutex> hold(mutex_);
          if (command == kOpenMarker || command == kStopMarker) {
            ++markers_;
          } else {
            rows_.push_back(row);
          }
          return command != kStopMarker;
        },
        [](uint32_t) { return true; }, [](const agf::wire::ReflexResult&) { return true; }, error);
    // Set however the watch ended, a failed connection included. openLog() recognises that case by
    // ended() being true with no marker counted.
    ended_ = true;
  }

  const std::string socket_;
  // Guards rows_ and markers_, which the watch thread writes and the test thread reads.
  std::mutex mutex_;
  std::vector<Row> rows_;
  size_t markers_ = 0;
  std::atomic<bool> ended_{false};
  // Keep this the last member: run() locks mutex_ and fills rows_ as soon as the thread exists.
  std::thread thread_;
};

// The lines of an agfctl --json watch that are outcomes of its action.
std::vector<Row> actionOutcomes(const std::string& out) {
  std::vector<Row> outcomes;
  for (const Row& line : parseRows(out)) {
    // The output mixes sampled rows with action outcomes, and only the outcomes have an action_row
    // key. Their order is kept.
    if (line.count("action_row") != 0) outcomes.push_back(line);
  }
  return outcomes;
}

// The effective user's name, or an empty string when the id has no password entry. getpwuid
// returns static storage, so the name is copied into the string straight away.
std::string ownUser() {
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : "";
}

// Each test calls start() first. It then drives the agent through agfctl processes on socket_ and
// checks the effect with the queue manager's own commands or the agent's log. The log is read only
// after the agent has been ended.
class TakeActionEndToEnd : public agftest::LocalAgentTest {
 protected:
  void start(const std::string& managerOptions) {
    startLocalAgent(kQMgr, kObjects, managerOptions, "", {"QMANAGER"});
  }

  // One take-action command through agfctl: its JSON answer.
  Row action(const std::string& command) {
    // Only the first output line is parsed. Without a line break find() gives npos and the whole
    // output is taken.
    const agftest::Outcome outcome = agftest::Process({AGFCTL, "--json", "action", command}, socket_).finish(3000);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return parseRow(outcome.out.substr(0, outcome.out.find('\n')));
  }

  // Sends the command until a QMACTLOG watch opened before it has received
  // its row (the watch's request is open only some time after it started):
  // the one row, and every answer the command got.
  Row actionWithLogRow(const std::string& command, std::vector<Row>& answers) {
    // At most 60 attempts, each followed by up to 20 waits of 100 ms, so about two minutes of
    // waiting in all. The command may run several times and must therefore bear repetition, as a
    // DEFINE with REPLACE does. With --count 1 the watch still ends after its first row.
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

  // Opens a watch of the action log: sends the open marker until the watch
  // has received one (a row pushed before its request is open is lost).
  void openLog(ActionLogWatch& log) {
    // Markers sent before the watch was ready may still be answered, but run() counts them apart,
    // so they never show up in rows(). The loop also gives up once the watch has ended.
    for (int attempt = 0; attempt < 60 && log.markers() == 0 && !log.ended(); ++attempt) {
      action(kOpenMarker);
      for (int i = 0; i < 20 && log.markers() == 0; ++i) std::this_thread::sleep_for(100ms);
    }
    ASSERT_GT(log.markers(), 0u) << "the action-log watch did not open";
  }
  // Ends the watch: its rows arrived before the stop marker's.
  void closeLog(ActionLogWatch& log) {
    // Repeating the marker does no harm, as the watch ends at the first one it receives. The loop
    // also stops when the agent is gone, since no row could then arrive.
    for (int attempt = 0; attempt < 60 && !log.ended() && agent_->running(); ++attempt) {
      action(kStopMarker);
      for (int i = 0; i < 20 && !log.ended(); ++i) std::this_thread::sleep_for(100ms);
    }
  }
  // Waits until the watch holds at least count rows.
  bool logRows(ActionLogWatch& log, size_t count) {
    // More rows than asked for satisfy this too, so tests check the exact number again after
    // closeLog().
    return waitFor([&] { return log.rows().size() >= count; });
  }

  // Sampling QMCOMMAND is what runs the command, so each call runs it once more, also when
  // waitFor() polls with it. Returns -1 when no row came back.
  int32_t commandResult(const std::string& command) {
    const std::vector<Row> rows = agftest::sampleRows(AGFCTL, socket_, "QMCOMMAND", {"--where", "COMMAND=" + command});
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? -1 : std::atoi(rows[0].at("result").c_str());
  }

  // Each line of the text becomes one message: "one\ntwo\n" puts two. The options have to come
  // before the queue and queue manager names.
  void put(const std::vector<std::string>& options, const std::string& queue, const std::string& lines) {
    std::vector<std::string> args = options;
    args.push_back(queue);
    args.push_back(kQMgr);
    const vx::test::RunResult r = installation_.run("vxsput", args, lines);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  // An empty queue yields one row with status 2033, not an empty list, so a size of 1 means a
  // message only together with status 0.
  std::vector<Row> messages(const std::string& queue) {
    return agftest::sampleRows(AGFCTL, socket_, "QMMSG_SUM", {"--where", "QNAME=" + queue});
  }
  // The terms naming a message as its QMMSG_SUM row shows it.
  static std::vector<std::string> keysOf(const Row& message) {
    // The values go back exactly as they were listed. at() throws when a column is absent, so the
    // row has to come from messages().
    return {"--where", "QNAME=" + message.at("qname"),    "--where", "MSGID=" + message.at("msgid"),
            "--where", "CORRELID=" + message.at("correlid"), "--where", "VXMD_CRC=" + message.at("vxmd_crc")};
  }
  // Sampling QMMSG_DEL or QMMSG_RET performs the action, and the returned row carries its status.
  // No row comes back when a required key is missing. The terms are taken by value, so appending
  // leaves the caller's list alone.
  std::vector<Row> act(const std::string& table, std::vector<std::string> terms,
                       const std::vector<std::string>& more = {}) {
    terms.insert(terms.end(), more.begin(), more.end());
    return agftest::sampleRows(AGFCTL, socket_, table, terms);
  }

};

TEST_F(TakeActionEndToEnd, ACommandRunsIsAnsweredLoggedAndPushedAsOneRow) {
  start("");
  std::vector<Row> answers;
  // The "VX: ZGT:" prefix is absent from the logged command text checked below. REPLACE lets the
  // repeated attempts succeed, which matters because every answer must be 0.
  const Row row = actionWithLogRow("VX: ZGT:DEFINE QLOCAL(ACT.Q) REPLACE", answers);
  for (const Row& answer : answers) {
    EXPECT_EQ(answer.at("result"), "0");
    EXPECT_EQ(answer.at("message"), "TYPE=ATR;ATTR=QMCOMMAND.RESULT;ENUM=0;~");
  }
  EXPECT_EQ(row.at("acttype"), "1");
  EXPECT_EQ(row.at("actcmd"), "DEFINE QLOCAL(ACT.Q) REPLACE");
  // The column holds 10 characters, so a 12-character user name is logged by its first 10.
  EXPECT_EQ(row.at("userid"), ownUser().substr(0, 10));
  EXPECT_EQ(row.at("vxrsncode"), "0");
  EXPECT_EQ(row.at("log_dttm").size(), 16u);
  // Of the 16 characters, positions 13 to 15 are the last three and are expected to be zeros.
  EXPECT_EQ(row.at("log_dttm").substr(13), "000");
  EXPECT_EQ(row.at("qmname"), kQMgr);
  const vx::test::RunResult shown = installation_.run("runvxsc", {kQMgr}, "DISPLAY QLOCAL(ACT.Q)\n");
  EXPECT_NE(shown.output.find("ACT.Q"), std::string::npos) << shown.output;

  // The agent is ended before its output is searched, so both streams are complete. Nothing after
  // this can ask it anything.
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
  // The identical command is sent again afterwards, so the change from 2035 to 0 can only come
  // from this grant.
  const vx::test::RunResult granted = installation_.run("setvxaut", {"-m", kQMgr, "-t", "qmgr", "-p", "nobody", "+chg"});
  ASSERT_EQ(granted.exitCode, 0) << granted.output;
  EXPECT_EQ(action("VX:DEFINE QLOCAL(NOBODY.Q)").at("result"), "0");
  const agftest::Outcome ended = agent_->finish(10);
  const std::string log = ended.out + ended.err;
  // CCCRC=0 with CompCode=2 means that the command reached the server and the refusal came in its
  // reply. A stopped server shows CCCRC=9 instead.
  EXPECT_NE(log.find("CCCRC=0, CompCode=2, Reason=2035"), std::string::npos) << "the reply's reason\n" << log;
}

TEST_F(TakeActionEndToEnd, QmcommandResults) {
  start("");
  EXPECT_EQ(commandResult("DEFINE QLOCAL(CMD.Q) REPLACE"), 0);
  // Longer than the command column: refused, as a take-action command of more than 1023 bytes is, never run
  // cut (its first 256 characters would define the queue without PUT(DISABLED)).
  const std::string longCommand = "DEFINE QLOCAL(CUT.Q) DESCR('cut')" + std::string(228, ' ') + "PUT(DISABLED)";
  // 33 characters of definition, 228 blanks and 13 for PUT(DISABLED). That last part starts at
  // offset 261, so a cut at 256 would drop it and still leave a valid command.
  ASSERT_EQ(longCommand.size(), 274u);
  EXPECT_EQ(commandResult(longCommand), 9100);
  const vx::test::RunResult cut = installation_.run("runvxsc", {kQMgr}, "DISPLAY QLOCAL(CUT.Q)\n");
  // Looks for "QUEUE(CUT.Q)" because the bare name would also match any text that repeats the
  // DISPLAY command.
  EXPECT_EQ(cut.output.find("QUEUE(CUT.Q)"), std::string::npos) << cut.output;
  // Here the server runs but does not answer, which must give 9009. The switch goes off again
  // before the server is stopped, so that the later 2059 comes from the stop alone.
  ASSERT_EQ(installation_.run("vxtestsw", {"-m", kQMgr, "csvnoanswer", "on"}).exitCode, 0);
  EXPECT_EQ(commandResult("DISPLAY QMGR"), 9009) << "no reply within 60 seconds";
  ASSERT_EQ(installation_.run("vxtestsw", {"-m", kQMgr, "csvnoanswer", "off"}).exitCode, 0);
  ASSERT_EQ(installation_.run("endvxcsv", {kQMgr}).exitCode, 0);
  // Polled because the stop may take a moment to show. Each poll issues another DISPLAY, which
  // changes nothing.
  EXPECT_TRUE(waitFor([&] { return commandResult("DISPLAY QMGR") == 2059; })) << "the command server stopped";
}

// COMMAND(NO) refuses (9010) the commands that would run under a user id;
// those under the agent's own identity (ACTIONACCOUNT(VXAGENT)) still run: a
// portal user's, QMCOMMAND's and a situation's.
struct DisabledCase {
  // Goes between the parentheses of ACTIONACCOUNT, so it is either a keyword or a USER= term.
  const char* account;
  const char* expected;  // the result of each command
  bool defined;          // whether the commands' queues exist afterwards
};

// WithParamInterface adds only the parameter, since the fixture already derives from the test base
// class.
class CommandsDisabled : public TakeActionEndToEnd, public ::testing::WithParamInterface<DisabledCase> {};

TEST_P(CommandsDisabled, RefuseOnlyCommandsUnderAUserId) {
  const DisabledCase& c = GetParam();
  start(std::string(" COMMAND(NO) ACTIONAUTHUSERS(*) ACTIONACCOUNT(") + c.account + ")");
  // The three ways of issuing a command each define a queue of their own, so the final check shows
  // which of them really ran.
  EXPECT_EQ(action("VX:DEFINE QLOCAL(OFF.USER.Q)").at("result"), c.expected) << c.account;
  EXPECT_EQ(commandResult("DEFINE QLOCAL(OFF.TABLE.Q)"), std::atoi(c.expected)) << c.account;
  // With 6,000 seconds between samples only the first one counts, and the one queue manager gives
  // one row and so one action.
  agftest::Process situation({AGFCTL, "--json", "watch", "QMANAGER", "--situation", "MANAGER_SEEN", "--interval",
                              "6000", "--action", "VX:DEFINE QLOCAL(OFF.REFLEX.Q)", "--count", "1"},
                             socket_);
  const agftest::Outcome fired = situation.finish(12000);
  ASSERT_EQ(fired.status, 0) << fired.err;
  const std::vector<Row> outcomes = actionOutcomes(fired.out);
  ASSERT_EQ(outcomes.size(), 1u) << fired.out;
  EXPECT_EQ(outcomes[0].at("result"), c.expected) << c.account;
  // A reflex command is answered when handed over: wait for it to have run.
  for (const char* queue : {"OFF.USER.Q", "OFF.TABLE.Q", "OFF.REFLEX.Q"}) {
    const auto shown = [&] {
      const vx::test::RunResult r = installation_.run("runvxsc", {kQMgr}, std::string("DISPLAY QLOCAL(") + queue + ")\n");
      return r.output.find(std::string("QUEUE(") + queue + ")") != std::string::npos;
    };
    // An accepted reflex command may still be running, so its queue is polled for. A refusal was
    // already given in each answer as 9010, so one look is enough.
    if (c.defined) {
      EXPECT_TRUE(waitFor(shown)) << queue << " under " << c.account;
    } else {
      EXPECT_FALSE(shown()) << queue << " under " << c.account;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Accounts, CommandsDisabled,
                         ::testing::Values(DisabledCase{"VXAGENT", "0", true},
                                           DisabledCase{"USER=vx", "9010", false}),
                         [](const ::testing::TestParamInfo<DisabledCase>& info) {
                           // Test names may hold only letters, digits and underscores, which rules
                           // out an account such as "USER=vx". The flag tells just these two cases
                           // apart, so a further case needs a name of its own.
                           return info.param.defined ? std::string("AgentIdentity") : std::string("UserId");
                         });

TEST_F(TakeActionEndToEnd, MessagesAreDeletedPurgedRetriedAndForwarded) {
  start(" MSGACCESS(DELETE)");
  put({}, "MSG.A", "one\ntwo\n");
  std::vector<Row> listed = messages("MSG.A");
  ASSERT_EQ(listed.size(), 2u);
  // Copied because listed is filled again for the dead-letter queue, while the log check at the
  // end still needs this id.
  const std::string deletedId = listed[0].at("msgid");
  std::vector<Row> done = act("QMMSG_DEL", keysOf(listed[0]));
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].at("status"), "0");
  EXPECT_EQ(messages("MSG.A").size(), 1u) << "one message deleted";

  // The MSGID term can carry a purge word in place of a message's id. This word is not a known
  // one, so no row comes back and the remaining message stays.
  done = act("QMMSG_DEL", {"--where", "QNAME=MSG.A", "--where", "MSGID=ZVX:PURGE-MESSAGES-NOW"});
  EXPECT_TRUE(done.empty()) << "an unknown purge word is a missing key";
  EXPECT_EQ(messages("MSG.A").size(), 1u);
  done = act("QMMSG_DEL", {"--where", "QNAME=MSG.A", "--where", "MSGID=ZVX:PURGE-MESSAGES-NO-MAXCHECK"});
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].at("status"), "0");
  const std::vector<Row> purged = messages("MSG.A");
  ASSERT_EQ(purged.size(), 1u);
  EXPECT_EQ(purged[0].at("status"), "2033") << "the queue is empty";

  // A name one longer than the column names no queue: refused, not purged as the queue its first 48 name.
  put({}, kFullName, "kept\n");
  // Unlike a missing key, the overlong name does give a row, with status 9100 and an empty qname.
  done = act("QMMSG_DEL", {"--where", "QNAME=" + kLongerName, "--where", "MSGID=ZVX:PURGE-MESSAGES-NO-MAXCHECK"});
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].at("status"), "9100");
  EXPECT_EQ(done[0].at("qname"), "");
  EXPECT_EQ(messages(kFullName).size(), 1u) << "nothing purged";
  EXPECT_EQ(messages(kFullName)[0].at("status"), "0");

  // This message gets a header naming MSG.TARGET on QMACT, and the next one gets none. They are
  // listed in the order they were put: listed[0] can be retried, listed[1] can only be forwarded.
  put({"-d", std::string("MSG.TARGET,") + kQMgr + ",2053"}, "MSG.DLQ", "dead\n");
  put({}, "MSG.DLQ", "plain\n");
  listed = messages("MSG.DLQ");
  ASSERT_EQ(listed.size(), 2u);
  done = act("QMMSG_RET", keysOf(listed[0]), {"--where", "PARMA=ACTTYPE:ACT_RETRY"});
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].at("status"), "0");
  EXPECT_EQ(messages("MSG.TARGET").size(), 1u) << "retried to the header's destination";
  // The refused forward leaves the message on the queue, so the next action can use the same keys.
  done = act("QMMSG_RET", keysOf(listed[1]), {"--where", "PARMA=FWDQMGR:QM", "--where", "PARMA=FWDQNAME:MSG.FWD"});
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].at("status"), "2087") << "a name that only begins the queue manager's is another one";
  // Without FWDQMGR the forward goes to the monitored queue manager, and the log line shows an
  // empty DestQMgr.
  done = act("QMMSG_RET", keysOf(listed[1]), {"--where", "PARMA=FWDQNAME:MSG.FWD", "--where", "PARMA=ACTTYPE:ACT_FORWARD"});
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].at("status"), "0");
  EXPECT_EQ(messages("MSG.FWD").size(), 1u) << "forwarded";

  const agftest::Outcome ended = agent_->finish(10);
  const std::string log = ended.out + ended.err;
  for (const std::string& expected :
       {std::string("ZVXMI163I Message deleted. QMgr=QMACT, Q=MSG.A, Msgid=") + deletedId,
        std::string("ZVXMI163I Message deleted. QMgr=QMACT, Q=MSG.A, Msgid=ZVX:PURGE-MESSAGES-NO-MAXCHECK"),
        std::string("ZVXMI161E Component zvx_qmmsg_del_agent is missing required table index values"),
        std::string("ZVXMI164I Message retried. QMgr=QMACT, Q=MSG.DLQ, DestQMgr=QMACT, DestQ=MSG.TARGET"),
        std::string("ZVXMI164I Message retried. QMgr=QMACT, Q=MSG.DLQ, DestQMgr=, DestQ=MSG.FWD"),
        "ZVXMI160E Component zvx_qmmsg_del_agent invalid table index, value=QNAME=" + kLongerName}) {
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
  }
  // A purge under the shortened name would have logged "Q=" followed by the 48 L's. The refusal
  // logs "QNAME=" before the name, which does not contain that text.
  EXPECT_EQ(log.find("Q=" + kFullName), std::string::npos) << log;
}

// A situation's action fires once for every row its sample keeps; the agent
// answers when the command is handed over and logs it when it completes.
TEST_F(TakeActionEndToEnd, ASituationsActionFiresPerKeptRowAndIsLoggedAtCompletion) {
  start("");
  ActionLogWatch log(socket_);
  // The log has to be open before the situation starts, or rows pushed in between would be lost.
  openLog(log);
  // One sample (the next one is 6,000 seconds away) of two queues.
  agftest::Process situation({AGFCTL, "--json", "watch", "QMQUEUE", "--where", "QNAME=MSG.A", "--or", "--where",
                              "QNAME=MSG.TARGET", "--situation", "TWO_QUEUES", "--interval", "6000", "--action",
                              "VX: ZGT:DEFINE QLOCAL(REFLEX.Q) REPLACE", "--count", "2"},
                             socket_);
  const agftest::Outcome fired = situation.finish(12000);
  ASSERT_EQ(fired.status, 0) << fired.err;
  const std::vector<Row> outcomes = actionOutcomes(fired.out);
  ASSERT_EQ(outcomes.size(), 2u) << fired.out;
  // action_row numbers the kept rows from 0, so two queues give "0" and "1".
  EXPECT_EQ(agftest::columnOf(outcomes, "action_row"), (std::vector<std::string>{"0", "1"}));
  for (const Row& outcome : outcomes) {
    EXPECT_EQ(outcome.at("result"), "0") << "handed over";
    EXPECT_EQ(outcome.at("message"), "TYPE=ATR;ATTR=QMCOMMAND.RESULT;ENUM=0;~");
  }
  EXPECT_EQ(parseRows(fired.out).size(), 4u) << "the two rows and the two outcomes\n" << fired.out;

  // The outcomes only say that the commands were handed over. Without this wait the stop marker's
  // row could arrive first and end the watch before the commands' own rows.
  ASSERT_TRUE(logRows(log, 2)) << "the reflex commands' rows";
  closeLog(log);
  const std::vector<Row> rows = log.rows();
  ASSERT_EQ(rows.size(), 2u) << "one row per command, at its completion";
  for (const Row& row : rows) {
    EXPECT_EQ(row.at("acttype"), "1");
    EXPECT_EQ(row.at("actcmd"), "DEFINE QLOCAL(REFLEX.Q) REPLACE");
    EXPECT_EQ(row.at("vxrsncode"), "0");
    EXPECT_EQ(row.at("userid"), "") << "the agent's own identity: ACTIONACCOUNT names no user";
    EXPECT_EQ(row.at("qmname"), kQMgr);
  }
  const vx::test::RunResult shown = installation_.run("runvxsc", {kQMgr}, "DISPLAY QLOCAL(REFLEX.Q)\n");
  EXPECT_NE(shown.output.find("REFLEX.Q"), std::string::npos) << shown.output;
  const agftest::Outcome ended = agent_->finish(10);
  const std::string agentLog = ended.out + ended.err;
  EXPECT_NE(agentLog.find("ZVXMI189I Command text: DEFINE QLOCAL(REFLEX.Q) REPLACE"), std::string::npos) << agentLog;
}

// A reflex command while the command server is stopped completes as inactive
// (9, 2, 2059) and is logged with 2059.
TEST_F(TakeActionEndToEnd, AReflexCommandAgainstAStoppedCommandServerIsLoggedInactive) {
  start("");
  ActionLogWatch log(socket_);
  openLog(log);
  ASSERT_EQ(installation_.run("endvxcsv", {kQMgr}).exitCode, 0);
  // These polls go through QMCOMMAND and not through a take-action command, since the action log
  // must hold exactly one row at the end.
  ASSERT_TRUE(waitFor([&] { return commandResult("DISPLAY QMGR") == 2059; })) << "the command server stopped";
  agftest::Process situation({AGFCTL, "--json", "watch", "QMANAGER", "--situation", "MANAGER_SEEN", "--interval",
                              "6000", "--action", "VX: ZGT:DISPLAY QMGR ALL", "--count", "1"},
                             socket_);
  const agftest::Outcome fired = situation.finish(12000);
  ASSERT_EQ(fired.status, 0) << fired.err;
  ASSERT_EQ(actionOutcomes(fired.out).size(), 1u) << fired.out;
  ASSERT_TRUE(logRows(log, 1)) << "the reflex command's row";
  closeLog(log);
  const std::vector<Row> rows = log.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("actcmd"), "DISPLAY QMGR ALL");
  EXPECT_EQ(rows[0].at("vxrsncode"), "2059");
  const agftest::Outcome ended = agent_->finish(10);
  const std::string agentLog = ended.out + ended.err;
  // The completion messages are searched for from this position on, so those of the earlier polls
  // cannot satisfy the checks.
  const size_t text = agentLog.find("ZVXMI189I Command text: DISPLAY QMGR ALL");
  ASSERT_NE(text, std::string::npos) << agentLog;
  EXPECT_NE(agentLog.find("ZVXMI192I VX command completion status: CCCRC=9, CompCode=2, Reason=2059", text),
            std::string::npos)
      << agentLog;
  EXPECT_NE(agentLog.find("Queue manager is inactive.", text), std::string::npos) << agentLog;
  // A build with that sanitizer writes its name to stderr when it reports an error, and the log
  // includes stderr.
  EXPECT_EQ(agentLog.find("AddressSanitizer"), std::string::npos) << agentLog;
}

// Every message action is logged with its type: deletes 4 (a message of a
// group takes its group, message 98), retries 2, forwards 3, and a forward to
// another queue manager with 2087.
TEST_F(TakeActionEndToEnd, MessageActionsAreLoggedWithTheirTypes) {
  start(" MSGACCESS(DELETE)");
  ASSERT_EQ(installation_.run("runvxsc", {kQMgr}, "DEFINE QLOCAL(MSG.G)\n").exitCode, 0);
  put({}, "MSG.A", "one\n");
  // "first" and "second" share a group and "alone", put next, has none, so deleting one grouped
  // message must take three messages down to one.
  put({"-g", "C0FFEE", "-F", "8"}, "MSG.G", "first\nsecond\n");
  put({}, "MSG.G", "alone\n");
  put({"-d", std::string("MSG.TARGET,") + kQMgr + ",2053"}, "MSG.DLQ", "dead\n");
  put({}, "MSG.DLQ", "plain\n");
  ActionLogWatch log(socket_);
  openLog(log);

  const std::vector<Row> single = messages("MSG.A");
  ASSERT_EQ(single.size(), 1u);
  std::vector<Row> done = act("QMMSG_DEL", keysOf(single[0]));
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].at("status"), "0");

  // The group id is shown as 48 hexadecimal digits, that is 24 bytes: the 6 given ones padded with
  // 42 zeros.
  const std::string group = "C0FFEE" + std::string(42, '0');
  std::vector<Row> grouped = messages("MSG.G");
  ASSERT_EQ(grouped.size(), 3u);
  ASSERT_EQ(grouped[0].at("groupid"), group);
  // Kept apart because grouped is read again after the delete, when this message is gone.
  const std::string groupMember = grouped[0].at("msgid");
  done = act("QMMSG_DEL", keysOf(grouped[0]));
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].at("status"), "0");
  grouped = messages("MSG.G");
  ASSERT_EQ(grouped.size(), 1u) << "the whole group is gone";
  EXPECT_NE(grouped[0].at("groupid"), group);

  const std::vector<Row> dead = messages("MSG.DLQ");
  ASSERT_EQ(dead.size(), 2u);
  done = act("QMMSG_RET", keysOf(dead[0]), {"--where", "PARMA=ACTTYPE:ACT_RETRY"});
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].at("status"), "0");
  // A refused forward is logged as well and leaves its message in place. dead[1] therefore serves
  // two actions and appears in two log rows.
  done = act("QMMSG_RET", keysOf(dead[1]),
             {"--where", "PARMA=FWDQMGR:QMOTHER", "--where", "PARMA=FWDQNAME:MSG.FWD", "--where",
              "PARMA=ACTTYPE:ACT_FORWARD"});
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].at("status"), "2087");
  done = act("QMMSG_RET", keysOf(dead[1]), {"--where", "PARMA=FWDQNAME:MSG.FWD", "--where", "PARMA=ACTTYPE:ACT_FORWARD"});
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].at("status"), "0");

  ASSERT_TRUE(logRows(log, 5));
  closeLog(log);
  const std::vector<Row> rows = log.rows();
  ASSERT_EQ(rows.size(), 5u);
  // Rows are compared by position, so the entries stand in the order the actions were issued. A
  // retry leaves both target columns empty although it reaches MSG.TARGET, and a forward fills
  // tgtqmname only when FWDQMGR was given.
  const struct {
    const char* name;
    const char* acttype;
    const char* reason;
    std::string srcqname, tgtqmname, tgtqname, msgid;
  } expected[] = {
      {"delete", "4", "0", "MSG.A", "", "", single[0].at("msgid")},
      {"delete of a group's message", "4", "0", "MSG.G", "", "", groupMember},
      {"retry", "2", "0", "MSG.DLQ", "", "", dead[0].at("msgid")},
      {"forward to another queue manager", "3", "2087", "MSG.DLQ", "QMOTHER", "MSG.FWD", dead[1].at("msgid")},
      {"forward", "3", "0", "MSG.DLQ", "", "MSG.FWD", dead[1].at("msgid")},
  };
  // The size check above keeps the index within the five expected entries.
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& e = expected[i];
    EXPECT_EQ(rows[i].at("acttype"), e.acttype) << e.name;
    EXPECT_EQ(rows[i].at("vxrsncode"), e.reason) << e.name;
    EXPECT_EQ(rows[i].at("srcqname"), e.srcqname) << e.name;
    EXPECT_EQ(rows[i].at("tgtqmname"), e.tgtqmname) << e.name;
    EXPECT_EQ(rows[i].at("tgtqname"), e.tgtqname) << e.name;
    EXPECT_EQ(rows[i].at("msgid"), e.msgid) << e.name;
    EXPECT_EQ(rows[i].at("actcmd"), "") << e.name;
    // These actions came from a portal user and carry that name, whereas a situation's commands
    // are logged with an empty userid.
    EXPECT_EQ(rows[i].at("userid"), ownUser().substr(0, 10)) << e.name;
  }

  const agftest::Outcome ended = agent_->finish(10);
  const std::string agentLog = ended.out + ended.err;
  // The group delete is reported by group id, in a different message from the ZVXMI163I of a
  // single delete.
  EXPECT_NE(agentLog.find("ZVXMI198I Messages deleted. QMgr=QMACT, Q=MSG.G, Groupid=" + group), std::string::npos)
      << agentLog;
}

}  // namespace
