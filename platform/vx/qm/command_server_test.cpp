// End to end: a queue manager with its command server, PCF requests put through the
// server bindings, replies read from a dynamic reply queue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "clock/clock.h"
#include "vx/names.h"
#include "vx/qm/pcf.h"
#include "vx/testing/vx_get_within.h"
#include "vx/testing/vx_test_fixture.h"
#include "vx/vxc.h"

namespace {

using vx::pcf::Message;
using vx::pcf::Parameter;

constexpr const char* kQMgr = "QM.CSV";
// A get's wait runs on the queue manager's clock (scaled by 0.01); a reply the
// test waits for is waited for vx::test::kGetPatience of real time
// (vx::test::getWithin), a reply that must not come only the wait given.
constexpr VXLONG kReplyWait = 300000;

// One reply as read: descriptor, raw bytes and their parsed form. parseReason stays -1 until
// next() has parsed the data; 0 then means that it parsed.
struct Reply {
  VXMD md;
  std::vector<uint8_t> data;
  Message pcf;
  VXLONG parseReason = -1;
};

// Gives each test its own queue manager with a running command server, a connection and a dynamic
// reply queue. Requests go out through putRaw() or put(), replies come back through next() or
// answer(), and ask() joins the two. script() and testSwitch() reach the same queue manager
// through its command-line programs.
class CommandServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_.createAndStart(kQMgr);
    ASSERT_EQ(install_.run("strvxcsv", {kQMgr}).exitCode, 0);
    VXLONG cc, rc;
    VXCONN(kQMgr, &hconn_, &cc, &rc);
    ASSERT_EQ(cc, VXCC_OK) << rc;
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, "SYSTEM.DEFAULT.MODEL.QUEUE");
    // The open replaces the model queue's name in od.ObjectName with the one generated from this
    // pattern; replyName_ is read from there and goes into the requests as their reply-to queue.
    vx::setField(od.DynamicQName, "TEST.REPLY.*");
    VXOPEN(hconn_, &od, VXOO_INPUT_EXCLUSIVE, &reply_, &cc, &rc);
    ASSERT_EQ(cc, VXCC_OK) << rc;
    replyName_ = vx::fieldText(od.ObjectName);
  }
  void TearDown() override {
    VXLONG cc, rc;
    // Ends the connection while install_ still exists: it is destroyed with the fixture, after
    // TearDown.
    VXDISC(&hconn_, &cc, &rc);
  }

  // Runs statements through runvxsc and keeps the output for checks on lastOutput_. Tests pass 10
  // as the exit code of a refused or failed statement. A failed ASSERT here leaves only this
  // helper, not the test, and lastOutput_ then still holds the previous output.
  void script(const std::string& text, int expectedExit = 0) {
    vx::test::RunResult r = install_.run("runvxsc", {kQMgr}, text);
    ASSERT_EQ(r.exitCode, expectedExit) << r.output;
    lastOutput_ = r.output;
  }
  // args is what follows the queue manager's name, such as csvdelay 1000, or clear to drop the
  // switches again.
  void testSwitch(const std::vector<std::string>& args) {
    std::vector<std::string> all{"-m", kQMgr};
    all.insert(all.end(), args.begin(), args.end());
    vx::test::RunResult r = install_.run("vxtestsw", all);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }

  // Puts raw request bytes; returns the request's message id.
  std::string putRaw(const std::vector<uint8_t>& data, VXLONG encoding = VXENC_NATIVE, VXLONG ccsid = 819,
                     const char* format = VXFMT_ADMIN, const std::string& replyTo = "",
                     VXLONG expiry = VXEI_UNLIMITED) {
    // encoding, ccsid and format go into the descriptor as given and are not checked against data,
    // which lets tests send requests that contradict themselves.
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, "SYSTEM.ADMIN.COMMAND.QUEUE");
    VXMD md = VXMD_DEFAULT;
    md.MsgType = VXMT_REQUEST;
    md.Expiry = expiry;
    md.Encoding = encoding;
    md.CodedCharSetId = ccsid;
    std::memcpy(md.Format, format, 8);
    vx::setField(md.ReplyToQ, replyTo.empty() ? replyName_ : replyTo);
    VXPMO pmo = VXPMO_DEFAULT;
    VXLONG cc, rc;
    VXPUT1(hconn_, &od, &md, &pmo, static_cast<VXLONG>(data.size()), data.data(), &cc, &rc);
    EXPECT_EQ(cc, VXCC_OK) << rc;
    // The put fills in the message id. It is binary, so the length of 24 is given explicitly; a
    // zero byte would otherwise end the string.
    return std::string(reinterpret_cast<const char*>(md.MsgId), 24);
  }
  // The bytes and the descriptor's encoding must agree, because the server picks the byte order
  // for parsing from the descriptor.
  std::string put(const Message& m, bool big = false) {
    return putRaw(vx::pcf::build(m, big), big ? VXENC_NORMAL : VXENC_NATIVE);
  }

  // Reads one reply; false when none came: within the patience (real time),
  // or, with an explicit wait, within that wait of the queue manager's clock.
  bool next(Reply& r) { return next(r, kReplyWait, vx::test::kGetPatience); }
  // With an explicit wait the patience defaults to zero, which suits a reply that must not come. A
  // failure other than no message available is reported as a test failure, and false is returned
  // all the same.
  bool next(Reply& r, VXLONG wait, std::chrono::steady_clock::duration patience = {}) {
    // Reset for each read so that no id from the previous reply carries over into this get.
    r.md = VXMD_DEFAULT;
    r.md.Version = VXMD_VERSION_2;
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = VXGMO_WAIT | VXGMO_NO_SYNCPOINT;
    gmo.WaitInterval = wait;
    // 1 << 20 is 1048576 bytes; the buffer is cut to the received length below, so that parse()
    // and size checks see just the reply.
    r.data.assign(1 << 20, 0);
    VXLONG length = 0, cc, rc;
    vx::test::getWithin(hconn_, reply_, &r.md, &gmo, static_cast<VXLONG>(r.data.size()), r.data.data(), &length,
                        &cc, &rc, patience);
    if (cc == VXCC_FAILED) {
      EXPECT_EQ(rc, VXRC_NO_MSG_AVAILABLE);
      return false;
    }
    r.data.resize(static_cast<size_t>(length));
    bool big = (r.md.Encoding & VXENC_INTEGER_MASK) == VXENC_INTEGER_NORMAL;
    r.parseReason = vx::pcf::parse(r.data.data(), r.data.size(), big, r.pcf);
    return true;
  }
  // Reads replies until the one marked last (or none comes).
  std::vector<Reply> answer(const std::string& requestId) {
    // Stops at the reply whose Control says last, so with replies reversed or duplicated it would
    // return too early; those tests call next() directly. If the last one never comes, what did
    // arrive is returned after the patience runs out.
    std::vector<Reply> out;
    Reply r;
    while (next(r)) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.md.CorrelId), 24), requestId);
      out.push_back(r);
      if (r.pcf.header.Control == VXCFC_LAST) break;
    }
    return out;
  }
  std::vector<Reply> ask(const Message& m) { return answer(put(m)); }

  static Message command(VXLONG code) {
    Message m;
    m.header = vx::pcf::header(VXCFT_COMMAND, code);
    return m;
  }
  static Message inquireQueue(const std::string& name) {
    // The cluster test builds a similar inquiry without 1083 and 1002 and then gets no cluster
    // queue replies.
    return command(VXCMD_INQUIRE_Q)
        .add(Parameter::string(2016, name))
        .add(Parameter::integer(20, VXQT_ALL))
        .add(Parameter::integer(1083, 0))
        .add(Parameter::integerList(1002, {1009}));
  }
  // An integer attribute of a queue, through the queue API (no command server needed).
  VXLONG queueValue(const char* queue, VXLONG selector) {
    // value starts at -1, so a failed open or inquiry cannot pass for a real count. Opening for
    // inquiry does not add to the open input count that openInputCount() reads.
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, queue);
    VXHOBJ h;
    VXLONG cc, rc, value = -1;
    VXOPEN(hconn_, &od, VXOO_INQUIRE, &h, &cc, &rc);
    EXPECT_EQ(cc, VXCC_OK);
    VXINQ(hconn_, h, 1, &selector, 1, &value, 0, nullptr, &cc, &rc);
    VXCLOSE(hconn_, &h, VXCO_NONE, &cc, &rc);
    return value;
  }
  // The open input count of the command queue.
  VXLONG openInputCount() { return queueValue("SYSTEM.ADMIN.COMMAND.QUEUE", VXIA_OPEN_INPUT_COUNT); }

  vx::test::Installation install_;
  VXHCONN hconn_ = 0;
  VXHOBJ reply_ = 0;
  std::string replyName_;
  std::string lastOutput_;
};

// Checks what holds for a well-formed answer: format and type of each reply, sequence numbers from
// 1 and the last mark on the final reply alone. A set of four carries 1 to 4, with VXCFC_LAST on
// 4. The loop runs over what came, so the number of replies is for the caller to assert.
void expectSet(const std::vector<Reply>& replies, VXLONG command, VXLONG reason = 0) {
  for (size_t i = 0; i < replies.size(); ++i) {
    const VXCFH& h = replies[i].pcf.header;
    EXPECT_EQ(replies[i].parseReason, 0) << i;
    EXPECT_EQ(std::string(replies[i].md.Format, 8), VXFMT_ADMIN);
    EXPECT_EQ(replies[i].md.MsgType, VXMT_REPLY);
    EXPECT_EQ(h.Type, VXCFT_RESPONSE);
    EXPECT_EQ(h.Command, command);
    EXPECT_EQ(h.MsgSeqNumber, static_cast<VXLONG>(i + 1));
    EXPECT_EQ(h.Control, i + 1 == replies.size() ? VXCFC_LAST : VXCFC_NOT_LAST) << i;
    EXPECT_EQ(h.CompCode, reason == 0 ? VXCC_OK : VXCC_FAILED);
    EXPECT_EQ(h.Reason, reason);
  }
}

TEST_F(CommandServerTest, InquireQueueManagerAnswersOneReplyWithTypedAttributes) {
  auto replies = ask(command(VXCMD_INQUIRE_Q_MGR).add(Parameter::integerList(1001, {1009})));
  ASSERT_EQ(replies.size(), 1u);
  expectSet(replies, VXCMD_INQUIRE_Q_MGR);
  const Message& m = replies[0].pcf;
  // Strings come back padded to their full width: 2015 holds 48 characters, and trimmed() removes
  // the padding before the name is compared.
  EXPECT_EQ(m.find(2015)->trimmed(), kQMgr);
  EXPECT_EQ(m.find(2015)->text.size(), 48u);
  EXPECT_EQ(m.find(2003)->trimmed(), "SYSTEM.ADMIN.COMMAND.QUEUE");
  struct Expect {
    VXLONG id, type;
  } expected[] = {{2, VXCFT_INTEGER},    {31, VXCFT_INTEGER},  {32, VXCFT_INTEGER}, {134, VXCFT_INTEGER},
                  {2006, VXCFT_STRING},  {2014, VXCFT_STRING}, {2032, VXCFT_STRING}, {2049, VXCFT_STRING},
                  {136, VXCFT_INTEGER},  {2025, VXCFT_STRING}};
  for (const Expect& e : expected) {
    ASSERT_NE(m.find(e.id), nullptr) << e.id;
    EXPECT_EQ(m.find(e.id)->type, e.type) << e.id;
  }
  EXPECT_EQ(m.find(31)->value, VXCMDL_CURRENT);
}

TEST_F(CommandServerTest, GenericInquireQueueAnswersOneReplyPerQueueInOrder) {
  // APP.B is defined before APP.A, so the expected order shows that replies are sorted by name and
  // not by definition.
  script("DEFINE QLOCAL('APP.B') MAXDEPTH(100) DESCR('second')\nDEFINE QLOCAL(APP.A)\n"
         "DEFINE QALIAS('APP.C') TARGET('APP.A')\nDEFINE QREMOTE(APP.D) RNAME(X) RQMNAME(QM2) XMITQ(QM2)\n");
  auto replies = ask(inquireQueue("APP.*"));
  ASSERT_EQ(replies.size(), 4u);
  expectSet(replies, VXCMD_INQUIRE_Q);
  const char* names[] = {"APP.A", "APP.B", "APP.C", "APP.D"};
  VXLONG types[] = {VXQT_LOCAL, VXQT_LOCAL, VXQT_ALIAS, VXQT_REMOTE};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(replies[i].pcf.find(2016)->trimmed(), names[i]);
    EXPECT_EQ(replies[i].pcf.find(20)->value, types[i]);
  }
  EXPECT_EQ(replies[1].pcf.find(15)->value, 100);
  EXPECT_EQ(replies[1].pcf.find(2013)->trimmed(), "second");
  EXPECT_EQ(replies[1].pcf.find(3)->type, VXCFT_INTEGER);
  EXPECT_EQ(replies[2].pcf.find(2002)->trimmed(), "APP.A");
  EXPECT_EQ(replies[2].pcf.find(3), nullptr);  // an alias has no depth
  EXPECT_EQ(replies[3].pcf.find(2017)->trimmed(), "QM2");

  // A generic name that matches nothing is an error, not an empty answer: one reply with the
  // reason.
  auto none = ask(inquireQueue("NO.SUCH.*"));
  ASSERT_EQ(none.size(), 1u);
  expectSet(none, VXCMD_INQUIRE_Q, VXRC_UNKNOWN_OBJECT_NAME);
}

TEST_F(CommandServerTest, ClusteredQueuesAnswerAgainAsClusterQueuesWithClusterInformation) {
  // Two of the three queues are in a cluster. They answer twice, first among the queues themselves
  // and then as cluster queues, so 3 + 2 replies are expected.
  script("DEFINE QLOCAL(APP.CL) CLUSTER(CL1) DESCR('in the cluster') DEFPRTY(4)\nDEFINE QLOCAL(APP.PLAIN)\n"
         "DEFINE QALIAS(APP.CLA) TARGET(APP.CL) CLUSTER(CL2)\n");
  auto replies = ask(inquireQueue("APP.*"));
  ASSERT_EQ(replies.size(), 5u) << "three queues, then two cluster queues";
  expectSet(replies, VXCMD_INQUIRE_Q);
  auto qmid = ask(command(VXCMD_INQUIRE_Q_MGR).add(Parameter::integerList(1001, {1009})))[0].pcf.find(2032)->trimmed();
  EXPECT_FALSE(qmid.empty());
  // reply is the index in the answer: 0 to 2 are the queues, 3 and 4 the cluster entries in name
  // order.
  struct Case {
    size_t reply;
    const char* name;
    const char* cluster;
    VXLONG clusterQueueType;
  } cases[] = {{3, "APP.CL", "CL1", VXCQT_LOCAL_Q}, {4, "APP.CLA", "CL2", VXCQT_ALIAS_Q}};
  for (const Case& c : cases) {
    const Message& m = replies[c.reply].pcf;
    EXPECT_EQ(m.find(2016)->trimmed(), c.name);
    EXPECT_EQ(m.find(20)->value, VXQT_CLUSTER) << c.name;
    EXPECT_EQ(m.find(2029)->trimmed(), c.cluster) << c.name;
    EXPECT_EQ(m.find(2031)->trimmed(), kQMgr) << c.name;
    EXPECT_EQ(m.find(2032)->trimmed(), qmid) << c.name;
    EXPECT_EQ(m.find(59)->value, c.clusterQueueType) << c.name;
    EXPECT_EQ(m.find(2037)->text.size(), 12u) << c.name;
    EXPECT_EQ(m.find(2037)->trimmed().size(), 10u) << c.name;
    EXPECT_EQ(m.find(2038)->trimmed().size(), 8u) << c.name;
    EXPECT_EQ(m.find(7), nullptr) << c.name << ": a cluster queue has no definition type";
  }
  EXPECT_EQ(replies[3].pcf.find(2013)->trimmed(), "in the cluster");
  EXPECT_EQ(replies[3].pcf.find(6)->value, 4);

  Message plain = command(VXCMD_INQUIRE_Q).add(Parameter::string(2016, "APP.*")).add(Parameter::integer(20, VXQT_ALL));
  EXPECT_EQ(ask(plain).size(), 3u) << "without cluster information only the queues themselves";
  // APP.CL also exists as a local queue, but asking for VXQT_CLUSTER leaves one reply, the cluster
  // entry.
  Message clusterOnly = command(VXCMD_INQUIRE_Q)
                            .add(Parameter::string(2016, "APP.CL"))
                            .add(Parameter::integer(20, VXQT_CLUSTER))
                            .add(Parameter::integer(1083, 0));
  auto only = ask(clusterOnly);
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].pcf.find(20)->value, VXQT_CLUSTER);
}

TEST_F(CommandServerTest, ResetQueueStatisticsReportsAndRestartsTheCounts) {
  script("DEFINE QLOCAL(STATS.Q)\n");
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, "STATS.Q");
  // Three messages are put and none is read, so 36 and 37 report 3 below and 38 reports 0.
  for (int i = 0; i < 3; ++i) {
    VXMD md = VXMD_DEFAULT;
    VXPMO pmo = VXPMO_DEFAULT;
    VXLONG cc, rc;
    VXPUT1(hconn_, &od, &md, &pmo, 2, "hi", &cc, &rc);
    ASSERT_EQ(cc, VXCC_OK);
  }
  auto first = ask(command(VXCMD_RESET_Q_STATS).add(Parameter::string(2016, "STATS.*")));
  ASSERT_EQ(first.size(), 1u);
  expectSet(first, VXCMD_RESET_Q_STATS);
  EXPECT_EQ(first[0].pcf.find(2016)->trimmed(), "STATS.Q");
  EXPECT_EQ(first[0].pcf.find(36)->value, 3);
  EXPECT_EQ(first[0].pcf.find(37)->value, 3);
  EXPECT_EQ(first[0].pcf.find(38)->value, 0);
  EXPECT_EQ(first[0].pcf.find(35)->type, VXCFT_INTEGER);
  // The first command restarted the counts, so 37 is back to 0, while 36 stays at 3 because the
  // messages are still on the queue.
  auto second = ask(command(VXCMD_RESET_Q_STATS).add(Parameter::string(2016, "STATS.Q")));
  EXPECT_EQ(second[0].pcf.find(37)->value, 0);
  EXPECT_EQ(second[0].pcf.find(36)->value, 3);  // the depth now
}

TEST_F(CommandServerTest, ChannelsTheirStatusAndClusterQueueManagers) {
  script("DEFINE CHANNEL('TO.HUB') CHLTYPE(SDR) TRPTYPE(TCP) CONNAME('hub(1414)') XMITQ('HUB') DESCR('to the hub')\n"
         "DEFINE CHANNEL(FROM.HUB) CHLTYPE(RCVR)\n"
         "DEFINE CHANNEL(TO.CL1) CHLTYPE(CLUSRCVR) CLUSTER(CL1) CONNAME('me(1414)')\n");
  auto channels = ask(command(VXCMD_INQUIRE_CHANNEL)
                          .add(Parameter::string(3501, "*"))
                          .add(Parameter::integer(1511, VXCHT_ALL))
                          .add(Parameter::integerList(1015, {1009})));
  ASSERT_EQ(channels.size(), 3u);
  expectSet(channels, VXCMD_INQUIRE_CHANNEL);
  // Replies are sorted by name: FROM.HUB, TO.CL1, TO.HUB, which puts the sender at index 2.
  const Message& sdr = channels[2].pcf;
  EXPECT_EQ(sdr.find(3501)->trimmed(), "TO.HUB");
  EXPECT_EQ(sdr.find(3501)->text.size(), 20u);
  EXPECT_EQ(sdr.find(1511)->value, VXCHT_SENDER);
  EXPECT_EQ(sdr.find(3506)->trimmed(), "hub(1414)");
  EXPECT_EQ(sdr.find(3502)->trimmed(), "to the hub");
  EXPECT_EQ(sdr.find(3509)->type, VXCFT_STRING_LIST);
  EXPECT_EQ(sdr.find(1575)->type, VXCFT_INTEGER_LIST);
  EXPECT_EQ(sdr.find(3518)->trimmed(), "");  // a password is never shown

  // Type 3 selects the receiver channel, so FROM.HUB is the single match.
  auto senders = ask(command(VXCMD_INQUIRE_CHANNEL).add(Parameter::string(3501, "*")).add(Parameter::integer(1511, 3)));
  ASSERT_EQ(senders.size(), 1u);
  EXPECT_EQ(senders[0].pcf.find(3501)->trimmed(), "FROM.HUB");

  // Built once and asked again after each change below. TO.* matches TO.CL1 as well, but a channel
  // that was not started has no status, so one reply is expected at most.
  Message status = command(VXCMD_INQUIRE_CHANNEL_STATUS)
                       .add(Parameter::string(3501, "TO.*"))
                       .add(Parameter::integerList(1524, {1009}));
  expectSet(ask(status), VXCMD_INQUIRE_CHANNEL_STATUS, VXRCCF_CHL_STATUS_NOT_FOUND);
  script("START CHANNEL(TO.HUB)\n");
  auto running = ask(status);
  ASSERT_EQ(running.size(), 1u);
  expectSet(running, VXCMD_INQUIRE_CHANNEL_STATUS);
  EXPECT_EQ(running[0].pcf.find(1527)->value, VXCHS_RUNNING);
  EXPECT_EQ(running[0].pcf.find(3506)->trimmed(), "hub(1414)");
  testSwitch({"channel", "TO.HUB", "status", "RETRYING"});
  testSwitch({"channel", "TO.HUB", "set", "1534", "42"});
  auto retrying = ask(status);
  EXPECT_EQ(retrying[0].pcf.find(1527)->value, VXCHS_RETRYING);
  EXPECT_EQ(retrying[0].pcf.find(1534)->value, 42);
  script("STOP CHANNEL(TO.HUB)\n");
  EXPECT_EQ(ask(status)[0].pcf.find(1527)->value, VXCHS_STOPPED);

  // No other queue manager is involved: the one reply comes from the cluster-receiver definition
  // TO.CL1.
  auto clusqmgrs = ask(command(VXCMD_INQUIRE_CLUSTER_Q_MGR)
                           .add(Parameter::string(2031, "*"))
                           .add(Parameter::string(3501, "*"))
                           .add(Parameter::integerList(1093, {1009})));
  ASSERT_EQ(clusqmgrs.size(), 1u);
  expectSet(clusqmgrs, VXCMD_INQUIRE_CLUSTER_Q_MGR);
  EXPECT_EQ(clusqmgrs[0].pcf.find(3501)->trimmed(), "TO.CL1");
  EXPECT_EQ(clusqmgrs[0].pcf.find(2029)->trimmed(), "CL1");
  EXPECT_EQ(clusqmgrs[0].pcf.find(2031)->trimmed(), kQMgr);
  EXPECT_EQ(clusqmgrs[0].pcf.find(1084)->type, VXCFT_INTEGER);
}

TEST_F(CommandServerTest, ChannelInstancesAnswerOneStatusReplyEach) {
  script("DEFINE CHANNEL(FROM.MANY) CHLTYPE(RCVR) TRPTYPE(TCP)\n");
  // Naming an instance that does not exist yet creates it, so two instances of one channel report
  // at the same time.
  testSwitch({"channel", "FROM.MANY", "instance", "10.0.0.1(1414)", "status", "RUNNING"});
  testSwitch({"channel", "FROM.MANY", "instance", "10.0.0.2(1414)", "status", "RUNNING"});
  testSwitch({"channel", "FROM.MANY", "instance", "10.0.0.2(1414)", "set", "1534", "7"});
  Message status = command(VXCMD_INQUIRE_CHANNEL_STATUS)
                       .add(Parameter::string(3501, "FROM.MANY"))
                       .add(Parameter::integerList(1524, {1009}));
  // Both replies carry the same channel name; the connection name tells them apart and sets the
  // order. The count of 7 belongs to the second instance alone.
  auto both = ask(status);
  ASSERT_EQ(both.size(), 2u);
  expectSet(both, VXCMD_INQUIRE_CHANNEL_STATUS);
  const char* names[] = {"10.0.0.1(1414)", "10.0.0.2(1414)"};
  VXLONG messages[] = {0, 7};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(both[i].pcf.find(3501)->trimmed(), "FROM.MANY") << i;
    EXPECT_EQ(both[i].pcf.find(3506)->trimmed(), names[i]) << i;
    EXPECT_EQ(both[i].pcf.find(1527)->value, VXCHS_RUNNING) << i;
    EXPECT_EQ(both[i].pcf.find(1534)->value, messages[i]) << i;
  }

  // clear with an instance removes that one; clear without, at the end of the test, removes what
  // is left.
  testSwitch({"channel", "FROM.MANY", "instance", "10.0.0.1(1414)", "clear"});
  auto one = ask(status);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].pcf.find(3506)->trimmed(), "10.0.0.2(1414)");
  testSwitch({"channel", "FROM.MANY", "status", "RUNNING"});  // the channel's own instance besides
  auto two = ask(status);
  ASSERT_EQ(two.size(), 2u);
  // The definition has no CONNAME, so the channel's own instance reports an empty one, and it
  // comes before the named instance.
  EXPECT_EQ(two[0].pcf.find(3506)->trimmed(), "") << "the definition's connection name";
  script("STOP CHANNEL(FROM.MANY)\n");
  for (const Reply& r : ask(status)) EXPECT_EQ(r.pcf.find(1527)->value, VXCHS_STOPPED) << "a stop stops every instance";
  testSwitch({"channel", "FROM.MANY", "clear"});
  expectSet(ask(status), VXCMD_INQUIRE_CHANNEL_STATUS, VXRCCF_CHL_STATUS_NOT_FOUND);
}

TEST_F(CommandServerTest, CommandQueueIsOpenForInputOnlyWhileTheServerRuns) {
  EXPECT_EQ(openInputCount(), 1);
  ASSERT_EQ(install_.run("endvxcsv", {kQMgr}).exitCode, 0);
  EXPECT_EQ(openInputCount(), 0);
  EXPECT_NE(install_.run("endvxcsv", {kQMgr}).exitCode, 0);  // not running
  // The put succeeds with no server running, and the request waits on the queue.
  std::string waiting = put(command(VXCMD_INQUIRE_Q_MGR));
  Reply r;
  // 20000 milliseconds on the queue manager's clock, scaled by 0.01, are 200 milliseconds of real
  // time.
  EXPECT_FALSE(next(r, 20000));
  ASSERT_EQ(install_.run("strvxcsv", {kQMgr}).exitCode, 0);
  EXPECT_EQ(openInputCount(), 1);
  // The request that waited is answered once the server reads again.
  EXPECT_EQ(answer(waiting).size(), 1u);
}

TEST_F(CommandServerTest, ChangeThroughPcfShowsInScriptDisplay) {
  script("DEFINE QLOCAL(CHG.Q) MAXDEPTH(10)\n");
  // The display below shows what the numbers set: 40 appears as QDEPTHHI, 15 as MAXDEPTH and 2013
  // as DESCR.
  auto changed = ask(command(VXCMD_CHANGE_Q)
                         .add(Parameter::string(2016, "CHG.Q"))
                         .add(Parameter::integer(20, VXQT_LOCAL))
                         .add(Parameter::integer(40, 75))
                         .add(Parameter::integer(15, 777))
                         .add(Parameter::string(2013, "changed by pcf")));
  ASSERT_EQ(changed.size(), 1u);
  expectSet(changed, VXCMD_CHANGE_Q);
  script("DISPLAY QLOCAL(CHG.Q)\n");
  EXPECT_NE(lastOutput_.find("MAXDEPTH(777)"), std::string::npos) << lastOutput_;
  EXPECT_NE(lastOutput_.find("QDEPTHHI(75)"), std::string::npos) << lastOutput_;
  EXPECT_NE(lastOutput_.find("DESCR(changed by pcf)"), std::string::npos) << lastOutput_;
  // A parameter the command does not know is refused, not ignored.
  auto wrong = ask(command(VXCMD_CHANGE_Q).add(Parameter::string(2016, "CHG.Q")).add(Parameter::integer(4711, 1)));
  expectSet(wrong, VXCMD_CHANGE_Q, VXRCCF_PARM_ID_ERROR);
}

TEST_F(CommandServerTest, OutOfRangeValuesAreRefusedAndChangeNothing) {
  script("DEFINE QLOCAL(RANGE.Q) MAXDEPTH(10)\n");
  // Each case gives the same bad value twice, as a PCF parameter and as a statement, since both
  // routes must refuse it. Several sit one step past a bound: 10 for a highest priority of 9, 101
  // for 100 per cent, 104857601 for 100 * 1024 * 1024 = 104857600.
  const struct {
    const char* name;
    VXLONG id, value;
    const char* statement;
  } cases[] = {
      {"negative depth", 15, -1, "ALTER QLOCAL(RANGE.Q) MAXDEPTH(-1)"},
      {"depth beyond the largest", 15, 1000000000, "ALTER QLOCAL(RANGE.Q) MAXDEPTH(1000000000)"},
      {"priority above 9", 6, 10, "ALTER QLOCAL(RANGE.Q) DEFPRTY(10)"},
      {"depth event above 100 per cent", 40, 101, "ALTER QLOCAL(RANGE.Q) QDEPTHHI(101)"},
      {"message length beyond 100 MB", 13, 104857601, "ALTER QLOCAL(RANGE.Q) MAXMSGL(104857601)"},
  };
  for (const auto& c : cases) {
    auto refused = ask(command(VXCMD_CHANGE_Q).add(Parameter::string(2016, "RANGE.Q")).add(Parameter::integer(c.id, c.value)));
    expectSet(refused, VXCMD_CHANGE_Q, VXRCCF_PARM_VALUE_ERROR);
    script(std::string(c.statement) + "\n", 10);
    EXPECT_NE(lastOutput_.find("outside"), std::string::npos) << c.name << "\n" << lastOutput_;
  }
  // After ten refusals, two for each case, the queue still has the depth it was defined with and
  // the default priority.
  script("DISPLAY QLOCAL(RANGE.Q)\n");
  EXPECT_NE(lastOutput_.find("MAXDEPTH(10)"), std::string::npos) << lastOutput_;
  EXPECT_NE(lastOutput_.find("DEFPRTY(0)"), std::string::npos) << lastOutput_;
  script("ALTER QLOCAL(RANGE.Q) MAXDEPTH(0) DEFPRTY(9)\n");
  EXPECT_NE(lastOutput_.find("AVX4016"), std::string::npos) << "the bounds themselves are accepted\n" << lastOutput_;
}

// A queue that holds messages is deleted only with the purge choice: without
// it, or with purge 0, the delete is refused and the messages stay.
TEST_F(CommandServerTest, ADeleteWithoutThePurgeChoiceLeavesAQueueThatHoldsMessages) {
  script("DEFINE QLOCAL(FULL.Q)\n");
  for (int i = 0; i < 3; ++i) {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, "FULL.Q");
    VXMD md = VXMD_DEFAULT;
    md.Persistence = VXPER_PERSISTENT;
    VXPMO pmo = VXPMO_DEFAULT;
    VXLONG cc, rc;
    VXPUT1(hconn_, &od, &md, &pmo, 4, "kept", &cc, &rc);
    ASSERT_EQ(cc, VXCC_OK) << rc;
  }
  // A null purge leaves the parameter out, which must act like purge 0.
  const auto remove = [](const VXLONG* purge) {
    Message m = command(VXCMD_DELETE_Q).add(Parameter::string(2016, "FULL.Q")).add(Parameter::integer(20, VXQT_LOCAL));
    if (purge != nullptr) m.add(Parameter::integer(VXIACF_PURGE, *purge));
    return m;
  };
  const VXLONG no = 0, yes = 1;
  for (const VXLONG* purge : {static_cast<const VXLONG*>(nullptr), &no}) {
    expectSet(ask(remove(purge)), VXCMD_DELETE_Q, VXRC_Q_NOT_EMPTY);
    script("DISPLAY QLOCAL(FULL.Q)\n");
    EXPECT_NE(lastOutput_.find("\n   3(3)\n"), std::string::npos) << "the depth, attribute 3\n" << lastOutput_;
  }
  expectSet(ask(remove(&yes)), VXCMD_DELETE_Q);
  script("DISPLAY QLOCAL(FULL.Q)\n", 10);
}

TEST_F(CommandServerTest, CreateChangeDeleteOfEveryObjectKind) {
  // create, change, remove and inquire are command numbers; nameId and describe are the parameters
  // for the object's name and description. extra holds what this kind is created with besides its
  // name.
  struct Kind {
    const char* name;
    VXLONG create, change, remove, inquire, nameId, describe;
    std::vector<Parameter> extra;
  } kinds[] = {
      {"namelist", 34, 32, 35, 36, 2010, 2009, {Parameter::stringList(2020, {"Q1", "Q2"})}},
      {"process", 5, 3, 6, 7, 2012, 2011, {Parameter::string(2001, "/bin/true")}},
      {"listener", 95, 93, 96, 97, 3554, 3555, {Parameter::integer(1501, 2), Parameter::integer(1522, 1414)}},
      {"service", 151, 149, 152, 153, 2077, 2078, {Parameter::string(2079, "/bin/true")}},
      {"authinfo", 81, 79, 82, 83, 2045, 2046, {Parameter::integer(66, 1), Parameter::string(2048, "secret")}},
      {"channel", 23, 21, 24, 25, 3501, 3502, {Parameter::integer(1511, VXCHT_SVRCONN)}},
      {"queue", 11, 8, 12, 13, 2016, 2013, {Parameter::integer(20, VXQT_MODEL)}},
  };
  // Each kind goes through one whole life: created, refused as a duplicate, changed, shown,
  // deleted and then unknown.
  for (Kind& k : kinds) {
    Message create = command(k.create).add(Parameter::string(k.nameId, "OBJ.ONE"));
    for (const Parameter& p : k.extra) create.add(p);
    expectSet(ask(create), k.create);
    expectSet(ask(create), k.create, VXRCCF_OBJECT_ALREADY_EXISTS);
    expectSet(ask(command(k.change).add(Parameter::string(k.nameId, "OBJ.ONE")).add(Parameter::string(k.describe, "d"))),
              k.change);
    auto shown = ask(command(k.inquire).add(Parameter::string(k.nameId, "OBJ.*")));
    ASSERT_EQ(shown.size(), 1u) << k.name;
    expectSet(shown, k.inquire);
    EXPECT_EQ(shown[0].pcf.find(k.describe)->trimmed(), "d") << k.name;
    if (k.create == 34) {
      EXPECT_EQ(shown[0].pcf.find(19)->value, 2);
    }
    if (k.create == 81) {
      EXPECT_EQ(shown[0].pcf.find(2048)->trimmed(), "");  // a password is never shown
    }
    expectSet(ask(command(k.remove).add(Parameter::string(k.nameId, "OBJ.ONE"))), k.remove);
    expectSet(ask(command(k.inquire).add(Parameter::string(k.nameId, "OBJ.ONE"))), k.inquire,
              VXRC_UNKNOWN_OBJECT_NAME);
  }
}

TEST_F(CommandServerTest, StatusInquiriesOfQueuesConnectionsQueueManagerAndListeners) {
  script("DEFINE QLOCAL(ST.Q)\nDEFINE LISTENER(L1) TRPTYPE(TCP) PORT(1414)\nSTART LISTENER(L1)\n");
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, "ST.Q");
  VXHOBJ h;
  VXLONG cc, rc;
  // The status inquiries below report on this handle, so it stays open while they run.
  VXOPEN(hconn_, &od, VXOO_OUTPUT | VXOO_INQUIRE, &h, &cc, &rc);
  ASSERT_EQ(cc, VXCC_OK);

  // 1103 chooses the kind of status: with 1105 the reply is about the queue, with 1104 below it is
  // about an open handle.
  auto qstatus = ask(command(VXCMD_INQUIRE_Q_STATUS)
                         .add(Parameter::string(2016, "ST.Q"))
                         .add(Parameter::integer(1103, 1105))
                         .add(Parameter::integerList(1026, {1009})));
  ASSERT_EQ(qstatus.size(), 1u);
  expectSet(qstatus, VXCMD_INQUIRE_Q_STATUS);
  EXPECT_EQ(qstatus[0].pcf.find(18)->value, 1);
  EXPECT_EQ(qstatus[0].pcf.find(1226)->values.size(), 2u);
  auto handles = ask(command(VXCMD_INQUIRE_Q_STATUS)
                         .add(Parameter::string(2016, "ST.Q"))
                         .add(Parameter::integer(1103, 1104))
                         .add(Parameter::integerList(1026, {1009})));
  ASSERT_EQ(handles.size(), 1u);
  EXPECT_EQ(handles[0].pcf.find(1099)->value, 1);
  EXPECT_EQ(handles[0].pcf.find(1101)->value, 1);
  EXPECT_EQ(handles[0].pcf.find(3025)->trimmed(), vx::currentUserName());
  EXPECT_GT(handles[0].pcf.find(1024)->value, 0);

  auto conns = ask(command(VXCMD_INQUIRE_CONNECTION)
                       .add(Parameter::bytes(7007, ""))
                       .add(Parameter::integer(1110, 1111))
                       .add(Parameter::integerList(1107, {1009})));
  ASSERT_EQ(conns.size(), 2u);  // this test and the command server
  EXPECT_EQ(conns[0].pcf.find(7006)->type, VXCFT_BYTE_STRING);
  EXPECT_EQ(conns[0].pcf.find(7006)->text.size(), 24u);
  // The 24-byte identifier from the first reply goes back in under 7006 to ask for that
  // connection's objects. Either connection would do: the test holds reply_ and h open, the server
  // its command queue.
  auto objects = ask(command(VXCMD_INQUIRE_CONNECTION)
                         .add(Parameter::bytes(7006, conns[0].pcf.find(7006)->text))
                         .add(Parameter::integer(1110, 1112))
                         .add(Parameter::integerList(1107, {1009})));
  ASSERT_GE(objects.size(), 1u);
  for (const Reply& o : objects) {
    EXPECT_EQ(o.pcf.find(7006)->text, conns[0].pcf.find(7006)->text);
    EXPECT_EQ(o.pcf.find(1016)->type, VXCFT_INTEGER);
  }

  auto qmstatus = ask(command(VXCMD_INQUIRE_Q_MGR_STATUS).add(Parameter::integerList(1229, {1009})));
  ASSERT_EQ(qmstatus.size(), 1u);
  EXPECT_EQ(qmstatus[0].pcf.find(1149)->value, 2);
  EXPECT_EQ(qmstatus[0].pcf.find(1233)->value, 2);
  EXPECT_EQ(qmstatus[0].pcf.find(1230)->value, 2);

  auto listeners = ask(command(VXCMD_INQUIRE_LISTENER).add(Parameter::string(3554, "*")).add(Parameter::integerList(1222, {1009})));
  ASSERT_EQ(listeners.size(), 1u);
  EXPECT_EQ(listeners[0].pcf.find(1522)->value, 1414);
  // Sent twice, before and after the switch: the status goes from 2 to 0 although no command
  // stopped the listener.
  Message lsstatus = command(VXCMD_INQUIRE_LISTENER_STATUS).add(Parameter::string(3554, "*")).add(Parameter::integerList(1223, {1009}));
  EXPECT_EQ(ask(lsstatus)[0].pcf.find(1599)->value, 2);
  testSwitch({"listener", "L1", "status", "STOPPED"});
  EXPECT_EQ(ask(lsstatus)[0].pcf.find(1599)->value, 0);
}

TEST_F(CommandServerTest, EscapeCommandRunsAScriptCommandAndAnswersText) {
  // 3014 carries the statement in the request and the output text in the reply.
  auto defined = ask(command(VXCMD_ESCAPE)
                         .add(Parameter::integer(1017, 1))
                         .add(Parameter::string(3014, "DEFINE QLOCAL('ESC.Q') DESCR('by escape')")));
  ASSERT_EQ(defined.size(), 1u);
  expectSet(defined, VXCMD_ESCAPE);
  EXPECT_NE(defined[0].pcf.find(3014)->trimmed().find("AVX4014"), std::string::npos);
  auto shown = ask(command(VXCMD_ESCAPE).add(Parameter::integer(1017, 1)).add(Parameter::string(3014, "DIS QL(ESC.*)")));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].pcf.find(3014)->trimmed().find("DESCR(by escape)"), std::string::npos);
  // A refused statement shows in both places: CompCode in the header and the message in the text.
  auto bad = ask(command(VXCMD_ESCAPE).add(Parameter::integer(1017, 1)).add(Parameter::string(3014, "DEFINE NOTHING")));
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].pcf.header.CompCode, VXCC_FAILED);
  EXPECT_NE(bad[0].pcf.find(3014)->trimmed().find("AVX4010"), std::string::npos);
}

TEST_F(CommandServerTest, RepliesComeInTheRequestersEncodingAndOnSwitchInTheOtherOrEbcdic) {
  // The request is built big-endian, so the reply must come big-endian too, in its data and in its
  // descriptor.
  auto big = answer(put(command(VXCMD_INQUIRE_Q_MGR), true));
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].md.Encoding, VXENC_NORMAL);
  expectSet(big, VXCMD_INQUIRE_Q_MGR);
  EXPECT_EQ(big[0].pcf.find(2015)->trimmed(), kQMgr);

  testSwitch({"csvbyteorder", "on"});
  // This request is in native order, which the expected VXENC_NORMAL takes to be little-endian:
  // the switch turns the reply round.
  auto other = ask(command(VXCMD_INQUIRE_Q_MGR));
  EXPECT_EQ(other[0].md.Encoding, VXENC_NORMAL);
  EXPECT_EQ(other[0].pcf.find(2015)->trimmed(), kQMgr);
  testSwitch({"clear"});
  testSwitch({"csvccsid", "500"});
  auto ebcdic = ask(command(VXCMD_INQUIRE_Q_MGR));
  EXPECT_EQ(ebcdic[0].md.CodedCharSetId, 500);
  // next() converts nothing, so the raw byte is seen: Q is 0xD8 in character set 500 and 0x51 in
  // ASCII.
  EXPECT_EQ(static_cast<uint8_t>(ebcdic[0].pcf.find(2015)->text[0]), 0xD8);  // "Q" in EBCDIC
}

TEST_F(CommandServerTest, TestSwitchesChangeHowRepliesArrive) {
  script("DEFINE QLOCAL(SW.A)\nDEFINE QLOCAL(SW.B)\n");
  Message two = inquireQueue("SW.*");

  // answer() would stop after one reply here, because the one marked last arrives first, so two
  // replies are read by hand.
  testSwitch({"csvreverse", "on"});
  std::string id = put(two);
  Reply a, b;
  ASSERT_TRUE(next(a));
  ASSERT_TRUE(next(b));
  EXPECT_EQ(a.pcf.header.MsgSeqNumber, 2);
  EXPECT_EQ(a.pcf.header.Control, VXCFC_LAST);
  EXPECT_EQ(b.pcf.header.MsgSeqNumber, 1);
  testSwitch({"clear"});

  // Both copies of the second reply are marked last. Reading by count takes all four; stopping at
  // the mark would leave one on the queue for the next step.
  testSwitch({"csvduplicate", "on"});
  put(two);
  std::vector<VXLONG> sequence;
  Reply r;
  for (int i = 0; i < 4 && next(r); ++i) sequence.push_back(r.pcf.header.MsgSeqNumber);
  EXPECT_EQ(sequence, (std::vector<VXLONG>{1, 1, 2, 2}));
  testSwitch({"clear"});

  testSwitch({"csvformat", "on"});
  put(command(VXCMD_INQUIRE_Q_MGR));
  ASSERT_TRUE(next(r));
  EXPECT_EQ(std::string(r.md.Format, 8), VXFMT_STRING);
  testSwitch({"clear"});

  testSwitch({"csvshort", "on"});
  put(command(VXCMD_INQUIRE_Q_MGR));
  ASSERT_TRUE(next(r));
  // 20 bytes do not hold a whole PCF header, so the parser must refuse the reply by its length.
  EXPECT_EQ(r.data.size(), 20u);
  EXPECT_EQ(r.parseReason, VXRCCF_CFH_LENGTH_ERROR);
  testSwitch({"clear"});

  // The inquiry itself works; answer() overwrites CompCode and Reason before the reply is built.
  for (const char* reason : {"3008", "4032", "2101", "33844"}) {
    testSwitch({"csvfail", reason});
    auto failed = ask(command(VXCMD_INQUIRE_Q_MGR));
    ASSERT_EQ(failed.size(), 1u) << reason;
    EXPECT_EQ(failed[0].pcf.header.CompCode, VXCC_FAILED);
    EXPECT_EQ(failed[0].pcf.header.Reason, std::atoi(reason));
  }
  testSwitch({"clear"});

  testSwitch({"csvdelay", "1000"});  // one second of the queue manager's clock
  EXPECT_EQ(ask(command(VXCMD_INQUIRE_Q_MGR)).size(), 1u);
  testSwitch({"clear"});

  testSwitch({"csvnoanswer", "on"});
  // This step comes last because its request stays on the command queue: once the switch was
  // cleared, its reply would arrive ahead of a later one. The 30000 below are 300 milliseconds of
  // real time.
  put(command(VXCMD_INQUIRE_Q_MGR));
  EXPECT_FALSE(next(r, 30000));
  EXPECT_EQ(openInputCount(), 1);  // open, but nothing read
}

TEST_F(CommandServerTest, MalformedRequestsGetAnErrorReplyAndTheServerGoesOn) {
  std::vector<uint8_t> valid = vx::pcf::build(inquireQueue("*"), false);
  // Overwrites one 4-byte word of a copy: patched(3, 4711) changes bytes 12 to 15, the command
  // number, and leaves valid untouched. The value goes in native order, which has to match the
  // little-endian build above.
  auto patched = [&](size_t word, uint32_t v) {
    std::vector<uint8_t> b = valid;
    std::memcpy(b.data() + 4 * word, &v, 4);
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    const char* format;
  } cases[] = {
      {"short", std::vector<uint8_t>(valid.begin(), valid.begin() + 12), VXFMT_ADMIN},
      {"length beyond the message", patched(14, 4000), VXFMT_ADMIN},
      {"unknown structure type", patched(9, 99), VXFMT_ADMIN},
      {"count that overflows", patched(8, 0x7FFFFFFF), VXFMT_ADMIN},
      {"not a command", patched(0, 7), VXFMT_ADMIN},
      {"unknown command", patched(3, 4711), VXFMT_ADMIN},
      {"wrong format", valid, VXFMT_STRING},
  };
  for (const Case& c : cases) {
    auto replies = answer(putRaw(c.data, VXENC_NATIVE, 819, c.format));
    ASSERT_EQ(replies.size(), 1u) << c.name;
    EXPECT_EQ(replies[0].pcf.header.CompCode, VXCC_FAILED) << c.name;
    EXPECT_NE(replies[0].pcf.header.Reason, 0) << c.name;
  }
  // One good request afterwards shows that the server thread survived the bad ones.
  EXPECT_EQ(ask(command(VXCMD_INQUIRE_Q_MGR)).size(), 1u);
}

}  // namespace

namespace {

// The messages of a queue, read until none comes within a generous wait.
std::vector<std::vector<uint8_t>> drainQueue(VXHCONN hconn, const std::string& queue, size_t expected,
                                             std::vector<VXMD>& descriptors) {
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, queue);
  VXHOBJ h;
  VXLONG cc, rc;
  VXOPEN(hconn, &od, VXOO_INPUT_SHARED, &h, &cc, &rc);
  EXPECT_EQ(cc, VXCC_OK) << queue << " " << rc;
  std::vector<std::vector<uint8_t>> out;
  // Reads one message beyond the expected number, so a surplus shows in the size. For 2 expected,
  // two reads wait with patience and the third returns at once: the result has 2 messages, or 3 if
  // one was too many.
  while (out.size() < expected + 1) {
    VXMD md = VXMD_DEFAULT;
    md.Version = VXMD_VERSION_2;
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = VXGMO_WAIT | VXGMO_NO_SYNCPOINT;
    const bool awaited = out.size() < expected;  // more than expected: none may wait
    gmo.WaitInterval = awaited ? kReplyWait : 0;
    std::vector<uint8_t> data(1 << 16);
    VXLONG length = 0;
    vx::test::getWithin(hconn, h, &md, &gmo, static_cast<VXLONG>(data.size()), data.data(), &length, &cc, &rc,
                        awaited ? std::chrono::steady_clock::duration(vx::test::kGetPatience)
                                : std::chrono::steady_clock::duration::zero());
    if (cc == VXCC_FAILED) break;
    data.resize(static_cast<size_t>(length));
    out.push_back(std::move(data));
    descriptors.push_back(md);
  }
  VXCLOSE(hconn, &h, VXCO_NONE, &cc, &rc);
  return out;
}

// Replies that their reply queue refuses are not lost: each goes to the dead-letter
// queue behind a header with the reason, and the error log says how many went there;
// when the dead-letter queue refuses them too, the log says they were discarded.
TEST_F(CommandServerTest, RepliesTheReplyQueueRefusesGoToTheDeadLetterQueueWithTheReason) {
  // Each case names a reply queue of its own, so the log text searched for cannot be one written
  // for an earlier case.
  struct Case {
    const char* name;
    std::string setup;       // script run first
    const char* replyQueue;
    size_t delivered;        // of the five replies
    VXLONG reason;           // why the others were refused
    bool deadLetterRefuses;  // the dead-letter queue is put-inhibited too
  } cases[] = {
      {"full reply queue", "DEFINE QLOCAL(SMALL.REPLY) MAXDEPTH(2)\n", "SMALL.REPLY", 2, VXRC_Q_FULL, false},
      {"put-inhibited reply queue", "DEFINE QLOCAL(SHUT.REPLY) PUT(DISABLED)\n", "SHUT.REPLY", 0, VXRC_PUT_INHIBITED,
       false},
      {"no such reply queue", "", "NO.SUCH.REPLY", 0, VXRC_UNKNOWN_OBJECT_NAME, false},
      {"dead-letter queue refusing as well",
       "DEFINE QLOCAL(TINY.REPLY) MAXDEPTH(1)\nALTER QLOCAL(SYSTEM.DEAD.LETTER.QUEUE) PUT(DISABLED)\n", "TINY.REPLY", 1,
       VXRC_Q_FULL, true},
  };
  // Five queues make five replies to APP.Q*, the number the cases count from.
  script("DEFINE QLOCAL(APP.Q1)\nDEFINE QLOCAL(APP.Q2)\nDEFINE QLOCAL(APP.Q3)\nDEFINE QLOCAL(APP.Q4)\n"
         "DEFINE QLOCAL(APP.Q5)\n");
  const std::string log = install_.files(kQMgr).errorDir + "/AVXERR01.LOG";
  for (const Case& c : cases) {
    if (!c.setup.empty()) script(c.setup);
    // The request has no expiry, so for a full queue the server gives up after kRoomWaitSeconds,
    // one wait for the whole answer, and then dead-letters the rest.
    putRaw(vx::pcf::build(inquireQueue("APP.Q*"), false), VXENC_NATIVE, 819, VXFMT_ADMIN, c.replyQueue);
    // With 2 of 5 delivered, 3 are refused and the log must say AVX1011: 3 command replies for
    // queue SMALL.REPLY.
    const size_t refused = 5 - c.delivered;
    // The log entry is written once the command's replies are all put.
    const std::string entry = c.deadLetterRefuses ? "AVX1012: " + std::to_string(refused) + " command replies for queue " +
                                                        c.replyQueue
                                                  : "AVX1011: " + std::to_string(refused) + " command replies for queue " +
                                                        c.replyQueue;
    std::string text;
    // The server writes the log in its own time, so the file is read again every 10 milliseconds,
    // at most 3000 times, about 30 seconds.
    for (int i = 0; i < 3000 && text.find(entry) == std::string::npos; ++i) {
      usleep(10000);
      std::ifstream in(log);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_NE(text.find(entry), std::string::npos) << c.name << "\n" << text;
    // Long lines go on over continuation lines: the reason follows the entry's start.
    EXPECT_NE(text.find(std::to_string(c.reason) + ")", text.find(entry)), std::string::npos) << c.name << "\n" << text;
    if (c.delivered > 0) {
      std::vector<VXMD> mds;
      EXPECT_EQ(drainQueue(hconn_, c.replyQueue, c.delivered, mds).size(), c.delivered) << c.name;
    }
    std::vector<VXMD> mds;
    auto dead = drainQueue(hconn_, "SYSTEM.DEAD.LETTER.QUEUE", c.deadLetterRefuses ? 0 : refused, mds);
    if (c.deadLetterRefuses) {
      EXPECT_TRUE(dead.empty()) << c.name;
      script("ALTER QLOCAL(SYSTEM.DEAD.LETTER.QUEUE) PUT(ENABLED)\n");
      continue;
    }
    ASSERT_EQ(dead.size(), refused) << c.name;
    for (size_t i = 0; i < dead.size(); ++i) {
      EXPECT_EQ(std::string(mds[i].Format, 8), VXFMT_DEAD_LETTER_HEADER) << c.name;
      ASSERT_GE(dead[i].size(), sizeof(VXDLH)) << c.name;
      VXDLH dlh;
      // Copied out instead of cast, as the byte buffer need not be aligned for a VXDLH.
      std::memcpy(&dlh, dead[i].data(), sizeof dlh);
      EXPECT_EQ(std::string(dlh.StrucId, 4), "DLH ") << c.name;
      EXPECT_EQ(dlh.Reason, c.reason) << c.name;
      EXPECT_EQ(vx::fieldText(dlh.DestQName, 48), c.replyQueue) << c.name;
      // putRaw() names no reply-to queue manager; where the field is blank, deadLetter() fills in
      // its own, so the header still says where the reply was meant to go.
      EXPECT_EQ(vx::fieldText(dlh.DestQMgrName, 48), kQMgr) << c.name;
      EXPECT_EQ(std::string(dlh.Format, 8), VXFMT_ADMIN) << c.name;
      // Behind the header, the reply itself.
      Message reply;
      EXPECT_EQ(vx::pcf::parse(dead[i].data() + sizeof dlh, dead[i].size() - sizeof dlh, false, reply), 0) << c.name;
      EXPECT_EQ(reply.header.Command, VXCMD_INQUIRE_Q) << c.name;
    }
  }
}

// A start or an end that comes while an end waits for the server's last request
// answers only once that end is done: a start that answered "started" leaves a
// server that runs, an end that answered leaves none. The end's progress is seen
// on the dead-letter queue: the server gives up waiting for room on the full
// reply queue once it is asked to end, and then waits the switched delay before
// its second reply.
TEST_F(CommandServerTest, AStartOrEndDuringAnEndAnswersOnceThatEndIsDone) {
  script("DEFINE QLOCAL(FULL.REPLY) MAXDEPTH(1)\nDEFINE QLOCAL(APP.Q1)\nDEFINE QLOCAL(APP.Q2)\n");
  struct Case {
    const char* program;
    bool runsAfter;
  } cases[] = {{"strvxcsv", true}, {"endvxcsv", false}};
  // The limit of 60 seconds is real time. done() is asked once more at the end, so a condition
  // that came true during the last pause still counts.
  const auto waitFor = [](const std::function<bool()>& done) {
    const auto deadline = agf::processDeadlineAfterSeconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) agf::pollPause(std::chrono::milliseconds(20));
    return done();
  };
  for (const Case& c : cases) {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, "FULL.REPLY");
    VXMD md = VXMD_DEFAULT;
    VXPMO pmo = VXPMO_DEFAULT;
    VXLONG cc, rc;
    // Fills the queue of depth 1, so even the first reply finds no room.
    VXPUT1(hconn_, &od, &md, &pmo, 1, const_cast<char*>("f"), &cc, &rc);
    ASSERT_EQ(cc, VXCC_OK) << rc;
    testSwitch({"csvdelay", "300000"});  // three seconds of real time before each reply
    // An expiry of 3600000 tenths is 360000 seconds, far beyond the test, so the server's wait for
    // room is ended by the stop and not by the deadline.
    putRaw(vx::pcf::build(inquireQueue("APP.Q*"), false), VXENC_NATIVE, 819, VXFMT_ADMIN, "FULL.REPLY", 3600000);
    // An empty command queue shows that the request was taken; an end sent earlier could find the
    // server idle and finish with nothing to wait for.
    ASSERT_TRUE(waitFor([&] { return queueValue("SYSTEM.ADMIN.COMMAND.QUEUE", VXIA_CURRENT_Q_DEPTH) == 0; }))
        << c.program << ": the server never took the request";
    vx::test::RunResult ended;
    // endvxcsv returns only when the server has ended, so it runs on a thread of its own while the
    // second program is started.
    std::thread ending([&] { ended = install_.run("endvxcsv", {kQMgr}); });
    // The first dead letter means that stopping_ is set and that the delay before the second reply
    // is still to come; in those three seconds the second program can meet the end under way.
    const bool underWay =
        waitFor([&] { return queueValue("SYSTEM.DEAD.LETTER.QUEUE", VXIA_CURRENT_Q_DEPTH) >= 1; });
    vx::test::RunResult second;
    if (underWay) second = install_.run(c.program, {kQMgr});
    // Read before the join: what matters is the state at the moment the second program answered,
    // not after the first has returned too.
    const VXLONG openWhenAnswered = openInputCount();
    // Joined before the ASSERT, because leaving the scope with a joinable std::thread would
    // terminate the process.
    ending.join();
    ASSERT_TRUE(underWay) << c.program << ": the end never gave up the full reply queue";
    EXPECT_EQ(ended.exitCode, 0) << ended.output;
    if (c.runsAfter) {
      EXPECT_EQ(second.exitCode, 0) << c.program << "\n" << second.output;
      EXPECT_EQ(openInputCount(), 1) << c.program << " answered \"started\", yet no server runs";
    } else {
      EXPECT_EQ(openWhenAnswered, 0) << c.program << " answered while the server still read its queue";
    }
    testSwitch({"clear"});
    std::vector<VXMD> mds;
    // Both replies, for APP.Q1 and APP.Q2, were refused, and FULL.REPLY holds just the message
    // that filled it. Draining both queues lets the next case start with the same depths.
    EXPECT_EQ(drainQueue(hconn_, "SYSTEM.DEAD.LETTER.QUEUE", 2, mds).size(), 2u) << c.program;
    EXPECT_EQ(drainQueue(hconn_, "FULL.REPLY", 1, mds).size(), 1u) << c.program;
    if (openInputCount() == 0) {
      ASSERT_EQ(install_.run("strvxcsv", {kQMgr}).exitCode, 0);
    }
  }
}

// A reader slower than the replies are made gets every reply of a long answer:
// while the request has not expired, the command server waits for room on the
// full reply queue instead of dead-lettering.
TEST_F(CommandServerTest, AFullReplyQueueIsWaitedOnWhileTheRequestLasts) {
  script("DEFINE QLOCAL(SLOW.REPLY) MAXDEPTH(2)\nDEFINE QLOCAL(APP.Q1)\nDEFINE QLOCAL(APP.Q2)\nDEFINE QLOCAL(APP.Q3)\n"
         "DEFINE QLOCAL(APP.Q4)\nDEFINE QLOCAL(APP.Q5)\n");
  // 36000 tenths are an hour. The first two replies fill the queue, and the third waits until
  // drainQueue() takes one, so five replies pass through a queue of depth 2.
  putRaw(vx::pcf::build(inquireQueue("APP.Q*"), false), VXENC_NATIVE, 819, VXFMT_ADMIN, "SLOW.REPLY", 36000);
  std::vector<VXMD> mds;
  EXPECT_EQ(drainQueue(hconn_, "SLOW.REPLY", 5, mds).size(), 5u);
  // Expecting 0 makes this a single read without waiting, which is enough because the five replies
  // have already been delivered.
  EXPECT_TRUE(drainQueue(hconn_, "SYSTEM.DEAD.LETTER.QUEUE", 0, mds).empty());
}

// The command level and platform the switches set are what the command server answers.
TEST_F(CommandServerTest, QueueManagerRepliesCarryTheSwitchedLevels) {
  testSwitch({"cmdlevel", "499"});
  testSwitch({"platform", "1"});
  // Attributes 31 and 32 are asked for by number here, instead of the 1009 used elsewhere; the
  // first must follow cmdlevel, the second platform.
  auto replies = ask(command(VXCMD_INQUIRE_Q_MGR).add(Parameter::integerList(1001, {31, 32})));
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_NE(replies[0].pcf.find(31), nullptr);
  ASSERT_NE(replies[0].pcf.find(32), nullptr);
  EXPECT_EQ(replies[0].pcf.find(31)->value, 499);
  EXPECT_EQ(replies[0].pcf.find(32)->value, 1);
}

}  // namespace
