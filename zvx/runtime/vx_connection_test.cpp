// The connection and the open queue against the stand-in queue manager, started
// under a private root for this test program.
#include "zvx/runtime/vx_connection.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "vx/testing/vx_test_fixture.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_message_tag.h"
#include "zvx/runtime/vx_open_queue.h"
#include "zvx/runtime/vx_options.h"

namespace zvx {
namespace {

const char* kQM = "ZVXQM";
const char* kLocal = "SYSTEM.DEFAULT.LOCAL.QUEUE";
const char* kAlias = "ZVX.TEST.ALIAS";
// One handle opened with these options can put, get, browse and inquire the depth, so a test can
// fill, check and purge through the same queue object.
constexpr long kInOut = VXOO_INPUT_SHARED | VXOO_OUTPUT | VXOO_BROWSE | VXOO_INQUIRE;

MAGFExceptionHandler* errors() { return MAGFExceptionHandler::Get(); }

// The braces zero each field not set here, among them CodedCharSetId, which a test sets itself
// when it matters. The copies take exactly 4 and 8 bytes with no terminator, so format must supply
// at least 8 characters, blank-padded as in "VXSTR   ".
VXDLH deadLetter(const char* format) {
  VXDLH dlh{};
  std::memcpy(dlh.StrucId, "DLH ", 4);
  dlh.Version = 1;
  dlh.Encoding = 546;
  std::memcpy(dlh.Format, format, 8);
  return dlh;
}

// The defaults mean that no error is registered: class 0 with codes of -1, which cannot be
// mistaken for the reason 0 that the connection's own codes carry.
struct Registered {
  int cls = 0;
  long cc = -1, rc = -1;
  int op = 0;
};
// Copies the values out, so a result stays usable after the error state is cleared.
Registered registered() {
  Registered r;
  if (MAGFException* e = errors()->GetCurExp()) {
    r.cls = e->IsA();
    r.cc = e->GetCC();
    r.rc = e->GetRC();
    // Only these three classes are read as VXException. For others, such as ExpGeneric, op stays
    // 0, which is no VXOperation value since those start at 1.
    if (r.cls == ExpVX || r.cls == ExpQueue || r.cls == ExpShutdown) r.op = static_cast<VXException*>(e)->GetType();
  }
  return r;
}

// All tests of the suite share one installation and one running queue manager, so messages left on
// a queue outlive the test that put them. TearDown empties the default local queue only; a test
// that fills another queue must purge it itself, as the group test does.
class VXQueueManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    installation_ = new vx::test::Installation();
    installation_->run("crtvxm", {kQM});
    // An alias of the default local queue, defined before the queue manager starts.
    std::ofstream(installation_->files(kQM).objectsFile, std::ios::app)
        << "QUEUE\n NAME=" << kAlias << "\n TYPE=3\n TARGQ=" << kLocal << "\n";
    // The temporary stream above is closed at the end of its own statement, so the alias
    // definition is written out before the start command runs.
    ASSERT_EQ(installation_->run("strvxm", {kQM}).exitCode, 0);
  }
  static void TearDownTestSuite() {
    delete installation_;
    installation_ = nullptr;
  }
  void SetUp() override { errors()->Remove(); }
  void TearDown() override {
    drain();
    errors()->Remove();
  }
  // Empties the local queue.
  void drain() {
    // A pending error would keep the new connection from connecting, and the queue would then not
    // be emptied. The second removal drops whatever the purge itself registered.
    errors()->Remove();
    VXInterface c(kQM);
    VXOpenQueue q(&c, kLocal, kInOut);
    q.PurgeMessages(0);
    errors()->Remove();
  }
  // Puts outside a unit of work, so no commit is needed before a get. The length comes from the
  // string's size, which lets binary headers with zero bytes through. A failed assertion here
  // leaves only this helper; the calling test runs on.
  void put(VXOpenQueue& q, const std::string& data, const char* format = VXFMT_STRING) {
    VXMessage m(data.data(), static_cast<long>(data.size()));
    m.SetFormat(format);
    VXPutMessageOptions o(VXPMO_NO_SYNCPOINT, 0);
    q.Put(m, o, nullptr, nullptr, nullptr);
    ASSERT_TRUE(errors()->IsOK());
  }
  static vx::test::Installation* installation_;
};
vx::test::Installation* VXQueueManagerTest::installation_ = nullptr;

TEST_F(VXQueueManagerTest, ConnectsAndLearnsTheManager) {
  VXInterface c(kQM);
  ASSERT_TRUE(errors()->IsOK());
  EXPECT_NE(c.ConnectionHandle(), 0);
  EXPECT_STREQ(c.GetVXManagerName(), kQM);
  EXPECT_NE(c.CodedCharSetId(), 0);
  EXPECT_EQ(c.Platform(), VXPL_UNIX);
}

// Any pending error, here a generic one, keeps the constructor from connecting and stays
// registered as it was. Once it is removed, the object remains unconnected, and the open that
// follows registers kVXNotConnected with reason 0.
TEST_F(VXQueueManagerTest, ConstructionWhileQuiescing) {
  MAGFException pending(1);
  errors()->Create(pending);
  VXInterface c(kQM);
  EXPECT_EQ(c.ConnectionHandle(), 0);
  EXPECT_EQ(registered().cls, ExpGeneric);
  errors()->Remove();
  VXOpenQueue q(&c, kLocal, kInOut);
  EXPECT_EQ(registered().cls, ExpShutdown);
  EXPECT_EQ(registered().cc, kVXNotConnected);
  EXPECT_EQ(registered().rc, 0);
  EXPECT_EQ(registered().op, kOpOpen);
}

// A connect refused by the middleware has the same error class as a missing connection, but
// carries the middleware's own completion code and a nonzero reason instead of 9101 and 0.
TEST_F(VXQueueManagerTest, FailedConnectIsShutdown) {
  VXInterface c("NO.SUCH.MANAGER");
  EXPECT_EQ(c.ConnectionHandle(), 0);
  const Registered r = registered();
  EXPECT_EQ(r.cls, ExpShutdown);
  EXPECT_EQ(r.op, kOpConnect);
  EXPECT_EQ(r.cc, VXCC_FAILED);
  EXPECT_NE(r.rc, 0);
}

TEST_F(VXQueueManagerTest, ConnectionLossReasons) {
  // The second list holds direct neighbours of the first, 2058 beside 2059 and 2085 beside 2086,
  // so replacing the individual codes with a range would fail here.
  for (long reason : {2009L, 2059L, 2086L, 2087L, 2161L, 2162L}) EXPECT_EQ(VXInterface::VXDownCode(reason), 1) << reason;
  for (long reason : {0L, 2033L, 2058L, 2085L, 2219L}) EXPECT_EQ(VXInterface::VXDownCode(reason), 0) << reason;
}

TEST_F(VXQueueManagerTest, TruncationRetryGrowsTheBuffer) {
  VXInterface c(kQM);
  VXOpenQueue q(&c, kLocal, kInOut);
  put(q, std::string(10000, 'm'));
  // The 4096-byte buffer is too small for the 10000-byte message. Its size must end at exactly
  // 10000; growth by doubling, to 8192 and then 16384, would not pass.
  VXMessage m(4096);
  VXGetMessageOptions o(VXGMO_NO_SYNCPOINT, 0);
  q.GetAny(o, m);
  EXPECT_TRUE(errors()->IsOK());
  EXPECT_EQ(m.Size(), 10000) << "grown to the message, no further";
  EXPECT_EQ(m.DataLength(), 10000);
}

// A message that cannot be converted comes back in its own encoding and
// CCSID; the next converting get into the same message object still converts
// to the agent's own, not to those the object kept from that message.
TEST_F(VXQueueManagerTest, AConvertingGetConvertsToTheAgentsOwnAfterAMessageThatDidNotConvert) {
  VXInterface c(kQM);
  VXOpenQueue q(&c, kLocal, kInOut);
  put(q, "first");
  VXMessage odd("odd", 3);
  odd.SetFormat("ZVXODD  ");
  odd.SetEncoding(VXENC_NORMAL);
  odd.SetCodedCharSetId(500);
  VXPutMessageOptions putOptions(VXPMO_NO_SYNCPOINT, 0);
  q.Put(odd, putOptions, nullptr, nullptr, nullptr);
  ASSERT_TRUE(errors()->IsOK());
  put(q, "last");
  struct Expected {
    std::string data;
    long encoding, ccsid;
  };
  const Expected expected[] = {
      {"first", VXENC_NATIVE, c.CodedCharSetId()},
      {"odd", VXENC_NORMAL, 500},  // as it was put: the format has no conversion
      {"last", VXENC_NATIVE, c.CodedCharSetId()},
  };
  VXMessage m(100);
  VXGetMessageOptions o(VXGMO_NO_SYNCPOINT | VXGMO_CONVERT, 0);
  for (const Expected& e : expected) {
    q.GetAny(o, m);
    // This holds for the unconverted message too: its get registers no error, and only the
    // encoding and CCSID left in the message tell that no conversion took place.
    ASSERT_TRUE(errors()->IsOK()) << e.data;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Address()), static_cast<size_t>(m.DataLength())), e.data);
    EXPECT_EQ(m.Encoding(), e.encoding) << e.data;
    EXPECT_EQ(m.CodedCharSetId(), e.ccsid) << e.data;
  }
}

TEST_F(VXQueueManagerTest, EmptyQueueAndUnopenedQueue) {
  VXInterface c(kQM);
  VXOpenQueue q(&c, kLocal, kInOut);
  VXMessage m(100);
  // The 7 is a marker: a get that finds no message must leave the data length untouched.
  m.SetDataLength(7);
  VXGetMessageOptions o(VXGMO_NO_SYNCPOINT, 0);
  q.GetAny(o, m);
  Registered r = registered();
  EXPECT_EQ(r.cls, ExpQueue);
  EXPECT_EQ(r.op, kOpGet);
  EXPECT_EQ(r.rc, VXRC_NO_MSG_AVAILABLE);
  EXPECT_EQ(m.DataLength(), 7);
  errors()->Remove();

  c.VXCloseQueue(q, 0);
  EXPECT_TRUE(errors()->IsOK());
  // The first close took the queue off the connection's list and succeeded. The second finds no
  // open handle and registers the connection's own code kVXQueueNotOpen.
  c.VXCloseQueue(q, 0);
  r = registered();
  EXPECT_EQ(r.cls, ExpQueue);
  EXPECT_EQ(r.cc, kVXQueueNotOpen);
  EXPECT_EQ(r.op, kOpClose);
  EXPECT_EQ(c.OpenQueues().entries(), 0u);
}

// The inquiry opens the named queue itself, so an unknown name fails under kOpOpen, not
// kOpInquire. No VXOpenQueue object is involved, and the error is an ExpVX, not an ExpQueue.
TEST_F(VXQueueManagerTest, InquiryOfUnknownQueue) {
  VXInterface c(kQM);
  long selector = VXIA_CURRENT_Q_DEPTH, depth = 0;
  c.QueueInquire("NO.SUCH.QUEUE", 1, &selector, 1, &depth, 0, nullptr);
  const Registered r = registered();
  EXPECT_EQ(r.cls, ExpVX);
  EXPECT_EQ(r.op, kOpOpen);
  EXPECT_EQ(r.rc, VXRC_UNKNOWN_OBJECT_NAME);
}

TEST_F(VXQueueManagerTest, DestructorClosesQueuesInOrder) {
  // Held by pointer so that the connection can be destroyed while the queue objects live on. It
  // must zero their handles, because they outlast the connection that the handles belonged to.
  auto c = std::make_unique<VXInterface>(kQM);
  VXOpenQueue a(c.get(), kLocal, kInOut), b(c.get(), "SYSTEM.DEAD.LETTER.QUEUE", VXOO_OUTPUT),
      d(c.get(), "SYSTEM.ADMIN.COMMAND.QUEUE", VXOO_OUTPUT);
  ASSERT_EQ(c->OpenQueues().entries(), 3u);
  EXPECT_EQ(c->OpenQueues()[0], &a);
  EXPECT_EQ(c->OpenQueues()[2], &d);
  c.reset();
  EXPECT_TRUE(errors()->IsOK());
  EXPECT_EQ(a.VXObjectHandle(), 0);
  EXPECT_EQ(d.VXObjectHandle(), 0);
}

TEST_F(VXQueueManagerTest, ModelQueueOpenNamesTheDynamicQueue) {
  VXInterface c(kQM);
  VXOpenQueue q(&c, "ZVX.DYN.*", kInOut, "SYSTEM.DEFAULT.MODEL.QUEUE");
  ASSERT_TRUE(errors()->IsOK());
  // The queue object converts to the name the queue manager generated, without blank padding,
  // while the descriptor keeps the pattern "ZVX.DYN.*" that was asked for.
  EXPECT_EQ(std::string(q).rfind("ZVX.DYN.", 0), 0u) << static_cast<const char*>(q);
  EXPECT_EQ(std::string(q).find(' '), std::string::npos);
  EXPECT_EQ(std::string(q.VXOpenDescriptor()->DynamicQName, 9), "ZVX.DYN.*");
}

TEST_F(VXQueueManagerTest, FailedOpenAndRetry) {
  VXInterface c(kQM);
  VXOpenQueue q(&c, "NO.SUCH.QUEUE", VXOO_OUTPUT);
  EXPECT_EQ(q.VXOpenError(), 1);
  EXPECT_EQ(q.VXObjectHandle(), 0);
  EXPECT_EQ(q.LastOpenReason(), VXRC_UNKNOWN_OBJECT_NAME);
  EXPECT_FALSE(errors()->IsOK());
  // Clearing the error state does not clear the queue's own record: LastOpenReason still holds the
  // failed open's reason, which the retries below go by.
  errors()->Remove();
  // The list of reasons ends at its 0. A list without the last open reason gives 0, as does an
  // empty one, whereas a null pointer gives 1.
  long reasons[] = {2042, 2192, 2102, 2071, 0};
  EXPECT_EQ(q.RetryOpen(reasons), 0);
  long none[] = {0};
  EXPECT_EQ(q.RetryOpen(none), 0);
  EXPECT_EQ(q.RetryOpen(nullptr), 1);
  EXPECT_EQ(q.LastOpenReason(), VXRC_UNKNOWN_OBJECT_NAME);
}

TEST_F(VXQueueManagerTest, QueueEquality) {
  VXInterface c(kQM);
  VXOpenQueue a(&c, kLocal, kInOut);
  VXOpenQueue closed(&c, kLocal, kInOut);
  c.VXCloseQueue(closed, 0);
  // The order of the operands matters: a closed queue on the left equals an open one of the same
  // name, but not the other way round.
  EXPECT_TRUE(closed == a);
  EXPECT_FALSE(a == closed);
  EXPECT_TRUE(a == a);
}

TEST_F(VXQueueManagerTest, BrowseFindByTagAmongDuplicates) {
  VXInterface c(kQM);
  VXOpenQueue q(&c, kLocal, kInOut);
  put(q, "same");
  put(q, "same");
  // Browse both; their descriptors differ (message ids), so do their tags.
  VXOpenQueue browse(&c, kLocal, kInOut);
  VXGetMessageOptions o(0x24, -1);
  VXMessage first(100), second(100);
  browse.GetLocateHeaders(o, first);
  browse.GetLocateHeaders(o, second);
  ASSERT_TRUE(errors()->IsOK());
  VXMessageUniqueifier tag;
  tag.SetMessageTag(second);
  const unsigned char any[24] = {};
  // A handle of its own gives the search its own browse cursor, independent of how far the other
  // handle has browsed. The message found belongs to the caller, hence the unique_ptr.
  VXOpenQueue finder(&c, kLocal, kInOut);
  std::unique_ptr<VXMessage> found(finder.findMessage(any, any, tag));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::memcmp(found->MsgId(), second.MsgId(), 24), 0);
  // The cursor stays on it: removing the message under the cursor takes exactly that one.
  EXPECT_EQ(finder.GetMessageForAction(2, any, 0, nullptr), 1);
  c.Commit();
  VXMessage rest(100);
  VXGetMessageOptions get(VXGMO_NO_SYNCPOINT, 0);
  q.GetAny(get, rest);
  EXPECT_EQ(std::memcmp(rest.MsgId(), first.MsgId(), 24), 0);
  // With the second message removed and the first just taken, this get must find the queue empty,
  // which shows that the action took one message and no more.
  q.GetAny(get, rest);
  EXPECT_EQ(registered().rc, VXRC_NO_MSG_AVAILABLE);
}

TEST_F(VXQueueManagerTest, GroupActionMovesScatteredMembers) {
  VXInterface c(kQM);
  VXOpenQueue q(&c, kLocal, kInOut);
  VXOpenQueue target(&c, "SYSTEM.DEAD.LETTER.QUEUE", kInOut);
  unsigned char group[24];
  std::memset(group, 0x47, sizeof group);
  for (int i = 0; i < 4; ++i) {
    VXMessage m("x", 1);
    // Messages 0 and 2 join the group, 1 and 3 do not, so the action has to pass over a stranger
    // to reach the second member.
    if (i % 2 == 0) {
      m.GetMessageDescriptor().Version = 2;
      std::memcpy(m.GroupId(), group, 24);
      m.GetMessageDescriptor().MsgFlags = VXMF_MSG_IN_GROUP;
    }
    VXPutMessageOptions o(VXPMO_NO_SYNCPOINT, 0);
    q.Put(m, o, nullptr, nullptr, nullptr);
  }
  ASSERT_TRUE(errors()->IsOK());
  EXPECT_EQ(q.GetMessageForAction(1, group, 0, &target), 1);
  // The action searches until no further member turns up, so this reason remains registered even
  // though it returned 1. It has to be removed before the calls below. Of the 4 messages, 2 were
  // moved and 2 remain.
  EXPECT_EQ(registered().rc, VXRC_NO_MSG_AVAILABLE);
  errors()->Remove();
  c.Commit();
  long selector = VXIA_CURRENT_Q_DEPTH, depth = -1;
  q.inquire(1, &selector, 1, &depth, 0, nullptr);
  EXPECT_EQ(depth, 2);
  // TearDown does not drain this queue; without the purge, the moved messages would stay for later
  // tests.
  target.PurgeMessages(0);
}

TEST_F(VXQueueManagerTest, PurgeDirectAndThroughAlias) {
  VXInterface c(kQM);
  VXOpenQueue q(&c, kLocal, kInOut);
  for (int i = 0; i < 5; ++i) put(q, "p");
  // The alias is opened for input and inquiry only, and the purge must manage with that. The depth
  // is then read through q, which is open on the target queue itself.
  VXOpenQueue alias(&c, kAlias, VXOO_INPUT_SHARED | VXOO_INQUIRE);
  ASSERT_TRUE(errors()->IsOK());
  EXPECT_EQ(alias.PurgeMessages(1), 1);
  EXPECT_TRUE(errors()->IsOK());
  long selector = VXIA_CURRENT_Q_DEPTH, depth = -1;
  q.inquire(1, &selector, 1, &depth, 0, nullptr);
  EXPECT_EQ(depth, 0);
}

// A queue whose get stops the agent right after the get that takes the given
// message: a stop asked of the framework (the shutdown flag) or a stop signal
// (the quiesce error).
class StopAfterGet : public VXOpenQueue {
 public:
  StopAfterGet(VXInterface* connection, int gets, bool bySignal)
      : VXOpenQueue(connection, kLocal, kInOut), left_(gets), bySignal_(bySignal) {}
  bool Get(VXGetMessageOptions& options, VXMessage& message) override {
    const bool took = VXOpenQueue::Get(options, message);
    // With gets at 3 the counter runs 2, 1, 0 and the stop comes on the third get. After that it
    // is negative, so the stop is raised only once. The get's own result is returned either way,
    // since that message has left the queue.
    if (--left_ != 0) return took;
    if (bySignal_) {
      MAGFQuiescing stop(SIGINT, 0);
      errors()->Create(stop);
    } else {
      errors()->SetShutdown();
    }
    return took;
  }

 private:
  int left_;
  bool bySignal_;
};

// The count of a purge that a stop cuts short is how far the depth fell: the
// get that took a message just before the stop counts too.
TEST_F(VXQueueManagerTest, APurgeCutShortCountsEveryMessageItTookOff) {
  for (const bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "stop signal" : "framework stop");
    VXInterface c(kQM);
    VXOpenQueue q(&c, kLocal, kInOut);
    for (int i = 0; i < 5; ++i) put(q, "p");
    long removed = -1, depthAtStart = -1;
    {
      StopAfterGet stopping(&c, 3, bySignal);
      ASSERT_TRUE(errors()->IsOK());
      // The purge returns 1 although it was cut short, so only the counts tell how far it came: 5
      // at the start, 3 removed, 2 left.
      EXPECT_EQ(stopping.PurgeMessages(0, &removed, &depthAtStart), 1);
      // The stop is over: the queue can be asked again.
      errors()->InitSignals();
    }
    long selector = VXIA_CURRENT_Q_DEPTH, depth = -1;
    q.inquire(1, &selector, 1, &depth, 0, nullptr);
    EXPECT_EQ(depthAtStart, 5);
    EXPECT_EQ(depth, 2);
    EXPECT_EQ(removed, depthAtStart - depth);
    // The second pass expects a starting depth of 5 again, and TearDown drains only after both
    // passes.
    q.PurgeMessages(0);
  }
}

// The limit of 300000 is itself still allowed, and it applies only when the first argument is 1;
// with 0 a deeper queue is accepted as well.
TEST(PurgeLimit, RefusedOnlyAboveTheLimit) {
  EXPECT_FALSE(PurgeRefused(1, 300000));
  EXPECT_TRUE(PurgeRefused(1, 300001));
  EXPECT_FALSE(PurgeRefused(0, 300001));
}

TEST_F(VXQueueManagerTest, PutRetryRemovesTheDeadLetterHeader) {
  VXInterface c(kQM);
  VXOpenQueue target(&c, kLocal, kInOut);
  VXDLH dlh = deadLetter("VXSTR   ");
  dlh.CodedCharSetId = 819;
  dlh.PutApplType = 6;
  std::memset(dlh.PutApplName, 'a', 28);
  std::memcpy(dlh.PutDate, "20240102", 8);
  std::memcpy(dlh.PutTime, "03040500", 8);
  std::string bytes(reinterpret_cast<char*>(&dlh), sizeof dlh);
  bytes += "retry me";
  // No format is set on this message or on the two below, so the retry tells a header by the data
  // itself. It strips the header, puts the remaining 8 bytes with the header's format and CCSID
  // 819, and keeps the message id.
  VXMessage m(bytes.data(), static_cast<long>(bytes.size()));
  std::memset(m.MsgId(), 0x31, 24);
  EXPECT_EQ(target.PutRetryMessage(m, &target), 1);
  c.Commit();
  VXMessage got(100);
  VXGetMessageOptions o(VXGMO_NO_SYNCPOINT, 0);
  target.GetAny(o, got);
  ASSERT_TRUE(errors()->IsOK());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got.Address()), got.DataLength()), "retry me");
  EXPECT_EQ(std::string(got.Format(), 8), "VXSTR   ");
  EXPECT_EQ(got.CodedCharSetId(), 819);
  EXPECT_EQ(got.MsgId()[0], 0x31);

  // Without a header the data goes as it is; a cut-off header is not put at all.
  VXMessage plain("plain", 5);
  EXPECT_EQ(target.PutRetryMessage(plain, &target), 1);
  // These 9 bytes start like a header but are shorter than one. The result is 0 and no error is
  // registered, so a caller learns of it from the result alone.
  VXMessage cut("DLH short", 9);
  EXPECT_EQ(target.PutRetryMessage(cut, &target), 0);
  EXPECT_TRUE(errors()->IsOK());
  c.Commit();
}

TEST_F(VXQueueManagerTest, HeaderWalkOnReceivedMessage) {
  VXInterface c(kQM);
  VXOpenQueue q(&c, kLocal, kInOut);
  VXDLH dlh = deadLetter("VXSTR   ");
  std::string bytes(reinterpret_cast<char*>(&dlh), sizeof dlh);
  bytes += "body";
  put(q, bytes, VXFMT_DEAD_LETTER_HEADER);
  VXMessage m(1000);
  VXGetMessageOptions o(VXGMO_NO_SYNCPOINT, 0);
  q.GetLocateHeaders(o, m);
  ASSERT_TRUE(errors()->IsOK());
  EXPECT_EQ(m.HeaderAt(VXMessage::DeadLetterHeader), m.Address());
  // The header takes 172 bytes, so of the 176 received the last 4 are user data, and their format
  // comes from the header, not from the message descriptor.
  EXPECT_EQ(m.UserData(), m.Address() + 172);
  EXPECT_EQ(m.UserDataLength(), 4);
  EXPECT_EQ(std::string(m.UserDataFormat(), 8), "VXSTR   ");
  put(q, "plain");
  // The first get left its message's ids in m. They are cleared so that the next get does not ask
  // for that message again, which is already off the queue.
  m.ClearMsgId();
  m.ClearCorrelId();
  q.GetLocateHeaders(o, m);
  ASSERT_TRUE(errors()->IsOK()) << registered().rc;
  // The second message has no header, so nothing located in the first one may survive in the
  // reused object: user data starts at the buffer's beginning again.
  EXPECT_EQ(m.HeaderAt(VXMessage::DeadLetterHeader), nullptr);
  EXPECT_EQ(m.UserData(), m.Address());
  EXPECT_EQ(m.MessageGroupId(), nullptr);
}

TEST_F(VXQueueManagerTest, PutOneUnderAlternateUser) {
  VXInterface c(kQM);
  VXOpenQueue q(&c, kLocal, kInOut);
  VXMessage m("x", 1);
  VXPutMessageOptions o(VXPMO_NO_SYNCPOINT, 0);
  q.Put(m, o, nullptr, nullptr, "bob");
  // The user id field is 12 bytes wide, and the 9 after "bob" must be zeros. The put also adds the
  // alternate-user option to the caller's options object, where it remains after the call.
  EXPECT_EQ(std::string(q.VXOpenDescriptor()->AlternateUserId, 12), "bob" + std::string(9, '\0'));
  EXPECT_NE(o.GetOptions() & VXPMO_ALTERNATE_USER_AUTHORITY, 0);
}

}  // namespace
}  // namespace zvx
