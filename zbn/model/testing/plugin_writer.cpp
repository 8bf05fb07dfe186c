/*
 * Drives a ZBN_Broker through the steps of a writer: place a node in the tree, count messages into
 * its statistics record, register an event template and post events that refer to it. A node from
 * placeNode is what count works on, and a template from registerTemplate gives postEvent its
 * parent id. The broker and the current template belong to the PluginWriter, so the pointers
 * handed out must not outlive it.
 */
#include "zbn/model/testing/plugin_writer.h"

#include <unistd.h>

#include <cstring>

#include "vx/vxc.h"

namespace zbn::testing {

ZBN_Resource_ID resourceId(const std::string& uuid, const std::string& label) {
  ZBN_String u(uuid.c_str());
  ZBN_String l(label.c_str());
  return ZBN_Resource_ID(&u, &l);
}

PluginWriter::PluginWriter(const std::string& uuid, const std::string& label) {
  ZBN_Resource_ID id = resourceId(uuid, label);
  broker_ = std::make_unique<ZBN_Broker>(&id);
}

// Holds the area lock from the rebuild to the write-back, so that no other holder of the lock
// changes the tree in between. Each level is looked up first and inserted when missing; a failure
// leaves the later pointers null and still reaches the unlock.
ZBN_Node* PluginWriter::placeNode(const NodePlace& place, int processId) {
  if (!OK()) return nullptr;
  ZBN_Stats_Area* area = broker_->getStatsArea();
  if (!area->lock()) return nullptr;
  ZBN_Node* node = nullptr;
  if (broker_->readStatsArea(1).getCode() == 0) {
    // The uuid is derived from the name, so the same name finds the same entry again: group EG1
    // has the uuid EG1-uuid and the label EG1.
    ZBN_Resource_ID groupId = resourceId(place.group + "-uuid", place.group);
    ZBN_Execution_Group* group = broker_->findExecutionGroup(&groupId);
    if (group == nullptr) group = broker_->insertExecutionGroup(&groupId);
    ZBN_Message_Flow* flow = nullptr;
    if (group != nullptr) {
      group->setProcessId(processId);
      ZBN_Resource_ID flowId = resourceId(place.flow + "-uuid", place.flow);
      flow = static_cast<ZBN_Message_Flow*>(group->findMessageFlow(&flowId));
      if (flow == nullptr) flow = group->insertMessageFlow(&flowId);
    }
    if (flow != nullptr) {
      ZBN_Resource_ID nodeId = resourceId(place.node + "-uuid", place.node);
      node = static_cast<ZBN_Node*>(flow->findNode(&nodeId));
      if (node == nullptr) node = flow->insertNode(&nodeId);
    }
    if (node != nullptr) {
      node->undelete();
      node->setNodeType(static_cast<ZBN_NodeType>(place.nodeType));
      ZBN_String subFlow(place.subFlow.c_str());
      node->setSubFlowName(&subFlow);
      broker_->resetStatistics(0);
    }
  }
  area->unlock();
  return node;
}

ZBN_ReturnCode PluginWriter::count(ZBN_Node* node, int size, int elapsedMs, int queuedMs) {
  // Seconds and the remaining milliseconds: 1500 becomes {1, 500}. The times must not be negative,
  // as the casts would turn them into huge values.
  _TimeStamp elapsed{static_cast<uint32_t>(elapsedMs / 1000), static_cast<uint32_t>(elapsedMs % 1000)};
  _TimeStamp queued{static_cast<uint32_t>(queuedMs / 1000), static_cast<uint32_t>(queuedMs % 1000)};
  // The broker takes queued before elapsed, the reverse of this method's own parameters. A null
  // node is passed on as a null record.
  return broker_->updateStatistics(node != nullptr ? node->getStatsRecord() : nullptr, queued, elapsed, size);
}

ZBN_EVTR* PluginWriter::registerTemplate(const NodePlace& place, const std::string& eventMessage) {
  ZBN_String group(place.group.c_str());
  ZBN_String flow(place.flow.c_str());
  ZBN_String node(place.node.c_str());
  ZBN_String message(eventMessage.c_str());
  // Replaces the template of an earlier call, whose returned pointer is invalid from here on.
  template_ = std::make_unique<ZBN_EVTR>(&group, &flow, &node, static_cast<ZBN_NodeType>(place.nodeType), &message);
  ZBN_EVTR* stored = broker_->setEventTemplate(template_.get());
  if (stored == nullptr) return nullptr;
  // When the broker answers with another object, its values are taken over, so the caller gets the
  // local template in both cases and not a pointer of the broker's.
  if (stored != template_.get()) *template_ = *stored;
  return template_.get();
}

ZBN_ReturnCode PluginWriter::postEvent(ZBN_EVTR* eventTemplate, int number) {
  VXMD descriptor{};
  std::memcpy(descriptor.MsgId, &number, sizeof number);
  descriptor.PutApplType = 6;
  // Copies as many bytes as the field has, so the blank-padded literal must be at least that long.
  std::memcpy(descriptor.PutApplName, "writer                      ", sizeof descriptor.PutApplName);
  ZBN_EVDR data(&descriptor, static_cast<int>(getpid()));
  if (eventTemplate != nullptr) data.setParent(eventTemplate->getRecordId());
  return broker_->postEvent(&data);
}

}  // namespace zbn::testing
