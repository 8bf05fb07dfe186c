// Fuzzing harness of the broker's replies as the broker agent reads them from
// its reply queue: the report commands of a definitions sub-collector
// (message flows, or publish/subscribe) answered through the reply receiver's
// hand-over, each reply parsed (Xerces-C) and read into the collector's
// defined-object tree, cycle after cycle with refreshes, on a fresh collector
// each time. Its messages go to a private message log, its trace to memory.
// Input: a byte (bit 0: the publish/subscribe definitions), then one answer
// per command sent, each a byte for how (its value modulo 3: the scripted
// broker's reply, that reply with bytes put in, the bytes alone) and its bytes:
//   1: offset (two bytes, little-endian), bytes cut there (byte), the bytes put in (record)
//   2: the reply (record)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "fuzz/testing/input_reader.h"
#include "fuzz/testing/private_root.h"
#include "zbn/broker/testing/definitions_harness.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/xml_reply.h"

namespace {

using namespace zbn;

testing::AgentDouble* agent = nullptr;

const testing::ScriptedBroker& flowScript() {
  static const testing::ScriptedBroker* script = [] {
    auto* s = new testing::ScriptedBroker;
    s->groups = {
        {"g-1", "EG1", {{"12345678-1234-1234-1234-123456789abc", "F1", "Started", 2,
                         {"<ComOrvVXInputNode uuid=\"n1\" label=\"In\" queueName=\"Q\"/>",
                          "<ComPellamMonitorNode uuid=\"n2\" label=\"Mon\" type=\"start\"/>"}},
                        {"f-2", "F2", "Stopped", 1, {}}}},
        {"g-2", "EG2", {{"f-3", "F3", "Started", 1, {"<ComOrvComputeNode uuid=\"n3\" label=\"C\"/>"}}}},
    };
    return s;
  }();
  return *script;
}

std::string answer(fuzz::InputReader& input, const std::string& scripted) {
  switch (input.byte() % 3) {
    case 0:
      return scripted;
    case 1: {
      size_t at = input.byte();
      at |= static_cast<size_t>(input.byte()) << 8;
      at = std::min(at, scripted.size());
      const size_t cut = input.byte();
      const std::vector<uint8_t> put = input.record();
      return scripted.substr(0, at) + std::string(put.begin(), put.end()) +
             scripted.substr(std::min(scripted.size(), at + cut));
    }
    default: {
      const std::vector<uint8_t> bytes = input.record();
      return std::string(bytes.begin(), bytes.end());
    }
  }
}

// Refreshes the definitions due: the whole tree, or the retained publications.
void refresh(testing::TestDefinitions& flows) {
  flows.processRefresh();
  flows.processRefreshBrokerCtl();
}
void refresh(testing::TestDseDefinitions& dse) { dse.processRefreshRetainedPub(); }

// Cycles of the sub-collector whose commands the input answers.
template <class Definitions, class Script>
void drive(fuzz::InputReader& input, testing::TestCollector& collector, const Script& script) {
  testing::DispatcherDouble dispatcher;
  Definitions definitions(&collector, &dispatcher);
  if (definitions.initialize() != 0) return;
  for (int round = 0; round < 8 && !input.done(); ++round) {
    definitions.processCycle();
    std::vector<ZBN_Qmgr_Request*> pending;
    pending.swap(dispatcher.pending);
    for (ZBN_Qmgr_Request* request : pending) {
      const std::string text = answer(input, script.reply(testing::commandText(request)));
      testing::deliverReply(definitions, request, text);
      request->releaseFromLink();
    }
    definitions.processCycle();
    // Every other round the definitions are due to be refreshed.
    if (round % 2 == 1) {
      definitions.offset += collector.getCycleInterval() + 1;
      refresh(definitions);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PrivateRoot();
  if (ZBN_XML_ReplyMessage::initXMLParser() != 1) std::abort();
  agent = new testing::AgentDouble;
  agent->nodeSet = 1;
  agent->setParmsDocument("<parameters defaultCollectNodeData=\"yes\" maximumCommandRetryCount=\"1000\"/>");
  agent->install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  agf::TraceCapture trace;
  fuzz::InputReader input(data, size);
  const bool pubsub = (input.byte() & 1) != 0;
  testing::MessageCapture capture;
  char name[8] = "BRK1";
  testing::TestCollector collector(name);
  collector.isBrokerActive();
  if (pubsub) drive<testing::TestDseDefinitions>(input, collector, testing::DseScript());
  else drive<testing::TestDefinitions>(input, collector, flowScript());
  return 0;
}
