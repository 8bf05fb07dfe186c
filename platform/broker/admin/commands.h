// The broker's answers to the XML commands of its administration queue: reports
// from the deployment and the publish/subscribe state, and the control commands
// that start and stop flows and delete retained publications.
#pragma once

#include <string>
#include <vector>

#include "broker/admin/pubsub.h"
#include "broker/admin/xml.h"
#include "broker/deployment.h"

namespace broker::admin {

// What a command reads.
struct BrokerView {
  std::string name, uuid;
  std::string traceLevel = "none";
  const Deployment* deployment = nullptr;
  const PubSubState* pubsub = nullptr;
  const PubSubConfig* config = nullptr;
};

// A state change a control command asks for; the caller carries it out.
struct FlowChange {
  std::string group, groupUuid;
  std::vector<std::string> flows;  // labels; empty for all flows of the group
  std::vector<std::string> flowUuids;
  bool start = false;
};
struct RetainedDelete {
  std::string topic, subscriptionPoint;
  bool all = false;  // every retained publication of the topic
};

struct CommandAnswer {
  std::string reply;  // the reply document without its completion code
  std::string result = "success";
  int reason = 0;
  std::vector<FlowChange> flowChanges;
  std::vector<RetainedDelete> retainedDeletes;
};

// Reason numbers of refused commands.
inline constexpr int kReasonUnknownCommand = 2001;
inline constexpr int kReasonOtherBroker = 2002;
inline constexpr int kReasonUnknownGroup = 2003;
inline constexpr int kReasonUnknownFlow = 2004;

// Answers the command document whose root is "Broker".
CommandAnswer answerCommand(const XmlElement& root, const BrokerView& view);

// The whole reply text: the answer's document with its OverallCompletionCode
// (result omitted when result is null).
std::string replyText(const CommandAnswer& answer, const BrokerView& view, const std::string* result);

}  // namespace broker::admin
