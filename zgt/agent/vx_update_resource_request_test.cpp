// The update-resource request: the commands of define, alter and delete in
// PCF and command text with the QSGDISP qualifier, the updates that send
// nothing (713, 707, 444), the audit line written before sending, the codes of
// PCF and command-text replies, the authority text of an element and the
// reading of the set-authority program's messages; an update whose audit
// line cannot be stored is not sent, and a record is stored whole.
#include "zgt/agent/vx_update_resource_request.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "vx/vxpcf.h"
#include "zgt/agent/agent_vx_log.h"
#include "zgt/agent/pcf_message.h"
#include "zgt/agent/testing/attribute_builders.h"
#include "zgt/agent/testing/private_audit_file.h"
#include "zgt/agent/testing/recording_qmgr.h"
#include "zgt/agent/testing/request_set_fixture.h"
#include "zgt/agent/vx_application.h"
#include "zgt/agent/vx_authorization.h"
#include "zgt/agent/vx_connected_qmgr.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/collectable.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/testing/file_size_limit.h"

namespace zgt {
namespace {

using testing_support::Add;
using testing_support::RecordingQmgr;
using testing_support::ReplyWithText;
using testing_support::TextOf;
using testing_support::TextSet;

// Reads the whole file named by ZGT_VX_LOG_NAME afresh at each call, so a test can take a copy
// before an update and compare it, or cut the new lines off with substr(before.size()). Cutting
// works only because records are added at the end. Without the variable the empty path does not
// open and the text is empty.
std::string auditText() {
  const char* path = std::getenv("ZGT_VX_LOG_NAME");
  std::ifstream in(path != nullptr ? path : "");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Searches again one character past each hit, so overlapping occurrences count too: "aa" is found
// twice in "aaa". The tests mostly count "\n", which gives the number of records written.
size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Drives one update from creation to the end of process(), on whatever connection the test made
// before. A test calls connect or connectDirect first, or leaves it out to have no queue manager
// at all.
class UpdateRequestTest : public testing_support::RequestSetTest {
 protected:
  // Creates and processes one update. The kind is cast to the enumeration unchecked, so values
  // outside 1 to 3 can be handed to the request. When this returns, the command is either among
  // the connection's sent messages, with the request still open, or the request is already done
  // with its codes.
  CMAgentVXUpdateResourceRequest& update(int kind, int type, const char* name,
                                         const CMAttributeSet& input = CMAttributeSet(),
                                         const char* qualifier = nullptr) {
    CMAgentResourceRequestSet* set = requestSet();
    // Each update takes the next correlator, so correlator_ also counts the updates made in a
    // test. The type is built with application type 1, as are most attribute keys here.
    auto* request = static_cast<CMAgentVXUpdateResourceRequest*>(application_->createUpdateResourceRequest(
        set, name, CMResourceType(1, static_cast<short>(type)), ++correlator_, "", input,
        static_cast<CMAgentResourceRequest::_ResourceRequestType>(kind), qualifier));
    set->processResourceRequest(*request);
    return *request;
  }
};

// Shows where the QSGDISP clause comes from. In a qualifier such as "3570;1;1;2;" the first field
// is the key, the second the application type and the fourth the value. Values 1 to 4 give QMGR,
// GROUP, COPY and SHARED; 0 and 6 give no clause. It is added to an alter or delete only, and not
// when the input already carries QSGDISP.
TEST_F(UpdateRequestTest, CommandTextWithTheDispositionQualifier) {
  CMAttributeSet described, withDisposition;
  Add(described, 2013, {"Payroll in"}, 1);
  Add(withDisposition, 3570, {"1"}, 1);
  struct {
    const char* title;
    int kind;
    const CMAttributeSet* input;
    const char* qualifier;
    std::string expected;  // the whole text, or its end after "..."
  } cases[] = {
      {"define", 1, &described, nullptr, "DEFINE QLOCAL  ('PAY.IN') DESCR('Payroll in') "},
      {"delete in the group", 3, nullptr, "3570;1;1;2;", "...PURGE  QSGDISP(GROUP)"},
      {"alter for the queue manager", 2, &described, "3570;1;1;1;", "...DESCR('Payroll in')  QSGDISP(QMGR)"},
      {"delete of a copy", 3, nullptr, "3570;1;1;3;", "... QSGDISP(COPY)"},
      {"delete of a shared queue", 3, nullptr, "3570;1;1;4;", "... QSGDISP(SHARED)"},
      {"define never gets it", 1, nullptr, "3570;1;1;2;", "DEFINE QLOCAL  ('PAY.IN') "},
      {"an input QSGDISP wins", 3, &withDisposition, "3570;1;1;2;", "...PURGE QSGDISP( QMGR ) "},
      {"value 0 adds nothing", 3, nullptr, "3570;1;1;0;", "...PURGE "},
      {"an unknown value adds nothing", 3, nullptr, "3570;1;1;6;", "...PURGE "},
      {"another key adds nothing", 3, nullptr, "3571;1;1;2;", "...PURGE "},
      {"application type 0 adds nothing", 3, nullptr, "3570;0;1;2;", "...PURGE "},
  };
  // One connection serves all cases, so the sent messages pile up and back() is the command of the
  // current case.
  RecordingQmgr& qmgr = connect(0);
  for (const auto& c : cases) {
    CMAgentVXUpdateResourceRequest& request =
        update(c.kind, 5, "PAY.IN", c.input != nullptr ? *c.input : CMAttributeSet(), c.qualifier);
    // Each case must send exactly one message: after the third case there are three sent and
    // correlator_ is 3. It is an ASSERT because back() on an empty vector would be undefined.
    ASSERT_EQ(qmgr.sent.size(), static_cast<size_t>(correlator_)) << c.title;
    const std::string text = TextOf(*qmgr.sent.back());
    // A leading "..." means that only the end of the command is compared. The sizes are checked
    // first because both are unsigned: if the text were shorter than the expected end, the
    // subtraction would wrap to a huge position.
    if (c.expected.compare(0, 3, "...") == 0) {
      const std::string end = c.expected.substr(3);
      EXPECT_TRUE(text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0)
          << c.title << ": " << text;
    } else {
      EXPECT_EQ(text, c.expected) << c.title;
    }
    // A command that went out leaves its request open, as nothing has answered it yet.
    EXPECT_EQ(request.isDone(), 0) << c.title;
  }
}

// The refusals that come before any message is built for sending: a kind outside 1 to 3 gives 713,
// and a type and kind without a command give 707. The same type can differ by format, which is why
// each row names its connection.
TEST_F(UpdateRequestTest, UpdatesThatSendNothingCompleteOnce) {
  struct {
    const char* title;
    int pcf, kind, type, returnCode;
  } cases[] = {
      {"kind 4", 1, 4, 5, 713},
      {"kind 0", 0, 0, 5, 713},
      {"a storage class over PCF", 1, 1, 14, 707},
      {"a coupling-facility structure over PCF", 1, 2, 21, 707},
      {"creating a queue manager over PCF", 1, 1, 0, 707},
      {"deleting a queue manager in command text", 0, 3, 0, 707},
      {"creating a queue manager in command text", 0, 1, 0, 707},
      {"a type without attributes", 0, 1, 17, 707},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh application, and set_ is cleared along with it, so that the completed
    // count of 1 below belongs to this case alone and not to the ones before.
    application_ = std::make_unique<CMAgentVXApplication>();
    set_ = nullptr;
    RecordingQmgr& qmgr = connect(c.pcf);
    // Taken after connecting and just before the update, so that the comparison below sees only
    // what the update itself would write.
    const std::string audit = auditText();
    capture_.clear();
    CMAgentVXUpdateResourceRequest& request = update(c.kind, c.type, "X");
    EXPECT_EQ(request.isDone(), 1) << c.title;
    EXPECT_EQ(request.getReturnCode(), c.returnCode) << c.title;
    EXPECT_EQ(request.getReasonCode(), 0) << c.title;
    EXPECT_TRUE(qmgr.sent.empty()) << c.title;
    // A refusal inside prepareUpdateRequest and the end of process() could both try to complete
    // the request. The count shows that the set heard of it a single time.
    EXPECT_EQ(set_->getCompletedCount(), 1) << c.title << ": counted once";
    EXPECT_EQ(set_->isDone(), 1) << c.title;
    EXPECT_EQ(auditText(), audit) << c.title << ": nothing sent, nothing audited";
    EXPECT_TRUE(capture_.contains("Update Resource Request error for resource: X; resource type: " +
                                  std::to_string(c.type)))
        << c.title << "\n" << capture_.text();
  }
}

// No connect call comes first, so the set has no queue manager to send to and the update ends at
// once with 444.
TEST_F(UpdateRequestTest, WithoutAQueueManagerConnection) {
  CMAgentVXUpdateResourceRequest& request = update(1, 5, "Q");
  EXPECT_EQ(request.isDone(), 1);
  EXPECT_EQ(request.getReturnCode(), 444);
}

// Three PCF updates wait at the same time, and each is answered in a different way: by one last
// reply, by an error followed by the last reply, and by a failure without a message. A fourth gets
// a reply too short to read.
TEST_F(UpdateRequestTest, PCFCommandsAndTheirReplies) {
  RecordingQmgr& qmgr = connect(1);
  CMAttributeSet input;
  Add(input, 2013, {"Payroll"}, 1);
  CMAgentVXUpdateResourceRequest& define = update(1, 5, "PAY.IN", input);
  CMAgentVXUpdateResourceRequest& alter = update(2, 5, "PAY.IN", input);
  CMAgentVXUpdateResourceRequest& remove = update(3, 5, "PAY.IN");
  ASSERT_EQ(qmgr.sent.size(), 3u);
  const VXLONG expected[] = {VXCMD_CREATE_Q, VXCMD_CHANGE_Q, VXCMD_DELETE_Q};
  for (size_t i = 0; i < 3; ++i) {
    // The cast succeeds only when the message was built as PCF, so a null here would mean that
    // command text went out on a PCF connection.
    auto* pcf = dynamic_cast<PCFMessage*>(qmgr.sent[i].get());
    ASSERT_NE(pcf, nullptr) << i;
    EXPECT_EQ(pcf->Command(), expected[i]) << i;
  }
  // The first reply's codes are the request's; the last completes it.
  const auto reply = [](VXLONG compCode, VXLONG reason, VXLONG control) {
    // Builds a response header without parameters, which is all an update needs: the two codes,
    // and the control field that says whether more replies follow.
    auto message = std::make_unique<PCFMessage>(1024, 0);
    message->SetType(VXCFT_RESPONSE);
    message->SetCompCode(compCode);
    message->SetReasonCode(reason);
    message->SetControl(control);
    return message;
  };
  // The codes passed beside the message are 0, so the request's result comes from the message
  // itself. VXCFC_LAST makes this one reply enough to complete it.
  define.processVXReply(reply(0, 0, VXCFC_LAST).get(), 0, 0);
  EXPECT_EQ(define.isDone(), 1);
  EXPECT_EQ(define.getReturnCode(), 0);
  EXPECT_TRUE(define.getResults().empty()) << "an update gives no rows";
  // An error that is not the last reply is remembered but leaves the request open. The closing
  // reply then carries 0 and 0, and must not replace the 2 and its reason; otherwise a failed
  // alter would be reported as a change made.
  alter.processVXReply(reply(2, VXRCCF_PARM_ID_ERROR, VXCFC_NOT_LAST).get(), 0, 0);
  EXPECT_EQ(alter.isDone(), 0);
  alter.processVXReply(reply(0, 0, VXCFC_LAST).get(), 0, 0);
  EXPECT_EQ(alter.isDone(), 1);
  EXPECT_EQ(alter.getReturnCode(), 2);
  EXPECT_EQ(alter.getReasonCode(), VXRCCF_PARM_ID_ERROR);
  // With no message to read, the codes passed to the call become the request's own. This is how a
  // failure to send or receive reaches the caller.
  remove.processVXReply(nullptr, 2, 2053);
  EXPECT_EQ(remove.isDone(), 1);
  EXPECT_EQ(remove.getReasonCode(), 2053);
  // Five bytes cannot hold a PCF header. The request must end with a format error rather than read
  // past the end of the message or stay open forever.
  const VXMessage shortReply(reinterpret_cast<const uint8_t*>("short"), 5);
  CMAgentVXUpdateResourceRequest& cut = update(1, 5, "PAY.OUT");
  cut.processVXReply(const_cast<VXMessage*>(&shortReply), 0, 0);
  EXPECT_EQ(cut.isDone(), 1);
  EXPECT_EQ(cut.getReturnCode(), 2);
  EXPECT_EQ(cut.getReasonCode(), VXRCCF_MD_FORMAT_ERROR);
}

// An error message with its reason code in hexadecimal at position 46.
std::string withReasonAt46(std::string text, const char* reason) {
  // Pads a short text with blanks and cuts a longer one, so the code starts at index 46 in either
  // case. The reader looks for it by position, not by a word in front of it.
  text.resize(46, ' ');
  return text + reason;
}

// The same completion reached through command text, where there are no code fields and the reason
// has to be taken from the message. An unknown object gives 2085 from its message; the syntax
// error gives the hexadecimal digits at position 46, 00000BBF, which is 3007.
TEST_F(UpdateRequestTest, CommandTextReplies) {
  struct {
    const char* title;
    std::vector<std::string> messages;
    bool failed;
    int returnCode, reasonCode;
  } cases[] = {
      {"completed", {"VXS9022I   Command completed."}, false, 0, 0},
      {"an unknown object", {"VXSM094I   Object PAY.IN not found."}, true, 712, 2085},
      {"a syntax error", {withReasonAt46("VXSM090E   Syntax error.", "00000BBF")}, true, 712, 0xBBF},
  };
  connect(0);
  for (const auto& c : cases) {
    // An alter without any attribute is still sent, so each case has an open request to answer.
    CMAgentVXUpdateResourceRequest& request = update(2, 5, "PAY.IN");
    ReplyWithText(request, TextSet(c.messages, c.failed));
    EXPECT_EQ(request.isDone(), 1) << c.title;
    EXPECT_EQ(request.getReturnCode(), c.failed ? 2 : 0) << c.title;
    EXPECT_EQ(request.getReasonCode(), c.reasonCode) << c.title;
    EXPECT_TRUE(request.getResults().empty()) << c.title;
  }
}

// Covers what the audit line may and may not show. It names the command, the queue manager and the
// object on one line, hides the value of key 3518 and collapses runs of blanks, while the message
// sent keeps the hidden value.
TEST_F(UpdateRequestTest, EachUpdateWritesOneAuditLineBeforeSending) {
  RecordingQmgr& qmgr = connect(0);
  CMAttributeSet channel;
  Add(channel, 3518, {"Secret99"}, 1);
  Add(channel, 3502, {"To   the   hub"}, 1);
  const std::string before = auditText();
  update(1, 9, "AUDIT.SDR", channel);
  ASSERT_EQ(qmgr.sent.size(), 1u);
  // Only the part added by this update is examined, since earlier tests write to the same file.
  const std::string written = auditText().substr(before.size());
  EXPECT_EQ(countOf(written, "\n"), 1u) << written;
  EXPECT_NE(written.find("CREATE RESOURCE"), std::string::npos) << written;
  EXPECT_NE(written.find("CONFIG_SYSTEM_NAME=<QM1>"), std::string::npos) << written;
  EXPECT_NE(written.find("RESOURCE_NAME=<AUDIT.SDR>"), std::string::npos) << written;
  EXPECT_EQ(written.find("Secret99"), std::string::npos) << written;
  // The command text itself can hold double blanks, so this also covers blanks that do not come
  // from the description: "To   the   hub" is stored as "To the hub".
  EXPECT_EQ(written.find("  "), std::string::npos) << "blanks collapsed: " << written;
  EXPECT_NE(written.find("DESCR('To the hub')"), std::string::npos) << written;
  EXPECT_NE(TextOf(*qmgr.sent[0]).find("Secret99"), std::string::npos) << "the command itself keeps it";
}

// One attribute that cannot be carried refuses the whole update. Sending the rest and dropping it
// would let the caller believe that every requested change was made.
TEST_F(UpdateRequestTest, AnUnknownAttributeKeyRefusesTheUpdateBeforeAnythingIsSent) {
  struct {
    const char* title;
    int pcf;
    long fullKey;
  } cases[] = {
      {"a key of no application over PCF", 1, 99999},
      {"a key of no application in command text", 0, 99999},
      {"a key without keyword over PCF", 1, 4096 + 4000},
      {"a key without keyword in command text", 0, 4000},
  };
  for (const auto& c : cases) {
    application_ = std::make_unique<CMAgentVXApplication>();
    set_ = nullptr;
    RecordingQmgr& qmgr = connect(c.pcf);
    CMAttributeSet input;
    // A description the command can carry goes beside the unknown key, so a refusal shows that the
    // good attribute is not sent on its own.
    Add(input, 2013, {"Payroll"}, 1);
    // Built from the single long form of the key, because the constructor that takes a key and an
    // application type uses shorts, and 99999 does not fit in one.
    auto* unknown = new CMAttribute(CMAttributeKey(c.fullKey));
    unknown->setValue("7");
    input.insert(unknown);
    const std::string audit = auditText();
    capture_.clear();
    CMAgentVXUpdateResourceRequest& request = update(2, 5, "PAY.IN", input);
    EXPECT_EQ(request.isDone(), 1) << c.title;
    EXPECT_EQ(request.getReturnCode(), 2) << c.title;
    EXPECT_EQ(request.getReasonCode(), VXRCCF_PARM_ID_ERROR) << c.title;
    EXPECT_TRUE(qmgr.sent.empty()) << c.title;
    EXPECT_EQ(set_->getCompletedCount(), 1) << c.title;
    EXPECT_EQ(auditText(), audit) << c.title << ": nothing sent, nothing audited";
    // The log has to give the key as the caller passed it, as the reason code 3014 alone does not
    // tell which attribute was at fault.
    EXPECT_TRUE(capture_.contains("Unknown attribute " + std::to_string(c.fullKey))) << c.title << capture_.text();
  }
  // An attribute with a keyword that this command does not carry (the date of
  // the last change) is no error: it is left out, as the translator does.
  application_ = std::make_unique<CMAgentVXApplication>();
  // Starts again with a clean application, as the last refused case would otherwise leave its
  // connection and set behind for the check that follows.
  set_ = nullptr;
  RecordingQmgr& qmgr = connect(1);
  CMAttributeSet readOnly;
  Add(readOnly, 2027, {"2026-01-01"}, 1);
  CMAgentVXUpdateResourceRequest& request = update(2, 5, "PAY.IN", readOnly);
  EXPECT_EQ(qmgr.sent.size(), 1u);
  EXPECT_EQ(request.isDone(), 0);
}

// One input attribute of a case: key, values, application type.
struct Given {
  int key;
  // An empty list makes an attribute without a value, which is not the same as one holding an
  // empty string. The tables below use both, and for numbers and storage classes in command text
  // both are refused.
  std::vector<const char*> values;
  // Type 1 is what almost all rows use. Type 0 is given where the lookup of a key without an
  // application type matters.
  int applType = 1;
};

// Turns the rows of a case into an attribute set, keeping their order. Two entries with the same
// key and different application types both go in, which the test of an attribute given twice
// relies on.
CMAttributeSet SetOf(const std::vector<Given>& given) {
  CMAttributeSet set;
  for (const Given& g : given) {
    auto* attribute = new CMAttribute(static_cast<short>(g.key), static_cast<short>(g.applType));
    // Each call adds a further value instead of replacing the last, so {"5", "6"} becomes one
    // attribute with two values, of which a single-valued command uses 5.
    for (const char* value : g.values) attribute->setValue(value);
    set.insert(attribute);
  }
  return set;
}

// Reason 3014 stands for an attribute that the command of this type does not have, 3035 for a
// value it could not send as given. Numbers are judged as a whole: 4294967296 is 2 to the power
// 32, which cut to 32 bits would go out as 0, and 4294967303 would go out as 7.
TEST_F(UpdateRequestTest, WhatTheCommandCannotCarryOrWouldSendAsAnotherValueIsRefused) {
  struct {
    const char* title;
    int pcf, kind, type;
    std::vector<Given> input;
    int reason;
  } cases[] = {
      {"a channel's CONNAME on a local-queue define", 1, 1, 5, {{2013, {"x"}}, {3506, {"host(1414)"}}}, 3014},
      {"a channel's BATCHSZ on a local-queue alter", 1, 2, 5, {{1502, {"50"}}}, 3014},
      {"the same in command text", 0, 2, 5, {{1502, {"50"}}}, 3014},
      {"a remote queue's RNAME on a local queue", 1, 2, 5, {{2018, {"FAR.Q"}}}, 3014},
      {"a queue's MAXDEPTH on a sender channel", 1, 2, 9, {{15, {"5000"}}}, 3014},
      {"a namelist's NAMES on a process", 0, 2, 3, {{4093, {"A,B"}}}, 3014},
      {"a queue's name on a channel", 1, 2, 9, {{2016, {"Q"}}}, 3014},
      {"MAXDEPTH abc", 1, 2, 5, {{15, {"abc"}}}, 3035},
      {"MAXDEPTH 12abc", 1, 2, 5, {{15, {"12abc"}}}, 3035},
      {"MAXDEPTH empty", 1, 2, 5, {{15, {""}}}, 3035},
      {"MAXDEPTH with a leading blank", 1, 2, 5, {{15, {" 7"}}}, 3035},
      {"MAXDEPTH without a value", 1, 2, 5, {{15, {}}}, 3035},
      {"MAXDEPTH past 32 bits", 1, 2, 5, {{15, {"4294967296"}}}, 3035},
      {"MAXDEPTH 5-3", 0, 2, 5, {{15, {"5-3"}}}, 3035},
      {"MAXDEPTH abc in command text", 0, 2, 5, {{15, {"abc"}}}, 3035},
      {"an enumeration word given as text (PUT)", 1, 2, 5, {{10, {"DISABLED"}}}, 3035},
      {"a flag that is no number (SHARE)", 0, 2, 5, {{23, {"yes"}}}, 3035},
      {"a special integer (MAXMSGL)", 1, 2, 5, {{13, {"4MB"}}}, 3035},
      {"a process's APPLTYPE", 0, 1, 3, {{1, {"unix"}}}, 3035},
      {"a storage-class name over PCF", 1, 1, 5, {{3583, {"SC1"}}}, 3035},
      {"an AUTH mask that is no number", 1, 2, 5, {{2813, {"alice,U,all"}}}, 3035},
      {"an AUTH element without its kind", 1, 2, 5, {{2813, {"alice,12"}}}, 3035},
      {"an AUTH element of another kind", 1, 2, 5, {{2813, {"bob,G,8;alice,X,12"}}}, 3035},
      // Read as 2147483647, every authority.
      {"an AUTH mask past 2147483647", 1, 2, 5, {{2813, {"alice,U,3000000000"}}}, 3035},
      {"an AUTH of two texts", 1, 2, 5, {{2813, {"alice,U,2", "bob,U,2"}}}, 3035},
      {"an AUTH without a text", 1, 2, 5, {{2813, {}}}, 3035},
      // Their first 19 characters pass the integer check, but they are no
      // number that fits 32 bits: read over part of their text, or held at
      // the end of the range, they would say another number.
      {"MAXDEPTH 0000000000000000000x", 1, 2, 5, {{15, {"0000000000000000000x"}}}, 3035},
      {"MAXDEPTH 00000000000000000004294967303", 0, 2, 5, {{15, {"00000000000000000004294967303"}}}, 3035},
      {"a purge choice 0000000000000000000x, in command text", 0, 3, 5, {{1007, {"0000000000000000000x"}}}, 3035},
      {"a purge choice 0000000000000000000-1", 1, 3, 5, {{1007, {"0000000000000000000-1"}}}, 3035},
      {"a purge choice past 32 bits", 1, 3, 5, {{1007, {"4294967296"}}}, 3035},
      {"a storage-class name read as 0 in command text", 0, 2, 5, {{3583, {"0000000000000000000SC"}}}, 3035},
      {"a storage class without a value in command text", 0, 2, 5, {{3583, {}}}, 3035},
      // Written as the number they read as, these would name storage class
      // 0, 1 or 2147483647: values nobody sent.
      {"an empty storage class in command text", 0, 2, 5, {{3583, {""}}}, 3035},
      {"a storage class of a dash in command text", 0, 2, 5, {{3583, {"-"}}}, 3035},
      {"a storage class 1-2 in command text", 0, 2, 5, {{3583, {"1-2"}}}, 3035},
      {"a storage class past 32 bits in command text", 0, 2, 5, {{3583, {"99999999999"}}}, 3035},
      {"an empty storage class on a model queue's define", 0, 1, 8, {{3583, {""}}}, 3035},
      // Several PCF parameters of one identifier: the queue manager keeps one.
      {"a description of two values over PCF", 1, 2, 5, {{2013, {"first", "second"}}}, 3035},
      {"a cluster namelist of two values over PCF", 1, 2, 5, {{2030, {"N1", "N2"}}}, 3035},
      {"a null description and a text over PCF", 1, 2, 5, {{2013, {"", "second"}}}, 3035},
      // Written NAMES(), the list would drop the names given after it.
      {"NAMES whose first value is blank", 0, 2, 4, {{4093, {"", "A"}}}, 3035},
  };
  for (const auto& c : cases) {
    application_ = std::make_unique<CMAgentVXApplication>();
    set_ = nullptr;
    RecordingQmgr& qmgr = connect(c.pcf);
    const std::string audit = auditText();
    capture_.clear();
    // The object name is the same for every type, since the refusal depends on the attributes
    // alone. The set is built for this call and need not outlive it here.
    CMAgentVXUpdateResourceRequest& request = update(c.kind, c.type, "PAY.IN", SetOf(c.input));
    EXPECT_EQ(request.isDone(), 1) << c.title;
    // The refusal uses the return code 2 that a queue manager's own error reply would give, so
    // callers handle both alike; the reason tells the two kinds of refusal apart.
    EXPECT_EQ(request.getReturnCode(), 2) << c.title;
    EXPECT_EQ(request.getReasonCode(), c.reason) << c.title;
    EXPECT_TRUE(qmgr.sent.empty()) << c.title;
    EXPECT_EQ(set_->getCompletedCount(), 1) << c.title;
    EXPECT_EQ(auditText(), audit) << c.title << ": nothing sent, nothing audited";
  }
}

// An update must not reach another target than the one named. A name may have 48 characters: cut
// to that length, the 53 characters of longName would name a different queue, perhaps one to be
// deleted. So longer names end with 3011 and nothing is sent.
TEST_F(UpdateRequestTest, TargetsThatCannotBeNamedAsGivenAreRefused) {
  const std::string longName = std::string(48, 'V') + ".EVIL";
  struct {
    const char* title;
    int pcf, kind;
    std::string name;
    const char* qualifier;
    int reason;
  } cases[] = {
      {"a name five characters too long, delete over PCF", 1, 3, longName, nullptr, 3011},
      {"the same in command text", 0, 3, longName, nullptr, 3011},
      {"a define", 1, 1, std::string(49, 'V'), nullptr, 3011},
      // Read over part of its text, or held at the end of the range, the
      // disposition would be another.
      {"a QSGDISP qualifier 0000000000000000000x", 0, 3, "PAY.IN", "3570;1;1;0000000000000000000x;", 3035},
      {"a QSGDISP qualifier past 32 bits, over PCF", 1, 2, "PAY.IN", "3570;1;1;4294967298;", 3035},
  };
  // The qualifier rows guard the disposition in the same way: 4294967298 cut to 32 bits is 2,
  // which would turn the command into one for GROUP.
  for (const auto& c : cases) {
    application_ = std::make_unique<CMAgentVXApplication>();
    set_ = nullptr;
    RecordingQmgr& qmgr = connect(c.pcf);
    const std::string audit = auditText();
    CMAgentVXUpdateResourceRequest& request = update(c.kind, 5, c.name.c_str(), CMAttributeSet(), c.qualifier);
    EXPECT_EQ(request.isDone(), 1) << c.title;
    EXPECT_EQ(request.getReturnCode(), 2) << c.title;
    EXPECT_EQ(request.getReasonCode(), c.reason) << c.title;
    EXPECT_TRUE(qmgr.sent.empty()) << c.title;
    EXPECT_EQ(auditText(), audit) << c.title << ": nothing sent, nothing audited";
  }
  application_ = std::make_unique<CMAgentVXApplication>();
  set_ = nullptr;
  RecordingQmgr& qmgr = connect(0);
  // The name is 49 characters long, but the last is a blank. Blanks at the end are taken off
  // before the length is judged, so it is sent with the 48 characters that count.
  update(3, 5, (std::string(48, 'V') + " ").c_str());
  ASSERT_EQ(qmgr.sent.size(), 1u) << "trailing blanks do not count";
  EXPECT_NE(TextOf(*qmgr.sent[0]).find("('" + std::string(48, 'V') + "')"), std::string::npos);
}

// One attribute given twice goes out once, with the value the set finds
// first, and the audit line shows what is sent.
TEST_F(UpdateRequestTest, AnAttributeGivenTwiceGoesOutWithTheFirstValue) {
  RecordingQmgr& qmgr = connect(0);
  // The entry of application type 0 comes first and the one of type 1 second, and both answer to
  // key 15. The command must write MAXDEPTH a single time, with 1.
  update(2, 5, "PAY.IN", SetOf({{15, {"1"}, 0}, {15, {"2"}, 1}}));
  ASSERT_EQ(qmgr.sent.size(), 1u);
  const std::string text = TextOf(*qmgr.sent[0]);
  EXPECT_NE(text.find("MAXDEPTH( 1 )"), std::string::npos) << text;
  EXPECT_EQ(text.find("MAXDEPTH( 2 )"), std::string::npos) << text;
  // The command has two blanks between QLOCAL and the name, the audit line one, because runs of
  // blanks are collapsed there. That is why this text differs from the one a check of the command
  // would use.
  EXPECT_NE(auditText().find("ALTER QLOCAL ('PAY.IN') MAXDEPTH( 1 )"), std::string::npos) << auditText();
}

// A qualifier whose first value does not read as a disposition number adds
// no QSGDISP to the command; the update is sent.
TEST_F(UpdateRequestTest, QualifiersThatDoNotReadAddNoDisposition) {
  const struct {
    const char* qualifier;
    const char* clause;  // null: none
  } cases[] = {{"3570;1;1;GROUP;", nullptr},
               {"QSGDISP(2)", nullptr},
               {"3570;1;1;;", nullptr},
               {"3570;1;1;2;3;", " QSGDISP(GROUP)"},
               {"3570;1;1;2;", " QSGDISP(GROUP)"}};
  // These values are not refused, unlike "0000000000000000000x" in the test of targets: a word
  // such as GROUP or an empty value is simply no disposition. With "3570;1;1;2;3;" the first
  // value, 2, decides.
  for (const auto& c : cases) {
    application_ = std::make_unique<CMAgentVXApplication>();
    set_ = nullptr;
    RecordingQmgr& qmgr = connect(0);
    update(3, 5, "PAY.IN", CMAttributeSet(), c.qualifier);
    ASSERT_EQ(qmgr.sent.size(), 1u) << c.qualifier;
    const std::string text = TextOf(*qmgr.sent[0]);
    // Compares presence with expectation in one step, so a row without a clause fails if QSGDISP
    // turns up anywhere in the command.
    EXPECT_EQ(text.find("QSGDISP") != std::string::npos, c.clause != nullptr) << c.qualifier << ": " << text;
    if (c.clause != nullptr) {
      EXPECT_NE(text.find(c.clause), std::string::npos) << text;
    }
  }
}

// The authority keys (AUTH, PRINCIPLE) go through to a direct connection
// with CONFGSEC, the only one that processes them (see
// AuthoritiesWhereNoneAreProcessedRefuseTheUpdate).
TEST_F(UpdateRequestTest, ControlKeysAndWhatAReadReportsGoThrough) {
  // The accepted counterpart of the refusal table. It covers the purge choice, numbers with
  // leading zeros, storage classes by name or number, and the attributes that a read reports and a
  // caller may hand back unchanged.
  struct {
    const char* title;
    int pcf, kind, type;
    std::vector<Given> input;
    std::string text;  // a part of the audit line, and of the command text when it is one
    // Parameter 0 means that the row checks no PCF integer. The rows for storage classes and
    // authorities use that.
    VXLONG parameter = 0, value = 0;  // a PCF integer parameter the command carries
  } cases[] = {
      {"purge choice 0 over PCF", 1, 3, 5, {{1007, {"0"}}}, "NOPURGE", 1007, 0},
      {"purge choice 1 over PCF", 1, 3, 5, {{1007, {"1"}}}, "PURGE", 1007, 1},
      {"purge choice 0 in command text", 0, 3, 5, {{1007, {"0"}}}, "('PAY.IN') NOPURGE "},
      {"purge choice of application type 0", 0, 3, 5, {{1007, {"0"}, 0}}, "('PAY.IN') NOPURGE "},
      // Purge 1 unless the first value reads as the integer 0.
      {"no purge choice over PCF", 1, 3, 5, {}, "('PAY.IN') PURGE", 1007, 1},
      {"a purge choice that is no number", 1, 3, 5, {{1007, {"no"}}}, "('PAY.IN') PURGE", 1007, 1},
      {"the same in command text", 0, 3, 5, {{1007, {" 0"}}}, "('PAY.IN') PURGE "},
      {"an empty purge choice reads as 0", 1, 3, 5, {{1007, {""}}}, "NOPURGE", 1007, 0},
      {"a purge choice of two values reads its first", 1, 3, 5, {{1007, {"0", "1"}}}, "NOPURGE", 1007, 0},
      {"a purge choice without a value", 0, 3, 5, {{1007, {}}}, "('PAY.IN') PURGE "},
      {"twenty zeros read as 0 either way", 1, 3, 5, {{1007, {"00000000000000000000"}}}, "NOPURGE", 1007, 0},
      // A number is read from the whole value, of any length.
      {"a purge choice 00000000000000000001", 1, 3, 5, {{1007, {"00000000000000000001"}}}, "PURGE", 1007, 1},
      {"a purge choice of 25 zeros in command text", 0, 3, 5, {{1007, {"0000000000000000000000000"}}},
       "('PAY.IN') NOPURGE "},
      {"MAXDEPTH 00000000000000000007", 1, 2, 5, {{15, {"00000000000000000007"}}}, "MAXDEPTH( 7 )", 15, 7},
      {"the same in command text", 0, 2, 5, {{15, {"00000000000000000007"}}}, "MAXDEPTH( 7 ) "},
      {"MAXDEPTH -0000000000000000007", 1, 2, 5, {{15, {"-0000000000000000007"}}}, "MAXDEPTH( -7 )", 15, -7},
      {"a storage class 00000000000000000007 in command text", 0, 2, 5, {{3583, {"00000000000000000007"}}},
       "STGCLASS( 7 ) "},
      {"an AUTH mask of leading zeros", 1, 2, 5, {{2813, {"alice,U,0000000000000000000012"}}}, "ALTER"},
      // A command uses an attribute's first value unless it writes a list.
      {"MAXDEPTH of two values goes out with its first", 1, 2, 5, {{15, {"5", "6"}}}, "MAXDEPTH( 5 )", 15, 5},
      {"the same in command text", 0, 2, 5, {{15, {"5", "6"}}}, "MAXDEPTH( 5 ) "},
      {"a storage class of number 7 in command text", 0, 2, 5, {{3583, {"7"}}}, "STGCLASS( 7 ) "},
      {"a storage-class name in command text", 0, 2, 5, {{3583, {"SC1"}}}, "STGCLASS( SC1) "},
      {"a storage-class name of 22 characters", 0, 2, 5, {{3583, {"SC00000000000000000001"}}},
       "STGCLASS( SC00000000000000000001) "},
      {"a local queue as a read gives it",
       1,
       2,
       5,
       {{2016, {"PAY.IN"}},
        {20, {"1"}},
        {3, {"3"}},
        {17, {"0"}},
        {18, {"1"}},
        {7, {"1"}},
        {2004, {"2026-01-01"}},
        {2005, {"10.00.00"}},
        {2027, {"2026-01-02"}},
        {2028, {"11.00.00"}},
        {3784, {"6.0"}},
        {15, {"0070"}}},
       "MAXDEPTH( 70 )",
       15,
       70},
      {"a channel as a read gives it", 1, 2, 9, {{3501, {"TO.HUB"}}, {1511, {"1"}}, {1502, {"-1"}}}, "BATCHSZ( -1 )",
       1502, -1},
      {"a storage-class name in command text", 0, 2, 5, {{3583, {"SC1"}}}, "STGCLASS( SC1) "},
      {"authorities and an empty element", 1, 2, 5, {{2813, {"alice,U,12;;staff,G,0"}}}, "ALTER"},
      {"no authorities at all", 1, 2, 5, {{2813, {""}}}, "ALTER"},
      {"principals are left to the reply (754)", 1, 2, 5, {{3785, {"alice"}}}, "ALTER"},
  };
  for (const auto& c : cases) {
    application_ = std::make_unique<CMAgentVXApplication>();
    set_ = nullptr;
    const CMAttributeSet input = SetOf(c.input);
    // The lookup uses application type 1, the only form in which these two keys count as
    // authorities. Such rows need the direct connection with CONFGSEC, as any other would refuse
    // them with 726.
    const bool authorities = input.findAttrKey(2813, 1) != nullptr || input.findAttrKey(3785, 1) != nullptr;
    // Both branches give the list inside the connection object, so the reference sees messages
    // that are sent later. The direct branch does not look at c.pcf; the rows that take it are all
    // PCF rows.
    std::vector<std::unique_ptr<VXMessage>>& sent =
        authorities ? connectDirect(SetOf({{3807, {"1"}}})).sent : connect(c.pcf).sent;
    const std::string audit = auditText();
    CMAgentVXUpdateResourceRequest& request = update(c.kind, c.type, "PAY.IN", SetOf(c.input));
    // An open request means that the update was accepted and sent. The codes are printed because a
    // refusal would show its reason there.
    EXPECT_EQ(request.isDone(), 0) << c.title << ": " << request.getReturnCode() << " " << request.getReasonCode();
    ASSERT_EQ(sent.size(), 1u) << c.title;
    const std::string line = auditText().substr(audit.size());
    if (c.pcf == 0) {
      EXPECT_NE(TextOf(*sent[0]).find(c.text), std::string::npos) << c.title;
    }
    // "PURGE" is also found inside "NOPURGE", so this line alone does not tell the two apart. Rows
    // that give the bare word are decided by the value of parameter 1007 below, and others include
    // the name in front of it.
    EXPECT_NE(line.find(c.text), std::string::npos) << c.title << ": the audit line shows it\n" << line;
    if (c.parameter != 0) {
      auto* pcf = dynamic_cast<PCFMessage*>(sent[0].get());
      ASSERT_NE(pcf, nullptr) << c.title;
      PCFMessageIterator found(pcf);
      // FindStruc answers 1 when the message holds an integer parameter with this identifier, and
      // sets the iterator on it, so Value() may be read only after this check.
      ASSERT_EQ(pcf->FindStruc(VXCFT_INTEGER, c.parameter, &found), 1) << c.title;
      // The number sent and the number audited must agree even when the input was written
      // differently: "0070" goes out as 70 and is shown as MAXDEPTH( 70 ), and
      // "-0000000000000000007" as -7.
      EXPECT_EQ(found.Value(), c.value) << c.title << ": sent as the audit line shows it";
    }
  }
}

// A null string attribute, whatever its count (none included), is one blank;
// a list of values is written whole in command text. The audit line shows
// what is sent.
TEST_F(UpdateRequestTest, NullStringsOfAnyCountAreOneBlankAndListsAreWrittenWhole) {
  struct {
    const char* title;
    int pcf, type;
    std::vector<Given> input;
    std::string text;  // a part of the audit line, and of the command text when it is one
    VXLONG parameter = 0;  // over PCF: the one string parameter it goes out as, all blanks

  } cases[] = {
      {"three empty values", 0, 5, {{2013, {"", "", ""}}}, "DESCR(' ') "},
      {"no value", 0, 5, {{2013, {}}}, "DESCR(' ') "},
      {"three empty values over PCF", 1, 5, {{2013, {"", "", ""}}}, "DESCR(' ')", 2013},
      {"no value over PCF", 1, 5, {{2013, {}}}, "DESCR(' ')", 2013},
      {"a cluster namelist of two values", 0, 5, {{2030, {"N1", "N2"}}}, "CLUSNL('N1' , 'N2') "},
      {"a namelist's names in two values", 0, 4, {{4093, {"A", "B,C"}}}, "NAMES('A' , 'B','C') "},
      {"a description of two values", 0, 5, {{2013, {"first", "second"}}}, "DESCR('first' , 'second') "},
  };
  for (const auto& c : cases) {
    application_ = std::make_unique<CMAgentVXApplication>();
    set_ = nullptr;
    RecordingQmgr& qmgr = connect(c.pcf);
    const std::string audit = auditText();
    // All cases are alters. The rows with several different texts are command text only, since PCF
    // would need several parameters with one identifier and is refused with 3035.
    CMAgentVXUpdateResourceRequest& request = update(2, c.type, "PAY.IN", SetOf(c.input));
    EXPECT_EQ(request.isDone(), 0) << c.title << ": " << request.getReturnCode() << " " << request.getReasonCode();
    ASSERT_EQ(qmgr.sent.size(), 1u) << c.title;
    if (c.pcf == 0) {
      EXPECT_NE(TextOf(*qmgr.sent[0]).find(c.text), std::string::npos) << c.title;
    }
    const std::string line = auditText().substr(audit.size());
    EXPECT_NE(line.find(c.text), std::string::npos) << c.title << ": the audit line shows it\n" << line;
    // Command-text rows leave the parameter at 0 and end here, as there is no PCF message to walk
    // through.
    if (c.parameter == 0) continue;
    auto* pcf = dynamic_cast<PCFMessage*>(qmgr.sent[0].get());
    ASSERT_NE(pcf, nullptr) << c.title;
    std::vector<std::string> values;
    // Walks all parameters instead of stopping at the first match, so that a second parameter with
    // the same identifier would be collected and fail the comparison.
    for (PCFMessageIterator it(pcf); it.IsNull() == 0; ++it) {
      if (it.Parameter() != c.parameter) continue;
      std::string value(reinterpret_cast<const char*>(it.Strings()), static_cast<size_t>(it.StringLength()));
      // For a value of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
      // result is the empty string. The blanks of the padding thus do not matter.
      values.push_back(value.substr(0, value.find_last_not_of(' ') + 1));  // blank-padded
    }
    // Exactly one entry, and that one blank: three empty values must not become three parameters,
    // and no value must not become none, as the description would then stay unchanged.
    EXPECT_EQ(values, std::vector<std::string>{""}) << c.title;
  }
}

// Authorities are processed only on a direct connection with CONFGSEC.
// Anywhere else an update that carries AUTH or PRINCIPLE would have them
// ignored while it answers 0: it is refused with 726 at once, nothing is
// sent and nothing audited. Without them the update goes out on any
// connection.
TEST_F(UpdateRequestTest, AuthoritiesWhereNoneAreProcessedRefuseTheUpdate) {
  // The four ways an update can travel. They differ in format, in whether the queue manager is
  // reached directly, and in whether that direct connection has CONFGSEC, and only the last of
  // them processes authorities.
  enum Connection { Plain, PlainText, Direct, DirectWithCONFGSEC };
  const struct {
    const char* title;
    Connection connection;
    std::vector<Given> input;
    int returnCode;  // -1: sent, waiting for its reply
  } cases[] = {
      {"AUTH through another queue manager", Plain, {{2813, {"alice,U,12"}}}, 726},
      {"AUTH in command text", PlainText, {{2013, {"text"}}, {2813, {"alice,U,12"}}}, 726},
      {"PRINCIPLE through another queue manager", Plain, {{3785, {"alice"}}}, 726},
      {"AUTH on a direct connection without CONFGSEC", Direct, {{2813, {"alice,U,12"}}}, 726},
      {"an empty AUTH without CONFGSEC", Direct, {{2813, {""}}}, 726},
      {"AUTH with CONFGSEC", DirectWithCONFGSEC, {{2813, {"alice,U,12"}}}, -1},
      {"no authorities through another queue manager", Plain, {{2013, {"text"}}}, -1},
      {"no authorities without CONFGSEC", Direct, {{2013, {"text"}}}, -1},
      {"AUTH of application type 0 is no authority key", DirectWithCONFGSEC, {{2813, {"x"}, 0}}, -2},
  };
  for (const auto& c : cases) {
    application_ = std::make_unique<CMAgentVXApplication>();
    set_ = nullptr;
    std::vector<std::unique_ptr<VXMessage>>* sent = nullptr;
    // Only the address of the sent list is kept, so each kind of connection can be checked by the
    // same code below. Attribute 3807 with the value 1 is what gives the direct connection its
    // CONFGSEC.
    switch (c.connection) {
      case Plain: sent = &connect(1).sent; break;
      case PlainText: sent = &connect(0).sent; break;
      case Direct: sent = &connectDirect(CMAttributeSet()).sent; break;
      case DirectWithCONFGSEC: sent = &connectDirect(SetOf({{3807, {"1"}}})).sent; break;
    }
    const std::string audit = auditText();
    capture_.clear();
    CMAgentVXUpdateResourceRequest& request = update(2, 5, "PAY.IN", SetOf(c.input));
    // Here the authorities are accepted or absent, so the command goes out and its audit line is
    // already stored while the reply is awaited.
    if (c.returnCode == -1) {
      EXPECT_EQ(request.isDone(), 0) << c.title << ": " << request.getReturnCode();
      EXPECT_EQ(sent->size(), 1u) << c.title;
      EXPECT_NE(auditText(), audit) << c.title << ": audited as it is sent";
      continue;
    }
    // With application type 0, key 2813 is not taken for AUTH, so the update passes the check for
    // 726 and is then refused as carrying an unknown attribute, with 2 and 3014.
    if (c.returnCode == -2) {
      EXPECT_EQ(request.getReturnCode(), 2) << c.title << ": an attribute no command carries";
      EXPECT_EQ(request.getReasonCode(), 3014) << c.title;
      continue;
    }
    EXPECT_EQ(request.isDone(), 1) << c.title;
    EXPECT_EQ(request.getReturnCode(), c.returnCode) << c.title;
    EXPECT_EQ(request.getReasonCode(), 0) << c.title;
    // AUTH is brought in only after the queue manager has answered the command. Refusing before
    // the command is sent keeps the object from being changed while its authorities are not.
    EXPECT_TRUE(sent->empty()) << c.title << ": nothing changed";
    EXPECT_EQ(auditText(), audit) << c.title << ": nothing audited";
    EXPECT_EQ(set_->getCompletedCount(), 1) << c.title << ": counted once";
    EXPECT_TRUE(capture_.contains("Update Resource Request error for resource: PAY.IN; resource type: 5"))
        << c.title << "\n" << capture_.text();
  }
}

// An audited update leaves two records: the attempt, written before sending, and the outcome,
// written by the completion. Two updates are open together here, so each outcome has to name its
// own command and object.
TEST_F(UpdateRequestTest, TheOutcomeOfEachAuditedUpdateIsALineOfItsOwn) {
  RecordingQmgr& qmgr = connect(1);
  const std::string before = auditText();
  CMAgentVXUpdateResourceRequest& define = update(1, 5, "PAY.IN");
  CMAgentVXUpdateResourceRequest& remove = update(3, 5, "PAY.OLD");
  ASSERT_EQ(qmgr.sent.size(), 2u);
  // Counted before any reply arrives, which shows that the outcome lines come from the completions
  // and not from the sending.
  EXPECT_EQ(countOf(auditText().substr(before.size()), "\n"), 2u) << "the attempts only, so far";
  auto reply = std::make_unique<PCFMessage>(1024, 0);
  reply->SetType(VXCFT_RESPONSE);
  reply->SetCompCode(2);
  reply->SetReasonCode(VXRCCF_PARM_ID_ERROR);
  reply->SetControl(VXCFC_LAST);
  define.processVXReply(reply.get(), 0, 0);
  remove.processVXReply(nullptr, 2, 2053);
  remove.processVXReply(nullptr, 2, 2053);  // a second report of a finished request adds nothing
  const std::string written = auditText().substr(before.size());
  // Two attempts and two outcomes make four lines. A fifth would mean that the repeated report of
  // the delete was written again although the request was already complete.
  EXPECT_EQ(countOf(written, "\n"), 4u) << written;
  EXPECT_NE(written.find("OUTCOME=<CREATE RESOURCE> CONFIG_SYSTEM_NAME=<QM1> RESOURCE_NAME=<PAY.IN> "
                         "RETURN_CODE=<2> REASON_CODE=<3014>"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("OUTCOME=<DELETE RESOURCE> CONFIG_SYSTEM_NAME=<QM1> RESOURCE_NAME=<PAY.OLD> "
                         "RETURN_CODE=<2> REASON_CODE=<2053>"),
            std::string::npos)
      << written;
}

// The audit log has one record per line, so a line break inside a value could pass for a record of
// its own. Such characters must be stored in a visible form, in names as well as in attribute
// values.
TEST_F(UpdateRequestTest, ControlCharactersInLoggedValuesStayOnTheirLine) {
  connect(0);
  CMAttributeSet described;
  Add(described, 2013, {"one\rtwo"}, 1);
  const std::string before = auditText();
  // A forged second line, within the 48 characters of a name.
  update(2, 5, "Q1\n01/01/25 00:00:00 COMMAND=<DELETE RESOURCE>", described);
  const std::string written = auditText().substr(before.size());
  EXPECT_EQ(countOf(written, "\n"), 1u) << written;
  EXPECT_EQ(written.find('\r'), std::string::npos) << written;
  // The line break is looked for as two characters, a backslash and an n, directly followed by the
  // rest of the name, so nothing of the name is lost.
  EXPECT_NE(written.find("RESOURCE_NAME=<Q1\\n01/01/25"), std::string::npos) << written;
  EXPECT_NE(written.find("one\\rtwo"), std::string::npos) << written;
}

TEST_F(UpdateRequestTest, TheDetailDumpOfTheCommandTextMasksCredentials) {
  // Turns on detail output for the one unit that dumps the command text. Without it the dump would
  // not be written and the check for the hidden value would prove nothing.
  ASSERT_EQ(RAS1_Configure("*:0x80,ZGTCAGUR:detail"), 0);
  connect(0);
  CMAttributeSet channel;
  Add(channel, 3518, {"Secret99"}, 1);
  update(2, 9, "AUDIT.SDR", channel);
  // Goes back to the normal level before the checks, so that a failing check cannot leave the
  // detail output on for later tests.
  RAS1_Configure("*:0x80");
  // This must hold for the next line to mean anything: the dump was written, and the value is
  // missing from it because it was masked.
  EXPECT_TRUE(capture_.contains("Command text")) << capture_.text();
  EXPECT_FALSE(capture_.contains("Secret99")) << capture_.text();
}

// The control field is set to the last reply, so one call of processVXReply with this message
// completes a request. Callers pass get() of the temporary, which lives until the end of that
// call.
std::unique_ptr<PCFMessage> pcfReply(VXLONG compCode, VXLONG reason) {
  auto message = std::make_unique<PCFMessage>(1024, 0);
  message->SetType(VXCFT_RESPONSE);
  message->SetCompCode(compCode);
  message->SetReasonCode(reason);
  message->SetControl(VXCFC_LAST);
  return message;
}

// Like auditText, but for a given path. A file that does not exist reads as empty, so a size taken
// from it is 0.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Updates whose audit file is not the test program's own: each case makes the
// application again with its file in a private directory.
class UpdateAuditFileTest : public UpdateRequestTest {
 protected:
  // The base class is set up first. mkdtemp writes the final name over the X characters, so the
  // pattern has to be a writable array. The present value of the variable is saved before any
  // restart changes it.
  void SetUp() override {
    UpdateRequestTest::SetUp();
    char pattern[] = "/tmp/zgtauditfile.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    if (const char* saved = std::getenv("ZGT_VX_LOG_NAME")) saved_ = saved;
  }
  // The base class is taken down before the directory is removed, so the files are deleted only
  // after its work is over.
  void TearDown() override {
    UpdateRequestTest::TearDown();
    if (!saved_.empty()) setenv("ZGT_VX_LOG_NAME", saved_.c_str(), 1);
    std::filesystem::remove_all(directory_);
  }
  std::string path(const std::string& name) const { return directory_ + "/" + name; }
  // The application again, writing to the named file of the directory.
  void restart(const std::string& name) {
    // The order matters: the old application goes first, then the variable is changed, then the
    // new one is made, so that it picks up the new file name. A test must connect again
    // afterwards, as the old connection went with the old application.
    application_.reset();
    set_ = nullptr;
    setenv("ZGT_VX_LOG_NAME", path(name).c_str(), 1);
    application_ = std::make_unique<CMAgentVXApplication>();
  }
  std::string directory_, saved_;
};

// The audit file is made unusable in several ways, and each update must end with 755, the errno as
// its reason and nothing sent. The link leads to a file that could be written, so this also shows
// that links are not followed.
TEST_F(UpdateAuditFileTest, AnUpdateWhoseAuditLineCannotBeStoredIsNotSent) {
  const bool root = geteuid() == 0;
  { std::ofstream(path("target")) << "kept\n"; }
  ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  { std::ofstream(path("foreign")) << ""; }
  if (root) {
    // Gives the file to another user id. Only root may do this, and root could write to the file
    // anyway, so the refusal with EPERM comes from a check of the owner and not from the file's
    // permissions.
    ASSERT_EQ(chown(path("foreign").c_str(), 65534, 65534), 0);
  }
  struct {
    const char* title;
    const char* file;
    const char* watched;  // the file that must not change (a pipe is not read)
    int kind, pcf;
    long room;  // bytes the file may still grow by; -1 no limit
    int reason;
    const char* message;
  } cases[] = {
      {"a symbolic link", "link", "target", 3, 1, -1, ELOOP, "ZDWCM059E Unable to open Audit Log file "},
      {"a symbolic link, command text", "link", "target", 1, 0, -1, ELOOP, "ZDWCM059E Unable to open Audit Log file "},
      {"a pipe", "fifo", nullptr, 1, 1, -1, EPERM, "ZDWCM059E Unable to open Audit Log file "},
      {"another user's file", "foreign", "foreign", 2, 0, -1, EPERM, "ZDWCM059E Unable to open Audit Log file "},
      {"room for part of the line", "audit", "audit", 2, 1, 10, ENOSPC, "ZDWCM060E Error writing to Audit Log file "},
      {"no room, command text", "audit", "audit", 3, 0, 0, EFBIG, "ZDWCM060E Error writing to Audit Log file "},
  };
  for (const auto& c : cases) {
    if (std::string(c.file) == "foreign" && !root) continue;  // only root can hand a file to another user
    restart(c.file);
    RecordingQmgr& qmgr = connect(c.pcf);
    // The pipe is left out because opening it for reading would wait for a writer that does not
    // come.
    const std::string before = c.watched != nullptr ? fileText(path(c.watched)) : std::string();
    capture_.clear();
    CMAttributeSet input;
    Add(input, 2013, {"Payroll"}, 1);
    CMAgentVXUpdateResourceRequest* request = nullptr;
    {
      std::unique_ptr<testing::FileSizeLimit> limit;
      if (c.room >= 0) {
        // The limit is the present size plus the room of the case. With 10 bytes the line is
        // stored in part and the reason is ENOSPC; with 0 nothing can be written and it is EFBIG.
        limit = std::make_unique<testing::FileSizeLimit>(static_cast<rlim_t>(before.size() + c.room));
        ASSERT_TRUE(limit->ok()) << c.title;
      }
      // The request is kept by pointer because it is made inside the block and checked after it.
      // The limit ends with the block, so the checks run without it. A delete gets no description,
      // as that command does not carry one.
      request = &update(c.kind, 5, "PAY.IN", c.kind == 3 ? CMAttributeSet() : input);
    }
    EXPECT_TRUE(qmgr.sent.empty()) << c.title << ": not sent";
    EXPECT_EQ(request->isDone(), 1) << c.title;
    EXPECT_EQ(request->getReturnCode(), CMAgentVXUpdateResourceRequest::kAuditNotWritten) << c.title;
    EXPECT_EQ(request->getReasonCode(), c.reason) << c.title;
    EXPECT_EQ(set_->getCompletedCount(), 1) << c.title;
    EXPECT_TRUE(capture_.contains(c.message + path(c.file))) << c.title << "\n" << capture_.text();
    if (c.watched != nullptr) {
      // Also holds for the case with 10 bytes of room: the part of the line that was stored must
      // be taken away again, or the next record would start in the middle of a line.
      EXPECT_EQ(fileText(path(c.watched)), before) << c.title << ": nothing of the line";
    }
  }
}

// The outcome line fails after the queue manager has answered, when the change can no longer be
// held back. Success then becomes 756 with the errno, while a failure keeps the codes that the
// caller needs more.
TEST_F(UpdateAuditFileTest, AChangeMadeWhoseOutcomeLineCannotBeStoredSaysSo) {
  restart("audit");
  RecordingQmgr& qmgr = connect(1);
  CMAgentVXUpdateResourceRequest& define = update(1, 5, "PAY.IN");
  CMAgentVXUpdateResourceRequest& alter = update(2, 5, "PAY.IN");
  ASSERT_EQ(qmgr.sent.size(), 2u);
  const std::string attempts = fileText(path("audit"));
  capture_.clear();
  {
    // The limit is exactly the present size, so not one byte more can be stored. Both replies are
    // handled inside the block, so both outcome lines are lost.
    testing::FileSizeLimit full(attempts.size());
    ASSERT_TRUE(full.ok());
    define.processVXReply(pcfReply(0, 0).get(), 0, 0);
    alter.processVXReply(pcfReply(2, VXRCCF_PARM_ID_ERROR).get(), 0, 0);
  }
  EXPECT_EQ(define.isDone(), 1);
  EXPECT_EQ(define.getReturnCode(), CMAgentVXUpdateResourceRequest::kOutcomeNotAudited) << "made, not recorded";
  EXPECT_EQ(define.getReasonCode(), EFBIG);
  EXPECT_EQ(alter.isDone(), 1);
  EXPECT_EQ(alter.getReturnCode(), 2) << "a failure keeps its own codes";
  EXPECT_EQ(alter.getReasonCode(), VXRCCF_PARM_ID_ERROR);
  // Counts one message for each lost line, the one of the failed alter included, although that
  // request's codes do not show the loss.
  EXPECT_EQ(countOf(capture_.text(), "ZDWCM060E Error writing to Audit Log file " + path("audit")), 2u)
      << capture_.text();
  EXPECT_EQ(fileText(path("audit")), attempts);
  // With room again the next record is stored, right after the last whole one.
  update(3, 5, "PAY.OLD");
  EXPECT_EQ(qmgr.sent.size(), 3u);
  // The two outcome lines are the missed records. The next write that succeeds reports their
  // number in the log.
  EXPECT_TRUE(capture_.contains("ZDWCM061E Write to Audit Log file resumed. Missed record count=2"))
      << capture_.text();
  const std::string written = fileText(path("audit")).substr(attempts.size());
  // Only the delete's own line is added. The missed outcomes are counted but not written later,
  // and no remainder of them stands in front of the new record.
  EXPECT_EQ(countOf(written, "\n"), 1u) << written;
  EXPECT_NE(written.find("COMMAND=<DELETE RESOURCE> CONFIG_SYSTEM_NAME=<QM1> RESOURCE_NAME=<PAY.OLD>"),
            std::string::npos)
      << written;
}

// A long command must not be cut in the audit log. Each name has 42 characters, so the names alone
// take 2520, which is more than the 2048 checked below.
TEST_F(UpdateRequestTest, ANamelistOfSixtyNamesIsAuditedWhole) {
  std::string names;
  for (int i = 1; i <= 60; ++i) {
    char name[49];
    std::snprintf(name, sizeof name, "APPLICATION.INPUT.QUEUE.NUMBER.%02d.OF.SIXTY", i);
    // The names are joined with commas into one value. As sixty separate values they would be
    // refused over PCF when the first was blank, but a single text lets both formats carry the
    // whole list.
    names += (i > 1 ? "," : "") + std::string(name);
  }
  CMAttributeSet input;
  Add(input, 4093, {names.c_str()}, 1);
  Add(input, 4094, {"sixty queues"}, 1);
  for (int pcf : {0, 1}) {
    application_ = std::make_unique<CMAgentVXApplication>();
    set_ = nullptr;
    RecordingQmgr& qmgr = connect(pcf);
    const std::string before = auditText();
    update(1, 4, "SIXTY.NAMES", input);
    ASSERT_EQ(qmgr.sent.size(), 1u) << pcf;
    const std::string written = auditText().substr(before.size());
    EXPECT_GT(written.size(), 2048u) << pcf;
    EXPECT_EQ(countOf(written, "\n"), 1u) << pcf;
    for (int i = 1; i <= 60; ++i) {
      char name[49];
      std::snprintf(name, sizeof name, "'APPLICATION.INPUT.QUEUE.NUMBER.%02d.OF.SIXTY'", i);
      // Each name is looked for together with its quotes and must occur once, so neither a name
      // cut short nor one written twice would pass.
      EXPECT_EQ(countOf(written, name), 1u) << pcf << ": " << name;
    }
    EXPECT_NE(written.find("'sixty queues'"), std::string::npos) << pcf << ": " << written;
    // The record has to end with the closing bracket and the line break, which shows that its last
    // field was not cut off either.
    EXPECT_EQ(written.substr(written.size() - 2), ">\n") << pcf;
  }
}

// Each authority that applies to the type is written, with a plus when its bit is set and a minus
// when not, so a run also takes away what is not asked for. Mask 0x6 sets two bits, browse and
// get, and leaves twelve words with a minus. A process has six words, and a type without any gives
// an empty text even with all bits set.
TEST(UpdateRequestAuthorities, AuthorityTextOfAnElement) {
  const CMResourceType localQueue(1, 5);
  struct {
    const char* title;
    CMResourceType type;
    uint32_t mask;
    std::string expected;
  } cases[] = {
      {"browse and get on a local queue", localQueue, 0x6,
       " +browse +get -put -inq -set -passid -passall -setid -setall -crt -dlt -dsp -chg -clr"},
      {"nothing on a local queue", localQueue, 0,
       " -browse -get -put -inq -set -passid -passall -setid -setall -crt -dlt -dsp -chg -clr"},
      {"a process", CMResourceType(1, 3), 0x10, " +inq -set -crt -dlt -dsp -chg"},
      {"a type no authority applies to", CMResourceType(1, 14), 0xFFFFFFFF, ""},
  };
  for (const auto& c : cases) {
    const CMVXAuthorizationAttributeElement element("app", CMVXAuthorizationAttributeElement::Principal, c.mask,
                                                    c.type, 8);
    EXPECT_EQ(CMAgentVXUpdateResourceRequest::authorityText(c.type, element), c.expected) << c.title;
  }
}

// The 740 passed in is the program's code and comes back when no line names a known message. Lines
// are searched in order, so AVX7068 in the first line wins with 745 over AVX7026 in the second.
// Within one line the order of the table decides: AVX7027 gives 742 although AVX7077 stands before
// it.
TEST(UpdateRequestAuthorities, MessagesOfTheSetAuthorityProgram) {
  struct {
    const char* title;
    std::vector<const char*> lines;
    int expected;
  } cases[] = {
      {"no lines", {}, 740},
      {"no known line", {"setvxaut: failed", "something else"}, 740},
      {"the first message", {"AVX7026: principal unknown"}, 741},
      {"the third in lower case", {"error avx7047 object not found"}, 743},
      {"the last", {"x", "AVX7097 no authority"}, 747},
      {"the first line that names one wins", {"AVX7068 a", "AVX7026 b"}, 745},
      {"table order within a line", {"AVX7077 and AVX7027"}, 742},
      {"each message", {"AVX7065"}, 744},
      {"and another", {"aVx7077"}, 746},
  };
  for (const auto& c : cases) {
    RWSlistCollectables lines;
    for (const char* line : c.lines) lines.append(new CMCollectableString(line));
    EXPECT_EQ(CMAgentVXUpdateResourceRequest::analyzeSetvxautMessages(740, lines), c.expected) << c.title;
    // The list holds pointers to strings made with new, and clearing it this way deletes them as
    // well.
    lines.clearAndDestroy();
  }
}

TEST(UpdateRequestAuthorities, PrincipalsAreNotSupported) {
  // Made directly, without a set or an application. That is enough here, as the two calls below
  // only return a fixed code and change nothing.
  CMAgentVXUpdateResourceRequest request("Q", CMResourceType(1, 5), 1, "", CMAgentResourceRequest::ChangeResource,
                                         nullptr, nullptr, CMAttributeSet(), nullptr);
  const CMDirectConnectedQmgr qmgr("QM1", 0, CMAttributeSet(), 0);
  // The caller gets an error instead of 0, so a request for principals is not mistaken for one
  // that was carried out.
  EXPECT_EQ(request.processPrincipleAttribute(CMAttribute(3785, 1), qmgr), 754);
  EXPECT_EQ(request.updatePrinciples("a", "b", "c", 1), 0);
}

}  // namespace
}  // namespace zgt
