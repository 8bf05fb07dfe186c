// The broker stand-in's administration face end to end: a running qfnbroker
// answers XML commands on its administration queue, takes registrations on its
// control queue and publishes its events; vxsibrk's verbs reach it through the
// control socket. The agent's side is test code here.
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "broker/admin/core.h"
#include "clock/clock.h"
#include "broker/admin/rfh2.h"
#include "broker/admin/xml.h"
#include "agf/child_output.h"
#include "broker/tools/support.h"
#include "testing/broker_test_fixture.h"
#include "vx/files.h"
#include "vx/names.h"
#include "vx/testing/vx_test_client.h"
#include "vx/vxc.h"

namespace {

using broker::admin::XmlElement;
using broker::test::BrokerInstallation;
using vx::test::Client;

// Drives a live broker from outside and checks what comes back on queues, in its log and in its
// deployment file. The fixture starts a queue manager and a broker for each test and keeps one
// client connection; command() sends XML and takes the reply, registration() subscribes a queue,
// and publication() takes the next event from it. Replies and events are consumed in order from
// shared queues, so a test has to take each message it causes before it looks for a later one.
// Switches set through vxsibrk stay in force until they are set back, which is why the tests undo
// them between steps.
constexpr const char* kReply = "TEST.REPLY";
constexpr const char* kEvents = "TEST.EVENTS";
constexpr const char* kStatus = "TEST.STATUS";

// The text starts at the flow line and ends with a newline, so several results can be joined
// directly behind a group line. The commitCount of 3 is what the report test expects to read back.
std::string flow(const std::string& name, const std::string& uuid, const std::string& state, const std::string& in,
                 const std::string& out) {
  return "flow " + name + " " + uuid + "\n  state=" + state + "\n  commitCount=3\n" + "node IN\n  class=ComOrvVXInputNode\n  queueName=" +
         in + "\nnode OUT\n  class=ComOrvVXOutputNode\n  queueName=" + out + "\n";
}

const std::string kEG1 = "e1000000-0000-4000-8000-000000000001";
const std::string kF1 = "f1000000-0000-4000-8000-000000000001";
// Built from kEG1 and kF1, which must stay above it: objects in one source file are initialized in
// order of definition. The tests depend on this layout, for example on EG1 holding a started flow
// followed by a stopped one, and on F3 running in a separate group.
const std::string kDeployment = "group EG1 " + kEG1 + "\n  traceLogFileSize=2048\n" +
                                flow("F1", kF1, "started", "IN.Q", "OUT.Q") +
                                flow("F2", "f1000000-0000-4000-8000-000000000002", "stopped", "IN2.Q", "OUT2.Q") +
                                "group EG2 e1000000-0000-4000-8000-000000000002\n" +
                                flow("F3", "f1000000-0000-4000-8000-000000000003", "started", "IN3.Q", "OUT3.Q");

// A text that does not parse marks the test as failed but still yields an empty element, so the
// caller's lookups go on and report their own mismatches instead of crashing.
XmlElement parsed(const std::string& text) {
  std::string error;
  auto e = broker::admin::parseXml(text, &error);
  EXPECT_TRUE(e) << error << "\n" << text;
  return e.value_or(XmlElement{});
}

// Takes the result of find() directly, null included. The two placeholders differ, so a failed
// comparison shows whether the element or just its attribute was missing.
std::string attr(const XmlElement* e, const char* name) {
  return e == nullptr ? "<no element>" : e->attribute(name).value_or("<none>");
}

// One broker BRK1 on QM1, started, with the test's queues.
class BrokerAdmin : public ::testing::Test {
 protected:
  // The order matters: the queues need a running queue manager, the broker is created on it, and
  // the client connects last. A fatal failure here keeps the test body from running.
  void SetUp() override {
    installation_.createAndStart("QM1");
    vx::test::RunResult defined = installation_.run(
        "runvxsc", {"QM1"},
        std::string("DEFINE QLOCAL('") + kReply + "')\nDEFINE QLOCAL('" + kEvents + "')\nDEFINE QLOCAL('" + kStatus +
            "')\n");
    ASSERT_EQ(defined.exitCode, 0) << defined.output;
    installation_.createBroker("BRK1", "QM1", kDeployment);
    vx::test::RunResult started = installation_.start("BRK1");
    ASSERT_EQ(started.exitCode, 0) << started.output << installation_.brokerLog("BRK1");
    uuid_ = broker::readValue(installation_.files("BRK1").values, "BrokerUUID").value_or("");
    client_.emplace("QM1");
  }

  // Puts a command and takes its reply; the reply's document.
  XmlElement command(const std::string& body, std::string* rawReply = nullptr) {
    VXMD md = VXMD_DEFAULT;
    // Format is a fixed field of 8 characters without a terminator, so it is filled by length and
    // not as a C string.
    std::memcpy(md.Format, broker::admin::kXmlFormat, 8);
    md.CodedCharSetId = 1208;
    md.MsgType = VXMT_REQUEST;
    vx::setField(md.ReplyToQ, kReply);
    // Only the opening Broker tag is added here; the caller's body has to end with the closing
    // tag, as in "<Report>...</Report></Broker>".
    std::string text = "<Broker uuid=\"" + uuid_ + "\" label=\"BRK1\" version=\"1\">" + body;
    std::string id = client_->put(broker::admin::kAdminQueue, md, text);
    auto reply = client_->get(kReply);
    EXPECT_TRUE(reply) << "no reply to " << text;
    if (!reply) return {};
    // put() returned the id of the request, and the reply must carry it as its correlation id. A
    // leftover reply to an earlier command would therefore show up here.
    EXPECT_EQ(reply->correl(), id);
    EXPECT_EQ(reply->format(), broker::admin::kXmlFormat);
    EXPECT_EQ(reply->md.CodedCharSetId, 1208);
    if (rawReply != nullptr) *rawReply = reply->data;
    // A caller that asks for the raw text gets an empty element back, because parsed() would fail
    // the test on a reply that is malformed on purpose.
    return rawReply != nullptr ? XmlElement{} : parsed(reply->data);
  }

  // A registration on the control queue; the response's folder.
  std::string registration(const std::string& command, const std::string& topic, const std::string& queue,
                           const std::string& correl) {
    std::string folder = "<psc><Command>" + command + "</Command><RegOpt>Local</RegOpt><RegOpt>NonPers</RegOpt>" +
                         "<RegOpt>InformIfRet</RegOpt><RegOpt>CorrelAsId</RegOpt><Topic>" + topic + "</Topic></psc>";
    VXMD md = VXMD_DEFAULT;
    std::memcpy(md.Format, VXFMT_RF_HEADER_2, 8);
    md.Encoding = VXENC_NORMAL;
    md.MsgType = VXMT_REQUEST;
    md.Report = 64;
    vx::setField(md.ReplyToQ, queue);
    // The field is 24 bytes and padded with blanks: "TEST::Events" fills 12 of them and 12 blanks
    // follow. The correl argument must not be longer than 24 characters, since it is copied at its
    // full length.
    std::memset(md.CorrelId, ' ', 24);
    std::memcpy(md.CorrelId, correl.data(), correl.size());
    client_->put(broker::admin::kControlQueue, md, broker::admin::buildRfh2({folder}, "", VXENC_NORMAL));
    auto response = client_->get(queue);
    EXPECT_TRUE(response) << "no response to " << folder;
    if (!response) return "";
    // Just the leading part is compared, because the returned id still has its padding behind the
    // name.
    EXPECT_EQ(response->correl().substr(0, correl.size()), correl);
    auto rfh = broker::admin::parseRfh2(response->data, response->md.Encoding, nullptr);
    EXPECT_TRUE(rfh && !rfh->folders.empty());
    return rfh && !rfh->folders.empty() ? rfh->folders[0] : "";
  }

  struct Publication {
    std::string folder, body;
    VXLONG encoding = 0;
    std::string putDate;
  };
  // Takes one message from the queue, so repeated calls walk through the events in order. No
  // message and a message without a usable header both give nullopt, but the second also fails the
  // test when the header cannot be parsed.
  std::optional<Publication> publication(const std::string& queue) {
    auto m = client_->get(queue);
    if (!m) return std::nullopt;
    auto rfh = broker::admin::parseRfh2(m->data, m->md.Encoding, nullptr);
    EXPECT_TRUE(rfh);
    if (!rfh || rfh->folders.empty()) return std::nullopt;
    // PutDate has no terminator, so the length of 8 is given explicitly. The encoding comes from
    // the message descriptor, the same value the header was parsed with.
    return Publication{rfh->folders[0], rfh->body, m->md.Encoding, std::string(m->md.PutDate, 8)};
  }

  vx::test::RunResult vxsibrk(const std::vector<std::string>& args) { return installation_.runBroker("vxsibrk", args); }
  // vxsibrk run as user and group 65534, who cannot reach the private root.
  static vx::test::RunResult vxsibrkAsAnotherUser(const std::vector<std::string>& args) {
    // All strings and the pointer array are prepared before the fork, because allocating memory in
    // the child of a threaded process could block on a lock that another thread held.
    std::vector<std::string> argv{std::string(BROKER_BIN_DIR) + "/vxsibrk"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers are taken once argv is complete; a later insertion could move the strings and
    // leave them dangling.
    for (std::string& word : argv) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    vx::test::RunResult result;
    // Stays -1 when the pipe cannot be made, the program does not end in time, or it ends by a
    // signal, so none of these can pass for a real exit code.
    result.exitCode = -1;
    int out[2];
    // Close-on-exec removes both original pipe ends from the new program. The copies that dup2
    // places on 1 and 2 do not inherit the flag and stay open for its output.
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    const pid_t child = fork();
    if (child == 0) {
      // System calls only after the fork of a threaded process.
      dup2(out[1], 1);
      dup2(out[1], 2);
      // The user id goes last: once root is given up, the process may no longer change its groups.
      // Exit code 125 means that this step failed, 126 that the program could not be executed.
      if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
        _exit(125);
      execv(pointers[0], pointers.data());
      _exit(126);
    }
    // The parent's copy of the write end has to go, or reading would not reach end of file after
    // the child has exited.
    close(out[1]);
    agf::ChildReader reader(child, out[0]);
    if (reader.finish(std::chrono::steady_clock::now() + std::chrono::seconds(120)) && WIFEXITED(reader.status()))
      result.exitCode = WEXITSTATUS(reader.status());
    result.output = reader.output();
    return result;
  }

  BrokerInstallation installation_;
  std::string uuid_;
  // Optional because the connection can be made only after SetUp has started the queue manager.
  // Members are destroyed in reverse order, so the client goes before the installation it is
  // connected to.
  std::optional<Client> client_;
};

TEST_F(BrokerAdmin, ReportCommandsCarryThePathsTheAgentReads) {
  XmlElement r = command("<Report><BrokerControl></BrokerControl></Report></Broker>");
  EXPECT_EQ(attr(&r, "uuid"), uuid_);
  EXPECT_EQ(attr(&r, "label"), "BRK1");
  EXPECT_EQ(attr(r.find("OverallCompletionCode"), "result"), "success");
  EXPECT_EQ(attr(r.find("OverallCompletionCode.LogEntry"), "number"), "0");
  EXPECT_EQ(attr(r.find("ReportResponse.BrokerControl"), "traceLevel"), "none");

  r = command("<Report recursive=\"no\"><AllExecutionGroups/></Report></Broker>");
  int groups = 0;
  // Each group is answered in a ReportResponse of its own, so the responses are counted among the
  // root's direct children. The lookup by path below then finds the first of them, EG1.
  for (const XmlElement& c : r.children)
    if (c.name == "ReportResponse") ++groups;
  EXPECT_EQ(groups, 2);
  EXPECT_EQ(attr(r.find("ReportResponse.ExecutionGroup"), "uuid"), kEG1);

  // Two Report elements in one command give two ReportResponse children in request order, so
  // children[1] below is the answer about the flows and holds F1 and F2.
  r = command("<ExecutionGroup uuid=\"" + kEG1 +
              "\"><Report recursive=\"no\"><TraceLog/><UserTraceLog/><EventLog/></Report><Report recursive=\"no\">"
              "<AllMessageFlows/></Report></ExecutionGroup></Broker>");
  EXPECT_EQ(attr(r.find("ExecutionGroup.ReportResponse.TraceLog"), "fileSize"), "2048");
  EXPECT_NE(r.find("ExecutionGroup.ReportResponse.EventTraceLog"), nullptr);
  ASSERT_EQ(r.find("ExecutionGroup")->children.size(), 2u);
  const XmlElement& flows = r.find("ExecutionGroup")->children[1];
  ASSERT_EQ(flows.children.size(), 2u);
  EXPECT_EQ(attr(&flows.children[0], "commitCount"), "3");

  r = command("<ExecutionGroup uuid=\"" + kEG1 + "\"><Status><AllMessageFlows/></Status></ExecutionGroup></Broker>");
  const XmlElement* status = r.find("ExecutionGroup.StatusResponse");
  ASSERT_NE(status, nullptr);
  ASSERT_EQ(status->children.size(), 2u);
  // The responses follow the order of the deployment: F1 was deployed as started and F2 as
  // stopped.
  EXPECT_EQ(attr(&status->children[0], "status"), "Started");
  EXPECT_EQ(attr(&status->children[1], "status"), "Stopped");

  // With recursive="yes" the report goes down to the nodes of the flow, whose class names serve as
  // element names and whose settings appear as attributes.
  r = command("<ExecutionGroup uuid=\"" + kEG1 + "\"><Report recursive=\"yes\"><MessageFlow uuid=\"" + kF1 +
              "\"/></Report></ExecutionGroup></Broker>");
  EXPECT_EQ(attr(r.find("ExecutionGroup.ReportResponse.MessageFlow.ComOrvVXInputNode"), "queueName"), "IN.Q");
  EXPECT_EQ(attr(r.find("ExecutionGroup.ReportResponse.MessageFlow.ComOrvVXOutputNode"), "label"), "OUT");
}

TEST_F(BrokerAdmin, AStoppedFlowTakesNoMoreMessagesAndItsStatusEventReachesASubscriber) {
  std::string folder = registration("RegSub", "$SYS/Broker/BRK1/#", kEvents, "TEST::Events");
  EXPECT_NE(folder.find("<Completion>ok</Completion>"), std::string::npos) << folder;
  EXPECT_NE(folder.find("<Reason>0</Reason>"), std::string::npos) << folder;
  // The broker's retained Status comes at once.
  auto retained = publication(kEvents);
  // Taken off the queue here so that the next publication() call sees the event of the stop
  // command and not this one.
  ASSERT_TRUE(retained);
  EXPECT_NE(retained->folder.find("<Topic>$SYS/Broker/BRK1/Status</Topic>"), std::string::npos) << retained->folder;
  EXPECT_NE(retained->folder.find("<PubOpt>IsRetainedPub</PubOpt>"), std::string::npos);
  EXPECT_EQ(attr(parsed(retained->body).find("StatusChange"), "new"), "Started");
  // A "+" pattern on another queue.
  registration("RegSub", "$SYS/Broker/+/Status", kStatus, "TEST::Status");
  ASSERT_TRUE(publication(kStatus));

  // The blanks before Stop belong to the input: whitespace between elements must not disturb the
  // command.
  XmlElement r = command("<ExecutionGroup uuid=\"" + kEG1 + "\">   <Stop><MessageFlow uuid=\"" + kF1 +
                         "\"/></Stop></ExecutionGroup></Broker>");
  EXPECT_EQ(attr(r.find("OverallCompletionCode"), "result"), "success");
  auto event = publication(kEvents);
  ASSERT_TRUE(event);
  EXPECT_NE(event->folder.find("<Topic>$SYS/Broker/BRK1/Status/ExecutionGroup/EG1</Topic>"), std::string::npos);
  XmlElement body = parsed(event->body);
  EXPECT_EQ(attr(body.find("ExecutionGroup.Stop.MessageFlow"), "uuid"), kF1);
  EXPECT_EQ(event->putDate.size(), 8u);
  // A blank date would mean that the publication was put without its date being filled in.
  EXPECT_NE(event->putDate, std::string(8, ' '));
  // The "+" subscriber is not told of a group's status.
  EXPECT_FALSE(client_->get(kStatus, 0));

  // The deployment on disk keeps the state, and the flow takes nothing more.
  std::ifstream in(installation_.files("BRK1").deployment);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("state=stopped"), std::string::npos);
  r = command("<ExecutionGroup uuid=\"" + kEG1 + "\"><Status><AllMessageFlows/></Status></ExecutionGroup></Broker>");
  EXPECT_EQ(attr(r.find("ExecutionGroup.StatusResponse.MessageFlow"), "status"), "Stopped");
  VXMD md = VXMD_DEFAULT;
  for (int i = 0; i < 5; ++i) client_->put("IN.Q", md, "message");
  // Other flows still run: a message through F3 has passed, and IN.Q still holds its five.
  client_->put("IN3.Q", md, "message");
  ASSERT_TRUE(client_->get("OUT3.Q"));
  // The message through F3 gives the broker time to work. Without it, a depth of 5 could merely
  // mean that nothing had been read yet.
  EXPECT_EQ(client_->depth("IN.Q"), 5);

  // Starting the group's flows lets F1 drain the five waiting messages to OUT.Q, which shows that
  // the stop kept them and did not discard them.
  command("<ExecutionGroup uuid=\"" + kEG1 + "\"><Start><AllMessageFlows/></Start></ExecutionGroup></Broker>");
  event = publication(kEvents);
  ASSERT_TRUE(event);
  EXPECT_NE(parsed(event->body).find("ExecutionGroup.Start.AllMessageFlows"), nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(client_->get("OUT.Q")) << i;

  // The broker stops: its Status says so.
  ASSERT_EQ(installation_.stop("BRK1").exitCode, 0);
  auto stopped = publication(kEvents);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(attr(parsed(stopped->body).find("StatusChange"), "new"), "Stopped");
}

// A deployment whose check run hangs (stopped) holds up no control command of the
// administration queue (the broker agent's take-action commands): the check runs
// before the change waits for its turn, and is killed at its limit.
TEST_F(BrokerAdmin, AHungCheckRunHoldsUpNoControlCommand) {
  // This deployment differs from the running one by the test.stopCheck line, which makes it easy
  // to see later whether any of it was taken over.
  const std::string hanging = "group EG1 " + kEG1 + "\n  test.stopCheck=yes\n" +
                              flow("F1", kF1, "started", "IN.Q", "OUT.Q");
  const std::string file = installation_.root() + "/hanging.txt";
  ASSERT_TRUE(vx::replaceFile(file, hanging, 0600));
  // Killed after two minutes of real time, should it wait for ever.
  vx::test::RunResult deployed;
  // The deploy command blocks until the check is killed, so it runs beside the test. It writes to
  // deployed by reference, and nothing here may read that before the join.
  std::thread deploy([&] {
    deployed.exitCode = broker::tools::runProgram({std::string(BROKER_BIN_DIR) + "/vxsibrk", "deploy", "BRK1", file},
                                                  "", &deployed.output, 120 / agf::timeScale());
  });
  const long pid = std::stol(broker::readValue(installation_.files("BRK1").values, "AdminAgentPID").value_or("0"));
  auto checking = [&] {
    for (long child : broker::test::childrenOf(pid)) {
      std::ifstream in("/proc/" + std::to_string(child) + "/cmdline");
      // The arguments in cmdline are separated by null bytes. Reading through iterators keeps them
      // in the string, so find() also sees the arguments behind the first one.
      std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (line.find("--check") != std::string::npos) return true;
    }
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!checking() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Not an ASSERT: returning before the join would destroy a running std::thread, which terminates
  // the whole test program.
  EXPECT_TRUE(checking());
  // Sent while the check is hanging, so a reply here shows that the command did not have to wait
  // for the deployment.
  XmlElement r = command("<ExecutionGroup uuid=\"" + kEG1 + "\"><Stop><MessageFlow uuid=\"" + kF1 +
                         "\"/></Stop></ExecutionGroup></Broker>");
  EXPECT_EQ(attr(r.find("OverallCompletionCode"), "result"), "success");
  deploy.join();
  EXPECT_EQ(deployed.exitCode, 1) << deployed.output;
  EXPECT_NE(deployed.output.find("its check did not end within 60 seconds and was killed"), std::string::npos)
      << deployed.output;
  std::ifstream in(installation_.files("BRK1").deployment);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The refused file must leave no trace in the deployment on disk.
  EXPECT_EQ(text.find("test.stopCheck"), std::string::npos) << text;
  EXPECT_NE(text.find("state=stopped"), std::string::npos) << text;
}

// A subscriber's queue that is gone: the first publication that cannot reach it
// drops its subscriptions with one log line; later publications try it no more.
TEST_F(BrokerAdmin, ASubscriptionWhoseQueueIsGoneIsDroppedAtTheFirstFailure) {
  ASSERT_EQ(installation_.run("runvxsc", {"QM1"}, "DEFINE QLOCAL('GONE.Q')\n").exitCode, 0);
  registration("RegSub", "$SYS/Broker/BRK1/Topic/#", "GONE.Q", "TEST::Gone");
  registration("RegSub", "$SYS/Broker/BRK1/Topic/#", kEvents, "TEST::Events");
  vx::test::RunResult deleted = installation_.run("runvxsc", {"QM1"}, "DELETE QLOCAL('GONE.Q')\n");
  ASSERT_EQ(deleted.exitCode, 0) << deleted.output;
  std::string file = installation_.root() + "/body.xml";
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // vxsibrk reads it.
  std::ofstream(file) << "<Note/>";
  // The first round meets the missing queue, and the other two show that it is not tried again.
  // With a subscription that was kept, the log would hold three failures instead of one.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(vxsibrk({"publish", "BRK1", "$SYS/Broker/BRK1/Topic/a", file}).exitCode, 0);
    ASSERT_TRUE(publication(kEvents)) << i;  // the broker has put this one out
  }
  const std::string log = installation_.brokerLog("BRK1");
  size_t failures = 0;
  for (size_t at = log.find("cannot put to GONE.Q"); at != std::string::npos; at = log.find("cannot put to GONE.Q", at + 1))
    ++failures;
  EXPECT_EQ(failures, 1u) << log;
  EXPECT_NE(log.find("reason 2085; 1 subscriptions to it dropped"), std::string::npos) << log;
}

// A body larger than a socket holds at once reaches a broker that reads it (the
// broker answers "ok" only for the whole body); what this test's client can get
// (up to 256 KiB) is compared, the largest publication is counted.
TEST_F(BrokerAdmin, VxsibrkPublishesABodyOfAnySizeItAllows) {
  registration("RegSub", "$SYS/Broker/BRK1/Topic/#", kEvents, "TEST::Events");
  const struct {
    size_t size;
    bool compared;
  } cases[] = {{1, true}, {128 << 10, true}, {1 << 20, false}};
  // The sizes are 1, 131072 and 1048576 bytes. The last is above the 262144 the client can get, so
  // it stays on the queue and must remain the final case; a later publication() would run into it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string file = installation_.root() + "/body.xml";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(c.size, 'b');
    vx::test::RunResult published = vxsibrk({"publish", "BRK1", "$SYS/Broker/BRK1/Topic/a", file});
    ASSERT_EQ(published.exitCode, 0) << published.output;
    if (!c.compared) {
      // The earlier bodies were taken off again, so a depth of 1 stands for this message alone.
      EXPECT_TRUE(client_->waitDepth(kEvents, 1));
      continue;
    }
    auto p = publication(kEvents);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->body, std::string(c.size, 'b'));
  }
}

TEST_F(BrokerAdmin, VxsibrkPublishesSwitchesFaultsAndChangesAFlow) {
  registration("RegSub", "$SYS/Broker/BRK1/#", kEvents, "TEST::Events");
  ASSERT_TRUE(publication(kEvents));  // the retained Status

  std::string file = installation_.root() + "/body.xml";
  std::ofstream(file) << "<Note text=\"hello\"/>";
  vx::test::RunResult published = vxsibrk({"publish", "BRK1", "$SYS/Broker/BRK1/Topic/a", file, "--retained"});
  ASSERT_EQ(published.exitCode, 0) << published.output;
  auto p = publication(kEvents);
  ASSERT_TRUE(p);
  EXPECT_NE(p->folder.find("<Topic>$SYS/Broker/BRK1/Topic/a</Topic>"), std::string::npos);
  EXPECT_EQ(p->body, "<Note text=\"hello\"/>");

  // This stays on for the rest of the test. Later events still parse because publication() hands
  // the message's own encoding to the header parser.
  ASSERT_EQ(vxsibrk({"switch", "BRK1", "encoding", "546"}).exitCode, 0);
  ASSERT_EQ(vxsibrk({"burst", "BRK1", "3"}).exitCode, 0);
  for (int i = 0; i < 3; ++i) {
    p = publication(kEvents);
    ASSERT_TRUE(p) << i;
    EXPECT_EQ(p->encoding, VXENC_REVERSED);
    EXPECT_NE(p->folder.find("/Burst</Topic>"), std::string::npos);
  }

  // The change of the flow is published as well, under the Configuration topic of its group, and
  // has to be taken before the next check of kEvents.
  ASSERT_EQ(vxsibrk({"flow", "BRK1", "EG1", "F1", "commitCount", "7"}).exitCode, 0);
  p = publication(kEvents);
  ASSERT_TRUE(p);
  EXPECT_NE(p->folder.find("$SYS/Broker/BRK1/Configuration/ExecutionGroup/EG1"), std::string::npos);
  EXPECT_NE(parsed(p->body).find("ExecutionGroup.MessageFlow.Change"), nullptr);

  ASSERT_EQ(vxsibrk({"switch", "BRK1", "result", "failure"}).exitCode, 0);
  EXPECT_EQ(attr(command("<Report><BrokerControl/></Report></Broker>").find("OverallCompletionCode"), "result"),
            "failure");
  // Each switch is set back before the next is tried, so that a reply shows the effect of one
  // switch at a time.
  ASSERT_EQ(vxsibrk({"switch", "BRK1", "result", "success"}).exitCode, 0);
  ASSERT_EQ(vxsibrk({"switch", "BRK1", "malformed", "on"}).exitCode, 0);
  std::string raw;
  command("<Report><BrokerControl/></Report></Broker>", &raw);
  // Here a parse failure is the expected result, which is why the raw reply was requested.
  EXPECT_FALSE(broker::admin::parseXml(raw, nullptr));

  ASSERT_EQ(vxsibrk({"switch", "BRK1", "malformed", "off"}).exitCode, 0);

  // A delay holds each reply back by at least that long on the platform clock.
  ASSERT_EQ(vxsibrk({"switch", "BRK1", "delay", "0.5"}).exitCode, 0);
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(attr(command("<Report><BrokerControl/></Report></Broker>").find("OverallCompletionCode"), "result"),
            "success");
  // Only a lower bound is checked, since a slow machine may add to the delay. The half second is
  // converted from the platform clock to real time before it is compared with steady_clock.
  EXPECT_GE(std::chrono::steady_clock::now() - asked, agf::realDurationSeconds(0.5));
  ASSERT_EQ(vxsibrk({"switch", "BRK1", "delay", "0"}).exitCode, 0);

  // No reply at all: a stop command is carried out (the deployment shows it) but
  // not answered.
  ASSERT_EQ(vxsibrk({"switch", "BRK1", "noreply", "on"}).exitCode, 0);
  {
    // Put by hand because command() would wait for a reply and fail the test when none came.
    VXMD md = VXMD_DEFAULT;
    std::memcpy(md.Format, broker::admin::kXmlFormat, 8);
    vx::setField(md.ReplyToQ, kReply);
    client_->put(broker::admin::kAdminQueue, md,
                 "<Broker><ExecutionGroup uuid=\"e1000000-0000-4000-8000-000000000002\"><Stop><AllMessageFlows/>"
                 "</Stop></ExecutionGroup></Broker>");
  }
  auto f3Stopped = [&] {
    std::ifstream in(installation_.files("BRK1").deployment);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that does not parse, or has no EG2, counts as not stopped yet, and the loop below
    // reads it again until the deadline.
    auto d = broker::readDeployment(text, nullptr);
    return d && d->findGroup("EG2") && !d->findGroup("EG2")->findFlow("F3")->started();
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!f3Stopped()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the stop command was not carried out";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(vxsibrk({"switch", "BRK1", "noreply", "off"}).exitCode, 0);
  // Looked at once the deployment shows the stop, without waiting. The queue must also be empty
  // for the next step, which tells two replies apart by their order.
  EXPECT_FALSE(client_->get(kReply, 0)) << "no reply while noreply was on";
  // Then a reply for no request besides the true one.
  ASSERT_EQ(vxsibrk({"switch", "BRK1", "unknownreply", "on"}).exitCode, 0);
  command("<Report><BrokerControl/></Report></Broker>");  // its own reply comes first
  auto stray = client_->get(kReply);
  ASSERT_TRUE(stray);
  EXPECT_EQ(stray->correl().substr(0, 7), "UNKNOWN");

  vx::test::RunResult refused = vxsibrk({"switch", "BRK1", "nosuch", "1"});
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_NE(refused.output.find("no such switch"), std::string::npos) << refused.output;
  vx::test::RunResult help = vxsibrk({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* word : {"publish", "switch", "noreply", "deregfailure", "encoding", "burst", "flow"})
    EXPECT_NE(help.output.find(word), std::string::npos) << word;
}

// A user who cannot look at a running broker (its files are its own user's)
// is told that the broker cannot be reached by this user, and why, as the
// other refusals say; never that the broker is not running.
TEST_F(BrokerAdmin, AnotherUserIsToldThatTheBrokerCannotBeReached) {
  // Changing to another user and group needs root, so without it the test is skipped and not
  // failed.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"switch", "BRK1", "delay", "30"}, {"burst", "BRK1", "1"}}) {
    SCOPED_TRACE(args.front());
    vx::test::RunResult refused = vxsibrkAsAnotherUser(args);
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    // The whole sentence is matched, including the path of the lock file, so that the user learns
    // which file refused the access.
    EXPECT_NE(refused.output.find("VXSIBRK: broker 'BRK1' cannot be reached by this user: cannot open " +
                                  installation_.files("BRK1").lockFile + ": Permission denied"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find("not running"), std::string::npos) << refused.output;
  }
  // Nothing was changed: the broker answers its own user at once.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(attr(command("<Report><BrokerControl/></Report></Broker>").find("OverallCompletionCode"), "result"),
            "success");
  // The refused switch asked for a delay of 30. Had it taken effect, this reply would have been
  // held back for at least that long.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, agf::realDurationSeconds(30));
}

}  // namespace
