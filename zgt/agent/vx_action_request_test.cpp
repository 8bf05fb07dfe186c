// The resource action request: the commands of each action in PCF and
// command text, the codes of actions it does not serve, the rows of PCF and
// command-text replies (through a queue-manager connection that records what
// is submitted), the stored connection options, and start, stop and status of
// a channel of a stand-in queue manager through the proxy.
#include "zgt/agent/vx_action_request.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agf/ras1.h"
#include "vx/testing/vx_test_fixture.h"
#include "vx/vxpcf.h"
#include "zgt/agent/agent_vx_log.h"
#include "zgt/agent/pcf_message.h"
#include "zgt/agent/testing/attribute_builders.h"
#include "zgt/agent/testing/private_audit_file.h"
#include "zgt/agent/testing/recording_qmgr.h"
#include "zgt/agent/testing/request_set_fixture.h"
#include "zgt/agent/vx_application.h"
#include "zgt/agent/vx_connected_qmgr.h"
#include "zgt/agent/vx_records.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/pending_requests.h"

namespace zgt {
namespace {

using testing_support::Add;
using testing_support::RecordingQmgr;
using testing_support::ReplyWithText;
using testing_support::TextOf;
using testing_support::TextSet;
using testing_support::ValueOf;

// A PCF parameter's integer value, or -1.
VXLONG integerOf(PCFMessage& message, VXLONG parameter) {
  // FindStruc matches structure type and parameter id together, so a parameter that is absent and
  // one that is present as a string or a list both give -1. That result is distinct from the
  // positive values expected here, 1 and 1011.
  PCFMessageIterator found(&message);
  return message.FindStruc(VXCFT_INTEGER, parameter, &found) ? found.Value() : -1;
}

// Tests drive a request the way the application does: connect() puts a recording connection in
// place, act() creates and processes a request, and the test then looks at qmgr.sent or hands
// replies to the request itself. connect() has to come before act(), or the request completes with
// 444.
class ActionRequestTest : public testing_support::RequestSetTest {
 protected:
  // The correlator goes up by one with each call, so it also counts the requests made by a test;
  // CommandTextOfEachAction relies on that to match requests with sent messages.
  CMAgentVXResourceActionRequest& act(int action, int type, const CMAttributeSet& input = CMAttributeSet(),
                                      const char* name = "TO.HUB") {
    CMAgentResourceRequestSet* set = requestSet();
    auto* request = static_cast<CMAgentVXResourceActionRequest*>(application_->createResourceActionRequest(
        set, name, CMResourceType(1, static_cast<short>(type)), ++correlator_, "", input, action, nullptr));
    // On return the request is complete if it was refused or, as action 5, served on the
    // connection itself. One that was sent stays open, isDone() 0, until its replies are passed
    // in.
    set->processResourceRequest(*request);
    return *request;
  }
  // Copies the row pointers, not the rows, as they stand now: rows from later replies are not in a
  // vector taken earlier.
  std::vector<CMAgentResourceResult*> rowsOf(CMAgentVXResourceActionRequest& request) {
    return {request.getResults().begin(), request.getResults().end()};
  }
};

// Compares the whole text, including the blank that ends a START, or a STOP without a mode:
// MODE(...) is appended straight after that blank. A mode that reads as 1 gives QUIESCE; the other
// readings tried here, 2 and 0, give FORCE.
TEST_F(ActionRequestTest, CommandTextOfEachAction) {
  CMAttributeSet quiesce, force, bareMode, wordyMode, leadingDigit, twoModes, noMode, paddedQuiesce;
  Add(quiesce, 1008, {"1"}, 1);
  Add(paddedQuiesce, 1008, {"00000000000000000001"}, 1);  // read whole: 1
  Add(twoModes, 1008, {"1", "2"}, 1);  // its first value
  Add(noMode, 1008, {}, 1);            // present, with no value: 0
  Add(force, 1008, {"2"}, 1);
  // The same value as quiesce but with a last argument of 0: the mode then counts as not given,
  // and the command goes out without MODE.
  Add(bareMode, 1008, {"1"}, 0);
  Add(wordyMode, 1008, {"QUIESCE"}, 1);  // no digits: 0
  Add(leadingDigit, 1008, {"1x"}, 1);    // not all digits: 0
  // The names show two rules of the quoted name: outer blanks are dropped, and a quote inside is
  // doubled, O'NEIL becoming 'O''NEIL', since a single one would end the name early.
  struct {
    int action;
    const CMAttributeSet* input;
    const char* name;
    std::string text;
  } cases[] = {
      {1, nullptr, "TO.HUB", "START CHANNEL ('TO.HUB') "},
      {2, nullptr, "TO.HUB", "STOP CHANNEL ('TO.HUB') "},
      {2, &quiesce, "TO.HUB", "STOP CHANNEL ('TO.HUB') MODE(QUIESCE)"},
      {2, &force, "TO.HUB", "STOP CHANNEL ('TO.HUB') MODE(FORCE)"},
      {2, &bareMode, "TO.HUB", "STOP CHANNEL ('TO.HUB') "},
      {2, &wordyMode, "TO.HUB", "STOP CHANNEL ('TO.HUB') MODE(FORCE)"},
      {2, &leadingDigit, "TO.HUB", "STOP CHANNEL ('TO.HUB') MODE(FORCE)"},
      {2, &twoModes, "TO.HUB", "STOP CHANNEL ('TO.HUB') MODE(QUIESCE)"},
      {2, &noMode, "TO.HUB", "STOP CHANNEL ('TO.HUB') MODE(FORCE)"},
      {2, &paddedQuiesce, "TO.HUB", "STOP CHANNEL ('TO.HUB') MODE(QUIESCE)"},
      {3, nullptr, "  TO.HUB  ", "DISPLAY CHSTATUS ('TO.HUB') CURRENT ALL"},
      {1, nullptr, "O'NEIL", "START CHANNEL ('O''NEIL') "},
  };
  RecordingQmgr& qmgr = connect(0);
  for (const auto& c : cases) {
    CMAgentVXResourceActionRequest& request = act(c.action, 9, c.input ? *c.input : CMAttributeSet(), c.name);
    // One message per request so far. Without this check a case that sent nothing would be
    // compared with the message of the case before it, or read the back of an empty vector.
    ASSERT_EQ(qmgr.sent.size(), static_cast<size_t>(correlator_)) << c.text;
    EXPECT_EQ(TextOf(*qmgr.sent.back()), c.text);
    // Sending does not complete a request; no reply is given here, so it must still be open.
    EXPECT_EQ(request.isDone(), 0) << c.text;
  }
}

// The same actions on a connection that takes PCF. The four requests use four channel types, 9,
// 10, 11 and 19, so the test also shows that these pass the type check.
TEST_F(ActionRequestTest, PCFCommandOfEachAction) {
  CMAttributeSet quiesce;
  Add(quiesce, 1008, {"1"}, 1);
  RecordingQmgr& qmgr = connect(1);
  act(1, 9);
  act(2, 10);
  act(2, 11, quiesce);
  act(3, 19);
  ASSERT_EQ(qmgr.sent.size(), 4u);
  // The cast gives null for a message that is not PCF, so the null check below also proves which
  // form was sent.
  auto pcf = [&](size_t i) { return dynamic_cast<PCFMessage*>(qmgr.sent[i].get()); };
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_NE(pcf(i), nullptr) << i;
    // TO.HUB has six characters, so it travels as eight, and StringLength() counts the two blanks
    // of padding.
    PCFMessageIterator name(pcf(i));
    ASSERT_TRUE(pcf(i)->FindStruc(VXCFT_STRING, VXCACH_CHANNEL_NAME, &name)) << i;
    // PCF strings are padded with blanks to a multiple of four.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.Strings()), static_cast<size_t>(name.StringLength())),
              "TO.HUB  ");
  }
  EXPECT_EQ(pcf(0)->Command(), VXCMD_START_CHANNEL);
  EXPECT_EQ(pcf(0)->NumberParameters(), 1);
  EXPECT_EQ(pcf(1)->Command(), VXCMD_STOP_CHANNEL);
  EXPECT_EQ(pcf(1)->NumberParameters(), 1) << "no stop mode without attribute 1008";
  EXPECT_EQ(pcf(2)->Command(), VXCMD_STOP_CHANNEL);
  // The stop mode keeps its attribute number, 1008, as its PCF parameter. The message before it,
  // without the attribute, holds the channel name alone.
  EXPECT_EQ(integerOf(*pcf(2), 1008), 1);
  EXPECT_EQ(pcf(3)->Command(), VXCMD_INQUIRE_CHANNEL_STATUS);
  EXPECT_EQ(integerOf(*pcf(3), 1523), 1011);
  // Parameter 1524 is a list, so it needs its own search by structure type; integerOf looks for
  // single integers and would give -1.
  PCFMessageIterator list(pcf(3));
  ASSERT_TRUE(pcf(3)->FindStruc(VXCFT_INTEGER_LIST, 1524, &list));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.IntValues()[0], 1009);
}

// The type is checked before the action: action 6 on type 9, a channel, gives 730, but on type 5,
// not a channel, it gives 707 although the action is unknown there too.
TEST_F(ActionRequestTest, ActionsNotServedCompleteAtOnce) {
  struct {
    int action, type, returnCode;
  } cases[] = {
      {3, 5, 707}, {1, 1, 707}, {2, 0, 707}, {1, 17, 707}, {1, 24, 707},
      {6, 9, 730}, {4, 2, 730}, {0, 16, 730}, {6, 5, 707},
  };
  // A connection is needed even though nothing is sent: without one a served action ends with 444,
  // and the codes here would prove less.
  RecordingQmgr& qmgr = connect(1);
  for (const auto& c : cases) {
    // Cleared per case so that the message logged for an earlier case cannot satisfy the search
    // below.
    capture_.clear();
    CMAgentVXResourceActionRequest& request = act(c.action, c.type);
    EXPECT_EQ(request.isDone(), 1) << c.action << "/" << c.type;
    EXPECT_EQ(request.getReturnCode(), c.returnCode) << c.action << "/" << c.type;
    EXPECT_EQ(request.getReasonCode(), 0);
    EXPECT_TRUE(capture_.contains("Resource Action Request error for resource: TO.HUB; resource type: " +
                                  std::to_string(c.type) + "; action: " + std::to_string(c.action)))
        << capture_.text();
  }
  EXPECT_TRUE(qmgr.sent.empty());
  EXPECT_EQ(set_->isDone(), 1) << "every request of the set completed once";
}

// Action 1 on type 9 is valid, and connect() is left out on purpose, so 444 can come from nothing
// but the absent connection. The request completes at once and does not wait for one.
TEST_F(ActionRequestTest, WithoutAQueueManagerConnection) {
  CMAgentVXResourceActionRequest& request = act(1, 9);
  EXPECT_EQ(request.isDone(), 1);
  EXPECT_EQ(request.getReturnCode(), 444);
}

// Action 5 is not bound to channel types: type 0, which gives 707 for a stop, is accepted here. It
// is served on the connection, so it completes inside act() with nothing sent.
TEST_F(ActionRequestTest, StoringTheConnectOptionsEchoesThem) {
  RecordingQmgr& qmgr = connect(1);
  CMAttributeSet input;
  Add(input, 3808, {"1"}, 1);
  Add(input, 3809, {"X"}, 1);
  // Read before the request as well, so that the 1 read afterwards proves a change and not a
  // default.
  EXPECT_EQ(qmgr.processDynamicQueues(), 0);
  CMAgentVXResourceActionRequest& request = act(5, 0, input, "QM1");
  EXPECT_EQ(request.isDone(), 1);
  EXPECT_EQ(request.getReturnCode(), 0);
  EXPECT_EQ(qmgr.processDynamicQueues(), 1) << "the next read filters dynamic queues by the new value";
  EXPECT_TRUE(qmgr.sent.empty());
  const auto rows = rowsOf(request);
  ASSERT_EQ(rows.size(), 1u);
  // The row does not repeat the object of the request: its name is empty although the request
  // named QM1. What it echoes is the attributes.
  EXPECT_EQ(rows[0]->getResourceName(), RWCString());
  EXPECT_EQ(rows[0]->getResourceType().getType(), 0);
  EXPECT_EQ(ValueOf(rows[0]->getAttributes(), 3808), "1");
  EXPECT_EQ(ValueOf(rows[0]->getAttributes(), 3809), "X");
}

// The store takes the options as the connection reads them: a switch counts
// as set when its first value reads as the integer 1 (a word, "1x", no value
// or a first value 0 leave it off), whatever else is named (a NOPCF or a
// reply-queue prefix the connection does not use). CONFGSEC is stored as
// any other option; on a connection with no authority processing of its own
// (this one) it takes no effect, and a later update that carries authorities
// there is refused (726).
TEST_F(ActionRequestTest, ConnectOptionsAreStoredAsRead) {
  // In the option text the third field counts the values that follow: <3808;1;2;1;0;> gives 3808
  // the two values 1 and 0. Many cases also set 3808 to 1, which makes processDynamicQueues() the
  // witness that the set was stored. In the refused case with 4294967297 it stays 0, so one
  // unreadable switch keeps the whole set out. That number is 2^32 + 1; cut to 32 bits it would
  // read as 1 and switch the option on.
  const struct {
    const char* title;
    int pcf;
    const char* options;
    int returnCode, reasonCode;
    int dynamicQueues;
  } cases[] = {
      {"CONFGSEC 1", 1, "<3808;1;1;1;><3807;1;1;1;>", 0, 0, 1},
      {"CONFGSEC 1 of two values", 1, "<3808;1;1;1;><3807;1;2;1;0;>", 0, 0, 1},
      {"CONFGSEC as a word", 1, "<3808;1;1;1;><3807;1;1;on;>", 0, 0, 1},
      {"CONFGSEC 1x", 1, "<3808;1;1;1;><3807;1;1;1x;>", 0, 0, 1},
      {"CONFGSEC without a value", 1, "<3808;1;1;1;><3807;1;0;>", 0, 0, 1},
      {"NOPCF 1 on a connection that sends PCF", 1, "<3808;1;1;1;><3833;1;1;1;>", 0, 0, 1},
      {"NOPCF 0 on one that sends command text", 0, "<3808;1;1;1;><3833;1;1;0;>", 0, 0, 1},
      {"NOPCF as it is, CONFGSEC 0", 0, "<3808;1;1;1;><3833;1;1;1;><3807;1;1;0;>", 0, 0, 1},
      {"a reply-queue prefix", 1, "<3808;1;1;1;><3809;1;1;OTHER.PFX;>", 0, 0, 1},
      {"SUPDYNQ of two values, the first 1", 1, "<3808;1;2;1;0;>", 0, 0, 1},
      {"SUPDYNQ of two values, the first 0", 1, "<3808;1;2;0;1;>", 0, 0, 0},
      {"SUPDYNQ as a word", 1, "<3808;1;1;yes;>", 0, 0, 0},
      {"SUPDYNQ without a value", 1, "<3808;1;0;>", 0, 0, 0},
      {"neither named", 1, "<3808;1;1;1;>", 0, 0, 1},
      // A switch is read from its whole value.
      {"CONFGSEC 00000000000000000001", 1, "<3808;1;1;1;><3807;1;1;00000000000000000001;>", 0, 0, 1},
      {"SUPDYNQ 00000000000000000001", 1, "<3808;1;1;00000000000000000001;>", 0, 0, 1},
      {"SUPDYNQ 0000000000000000000000000", 1, "<3808;1;1;0000000000000000000000000;>", 0, 0, 0},
      // Its first 19 characters pass the check, but it is no number that
      // fits 32 bits: read over part of its text, or held at the end of the
      // range, it would be another. Refused.
      {"SUPDYNQ 0000000000000000001x", 0, "<3808;1;1;0000000000000000001x;>", 2, 3035, 0},
      {"CONFGSEC past 32 bits", 1, "<3808;1;1;1;><3807;1;1;4294967297;>", 2, 3035, 0},
      {"CONFGSEC as a long word", 1, "<3808;1;1;1;><3807;1;1;onononononononononon;>", 0, 0, 1},
  };
  for (const auto& c : cases) {
    // A new application for each case, since stored options stay on the connection and would show
    // up in the next case. set_ belongs to the former application, so it has to be dropped along
    // with it before act() asks for a set.
    application_ = std::make_unique<CMAgentVXApplication>();
    set_ = nullptr;
    RecordingQmgr& qmgr = connect(c.pcf);
    CMAttributeSet options;
    // The text is parsed by the assignment, which is why the set is first built empty.
    options = c.options;
    CMAgentVXResourceActionRequest& request = act(5, 0, options, "QM1");
    EXPECT_EQ(request.isDone(), 1) << c.title;
    // Comparing the codes as a pair shows both in one failure message.
    EXPECT_EQ(std::make_pair(request.getReturnCode(), request.getReasonCode()),
              std::make_pair(c.returnCode, c.reasonCode))
        << c.title;
    EXPECT_EQ(qmgr.processDynamicQueues(), c.dynamicQueues) << c.title << ": stored only when taken";
    EXPECT_EQ(qmgr.supportsAuthorizationAttribute(), 0) << c.title << ": no authorities of its own";
    // An accepted request echoes its options in one row; a refused one gives no row.
    EXPECT_EQ(rowsOf(request).size(), c.returnCode == 0 ? 1u : 0u) << c.title;
    EXPECT_TRUE(qmgr.sent.empty()) << c.title;
  }
}

// What would act on another object is refused before anything is sent: a
// name longer than an object name (3011). A stop mode is its first value as
// an integer: one without digits is 0, a forced stop; one whose first 19
// characters pass the integer check but that is no number that fits 32 bits
// is refused (3035).
TEST_F(ActionRequestTest, NamesAndNumbersThatCannotBeTakenAsGivenSendNothing) {
  CMAttributeSet quiesce, force, wordyMode, unreadable;
  Add(quiesce, 1008, {"1"}, 1);
  Add(force, 1008, {"0"}, 1);
  Add(wordyMode, 1008, {"QUIESCE"}, 1);
  // Nineteen zeros and then an x. The x lies past the part the integer check looks at, so the
  // value passes as a number and is then refused. In "1x" the x is within that part, so the check
  // fails and the mode is simply 0.
  Add(unreadable, 1008, {"0000000000000000000x"}, 1);
  // The limit is 48 characters without trailing blanks: 49 are refused, while 48 and three blanks,
  // 51 in all, are accepted.
  const std::string longName(49, 'C');
  const std::string padded = std::string(48, 'C') + "   ";
  // The last case pairs with the two before it: the same unreadable mode refuses a stop but not a
  // start, because the mode is read for a stop alone.
  struct {
    const char* title;
    int pcf, action, type;
    const CMAttributeSet* input;
    std::string name;
    int reason;  // 0: sent
  } cases[] = {
      {"a channel name a character too long", 1, 1, 9, nullptr, longName, 3011},
      {"the same in command text", 0, 3, 9, nullptr, longName, 3011},
      {"48 characters and trailing blanks", 1, 1, 9, nullptr, padded, 0},
      {"a stop mode that is no number", 1, 2, 9, &wordyMode, "TO.HUB", 0},
      {"the same in command text", 0, 2, 9, &wordyMode, "TO.HUB", 0},
      {"stop mode 1", 0, 2, 9, &quiesce, "TO.HUB", 0},
      {"stop mode 0", 1, 2, 9, &force, "TO.HUB", 0},
      {"a start ignores the mode", 1, 1, 9, &wordyMode, "TO.HUB", 0},
      {"stop mode 0000000000000000000x", 1, 2, 9, &unreadable, "TO.HUB", 3035},
      {"the same in command text", 0, 2, 9, &unreadable, "TO.HUB", 3035},
      {"a start ignores it", 0, 1, 9, &unreadable, "TO.HUB", 0},
  };
  for (const auto& c : cases) {
    // The counts below are per case, one message or none, so each case needs a connection whose
    // record starts empty.
    application_ = std::make_unique<CMAgentVXApplication>();
    set_ = nullptr;
    RecordingQmgr& qmgr = connect(c.pcf);
    CMAgentVXResourceActionRequest& request =
        act(c.action, c.type, c.input != nullptr ? *c.input : CMAttributeSet(), c.name.c_str());
    // A case that is sent gets no reply here, so it stays open and has no codes to compare.
    if (c.reason == 0) {
      EXPECT_EQ(qmgr.sent.size(), 1u) << c.title;
      EXPECT_EQ(request.isDone(), 0) << c.title;
      continue;
    }
    EXPECT_EQ(request.isDone(), 1) << c.title;
    EXPECT_EQ(request.getReturnCode(), 2) << c.title;
    EXPECT_EQ(request.getReasonCode(), c.reason) << c.title;
    EXPECT_TRUE(qmgr.sent.empty()) << c.title;
  }
}

// A PCF reply with a completion code and the channel's name and status.
std::unique_ptr<PCFMessage> pcfReply(VXLONG compCode, VXLONG reason, VXLONG control) {
  // Builds the reply the way the queue manager would send it: the reply's own codes and its place
  // in the series are in the header, apart from the codes processVXReply takes as arguments.
  auto reply = std::make_unique<PCFMessage>(1024, 0);
  reply->SetType(VXCFT_RESPONSE);
  reply->SetCommand(VXCMD_INQUIRE_CHANNEL_STATUS);
  reply->SetCompCode(compCode);
  reply->SetReasonCode(reason);
  // This field decides when a request completes: after VXCFC_NOT_LAST it waits for more, and
  // VXCFC_LAST ends it.
  reply->SetControl(control);
  // A failed reply carries its codes and no parameters, so it has nothing a row could be made of.
  if (compCode == 0) {
    reply->NewParameter(VXCACH_CHANNEL_NAME, "TO.HUB");
    reply->NewParameter(1527, static_cast<VXLONG>(3));
  }
  return reply;
}

TEST_F(ActionRequestTest, PCFRepliesGiveOneRowEachUntilTheLast) {
  connect(1);
  CMAgentVXResourceActionRequest& request = act(3, 9);
  // The reply is a temporary that is destroyed at the end of this statement. The rows are examined
  // later, so the request has to take what it needs during the call.
  request.processVXReply(pcfReply(0, 0, VXCFC_NOT_LAST).get(), 0, 0);
  request.processVXReply(pcfReply(0, 0, VXCFC_NOT_LAST).get(), 0, 0);
  EXPECT_EQ(request.isDone(), 0);
  request.processVXReply(pcfReply(0, 0, VXCFC_LAST).get(), 0, 0);
  EXPECT_EQ(request.isDone(), 1);
  EXPECT_EQ(request.getReturnCode(), 0);
  const auto rows = rowsOf(request);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]->getResourceName(), RWCString("TO.HUB"));
  EXPECT_EQ(rows[0]->getResourceType().getResourceType(), 9);
  // Only the first six characters are compared because a PCF string may bring its padding along;
  // the resource name of the row is compared whole.
  EXPECT_EQ(ValueOf(rows[0]->getAttributes(), 3501).substr(0, 6), "TO.HUB");
  EXPECT_EQ(ValueOf(rows[0]->getAttributes(), 1527), "3");
}

// The second reply is good and would give a row by itself. It must neither add one nor replace 2
// and 4067 with its own zeros; as the last reply it completes the request.
TEST_F(ActionRequestTest, FirstFailedPCFReplyGivesTheCodesAndStopsTheRows) {
  connect(1);
  CMAgentVXResourceActionRequest& request = act(3, 9);
  request.processVXReply(pcfReply(2, 4067, VXCFC_NOT_LAST).get(), 0, 0);
  request.processVXReply(pcfReply(0, 0, VXCFC_LAST).get(), 0, 0);
  EXPECT_EQ(request.isDone(), 1);
  EXPECT_EQ(request.getReturnCode(), 2);
  EXPECT_EQ(request.getReasonCode(), 4067);
  EXPECT_TRUE(rowsOf(request).empty());
}

// When the put fails there is no reply at all: the pointer is null and the codes come as
// arguments. The request takes them over and completes without waiting for a last reply.
TEST_F(ActionRequestTest, PutFailureCompletesWithItsCodes) {
  connect(1);
  CMAgentVXResourceActionRequest& request = act(1, 9);
  request.processVXReply(nullptr, 2, 2053);
  EXPECT_EQ(request.isDone(), 1);
  EXPECT_EQ(request.getReturnCode(), 2);
  EXPECT_EQ(request.getReasonCode(), 2053);
}

TEST_F(ActionRequestTest, CommandTextReplies) {
  // What counts as a row depends on the action: for a start or stop the message that it was
  // accepted or completed is the row, while for a status that message only ends the series and the
  // rows come from the status messages. A status text that cannot be read fails the request with
  // 3023 and leaves no row. The case with the NUL byte gives its length, 59, as 42 characters, the
  // NUL and 16 more; without a length the string would stop at the NUL and the case would test
  // nothing.
  struct {
    const char* title;
    int action;
    std::vector<std::string> messages;
    bool failed;
    int returnCode, reasonCode;
    size_t rows;
  } cases[] = {
      {"a start accepted", 1, {"VXSM122I   Channel command accepted."}, false, 0, 0, 1},
      {"a stop completed", 2, {"VXS9022I   Command completed."}, false, 0, 0, 1},
      {"a status completed gives no row for the completion", 3, {"VXS9022I   Command completed."}, false, 0, 0, 0},
      {"two status messages", 3,
       {"VXSM420I   CHANNEL(TO.HUB) STATUS(RUNNING)", "VXSM425I   CHANNEL(TO.SVR) STATUS(STOPPED)",
        "VXS9022I   Command completed."},
       false, 0, 0, 2},
      {"a status message without text", 3, {"VXSM420I   ", "VXS9022I   Command completed."}, false, 0, 0, 0},
      {"a status that gives one keyword twice gives both", 3,
       {"VXSM420I   CHANNEL(TO.HUB) STATUS(RUNNING) STATUS(STOPPED)", "VXS9022I   Command completed."}, false, 0, 0,
       1},
      {"a status word that does not read is a bad reply", 3,
       {"VXSM420I   CHANNEL(TO.HUB) STATUS(RUNNING2)", "VXS9022I   Command completed."}, false, 2, 3023, 0},
      {"a status word stuck to a bracket is read on", 3,
       {"VXSM420I   CHANNEL(TO.HUB)STATUS(RUNNING)", "VXS9022I   Command completed."}, false, 0, 0, 1},
      {"a status with an open quote is a bad reply", 3,
       {"VXSM420I   CHANNEL('TO.HUB) STATUS(RUNNING)", "VXS9022I   Command completed."}, false, 2, 3023, 0},
      {"a status cut by a NUL byte is a bad reply", 3,
       {std::string("VXSM420I   CHANNEL(TO.HUB) STATUS(RUNNING)\0 STATUS(STOPPED)", 59),
        "VXS9022I   Command completed."},
       false, 2, 3023, 0},
      {"no objects found", 3, {"VXSM297I   No objects of that name found."}, true, 2, 3065, 0},
      {"no status", 3, {"VXSM125I   Channel TO.HUB has no status."}, true, 2, 3065, 0},
      {"an unknown channel", 1, {"VXSM094I   Object TO.HUB not found."}, true, 2, 2085, 0},
      {"a short message is counted only", 1, {"VXS", "VXSM122I   Channel command accepted."}, false, 0, 0, 1},
  };
  // One connection serves all the cases: the codes and rows checked belong to the request, and
  // each case makes a new one.
  connect(0);
  for (const auto& c : cases) {
    CMAgentVXResourceActionRequest& request = act(c.action, 9);
    ReplyWithText(request, TextSet(c.messages, c.failed));
    EXPECT_EQ(request.isDone(), 1) << c.title;
    EXPECT_EQ(request.getReturnCode(), c.failed && c.returnCode == 0 ? 712 : c.returnCode) << c.title;
    EXPECT_EQ(request.getReasonCode(), c.reasonCode) << c.title;
    const auto rows = rowsOf(request);
    EXPECT_EQ(rows.size(), c.rows) << c.title;  // every case runs, whichever fails
    // A start or stop row holds a single attribute. Status rows are left out because their
    // attributes follow the keywords of the message. The size is tested again so that a wrong
    // count, reported above, is not followed by misleading failures.
    if (rows.size() == c.rows && c.action != 3) {
      for (const CMAgentResourceResult* row : rows) {
        ASSERT_EQ(row->getAttributes().entries(), 1u) << c.title;
      }
    }
  }
}

// The message text names no channel type, so the row's type 2 can come only from the request.
// Types other than 9 must therefore survive the reading of the text.
TEST_F(ActionRequestTest, StatusMessagesAreReadWithTheirChannelType) {
  connect(0);
  CMAgentVXResourceActionRequest& request = act(3, 2);
  ReplyWithText(request, TextSet({"VXSM420I   CHANNEL(TO.HUB) STATUS(RUNNING)", "VXS9022I   Command completed."}));
  ASSERT_EQ(request.isDone(), 1);
  const auto rows = rowsOf(request);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->getResourceName(), RWCString("TO.HUB"));
  EXPECT_EQ(rows[0]->getResourceType().getResourceType(), 2) << "the row keeps the request's type";
  // Compared whole, unlike in the PCF test: a name taken from command text has no padding.
  EXPECT_EQ(ValueOf(rows[0]->getAttributes(), 3501), "TO.HUB");
}

// ---- Against a stand-in queue manager ----------------------------------------------------------

constexpr const char* kQM = "ZGT.ACT.QM";
// An upper bound for a slow machine, not a delay: waiting ends as soon as the condition holds.
constexpr auto kPatience = std::chrono::seconds(60);

// Polls every 10 ms. The condition is tested before the clock, so it is tried at least once, and
// the steady clock keeps a change of the system time from shortening or stretching the wait.
template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Replaces the recording connection with a direct one to a queue manager that really runs, so
// act() from the base class works unchanged but replies arrive by themselves and have to be waited
// for. Each test gets its own queue manager with one sender channel, ACT.SDR.
class ActionStandInTest : public ActionRequestTest {
 protected:
  // Writing to a pipe or socket whose other end has gone raises SIGPIPE, which by default ends the
  // process. Ignored, it leaves the write to fail with an error that the code can handle.
  static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
  // The order matters: the search path first, then the queue manager and its channel, then the
  // connection, and last the request set that the actions are processed in.
  void SetUp() override {
    ActionRequestTest::SetUp();
    const char* path = std::getenv("PATH");
    // Copied into a string at once, because the setenv below may invalidate the pointer getenv
    // returned; null stands for an unset PATH.
    savedPath_ = path != nullptr ? path : "";
    // The two directories go in front, so their programs are found before others of the same name.
    setenv("PATH", (std::string(ZGTCVXU1_DIR) + ":" + VX_BIN_DIR + ":" + savedPath_).c_str(), 1);
    installation_.createAndStart(kQM);
    run("strvxcsv", {kQM});
    // The transmission queue is defined before the channel that names it. The channel points at
    // port 1 of the local host; the tests need no partner there, since they check that a status
    // exists and not which one it is.
    run("runvxsc", {kQM},
        "DEFINE QLOCAL('ACT.XMIT') USAGE(XMITQ)\n"
        "DEFINE CHANNEL('ACT.SDR') CHLTYPE(SDR) CONNAME('127.0.0.1(1)') XMITQ('ACT.XMIT')\n");
    auto* qmgr = new CMDirectConnectedQmgr(kQM, 0, CMAttributeSet(), 0, application_.get());
    qmgr->initialize();
    // Initialization goes on after initialize() returns, so the return code means something only
    // after this wait. The connection is handed to the application once that code is known to be
    // 0.
    qmgr->waitForInitializationToFinish();
    ASSERT_EQ(qmgr->getReturnCode(), 0) << capture_.text();
    application_->defineNewConnection(*qmgr);
    set_ = new CMAgentResourceRequestSet(9, CMAgentRequest::UpdateResourceRequestSet, kQM, application_.get());
    application_->definePendingRequest(*set_);
  }
  // PATH is restored last, so the base class still tears down with the same search path the
  // connection was started with.
  void TearDown() override {
    ActionRequestTest::TearDown();
    setenv("PATH", savedPath_.c_str(), 1);
  }
  // A failed ASSERT leaves this helper, not its caller: the failure is recorded, but SetUp goes on
  // to its next step.
  void run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "") {
    vx::test::RunResult r = installation_.run(program, args, input);
    ASSERT_EQ(r.exitCode, 0) << program << "\n" << r.output;
  }
  // EXPECT is used because ASSERT needs a function that returns void. After a timeout the caller
  // therefore receives a request that is still open, and its own checks run on that.
  CMAgentVXResourceActionRequest& actAndWait(int action, const CMAttributeSet& input = CMAttributeSet()) {
    CMAgentVXResourceActionRequest& request = act(action, 9, input, "ACT.SDR");
    EXPECT_TRUE(eventually([&] { return request.isDone() != 0; })) << action;
    return request;
  }

  // Destroyed with the fixture object, after TearDown, so the installation still exists while the
  // base class tears down.
  vx::test::Installation installation_;
  std::string savedPath_;
};

// The steps build on one another: the status needs the instance made by the start, and the second
// stop fails because the first one ended that instance.
TEST_F(ActionStandInTest, StartStatusAndStopOfASenderChannel) {
  CMAgentVXResourceActionRequest& start = actAndWait(1);
  EXPECT_EQ(start.getReturnCode(), 0);
  EXPECT_EQ(rowsOf(start).size(), 1u) << "one row per reply";

  CMAgentVXResourceActionRequest& status = actAndWait(3);
  EXPECT_EQ(status.getReturnCode(), 0);
  auto rows = rowsOf(status);
  ASSERT_EQ(rows.size(), 1u);
  // ACT.SDR has seven characters and may come padded to eight, so only the name itself is
  // compared.
  EXPECT_EQ(ValueOf(rows[0]->getAttributes(), 3501).substr(0, 7), "ACT.SDR");
  EXPECT_NE(ValueOf(rows[0]->getAttributes(), 1527), "<absent>");

  CMAttributeSet quiesce;
  Add(quiesce, 1008, {"1"}, 1);
  CMAgentVXResourceActionRequest& stop = actAndWait(2, quiesce);
  EXPECT_EQ(stop.getReturnCode(), 0) << stop.getReasonCode();
  EXPECT_EQ(rowsOf(stop).size(), 1u);

  // The refusal comes from the queue manager, not from the request's own checks: the command is
  // sent, and its reply brings 2 and the reason.
  CMAgentVXResourceActionRequest& again = actAndWait(2);
  EXPECT_EQ(again.getReturnCode(), 2) << "a stopped channel has no instance left to stop";
  EXPECT_EQ(again.getReasonCode(), VXRCCF_CHL_STATUS_NOT_FOUND);
  EXPECT_TRUE(rowsOf(again).empty());
}

// On a direct connection CONFGSEC is stored; a reply-queue prefix is not
// read there (the reply queue was opened with its own) and refuses nothing.
TEST_F(ActionStandInTest, ConnectOptionsOfADirectConnection) {
  // CONFGSEC takes effect on a direct connection only, so the test first makes sure that it has
  // one.
  const auto* qmgr = dynamic_cast<CMDirectConnectedQmgr*>(application_->findConnection(kQM));
  ASSERT_NE(qmgr, nullptr);
  // The cases share one connection, and the expected authorities go 1, 0, 1, 0. From the second
  // case on, an option that was not stored would leave the value of the case before and fail, so
  // keep the values alternating when adding a case.
  const struct {
    const char* title;
    const char* options;
    int returnCode, reasonCode;
    int authorities;
  } cases[] = {
      {"CONFGSEC 1", "<3807;1;1;1;>", 0, 0, 1},
      {"another reply-queue prefix, CONFGSEC 0", "<3807;1;1;0;><3809;1;1;OTHER.PFX;>", 0, 0, 0},
      {"CONFGSEC of two values, the first 1", "<3807;1;2;1;0;>", 0, 0, 1},
      {"the default prefix, CONFGSEC 0", "<3807;1;1;0;><3809;1;1;ZGT.AGF.V601.QUEUE;>", 0, 0, 0},
  };
  for (const auto& c : cases) {
    CMAttributeSet options;
    options = c.options;
    // No wait is needed: action 5 is complete when act() returns.
    CMAgentVXResourceActionRequest& request = act(5, 0, options, kQM);
    EXPECT_EQ(std::make_pair(request.getReturnCode(), request.getReasonCode()),
              std::make_pair(c.returnCode, c.reasonCode))
        << c.title;
    EXPECT_EQ(qmgr->supportsAuthorizationAttribute(), c.authorities) << c.title;
  }
}

// Works because the queue manager is new for each test, so no status of ACT.SDR is left from
// another one. The codes are the same as for stopping a channel that has already stopped.
TEST_F(ActionStandInTest, StatusOfAChannelNeverStarted) {
  CMAgentVXResourceActionRequest& status = actAndWait(3);
  EXPECT_EQ(status.getReturnCode(), 2);
  EXPECT_EQ(status.getReasonCode(), VXRCCF_CHL_STATUS_NOT_FOUND);
  EXPECT_TRUE(rowsOf(status).empty());
}

}  // namespace
}  // namespace zgt
