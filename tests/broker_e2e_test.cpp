// The broker stand-in end to end: vxsibrk creates and deploys, vxsistart starts
// qfnbroker with its execution groups, messages pass through the flows, and
// vxsistop ends everything.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "agf/child_output.h"
#include "testing/broker_test_fixture.h"
#include "clock/clock.h"
#include "broker/control.h"
#include "vx/testing/vx_test_client.h"
#include "vx/unix_socket.h"
#include "vx/vxc.h"

namespace {

using broker::test::BrokerInstallation;
using vx::test::Client;

std::string flow(const std::string& name, const std::string& state, const std::string& in, const std::string& out,
                 const std::string& middle = "") {
  return "flow " + name + "\n  state=" + state + "\n  additionalInstances=1\n" +
         "node IN\n  class=ComOrvVXInputNode\n  queueName=" + in + "\n  failureQueueName=FAIL.Q\n" + middle +
         "node OUT\n  class=ComOrvVXOutputNode\n  queueName=" + out + "\n";
}

const std::string kMiddle =
    "node TEST\n  class=ComOrvTestNode\nnode C1\n  class=ComOrvComputeNode\n"
    "node THROW\n  class=ComOrvThrowNode\n  every=1000000000\n";

std::string deployment(const std::string& secondState) {
  return "group EG1\n" + flow("F1", "started", "IN.Q", "OUT.Q", kMiddle) + "group EG2\n" +
         flow("F2", secondState, "IN2.Q", "OUT2.Q");
}

long adminAgentPid(BrokerInstallation& installation, const std::string& name) {
  return std::stol(broker::readValue(installation.files(name).values, "AdminAgentPID").value_or("-1"));
}

TEST(BrokerE2ETest, BrokerRunsGroupsAndFlowsFromStartToStop) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", deployment("stopped"));

  vx::test::RunResult missing = installation.start("NOPE");
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_NE(missing.output.find("broker 'NOPE' does not exist"), std::string::npos) << missing.output;

  vx::test::RunResult started = installation.start("BRK1");
  ASSERT_EQ(started.exitCode, 0) << started.output << installation.brokerLog("BRK1");
  vx::test::RunResult again = installation.start("BRK1");
  EXPECT_NE(again.exitCode, 0);
  EXPECT_NE(again.output.find("is running already"), std::string::npos) << again.output;

  long pid = adminAgentPid(installation, "BRK1");
  ASSERT_GT(pid, 1);
  EXPECT_EQ(broker::test::processName(pid), "qfnbroker");
  std::vector<long> groups = broker::test::childrenOf(pid);
  ASSERT_EQ(groups.size(), 2u);
  for (long g : groups) EXPECT_EQ(broker::test::processName(g), "Morvenex");

  Client client("QM1");
  client.put("IN.Q", 1000);
  client.put("IN2.Q", 5);
  EXPECT_TRUE(client.waitDepth("OUT.Q", 1000)) << client.depth("OUT.Q");
  // A depth counts messages of units of work not yet committed: the flow's last
  // put is counted on the output while its get still counts on the input, until
  // the flow commits the two together.
  EXPECT_TRUE(client.waitDepth("IN.Q", 0)) << client.depth("IN.Q");
  // The second flow is deployed stopped: its messages wait.
  EXPECT_EQ(client.depth("IN2.Q"), 5);
  EXPECT_EQ(client.depth("OUT2.Q"), 0);

  vx::test::RunResult redeployed = installation.deploy("BRK1", deployment("started"));
  ASSERT_EQ(redeployed.exitCode, 0) << redeployed.output;
  EXPECT_TRUE(client.waitDepth("OUT2.Q", 5));
  EXPECT_TRUE(client.waitDepth("IN2.Q", 0)) << client.depth("IN2.Q");

  // The queue manager ends and starts again while messages flow; the broker carries on
  // (only persistent messages outlive the queue manager).
  client.put("IN.Q", 20, true);
  client.disconnect();
  vx::test::RunResult ended = installation.run("endvxm", {"-p", "QM1"});
  ASSERT_EQ(ended.exitCode, 0) << ended.output;
  vx::test::RunResult restarted = installation.run("strvxm", {"QM1"});
  ASSERT_EQ(restarted.exitCode, 0) << restarted.output;
  client.connect();
  VXLONG before = client.depth("OUT.Q");
  client.put("IN.Q", 100);
  EXPECT_TRUE(client.waitDepth("IN.Q", 0)) << client.depth("IN.Q");
  EXPECT_GE(client.depth("OUT.Q"), before + 100);
  EXPECT_EQ(adminAgentPid(installation, "BRK1"), pid);

  vx::test::RunResult stopped = installation.stop("BRK1");
  ASSERT_EQ(stopped.exitCode, 0) << stopped.output;
  EXPECT_EQ(adminAgentPid(installation, "BRK1"), 0);
  EXPECT_EQ(broker::test::processName(pid), "");
  for (long g : groups) EXPECT_EQ(broker::test::processName(g), "") << g;
  std::string log = installation.brokerLog("BRK1");
  EXPECT_NE(log.find("node TEST seen "), std::string::npos) << log;
  EXPECT_NE(log.find("table=88 info=136 names@8 exception=1136"), std::string::npos);

  vx::test::RunResult notRunning = installation.stop("BRK1");
  EXPECT_NE(notRunning.exitCode, 0);
  EXPECT_NE(notRunning.output.find("is not running"), std::string::npos) << notRunning.output;
}

TEST(BrokerE2ETest, PluginCountsEveryMessage) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\n" + flow("F1", "started", "IN.Q", "OUT.Q", kMiddle));
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  Client client("QM1");
  client.put("IN.Q", 1000);
  EXPECT_TRUE(client.waitDepth("OUT.Q", 1000));
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
  std::string log = installation.brokerLog("BRK1");
  EXPECT_NE(log.find("node TEST seen 1000 messages"), std::string::npos) << log;
}

TEST(BrokerE2ETest, InstallationRefusals) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  };
  installation.createBroker("BRK1", "QM1", "");
  const Case cases[] = {
      {"exists", {"create", "BRK1", "QM1"}, "broker 'BRK1' exists already"},
      {"dot dot", {"create", "..", "QM1"}, "is not one directory name"},
      {"slash", {"create", "a/b", "QM1"}, "is not one directory name"},
      {"long", {"create", std::string(256, 'b'), "QM1"}, "is not one directory name"},
      // Names the broker agent cannot read its registry values through.
      {"agent path", {"create", std::string(200, 'b'), "QM1"}, "is too long for the broker agent"},
      {"not UTF-8", {"create", "B\xff\xfe", "QM1"}, "is not UTF-8 text without control characters"},
      {"control", {"create", "B\tX", "QM1"}, "is not UTF-8 text without control characters"},
      {"dash", {"create", "-x", "QM1"}, "must not begin with '-'"},
      {"second on queue manager", {"create", "BRK2", "QM1"}, "queue manager 'QM1' has broker 'BRK1' already"},
      {"no queue manager", {"create", "BRK2", "QM9"}, "queue manager 'QM9' does not exist"},
      {"deploy missing", {"deploy", "BRK9", "/dev/null"}, "broker 'BRK9' does not exist"},
      {"delete missing", {"delete", "BRK9"}, "broker 'BRK9' does not exist"},
  };
  for (const Case& c : cases) {
    vx::test::RunResult r = installation.runBroker("vxsibrk", c.args);
    EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << ": " << r.output;
  }
  // A name in UTF-8 of more than one byte per character is taken.
  vx::test::RunResult accented = installation.runBroker("vxsibrk", {"create", "Br\xc3\xb6ker", "QM1"});
  EXPECT_NE(accented.output.find("has broker 'BRK1' already"), std::string::npos) << accented.output;
  vx::test::RunResult refused = installation.deploy("BRK1", "group G\n  bits=16\n");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.output.find("line 1: group G: bits must be 32 or 64"), std::string::npos) << refused.output;
  ASSERT_EQ(installation.start("BRK1").exitCode, 0);
  vx::test::RunResult running = installation.runBroker("vxsibrk", {"delete", "BRK1"});
  EXPECT_NE(running.output.find("is running"), std::string::npos) << running.output;
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
  EXPECT_EQ(installation.runBroker("vxsibrk", {"delete", "BRK1"}).exitCode, 0);
  // The registry entry carries what discovery reads.
  installation.createBroker("BRK3", "QM1", "");
  broker::BrokerFiles f = installation.files("BRK3");
  for (const char* value : {"BrokerUUID", "QueueManagerName", "AdminAgentPID", "DataSourceName", "MigrationNeeded",
                            "VXTrustedQueueManager", "ConfigurationTimeout", "ConfigurationDelayTimeout",
                            "UserNameServerQueueManagerName"})
    EXPECT_TRUE(broker::readValue(f.values, value)) << value;
  EXPECT_EQ(broker::readValue(f.values + "/HTTPListener/HTTPConnector", "port"), "7080");
  EXPECT_FALSE(broker::readValue(f.values, "ComponentType"));
  EXPECT_EQ(broker::readValue(f.values, "QueueManagerName"), "QM1");
}

// Commands that change one registry take turns, and the ones refused say why: of
// six creates of brokers on one queue manager at once one succeeds, of eight
// creates of one name on two queue managers one, of four starts of one broker one,
// and a start and a delete of one broker at once leave it either running or gone.
TEST(BrokerE2ETest, CommandsThatChangeTheRegistryTakeTurns) {
  BrokerInstallation installation;
  for (const char* qmgr : {"QM1", "QM2", "QM3"}) installation.createAndStart(qmgr);
  using Command = std::pair<std::string, std::vector<std::string>>;
  auto atOnce = [&](const std::vector<Command>& commands) {
    std::vector<vx::test::RunResult> results(commands.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < commands.size(); ++i)
      threads.emplace_back([&, i] { results[i] = installation.runBroker(commands[i].first, commands[i].second); });
    for (std::thread& t : threads) t.join();
    return results;
  };
  // The outputs of the commands that succeeded, and those of the others that lack what.
  auto check = [](const std::vector<vx::test::RunResult>& results, size_t succeeded, const std::string& what) {
    size_t ok = 0;
    for (const vx::test::RunResult& r : results) {
      if (r.exitCode == 0) {
        ++ok;
      } else {
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find(what), std::string::npos) << r.output;
      }
    }
    EXPECT_EQ(ok, succeeded) << what;
  };
  std::vector<Command> creates;
  for (int i = 1; i <= 6; ++i) creates.push_back({"vxsibrk", {"create", "B" + std::to_string(i), "QM1"}});
  check(atOnce(creates), 1, "queue manager 'QM1' has broker 'B");
  creates.clear();
  for (int i = 0; i < 8; ++i) creates.push_back({"vxsibrk", {"create", "SAME", i % 2 == 0 ? "QM2" : "QM3"}});
  check(atOnce(creates), 1, "broker 'SAME' exists already");
  vx::test::RunResult list = installation.runBroker("vxsibrk", {"list"});
  EXPECT_EQ(std::count(list.output.begin(), list.output.end(), '\n'), 2) << list.output;

  check(atOnce(std::vector<Command>(4, {"vxsistart", {"SAME"}})), 1, "is running already");
  EXPECT_TRUE(broker::brokerRunning(installation.files("SAME")));
  ASSERT_EQ(installation.stop("SAME").exitCode, 0);

  std::vector<vx::test::RunResult> raced = atOnce({{"vxsistart", {"SAME"}}, {"vxsibrk", {"delete", "SAME"}}});
  EXPECT_EQ((raced[0].exitCode == 0) + (raced[1].exitCode == 0), 1) << raced[0].output << raced[1].output;
  const bool exists = broker::readValue(installation.files("SAME").values, "QueueManagerName").has_value();
  EXPECT_EQ(exists, broker::brokerRunning(installation.files("SAME")));
  EXPECT_EQ(exists, raced[0].exitCode == 0) << raced[0].output << raced[1].output;
}

// A deployment that names queues of an earlier one and new ones defines the new
// ones and succeeds.
TEST(BrokerE2ETest, DeployDefinesNewQueuesBesideExistingOnes) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\n" + flow("F1", "stopped", "IN.Q", "OUT.Q"));
  vx::test::RunResult more =
      installation.deploy("BRK1", "group EG1\n" + flow("F1", "stopped", "IN.Q", "OUT.Q") + flow("F2", "stopped", "IN.Q", "NEW.Q"));
  EXPECT_EQ(more.exitCode, 0) << more.output;
  Client client("QM1");
  EXPECT_EQ(client.depth("NEW.Q"), 0);
}

// A full output queue: each message goes back to its input queue, the flow waits
// longer after each failed put (logged once when it begins, once when puts pass
// again) and resumes by itself once the queue has room.
TEST(BrokerE2ETest, FullOutputQueueBacksOffAndResumes) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\n" + flow("F1", "started", "IN.Q", "OUT.Q"));
  vx::test::RunResult altered = installation.run("runvxsc", {"QM1"}, "ALTER QLOCAL('OUT.Q') MAXDEPTH(5)\n");
  ASSERT_EQ(altered.exitCode, 0) << altered.output;
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  Client client("QM1");
  client.put("IN.Q", 20);
  ASSERT_TRUE(client.waitDepth("OUT.Q", 5));
  // A minute of the broker's clock with the output queue full.
  agf::sleepFor(std::chrono::seconds(60));
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  std::string log = installation.brokerLog("BRK1");
  // One line for each of the flow's two threads at most.
  const size_t failures = count(log, "put to OUT.Q failed: reason 2053");
  EXPECT_GE(failures, 1u) << log;
  EXPECT_LE(failures, 2u) << log.substr(0, 4000);
  EXPECT_EQ(client.depth("OUT.Q"), 5);
  altered = installation.run("runvxsc", {"QM1"}, "ALTER QLOCAL('OUT.Q') MAXDEPTH(5000)\n");
  ASSERT_EQ(altered.exitCode, 0) << altered.output;
  EXPECT_TRUE(client.waitDepth("OUT.Q", 20));
  EXPECT_TRUE(client.waitDepth("IN.Q", 0)) << client.depth("IN.Q");
  log = installation.brokerLog("BRK1");
  EXPECT_EQ(count(log, "put to OUT.Q failed: reason 2053"), failures);
  // A thread whose delay still ran when the other took the last messages has no pass to log.
  const size_t passes = count(log, "puts pass again after ");
  EXPECT_GE(passes, 1u) << log;
  EXPECT_LE(passes, failures) << log;
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A message no put can ever pass (longer than the output queue allows) goes to the
// failure queue with one log line, and the messages behind it pass at once, on a
// flow of one thread as of two (where the other thread may take it after its
// backout); one the failure queue can never take either is dropped, logged, and
// holds up nothing.
TEST(BrokerE2ETest, AMessageNoPutCanPassGoesToTheFailureQueue) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  auto deployment = [](int additionalInstances) {
    return "group EG1\nflow F1\n  state=started\n  additionalInstances=" + std::to_string(additionalInstances) +
           "\nnode IN\n  class=ComOrvVXInputNode\n  queueName=IN.Q\n  failureQueueName=FAIL.Q\n"
           "node OUT\n  class=ComOrvVXOutputNode\n  queueName=OUT.Q\n";
  };
  installation.createBroker("BRK1", "QM1", deployment(0));
  vx::test::RunResult altered = installation.run("runvxsc", {"QM1"}, "ALTER QLOCAL('OUT.Q') MAXMSGL(100)\n");
  ASSERT_EQ(altered.exitCode, 0) << altered.output;
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  Client client("QM1");
  const std::string poison(500, 'p');
  for (int additional : {0, 1}) {
    SCOPED_TRACE(additional + 1);
    if (additional > 0) {
      vx::test::RunResult deployed = installation.deploy("BRK1", deployment(additional));
      ASSERT_EQ(deployed.exitCode, 0) << deployed.output;
    }
    const VXLONG passed = client.depth("OUT.Q");
    const std::string id = client.put("IN.Q", VXMD_DEFAULT, poison);
    client.put("IN.Q", 20);
    EXPECT_TRUE(client.waitDepth("OUT.Q", passed + 20)) << installation.brokerLog("BRK1");
    EXPECT_TRUE(client.waitDepth("FAIL.Q", 1)) << installation.brokerLog("BRK1");
    std::optional<vx::test::Message> failed = client.get("FAIL.Q", 0);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->data, poison);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(failed->md.MsgId), 24), id);
    const std::string log = installation.brokerLog("BRK1");
    EXPECT_EQ(occurrences(log, "put to OUT.Q failed: reason 2030"), static_cast<size_t>(additional + 1)) << log;
    EXPECT_EQ(occurrences(log, "; it goes to the failure queue FAIL.Q"), static_cast<size_t>(additional + 1)) << log;
    EXPECT_EQ(occurrences(log, "taken again after a delay"), 0u) << log;
  }

  altered = installation.run("runvxsc", {"QM1"}, "ALTER QLOCAL('FAIL.Q') MAXMSGL(100)\n");
  ASSERT_EQ(altered.exitCode, 0) << altered.output;
  client.put("IN.Q", VXMD_DEFAULT, poison);
  client.put("IN.Q", 5);
  EXPECT_TRUE(client.waitDepth("OUT.Q", 45)) << installation.brokerLog("BRK1");
  EXPECT_TRUE(client.waitDepth("IN.Q", 0)) << installation.brokerLog("BRK1");
  EXPECT_EQ(client.depth("FAIL.Q"), 0);
  const std::string log = installation.brokerLog("BRK1");
  EXPECT_EQ(occurrences(log, "put to OUT.Q failed: reason 2030"), 3u) << log;
  EXPECT_EQ(occurrences(log, "cannot put to the failure queue FAIL.Q: reason 2030; it is dropped"), 1u) << log;
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
}

// Random requests on the control socket (fixed seed, bounded): each gets an error
// or ok reply, and the broker goes on serving.
TEST(BrokerE2ETest, ControlSocketSurvivesMalformedRequests) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\nflow F\nnode C\n  class=ComOrvComputeNode\n");
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  std::string socket = installation.files("BRK1").socket;
  std::mt19937 random(33);
  const std::string words[] = {"status", "deploy", "stop", "", "\n", "\r", " ", "\0", "\xff", "x"};
  for (int round = 0; round < 300; ++round) {
    std::string request;
    int parts = static_cast<int>(random() % 6);
    for (int i = 0; i < parts; ++i) request += words[random() % 10];
    if (random() % 10 == 0) request += std::string(random() % 6000, 'a');
    if (request == "stop" || request.rfind("stop\n", 0) == 0 || request == "deploy" ||
        request.rfind("deploy\n", 0) == 0)
      continue;
    int fd = vx::connectUnixSocket(socket);
    ASSERT_GE(fd, 0) << "round " << round;
    (void)!send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    std::string reply;
    char buffer[512];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<size_t>(n));
    close(fd);
    bool answered = reply.find("ok\n") != std::string::npos || reply.rfind("error", 0) == 0;
    EXPECT_TRUE(answered) << "round " << round << ": " << reply;
  }
  auto status = broker::sendControl(socket, "status");
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->ok);
  EXPECT_EQ(status->lines, std::vector<std::string>{"group EG1 ready"});
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
}

// Reads what the broker sends until it closes, waiting at most a minute for it.
std::optional<std::string> readUntilClosed(int fd) {
  std::string text;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) return std::nullopt;
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

// Idle clients and a client that stops in the middle of its line delay no other
// client; each is closed at its deadline; SIGTERM ends the broker while one stalls.
TEST(BrokerE2ETest, ControlSocketServesEveryClientOnItsOwn) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\nflow F\nnode C\n  class=ComOrvComputeNode\n");
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  const std::string socket = installation.files("BRK1").socket;
  std::vector<int> stalled;
  for (int i = 0; i < 21; ++i) stalled.push_back(vx::connectUnixSocket(socket));
  for (int fd : stalled) ASSERT_GE(fd, 0);
  ASSERT_EQ(send(stalled[0], "sta", 3, MSG_NOSIGNAL), 3);
  // Asked on a thread: before the broker served clients on their own, this waited for ever.
  std::optional<broker::ControlReply> status;
  std::thread asker([&] { status = broker::sendControl(socket, "status"); });
  for (int fd : stalled) {
    std::optional<std::string> closed = readUntilClosed(fd);
    EXPECT_TRUE(closed) << "a stalled client was never closed";
    if (closed && !closed->empty()) {
      EXPECT_EQ(*closed, "error malformed request\n");
    }
    close(fd);
  }
  asker.join();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->lines, std::vector<std::string>{"group EG1 ready"});

  const long pid = adminAgentPid(installation, "BRK1");
  int halfLine = vx::connectUnixSocket(socket);
  ASSERT_GE(halfLine, 0);
  ASSERT_EQ(send(halfLine, "sta", 3, MSG_NOSIGNAL), 3);
  kill(static_cast<pid_t>(pid), SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!broker::test::processName(pid).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(broker::test::processName(pid), "");
  close(halfLine);
}

// On a fast clock (5 clock seconds are 5 ms here) a client that sends its line in
// two parts a moment apart, as one that the machine's load holds up does, still
// has its request read: its time has a floor of real time.
TEST(BrokerE2ETest, AClientHeldUpAMomentOnAFastClockIsAnswered) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\nflow F\nnode C\n  class=ComOrvComputeNode\n");
  vx::test::RunResult started;
  {
    vx::test::ScopedTimeScale scale("0.001");
    started = installation.start("BRK1");
  }
  ASSERT_EQ(started.exitCode, 0) << installation.brokerLog("BRK1");
  const int fd = vx::connectUnixSocket(installation.files("BRK1").socket);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(send(fd, "sta", 3, MSG_NOSIGNAL), 3);
  // Nothing is answered within 300 ms (before the floor, "error malformed request" came after 5 ms).
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 300), 0);
  ASSERT_EQ(send(fd, "tus\n", 4, MSG_NOSIGNAL), 4);
  std::optional<std::string> reply = readUntilClosed(fd);
  close(fd);
  EXPECT_EQ(reply, std::optional<std::string>("group EG1 ready\nok\n"));
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
}

// Forty clients that send nothing or half a line hold no thread that answers
// requests: every status asked meanwhile is answered. Past the connections the
// broker reads at once, the one read longest makes room and reads "error busy",
// then the end, never a reset.
TEST(BrokerE2ETest, SlowClientsStarveNoOtherRequest) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\nflow F\nnode C\n  class=ComOrvComputeNode\n");
  // A request's time is 5 clock seconds: real ones here, so that the slow clients
  // are still there while the others ask. Nothing else here waits on the clock.
  setenv("AGF_TIME_SCALE", "1", 1);
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  const std::string socket = installation.files("BRK1").socket;
  std::vector<int> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(vx::connectUnixSocket(socket));
    ASSERT_GE(slow.back(), 0);
    if (i % 2 == 1) {
      ASSERT_EQ(send(slow.back(), "sta", 3, MSG_NOSIGNAL), 3);
    }
  }
  for (int ask = 0; ask < 6; ++ask) {
    std::optional<broker::ControlReply> status = broker::sendControl(socket, "status");
    ASSERT_TRUE(status) << ask;
    EXPECT_TRUE(status->ok) << ask << ": " << status->error;
    EXPECT_EQ(status->lines, std::vector<std::string>{"group EG1 ready"}) << ask;
  }
  // 64 connections are read at once: 40 + 25 makes the oldest give way.
  std::vector<int> more;
  for (int i = 0; i < 25; ++i) {
    more.push_back(vx::connectUnixSocket(socket));
    ASSERT_GE(more.back(), 0);
  }
  std::optional<std::string> evicted = readUntilClosed(slow[0]);
  EXPECT_EQ(evicted, std::optional<std::string>("error busy\n"));
  for (int fd : slow) close(fd);
  for (int fd : more) close(fd);
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
}

// Two hundred clients that connect at once, while the broker accepts nothing
// (stopped), all get through: the socket's backlog is the system's largest, so a
// burst waits instead of being refused (EAGAIN for one that does not wait).
TEST(BrokerE2ETest, ABurstOfClientsWaitsToBeAccepted) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\nflow F\nnode C\n  class=ComOrvComputeNode\n");
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  const broker::BrokerFiles f = installation.files("BRK1");
  const long pid = adminAgentPid(installation, "BRK1");
  vx::test::StoppedProcesses stopped({static_cast<pid_t>(pid)});
  ASSERT_TRUE(stopped.inForce());
  const int dir = open(f.ipcDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/control.sock", dir);
  std::vector<int> clients;
  size_t refused = 0;
  for (int i = 0; i < 200; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ++refused;
    clients.push_back(fd);
  }
  close(dir);
  EXPECT_EQ(refused, 0u);
  for (int fd : clients) close(fd);
  stopped.resume();
  std::optional<broker::ControlReply> status = broker::sendControl(f.socket, "status", 60);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->ok) << status->error;
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
}

// A peer of another user reads "error not authorized" at once; its request,
// written after that, is taken and dropped, and it then reads the end, never a
// reset. The child connects with the effective user 65534 (the peer's
// credentials) and the file-system user root (to reach the owner-only socket).
TEST(BrokerE2ETest, APeerOfAnotherUserReadsItsAnswer) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\nflow F\nnode C\n  class=ComOrvComputeNode\n");
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  const broker::BrokerFiles f = installation.files("BRK1");
  const int dir = open(f.ipcDir.c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/control.sock", dir);
  int results[2];
  ASSERT_EQ(pipe(results), 0);
  const pid_t child = fork();
  if (child == 0) {
    // System calls only: nothing here may take a lock another thread held at the fork.
    char report[256] = {};
    size_t at = 0;
    int fd = -1;
    if (setresuid(static_cast<uid_t>(-1), 65534, static_cast<uid_t>(-1)) != 0) _exit(3);
    setfsuid(0);
    fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(4);
    // The answer first, then the request.
    for (char c = 0; at < sizeof report - 1 && c != '\n' && read(fd, &c, 1) == 1;) report[at++] = c;
    const bool written = send(fd, "status\n", 7, MSG_NOSIGNAL) == 7;
    report[at++] = written ? '+' : '-';
    ssize_t n = 0;
    while (at < sizeof report - 1 && (n = read(fd, report + at, sizeof report - 1 - at)) > 0)
      at += static_cast<size_t>(n);
    report[at++] = n == 0 ? '.' : '!';
    (void)!write(results[1], report, at);
    _exit(0);
  }
  close(results[1]);
  close(dir);
  ASSERT_GT(child, 0);
  // Its report is read and it is reaped, both bounded: a child that waits for
  // ever on the socket is killed.
  agf::ChildReader reader(child, results[0]);
  const bool ended = reader.finish(std::chrono::steady_clock::now() + std::chrono::seconds(120));
  const std::string& report = reader.output();
  const int status = reader.status();
  ASSERT_TRUE(ended) << "the child did not end within two minutes: killed; it reported " << report;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The answer, the request written ('+'), nothing more and the end ('.').
  EXPECT_EQ(report, "error not authorized\n+.");
  // The broker serves its own user as before.
  std::optional<broker::ControlReply> reply = broker::sendControl(f.socket, "status");
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
}

// Waits (a minute of real time at most) until the condition holds.
bool waitFor(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The status lines of a running broker; empty when it does not answer.
std::vector<std::string> groupStates(BrokerInstallation& installation, const std::string& name) {
  auto status = broker::sendControl(installation.files(name).socket, "status");
  return status && status->ok ? status->lines : std::vector<std::string>{};
}

size_t linesEndingWith(const std::vector<std::string>& lines, const std::string& end) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(end); }));
}

// A group that dies is restarted, with a growing delay, up to 5 times in 5 minutes;
// the sixth end within them leaves it failed, logged once. Groups end with their
// broker even when it is killed (end of file on their channel).
TEST(BrokerE2ETest, KilledGroupsRestartUpToTheLimitAndNeverOutliveTheBroker) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  const std::string group = "flow F\nnode C\n  class=ComOrvComputeNode\n";
  installation.createBroker("BRK1", "QM1", "group EG1\n" + group + "group EG2\n" + group);
  // A clock ten times faster, not a hundred: six restarts of a sanitized group
  // process must fall well inside the broker's five minutes.
  setenv("AGF_TIME_SCALE", "0.1", 1);
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  const long pid = adminAgentPid(installation, "BRK1");
  std::vector<long> groups = broker::test::childrenOf(pid);
  ASSERT_EQ(groups.size(), 2u);
  const long untouched = groups[1];
  long victim = groups[0];
  for (int kill9 = 1; kill9 <= 6; ++kill9) {
    ASSERT_EQ(kill(static_cast<pid_t>(victim), SIGKILL), 0) << kill9;
    if (kill9 == 6) break;
    long next = -1;
    ASSERT_TRUE(waitFor([&] {
      for (long child : broker::test::childrenOf(pid))
        if (child != victim && child != untouched) next = child;
      return next > 0 && linesEndingWith(groupStates(installation, "BRK1"), " ready") == 2;
    })) << "no restart after kill " << kill9 << "\n" << installation.brokerLog("BRK1");
    EXPECT_EQ(broker::test::processName(next), "Morvenex");
    victim = next;
  }
  EXPECT_TRUE(waitFor([&] { return linesEndingWith(groupStates(installation, "BRK1"), " failed") == 1; }))
      << installation.brokerLog("BRK1");
  std::vector<std::string> states = groupStates(installation, "BRK1");
  EXPECT_EQ(linesEndingWith(states, " ready"), 1u);
  const std::string log = installation.brokerLog("BRK1");
  size_t restarts = 0;
  for (size_t at = log.find("; restart "); at != std::string::npos; at = log.find("; restart ", at + 1)) ++restarts;
  EXPECT_EQ(restarts, 5u) << log;
  const std::string limit = "it ended unexpectedly 6 times in 300 seconds and is not restarted again";
  EXPECT_NE(log.find(limit), std::string::npos) << log;
  EXPECT_EQ(log.find(limit), log.rfind(limit));
  EXPECT_EQ(broker::test::processName(untouched), "Morvenex");

  kill(static_cast<pid_t>(pid), SIGKILL);
  EXPECT_TRUE(waitFor([&] { return broker::test::processName(untouched).empty(); }));
}

// Messages that pass a flow while its group is killed with signal 9 arrive once each:
// the group is restarted and takes the messages it had not committed again.
TEST(BrokerE2ETest, NoMessageLostOrDuplicatedAcrossAGroupRestart) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\n" + flow("F1", "started", "IN.Q", "OUT.Q"));
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  const long pid = adminAgentPid(installation, "BRK1");
  std::vector<long> groups = broker::test::childrenOf(pid);
  ASSERT_EQ(groups.size(), 1u);
  Client client("QM1");
  client.put("IN.Q", 1000);
  ASSERT_TRUE(waitFor([&] { return client.depth("OUT.Q") > 0; }));
  ASSERT_EQ(kill(static_cast<pid_t>(groups[0]), SIGKILL), 0);
  EXPECT_TRUE(client.waitDepth("IN.Q", 0)) << installation.brokerLog("BRK1");
  EXPECT_EQ(client.depth("OUT.Q"), 1000);
  std::set<std::string> bodies;
  while (auto m = client.get("OUT.Q", 0)) EXPECT_TRUE(bodies.insert(m->data).second) << "twice: " << m->data;
  EXPECT_EQ(bodies.size(), 1000u);
  EXPECT_NE(installation.brokerLog("BRK1").find("; restart 1 of 5"), std::string::npos);
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
}

// A deployment the running broker cannot build is refused before anything is
// replaced: the installed deployment stays and its flows go on.
TEST(BrokerE2ETest, RefusedDeployLeavesTheRunningOneUntouched) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  const std::string running = "group EG1\n" + flow("F1", "started", "IN.Q", "OUT.Q");
  installation.createBroker("BRK1", "QM1", running);
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  auto installed = [&] {
    std::ifstream in(installation.files("BRK1").deployment);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string before = installed();
  struct Case {
    const char* name;
    std::string deployment;
    const char* message;
  };
  const Case cases[] = {
      {"unknown class in the running group",
       "group EG1\n" + flow("F1", "started", "IN.Q", "OUT.Q", "node X\n  class=ComOrvNoSuchNode\n"),
       "group EG1: flow F1 node X: no node class ComOrvNoSuchNode"},
      {"new group whose node cannot be made", running + "group EG2\nflow F2\nnode S\n  class=ComOrvNoSuchNode\n",
       "group EG2: flow F2 node S: no node class ComOrvNoSuchNode"},
  };
  Client client("QM1");
  VXLONG passed = 0;
  for (const Case& c : cases) {
    vx::test::RunResult r = installation.deploy("BRK1", c.deployment);
    EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << ": " << r.output;
    EXPECT_NE(r.output.find("the running deployment is kept"), std::string::npos) << c.name << ": " << r.output;
    EXPECT_EQ(installed(), before) << c.name;
    EXPECT_EQ(groupStates(installation, "BRK1"), std::vector<std::string>{"group EG1 ready"}) << c.name;
    client.put("IN.Q", 10);
    passed += 10;
    EXPECT_TRUE(client.waitDepth("OUT.Q", passed)) << c.name << "\n" << installation.brokerLog("BRK1");
  }
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
}

// A deployment that builds but does not apply (its group is stopped and does not
// answer) is not left in force: the group is ended and started again, the
// deployment before goes back into place and is applied again, and the answer
// says so.
TEST(BrokerE2ETest, ADeployThatDoesNotApplyLeavesTheOneBeforeInForce) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\n" + flow("F1", "started", "IN.Q", "OUT.Q"));
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  auto installed = [&] {
    std::ifstream in(installation.files("BRK1").deployment);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string before = installed();
  const long pid = adminAgentPid(installation, "BRK1");
  const std::vector<long> groups = broker::test::childrenOf(pid);
  ASSERT_EQ(groups.size(), 1u);
  const vx::test::StoppedProcesses stopped({static_cast<pid_t>(groups[0])});
  ASSERT_TRUE(stopped.inForce());
  vx::test::RunResult r = installation.deploy(
      "BRK1", "group EG1\n" + flow("F1", "stopped", "IN.Q", "OUT.Q") + flow("F2", "started", "IN2.Q", "OUT2.Q"));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("did not apply the deployment: group EG1: error the group does not answer"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("the deployment before it is in force again"), std::string::npos) << r.output;
  EXPECT_EQ(installed(), before);
  EXPECT_TRUE(waitFor([&] {
    const std::vector<long> now = broker::test::childrenOf(pid);
    return now.size() == 1 && now[0] != groups[0] &&
           groupStates(installation, "BRK1") == std::vector<std::string>{"group EG1 ready"};
  })) << installation.brokerLog("BRK1");
  // F1 runs, as the deployment before says.
  Client client("QM1");
  client.put("IN.Q", 5);
  EXPECT_TRUE(client.waitDepth("OUT.Q", 5)) << installation.brokerLog("BRK1");
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
}

}  // namespace
