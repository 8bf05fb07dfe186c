// Plays the plug-in node through ZBN_Broker's public operations, for tests
// without the broker host: a node is placed as a monitoring node instance
// places itself (rebuild keeping everything, find or insert group, flow and
// node, reset that writes the tree back, all under the statistics-area
// lock), then counts messages and posts events.
#pragma once

#include <memory>
#include <string>

#include "zbn/model/zbncbrkr.h"

namespace zbn::testing {

struct NodePlace {
  std::string group;
  std::string flow;
  std::string node;
  int nodeType = ZBN_NT_OTHER;
  std::string subFlow;
};

class PluginWriter {
 public:
  // The broker of the given uuid and label, as a node instance builds it.
  PluginWriter(const std::string& uuid, const std::string& label);
  bool OK() const { return broker_ != nullptr && broker_->OK(); }
  ZBN_Broker& broker() { return *broker_; }

  // Finds or inserts the node and writes the tree; null when it failed.
  ZBN_Node* placeNode(const NodePlace& place, int processId = 4711);
  // Counts one message into the node's statistics record.
  ZBN_ReturnCode count(ZBN_Node* node, int size, int elapsedMs = 1, int queuedMs = 0);
  // Registers the node's event template (the stored one when equal) and
  // keeps a copy as the node does; null when it failed.
  ZBN_EVTR* registerTemplate(const NodePlace& place, const std::string& eventMessage);
  // Posts one event of the template (message id bytes from the number).
  ZBN_ReturnCode postEvent(ZBN_EVTR* eventTemplate, int number);
  void removeNode(ZBN_Node* node) { broker_->deleteNode(node); }

 private:
  std::unique_ptr<ZBN_Broker> broker_;
  std::unique_ptr<ZBN_EVTR> template_;
};

// A resource id from 8-bit texts.
ZBN_Resource_ID resourceId(const std::string& uuid, const std::string& label);

}  // namespace zbn::testing
