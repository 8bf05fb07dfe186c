// The get request against a connection whose submitted messages the test
// catches: the inquiries it builds per resource type (PCF and command text,
// the QSGDISP qualifier, names with apostrophes), the types it does not serve,
// command-text replies (object messages, no object found, the "DISPLAY GROUP"
// follow-up), the dynamic-queue filter and the specific resource types.
#include "zgt/agent/vx_get_resource_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "vx/vxpcf.h"
#include "zgt/agent/agent_vx_log.h"
#include "zgt/agent/pcf_message.h"
#include "zgt/agent/testing/private_audit_file.h"
#include "zgt/agent/testing/recording_qmgr.h"
#include "zgt/agent/vx_application.h"
#include "zgt/agent/vx_connected_qmgr.h"
#include "zgt/agent/vx_records.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/pending_requests.h"

namespace zgt {
namespace {

// Used for both the connection and the request set, which is how a set finds the connection
// registered under that name.
constexpr const char* kQM = "QMGET";

// A direct connection that never connects: it keeps what is submitted.
class CatchingQmgr : public CMDirectConnectedQmgr {
 public:
  // capability supplies the level bits process() tests, with 0x80 for the group follow-up; pcf
  // decides whether inquiries arrive as PCF messages or as command text.
  CatchingQmgr(int capability, int pcf) : CMDirectConnectedQmgr(kQM, capability, CMAttributeSet(), 0) {
    pcfSupported_ = pcf;
  }
  // The request is ignored: no reply is ever produced here, so a test feeds replies in by hand and
  // decides when the request moves on.
  void submitRequest(VXMessage* message, CMAgentVXResourceRequest*) override {
    if (auto* pcf = dynamic_cast<PCFMessage*>(message)) {
      commands.push_back(pcf->Command());
      // Stored as a copy, because the submitted message is deleted at the end of this method.
      pcfMessages.emplace_back(*pcf);
    } else {
      // The text is taken by address and length, as the message carries no terminator of its own.
      texts.emplace_back(reinterpret_cast<const char*>(message->Address()), message->DataLength());
    }
    delete message;
  }
  std::vector<VXLONG> commands;
  std::vector<PCFMessage> pcfMessages;
  std::vector<std::string> texts;
};

// A get whose reading of a PCF reply first runs onRead (a test holds the
// reading thread there), then gives the row of a permanent dynamic local
// queue: whether such a row is kept is the connection's to say.
class HeldGet : public CMAgentVXGetResourceRequest {
 public:
  using CMAgentVXGetResourceRequest::CMAgentVXGetResourceRequest;
  std::function<void()> onRead;

 private:
  bool readPCFReply(PCFMessage&, CMAttributeSet& row) override {
    if (onRead) onRead();
    // Attribute 7 is 2 and attribute 20 is 1, so keepsDynamicQueueRow() has to ask the connection
    // after onRead has returned. A connection released in the meantime would be touched at exactly
    // that point.
    for (const auto& [key, value] : {std::pair<short, long>{7, 2}, {20, 1}}) {
      auto* attribute = new CMAttribute(key, 1);
      attribute->setValue(value);
      row.insert(attribute);
    }
    return true;
  }
};

// The count includes the header itself: header(3) announces the header, one object message and the
// end message.
std::string header(int count, const char* returnCode = "00000000") {
  char text[80];
  std::snprintf(text, sizeof text, "VXSN205I Messages%8d Return: %s Reason: 00000000", count, returnCode);
  return text;
}

class GetRequestTest : public ::testing::Test {
 protected:
  // Logger is a global pointer and log_ a member of the fixture, so TearDown clears it before the
  // fixture and its log are destroyed.
  void SetUp() override { Logger = &log_; }
  void TearDown() override { Logger = nullptr; }
  // A connection registered with the application and a set addressed to it.
  CatchingQmgr& connect(int capability, int pcf, int dynamicQueues = 0) {
    auto* qmgr = new CatchingQmgr(capability, pcf);
    CMAttributeSet attributes;
    auto* supdynq = new CMAttribute(3808, 1);
    // A 1 here makes the connection keep permanent dynamic queues; with the default 0 their rows
    // are filtered out.
    supdynq->setValue(static_cast<long>(dynamicQueues));
    attributes.insertIfUnique(supdynq);
    // The attributes are stored before the connection is registered, so it is fully set up once
    // requests can find it.
    qmgr->saveConnectAttributes(attributes);
    application_.defineNewConnection(*qmgr);
    // Overwrites set_. Tests that connect in a loop therefore remove and delete the previous set
    // before the next round.
    set_ = new CMAgentResourceRequestSet(9, CMAgentRequest::GetResourceRequestSet, kQM, &application_);
    application_.definePendingRequest(*set_);
    return *qmgr;
  }
  // Handing the request to the set processes it at once, so the inquiry is already in the
  // connection's lists, or the request already refused, when this returns.
  CMAgentVXGetResourceRequest& get(const char* name, short type, const char* qualifier = nullptr) {
    auto* request = new CMAgentVXGetResourceRequest(name, CMResourceType(1, type), 1, "", set_, &application_,
                                                    qualifier);
    set_->processResourceRequest(*request);
    return *request;
  }
  // Calls the request directly with return and reason code 0, so what a test sees comes from the
  // text alone and not from a failed transfer.
  static void reply(CMAgentVXGetResourceRequest& request, const std::string& text) {
    VXMessage message(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    request.processVXReply(&message, 0, 0);
  }
  // Gives a row as text with entries such as <2016;1;1;APP.ONE;>, which tests search for. The
  // index must be below the number of results, as it is not checked.
  static std::string resultText(CMAgentVXGetResourceRequest& request, size_t index) {
    auto it = request.getResults().begin();
    std::advance(it, index);
    std::vector<char> text(static_cast<size_t>((*it)->getAttributes().getCharAttributeSize()));
    (*it)->getAttributes().getCharAttribute(text.data(), static_cast<int>(text.size()));
    return text.data();
  }

  CMAgentVXLog log_;
  CMAgentVXApplication application_;
  CMAgentResourceRequestSet* set_ = nullptr;
};

TEST_F(GetRequestTest, CommandTextPerTypeWithQualifierAndQuotedName) {
  // No group capability and no PCF: the inquiries arrive in texts.
  CatchingQmgr& qmgr = connect(0, 0);
  const struct {
    const char* name;
    short type;
    const char* qualifier;
    const char* text;
  } cases[] = {
      {"PAY.IN", 5, "3570;1;1;2;", "DISPLAY QUEUE ('PAY.IN') TYPE(QLOCAL) ALL QSGDISP(GROUP)"},
      {"  PAY.IN ", 1, "3570;1;1;6;", "DISPLAY QUEUE ('PAY.IN') ALL QSGDISP(ALL)"},
      {"O'BRIEN", 7, nullptr, "DISPLAY QUEUE ('O''BRIEN') TYPE(QALIAS) ALL"},
      {"Q", 8, "3570;1;1;5;", "DISPLAY QUEUE ('Q') TYPE(QMODEL) ALL"},
      {"Q", 6, "3570;0;1;2;", "DISPLAY QUEUE ('Q') TYPE(QREMOTE) ALL"},
      // A qualifier whose value does not read as a non-zero integer adds nothing.
      {"Q", 5, "3570;1;1;GROUP;", "DISPLAY QUEUE ('Q') TYPE(QLOCAL) ALL"},
      {"Q", 5, "3570;1;1;;", "DISPLAY QUEUE ('Q') TYPE(QLOCAL) ALL"},
      {"Q", 5, "QSGDISP(GROUP)", "DISPLAY QUEUE ('Q') TYPE(QLOCAL) ALL"},
      // Past 19 characters: the number is read from the whole value.
      {"Q", 5, "3570;1;1;GROUPGROUPGROUPGROUPGROUP;", "DISPLAY QUEUE ('Q') TYPE(QLOCAL) ALL"},
      {"Q", 5, "3570;1;1;00000000000000000000;", "DISPLAY QUEUE ('Q') TYPE(QLOCAL) ALL"},
      {"Q", 5, "3570;1;1;00000000000000000002;", "DISPLAY QUEUE ('Q') TYPE(QLOCAL) ALL QSGDISP(GROUP)"},
      {"Q", 5, "3570;1;1;-0000000000000000001;", "DISPLAY QUEUE ('Q') TYPE(QLOCAL) ALL"},
      {"Q", 5, "3570;1;2;2;1;", "DISPLAY QUEUE ('Q') TYPE(QLOCAL) ALL QSGDISP(GROUP)"},
      {"", 0, "3570;1;1;1;", "DISPLAY QMGR ALL QSGDISP(QMGR)"},
      {"C*", 2, nullptr, "DISPLAY CHANNEL ('C*') ALL"},
      {"C", 19, nullptr, "DISPLAY CHANNEL ('C') TYPE(CLNTCONN) ALL"},
      {"C", 15, "3570;1;1;3;", "DISPLAY CHANNEL ('C') TYPE(CLUSSDR) ALL QSGDISP(COPY)"},
      {"S", 14, nullptr, "DISPLAY STGCLASS ('S') ALL"},
      {"F", 21, "3570;1;1;4;", "DISPLAY CFSTRUCT ('F') ALL QSGDISP(SHARED)"},
      {"L", 22, nullptr, "DISPLAY LISTENER ('L') ALL"},
      {"V", 23, nullptr, "DISPLAY SERVICE ('V') ALL"},
      {"A", 20, nullptr, "DISPLAY AUTHINFO ('A') ALL"},
  };
  // The requests pile up on one connection, so the newest text is compared. A request is not done
  // at this point because no reply has been fed to it.
  for (const auto& c : cases) {
    CMAgentVXGetResourceRequest& request = get(c.name, c.type, c.qualifier);
    ASSERT_FALSE(qmgr.texts.empty()) << c.text;
    EXPECT_EQ(qmgr.texts.back(), c.text);
    EXPECT_EQ(request.isDone(), 0) << c.text;
  }
  // 17 and 18 are unserved rows inside the table, 24 is the first number past its end and 99 lies
  // far beyond it.
  for (short unserved : {17, 18, 24, 99}) {
    // The count before the call shows that a refused type leaves nothing behind on the connection.
    const size_t sent = qmgr.texts.size();
    CMAgentVXGetResourceRequest& request = get("X", unserved);
    EXPECT_EQ(qmgr.texts.size(), sent) << unserved;
    EXPECT_EQ(request.isDone(), 1);
    EXPECT_EQ(request.getReturnCode(), 707);
  }
}

// A name longer than an object name (3011) would read other objects than
// those asked for, and so would a QSGDISP qualifier whose first 19
// characters pass the integer check but whose value is no number that fits
// 32 bits (3035): nothing is sent.
TEST_F(GetRequestTest, NamesThatCannotBeTakenAsGivenSendNothing) {
  CatchingQmgr& qmgr = connect(0, 0);
  // 49 characters, one more than a name may have. Cut to 48 it would lose the asterisk and name a
  // single object.
  const std::string longName = std::string(48, 'Q') + "*";
  // 4294967298 is 2 to the power 32 plus 2: kept to 32 bits it would read as 2 and silently ask
  // for GROUP. The second case shows that the name's reason is reported even when the qualifier is
  // good.
  const struct {
    std::string name;
    const char* qualifier;
    int reason;
  } cases[] = {
      {longName, nullptr, 3011},
      {longName, "3570;1;1;2;", 3011},
      {"PAY.IN", "3570;1;1;0000000000000000002x;", 3035},
      {"PAY.IN", "3570;1;1;00000000000000000004294967298;", 3035},
      {"PAY.IN", "3570;1;1;4294967298;", 3035},
  };
  for (const auto& c : cases) {
    const size_t sent = qmgr.texts.size();
    CMAgentVXGetResourceRequest& request = get(c.name.c_str(), 5, c.qualifier);
    EXPECT_EQ(qmgr.texts.size(), sent) << c.name << " " << (c.qualifier != nullptr ? c.qualifier : "");
    // Refused requests finish inside get(), without waiting for a reply.
    EXPECT_EQ(request.isDone(), 1);
    EXPECT_EQ(request.getReturnCode(), 2);
    EXPECT_EQ(request.getReasonCode(), c.reason) << c.name << " " << (c.qualifier != nullptr ? c.qualifier : "");
  }
  get((std::string(48, 'Q') + "  ").c_str(), 5);
  // The name is 50 characters as given but 48 once the trailing blanks are stripped, so it passes
  // the length check and is sent without them.
  EXPECT_EQ(qmgr.texts.back(), "DISPLAY QUEUE ('" + std::string(48, 'Q') + "') TYPE(QLOCAL) ALL")
      << "trailing blanks do not count";
}

TEST_F(GetRequestTest, PCFInquiryPerTypeAndTypesNotServed) {
  CatchingQmgr& qmgr = connect(0, 1);
  // The expected numbers are written out again rather than read from the inquiry table, so a
  // shifted or altered table row shows up as a mismatch.
  const struct {
    short type;
    VXLONG command, nameParameter, extraParameter, extraValue, listParameter;
  } cases[] = {
      {0, 2, 0, 0, 0, 1001},      {1, 13, 2016, 20, 1001, 1002},   {2, 25, 3501, 1511, 5, 1015},
      {3, 7, 2012, 0, 0, 1003},   {4, 36, 2010, 0, 0, 1004},       {5, 13, 2016, 20, 1, 1002},
      {8, 13, 2016, 20, 2, 1002}, {13, 25, 3501, 1511, 7, 1015},   {16, 25, 3501, 1511, 8, 1015},
      {20, 83, 2045, 0, 0, 1019}, {22, 97, 3554, 0, 0, 1222},      {23, 153, 2077, 0, 0, 1224},
  };
  for (const auto& c : cases) {
    get("NAME*", c.type);
    ASSERT_FALSE(qmgr.pcfMessages.empty());
    PCFMessage& message = qmgr.pcfMessages.back();
    EXPECT_EQ(message.Command(), c.command) << c.type;
    // The iterator walks the parameters in the order they were added, so the checks below also pin
    // that order: name, extra parameter, attribute list.
    PCFMessageIterator it(&message);
    // Type 0 has no name parameter: NAME* is passed in for it as well, but must not appear in the
    // message.
    if (c.nameParameter != 0) {
      ASSERT_EQ(it.Parameter(), c.nameParameter) << c.type;
      const std::string name(reinterpret_cast<char*>(it.Strings()), static_cast<size_t>(it.StringLength()));
      EXPECT_EQ(name.substr(0, name.find_last_not_of(' ') + 1), "NAME*") << "blank-padded to a word";
      ++it;
    }
    if (c.extraParameter != 0) {
      EXPECT_EQ(it.Parameter(), c.extraParameter) << c.type;
      EXPECT_EQ(it.Value(), c.extraValue) << c.type;
      ++it;
    }
    EXPECT_EQ(it.Parameter(), c.listParameter) << c.type;
    // The list must hold exactly one entry, the value for all attributes.
    ASSERT_EQ(it.Count(), 1) << c.type;
    EXPECT_EQ(it.IntValues()[0], 1009) << c.type;
    ++it;
    // Nothing may follow the attribute list.
    EXPECT_EQ(it.IsNull(), 1) << c.type;
  }
  // 14 and 21 are served as command text but have no PCF command, so over this connection they are
  // refused like the types unknown to both.
  for (short unserved : {14, 17, 18, 21, 24}) {
    const size_t sent = qmgr.pcfMessages.size();
    CMAgentVXGetResourceRequest& request = get("X", unserved);
    EXPECT_EQ(qmgr.pcfMessages.size(), sent) << unserved;
    EXPECT_EQ(request.getReturnCode(), 707) << unserved;
    EXPECT_EQ(request.isDone(), 1);
  }
}

TEST_F(GetRequestTest, NoQueueManagerConnectionGives444) {
  // This is a connection to the system, but not one to a queue manager, so the request finds a
  // connection it cannot use for its inquiry.
  application_.defineNewConnection(*new CMDirectConnectedCfgSys(kQM, 0));
  set_ = new CMAgentResourceRequestSet(9, CMAgentRequest::GetResourceRequestSet, kQM, &application_);
  application_.definePendingRequest(*set_);
  CMAgentVXGetResourceRequest& request = get("Q", 5);
  EXPECT_EQ(request.isDone(), 1);
  EXPECT_EQ(request.getReturnCode(), 444);
}

TEST_F(GetRequestTest, ARequestOfAUnitOfWorkWhoseConnectionWasLostGives706) {
  connect(0, 1);
  // The set was defined while the connection existed, and the connection is withdrawn before the
  // request is processed. That order is what separates 706 from the 444 of a connection that never
  // was.
  application_.noLongerConnected(RWCString(kQM));
  CMAgentVXGetResourceRequest& request = get("Q", 5);
  EXPECT_EQ(request.isDone(), 1);
  EXPECT_EQ(request.getReturnCode(), 706) << "the connection is gone, not never made";
  EXPECT_EQ(request.getReasonCode(), 0);
}

TEST_F(GetRequestTest, TextRepliesBecomeRowsAndDynamicQueuesAreFiltered) {
  connect(0, 0);
  // Type 1 is one of the types the dynamic-queue filter applies to.
  CMAgentVXGetResourceRequest& request = get("*", 1);
  // Six messages: this header, four objects and the end message.
  reply(request, header(6));
  reply(request, "VXSM401I   QUEUE(APP.ONE) TYPE(QLOCAL) DEFTYPE(PREDEFINED)");
  // A local queue (kind 1) with temporary definition 3 is dropped.
  reply(request, "VXSM401I   QUEUE(TMP.1) TYPE(QLOCAL) DEFTYPE(TEMPDYN)");
  // Permanent definition 2 is dropped as well, because connect() was called without dynamic-queue
  // processing.
  reply(request, "VXSM401I   QUEUE(PERM.1) TYPE(QLOCAL) DEFTYPE(PERMDYN)");
  // The definition type is temporary again, but this is a model (kind 2), so the row stays.
  reply(request, "VXSM402I   QUEUE(MODEL.T) TYPE(QMODEL) DEFTYPE(TEMPDYN)");
  // Five of the six announced messages have arrived, so the request must still be waiting.
  EXPECT_EQ(request.isDone(), 0);
  reply(request, "VXS9022I   Command completed.");
  ASSERT_EQ(request.isDone(), 1);
  EXPECT_EQ(request.getReturnCode(), 0);
  // Two of the four objects remain, in the order in which they came.
  ASSERT_EQ(request.getResults().size(), 2u);
  EXPECT_NE(resultText(request, 0).find("<2016;1;1;APP.ONE;>"), std::string::npos) << resultText(request, 0);
  EXPECT_NE(resultText(request, 1).find("<2016;1;1;MODEL.T;>"), std::string::npos) << resultText(request, 1);
  // The result is filed under the name asked for, while the real names are inside the rows.
  EXPECT_EQ(request.getResults().front()->getResourceName(), RWCString("*"));
}

// An object's display text is read as the translator reads it: an attribute
// given twice gives both values, a number is its leading digits. A text the
// translator cannot read to its end (a value it cannot take) is a malformed
// reply: RC 2, REASON 3023, and no row for the object, which would lack what
// follows.
TEST_F(GetRequestTest, ATextReplyIsReadAsTheTranslatorReadsIt) {
  // bad marks the texts that must end the request with an error. The others give one row even
  // where a value is repeated or out of range.
  const struct {
    const char* name;
    short type;
    std::string object;
    bool bad;
  } cases[] = {
      {"distinct", 5, "VXSM401I   QUEUE(Q1) TYPE(QLOCAL) MAXDEPTH(5)", false},
      {"a keyword twice", 5, "VXSM401I   QUEUE(Q1) TYPE(QLOCAL) MAXDEPTH(5) MAXDEPTH(7)", false},
      {"a name twice", 5, "VXSM401I   QUEUE(Q1) TYPE(QLOCAL) QUEUE(Q2)", false},
      {"a flag and its opposite", 5, "VXSM401I   QUEUE(Q1) TYPE(QLOCAL) SHARE NOSHARE", false},
      {"a number with junk", 5, "VXSM401I   QUEUE(Q1) TYPE(QLOCAL) MAXDEPTH(12abc)", false},
      {"a number beyond 32 bits", 5, "VXSM401I   QUEUE(Q1) TYPE(QLOCAL) MAXDEPTH(99999999999)", false},
      {"a rank out of range", 5, "VXSM401I   QUEUE(Q1) TYPE(QLOCAL) CLWLRANK(12)", false},
      {"a queue manager attribute twice", 0, "VXSM409I   QMNAME(QMGET) CMDLEVEL(530) CMDLEVEL(600)", false},
      {"an empty number at the end", 5, "VXSM401I   QUEUE(Q1) TYPE(QLOCAL) MAXDEPTH()", true},
      {"a word the keyword does not take", 5, "VXSM401I   QUEUE(Q1) TYPE(QLOCAL) DEFPSIST(MAYBE)", true},
  };
  // Each case has its own connection and set, since a return code left by a bad text would
  // otherwise carry over.
  for (const auto& c : cases) {
    CatchingQmgr& qmgr = connect(0, 0);
    CMAgentVXGetResourceRequest& request = get("*", c.type);
    reply(request, header(3));
    reply(request, c.object);
    reply(request, "VXS9022I   Command completed.");
    ASSERT_EQ(request.isDone(), 1) << c.name;
    EXPECT_EQ(request.getReturnCode(), c.bad ? 2 : 0) << c.name;
    // The reason tells a malformed reply from other failures with return code 2, such as 2085 for
    // no object found.
    EXPECT_EQ(request.getReasonCode(), c.bad ? VXRCCF_MD_FORMAT_ERROR : 0) << c.name;
    EXPECT_EQ(request.getResults().size(), c.bad ? 0u : 1u) << c.name;
    // The set leaves the application's pending list before it is deleted, and the connection is
    // withdrawn last, so the next connect() can register the same name again.
    application_.removePendingRequest(*set_);
    delete set_;
    delete application_.noLongerConnected(qmgr);
  }
}

// Display text in which a quote or a bracket does not close, or a NUL byte
// cuts the text, is a malformed reply on both paths that read it: the object
// message and the DISPLAY GROUP follow-up. Words stuck to a closing bracket
// are read on.
TEST_F(GetRequestTest, ATextReplyThatDoesNotReadWholeIsABadReply) {
  using namespace std::string_literals;
  // In the first case the bracket inside the quotes must not end DESCR. The s suffix builds a
  // std::string from the full literal, so the bytes after an embedded NUL are kept and reach the
  // reader.
  const struct {
    const char* name;
    std::string object;
    std::string group;
    bool bad;
  } cases[] = {
      {"whole", "VXSM409I   QMNAME(QMGET) CMDLEVEL(530) DESCR('a ) b')", "VXSM409I   QSGNAME(GRP1)", false},
      {"a word stuck to a bracket", "VXSM409I   QMNAME(QMGET) CMDLEVEL(530)PLATFORM(UNIX)", "VXSM409I   QSGNAME(GRP1)",
       false},
      {"an open quote", "VXSM409I   QMNAME('QMGET CMDLEVEL(530)", "VXSM409I   QSGNAME(GRP1)", true},
      {"a NUL byte", "VXSM409I   QMNAME(QMGET) CMDLEVEL(530)\0 CMDLEVEL(600)"s, "VXSM409I   QSGNAME(GRP1)", true},
      {"a group name stuck to a word", "VXSM409I   QMNAME(QMGET)", "VXSM409I   QSGNAME(GRP1)CMDLEVEL(5)", false},
      {"a group reply with an open quote", "VXSM409I   QMNAME(QMGET)", "VXSM409I   QSGNAME('GRP1", true},
      {"a group reply with a NUL byte", "VXSM409I   QMNAME(QMGET)", "VXSM409I   QSGNAME(GRP1)\0QSGNAME(X)"s, true},
  };
  for (const auto& c : cases) {
    // The 0x80 capability is needed here, as the follow-up path is only reached through it.
    CatchingQmgr& qmgr = connect(0x80, 0);
    CMAgentVXGetResourceRequest& request = get("", 0);
    reply(request, header(3));
    reply(request, c.object);
    // A first reply that is already malformed gives no row and so starts no follow-up. The group
    // messages are fed in only when DISPLAY GROUP was really sent.
    if (qmgr.texts.back() == "DISPLAY GROUP") {
      reply(request, header(3));
      reply(request, c.group);
    }
    // Ends whichever command is open: the first one after a malformed object message, otherwise
    // the group inquiry.
    reply(request, "VXS9022I   Command completed.");
    ASSERT_EQ(request.isDone(), 1) << c.name;
    EXPECT_EQ(request.getReturnCode(), c.bad ? 2 : 0) << c.name;
    EXPECT_EQ(request.getReasonCode(), c.bad ? VXRCCF_MD_FORMAT_ERROR : 0) << c.name;
    // A malformed group reply costs the queue-manager row too, even though its own text was read
    // without error.
    EXPECT_EQ(request.getResults().size(), c.bad ? 0u : 1u) << c.name;
    application_.removePendingRequest(*set_);
    delete set_;
    delete application_.noLongerConnected(qmgr);
  }
}

TEST_F(GetRequestTest, PermanentDynamicQueuesWhenTheConnectionProcessesThem) {
  // The third argument turns dynamic-queue processing on. The same PERM.1 text gives no row in the
  // test that leaves it off.
  connect(0, 0, 1);
  CMAgentVXGetResourceRequest& request = get("*", 5);
  reply(request, header(3));
  reply(request, "VXSM401I   QUEUE(PERM.1) TYPE(QLOCAL) DEFTYPE(PERMDYN)");
  reply(request, "VXS9022I   Command completed.");
  ASSERT_EQ(request.isDone(), 1);
  EXPECT_EQ(request.getResults().size(), 1u);
}

TEST_F(GetRequestTest, NoObjectFoundGives2And2085) {
  connect(0, 0);
  CMAgentVXGetResourceRequest& request = get("NONE", 5);
  // The count is 2, so the message that reports no object is itself the last one and no end
  // message follows.
  reply(request, header(2, "00000008"));
  reply(request, "VXSM297I   No objects of that name found.");
  ASSERT_EQ(request.isDone(), 1);
  EXPECT_EQ(request.getReturnCode(), 2);
  // The header already carries a failing return code; the reason 2085 comes from the VXSM297I
  // message.
  EXPECT_EQ(request.getReasonCode(), 2085);
  EXPECT_TRUE(request.getResults().empty());
}

TEST_F(GetRequestTest, GroupFollowUpCompletesTheQueueManagerRow) {
  // The two ways a group reply can end: a group object followed by an end message, or a single
  // message saying there is no group, which is the last of two.
  const struct {
    const char* name;
    std::vector<std::string> groupReplies;
    bool hasGroupName;
  } cases[] = {
      {"in a group", {header(3), "VXSM409I   QSGNAME(GRP1)", "VXS9022I   Command completed."}, true},
      {"not in a group", {header(2), "VXS5113I   Queue manager is not in a queue-sharing group."}, false},
  };
  for (const auto& c : cases) {
    CatchingQmgr& qmgr = connect(0x80, 0);
    CMAgentVXGetResourceRequest& request = get("", 0);
    ASSERT_EQ(qmgr.texts.back(), "DISPLAY QMGR ALL");
    reply(request, header(3));
    reply(request, "VXSM409I   QMNAME(QMGET) CMDLEVEL(530) PLATFORM(UNIX)");
    // The follow-up is sent as soon as the object message is read, before the end message of the
    // first command; that message is not fed in here.
    ASSERT_EQ(qmgr.texts.back(), "DISPLAY GROUP") << c.name;
    EXPECT_TRUE(request.getResults().empty()) << c.name << ": withheld until the group reply";
    for (const std::string& text : c.groupReplies) reply(request, text);
    ASSERT_EQ(request.isDone(), 1) << c.name;
    ASSERT_EQ(request.getResults().size(), 1u) << c.name;
    // One row must hold attributes from both commands: QMNAME from the first reply and, where
    // there is a group, its name from the second.
    const std::string row = resultText(request, 0);
    EXPECT_NE(row.find("<2015;1;1;QMGET;>"), std::string::npos) << c.name << ": " << row;
    EXPECT_EQ(row.find("GRP1") != std::string::npos, c.hasGroupName) << c.name << ": " << row;
    application_.removePendingRequest(*set_);
    delete set_;
    delete application_.noLongerConnected(qmgr);
  }
}

TEST_F(GetRequestTest, PCFConnectionSendsNoGroupInquiry) {
  // The group capability is set, so PCF alone is what keeps the follow-up from being sent.
  CatchingQmgr& qmgr = connect(0x80, 1);
  CMAgentVXGetResourceRequest& request = get("", 0);
  PCFMessage reply(1024, kPCFMaximumSize);
  reply.SetType(VXCFT_RESPONSE);
  // Marks this message as the final one, so a single reply both gives the row and completes the
  // request.
  reply.SetControl(VXCFC_LAST);
  reply.NewParameter(2015, kQM);
  reply.NewParameter(31, 600);
  request.processVXReply(&reply, 0, 0);
  EXPECT_EQ(qmgr.pcfMessages.size(), 1u) << "only the inquiry";
  ASSERT_EQ(request.isDone(), 1);
  ASSERT_EQ(request.getResults().size(), 1u);
}

TEST_F(GetRequestTest, SpecificTypesAndNamesFromRows) {
  // The last entry of the first and third rows, and the 5 in the third, cover values and types
  // that must stay unchanged: kind 9 is unlisted, channel value 5 is unlisted, and type 3 is not
  // refined.
  const struct {
    short generic;
    short key;
    int value;
    short specific;
  } cases[] = {
      {1, 20, 1, 5},     {1, 20, 2, 8},     {1, 20, 3, 7},     {1, 20, 6, 6},     {1, 20, 9, 1},
      {2, 1511, 1, 9},   {2, 1511, 2, 10},  {2, 1511, 3, 11},  {2, 1511, 4, 12},  {2, 1511, 6, 19},
      {2, 1511, 7, 13},  {2, 1511, 8, 16},  {2, 1511, 9, 15},  {2, 1511, 5, 2},   {3, 20, 1, 3},
  };
  for (const auto& c : cases) {
    CMAttributeSet row;
    auto* attribute = new CMAttribute(c.key, 1);
    attribute->setValue(static_cast<long>(c.value));
    row.insertIfUnique(attribute);
    CMResourceType type(1, c.generic);
    // The return value is ignored because the refined type is also written into the argument.
    CMAgentVXGetResourceRequest::getRealResourceType(type, row);
    EXPECT_EQ(type.getType(), CMResourceType(1, c.specific).getType()) << c.generic << "/" << c.value;
  }
  CMAttributeSet row;
  auto* name = new CMAttribute(2016, 1);
  name->setValue("APP.ONE");
  row.insertIfUnique(name);
  // A recognisable start value shows that a missing name attribute leaves the caller's string
  // alone. The row holds 2016, which names a queue but not a process.
  RWCString found = "unchanged";
  CMAgentVXGetResourceRequest::getResourceName(found, CMResourceType(1, 3), row);
  EXPECT_EQ(found, RWCString("unchanged")) << "a process is named by 2012";
  CMAgentVXGetResourceRequest::getResourceName(found, CMResourceType(1, 5), row);
  EXPECT_EQ(found, RWCString("APP.ONE"));
}

// The connection's thread reads a reply of a set whose connection another
// thread forgets and releases meanwhile (a connection reached through the one
// whose thread reads, forgotten when its level inquiry gives up): the
// connection stays whole until the reply is read, and the request keeps the
// 706 of the loss.
TEST_F(GetRequestTest, AReplyIsReadWithItsConnectionHeldWhileAnotherThreadForgetsIt) {
  auto* far = new testing_support::RecordingQmgr("QMFAR", 1);
  ASSERT_EQ(application_.defineNewConnection(*far), 1);
  auto* set = new CMAgentResourceRequestSet(12, CMAgentRequest::GetResourceRequestSet, "QMFAR", &application_);
  application_.definePendingRequest(*set);
  auto* request = new HeldGet("Q", CMResourceType(1, 5), 1, "", set, &application_, nullptr);
  set->processResourceRequest(*request);
  unsigned char id[CMAgentVXResourceRequest::kMessageIdLength];
  // The same bytes serve as the request's message id and as the reply's correlation id, which is
  // how the application finds the request for the reply.
  std::memset(id, 'G', sizeof id);
  request->setMessageId(id);
  // Atomics, because the two threads signal each other through them: reading says the reader is
  // inside the reply, letGo allows it to finish.
  std::atomic<bool> reading{false}, letGo{false};
  request->onRead = [&] {
    reading = true;
    // The wait is bounded so that a failure shows as a failed test instead of a hang.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!letGo && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
  };
  PCFMessage reply(256, kPCFMaximumSize);
  reply.SetType(VXCFT_RESPONSE);
  reply.SetControl(VXCFC_LAST);
  reply.SetCorrelId(id);
  // The reply enters through the application, as on a connection's own thread, and not by a direct
  // call as in the other tests.
  std::thread reader([&] { application_.processVXReplyNew(reply, *far, 0, 0); });
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!reading && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
  // The connection may be forgotten only once the reader is known to be in the middle of the
  // reply; earlier, the overlap under test would not take place.
  ASSERT_TRUE(reading.load());
  // Forgotten and released as the connect that gave up does it.
  CMConnectedCfgSys::releaseReference(application_.noLongerConnected(*far));
  // Set only after the release, so the rest of the reply is processed when the application no
  // longer holds the connection.
  letGo = true;
  // Joined before the checks, so the request is no longer being changed while its result is read.
  reader.join();
  EXPECT_EQ(request->isDone(), 1);
  // The reader finishes after the loss was recorded and must not overwrite its return code with
  // success.
  EXPECT_EQ(request->getReturnCode(), 706);
  EXPECT_TRUE(request->getResults().empty());
}

}  // namespace
}  // namespace zgt
