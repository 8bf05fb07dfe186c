// End to end: zgtagent's system commands (ZGTSRCA) and get requests (ZGTGRCAC)
// against stand-in queue managers in a private root, through agfctl, with the
// stand-in's programs and the proxy first on the agent's search path: create,
// connect, start, stop and delete of queue managers, and reads of their
// objects over PCF with the dynamic-queue filter and the AUTH attribute.
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "zgtagent_request_fixture.h"
#include "vx/process_arguments.h"
#include "vx/testing/vx_test_fixture.h"

namespace {

using agftest::Outcome;
using agftest::Row;
using zgttest::attribute;
using zgttest::Collected;
using zgttest::element;
using zgttest::kPatience;

// Cleared before and after a test, so that values from the caller's shell or an earlier test do
// not reach the agent. SetUp gives two of them a value again; the two limits stay unset.
constexpr const char* kVariables[] = {"ZGT_NODENAME", "ZGT_VX_LOG_NAME", "ZGT_VX_MAXROWS", "ZGT_VX_MAXAUTHCACHE"};

// Packed resource types of application 1.
constexpr int kQueueManager = 4096, kQueue = 4097, kChannel = 4098, kProcess = 4099, kNamelist = 4100,
              kLocalQueue = 4101, kStorageClass = 4110, kListener = 4118, kService = 4119;



// A plain substring search. It is exact for attribute() texts because these carry their own
// delimiters: "<7;1;1;2;>" matches neither key 2017 nor the value 20.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Adds a private installation of queue managers to the shared request fixture. SetUp only prepares
// the environment: a test makes its queue managers, calls start() when the agent is to see them,
// and changes environment variables before that call.
class ZgtAgentRequestsEndToEnd : public zgttest::ZgtAgentRequestTest {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) unsetenv(name);
    ZgtAgentRequestTest::SetUp();
    // The log goes below the private root, away from other runs. setenv copies the string, so the
    // temporary path may go at the end of the statement.
    setenv("ZGT_VX_LOG_NAME", (installation_.root() + "/RZGTVXLG").c_str(), 1);
    setenv("ZGT_NODENAME", "zgt-e2e-node", 1);
  }
  void TearDown() override {
    // The base goes first because it stops an agent that a failed test left running; the variables
    // are cleared once that agent has ended.
    ZgtAgentRequestTest::TearDown();
    for (const char* name : kVariables) unsetenv(name);
  }
  // A system command; its row's return and reason codes.
  std::pair<std::string, std::string> command(int type, const std::string& system, const std::string& attributes = "",
                                              const std::string& through = "") {
    std::vector<std::string> terms = {"MGSYS=" + system, "CMDTYPE=" + std::to_string(type)};
    if (!attributes.empty()) terms.push_back("ATTRBLOB=" + attributes);
    if (!through.empty()) terms.push_back("THRUMGSYS=" + through);
    const auto rows = sample("ZGTSRCA", terms);
    // Anything but a single row becomes "no row", so a failed sample shows up in the caller's
    // comparison instead of in an access to a missing row.
    if (rows.size() != 1) return {"no row", ""};
    return {rows[0].at("rc"), rows[0].at("reason")};
  }
  // Reads the file anew on each call, so a test sees what the last command left in it. The text is
  // empty when the file cannot be opened.
  std::string vxsIni() const {
    std::ifstream in(installation_.root() + "/var/vxm/vxs.ini");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Returns the program's output whatever its exit code, as the tests look for words in the text
  // and print it when they are missing.
  std::string status(const std::string& name) {
    const vx::test::RunResult r = installation_.run("dspvxm", {"-m", name});
    return r.output;
  }
  // For preparing steps that must succeed. The ASSERT leaves this helper only: the test is marked
  // as failed but goes on with its next statement.
  void run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "") {
    const vx::test::RunResult r = installation_.run(program, args, input);
    ASSERT_EQ(r.exitCode, 0) << program << "\n" << r.output;
  }

  // Destroyed before the base's agent_, since members of a derived class go first. The agent must
  // therefore have ended by then, which TearDown sees to.
  vx::test::Installation installation_;
};

// Takes three queue managers through their life by commands of the agent, and a fourth, QMC, that
// was made outside it. The steps build on each other: QMB's connection is counted in the agent's
// output at the very end.
TEST_F(ZgtAgentRequestsEndToEnd, CreateConnectStartStopAndDelete) {
  start();
  const std::string services = attribute(3837, "1") + attribute(3791, "1") +
                               attribute(3790, "SYSTEM.DEFAULT.LOCAL.QUEUE") + attribute(3825, "1") +
                               attribute(3824, "SYSTEM.DEFAULT.LOCAL.QUEUE");
  EXPECT_EQ(command(1, "QMA", services), std::make_pair(std::string("0"), std::string("0")));
  EXPECT_TRUE(contains(status("QMA"), "Running")) << status("QMA");
  // The line break and the indent belong to the match: they tie the name to the default stanza.
  // "Name=QMA" alone could also come from the queue manager's own entry, the kind of line looked
  // for after the delete of QMC.
  EXPECT_TRUE(contains(vxsIni(), "DefaultQueueManager:\n   Name=QMA")) << vxsIni();
  // What goes on in the background after a command has answered, waited for in real time.
  const auto eventually = [](const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Asks once more after the loop, so a condition that came true during the last sleep still
    // counts. One that held in the loop is evaluated again too, so it should be a lasting state
    // and not a passing one.
    return condition();
  };
  const auto startedInTheBackground = [&](const char* program) {
    return eventually([&] { return vx::processRunning(program, {"QMA"}); });
  };
  EXPECT_TRUE(startedInTheBackground("runvxtrm")) << "a trigger monitor";
  EXPECT_TRUE(startedInTheBackground("runvxchi")) << "a channel initiator";

  EXPECT_EQ(command(1, "QMB", attribute(3823, "2")).first, "0");
  EXPECT_FALSE(contains(status("QMB"), "DEFAULT(YES)")) << status("QMB");
  EXPECT_FALSE(vx::processRunning("runvxtrm", {"QMB"})) << "none asked for";
  // A create's numbers are read as integers: a word is 0, so DEFQMGR "yes"
  // makes no default queue manager, LOGTYPE "linear" leaves the log type to
  // crtvxm and AUTTRIGMON "on" starts no trigger monitor; the command runs.
  EXPECT_EQ(command(1, "QMD", attribute(3837, "yes") + attribute(3823, "linear") + attribute(3791, "on") +
                                  attribute(3790, "SYSTEM.DEFAULT.LOCAL.QUEUE")),
            std::make_pair(std::string("0"), std::string("0")));
  EXPECT_TRUE(contains(status("QMD"), "Running")) << status("QMD");
  EXPECT_FALSE(contains(status("QMD"), "DEFAULT(YES)")) << status("QMD");
  EXPECT_FALSE(vx::processRunning("runvxtrm", {"QMD"})) << "AUTTRIGMON is not 1";

  EXPECT_EQ(command(2, "QMB").first, "0") << "already connected";
  EXPECT_EQ(command(2, "QMB").first, "0");
  EXPECT_EQ(command(11, "QMB").first, "0");
  const auto connections = sample("ZGTCONN", {"MGSYS=QMA"});
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].at("rc"), "0");
  EXPECT_EQ(connections[0].at("mgsysver"), "0");

  // Stop refused while a get request waits for a command server that is gone.
  run("endvxcsv", {"QMB"});
  // The submit is accepted although nobody can answer it yet. This leaves the unit of work open,
  // which is what makes the stop on the next line end with 725.
  EXPECT_EQ(submit(31, "QMB", element("SYSTEM.DEFAULT.LOCAL.QUEUE", kLocalQueue, 1)), "0");
  EXPECT_EQ(command(4, "QMB").first, "725");
  EXPECT_TRUE(contains(status("QMB"), "Running")) << status("QMB");
  run("strvxcsv", {"QMB"});
  // The same unit of work now completes with its one result, so the refused stop has cost the
  // request nothing.
  const Collected waited = collect(31, "QMB");
  EXPECT_EQ(waited.trailer, "224");
  EXPECT_EQ(waited.results.size(), 1u);

  // Delete: connected, running but not connected, stopped.
  EXPECT_EQ(command(5, "QMA").first, "720");
  // Made with the installation's own programs, so the agent has no connection to it when the
  // delete arrives.
  installation_.createAndStart("QMC");
  run("strvxcsv", {"QMC"});
  EXPECT_EQ(command(5, "QMC").first, "720") << "connects and refuses";
  EXPECT_EQ(sample("ZGTCONN", {"MGSYS=QMC"}).at(0).at("rc"), "0") << "the connection stays";
  EXPECT_EQ(command(6, "QMC").first, "0") << "stop (controlled)";
  // A controlled stop is accepted at once; the queue manager ends after the answer.
  EXPECT_TRUE(eventually([&] { return contains(status("QMC"), "Ended normally"); })) << status("QMC");
  EXPECT_EQ(command(3, "QMC").first, "0") << "start of an ended queue manager";
  EXPECT_TRUE(contains(status("QMC"), "Running")) << status("QMC");
  // Unlike after the controlled stop there is no wait here: the delete follows directly and is
  // expected to find the queue manager ended.
  EXPECT_EQ(command(8, "QMC").first, "0") << "stop (immediate)";
  EXPECT_EQ(command(5, "QMC").first, "0") << "the delete program's code";
  EXPECT_FALSE(contains(vxsIni(), "Name=QMC")) << vxsIni();

  // The agent is stopped first so that its error output is complete before the messages are
  // counted.
  const Outcome agent = stop();
  size_t connects = 0;
  // Each search begins one character after the last hit, so repeated messages are counted one by
  // one. The create and the connect commands for QMB must have left a single one.
  for (size_t at = agent.err.find("Successfully Connected to Queue Manager QMB"); at != std::string::npos;
       at = agent.err.find("Successfully Connected to Queue Manager QMB", at + 1))
    ++connects;
  EXPECT_EQ(connects, 1u) << "connect twice makes one connection";
}

// One unit of work with nine elements of different types, then a second one over a new connection
// with another option. The objects are defined before the agent starts.
TEST_F(ZgtAgentRequestsEndToEnd, GetReadsObjectsOverPCF) {
  installation_.createAndStart("QMG");
  run("strvxcsv", {"QMG"});
  run("runvxsc", {"QMG"},
      "DEFINE QLOCAL(APP.ONE)\nDEFINE QLOCAL(APP.TWO)\nDEFINE QALIAS(APP.ALIAS) TARGET(APP.ONE)\n"
      "DEFINE PROCESS(APP.PROC)\nDEFINE NAMELIST(APP.LIST)\nDEFINE CHANNEL(APP.SVRCONN) CHLTYPE(SVRCONN)\n"
      "DEFINE LISTENER(APP.LSR) TRPTYPE(TCP)\nDEFINE SERVICE(APP.SVC)\n");
  run("vxsput", {"SYSTEM.DURABLE.MODEL.QUEUE", "QMG"});  // makes a permanent dynamic queue
  start();
  ASSERT_EQ(command(2, "QMG").first, "0");

  // The elements have CORRID 1 to 9, so a failure row can be traced to its element. Elements 1 and
  // 2 overlap on purpose: both match the three APP queues.
  ASSERT_EQ(submit(41, "QMG",
                   element("APP.*", kQueue, 1) + element("*", kQueue, 2) + element("APP.SVRCONN", kChannel, 3) +
                       element("APP.LIST", kNamelist, 4) + element("APP.PROC", kProcess, 5) +
                       element("*", kListener, 6) + element("*", kService, 7) + element("", kQueueManager, 8) +
                       element("X", kStorageClass, 9)),
            "0");
  const Collected got = collect(41, "QMG");
  ASSERT_EQ(got.trailer, "224");
  int appQueues = 0, permanentDynamic = 0, temporaryDynamic = 0, qmgr = 0;
  for (const std::string& result : got.results) {
    // Counts results, not different queues, so a queue returned for two elements counts twice.
    if (contains(result, attribute(2016, "APP.ONE")) || contains(result, attribute(2016, "APP.TWO")) ||
        contains(result, attribute(2016, "APP.ALIAS")))
      ++appQueues;
    // Both attributes must be in the same result. The counts for the values 2 and 3 of attribute 7
    // are kept apart because the two kinds of dynamic queue are left out for different reasons.
    if (contains(result, attribute(7, "2")) && contains(result, attribute(20, "1"))) ++permanentDynamic;
    if (contains(result, attribute(7, "3")) && contains(result, attribute(20, "1"))) ++temporaryDynamic;
    if (contains(result, attribute(2015, "QMG"))) ++qmgr;
  }
  // Three queues for element 1 and the same three for element 2 make 3 + 3 = 6.
  EXPECT_EQ(appQueues, 6) << "APP.* and * both list the three";
  EXPECT_EQ(temporaryDynamic, 0) << "the agent's own reply queue is left out";
  EXPECT_EQ(permanentDynamic, 0) << "without SUPDYNQ";
  EXPECT_EQ(qmgr, 1);
  // The flags gather over the results, as the test does not rely on their order. The namelist is
  // looked for by its bare name, the others by a whole attribute.
  bool channel = false, process = false, namelist = false, listener = false, service = false;
  for (const std::string& result : got.results) {
    channel = channel || contains(result, attribute(3501, "APP.SVRCONN"));
    process = process || contains(result, attribute(2012, "APP.PROC"));
    namelist = namelist || contains(result, "APP.LIST");
    listener = listener || contains(result, attribute(3554, "APP.LSR"));
    service = service || contains(result, attribute(2077, "APP.SVC"));
  }
  EXPECT_TRUE(channel && process && namelist && listener && service)
      << channel << process << namelist << listener << service;
  // One element of nine fails, and the unit of work still ends with 224 and the other objects'
  // results: a refused element does not spoil its neighbours.
  ASSERT_EQ(got.failures.size(), 1u);
  EXPECT_EQ(got.failures[0].at("rc"), "707") << "storage classes are not served";
  EXPECT_EQ(got.failures[0].at("corrid"), "9");

  // A connection that processes dynamic queues.
  ASSERT_EQ(command(4, "QMG").first, "0");
  installation_.run("strvxm", {"QMG"});
  run("strvxcsv", {"QMG"});
  ASSERT_EQ(command(2, "QMG", attribute(3808, "1")).first, "0");
  ASSERT_EQ(submit(42, "QMG", element("*", kQueue, 1)), "0");
  // The permanent dynamic queue made by vxsput has outlived the restart, so the same "*" request
  // that left it out before must now return it once.
  int dynamic = 0;
  for (const std::string& result : collect(42, "QMG").results)
    if (contains(result, attribute(7, "2")) && contains(result, attribute(20, "1"))) ++dynamic;
  EXPECT_EQ(dynamic, 1) << "with SUPDYNQ";
}

TEST_F(ZgtAgentRequestsEndToEnd, AuthorityAttributeFromTheDumpProgramAndFromTheFiles) {
  // QMS answers command level 530 (the dump program), QMT 510 (the files,
  // which name groups).
  for (const char* name : {"QMS", "QMT"}) {
    installation_.createAndStart(name);
    run("strvxcsv", {name});
    run("runvxsc", {name}, "DEFINE QLOCAL(APP.SEC)\nDEFINE CHANNEL(APP.CHL) CHLTYPE(SVRCONN)\n");
    run("setvxaut", {"-m", name, "-t", "queue", "-n", "APP.SEC", "-g", "ops56", "+put", "+browse"});
    run("setvxaut", {"-m", name, "-t", "queue", "-n", "APP.SEC", "-g", "staff56", "+get"});
  }
  // Set before the agent starts and connects, so that the connection meets the lower level from
  // the beginning.
  run("vxtestsw", {"-m", "QMT", "cmdlevel", "510"});
  start();
  // Reads APP.SEC and APP.CHL; the queue's AUTH text, or "" without one.
  const auto read = [&](int luwid, const std::string& system) {
    EXPECT_EQ(submit(luwid, system, element("APP.SEC", kLocalQueue, 1) + element("APP.CHL", kChannel, 2)), "0");
    const Collected got = collect(luwid, system);
    EXPECT_EQ(got.trailer, "224");
    EXPECT_TRUE(got.failures.empty()) << (got.failures.empty() ? "" : got.failures[0].at("rc"));
    std::string queueAuth;
    for (const std::string& result : got.results) {
      // The position of the attribute's head, without its value, as the value is what the test
      // wants to learn.
      const size_t at = result.find("<2813;1;1;");
      if (contains(result, "APP.CHL")) {
        EXPECT_EQ(at, std::string::npos) << "no channel authorities below 600";
      }
      // Cuts from the head up to, but not including, the closing ";>": "<2813;1;1;a,G,x;>" gives
      // "<2813;1;1;a,G,x". Texts of two systems can then be compared without the rest of their
      // results.
      if (contains(result, "APP.SEC") && at != std::string::npos)
        queueAuth = result.substr(at, result.find(";>", at) - at);
    }
    return queueAuth;
  };
  ASSERT_EQ(command(2, "QMS", attribute(3807, "1")).first, "0");
  ASSERT_EQ(command(2, "QMT", attribute(3807, "1")).first, "0");
  const std::string fromDump = read(51, "QMS");
  // Checking the groups here first gives the later comparisons their worth: two empty texts would
  // be equal as well.
  EXPECT_TRUE(contains(fromDump, "ops56,G,")) << fromDump;
  EXPECT_TRUE(contains(fromDump, "staff56,G,")) << fromDump;
  const std::string fromFiles = read(52, "QMT");
  EXPECT_EQ(fromFiles, fromDump) << "both ways read what setvxaut granted";
  EXPECT_EQ(read(53, "QMT"), fromDump) << "again, from the cached file name";
}

}  // namespace

namespace {

// The order matters: the first connect needs QMX unconnected, the later ones need it connected.
// QMX has a transmission queue named QMFAR but no channel is defined for it, so a message for
// QMFAR has a route and gets no answer.
TEST_F(ZgtAgentRequestsEndToEnd, RemoteConnectFailures) {
  installation_.createAndStart("QMX");
  run("strvxcsv", {"QMX"});
  run("runvxsc", {"QMX"}, "DEFINE QLOCAL(QMFAR) USAGE(XMITQ)\n");
  start();
  EXPECT_EQ(command(2, "QMFAR", "", "QMX").first, "710") << "the through-system is not connected";
  ASSERT_EQ(command(2, "QMX").first, "0");
  EXPECT_EQ(command(2, "QMFAR", "", "NOSUCH").first, "710");
  // Here QMX is connected but has no queue of that name, so the connect fails with a reason code
  // at once instead of polling for an answer.
  EXPECT_EQ(command(2, "QMNOROUTE", "", "QMX"), std::make_pair(std::string("709"), std::string("2087")))
      << "no transmission queue leads there";
  // The remote queue manager never answers: 101 polls on the agent's fast
  // clock. Any command number connects when a through-system is named.
  EXPECT_EQ(command(7, "QMFAR", "", "QMX").first, "703");
  EXPECT_EQ(sample("ZGTCONN", {"MGSYS=QMFAR"}).at(0).at("rc"), "4") << "the failed connection is forgotten";
  // Stopping the agent completes its output; a search for a message that must be absent means
  // little before that.
  const Outcome agent = stop();
  EXPECT_EQ(agent.err.find("ZGTRCA027I Connected to remote Queue Manager QMFAR"), std::string::npos)
      << "a connect that ends 703 is no connection: " << agent.err;
}

}  // namespace
