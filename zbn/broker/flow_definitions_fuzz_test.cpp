// Mutated broker replies of every kind, fixed seed, bounded: the parsers of
// the message-flow definitions must end without a fault, an overrun or a
// leak under the sanitizers, whatever a reply holds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zbn/runtime/testing/agent_double.h"
#include "zbn/broker/testing/definitions_harness.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/xml_reply.h"

namespace zbn {
namespace {

// Makes one to six random edits to its own copy of the reply. Each offset is drawn below the
// current length, so the loop has to stop once an erase has emptied the text, or the modulus would
// be zero.
std::string mutate(std::string bytes, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 6);
  for (int i = 0; i < edits && !bytes.empty(); ++i) {
    const size_t at = random() % bytes.size();
    switch (random() % 5) {
      case 0: bytes[at] = static_cast<char>(random()); break;
      // The count may reach past the end, where erase simply stops: eight bytes from offset 3 of a
      // five-byte text leave three.
      case 1: bytes.erase(at, 1 + random() % 8); break;
      case 2: bytes.insert(at, 1, "<>/='\"\n @&"[random() % 10]); break;
      case 3: bytes.insert(at, bytes.substr(at, random() % 64)); break;
      // A run of up to 399 characters can push an attribute name or value past the parser's
      // 257-byte name buffer and 256-character value limit.
      default: bytes.insert(at, std::string(random() % 400, 'x')); break;
    }
  }
  return bytes;
}

TEST(MFlowDefinitionsFuzz, MutatedRepliesOfEveryKind) {
  ASSERT_EQ(ZBN_XML_ReplyMessage::initXMLParser(), 1);
  testing::MessageCapture capture;
  testing::AgentDouble agent;
  agent.nodeSet = 1;
  agent.setParmsDocument("<parameters defaultCollectNodeData=\"yes\" maximumCommandRetryCount=\"1000\"/>");
  agent.install();
  char name[8] = "BRK1";
  testing::TestCollector collector(name);
  collector.isBrokerActive();
  testing::DispatcherDouble dispatcher;
  testing::ScriptedBroker broker;
  broker.groups = {
      {"g-1", "EG1", {{"12345678-1234-1234-1234-123456789abc", "F1", "Started", 2,
                       {"<ComOrvVXInputNode uuid=\"n1\" label=\"In\" queueName=\"Q\"/>",
                        "<ComPellamMonitorNode uuid=\"n2\" label=\"Mon\" type=\"start\"/>"}},
                      {"f-2", "F2", "Stopped", 1, {}}}},
      {"g-2", "EG2", {{"f-3", "F3", "Started", 1, {"<ComOrvComputeNode uuid=\"n3\" label=\"C\"/>"}}}},
  };
  {
    // The inner block destroys the definitions while the parser library, the collector and the
    // dispatcher they use are still up.
    testing::TestDefinitions definitions(&collector, &dispatcher);
    ASSERT_EQ(definitions.initialize(), 0);
    zbn_zbntbrev_data_t configuration;
    std::memset(&configuration, ' ', sizeof configuration);
    std::memcpy(configuration.brev_type, "Configuration", 13);
    std::mt19937 random(4242);
    for (int round = 0; round < 400; ++round) {
      if (round % 9 == 0) definitions.processEvent(&configuration, nullptr, nullptr, 0);
      if (round % 5 == 0) {
        // A refresh within one cycle interval of the last is not sent, so the clock moves past it
        // first.
        definitions.offset += collector.getCycleInterval() + 1;
        definitions.processRefresh();
        definitions.processRefreshBrokerCtl();
      }
      ASSERT_EQ(definitions.processCycle(), 0);
      std::vector<ZBN_Qmgr_Request*> pending;
      // Emptying the dispatcher's list first leaves commands queued during the deliveries for the
      // next round.
      pending.swap(dispatcher.pending);
      for (ZBN_Qmgr_Request* request : pending) {
        std::string text = broker.reply(testing::commandText(request));
        // About one reply in four stays intact, so the tree keeps growing and later replies still
        // find groups and flows to work on.
        if (random() % 4 != 0) text = mutate(text, random);
        testing::deliverReply(definitions, request, text);
        request->releaseFromLink();
      }
      // Delivery only hands the reply over; this second cycle parses it.
      ASSERT_EQ(definitions.processCycle(), 0);
    }
    EXPECT_GT(capture.messages().size(), 0u) << "malformed replies are reported";
  }
  ZBN_XML_ReplyMessage::termXMLParser();
}

}  // namespace
}  // namespace zbn
