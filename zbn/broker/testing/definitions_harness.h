// The definitions sub-collectors (message flows, publish/subscribe) on a test
// bench: a broker collector that knows its broker without self-discovery, the
// sub-collector on a dispatcher double with a clock offset, and scripted
// brokers that answer the report commands.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "zbn/runtime/testing/dispatcher_double.h"
#include "zbn/broker/flow_definitions.h"
#include "zbn/broker/pubsub_definitions.h"

namespace zbn::testing {

// Plays the broker's side of the definitions exchange in memory. A sub-collector on
// DefinitionsOnDouble leaves its requests with the dispatcher double; a test reads each with
// commandText, has a script make the reply and returns it with deliverReply, which ends in
// processReply. The scripts pick an answer by searching the command for marker text, not by
// parsing it. Their replies carry the uuid below, the same that TestCollector reports for its
// broker by default.
inline constexpr char kBrokerUuid[] = "0a1b2c3d-0000-1111-2222-333344445555";

// The broker as the script knows it.
struct ScriptFlow {
  // The uuid ties a flow's parts together, as they go out in different replies: label and
  // commitCount in the flow list, status in the status reply, nodes in the report on that one
  // flow.
  std::string uuid, label, status;
  int commitCount = 1;
  std::vector<std::string> nodes;  // node elements, whole
};
struct ScriptGroup {
  std::string uuid, label;
  std::vector<ScriptFlow> flows;
};

class ScriptedBroker {
 public:
  std::vector<ScriptGroup> groups;
  std::string traceLevel = "none";
  std::string result = "success";

  // The reply to one command text.
  std::string reply(const std::string& command) const {
    std::string body;
    // The checks run from broker to group, and the first match wins. A command that matches none,
    // such as one for an unknown group uuid, still gets the Broker element and the completion
    // code, with no body between.
    if (command.find("<BrokerControl>") != std::string::npos) {
      body = "<ReportResponse><BrokerControl traceLevel=\"" + traceLevel + "\"/></ReportResponse>";
    } else if (command.find("AllExecutionGroups") != std::string::npos) {
      for (const ScriptGroup& g : groups)
        body += "<ReportResponse><ExecutionGroup uuid=\"" + g.uuid + "\" label=\"" + g.label +
                "\" traceLevel=\"none\"/></ReportResponse>";
    } else if (const ScriptGroup* g = groupOf(command)) {
      body = "<ExecutionGroup uuid=\"" + g->uuid + "\">";
      if (command.find("<TraceLog/>") != std::string::npos) {
        body += "<ReportResponse><TraceLog fileSize=\"2048\" fileMode=\"safe\"/></ReportResponse><ReportResponse>";
        for (const ScriptFlow& f : g->flows)
          body += "<MessageFlow uuid=\"" + f.uuid + "\" label=\"" + f.label + "\" commitCount=\"" +
                  std::to_string(f.commitCount) + "\"/>";
        body += "</ReportResponse>";
      } else if (command.find("<Status>") != std::string::npos) {
        body += "<StatusResponse>";
        for (const ScriptFlow& f : g->flows)
          body += "<MessageFlow uuid=\"" + f.uuid + "\" status=\"" + f.status + "\"/>";
        body += "</StatusResponse>";
      } else {
        for (const ScriptFlow& f : g->flows) {
          // Flows whose uuid the command does not name are left out; with two flows and one named,
          // the report holds one.
          if (command.find("MessageFlow uuid=\"" + f.uuid + "\"") == std::string::npos) continue;
          body += "<ReportResponse><MessageFlow uuid=\"" + f.uuid + "\">";
          for (const std::string& node : f.nodes) body += node;
          body += "</MessageFlow></ReportResponse>";
        }
      }
      body += "</ExecutionGroup>";
    }
    // An empty result drops the completion element altogether, which gives a reply without an
    // outcome; other text goes into the attribute as it is.
    std::string completion = result.empty() ? "" : "<OverallCompletionCode result=\"" + result + "\"><LogEntry number=\"7\"/></OverallCompletionCode>";
    return std::string("<Broker uuid=\"") + kBrokerUuid + "\" label=\"BRK1\" version=\"1\">" + body + completion +
           "</Broker>";
  }

 private:
  // The pointer is into groups, so it holds only while that vector is unchanged.
  const ScriptGroup* groupOf(const std::string& command) const {
    for (const ScriptGroup& g : groups)
      if (command.find("<ExecutionGroup uuid=\"" + g.uuid + "\"") != std::string::npos) return &g;
    return nullptr;
  }
};

class TestCollector : public ZBN_Broker_Collector {
 public:
  explicit TestCollector(char* name) : ZBN_Broker_Collector(name, name, 1, nullptr, 15, 60, 10, 10) {}
  std::string uuid = kBrokerUuid;

 protected:
  // Reports success without starting a parser, so whoever parses replies sets it up separately, as
  // the fuzzing harness does in LLVMFuzzerInitialize.
  int initXMLParser() override { return 1; }
  void termXMLParser() override {}
  bool lookupBroker(DiscoveredState& state) override {
    state.active = 1;
    state.uuid = state.uuidNative = uuid;
    return true;
  }
};

// A definitions sub-collector on the dispatcher double, its clock moved by offset.
template <class Definitions>
class DefinitionsOnDouble : public Definitions {
 public:
  DefinitionsOnDouble(ZBN_Broker_Collector* collector, DispatcherDouble* dispatcher)
      : Definitions(collector), dispatcher_(dispatcher) {}
  time_t offset = 0;

 protected:
  ZBN_Qmgr_DispatcherInterface* dispatcher() override { return dispatcher_; }
  int dispatcherConnected() override { return dispatcher_->connected ? 1 : 0; }
  // Raising offset makes a refresh due without waiting: with a cycle interval of 300, adding 301
  // moves the clock just past it.
  time_t now() override { return agf::nowSeconds() + offset; }

 private:
  DispatcherDouble* dispatcher_;
};

using TestDefinitions = DefinitionsOnDouble<ZBN_MFlow_Definitions>;
using TestDseDefinitions = DefinitionsOnDouble<ZBN_DSE_Definitions>;

struct DseScript {
  std::string neighbours =
      "<Neighbour name=\"N1\" collectiveId=\"c-1\"><VXBrokerConnection queueManagerName=\"QMB\"/>"
      "<VXBrokerConnection queueManagerName=\"QMA\" queueName=\"IN.Q\"/></Neighbour>";
  std::string topics =
      "<Topic name=\"$SYS/Broker/+/Status\"><Subscription clientId=\"CM:CFGQM:SYSTEM.BROKER.ADMIN.REPLY\" "
      "user=\"cm\"/></Topic><Topic name=\"a/b\"><ACLEntry principal=\"alice\" publish=\"allow\"/></Topic>";
  std::string retained = "<Topic name=\"r/t\"><RetainedPublication subscriptionPoint=\"sp\"/></Topic>";
  std::string result = "success";

  std::string reply(const std::string& command) const {
    // Commands other than the two kinds looked for here get the retained publications.
    std::string body = command.find("AllNeighbours") != std::string::npos ? neighbours
                       : command.find("AllTopics") != std::string::npos   ? topics
                                                                          : retained;
    return std::string("<Broker uuid=\"") + kBrokerUuid +
           "\"><ControlGroup><DynamicSubscriptionEngine><ReportResponse>" + body +
           "</ReportResponse></DynamicSubscriptionEngine></ControlGroup><OverallCompletionCode result=\"" + result +
           "\"><LogEntry number=\"3\"/></OverallCompletionCode></Broker>";
  }
};

inline std::string commandText(ZBN_Qmgr_Request* request) {
  ZBN_VX_Message* message = request->getRequest();
  return std::string(message->bufferPointer(), message->messageLength());
}

// The broker's reply text filed with the request as the dispatcher files it,
// and handed to the sub-collector; the caller lets the link go of it.
template <class Definitions>
void deliverReply(Definitions& definitions, ZBN_Qmgr_Request* request, const std::string& text) {
  auto* message = new ZBN_VX_Message;
  message->write(text.size(), text.data());
  message->setDataOffset(0);
  // The reply is filed and the request marked inactive before processReply is called, so the
  // sub-collector finds both in place. The message is not deleted here once it is filed.
  request->addReply(message);
  request->setActive(0);
  definitions.processReply(request);
}

}  // namespace zbn::testing
