// End-to-end tests of the procedural interface against a running queue-manager
// process; built once with server bindings and once with client bindings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "vx/files.h"
#include "vx/names.h"
#include "vx/testing/vx_test_fixture.h"
#include "vx/unix_socket.h"
#include "vx/vxc.h"

namespace {

// Checks the VX calls as an application sees them: completion and reason codes, returned data and
// queue depths, against a queue manager that is created and started for the test. The fixture's
// wrappers turn plain arguments into the interface's structures and, unless told otherwise, use
// the one connection kept in hconn_, which belongs to the test's thread. Where a second party is
// needed, it connects from another thread or runs as another process. Some tests end, kill or stop
// the queue manager or switch a fault on; those that restart it must disconnect, connect again and
// open new handles before they go on.
const char* kQM = "QM1";
const char* kLocal = "SYSTEM.DEFAULT.LOCAL.QUEUE";

// Completion code and reason of one call. Tests pass the same object to call after call and each
// overwrites it, so a check has to come before the next call.
struct Codes {
  VXLONG cc = -1, rc = -1;
};

// Google Test builds a new fixture object for each test, so neither the connection nor the
// installation object is carried over from one test to the next.
class VxBindingTest : public ::testing::Test {
 protected:
  // The queue manager has to run before the connect. When the assertion here fails, Google Test
  // skips the test's body but still runs TearDown, which then finds hconn_ at 0.
  void SetUp() override {
    installation_.createAndStart(kQM);
    hconn_ = connect(kQM);
    ASSERT_NE(hconn_, 0);
  }
  void TearDown() override {
    // Zero means that the connect in SetUp, or a test's own reconnect, gave no connection. The
    // codes are not checked, since a test that ended the queue manager arrives here with a broken
    // connection.
    if (hconn_ != 0) {
      Codes c;
      VXDISC(&hconn_, &c.cc, &c.rc);
    }
  }

  // Connects from a thread of its own: a second connect on one thread returns the first one.
  VXHCONN connectFresh(const std::string& name, Codes* out = nullptr) {
    // The join comes before the return, so h and out are filled and the captured references stay
    // valid. The handle outlives the thread that made it and is then used from the test's thread.
    VXHCONN h = 0;
    std::thread([&] { h = connect(name, out); }).join();
    return h;
  }
  // Returns 0 when no connection was made, which the callers test for. The name goes into a
  // 48-character field, the form VXCONN takes. On a thread that is already connected this gives no
  // new connection; use connectFresh there.
  VXHCONN connect(const std::string& name, Codes* out = nullptr) {
    char field[48];
    vx::setField(field, name);
    VXHCONN h = 0;
    Codes c;
    VXCONN(field, &h, &c.cc, &c.rc);
    if (out != nullptr) *out = c;
    return h;
  }
  // Opens by name on hconn_, or on hconn when that is not 0. odOut works both ways: a dynamic name
  // and an alternate user are taken from it, and the whole descriptor is written back afterwards,
  // so the caller reads the name of a created queue from ObjectName. Other fields set by the
  // caller are not passed on.
  VXHOBJ open(const std::string& queue, VXLONG options, Codes& c, VXOD* odOut = nullptr, VXHCONN hconn = 0,
              VXLONG type = VXOT_Q) {
    VXOD od = VXOD_DEFAULT;
    od.ObjectType = type;
    vx::setField(od.ObjectName, queue);
    // A first byte of zero counts as not set and leaves the default in place; a field filled with
    // blanks counts as set and is copied.
    if (odOut != nullptr && odOut->DynamicQName[0] != 0) std::memcpy(od.DynamicQName, odOut->DynamicQName, 48);
    if (odOut != nullptr && odOut->AlternateUserId[0] != 0) std::memcpy(od.AlternateUserId, odOut->AlternateUserId, 12);
    VXHOBJ h = 0;
    VXOPEN(hconn != 0 ? hconn : hconn_, &od, options, &h, &c.cc, &c.rc);
    if (odOut != nullptr) *odOut = od;
    return h;
  }
  // Puts on hconn_, so h must be a handle of that connection. The call fills md with the message's
  // identity; a descriptor used again without a reset would carry the old MsgId into the next put.
  Codes put(VXHOBJ h, const std::string& data, VXMD& md, VXLONG options = VXPMO_NO_SYNCPOINT) {
    VXPMO pmo = VXPMO_DEFAULT;
    pmo.Options = options;
    Codes c;
    VXPUT(hconn_, h, &md, &pmo, static_cast<VXLONG>(data.size()), data.data(), &c.cc, &c.rc);
    return c;
  }
  // For puts whose identity does not matter: the filled descriptor is dropped.
  Codes put(VXHOBJ h, const std::string& data) {
    VXMD md = VXMD_DEFAULT;
    return put(h, data, md);
  }
  // md is both the selection and the answer: a MsgId or CorrelId set in it picks the message, and
  // on return it describes the message taken. Callers therefore reset it to VXMD_DEFAULT between
  // gets, or the next get would look for the same message again.
  Codes get(VXHOBJ h, std::string& data, VXMD& md, VXLONG options, VXLONG bufferLength = 1024, VXLONG wait = 0,
            VXLONG* total = nullptr) {
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = options;
    gmo.WaitInterval = wait;
    // The extra byte keeps the vector from being empty for a bufferLength of 0; the call is told
    // the length without it.
    std::vector<char> buffer(static_cast<size_t>(bufferLength) + 1);
    VXLONG length = -1;
    Codes c;
    VXGET(hconn_, h, &md, &gmo, bufferLength, buffer.data(), &length, &c.cc, &c.rc);
    if (total != nullptr) *total = length;
    // The reported length is that of the whole message, which can exceed what was delivered. With
    // 100 reported and a buffer of 10, data gets 10 bytes; with the initial -1 left unchanged it
    // gets none.
    data.assign(buffer.data(), static_cast<size_t>(std::max<VXLONG>(0, std::min(length, bufferLength))));
    return c;
  }
  // Uses a handle of its own, opened for inquiry only, so it does not disturb the input count that
  // some tests read. The checks are EXPECT because Google Test's fatal ASSERT cannot be used in a
  // function that returns a value; after a failure the caller may get -99, which no depth or count
  // can be.
  VXLONG inquireInt(const std::string& queue, VXLONG selector) {
    Codes c;
    VXHOBJ h = open(queue, VXOO_INQUIRE, c);
    EXPECT_EQ(c.cc, VXCC_OK) << queue;
    VXLONG value = -99;
    VXINQ(hconn_, h, 1, &selector, 1, &value, 0, nullptr, &c.cc, &c.rc);
    EXPECT_EQ(c.cc, VXCC_OK) << c.rc;
    VXCLOSE(hconn_, &h, 0, &c.cc, &c.rc);
    return value;
  }
  // Counts messages that were put under syncpoint and are not committed yet, so a depth of 1 does
  // not mean that a get finds a message.
  VXLONG depth(const std::string& queue) { return inquireInt(queue, VXIA_CURRENT_Q_DEPTH); }
  // Runs vxtestsw as a separate process against QM1: {"broken", "on"} becomes "-m QM1 broken on".
  // A test that goes on to use the queue manager normally has to turn the switch off again.
  vx::test::RunResult testSwitch(const std::vector<std::string>& args) {
    std::vector<std::string> all{"-m", kQM};
    all.insert(all.end(), args.begin(), args.end());
    return installation_.run("vxtestsw", all);
  }

  // Destroyed only after TearDown has run, so the disconnect there still finds the installation in
  // place.
  vx::test::Installation installation_;
  VXHCONN hconn_ = 0;
};

TEST_F(VxBindingTest, InquiresQueueManagerAttributes) {
  Codes c;
  VXHOBJ h = open("", VXOO_INQUIRE, c, nullptr, 0, VXOT_Q_MGR);
  ASSERT_EQ(c.cc, VXCC_OK) << c.rc;
  // Character and integer selectors are mixed on purpose of order: integer answers fill ints in
  // the order of their selectors, while character answers are packed one after another into chars.
  // The queue manager's name takes bytes 0 to 47 and the dead-letter queue's name bytes 48 to 95.
  VXLONG selectors[] = {VXCA_Q_MGR_NAME, VXIA_CODED_CHAR_SET_ID, VXIA_PLATFORM, VXIA_COMMAND_LEVEL,
                        VXCA_DEAD_LETTER_Q_NAME};
  VXLONG ints[3] = {};
  char chars[96];
  VXINQ(hconn_, h, 5, selectors, 3, ints, 96, chars, &c.cc, &c.rc);
  ASSERT_EQ(c.cc, VXCC_OK) << c.rc;
  EXPECT_EQ(vx::fieldText(chars, 48), kQM);
  EXPECT_EQ(ints[0], 819);
  EXPECT_EQ(ints[1], VXPL_UNIX);
  EXPECT_EQ(ints[2], VXCMDL_CURRENT);
  EXPECT_EQ(vx::fieldText(chars + 48, 48), "SYSTEM.DEAD.LETTER.QUEUE");
  VXLONG unknown = 1999;
  VXINQ(hconn_, h, 1, &unknown, 1, ints, 0, nullptr, &c.cc, &c.rc);
  EXPECT_EQ(c.rc, VXRC_SELECTOR_ERROR);
}

// An inquiry that asks for nothing is answered with nothing, and the connection goes on.
TEST_F(VxBindingTest, InquiryWithNoSelectorsSucceedsAndReturnsNothing) {
  struct Case {
    const char* name;
    std::string object;
    VXLONG type;
    VXLONG selector;  // one the object answers
  } cases[] = {{"queue manager", "", VXOT_Q_MGR, VXIA_CODED_CHAR_SET_ID},
               {"local queue", kLocal, VXOT_Q, VXIA_CURRENT_Q_DEPTH}};
  for (const Case& k : cases) {
    Codes c;
    VXHOBJ h = open(k.object, VXOO_INQUIRE, c, nullptr, 0, k.type);
    ASSERT_EQ(c.cc, VXCC_OK) << k.name << " " << c.rc;
    // Zero counts go with null arrays, for the selectors as well as for both kinds of answer.
    VXINQ(hconn_, h, 0, nullptr, 0, nullptr, 0, nullptr, &c.cc, &c.rc);
    EXPECT_EQ(c.cc, VXCC_OK) << k.name;
    EXPECT_EQ(c.rc, VXRC_NONE) << k.name;
    VXLONG value = -1;
    VXINQ(hconn_, h, 1, &k.selector, 1, &value, 0, nullptr, &c.cc, &c.rc);
    EXPECT_EQ(c.cc, VXCC_OK) << k.name << ": the connection still serves, reason " << c.rc;
  }
  // Opens another handle, so the connection is shown to take new opens too after the empty
  // inquiries.
  EXPECT_EQ(depth(kLocal), 0);
}

TEST_F(VxBindingTest, PutFillsIdentityAndGetReturnsMessage) {
  Codes c;
  VXHOBJ out = open(kLocal, VXOO_OUTPUT, c);
  ASSERT_EQ(c.cc, VXCC_OK) << c.rc;
  // Two descriptors, because each put writes its own identity and the test compares them
  // afterwards.
  VXMD first = VXMD_DEFAULT, second = VXMD_DEFAULT;
  ASSERT_EQ(put(out, "one", first).cc, VXCC_OK);
  ASSERT_EQ(put(out, "two", second).cc, VXCC_OK);
  EXPECT_EQ(std::memcmp(first.MsgId, "AVX ", 4), 0);
  // Both ids share the first four bytes checked above, so the difference has to lie in the other
  // 20.
  EXPECT_NE(std::memcmp(first.MsgId, second.MsgId, 24), 0);
  EXPECT_EQ(vx::fieldText(first.PutApplName).size() > 0, true);
  EXPECT_EQ(vx::fieldText(first.PutDate).size(), 8u);
  EXPECT_EQ(vx::fieldText(first.PutTime).size(), 8u);
  EXPECT_FALSE(vx::fieldText(first.UserIdentifier).empty());
  EXPECT_EQ(depth(kLocal), 2);

  VXHOBJ in = open(kLocal, VXOO_INPUT_AS_Q_DEF, c);
  std::string data;
  VXMD md = VXMD_DEFAULT;
  // Asks for the message put last while "one" is still ahead of it, so the get has to go by
  // identity and not by queue order.
  std::memcpy(md.MsgId, second.MsgId, 24);
  ASSERT_EQ(get(in, data, md, VXGMO_NO_SYNCPOINT).cc, VXCC_OK);
  EXPECT_EQ(data, "two");
  // Clears the MsgId. With the id of "two" still set, this get would find nothing although "one"
  // is waiting.
  md = VXMD_DEFAULT;
  ASSERT_EQ(get(in, data, md, VXGMO_NO_SYNCPOINT).cc, VXCC_OK);
  EXPECT_EQ(data, "one");
  EXPECT_EQ(std::memcmp(md.PutDate, first.PutDate, 8), 0);
  md = VXMD_DEFAULT;
  EXPECT_EQ(get(in, data, md, VXGMO_NO_SYNCPOINT).rc, VXRC_NO_MSG_AVAILABLE);
}

TEST_F(VxBindingTest, OpenFailuresHaveTheirReasons) {
  Codes c;
  open("NO.SUCH.QUEUE", VXOO_OUTPUT, c);
  EXPECT_EQ(c.rc, VXRC_UNKNOWN_OBJECT_NAME);
  // Held open over the next checks: an exclusive input handle shuts out a shared one even on the
  // same connection.
  VXHOBJ exclusive = open(kLocal, VXOO_INPUT_EXCLUSIVE, c);
  ASSERT_EQ(c.cc, VXCC_OK);
  open(kLocal, VXOO_INPUT_SHARED, c);
  EXPECT_EQ(c.rc, VXRC_OBJECT_IN_USE);
  // One, not two: the refused open left no count behind, and the inquiry's own handle is not an
  // input handle.
  EXPECT_EQ(inquireInt(kLocal, VXIA_OPEN_INPUT_COUNT), 1);
  VXCLOSE(hconn_, &exclusive, 0, &c.cc, &c.rc);
  // The close also sets the caller's handle variable to 0.
  EXPECT_EQ(exclusive, 0);
  EXPECT_EQ(inquireInt(kLocal, VXIA_OPEN_INPUT_COUNT), 0);
}

TEST_F(VxBindingTest, ModelQueueCreatesDynamicQueues) {
  Codes c;
  VXOD od = VXOD_DEFAULT;
  // The queue manager replaces the asterisk to make a full name and returns it in ObjectName,
  // which is why only the prefix can be checked.
  vx::setField(od.DynamicQName, "REPLY.*");
  VXHOBJ temp = open("SYSTEM.DEFAULT.MODEL.QUEUE", VXOO_INPUT_EXCLUSIVE | VXOO_INQUIRE, c, &od);
  ASSERT_EQ(c.cc, VXCC_OK) << c.rc;
  std::string name = vx::fieldText(od.ObjectName);
  EXPECT_EQ(name.rfind("REPLY.", 0), 0u) << name;
  // A queue made from a model answers as a local queue; only its definition type tells that it is
  // temporary.
  VXLONG selectors[] = {VXIA_Q_TYPE, VXIA_DEFINITION_TYPE};
  VXLONG ints[2];
  VXINQ(hconn_, temp, 2, selectors, 2, ints, 0, nullptr, &c.cc, &c.rc);
  EXPECT_EQ(ints[0], VXQT_LOCAL);
  EXPECT_EQ(ints[1], VXQDT_TEMPORARY_DYNAMIC);
  VXCLOSE(hconn_, &temp, 0, &c.cc, &c.rc);
  open(name, VXOO_INQUIRE, c);
  EXPECT_EQ(c.rc, VXRC_UNKNOWN_OBJECT_NAME) << "a temporary dynamic queue ends with its handle";
}

// A reply queue as a requester makes it: opened for input from the model with a
// dynamic name; another connection puts the replies, through handles whose
// numbers repeat the owner's (every connection counts its handles from 1).
TEST_F(VxBindingTest, TemporaryDynamicQueueLastsAsLongAsItsOwningHandle) {
  Codes c;
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.DynamicQName, "AVX.REPLY.*");
  VXHOBJ reply = open("SYSTEM.DEFAULT.MODEL.QUEUE", VXOO_INPUT_EXCLUSIVE, c, &od);
  ASSERT_EQ(c.cc, VXCC_OK) << c.rc;
  const std::string name = vx::fieldText(od.ObjectName);

  VXHCONN other = connectFresh(kQM);
  ASSERT_NE(other, 0);
  VXHOBJ out = open(name, VXOO_OUTPUT, c, nullptr, other);
  ASSERT_EQ(c.cc, VXCC_OK) << c.rc;
  // Both are the first handle of their connection. The closes below test something only while the
  // numbers are equal: the queue manager must tell the owner by connection and handle together.
  EXPECT_EQ(out, reply) << "the case needs a handle of the same number on the other connection";
  VXMD md = VXMD_DEFAULT;
  VXPMO pmo = VXPMO_DEFAULT;
  pmo.Options = VXPMO_NO_SYNCPOINT;
  VXPUT(other, out, &md, &pmo, 5, "first", &c.cc, &c.rc);
  ASSERT_EQ(c.cc, VXCC_OK) << c.rc;
  // This handle has the owner's number but another connection. Were ownership judged by the number
  // alone, the queue would be deleted here, and the put by name that follows would fail.
  VXCLOSE(other, &out, 0, &c.cc, &c.rc);
  ASSERT_EQ(c.cc, VXCC_OK) << c.rc;
  VXOD put1od = VXOD_DEFAULT;
  vx::setField(put1od.ObjectName, name);
  md = VXMD_DEFAULT;
  // VXPUT1 takes the queue's name instead of a handle, so a reply sent this way must leave the
  // queue in place as well.
  VXPUT1(other, &put1od, &md, &pmo, 6, "second", &c.cc, &c.rc);
  ASSERT_EQ(c.cc, VXCC_OK) << c.rc;

  // A second handle of the owning connection ends and leaves the queue too.
  VXHOBJ inquire = open(name, VXOO_INQUIRE, c);
  ASSERT_EQ(c.cc, VXCC_OK) << c.rc;
  VXCLOSE(hconn_, &inquire, 0, &c.cc, &c.rc);

  std::string data;
  md = VXMD_DEFAULT;
  ASSERT_EQ(get(reply, data, md, VXGMO_NO_SYNCPOINT).rc, VXRC_NONE);
  EXPECT_EQ(data, "first");
  md = VXMD_DEFAULT;
  ASSERT_EQ(get(reply, data, md, VXGMO_NO_SYNCPOINT).rc, VXRC_NONE);
  EXPECT_EQ(data, "second");

  // The owning handle's close deletes the queue.
  VXCLOSE(hconn_, &reply, 0, &c.cc, &c.rc);
  // Asked over the other connection, so the queue is shown to be gone for others and not just for
  // its owner.
  open(name, VXOO_INQUIRE, c, nullptr, other);
  EXPECT_EQ(c.rc, VXRC_UNKNOWN_OBJECT_NAME);
  VXDISC(&other, &c.cc, &c.rc);
}

TEST_F(VxBindingTest, TemporaryDynamicQueueEndsWithItsConnection) {
  VXHCONN owner = connectFresh(kQM);
  ASSERT_NE(owner, 0);
  Codes c;
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.DynamicQName, "AVX.*");
  // The returned handle is not kept: nothing closes it, so only the disconnect below can end the
  // queue.
  open("SYSTEM.DEFAULT.MODEL.QUEUE", VXOO_INPUT_SHARED, c, &od, owner);
  ASSERT_EQ(c.cc, VXCC_OK) << c.rc;
  const std::string name = vx::fieldText(od.ObjectName);
  // Shows that the queue exists and can be seen from another connection; otherwise the unknown
  // name at the end would prove nothing. This handle is closed before the owner disconnects, so no
  // other handle is open on the queue by then.
  VXHOBJ kept = open(name, VXOO_INQUIRE, c);
  ASSERT_EQ(c.cc, VXCC_OK) << c.rc;
  VXCLOSE(hconn_, &kept, 0, &c.cc, &c.rc);
  VXDISC(&owner, &c.cc, &c.rc);
  open(name, VXOO_INQUIRE, c);
  EXPECT_EQ(c.rc, VXRC_UNKNOWN_OBJECT_NAME) << "the owning connection ended without closing";
}

// Reads one message of 100 bytes twice into 10 bytes. Without the accept option the get fails with
// a warning and the depth stays 1; with it the first 10 bytes count as the message and the depth
// falls to 0. The full length, 100, is reported both times, so a caller can learn the buffer size
// it needs.
TEST_F(VxBindingTest, TruncationWarnsAndKeepsOrAcceptsAndRemoves) {
  Codes c;
  VXHOBJ out = open(kLocal, VXOO_OUTPUT, c);
  put(out, std::string(100, 'x'));
  VXHOBJ in = open(kLocal, VXOO_INPUT_AS_Q_DEF, c);
  std::string data;
  VXMD md = VXMD_DEFAULT;
  VXLONG total = 0;
  c = get(in, data, md, VXGMO_NO_SYNCPOINT, 10, 0, &total);
  EXPECT_EQ(c.cc, VXCC_WARNING);
  EXPECT_EQ(c.rc, VXRC_TRUNCATED_MSG_FAILED);
  EXPECT_EQ(total, 100);
  EXPECT_EQ(depth(kLocal), 1);
  md = VXMD_DEFAULT;
  c = get(in, data, md, VXGMO_NO_SYNCPOINT | VXGMO_ACCEPT_TRUNCATED_MSG, 10, 0, &total);
  EXPECT_EQ(c.rc, VXRC_TRUNCATED_MSG_ACCEPTED);
  EXPECT_EQ(data, std::string(10, 'x'));
  EXPECT_EQ(total, 100);
  EXPECT_EQ(depth(kLocal), 0);
}

TEST_F(VxBindingTest, BrowseCursorAndMatchByCorrelId) {
  Codes c;
  VXHOBJ out = open(kLocal, VXOO_OUTPUT, c);
  for (const char* text : {"a", "b", "c"}) {
    VXMD md = VXMD_DEFAULT;
    // Fills all 24 bytes with the message's own letter, so that "c" can be picked by its CorrelId
    // further down.
    std::memset(md.CorrelId, text[0], 24);
    put(out, text, md);
  }
  // One handle needs both options: the browse cursor belongs to the handle, and taking the message
  // under it is an input operation.
  VXHOBJ h = open(kLocal, VXOO_BROWSE | VXOO_INPUT_SHARED, c);
  std::string data;
  VXMD md = VXMD_DEFAULT;
  ASSERT_EQ(get(h, data, md, VXGMO_BROWSE_FIRST).cc, VXCC_OK);
  EXPECT_EQ(data, "a");
  md = VXMD_DEFAULT;
  ASSERT_EQ(get(h, data, md, VXGMO_BROWSE_NEXT).cc, VXCC_OK);
  EXPECT_EQ(data, "b");
  md = VXMD_DEFAULT;
  ASSERT_EQ(get(h, data, md, VXGMO_MSG_UNDER_CURSOR | VXGMO_NO_SYNCPOINT).cc, VXCC_OK);
  EXPECT_EQ(data, "b") << "the get under the cursor takes the browsed message";
  md = VXMD_DEFAULT;
  // The cursor keeps its place although the message under it was removed: the next one is "c", not
  // "a" again.
  ASSERT_EQ(get(h, data, md, VXGMO_BROWSE_NEXT).cc, VXCC_OK);
  EXPECT_EQ(data, "c");
  md = VXMD_DEFAULT;
  EXPECT_EQ(get(h, data, md, VXGMO_BROWSE_NEXT).rc, VXRC_NO_MSG_AVAILABLE);
  md = VXMD_DEFAULT;
  // "a" is still at the head of the queue, so only a match by CorrelId gives "c". It also leaves
  // "a" behind, which is the depth of 1 checked below.
  std::memset(md.CorrelId, 'c', 24);
  ASSERT_EQ(get(h, data, md, VXGMO_NO_SYNCPOINT).cc, VXCC_OK);
  EXPECT_EQ(data, "c");
  EXPECT_EQ(depth(kLocal), 1);
  // Opened for output alone, this handle may not browse, whatever the queue holds.
  VXHOBJ noBrowse = open(kLocal, VXOO_OUTPUT, c);
  md = VXMD_DEFAULT;
  EXPECT_EQ(get(noBrowse, data, md, VXGMO_BROWSE_FIRST).rc, VXRC_NOT_OPEN_FOR_BROWSE);
}

TEST_F(VxBindingTest, SyncpointCommitAndBackout) {
  Codes c;
  VXHOBJ out = open(kLocal, VXOO_OUTPUT, c);
  VXMD md = VXMD_DEFAULT;
  // The put is counted in the depth at once, but no get can take the message until the commit, not
  // even one on the same connection.
  put(out, "uow", md, VXPMO_SYNCPOINT);
  EXPECT_EQ(depth(kLocal), 1);
  VXHOBJ in = open(kLocal, VXOO_INPUT_SHARED, c);
  std::string data;
  md = VXMD_DEFAULT;
  EXPECT_EQ(get(in, data, md, VXGMO_NO_SYNCPOINT).rc, VXRC_NO_MSG_AVAILABLE) << "not visible before commit";
  VXCMIT(hconn_, &c.cc, &c.rc);
  ASSERT_EQ(c.cc, VXCC_OK);
  md = VXMD_DEFAULT;
  ASSERT_EQ(get(in, data, md, VXGMO_SYNCPOINT).cc, VXCC_OK);
  // Puts the message back on the queue and counts the attempt: the next get finds it with a
  // BackoutCount of 1.
  VXBACK(hconn_, &c.cc, &c.rc);
  ASSERT_EQ(c.cc, VXCC_OK);
  md = VXMD_DEFAULT;
  ASSERT_EQ(get(in, data, md, VXGMO_SYNCPOINT).cc, VXCC_OK);
  EXPECT_EQ(md.BackoutCount, 1);
  // Makes the second get final; the depth then falls to 0.
  VXCMIT(hconn_, &c.cc, &c.rc);
  EXPECT_EQ(depth(kLocal), 0);
}

TEST_F(VxBindingTest, WaitingGetEndsAtIntervalOrWithArrivingMessage) {
  Codes c;
  VXHOBJ in = open(kLocal, VXOO_INPUT_SHARED, c);
  std::string data;
  VXMD md = VXMD_DEFAULT;
  // 30 seconds on the queue manager's clock, 0.3 s at the tests' time scale.
  EXPECT_EQ(get(in, data, md, VXGMO_WAIT, 1024, 30000).rc, VXRC_NO_MSG_AVAILABLE);
  // The test's thread is held in the get below, so the put comes from another thread. That thread
  // has no connection yet, so plain connect gives it a new one.
  std::thread putter([&] {
    Codes pc;
    VXHCONN other = connect(kQM);  // this thread's own connection
    VXHOBJ out = open(kLocal, VXOO_OUTPUT, pc, nullptr, other);
    VXMD pmd = VXMD_DEFAULT;
    VXPMO pmo = VXPMO_DEFAULT;
    VXPUT(other, out, &pmd, &pmo, 4, "late", &pc.cc, &pc.rc);
    VXDISC(&other, &pc.cc, &pc.rc);
  });
  md = VXMD_DEFAULT;
  // Without a limit, the get returns here because of the message. It makes no difference whether
  // the put comes before or after the wait begins.
  c = get(in, data, md, VXGMO_WAIT, 1024, VXWI_UNLIMITED);
  // The thread must be joined before its object is destroyed, or the program would be terminated.
  putter.join();
  EXPECT_EQ(c.cc, VXCC_OK) << c.rc;
  EXPECT_EQ(data, "late");
}

// A waiting get is its caller's poll: on the tests' fast clock it still waits a
// floor of real time (its whole interval when that is shorter), so that a caller
// polling in a loop does not spin. (A message that comes ends it at once: above.)
TEST_F(VxBindingTest, AWaitingGetOnAFastClockStillWaitsAFloorOfRealTime) {
  Codes c;
  VXHOBJ in = open(kLocal, VXOO_INPUT_SHARED, c);
  // At a hundredth, 1000 ms would be 10 ms of real time, but the get must last at least 50. The
  // second wait, 20 ms, is shorter than that floor, so it must last its full 20 ms of real time
  // instead of 0.2.
  struct Case {
    VXLONG wait;  // milliseconds on the queue manager's clock, a hundredth of that in real time
    std::chrono::milliseconds least;
  } cases[] = {{1000, std::chrono::milliseconds(50)}, {20, std::chrono::milliseconds(20)}};
  for (const Case& k : cases) {
    std::string data;
    VXMD md = VXMD_DEFAULT;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get(in, data, md, VXGMO_WAIT, 1024, k.wait).rc, VXRC_NO_MSG_AVAILABLE) << k.wait;
    EXPECT_GE(std::chrono::steady_clock::now() - start, k.least) << k.wait;
  }
}

TEST_F(VxBindingTest, ExpiredMessagesAreDiscarded) {
  Codes c;
  VXHOBJ out = open(kLocal, VXOO_OUTPUT, c);
  VXMD md = VXMD_DEFAULT;
  md.Expiry = 1;  // a tenth of a second
  put(out, "short-lived", md);
  VXHOBJ in = open(kLocal, VXOO_INPUT_SHARED, c);
  std::string data;
  VXMD other = VXMD_DEFAULT;
  // An id of 24 one-bytes matches no message here, so the get waits out its interval: 2000 ms on
  // the queue manager's clock, well past the 100 ms of the expiry.
  std::memset(other.MsgId, 1, 24);
  // Lets the queue manager's clock pass the expiry while waiting for another message.
  EXPECT_EQ(get(in, data, other, VXGMO_WAIT, 1024, 2000).rc, VXRC_NO_MSG_AVAILABLE);
  EXPECT_EQ(depth(kLocal), 0);
}

TEST_F(VxBindingTest, AlternateUserNeedsAuthority) {
  // The user this process puts messages as, read from a message it has put, so the test does not
  // depend on the account it runs under.
  std::string owner;
  {
    Codes c;
    VXHOBJ out = open(kLocal, VXOO_OUTPUT, c);
    VXMD md = VXMD_DEFAULT;
    put(out, "x", md);
    owner = vx::fieldText(md.UserIdentifier);
  }
  struct Case {
    std::string user;
    VXLONG reason;
  } cases[] = {{owner, VXRC_NONE}, {"nobodyatall", VXRC_NOT_AUTHORIZED}};
  for (const Case& k : cases) {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, kLocal);
    vx::setField(od.AlternateUserId, k.user);
    VXMD md = VXMD_DEFAULT;
    VXPMO pmo = VXPMO_DEFAULT;
    // Asks for the put to be made under the user named in the object descriptor.
    pmo.Options = VXPMO_ALTERNATE_USER_AUTHORITY;
    Codes c;
    VXPUT1(hconn_, &od, &md, &pmo, 1, "y", &c.cc, &c.rc);
    EXPECT_EQ(c.rc, k.reason) << k.user;
    // Only a put that was accepted has an identity to check: the message must carry the alternate
    // user.
    if (k.reason == VXRC_NONE) {
      EXPECT_EQ(vx::fieldText(md.UserIdentifier), k.user);
    }
  }
}

TEST_F(VxBindingTest, ConvertsPcfDataAndWarnsForUnknownFormats) {
  Codes c;
  VXHOBJ out = open(kLocal, VXOO_OUTPUT, c);
  // A PCF command in big-endian integers: header only, command 42.
  uint32_t header[9] = {1, 36, 1, 42, 1, 1, 0, 0, 0};
  // Swaps the nine integers from the byte order of a little-endian machine, 36 bytes in all.
  for (uint32_t& v : header) v = __builtin_bswap32(v);
  VXMD md = VXMD_DEFAULT;
  // On a put, Encoding describes the data as it is. It has to agree with the swapped integers,
  // since the conversion goes by this field and not by the bytes.
  md.Encoding = VXENC_NORMAL;
  std::memcpy(md.Format, VXFMT_ADMIN, 8);
  put(out, std::string(reinterpret_cast<char*>(header), sizeof header), md);
  md = VXMD_DEFAULT;
  md.Encoding = VXENC_NORMAL;
  // A format the conversion does not know; all eight characters are given, blanks included.
  std::memcpy(md.Format, "MYFMT   ", 8);
  put(out, "opaque", md);

  VXHOBJ in = open(kLocal, VXOO_INPUT_SHARED, c);
  std::string data;
  md = VXMD_DEFAULT;
  // On a get with conversion, Encoding states what the caller wants to receive.
  md.Encoding = VXENC_NATIVE;
  ASSERT_EQ(get(in, data, md, VXGMO_CONVERT | VXGMO_NO_SYNCPOINT).cc, VXCC_OK);
  ASSERT_EQ(data.size(), 36u);
  VXCFH cfh;
  std::memcpy(&cfh, data.data(), 36);
  // Tells whether the bytes were really swapped: without conversion, 42 would be read as
  // 704643072.
  EXPECT_EQ(cfh.Command, 42);
  EXPECT_EQ(cfh.StrucLength, 36);
  EXPECT_EQ(md.Encoding, VXENC_NATIVE);
  md = VXMD_DEFAULT;
  // Data of an unknown format is still delivered, unchanged, with a warning in place of a failure.
  c = get(in, data, md, VXGMO_CONVERT | VXGMO_NO_SYNCPOINT);
  EXPECT_EQ(c.cc, VXCC_WARNING);
  EXPECT_EQ(c.rc, VXRC_FORMAT_ERROR);
  EXPECT_EQ(data, "opaque");
}

TEST_F(VxBindingTest, SecondProcessSharesTheQueueManager) {
  // The sample program puts one message for each input line. The local name put hides the
  // fixture's wrapper in this test.
  vx::test::RunResult put = installation_.run("vxsput", {kLocal, kQM}, "first\nsecond\n");
  ASSERT_EQ(put.exitCode, 0) << put.output;
  Codes c;
  VXHOBJ in = open(kLocal, VXOO_INPUT_SHARED, c);
  std::string data;
  VXMD md = VXMD_DEFAULT;
  ASSERT_EQ(get(in, data, md, VXGMO_NO_SYNCPOINT).cc, VXCC_OK);
  EXPECT_EQ(data, "first");
  // The application name comes from the process that made the put, not from the one that reads it.
  EXPECT_EQ(vx::fieldText(md.PutApplName), "vxsput");
}

// A static object's destructor disconnects and connects again at exit, in a
// thread that connected before: static objects are destroyed after the
// thread's own objects, so the calls must need nothing of the thread's that is
// gone by then. 0, or 3 when the connect at exit failed.
int connectionsAtExit() {
  // Holds the connection that the destructor ends at exit. The destructor then makes a second one,
  // so both calls run after the thread's own objects are gone.
  struct Holder {
    VXHCONN hconn = 0;
    ~Holder() {
      VXLONG cc = 0, rc = 0;
      VXDISC(&hconn, &cc, &rc);
      char field[48];
      vx::setField(field, kQM);
      VXHCONN again = 0;
      VXCONN(field, &again, &cc, &rc);
      // The process is already exiting when this runs, and calling exit again would be undefined;
      // _exit ends it at once with a status the test can tell apart.
      if (cc == VXCC_FAILED) _exit(3);
      VXDISC(&again, &cc, &rc);
    }
  };
  static Holder holder;  // built now, so destroyed after the thread's objects
  char field[48];
  vx::setField(field, kQM);
  VXLONG cc = 0, rc = 0;
  VXCONN(field, &holder.hconn, &cc, &rc);
  // Returns 2 when the first connect failed, so that the exit status tells it from a failure at
  // exit, which gives 3.
  return cc == VXCC_FAILED ? 2 : 0;
}

// Does without the fixture, so this process has no connection of its own when EXPECT_EXIT forks;
// the child makes the ones under test.
TEST(VxBindingAtExit, ConnectionsInAStaticDestructor) {
  vx::test::Installation installation;
  installation.createAndStart(kQM);
  // A forked child: it exits through the runtime's exit, its thread's objects
  // first, then its static ones; ASan ends it otherwise.
  EXPECT_EXIT(std::exit(connectionsAtExit()), testing::ExitedWithCode(0), "");
}

TEST_F(VxBindingTest, KilledClientLeavesNoState) {
  // A second process waits in a get (6000 s on the queue manager's clock, a real
  // minute: longer than it may take to start) and is killed.
  pid_t child = fork();
  if (child == 0) {
    // On success execl does not return. If it fails, _exit ends the child with 127 without running
    // the exit handlers and static destructors copied from the test process.
    execl(VX_BIN_DIR "/vxsget", "vxsget", "-w", "6000", kLocal, kQM, static_cast<char*>(nullptr));
    _exit(127);
  }
  VXLONG count = 0;
  // The child starts and the queue manager notices its end in their own time (real time, bounded generously).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // A pause between two inquiries leaves the queue manager free for what is awaited.
  while (count == 0 && std::chrono::steady_clock::now() < deadline) {
    // The count becomes 1 once the child has opened the queue for input; the inquiry's own handle
    // does not add to it.
    count = inquireInt(kLocal, VXIA_OPEN_INPUT_COUNT);
    if (count == 0) agf::pollPause(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(count, 1);
  // SIGKILL leaves the client no chance to close or disconnect, so the queue manager has to notice
  // the lost connection itself.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (count != 0 && std::chrono::steady_clock::now() < deadline) {
    count = inquireInt(kLocal, VXIA_OPEN_INPUT_COUNT);
    if (count != 0) agf::pollPause(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(count, 0) << "the queue manager dropped the killed client's handle";
  Codes c;
  // A handle left over from the killed client would make this open fail as in use.
  VXHOBJ exclusive = open(kLocal, VXOO_INPUT_EXCLUSIVE, c);
  EXPECT_NE(exclusive, 0) << c.rc;
}

TEST_F(VxBindingTest, FaultSwitchesGiveConnectionLossReasons) {
  // Each row sets what a switch does to a connection made before it and to one made after it.
  // "quiescing" and "unavailable" spare the existing one and refuse the new one; "broken" does the
  // reverse; "stopping" affects both.
  struct Case {
    const char* name;
    VXLONG callReason;     // of an inquiry on the existing connection
    VXLONG connectReason;  // of a new connection
  } cases[] = {{"stopping", VXRC_Q_MGR_STOPPING, VXRC_Q_MGR_STOPPING},
               {"quiescing", VXRC_NONE, VXRC_Q_MGR_QUIESCING},
               {"unavailable", VXRC_NONE, VXRC_Q_MGR_NOT_AVAILABLE},
               {"broken", VXRC_CONNECTION_BROKEN, VXRC_NONE}};
  for (const Case& k : cases) {
    // Made before the switch goes on, since three of the four switches refuse new connections.
    // Each round uses up its own connection, and hconn_ makes no call while one of these switches
    // is on, so it still serves afterwards.
    VXHCONN conn = connectFresh(kQM);
    ASSERT_NE(conn, 0) << k.name;
    ASSERT_EQ(testSwitch({k.name, "on"}).exitCode, 0) << k.name;
    Codes c;
    VXHOBJ h = open("", VXOO_INQUIRE, c, nullptr, conn, VXOT_Q_MGR);
    EXPECT_EQ(c.rc, k.callReason) << k.name;
    Codes connectCodes;
    VXHCONN second = connectFresh(kQM, &connectCodes);
    EXPECT_EQ(connectCodes.rc, k.connectReason) << k.name;
    // Must be off before the next round, which needs a working connect to begin with.
    ASSERT_EQ(testSwitch({k.name, "off"}).exitCode, 0) << k.name;
    // Only "broken" lets the second connect through, so in the other rounds there is nothing to
    // disconnect.
    if (second != 0) VXDISC(&second, &c.cc, &c.rc);
    (void)h;
    VXDISC(&conn, &c.cc, &c.rc);
  }
  Codes c;
  VXHOBJ out = open(kLocal, VXOO_OUTPUT, c);
  // This switch takes the reason to return and the queue it applies to; the put that follows
  // reports the reason as VXRC_Q_FULL.
  ASSERT_EQ(testSwitch({"putfail", "2053", kLocal}).exitCode, 0);
  EXPECT_EQ(put(out, "x").rc, VXRC_Q_FULL);
  ASSERT_EQ(testSwitch({"clear"}).exitCode, 0);
  EXPECT_EQ(put(out, "x").rc, VXRC_NONE);
}

TEST_F(VxBindingTest, StoppedQueueManagerRefusesConnections) {
  vx::test::RunResult ended = installation_.run("endvxm", {"-i", kQM});
  ASSERT_EQ(ended.exitCode, 0) << ended.output;
  Codes c;
  VXHOBJ h = open("", VXOO_INQUIRE, c, nullptr, 0, VXOT_Q_MGR);
  // The connection was made before the end, so the call on it reports a loss and not a refusal.
  EXPECT_EQ(c.rc, VXRC_CONNECTION_BROKEN);
  (void)h;
  Codes connectCodes;
  // Made on the thread that holds the lost connection: the connect must fail and not hand that one
  // back.
  EXPECT_EQ(connect(kQM, &connectCodes), 0);
  EXPECT_EQ(connectCodes.rc, VXRC_Q_MGR_NOT_AVAILABLE);
  Codes unknown;
  // A name without a definition has its own reason, unlike a known queue manager that is not
  // running.
  connect("NO.SUCH.QMGR", &unknown);
  EXPECT_EQ(unknown.rc, VXRC_Q_MGR_NAME_ERROR);
}

// The client bindings read the queue manager's port file whole: a port with
// anything after it is no port, and the connect fails rather than reach the
// digits in front of it.
TEST_F(VxBindingTest, APortFileThatIsNoPortRefusesClientConnections) {
  if (std::string(VX_BINDING) != "client") GTEST_SKIP() << "the server bindings use no port";
  const std::string portFile = installation_.files(kQM).portFile;
  std::string port;
  std::getline(std::ifstream(portFile), port);
  ASSERT_FALSE(port.empty());
  // With a port of 5000 these are "5000x", "5000 5000", " 5000", "+5000", an empty line and a
  // number of eight digits. A lenient conversion would read 5000 from the first four, so the text
  // has to be checked before it is converted.
  for (const std::string& text : {port + "x", port + " " + port, " " + port, "+" + port, std::string(""),
                                  std::string("99999999")}) {
    vx::replaceFile(portFile, text + "\n", 0644);
    Codes codes;
    // Has to be a fresh connect: this thread is connected already and would get hconn_ back
    // without the port file being read.
    EXPECT_EQ(connectFresh(kQM, &codes), 0) << "'" << text << "'";
    EXPECT_EQ(codes.rc, VXRC_Q_MGR_NOT_AVAILABLE) << "'" << text << "'";
  }
  // With the right port back the connect works again, so the refusals came from the file's content
  // and nothing else.
  vx::replaceFile(portFile, port + "\n", 0644);
  Codes codes;
  VXHCONN again = connectFresh(kQM, &codes);
  EXPECT_NE(again, 0) << "the port itself still serves";
  if (again != 0) VXDISC(&again, &codes.cc, &codes.rc);
}

// A queue manager that stops answering (here stopped by a signal) breaks the
// connection of a call it does not answer within its heartbeat, so that the
// caller is not held for ever; later calls on that connection fail at once.
TEST_F(VxBindingTest, AQueueManagerThatStopsAnsweringBreaksTheConnection) {
  std::ifstream in(installation_.files(kQM).pidFile);
  long pid = 0;
  ASSERT_TRUE(in >> pid);
  // Checked before a signal is sent: 0 and negative values do not name a single process, and 1 is
  // the system's init.
  ASSERT_GT(pid, 1);
  const vx::test::StoppedProcesses stopped({static_cast<pid_t>(pid)});
  ASSERT_TRUE(stopped.inForce());
  const auto start = std::chrono::steady_clock::now();
  Codes c;
  open("", VXOO_INQUIRE, c, nullptr, 0, VXOT_Q_MGR);
  EXPECT_EQ(c.rc, VXRC_CONNECTION_BROKEN);
  // A generous upper bound: the point is that the call ends at all while the queue manager stays
  // stopped.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(2));
  Codes again;
  const auto second = std::chrono::steady_clock::now();
  open("", VXOO_INQUIRE, again, nullptr, 0, VXOT_Q_MGR);
  EXPECT_EQ(again.rc, VXRC_CONNECTION_BROKEN);
  // Much shorter than the first bound, because a connection known to be broken must not wait for
  // the queue manager again.
  EXPECT_LT(std::chrono::steady_clock::now() - second, std::chrono::seconds(5));
}

// A stopped queue manager whose socket has as many connections waiting as it queues
// holds a connect to it until it takes one: the connect is given up on as a call it
// does not answer is (not available), instead of holding the caller for ever.
TEST_F(VxBindingTest, AConnectThatAStoppedQueueManagerHoldsIsGivenUpOn) {
  if (std::string(VX_BINDING) != "server") GTEST_SKIP() << "the client bindings connect over TCP";
  const vx::QMgrFiles files = installation_.files(kQM);
  std::ifstream in(files.pidFile);
  long pid = 0;
  ASSERT_TRUE(in >> pid);
  ASSERT_GT(pid, 1);
  vx::test::StoppedProcesses stopped({static_cast<pid_t>(pid)});
  ASSERT_TRUE(stopped.inForce());
  // Held in an optional so that it can be released at a chosen moment, before the queue manager
  // runs again.
  std::optional<vx::test::FullSocketQueue> queue(files.socket);
  const bool full = queue->full();
  std::future<std::pair<VXHCONN, Codes>> connecting;
  bool givenUp = true;
  if (full) {
    // Runs on a thread of its own for two reasons: the test can bound the wait, and connect makes
    // a new connection there instead of returning the one this thread has.
    connecting = std::async(std::launch::async, [this] {
      Codes c;
      const VXHCONN h = connect(kQM, &c);
      return std::make_pair(h, c);
    });
    givenUp = connecting.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
  }
  // A connect still held goes on once the queue manager runs again.
  queue.reset();
  // Has to come before the skip and before get(): both get() and the destructor of a future from
  // std::async wait for the thread, and a connect still held would keep them waiting.
  stopped.resume();
  if (!full) GTEST_SKIP() << "the socket's queue did not fill";
  auto [h, c] = connecting.get();
  EXPECT_TRUE(givenUp) << "the connect waited for the queue manager";
  EXPECT_EQ(h, 0);
  EXPECT_EQ(c.cc, VXCC_FAILED);
  EXPECT_EQ(c.rc, VXRC_Q_MGR_NOT_AVAILABLE);
  // Reached with a handle only if the connect went through after all; the connection is then not
  // left open.
  if (h != 0) VXDISC(&h, &c.cc, &c.rc);
}

// The guard tests stop their peers with is in force only once the process is
// stopped, and never for a pid that names no process (a pid file not read
// gives 0; 0 and -1 would name a whole group or every process).
TEST(StoppedProcessesGuard, InForceOnlyForAProcessThatIsThereAndStopped) {
  // Pid 1 is refused as well, although it names a single process.
  for (pid_t none : {0, -1, 1}) EXPECT_FALSE(vx::test::StoppedProcesses({none}).inForce()) << none;
  EXPECT_FALSE(vx::test::StoppedProcesses({}).inForce());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child only sleeps until it is killed; the loop is there because pause returns after a
  // handled signal.
  if (child == 0) {
    for (;;) pause();
  }
  // Reads the state letter from the process's stat line, or gives '?' if it cannot. The name in
  // parentheses may itself hold spaces and parentheses, so the last ')' is looked for, and the
  // letter is two characters on: in "123 (a b) T 1" the ')' is at 8 and the 'T' at 10.
  const auto state = [child] {
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() ? line[name + 2] : '?';
  };
  {
    const vx::test::StoppedProcesses stopped({child});
    EXPECT_TRUE(stopped.inForce());
    // Looked at once, without polling: inForce may be true only when the stop has already taken
    // effect.
    EXPECT_EQ(state(), 'T');
    // One pid that cannot be used makes the whole guard count as not in force, even beside a good
    // one.
    EXPECT_FALSE(vx::test::StoppedProcesses({child, 0}).inForce());
  }
  kill(child, SIGKILL);
  int status = 0;
  // The child has to be reaped first. Until then a killed child remains as a zombie and its pid
  // still names a process.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(vx::test::StoppedProcesses({child}).inForce()) << "a process that is gone";
}

TEST_F(VxBindingTest, RestartKeepsDefinitionsAndPersistentMessages) {
  Codes c;
  VXOD od = VXOD_DEFAULT;
  // There is no asterisk, so the queue gets exactly this name and can be opened by it after the
  // restart.
  vx::setField(od.DynamicQName, "KEPT.QUEUE");
  VXHOBJ kept = open("SYSTEM.DURABLE.MODEL.QUEUE", VXOO_OUTPUT, c, &od);
  ASSERT_EQ(c.cc, VXCC_OK) << c.rc;
  VXMD md = VXMD_DEFAULT;
  md.Persistence = VXPER_PERSISTENT;
  put(kept, "durable", md);
  // The reset also drops the persistence set for the first message.
  md = VXMD_DEFAULT;
  put(kept, "fleeting", md);
  // Disconnecting first frees this thread for a new connection; otherwise the connect after the
  // restart could return the old one. The handle kept ends with it.
  VXDISC(&hconn_, &c.cc, &c.rc);
  ASSERT_EQ(installation_.run("endvxm", {"-i", kQM}).exitCode, 0);
  ASSERT_EQ(installation_.run("strvxm", {kQM}).exitCode, 0);
  hconn_ = connect(kQM);
  ASSERT_NE(hconn_, 0);
  // Two messages were put; the one without persistence did not survive the restart, but the
  // queue's definition did.
  EXPECT_EQ(depth("KEPT.QUEUE"), 1);
  VXHOBJ in = open("KEPT.QUEUE", VXOO_INPUT_SHARED, c);
  std::string data;
  md = VXMD_DEFAULT;
  ASSERT_EQ(get(in, data, md, VXGMO_NO_SYNCPOINT).cc, VXCC_OK);
  EXPECT_EQ(data, "durable");
}

TEST_F(VxBindingTest, MalformedRequestsCloseOnlyTheirConnection) {
  vx::QMgrFiles files = installation_.files(kQM);
  // Each frame starts with two words, the number of bytes that follow them and the operation: {8,
  // 5, 1, 2} announces 8 bytes for operation 5 and carries two words.
  std::vector<std::vector<uint32_t>> frames = {
      {0xFFFFFFF0u, 1},           // longer than any frame may be
      {4, 1, 7},                  // connect body too short
      {8, 5, 1, 2},               // get before connect
      {0, 99},                    // unknown operation
  };
  for (const auto& frame : frames) {
    // Goes to the queue manager's local socket directly, past the binding, which would not send
    // such frames. With client bindings this test still uses the local socket.
    int fd = vx::connectUnixSocket(files.socket);
    ASSERT_GE(fd, 0);
    // Four bytes a word, so {4, 1, 7} is sent as 12 bytes. MSG_NOSIGNAL turns a write to a closed
    // connection into an error instead of a signal that would end the test process.
    ASSERT_EQ(send(fd, frame.data(), frame.size() * 4, MSG_NOSIGNAL), static_cast<ssize_t>(frame.size() * 4));
    char byte;
    // Blocks until the queue manager acts: 0 is an orderly close and -1 a reset, and both count as
    // closed. A single byte of reply would fail the check.
    EXPECT_LE(recv(fd, &byte, 1, 0), 0) << "connection closed for frame " << frame[1];
    close(fd);
  }
  EXPECT_EQ(depth(kLocal), 0) << "the well-behaved connection still works";
}

TEST_F(VxBindingTest, TemporaryDynamicQueuesDoNotOutliveTheQueueManager) {
  Codes c;
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.DynamicQName, "AVX.REPLY.*");
  open("SYSTEM.DEFAULT.MODEL.QUEUE", VXOO_INPUT_EXCLUSIVE, c, &od);
  ASSERT_EQ(c.cc, VXCC_OK) << c.rc;
  const std::string name = vx::fieldText(od.ObjectName);
  // A definition made while the temporary queue exists writes the definitions file.
  ASSERT_EQ(installation_.run("runvxsc", {kQM}, "DEFINE QLOCAL(WRITTEN.WHILE.OPEN)\n").exitCode, 0);
  // Ended while the owning handle is still open, so it is the end of the queue manager, not a
  // close or a disconnect, that has to do away with the queue.
  ASSERT_EQ(installation_.run("endvxm", {"-i", kQM}).exitCode, 0);
  // The connection is lost by now; disconnecting still frees the thread to connect anew.
  VXDISC(&hconn_, &c.cc, &c.rc);
  ASSERT_EQ(installation_.run("strvxm", {kQM}).exitCode, 0);
  hconn_ = connect(kQM);
  ASSERT_NE(hconn_, 0);
  open(name, VXOO_INQUIRE, c);
  EXPECT_EQ(c.rc, VXRC_UNKNOWN_OBJECT_NAME) << name << " came back after the restart";
  vx::test::RunResult shown = installation_.run("runvxsc", {kQM}, "DISPLAY QUEUE(AVX.REPLY.*)\n");
  // The search starts at the first AVX4011 in the output, so a mention of the name before that, as
  // in a repeated command, does not count. Without any AVX4011 the start is npos and nothing is
  // found either.
  EXPECT_EQ(shown.output.find("QUEUE(AVX.REPLY.", shown.output.find("AVX4011")), std::string::npos) << shown.output;
}

TEST_F(VxBindingTest, WritesThatCannotBeMadeDurableFailAndLeaveNothingBehind) {
  Codes c;
  VXHOBJ out = open(kLocal, VXOO_OUTPUT, c);
  VXHOBJ in = open(kLocal, VXOO_INPUT_SHARED, c);
  VXMD md = VXMD_DEFAULT;
  md.Persistence = VXPER_PERSISTENT;
  // Written before the switch goes on; this is the one message that has to be there after the
  // crash.
  ASSERT_EQ(put(out, "kept", md).rc, VXRC_NONE);
  ASSERT_EQ(testSwitch({"diskfull", "on"}).exitCode, 0);
  md = VXMD_DEFAULT;
  md.Persistence = VXPER_PERSISTENT;
  EXPECT_EQ(put(out, "lost", md).rc, VXRC_RESOURCE_PROBLEM);
  md = VXMD_DEFAULT;
  EXPECT_EQ(put(out, "fleeting", md).rc, VXRC_NONE) << "a non-persistent put needs no disk";
  std::string data;
  md = VXMD_DEFAULT;
  // Taking a persistent message has to be recorded on disk too. When that fails the message stays
  // on the queue, so the depth below is 2: "kept" and "fleeting", without "lost".
  EXPECT_EQ(get(in, data, md, VXGMO_NO_SYNCPOINT).rc, VXRC_RESOURCE_PROBLEM) << "the persistent message cannot be removed";
  EXPECT_EQ(depth(kLocal), 2);
  vx::test::RunResult defined = installation_.run("runvxsc", {kQM}, "DEFINE QLOCAL(NOT.DURABLE)\nALTER QLOCAL(" +
                                                                         std::string(kLocal) + ") DESCR('changed')\n");
  EXPECT_EQ(defined.exitCode, 10) << defined.output;
  EXPECT_NE(defined.output.find("2102"), std::string::npos) << defined.output;
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.DynamicQName, "DURABLE.*");
  open("SYSTEM.DURABLE.MODEL.QUEUE", VXOO_OUTPUT, c, &od);
  EXPECT_EQ(c.rc, VXRC_RESOURCE_PROBLEM) << "a permanent dynamic queue needs its definition written";
  // Asked while the fault is still on, so the running queue manager itself must not show a change
  // it has refused.
  vx::test::RunResult shown = installation_.run("runvxsc", {kQM}, "DISPLAY QUEUE(NOT.DURABLE)\nDISPLAY QLOCAL(" +
                                                                       std::string(kLocal) + ")\n");
  EXPECT_EQ(shown.output.find("DESCR(changed)"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("AVX4020"), std::string::npos) << "the refused definition is not there\n" << shown.output;

  // What was answered as done is what a restart after a crash finds.
  std::ifstream pidFile(installation_.files(kQM).pidFile);
  long pid = 0;
  ASSERT_TRUE(pidFile >> pid);
  VXDISC(&hconn_, &c.cc, &c.rc);
  // A kill gives the queue manager no chance to write anything on its way out, so the restart has
  // only what was on disk before.
  ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGKILL), 0);
  // The signal only starts the end; the old process has to be gone before a new one is started on
  // the same files.
  ASSERT_TRUE(vx::test::waitUntilGone(static_cast<pid_t>(pid)));
  ASSERT_EQ(installation_.run("strvxm", {kQM}).exitCode, 0);
  hconn_ = connect(kQM);
  ASSERT_NE(hconn_, 0);
  in = open(kLocal, VXOO_INPUT_SHARED, c);
  md = VXMD_DEFAULT;
  // Removing a persistent message works again, so the disk fault did not outlast the restarted
  // process.
  ASSERT_EQ(get(in, data, md, VXGMO_NO_SYNCPOINT).rc, VXRC_NONE);
  EXPECT_EQ(data, "kept");
  // Nothing else is left: "lost" was refused, and "fleeting" went with the killed process.
  EXPECT_EQ(depth(kLocal), 0);
  open("NOT.DURABLE", VXOO_INQUIRE, c);
  EXPECT_EQ(c.rc, VXRC_UNKNOWN_OBJECT_NAME);
}

}  // namespace
