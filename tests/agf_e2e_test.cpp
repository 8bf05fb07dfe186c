// End to end: the test agent runs zhpmain on a private socket; agfctl lists,
// samples and watches its tables, runs take-action commands and shuts it down.
#include <fcntl.h>
#include <linux/capability.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agf/child_wait.h"
#include "agf/socket_path.h"
#include "agf/testing/full_pipe.h"
#include "agf/wire.h"
#include "agf_test_process.h"
#include "clock/clock.h"

namespace {

using agftest::Outcome;
using agftest::Process;

std::string listPayload() {
  agf::wire::Request request;
  request.kind = agf::wire::kList;
  return agf::wire::encodeRequest(request);
}

std::string currentUser() {
  passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : std::to_string(geteuid());
}

class AgfEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(agent_.start(AGF_TEST_AGENT, why)) << why;
    socket_ = agent_.socket();
    process_ = &agent_.process();
  }

  Outcome agfctl(std::vector<std::string> args) { return agent_.agfctl(AGFCTL, std::move(args)); }

  // The values of one column in agfctl's JSON lines.
  static std::vector<std::string> jsonValues(const std::string& out, const std::string& column) {
    std::vector<std::string> values;
    const std::regex pattern("\"" + column + "\":(\"([^\"]*)\"|(-?[0-9]+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), pattern); it != std::sregex_iterator(); ++it) {
      values.push_back((*it)[2].matched ? (*it)[2].str() : (*it)[3].str());
    }
    return values;
  }

  agftest::AgentUnderTest agent_;
  std::string socket_;
  Process* process_ = nullptr;
};

TEST_F(AgfEndToEnd, ListsTablesWithTheirColumns) {
  Outcome text = agfctl({"list"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("ZTSQUEUE (ZTS, 64 bytes per row)"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("ZTSEVENT"), std::string::npos);
  EXPECT_TRUE(std::regex_search(text.out, std::regex("qname +char +16 +0\n"))) << text.out;
  EXPECT_TRUE(std::regex_search(text.out, std::regex("maxdepth +unsigned +4 +60\n"))) << text.out;

  Outcome json = agfctl({"--json", "list", "ZTSEVENT"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out,
            "{\"table\":\"ZTSEVENT\",\"application\":\"ZTS\",\"columns\":[{\"name\":\"seq\",\"type\":\"integer\","
            "\"length\":4,\"offset\":0},{\"name\":\"text\",\"type\":\"char\",\"length\":32,\"offset\":4}]}\n");
}

TEST_F(AgfEndToEnd, SamplesWithFilterTerms) {
  const struct {
    const char* name;
    std::vector<std::string> terms;
    std::vector<std::string> queues;
  } cases[] = {
      {"no terms", {}, {"Q.A", "Q.B", "Q.C", "Q.D", "Q.E"}},
      {"text equal", {"--where", "QNAME=Q.C"}, {"Q.C"}},
      {"text not equal", {"--where", "qname!=Q.C"}, {"Q.A", "Q.B", "Q.D", "Q.E"}},
      {"integer range", {"--where", "DEPTH>=10", "--where", "DEPTH<=50"}, {"Q.B", "Q.C"}},
      {"integer strict", {"--where", "DEPTH>5", "--where", "DEPTH<75"}, {"Q.B", "Q.C"}},
      {"text range", {"--where", "QNAME>=Q.B", "--where", "QNAME<Q.D"}, {"Q.B", "Q.C"}},
      {"unsigned above 2^31", {"--where", "MAXDEPTH>3000000000"}, {"Q.D"}},
      {"or of two and groups",
       {"--where", "DEPTH<10", "--where", "STATUS=RUNNING", "--or", "STATUS=STOPPED", "--where", "DEPTH>=50"},
       {"Q.A", "Q.C"}},
      {"nothing passes", {"--where", "QNAME=Q.Z"}, {}},
  };
  for (const auto& c : cases) {
    // The case table writes the condition after --or without its own --where.
    std::vector<std::string> line;
    line = {"--json", "sample", "ZTSQUEUE"};
    for (size_t i = 0; i < c.terms.size(); ++i) {
      line.push_back(c.terms[i]);
      if (c.terms[i] == "--or") line.push_back("--where");
    }
    Outcome result = agfctl(line);
    ASSERT_EQ(result.status, 0) << c.name << ": " << result.err;
    EXPECT_EQ(jsonValues(result.out, "qname"), c.queues) << c.name << "\n" << result.out;
    for (const std::string& user : jsonValues(result.out, "requser")) EXPECT_EQ(user, currentUser()) << c.name;
  }
}

TEST_F(AgfEndToEnd, SamplePrintsAnAlignedTable) {
  Outcome result = agfctl({"sample", "ZTSQUEUE", "--where", "DEPTH>=50"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::regex header("^qname +depth +status +cmwuid +requser +maxdepth\n");
  EXPECT_TRUE(std::regex_search(result.out, header)) << result.out;
  EXPECT_TRUE(std::regex_search(result.out, std::regex("\nQ\\.C +50 +STOPPED "))) << result.out;
  EXPECT_TRUE(std::regex_search(result.out, std::regex("\nQ\\.D +75 +RUNNING .* 4000000000\n"))) << result.out;
  // Every line's second column starts where the header's does.
  const size_t depthColumn = result.out.find("depth");
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    ASSERT_GT(line.size(), depthColumn) << line;
    EXPECT_EQ(line[depthColumn - 1], ' ') << line;
    EXPECT_NE(line[depthColumn], ' ') << line;
  }
}

TEST_F(AgfEndToEnd, SamplePrintsOnlyTheColumnsAsked) {
  Outcome text = agfctl({"sample", "ZTSQUEUE", "--where", "DEPTH>=50", "--columns", "DEPTH,qname"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(std::regex_match(text.out, std::regex("depth  qname\n50     Q\\.C\n75     Q\\.D\n"))) << text.out;
  Outcome json = agfctl({"--json", "sample", "ZTSQUEUE", "--where", "QNAME=Q.C", "--columns", "status"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, "{\"status\":\"STOPPED\"}\n");
  Outcome unknown = agfctl({"sample", "ZTSQUEUE", "--columns", "qname,colour"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("table ZTSQUEUE has no column colour"), std::string::npos) << unknown.err;
  EXPECT_TRUE(unknown.out.empty()) << unknown.out;
}

// A query the table cannot take is the requester's mistake (exit status 2,
// as every bad argument); what the agent cannot do is a failure (1).
TEST_F(AgfEndToEnd, RefusesBadRequestsAndKeepsServing) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {"unknown table", {"sample", "NOSUCH"}, 1, "no table NOSUCH"},
      {"unknown column", {"sample", "ZTSQUEUE", "--where", "COLOUR=red"}, 2, "has no column COLOUR"},
      {"user column", {"sample", "ZTSQUEUE", "--where", "CMWUID=root"}, 2, "the framework sets it"},
      {"text for an integer", {"sample", "ZTSQUEUE", "--where", "DEPTH=deep"}, 2, "takes an integer"},
      {"integer out of range", {"sample", "ZTSQUEUE", "--where", "DEPTH=3000000000"}, 2, "takes an integer"},
      {"text for an integer, watched", {"watch", "ZTSQUEUE", "--where", "DEPTH=deep"}, 2, "takes an integer"},
      {"another user", {"sample", "ZTSQUEUE", "--user", "somebodyelse"}, 2, "is not the authenticated user"},
      {"failing sample", {"sample", "ZTSQUEUE", "--where", "QNAME=BOOM"}, 1, "the sample failed: boom"},
      {"no take-action handler", {"action", "XX", "do"}, 1, "no take-action handler"},
  };
  for (const auto& c : cases) {
    Outcome result = agfctl(c.args);
    EXPECT_EQ(result.status, c.status) << c.name << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
    if (c.status == 2) {
      EXPECT_NE(result.err.find("\nRun 'agfctl list ZTSQUEUE' for its columns.\n"), std::string::npos) << c.name;
    }
  }
  EXPECT_EQ(agfctl({"sample", "ZTSQUEUE", "--user", currentUser()}).status, 0);
}

// Every argument error: the one line that names it and a pointer to the
// help, exit status 2, nothing on standard output.
TEST_F(AgfEndToEnd, ArgumentErrorsNameTheErrorInOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no verb given"},
      {{"frobnicate"}, "unknown verb frobnicate"},
      {{"list", "--colour"}, "unknown option --colour"},
      {{"sample"}, "sample and watch take one table"},
      {{"sample", "ZTSQUEUE", "--interval", "soon"}, "--interval takes a number from 0 to 2147483647"},
      {{"sample", "ZTSQUEUE", "--sample-type", "99999999999"}, "--sample-type takes a number from 0 to 2147483647"},
      {{"shutdown", "--code", "x"}, "--code takes a number from -2147483648 to 2147483647"},
      {{"watch", "ZTSQUEUE", "--count", "0"}, "--count takes a number from 1 to"},
      {{"sample", "ZTSQUEUE", "--where", "DEPTH"}, "condition 'DEPTH' has no comparison (= != >= <= < >)"},
      {{"sample", "ZTSQUEUE", "--where"}, "--where needs a value"},
      {{"sample", "ZTSQUEUE", "--count", "2"}, "--count belongs to watch"},
      {{"info", "extra"}, "info takes no arguments"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " " + arg;
    Outcome result = agfctl(c.args);
    EXPECT_EQ(result.status, 2) << line;
    EXPECT_TRUE(result.out.empty()) << line << ": " << result.out;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')).rfind("agfctl: " + std::string(c.message), 0), 0u)
        << line << ": " << result.err;
    EXPECT_TRUE(std::regex_match(result.err, std::regex("agfctl: [^\n]*\nRun 'agfctl --help' for usage\\.\n")))
        << line << ": " << result.err;
  }
}

// A sample bound of three rows' bytes (AGF_MAX_SAMPLE_BYTES) cuts the five
// rows of ZTSQUEUE: agfctl prints the three it got, says on standard error
// (and with --json in a last line) that the sample was cut, and ends 3.
TEST(AgfSampleBound, ACutSampleSaysSoAndEndsWithItsOwnStatus) {
  setenv("AGF_MAX_SAMPLE_BYTES", "192", 1);
  agftest::AgentUnderTest agent;
  std::string why;
  const bool started = agent.start(AGF_TEST_AGENT, why);
  unsetenv("AGF_MAX_SAMPLE_BYTES");
  ASSERT_TRUE(started) << why;

  Outcome text = agent.agfctl(AGFCTL, {"sample", "ZTSQUEUE", "--columns", "qname"});
  EXPECT_EQ(text.status, 3) << text.err;
  EXPECT_EQ(text.out, "qname\nQ.A\nQ.B\nQ.C\n");
  EXPECT_NE(text.err.find("agfctl: the sample was cut at 3 rows: at least 2 more did not fit in the framework's "
                          "bound of 192 bytes per sample (AGF_MAX_SAMPLE_BYTES)\n"),
            std::string::npos)
      << text.err;

  Outcome json = agent.agfctl(AGFCTL, {"--json", "sample", "ZTSQUEUE", "--columns", "qname"});
  EXPECT_EQ(json.status, 3) << json.err;
  EXPECT_TRUE(std::regex_match(json.out, std::regex("\\{\"qname\":\"Q\\.A\"\\}\n\\{\"qname\":\"Q\\.B\"\\}\n"
                                                    "\\{\"qname\":\"Q\\.C\"\\}\n"
                                                    "\\{\"incomplete\":\"the sample was cut at 3 rows: [^\n]*\"\\}\n")))
      << json.out;

  // A sample within the bound is whole.
  Outcome whole = agent.agfctl(AGFCTL, {"sample", "ZTSQUEUE", "--where", "DEPTH>=50"});
  EXPECT_EQ(whole.status, 0) << whole.err;

  // A watch's sample cut at the bound: the rows lost are told, and the watch
  // ends 3 (the three rows and the two lost make its count).
  Outcome watched = agent.agfctl(AGFCTL, {"--json", "watch", "ZTSQUEUE", "--interval", "60", "--count", "4"});
  EXPECT_EQ(watched.status, 3) << watched.err;
  EXPECT_NE(watched.out.find("{\"rows_lost\":2}\n"), std::string::npos) << watched.out;
  EXPECT_NE(watched.err.find("agfctl: the agent dropped 2 rows\n"), std::string::npos) << watched.err;
}

// A bound below one row drops every row of a watch's samples: the watch ends
// after --count rows all the same, dropped rows counted, with the status for
// rows missing.
TEST(AgfSampleBound, AWatchWhoseRowsAreAllDroppedEndsAfterItsCount) {
  setenv("AGF_MAX_SAMPLE_BYTES", "1", 1);
  agftest::AgentUnderTest agent;
  std::string why;
  const bool started = agent.start(AGF_TEST_AGENT, why);
  unsetenv("AGF_MAX_SAMPLE_BYTES");
  ASSERT_TRUE(started) << why;

  Outcome watched =
      agent.agfctl(AGFCTL, {"--json", "watch", "ZTSQUEUE", "--where", "QNAME=Q.A", "--interval", "2", "--count", "2"});
  EXPECT_EQ(watched.status, 3) << watched.err;
  EXPECT_TRUE(std::regex_match(watched.out, std::regex("(\\{\"rows_lost\":[12]\\}\n){1,2}"))) << watched.out;
  EXPECT_NE(watched.err.find("rows were lost in all\n"), std::string::npos) << watched.err;

  // With a situation's action: no action runs for a dropped row, and the row counts all the same.
  Outcome acted = agent.agfctl(AGFCTL, {"--json", "watch", "ZTSQUEUE", "--where", "QNAME=Q.A", "--situation",
                                        "DROPPED", "--interval", "2", "--action", "ZT ROW", "--count", "2"});
  EXPECT_EQ(acted.status, 3) << acted.err;
  EXPECT_TRUE(std::regex_match(acted.out, std::regex("(\\{\"rows_lost\":[12]\\}\n){1,2}"))) << acted.out;
}

// A bound set badly is refused at the start, not replaced by the default.
TEST(AgfSampleBound, ABadSettingIsRefusedAtTheStart) {
  setenv("AGF_MAX_SAMPLE_BYTES", "12abc", 1);
  agftest::AgentUnderTest agent;
  std::string why;
  const bool started = agent.start(AGF_TEST_AGENT, why);
  unsetenv("AGF_MAX_SAMPLE_BYTES");
  EXPECT_FALSE(started);
  EXPECT_NE(why.find("zhpmain: AGF_MAX_SAMPLE_BYTES='12abc' is not a number of bytes from 1 to 1073741824"),
            std::string::npos)
      << why;
}

// The same refusal when nobody reads the agent's standard error (the
// operator's tool stopped reading, the pipe is full): the agent still ends
// with status 1, its note dropped after a bounded wait, instead of waiting for
// room for ever.
TEST(AgfSampleBound, ABadSettingEndsTheAgentWhenNobodyReadsItsStandardError) {
  agf::testing::FullPipe error;
  ASSERT_TRUE(error.full());
  char dir[] = "/tmp/agf-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  setenv("AGF_MAX_SAMPLE_BYTES", "12abc", 1);
  setenv("AGF_TRACE_FILE", (std::string(dir) + "/trace").c_str(), 1);
  Process agent({AGF_TEST_AGENT}, std::string(dir) + "/agent.sock", "0.01", error.writeEnd());
  unsetenv("AGF_MAX_SAMPLE_BYTES");
  unsetenv("AGF_TRACE_FILE");
  const Outcome out = agent.finish(20);  // this program's clock runs in real time
  std::filesystem::remove_all(dir);
  EXPECT_EQ(out.status, 1);
}

TEST_F(AgfEndToEnd, WatchesPushedRowsOnTwoRequests) {
  std::vector<std::string> all{AGFCTL, "--json", "watch", "ZTSEVENT", "--count", "3"};
  std::vector<std::string> later{AGFCTL, "watch", "ZTSEVENT", "--where", "SEQ>=2", "--count", "2"};
  Process first(all, socket_);
  Process second(later, socket_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    Outcome count = agfctl({"--json", "action", "ZT", "COUNT"});
    ASSERT_EQ(count.status, 0) << count.err;
    if (count.out.find("\"result\":2") != std::string::npos) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the watches did not open";
    agf::sleepFor(std::chrono::milliseconds(20));
  }
  Outcome push = agfctl({"action", "ZT", "PUSH", "3", "hello"});
  ASSERT_EQ(push.status, 0) << push.err;
  EXPECT_EQ(push.out, "result:  3\nmessage: pushed 3 rows\nrc:      0\n");

  Outcome a = first.finish();
  Outcome b = second.finish();
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(a.out,
            "{\"seq\":1,\"text\":\"hello\"}\n{\"seq\":2,\"text\":\"hello\"}\n{\"seq\":3,\"text\":\"hello\"}\n");
  EXPECT_TRUE(std::regex_match(b.out, std::regex("seq +text\n2 +hello\n3 +hello\n"))) << b.out;

  // Both requests end with their watchers.
  const auto closed = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    Outcome count = agfctl({"--json", "action", "ZT", "COUNT"});
    if (count.out.find("\"result\":0") != std::string::npos) break;
    ASSERT_LT(std::chrono::steady_clock::now(), closed) << "the requests stay open";
    agf::sleepFor(std::chrono::milliseconds(20));
  }
}

// With an interval an open request is also sampled: at once, then every interval.
TEST_F(AgfEndToEnd, WatchSamplesEveryInterval) {
  Outcome result = agfctl({"--json", "watch", "ZTSQUEUE", "--where", "DEPTH>=50", "--interval", "60", "--count", "6"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(jsonValues(result.out, "qname"), (std::vector<std::string>{"Q.C", "Q.D", "Q.C", "Q.D", "Q.C", "Q.D"}));
}

// A situation's action runs for every row a sample keeps, reading the row
// through the request that fired it; each outcome is a line to the watcher.
TEST_F(AgfEndToEnd, ASituationsActionRunsForEveryKeptRow) {
  Outcome result = agfctl({"--json", "watch", "ZTSQUEUE", "--where", "DEPTH>=50", "--situation", "DEEP_QUEUE",
                           "--interval", "60", "--action", "ZT ROW", "--count", "4"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(jsonValues(result.out, "action_row"), (std::vector<std::string>{"0", "1", "0", "1"})) << result.out;
  EXPECT_EQ(jsonValues(result.out, "message"),
            (std::vector<std::string>{"DEEP_QUEUE ZTSQUEUE Q.C", "DEEP_QUEUE ZTSQUEUE Q.D", "DEEP_QUEUE ZTSQUEUE Q.C",
                                      "DEEP_QUEUE ZTSQUEUE Q.D"}))
      << result.out;
  EXPECT_EQ(jsonValues(result.out, "result"), (std::vector<std::string>{"0", "1", "0", "1"}));

  Outcome text = agfctl({"watch", "ZTSQUEUE", "--where", "QNAME=Q.E", "--situation", "EMPTY", "--interval", "60",
                         "--action", "XX NOBODY", "--count", "1"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("action row 0 not run: no take-action handler for the command\n"), std::string::npos)
      << text.out;

  Outcome refused = agfctl({"watch", "ZTSQUEUE", "--action", "ZT ROW"});
  EXPECT_EQ(refused.status, 2) << "an action needs its situation";
}

TEST_F(AgfEndToEnd, TakeActionSeesTheAuthenticatedUser) {
  Outcome result = agfctl({"--json", "action", "ZT", "USER"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "{\"rc\":0,\"result\":0,\"message\":\"" + currentUser() + "\"}\n");
}

TEST_F(AgfEndToEnd, ShutdownMakesZhpmainReturnItsCode) {
  Outcome result = agfctl({"shutdown", "--code", "7"});
  ASSERT_EQ(result.status, 0) << result.err;
  Outcome agent = process_->finish();
  EXPECT_EQ(agent.status, 7) << agent.err;
  EXPECT_FALSE(std::filesystem::exists(socket_));
}

// SIGTERM stops the agent as a shutdown request does (code 0, socket removed),
// unless the agent set its own action for SIGTERM before zhpmain: that one stays.
TEST(AgfStopSignal, SigtermReachesTheShutdownPathUnlessTheAgentTookIt) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
  } cases[] = {{"the framework's action", {}, 0}, {"the agent's own action", {"--own-sigterm"}, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    agftest::AgentUnderTest agent;
    std::string why;
    ASSERT_TRUE(agent.start(AGF_TEST_AGENT, why, c.args)) << why;
    agent.process().signal(SIGTERM);
    Outcome outcome = agent.process().finish();
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(agent.socket()));
  }
}

// Frames that are no request get an error reply; the framework goes on.
TEST_F(AgfEndToEnd, MalformedFramesGetAnErrorReply) {
  auto frame = [](uint32_t length, const std::string& payload) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(length >> (8 * i)));
    return bytes + payload;
  };
  const std::string listRequest = listPayload();
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty frame", frame(0, "")},
      {"frame too long", frame(agf::wire::kMaxFrame + 1, "x")},
      {"wrong version", frame(2, std::string("\x09L", 2))},
      {"unknown kind", frame(2, std::string("\x01Q", 2))},
      {"truncated string", frame(6, std::string("\x01S\xff\xff\xff\x7f", 6))},
      {"trailing bytes", frame(static_cast<uint32_t>(listRequest.size() + 1), listRequest + "x")},
      {"frame cut short", frame(100, "\x01L")},
      {"too many terms",
       frame(34, std::string("\x01S", 2) + std::string(4 * 4, '\0') + std::string(1, '\0') + std::string(4 * 3, '\0') +
                     std::string("\xff\xff\x00\x00", 4))},
  };
  for (const auto& c : cases) {
    std::string error;
    const int fd = agf::connectToSocket(socket_, error);
    ASSERT_GE(fd, 0) << error;
    ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
    shutdown(fd, SHUT_WR);
    std::string reply;
    ASSERT_EQ(agf::wire::readFrame(fd, reply, 20000), agf::wire::ReadStatus::kFrame) << c.name;
    EXPECT_EQ(agf::wire::Reader(reply).kind(), agf::wire::kError) << c.name;
    close(fd);
  }
  EXPECT_EQ(agfctl({"list"}).status, 0);
  EXPECT_TRUE(process_->running());
}

// A requester of another user is refused even when it can reach the socket.
TEST_F(AgfEndToEnd, RefusesAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const pid_t child = fork();
  if (child == 0) {
    // Keep the right to pass file permissions, so that only the framework's peer check stands in the way.
    prctl(PR_SET_KEEPCAPS, 1);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    syscall(SYS_capget, &header, data);
    data[0].effective |= 1u << CAP_DAC_OVERRIDE;
    const bool canReach = syscall(SYS_capset, &header, data) == 0;
    std::string error;
    const int fd = agf::connectToSocket(socket_, error);
    if (fd < 0) _exit(canReach ? 11 : 2);  // refused by the file permissions
    agf::wire::writeFrame(fd, listPayload());
    std::string reply;
    if (agf::wire::readFrame(fd, reply, 20000) != agf::wire::ReadStatus::kFrame) _exit(12);
    agf::wire::Reader in(reply);
    _exit(in.kind() == agf::wire::kError && in.str().find("permission denied") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_TRUE(agf::reapBy(child, std::chrono::steady_clock::now() + std::chrono::seconds(120), status))
      << "the child did not end within two minutes: killed";
  ASSERT_TRUE(WIFEXITED(status));
  // 0: the framework refused the peer; 2: the file permissions kept it out (no capabilities here).
  EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2) << "child status " << WEXITSTATUS(status);
  if (WEXITSTATUS(status) == 2) std::printf("note: the peer check was not reached\n");
  EXPECT_EQ(agfctl({"list"}).status, 0);
}

// A requester over the framework's connection limit reads why it was refused.
TEST_F(AgfEndToEnd, ARefusedRequesterSeesTheRefusal) {
  agf::wire::Request watch;
  watch.kind = agf::wire::kWatch;
  watch.query.table = "ZTSEVENT";
  const std::string watchRequest = agf::wire::encodeRequest(watch);
  std::vector<int> held;
  for (int i = 0; i < 32; ++i) {
    std::string error;
    const int fd = agf::connectToSocket(socket_, error);
    ASSERT_GE(fd, 0) << error;
    held.push_back(fd);
    ASSERT_TRUE(agf::wire::writeFrame(fd, watchRequest));
    std::string layout;
    ASSERT_EQ(agf::wire::readFrame(fd, layout, 20000), agf::wire::ReadStatus::kFrame) << "watch " << i;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    Outcome refused = agfctl({"list"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("too many requesters"), std::string::npos) << refused.err;
  }
  for (int fd : held) close(fd);
}

}  // namespace
