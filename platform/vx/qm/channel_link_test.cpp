// End to end: a local queue manager and a remote one under two installation roots,
// linked both ways by sender channels to each other's client-bindings listener.
#include "vx/qm/channel_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "vx/names.h"
#include "vx/qm/pcf.h"
#include "vx/testing/vx_get_within.h"
#include "vx/testing/vx_test_fixture.h"
#include "vx/vxc.h"
#include "vx/vxpcf.h"

namespace {

using vx::test::Installation;

constexpr const char* kLocal = "QM.LOCAL";
constexpr const char* kRemote = "QM.REMOTE";
// A get's wait runs on the queue managers' clock (scaled by 0.01); a message is
// waited for vx::test::kGetPatience of real time (vx::test::getWithin).
constexpr VXLONG kArrivalWait = 3000000;

TEST(LoopbackPort, AcceptsOnlyLoopbackHostsWithAPort) {
  struct Case {
    const char* name;
    // loopbackPort never returns port 0, so 0 can stand for a refused name.
    int port;  // 0: not a link
  } cases[] = {{"127.0.0.1(1414)", 1414}, {"localhost(80)", 80},  {"127.0.0.1(65535)", 65535},
               {"127.0.0.1(0)", 0},       {"127.0.0.1(65536)", 0}, {"127.0.0.1", 0},
               {"127.0.0.1()", 0},        {"127.0.0.1(12a)", 0},  {"10.0.0.1(1414)", 0},
               {"host.example(1414)", 0}, {"127.0.0.1(1414", 0},  {"127.0.0.1(123456)", 0}};
  for (const Case& c : cases) {
    auto port = vx::qm::loopbackPort(c.name);
    EXPECT_EQ(port.value_or(0), c.port) << c.name;
  }
}

std::string readLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Points the client bindings at a queue manager of either root for the next connect.
void aimAt(const Installation& root, const std::string& qmgr) {
  vx::QMgrFiles f = root.files(qmgr);
  // The environment belongs to the whole process, so the aim holds for later connects until it is
  // changed; connectTo sets it each time just before connecting.
  setenv("VXSERVER", ("127.0.0.1(" + readLine(f.portFile) + ")").c_str(), 1);
  setenv("VXKEYFILE", f.keyFile.c_str(), 1);
}

// Gives each test two running queue managers with both links up. The test program itself is a
// client of both, switching between them through the environment.
class ChannelLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both queue managers are started before either link is made, because link reads the port file
    // of the other side.
    local_.createAndStart(kLocal);
    remote_.createAndStart(kRemote);
    // Each side: a transmission queue named after the other and a sender channel to it.
    link(local_, kLocal, "L.TO.R", remote_, kRemote);
    link(remote_, kRemote, "R.TO.L", local_, kLocal);
    // Must exist before a test sends to it, or the message would be refused and end up on the
    // local dead-letter queue.
    script(remote_, kRemote, "DEFINE QLOCAL('TARGET.Q')\n");
    // START CHANNEL only starts the link's thread, so the tests wait here for the connections to
    // be made.
    waitForStatus(local_, kLocal, "L.TO.R", VXCHS_RUNNING);
    waitForStatus(remote_, kRemote, "R.TO.L", VXCHS_RUNNING);
  }
  void TearDown() override {
    // The variables would otherwise outlast the test and aim later connects at queue managers that
    // are gone.
    unsetenv("VXSERVER");
    unsetenv("VXKEYFILE");
  }

  static std::string script(Installation& root, const std::string& qmgr, const std::string& text) {
    vx::test::RunResult r = root.run("runvxsc", {qmgr}, text);
    EXPECT_EQ(r.exitCode, 0) << text << r.output;
    return r.output;
  }
  static void testSwitch(Installation& root, const std::vector<std::string>& args) {
    vx::test::RunResult r = root.run("vxtestsw", args);
    // A failed ASSERT leaves only this helper; the calling test is marked failed but goes on.
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  static void link(Installation& from, const std::string& fromQMgr, const std::string& channel, Installation& to,
                   const std::string& toQMgr) {
    const vx::QMgrFiles target = to.files(toQMgr);
    // The transmission queue bears the target queue manager's name because putRemote names only
    // the queue and its queue manager, and the tests then look for waiting messages on the queue
    // of that name.
    script(from, fromQMgr,
           "DEFINE QLOCAL('" + toQMgr + "') USAGE(XMITQ)\n"
           "DEFINE CHANNEL('" + channel + "') CHLTYPE(SDR) CONNAME('127.0.0.1(" + readLine(target.portFile) +
               ")') XMITQ('" + toQMgr + "')\n");
    // The key file has to be known before the start, as a link without a key cannot connect and
    // goes into its retry wait.
    testSwitch(from, {"-m", fromQMgr, "channel", channel, "keyfile", target.keyFile});
    script(from, fromQMgr, "START CHANNEL('" + channel + "')\n");
  }
  // Waits (real time, generously) until the channel shows the status (the script
  // processor shows its number).
  static void waitForStatus(Installation& root, const std::string& qmgr, const std::string& channel,
                            VXLONG status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string output;
    while (std::chrono::steady_clock::now() < deadline) {
      output = root.run("runvxsc", {qmgr}, "DISPLAY CHSTATUS('" + channel + "')\n").output;
      // The leading space keeps the search from matching inside CHSTATUS(, and the closing
      // parenthesis keeps a number from matching the start of a longer one.
      if (output.find(" STATUS(" + std::to_string(status) + ")") != std::string::npos) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Shows the last output, so a failure tells which status the channel was in instead.
    FAIL() << channel << " never showed " << status << ":\n" << output;
  }

  // Connects through the client bindings to a queue manager of either root.
  static VXHCONN connectTo(const Installation& root, const std::string& qmgr) {
    aimAt(root, qmgr);
    VXHCONN hconn = 0;
    VXLONG cc, rc;
    VXCONN(qmgr.c_str(), &hconn, &cc, &rc);
    EXPECT_EQ(cc, VXCC_OK) << rc;
    return hconn;
  }
  static VXHOBJ openQueue(VXHCONN hconn, const std::string& name, VXLONG options, const std::string& qmgr = "",
                          std::string* opened = nullptr, const char* dynamic = "") {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, name);
    vx::setField(od.ObjectQMgrName, qmgr);
    vx::setField(od.DynamicQName, dynamic);
    VXHOBJ hobj = 0;
    VXLONG cc, rc;
    VXOPEN(hconn, &od, options, &hobj, &cc, &rc);
    EXPECT_EQ(cc, VXCC_OK) << name << " " << rc;
    // The open writes the name of the queue it really opened back into the descriptor; for a model
    // queue that is the generated name, which the replies must be sent to.
    if (opened != nullptr) *opened = vx::fieldText(od.ObjectName);
    return hobj;
  }
  // Gets the next message, waiting up to vx::test::kGetPatience; false when none came.
  static bool getMessage(VXHCONN hconn, VXHOBJ hobj, VXMD& md, std::string& data) {
    // Reset for each call, so that no identifier of the previous message is carried into the next
    // get.
    md = VXMD_DEFAULT;
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = VXGMO_WAIT | VXGMO_NO_SYNCPOINT;
    gmo.WaitInterval = kArrivalWait;
    std::vector<char> buffer(65536);
    VXLONG length = 0, cc, rc;
    vx::test::getWithin(hconn, hobj, &md, &gmo, static_cast<VXLONG>(buffer.size()), buffer.data(), &length, &cc, &rc);
    // Any failed get reads as no message, not only an empty queue.
    if (cc == VXCC_FAILED) return false;
    data.assign(buffer.data(), static_cast<size_t>(length));
    return true;
  }
  static VXLONG depth(VXHCONN hconn, const std::string& queue) {
    VXHOBJ hobj = openQueue(hconn, queue, VXOO_INQUIRE);
    // Starts at -1, a value no queue depth can have, so an inquiry that fills in nothing cannot
    // pass for an expected depth.
    VXLONG selector = VXIA_CURRENT_Q_DEPTH, value = -1, cc, rc;
    VXINQ(hconn, hobj, 1, &selector, 1, &value, 0, nullptr, &cc, &rc);
    EXPECT_EQ(cc, VXCC_OK) << rc;
    VXCLOSE(hconn, &hobj, VXCO_NONE, &cc, &rc);
    return value;
  }
  // Puts one message to a queue of the remote queue manager through the local one.
  static VXMD putRemote(VXHCONN hconn, const std::string& queue, const std::string& data,
                        const char* format = VXFMT_STRING, const std::string& replyTo = "") {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, queue);
    vx::setField(od.ObjectQMgrName, kRemote);
    VXMD md = VXMD_DEFAULT;
    std::memcpy(md.Format, format, 8);
    // A reply queue turns the message into a request; without one it is a datagram.
    md.MsgType = replyTo.empty() ? VXMT_DATAGRAM : VXMT_REQUEST;
    // Priority, persistence and correlation identifier are given recognizable values, so that a
    // test can tell whether the descriptor crossed the link intact.
    md.Priority = 7;
    md.Persistence = VXPER_PERSISTENT;
    // The text is exactly 24 characters and fills the field without its terminator.
    std::memcpy(md.CorrelId, "correlation-of-the-test!", 24);
    vx::setField(md.ReplyToQ, replyTo);
    VXPMO pmo = VXPMO_DEFAULT;
    pmo.Options = VXPMO_NO_SYNCPOINT;
    VXLONG cc, rc;
    VXPUT1(hconn, &od, &md, &pmo, static_cast<VXLONG>(data.size()), data.data(), &cc, &rc);
    EXPECT_EQ(cc, VXCC_OK) << rc;
    // Returned after the put, so it carries the message identifier that the arrival and reply
    // checks compare with.
    return md;
  }

  Installation local_;
  Installation remote_{Installation::Role::Remote};
};

TEST_F(ChannelLinkTest, MessageArrivesWithItsDescriptor) {
  VXHCONN localConn = connectTo(local_, kLocal);
  VXMD put = putRemote(localConn, "TARGET.Q", "over the link");
  VXHCONN remoteConn = connectTo(remote_, kRemote);
  VXHOBJ target = openQueue(remoteConn, "TARGET.Q", VXOO_INPUT_SHARED);
  VXMD got;
  std::string data;
  ASSERT_TRUE(getMessage(remoteConn, target, got, data));
  EXPECT_EQ(data, "over the link");
  // The identifier given by the first put must survive, although the link puts the message a
  // second time at the target.
  EXPECT_EQ(std::memcmp(got.MsgId, put.MsgId, 24), 0);
  EXPECT_EQ(std::memcmp(got.CorrelId, put.CorrelId, 24), 0);
  EXPECT_EQ(std::string(got.Format, 8), VXFMT_STRING);
  EXPECT_EQ(got.Priority, 7);
  EXPECT_EQ(got.Persistence, VXPER_PERSISTENT);
  // The context the local queue manager gave it, not the link's.
  EXPECT_EQ(vx::fieldText(got.UserIdentifier, 12), vx::currentUserName());
  // This test program's name; the link connects under the channel name, so L.TO.R here would mean
  // that the original context was lost.
  EXPECT_EQ(vx::fieldText(got.PutApplName, 28), std::string("vx_channel_link_test").substr(0, 28));
  EXPECT_EQ(vx::fieldText(got.ReplyToQMgr, 48), "");
  EXPECT_NE(vx::fieldText(got.PutDate, 8), "");
  VXLONG cc, rc;
  VXDISC(&remoteConn, &cc, &rc);
  VXDISC(&localConn, &cc, &rc);
}

TEST_F(ChannelLinkTest, CommandsToTheRemoteAreAnsweredOnTheLocalReplyQueue) {
  // Recognizable values set on the remote side only; finding them in the answer below shows which
  // queue manager answered.
  testSwitch(remote_, {"-m", kRemote, "platform", "13"});
  testSwitch(remote_, {"-m", kRemote, "cmdlevel", "510"});
  // The command server has to run on the remote side, as it is what reads the command queues used
  // here.
  ASSERT_EQ(remote_.run("strvxcsv", {kRemote}).exitCode, 0);
  VXHCONN hconn = connectTo(local_, kLocal);
  std::string replyQueue;
  // Opening the model queue creates a reply queue with a name made from LINK.*, which replyQueue
  // receives.
  VXHOBJ reply = openQueue(hconn, "SYSTEM.DEFAULT.MODEL.QUEUE", VXOO_INPUT_EXCLUSIVE, "", &replyQueue, "LINK.*");

  // A PCF inquiry of the queue manager.
  vx::pcf::Message inquiry;
  inquiry.header = vx::pcf::header(VXCFT_COMMAND, VXCMD_INQUIRE_Q_MGR);
  std::vector<uint8_t> request = vx::pcf::build(inquiry, false);
  // The request travels over L.TO.R and its answer comes back over R.TO.L, so this needs both
  // links.
  VXMD put = putRemote(hconn, "SYSTEM.ADMIN.COMMAND.QUEUE",
                       std::string(request.begin(), request.end()), VXFMT_ADMIN, replyQueue);
  VXMD got;
  std::string data;
  ASSERT_TRUE(getMessage(hconn, reply, got, data));
  // A reply carries the request's message identifier as its correlation identifier.
  EXPECT_EQ(std::memcmp(got.CorrelId, put.MsgId, 24), 0);
  vx::pcf::Message answer;
  ASSERT_EQ(vx::pcf::parse(reinterpret_cast<const uint8_t*>(data.data()), data.size(), false, answer), 0);
  EXPECT_EQ(answer.header.CompCode, VXCC_OK);
  // Stops the test before a missing parameter would be dereferenced in the next check.
  ASSERT_NE(answer.find(VXCA_Q_MGR_NAME), nullptr);
  EXPECT_EQ(answer.find(VXCA_Q_MGR_NAME)->trimmed(), kRemote);
  ASSERT_NE(answer.find(VXIA_PLATFORM), nullptr);
  EXPECT_EQ(answer.find(VXIA_PLATFORM)->value, 13);
  ASSERT_NE(answer.find(VXIA_COMMAND_LEVEL), nullptr);
  EXPECT_EQ(answer.find(VXIA_COMMAND_LEVEL)->value, 510);

  // A statement of the command language.
  put = putRemote(hconn, "SYSTEM.COMMAND.INPUT", "DISPLAY QLOCAL('TARGET.Q')", VXFMT_STRING, replyQueue);
  std::vector<std::string> texts;
  // Each line of the answer is a message of its own. The loop ends at the closing VXS9022I, or
  // when no further message comes in time.
  while (getMessage(hconn, reply, got, data)) {
    EXPECT_EQ(std::memcmp(got.CorrelId, put.MsgId, 24), 0);
    texts.push_back(data);
    if (data.compare(0, 8, "VXS9022I") == 0) break;
  }
  // An opening message, one queue and the closing message. Asserted, because the checks below
  // index into the list.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].substr(0, 8), "VXSN205I");
  EXPECT_NE(texts[1].find("QUEUE(TARGET.Q)"), std::string::npos) << texts[1];
  VXLONG cc, rc;
  VXDISC(&hconn, &cc, &rc);
}

TEST_F(ChannelLinkTest, MessagesWaitWhileTheRemoteIsDownAndMoveWhenItIsBack) {
  ASSERT_EQ(remote_.run("endvxm", {"-i", kRemote}).exitCode, 0);
  waitForStatus(local_, kLocal, "L.TO.R", VXCHS_RETRYING);
  VXHCONN localConn = connectTo(local_, kLocal);
  // The put succeeds with the remote down, since it only has to reach the local transmission
  // queue.
  putRemote(localConn, "TARGET.Q", "waited");
  waitForStatus(local_, kLocal, "L.TO.R", VXCHS_RETRYING);
  // The message is counted on the transmission queue, neither lost nor moved to the dead-letter
  // queue.
  EXPECT_EQ(depth(localConn, "QM.REMOTE"), 1);

  vx::test::RunResult started = remote_.run("strvxm", {kRemote});
  ASSERT_EQ(started.exitCode, 0) << started.output;
  // No command restarts the channel: the link gets through by its own retry, to the port that was
  // written into its connection name in SetUp.
  waitForStatus(local_, kLocal, "L.TO.R", VXCHS_RUNNING);
  VXHCONN remoteConn = connectTo(remote_, kRemote);
  VXHOBJ target = openQueue(remoteConn, "TARGET.Q", VXOO_INPUT_SHARED);
  VXMD got;
  std::string data;
  ASSERT_TRUE(getMessage(remoteConn, target, got, data));
  EXPECT_EQ(data, "waited");
  VXLONG cc, rc;
  VXDISC(&remoteConn, &cc, &rc);
  VXDISC(&localConn, &cc, &rc);
}

TEST_F(ChannelLinkTest, StopChannelEndsTheLink) {
  script(local_, kLocal, "STOP CHANNEL('L.TO.R')\n");
  waitForStatus(local_, kLocal, "L.TO.R", VXCHS_STOPPED);
  VXHCONN localConn = connectTo(local_, kLocal);
  putRemote(localConn, "TARGET.Q", "held");
  // No thread serves the stopped channel, so the message must still be there.
  EXPECT_EQ(depth(localConn, "QM.REMOTE"), 1);
  // Replaces the stopped link with a new one. No wait for RUNNING is needed, as the get below
  // waits for the message itself.
  script(local_, kLocal, "START CHANNEL('L.TO.R')\n");
  VXHCONN remoteConn = connectTo(remote_, kRemote);
  VXHOBJ target = openQueue(remoteConn, "TARGET.Q", VXOO_INPUT_SHARED);
  VXMD got;
  std::string data;
  ASSERT_TRUE(getMessage(remoteConn, target, got, data));
  EXPECT_EQ(data, "held");
  VXLONG cc, rc;
  VXDISC(&remoteConn, &cc, &rc);
  VXDISC(&localConn, &cc, &rc);
}

TEST_F(ChannelLinkTest, MessageTheTargetRefusesGoesToTheLocalDeadLetterQueue) {
  VXHCONN hconn = connectTo(local_, kLocal);
  // Accepted locally, because whether the queue exists is only found out when the link puts the
  // message at the target.
  putRemote(hconn, "NO.SUCH.Q", "undeliverable");
  VXHOBJ dead = openQueue(hconn, "SYSTEM.DEAD.LETTER.QUEUE", VXOO_INPUT_SHARED);
  VXMD got;
  std::string data;
  ASSERT_TRUE(getMessage(hconn, dead, got, data));
  EXPECT_EQ(std::string(got.Format, 8), VXFMT_DEAD_LETTER_HEADER);
  // Asserted so that the copy below does not read past a shorter message.
  ASSERT_GE(data.size(), sizeof(VXDLH));
  VXDLH dlh;
  std::memcpy(&dlh, data.data(), sizeof dlh);
  EXPECT_EQ(std::string(dlh.StrucId, 4), "DLH ");
  EXPECT_EQ(dlh.Reason, VXRC_UNKNOWN_OBJECT_NAME);
  EXPECT_EQ(vx::fieldText(dlh.DestQName), "NO.SUCH.Q");
  EXPECT_EQ(vx::fieldText(dlh.DestQMgrName), kRemote);
  // Searched for instead of compared at an offset, since the transmission header and the inner
  // descriptor stand between the dead-letter header and the data.
  EXPECT_NE(data.find("undeliverable"), std::string::npos);
  // The link goes on with the next message.
  EXPECT_EQ(depth(hconn, "QM.REMOTE"), 0);
  // A refused message is not a link failure, so the channel must not have gone into retry.
  waitForStatus(local_, kLocal, "L.TO.R", VXCHS_RUNNING);
  VXLONG cc, rc;
  VXDISC(&hconn, &cc, &rc);
}

TEST_F(ChannelLinkTest, UnknownRemoteQueueManagerGives2087) {
  VXHCONN hconn = connectTo(local_, kLocal);
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, "TARGET.Q");
  vx::setField(od.ObjectQMgrName, "QM.NOWHERE");
  VXHOBJ hobj = 0;
  VXLONG cc, rc;
  // The fixture defines no transmission queue for QM.NOWHERE, so the open itself fails and no link
  // is involved.
  VXOPEN(hconn, &od, VXOO_OUTPUT, &hobj, &cc, &rc);
  EXPECT_EQ(cc, VXCC_FAILED);
  EXPECT_EQ(rc, VXRC_UNKNOWN_REMOTE_Q_MGR);
  VXDISC(&hconn, &cc, &rc);
}

TEST_F(ChannelLinkTest, PeerWithoutTheKeyIsRefused) {
  // A link given some other key retries and never delivers.
  char pattern[] = "/tmp/vxkey.XXXXXX";
  // mkstemp replaces the X characters in place, so pattern holds the real path from here on.
  int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  // readKey accepts only a line of exactly the key's length; with any other length the link would
  // retry without ever asking the remote, and the refusal would not be tested.
  const std::string wrong(64, 'a');
  ASSERT_EQ(write(fd, (wrong + "\n").data(), wrong.size() + 1), static_cast<ssize_t>(wrong.size() + 1));
  close(fd);
  // The key is read only when connecting, so the running link has to be stopped before another key
  // can matter.
  script(local_, kLocal, "STOP CHANNEL('L.TO.R')\n");
  waitForStatus(local_, kLocal, "L.TO.R", VXCHS_STOPPED);
  testSwitch(local_, {"-m", kLocal, "channel", "L.TO.R", "keyfile", pattern});
  script(local_, kLocal, "START CHANNEL('L.TO.R')\n");
  waitForStatus(local_, kLocal, "L.TO.R", VXCHS_RETRYING);
  VXHCONN localConn = connectTo(local_, kLocal);
  putRemote(localConn, "TARGET.Q", "kept out");
  waitForStatus(local_, kLocal, "L.TO.R", VXCHS_RETRYING);
  EXPECT_EQ(depth(localConn, "QM.REMOTE"), 1);
  // A client of the bindings without the key is refused the same way.
  aimAt(remote_, kRemote);
  // Set after aimAt, which has just pointed the variable at the right key file.
  setenv("VXKEYFILE", pattern, 1);
  VXHCONN refused = 0;
  VXLONG cc, rc;
  VXCONN(kRemote, &refused, &cc, &rc);
  EXPECT_EQ(cc, VXCC_FAILED);
  EXPECT_EQ(rc, VXRC_NOT_AUTHORIZED);
  unlink(pattern);
  // connectTo aims again with the remote's own key, so this connection is accepted and can look at
  // the target queue.
  VXHCONN remoteConn = connectTo(remote_, kRemote);
  // Together with the depth of 1 on the local side, this shows that the message never crossed.
  EXPECT_EQ(depth(remoteConn, "TARGET.Q"), 0);
  VXDISC(&remoteConn, &cc, &rc);
  VXDISC(&localConn, &cc, &rc);
}

}  // namespace
