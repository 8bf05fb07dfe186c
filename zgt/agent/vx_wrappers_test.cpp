// The wrapper classes without a queue manager: the error objects and their
// messages, the object descriptor, queue equality and the results of an
// interface that is not connected. The calls against a queue manager are
// tested end to end (tests/zgt_vx_interface_e2e_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "zgt/agent/agent_vx_log.h"
#include "zgt/agent/vx_exceptions.h"
#include "zgt/agent/vx_interface.h"
#include "zgt/agent/vx_object_descriptor.h"
#include "zgt/agent/vx_open_queue.h"
#include "zgt/agent/vx_records.h"

namespace zgt {
namespace {

// The message log for one test, and the logged texts without their time stamps.
class LoggedMessages {
 public:
  // Logger is one pointer shared by the whole program, so only one of these objects may be alive
  // at a time. The destructor sets it to null and does not restore an earlier log. Its body runs
  // before the members go, so Logger never points at a destroyed log_.
  LoggedMessages() { Logger = &log_; }
  ~LoggedMessages() { Logger = nullptr; }
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    // The text is cut from the message number onwards, which drops the time stamp in front. A
    // record without the marker is not a message of this log and is skipped.
    for (const auto& record : capture_.records()) {
      size_t at = record.text.find("ZGTRCA");
      if (at != std::string::npos) result.push_back(record.text.substr(at));
    }
    return result;
  }

 private:
  CMAgentVXLog log_;
  agf::TraceCapture capture_;
};

// The codes are printed in hexadecimal: 2085 is 8 * 256 + 37, hence 0X825, and 102 is 0X66. A zero
// has no prefix and prints as a plain 0.
TEST(VXException, LogsItsMessageOnce) {
  struct Case {
    const char* name;
    MAGFException* error;
    std::string expected;
  } cases[] = {
      {"open failure", new VXException(nullptr, VXOP_OPEN, 2, 2085),
       "ZGTRCA021E VX API Error. Operation = VXOPEN CC = 0X2 RC = 0X825"},
      {"not connected commit", new VXException(nullptr, VXOP_CMIT, 102, 0),
       "ZGTRCA021E VX API Error. Operation = VXCMIT CC = 0X66 RC = 0"},
      {"overflow", new PCFOverflowException(nullptr, 2080), "ZGTRCA025E PCFMessage Overflow Exception Thrown"},
      {"no queue", new VXQueueException(nullptr, nullptr, VXOP_PUT, 2, 2053),
       "ZGTRCA022E Error accessing queue      Operation= VXPUT CC = 0X2  RC = 0X805"},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the texts of earlier cases out of the comparison. The
    // second LogError must add nothing, so exactly one text is expected.
    LoggedMessages logged;
    c.error->LogError();
    c.error->LogError();
    EXPECT_TRUE(c.error->Logged()) << c.name;
    EXPECT_EQ(logged.texts(), std::vector<std::string>{c.expected}) << c.name;
    // The table holds bare pointers, so the loop has to free each error after its last use.
    delete c.error;
  }
}

TEST(VXQueueException, NamesTheDynamicNameOfAQueueWithoutAName) {
  VXOpenQueue unnamed;
  // The message has to show REPLY.* and not the model queue. The name is padded to 48 characters,
  // so its 7 characters are followed by 41 blanks.
  unnamed.VXOpenQ(nullptr, "REPLY.*", VXOO_INPUT_SHARED, "SYSTEM.DEFAULT.MODEL.QUEUE");
  VXQueueException error(nullptr, &unnamed, VXOP_OPEN, 2, 2085);
  LoggedMessages logged;
  error.LogError();
  // An assertion that ends the test, because the next check reads element 0.
  ASSERT_EQ(logged.texts().size(), 1u);
  EXPECT_NE(logged.texts()[0].find("queue REPLY.*" + std::string(41, ' ') + "  Operation= VXOPEN"), std::string::npos)
      << logged.texts()[0];
}

TEST(VXException, OperationAndTypeNames) {
  const char* operations[] = {"", "VXPUT", "VXGET", "VXOPEN", "VXCLOSE", "VXINQ",
                              "VXCONN", "VXDISC", "VXCMIT", "VXBACK", ""};
  // The operation code is the index into the table. 0 and 10 lie just outside the named codes 1 to
  // 9 and must give an empty string, not null.
  for (int op = 0; op <= 10; ++op) {
    VXException error(nullptr, op, 0, 0);
    EXPECT_STREQ(error.Operation(), operations[op]) << op;
    EXPECT_EQ(error.Type(), 1) << op;
  }
  EXPECT_EQ(PCFOverflowException(nullptr, 1).Type(), 7);
  EXPECT_STREQ(MAGFException::TypeName(0), "Undefined");
  // 21 is the last type with a name. 22, 0 and -1 probe the edges, where the lookup has to answer
  // "Undefined" and not read outside its names.
  EXPECT_STREQ(MAGFException::TypeName(21), "Bad PCFMessage No CorrelId defined");
  EXPECT_STREQ(MAGFException::TypeName(22), "Undefined");
  EXPECT_STREQ(MAGFException::TypeName(-1), "Undefined");
}

TEST(VXObjectDescriptor, StartsFromTheDefaultWithPaddedNames) {
  VXObjectDescriptor od(VXOT_Q, "APP.Q", "QM1", "DYN.*", "alice");
  const VXOD* record = od.getObjectDescriptor();
  EXPECT_EQ(std::memcmp(record->StrucId, "OD  ", 4), 0);
  EXPECT_EQ(record->ObjectType, VXOT_Q);
  // The record's names are fixed fields without a terminator, so each is compared with an explicit
  // length: 5 characters and 43 blanks make 48.
  EXPECT_EQ(std::string(record->ObjectName, 48), "APP.Q" + std::string(43, ' '));
  EXPECT_EQ(std::string(record->ObjectQMgrName, 48), "QM1" + std::string(45, ' '));
  EXPECT_EQ(std::string(record->DynamicQName, 48), "DYN.*" + std::string(43, ' '));
  EXPECT_EQ(std::string(record->AlternateUserId, 12), "alice" + std::string(7, ' '));
  // A name of 60 characters is cut to the 48 of the field. With no dynamic name given, that field
  // keeps the content of VXOD_DEFAULT.
  VXObjectDescriptor plain(VXOT_Q_MGR, std::string(60, 'N').c_str());
  EXPECT_EQ(std::string(plain.getObjectDescriptor()->ObjectName, 48), std::string(48, 'N'));
  EXPECT_EQ(std::memcmp(plain.getObjectDescriptor()->DynamicQName, VXOD_DEFAULT.DynamicQName, 48), 0);
}

// A dynamic name with an asterisk is still a pattern, so the object name is returned; REPLY.Q1 has
// none and wins over MODEL.Q. The size includes the terminator: 4 leaves room for "REP", and 1 for
// the terminator alone.
TEST(VXObjectDescriptor, ReturnQueueNamePrefersACompleteDynamicName) {
  struct Case {
    const char* object;
    const char* dynamic;
    int size;
    const char* expected;
  } cases[] = {
      {"CREATED.Q", "REPLY.*", 49, "CREATED.Q"},
      {"MODEL.Q", "REPLY.Q1", 49, "REPLY.Q1"},
      {"OBJ.Q", "", 49, "OBJ.Q"},
      {"OBJ.Q", "A*B", 49, "OBJ.Q"},
      {"LONGNAME", "REPLY.Q1", 4, "REP"},
      {"LONGNAME", "REPLY.Q1", 1, ""},
  };
  for (const Case& c : cases) {
    VXObjectDescriptor od(VXOT_Q, c.object, nullptr, c.dynamic);
    if (c.dynamic[0] == '\0') std::memset(od.getObjectDescriptor()->DynamicQName, 0, 48);
    char buffer[49];
    // The filler holds no null byte, so the terminator that the comparison needs must come from
    // the call itself.
    std::memset(buffer, 'x', sizeof buffer);
    od.ReturnQueueName(buffer, c.size);
    EXPECT_STREQ(buffer, c.expected) << c.object << " " << c.dynamic << " " << c.size;
  }
  char untouched[2] = "u";
  // With size 0 there is no room even for a terminator, so the buffer must stay as it was.
  VXObjectDescriptor(VXOT_Q, "Q").ReturnQueueName(untouched, 0);
  EXPECT_STREQ(untouched, "u");
}

TEST(VXOpenQueue, EqualityByConnectionFirst) {
  VXInterface a, b;
  VXOpenQueue q1, q2;
  EXPECT_EQ(q1.isA(), 100);
  // Opens on an interface that is not connected leave handle 0 and record the name.
  q1.VXOpenQ(&a, "Q.ONE", VXOO_OUTPUT);
  q2.VXOpenQ(&a, "Q.ONE", VXOO_OUTPUT);
  EXPECT_EQ(q1.ReasonCode(), kVXNotConnected);
  EXPECT_EQ(q1.CompletionCode(), VXCC_FAILED);
  // Both queues have the same interface, handle 0 and the same name, so they are equal although
  // neither open succeeded. The same name on interface b is not enough.
  EXPECT_TRUE(q1 == q2);
  EXPECT_TRUE(q1.isEqual(&q2));
  VXOpenQueue other;
  other.VXOpenQ(&b, "Q.ONE", VXOO_OUTPUT);
  EXPECT_FALSE(q1 == other);
  // The same text in an object of another class: isEqual must tell the classes apart before it
  // compares queues.
  RWCollectableString notAQueue("Q.ONE");
  EXPECT_FALSE(q1.isEqual(&notAQueue));
}

TEST(VXOpenQueue, AlternateUserSetsItsOptionAndTheSameIdChangesNothing) {
  VXInterface notConnected;
  VXOpenQueue queue;
  // An empty user id takes the alternate user option away even though the caller asked for it.
  queue.VXOpenQ(&notConnected, "Q.ONE", VXOO_INQUIRE | VXOO_ALTERNATE_USER_AUTHORITY, nullptr, nullptr, "");
  EXPECT_EQ(queue.GetOpenOptions(), VXOO_INQUIRE);
  // The reverse case: a user id adds the option by itself. The 19 characters are cut to the 12 of
  // the field, giving "averyverylon".
  queue.VXOpenQ(&notConnected, "Q.ONE", VXOO_INQUIRE, nullptr, nullptr, "averyverylonguserid");
  EXPECT_EQ(queue.GetOpenOptions(), VXOO_INQUIRE | VXOO_ALTERNATE_USER_AUTHORITY);
  EXPECT_STREQ(queue.AlternateUserId(), "averyverylon");
  // The id is compared in its cut form, so passing the 12 characters again counts as no change and
  // returns 0.
  EXPECT_EQ(queue.UseAlternateUserId("averyverylon"), 0);
}

// A nonzero reason is the result, and with reason 0 the completion code is. The one exception is
// the pair 1 and 2002, which counts as success: 2, 2059 gives 2059, and 2, 0 gives 2.
TEST(VXInterface, ConnectResultRule) {
  struct Case {
    VXLONG cc;
    VXLONG rc;
    int32_t result;
  } cases[] = {{0, 0, 0}, {1, 2002, 0}, {1, 0, 1}, {2, 2059, 2059}, {1, 2110, 2110}, {0, 5, 5}, {2, 0, 2}};
  for (const Case& c : cases) EXPECT_EQ(VXConnectResult(c.cc, c.rc), c.result) << c.cc << " " << c.rc;
}

TEST(VXInterface, CallsWithoutAConnectionReport102) {
  LoggedMessages logged;
  VXInterface iface;
  VXOpenQueue queue;
  VXException* error = nullptr;
  // An open reports the missing connection as the reason, with VXCC_FAILED as completion code.
  // Commit, backout and inquire below put 102 in the completion code and leave the reason 0.
  EXPECT_EQ(iface.VXQueueOpen(queue, error), kVXNotConnected);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->CompletionCode(), VXCC_FAILED);
  EXPECT_EQ(error->ReasonCode(), kVXNotConnected);
  EXPECT_STREQ(error->Operation(), "VXOPEN");
  // The call hands the error object over, so the caller deletes it.
  delete error;
  struct Case {
    const char* name;
    void (VXInterface::*call)(VXException*&);
    const char* operation;
  } cases[] = {{"commit", &VXInterface::Commit, "VXCMIT"}, {"backout", &VXInterface::Backout, "VXBACK"}};
  for (const Case& c : cases) {
    (iface.*c.call)(error);
    ASSERT_NE(error, nullptr) << c.name;
    EXPECT_EQ(error->CompletionCode(), kVXNotConnected) << c.name;
    EXPECT_EQ(error->ReasonCode(), 0) << c.name;
    EXPECT_STREQ(error->Operation(), c.operation) << c.name;
    delete error;
  }
  iface.ManagerInquire(0, nullptr, 0, nullptr, 0, nullptr, error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->CompletionCode(), kVXNotConnected);
  EXPECT_STREQ(error->Operation(), "VXINQ");
  delete error;
  VXMessage message(16);
  VXGetMessageOptions gmo(0, 0);
  VXPutMessageOptions pmo(0, 0);
  // Get, put and close take no error argument; the return value alone tells the caller.
  EXPECT_EQ(iface.VXGetQueue(queue, gmo, message), kVXNotConnected);
  EXPECT_EQ(iface.VXPutQueue(queue, pmo, message), kVXNotConnected);
  EXPECT_EQ(iface.VXCloseQueue(queue, 0), kVXNotConnected);
  // Creating an error object writes nothing to the log; a message appears only when LogError is
  // called.
  EXPECT_TRUE(logged.texts().empty());
}

}  // namespace
}  // namespace zgt
