/*
 * Checks the message logger from the outside: a test calls pLogger with a call-site key, two
 * request flags, a message number and inserts, then reads back what arrived in the message log,
 * the universal log, the product events or the trace. MessageCapture records the first two,
 * AgentDouble plays the agent with its node name and product events, and TraceCapture holds the
 * fallback lines. The Logger fixture works with an open catalogue and a node name already set; the
 * LoggerFallback tests build their own surroundings because they need a catalogue that cannot be
 * opened.
 */
#include "zbn/runtime/logger.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "agf/framework_internal.h"
#include "agf/qnagf.h"
#include "agf/ras1.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/message_capture.h"

namespace zbn {
namespace {

using testing::AgentDouble;
using testing::MessageCapture;

// The last letter of an identifier differs from message to message, so samples of I, W and E are
// checked. The edges matter most: 0 and 155 are the first and last valid numbers, while 156 and -1
// must give an empty string and not a null pointer.
TEST(MessageIds, HaveTheSeverityLetters) {
  struct Case {
    int number;
    const char* id;
  };
  const Case cases[] = {{0, "ZBNA000I"},   {1, "ZBNA001E"},   {6, "ZBNA006I"},   {26, "ZBNA026I"},
                        {33, "ZBNA033W"},  {76, "ZBNA076I"},  {117, "ZBNA117E"}, {135, "ZBNA135I"},
                        {148, "ZBNA148W"}, {149, "ZBNA149E"}, {155, "ZBNA155E"}, {156, ""},
                        {-1, ""}};
  for (const Case& c : cases) EXPECT_STREQ(ZBN_MessageId(c.number), c.id) << c.number;
}

class Logger : public ::testing::Test {
 protected:
  void SetUp() override {
    // With a node name set, universal-log messages are written at once; a test of the holding back
    // sets this to 0 itself.
    agent_.nodeSet = 1;
    agent_.install();
  }
  void TearDown() override { agent_.uninstall(); }
  MessageCapture log_;
  AgentDouble agent_;
};

// The key is an insert that the caller does not count among the types: message 155 has an empty
// type string and still shows its key. "zbnacoll.0019999" is cut to its first 12 characters,
// "zbnacoll.001".
TEST_F(Logger, TheKeyInsertComesFirstAndIsCutTo12) {
  ASSERT_TRUE(pLogger->isCatalogueOpen());
  pLogger->logMessage("zbnaexhd.014", 0, 0, 155, "");
  pLogger->logMessage("zbnacoll.0019999", 0, 0, 20, "s", "BRK1");
  pLogger->logMessage("zbnacoll.001", 0, 0, 20, "s", nullptr);
  pLogger->logMessage("zbnathrd.003", 0, 0, 16, "ii", -5, 42);
  // One call covers the remaining letters: f rounds 3.14159 to three decimals and puts a blank
  // before it, and b turns 1 and 0 into TRUE and FALSE.
  pLogger->logMessage("zbnatest.001", 0, 0, 4, "fbbs", 3.14159, 1, 0, "x");
  const auto messages = log_.messages();
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[0].text,
            "(zbnaexhd.014) ZBNAgent has been exited because the same signal arrived 10 times and it has not shut "
            "down normally.");
  EXPECT_EQ(messages[1].text, "(zbnacoll.001) Data collection started for BRK1.");
  EXPECT_EQ(messages[2].text, "(zbnacoll.001) Data collection started for  .") << "a null string is one blank";
  EXPECT_EQ(messages[3].text, "(zbnathrd.003) A thread could not be created: result -5, requested by thread 42.");
  EXPECT_EQ(messages[4].text, "(zbnatest.001) Broker agent error:  3.142 TRUE FALSE x.");
  EXPECT_TRUE(log_.universalLog().empty());
}

// Message 2 takes the place of message 20 in the message log and names both the call site and the
// rejected number. Although the universal log was requested too, nothing reaches it.
TEST_F(Logger, MoreThanTenTypeLettersGiveMessage2AndReadNoArguments) {
  // Eleven letters and no arguments: nothing may be read.
  pLogger->logMessage("zbnatest.002", 1, 1, 20, "sssssssssss");
  EXPECT_EQ(log_.messages().size(), 1u);
  EXPECT_EQ(log_.messages()[0].id, "ZBNA002E");
  EXPECT_EQ(log_.messages()[0].text,
            "Call site zbnatest.002 gave 11 insert types for message ZBNA020I; at most 10 are allowed. The message is "
            "not written.");
  EXPECT_TRUE(log_.universalLog().empty());
  ASSERT_EQ(agent_.productEvents().size(), 1u) << "the product event is still added";
  EXPECT_EQ(agent_.productEvents()[0].number, 20);
}

// The two flags after the key ask for the product event and the universal log, in that order. The
// universal-log line is the identifier followed by the formatted text with its key, whereas the
// product event carries the bare inserts as strings, without the key.
TEST_F(Logger, UniversalLogAndProductEventsOnRequest) {
  pLogger->logMessage("zbnacoll.003", 1, 1, 21, "si", "BRK1", 9306);
  EXPECT_EQ(log_.universalLog(),
            std::vector<std::string>{"ZBNA021E (zbnacoll.003) Data collection for BRK1 could not be initialized, reason code 9306."});
  const auto events = agent_.productEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].number, 21);
  EXPECT_EQ(events[0].types, "si");
  EXPECT_EQ(events[0].inserts, (std::vector<std::string>{"BRK1", "9306"}));
}

TEST_F(Logger, UniversalLogMessagesWaitForTheNodeNameAtMostTen) {
  agent_.nodeSet = 0;
  // Twelve messages for ten slots: 0 to 9 are held back, while 10 and 11 are dropped from the
  // universal log and do not push out older ones.
  for (int i = 0; i < 12; ++i) pLogger->logMessage("zbnacoll.001", 0, 1, 20, "s", std::to_string(i).c_str());
  EXPECT_EQ(pLogger->retainedCount(), 10);
  EXPECT_TRUE(log_.universalLog().empty());
  EXPECT_EQ(log_.messages().size(), 12u) << "the message log gets every message at once";
  agent_.nodeSet = 1;
  // Setting the node name alone sends nothing; this call empties the slots, oldest message first.
  // Later messages then go straight through, as "late" shows.
  pLogger->logRetainUserMessage();
  EXPECT_EQ(pLogger->retainedCount(), 0);
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) expected.push_back("ZBNA020I (zbnacoll.001) Data collection started for " + std::to_string(i) + ".");
  EXPECT_EQ(log_.universalLog(), expected);
  pLogger->logMessage("zbnacoll.005", 0, 1, 24, "s", "late");
  EXPECT_EQ(log_.universalLog().back(), "ZBNA024I (zbnacoll.005) Data collection ended for late.");
}

// A missing agent differs from a missing node name: the message is not held back either, so the
// retained count stays 0.
TEST_F(Logger, WithoutAnAgentNothingGoesToTheUniversalLog) {
  agent_.uninstall();
  pLogger->logMessage("zbnacoll.001", 1, 1, 20, "s", "BRK1");
  EXPECT_EQ(log_.messages().size(), 1u);
  EXPECT_TRUE(log_.universalLog().empty());
  EXPECT_EQ(pLogger->retainedCount(), 0);
  // Installed again so that the uninstall in TearDown has its counterpart.
  agent_.install();
}

TEST_F(Logger, TakeActionResultsGoToTheCapsuleOrTheUniversalLog) {
  agf::CapsuleState state;
  // The command has 209 characters, 9 for "BN:START " and 200 for the x's. The message text keeps
  // the first 150, that is 141 x's.
  state.command = "BN:START " + std::string(200, 'x');
  QnagfAutomationCapsule capsule(&state);
  pLogger->logTakeActionMessage(&capsule, "Failure", 12);
  EXPECT_TRUE(state.hasResult);
  EXPECT_EQ(state.result, 12);
  // The result code 12 returns to the requester twice, as the capsule's result and as the ENUM
  // value in this attribute string.
  EXPECT_EQ(state.message, "TYPE=ATR;ATTR=BNCOMMAND.RESULT;ENUM=12;~");
  ASSERT_EQ(log_.messages().size(), 1u);
  EXPECT_EQ(log_.messages()[0].key, "zbnalog.010");
  EXPECT_EQ(log_.messages()[0].text, "(zbnalog.010) Take-action command '" + state.command.substr(0, 150) +
                                         "' ended with 'Failure', reason code 12.");
  EXPECT_TRUE(log_.universalLog().empty());

  // Without a capsule there is no command to quote, so the insert is empty, and the other key,
  // zbnalog.011, tells the two routes apart.
  pLogger->logTakeActionMessage(nullptr, "Success", 0);
  ASSERT_EQ(log_.messages().size(), 2u);
  EXPECT_EQ(log_.messages()[1].key, "zbnalog.011");
  EXPECT_EQ(log_.universalLog(),
            std::vector<std::string>{"ZBNA076I (zbnalog.011) Take-action command '' ended with 'Success', reason code 0."});
}

// The node name is set here, so the empty universal log comes from the unusable catalogue and not
// from holding back.
TEST(LoggerFallback, WithoutZbnMsgPathEveryMessageIsARow4TraceLine) {
  agf::TraceCapture trace;
  AgentDouble agent;
  agent.nodeSet = 1;
  agent.install();
  {
    MessageCapture log(false);
    EXPECT_FALSE(pLogger->isCatalogueOpen());
    pLogger->logMessage("zbnacoll.003", 0, 1, 21, "si", "BRK1", 9306);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_TRUE(log.universalLog().empty());
  }
  agent.uninstall();
  // Read after the block has ended, so the exact count of two also covers the destruction of the
  // capture.
  const auto records = trace.records();
  ASSERT_EQ(records.size(), 2u) << trace.text();
  // "MM/DD/YY hh:mm:ss  " then the row.
  EXPECT_EQ(records[0].text.substr(18),
            " (zbnalog.006) Environment Variable ZBN_MSG_PATH is not defined. Message file ZBNMSGS cannot be found");
  EXPECT_EQ(records[1].text.substr(18),
            " (zbnalog.005) Problem with Message File, its name and path or problem allocating memory. Error Message "
            "ZBNA021E from zbnacoll.003 is not logged. Arguments passed are:  BRK1 9306 ");
  EXPECT_EQ(records[0].text[2], '/');
  EXPECT_EQ(records[0].text[11], ':');
}

TEST(LoggerFallback, AMissingCatalogueIsReportedWithItsStatusName) {
  agf::TraceCapture trace;
  MessageCapture log(false);
  // The logger is built anew after the variable is set, because the path is looked up during
  // construction.
  delete pLogger;
  setenv("ZBN_MSG_PATH", (log.directory() + "/nowhere/").c_str(), 1);
  pLogger = new ZBN_Logger;
  EXPECT_FALSE(pLogger->isCatalogueOpen());
  EXPECT_TRUE(trace.contains("The Message File Name is " + log.directory() + "/nowhere/ZBNMSGS"));
  EXPECT_TRUE(trace.contains("(zbnalog.007) Opening of Message File " + log.directory() +
                             "/nowhere/ZBNMSGS returns NotThere error code."))
      << trace.text();
}

}  // namespace
}  // namespace zbn
