// The reply parsers of the message-flow definitions: each applies one broker
// reply to the defined-object tree, under the data lock held exclusive.
#include <cstring>

#include "agf/ras1.h"
#include "zbn/broker/flow_definitions.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn/runtime/xml_reply.h"

namespace zbn {
namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnamfdf", "ZBN_MFlow_Definitions");
constexpr int kFieldNameLength = 257;
// Limit for a node attribute's value: an expression of 300 characters is kept as its first 256.
constexpr int kAttributeValueLength = 256;

// The element at index i of the path below base (the root when null);
// a missing one is reported under the path's name.
CZBXNode* elementAt(ZBN_XML_ReplyMessage* reply, CZBXNode* base, const char* path, int i) {
  CZBXNode* element = nullptr;
  reply->getArrayHandle(base != nullptr ? &base : nullptr, path, i, &element);
  if (element == nullptr) reply->logError(path, 0);
  return element;
}

int countAt(ZBN_XML_ReplyMessage* reply, CZBXNode* base, const char* path) {
  return reply->getArrayLength(base != nullptr ? &base : nullptr, path);
}

// Creates the set when the owner has none.
ZBN_Defined_Object_Set* setOf(ZBN_Defined_Object* owner) {
  if (owner->children == nullptr) owner->children = new ZBN_Defined_Object_Set;
  return owner->children;
}

// The reported object with this uuid taken out of the set, or a new one.
template <class T>
T* takeOrMake(ZBN_Defined_Object_Set* set, const char* uuid) {
  // The cast is unchecked, so the caller must pass a set whose members really are of type T.
  auto* object = static_cast<T*>(set->findUUID(uuid));
  if (object != nullptr) {
    // The object leaves the set without being destroyed and then belongs to the caller, who must
    // insert it again; otherwise it is lost from the tree and leaks.
    set->removeMember(object);
  } else {
    object = new T;
  }
  // Spares the object from the cleanNotDefined call that ends the caller's pass.
  object->defined = 1;
  if (object->uuid == nullptr) object->uuid = ZBN_ReproField(uuid, 0);
  return object;
}

}  // namespace

// Finds the group a reply is about by its uuid. Null stands for a reply without a uuid, a broker
// with no groups yet, or a group not in the tree; the callers treat all three as a mismatch.
ZBN_Defined_Egroup* ZBN_MFlow_Definitions::replyGroup(ZBN_XML_ReplyMessage* reply) {
  const char* uuid = reply->getXMLField("ExecutionGroup.@uuid");
  if (uuid == nullptr || definedBroker_->children == nullptr) return nullptr;
  return static_cast<ZBN_Defined_Egroup*>(definedBroker_->children->findUUID(uuid));
}

// Common exit for a reply that does not fit the tree. Nothing is repaired here: setting
// loadNeeded_ asks for a full load, which reads the definitions again. The dump is made only when
// error tracing is on.
void ZBN_MFlow_Definitions::handleParseMismatch(ZBN_XML_ReplyMessage* reply) {
  log("zbnamfdf.036", 112);
  if (RAS1_Sync(&kTrace) & RAS1_ERROR) reply->dumpParseData("unexpected data in event XML");
  loadNeeded_ = 1;
}

void ZBN_MFlow_Definitions::parseBrokerCtlData(ZBN_XML_ReplyMessage* reply) {
  // The new settings are applied before the post, so that a waiter it wakes finds them in the
  // tree.
  definedBroker_->setXMLData(reply);
  refreshBrokerCtlDone_.post();
  // The refresh flags are also used by the threads that ask for a refresh, hence defLock_ on top
  // of the data lock. Clearing them ends this refresh and lets a later sample send another.
  defLock_.get();
  brokerCtlRefreshInProgress_ = 0;
  brokerCtlWaitRequested_ = 0;
  defLock_.release();
}

void ZBN_MFlow_Definitions::parseExecGroupData(ZBN_XML_ReplyMessage* reply) {
  ZBN_Defined_Object_Set* groups = setOf(definedBroker_);
  // Mark and sweep: all groups are unmarked, the reported ones are marked again by takeOrMake, and
  // the rest go at the end. With g-1 and g-2 in the tree and only g-2 in the reply, g-1 is
  // removed; a reply without responses removes both.
  groups->markNotDefined();
  const int responses = countAt(reply, nullptr, "ReportResponse");
  for (int i = 0; i < responses; ++i) {
    CZBXNode* response = elementAt(reply, nullptr, "ReportResponse", i);
    CZBXNode* element = response != nullptr ? elementAt(reply, response, "ExecutionGroup", 0) : nullptr;
    if (element == nullptr) continue;
    auto* group = takeOrMake<ZBN_Defined_Egroup>(groups, reply->getArrayField("@uuid", &element));
    group->setXMLData1(reply, element, 1);
    // The group must be back in the set before the replies to the two commands below are parsed,
    // because replyGroup looks it up there.
    groups->insert(group);
    issueMsgFlowCommand(group->uuid);
    issueMFlowStatusCommand(group->uuid);
  }
  groups->cleanNotDefined();
}

void ZBN_MFlow_Definitions::parseMsgFlowData(ZBN_XML_ReplyMessage* reply) {
  ZBN_Defined_Egroup* group = replyGroup(reply);
  if (group == nullptr) return handleParseMismatch(reply);
  group->setXMLData2(reply);
  ZBN_Defined_Object_Set* flows = setOf(group);
  flows->markNotDefined();
  // Set only once the group is known, so a mismatched reply does not count as parsed, while one
  // listing no flows does.
  flowReplyParsed_ = 1;
  const int responses = countAt(reply, nullptr, "ExecutionGroup.ReportResponse");
  for (int i = 0; i < responses; ++i) {
    CZBXNode* response = elementAt(reply, nullptr, "ExecutionGroup.ReportResponse", i);
    const int count = response != nullptr ? countAt(reply, response, "MessageFlow") : 0;
    for (int j = 0; j < count; ++j) {
      CZBXNode* element = elementAt(reply, response, "MessageFlow", j);
      if (element == nullptr) continue;
      auto* flow = takeOrMake<ZBN_Defined_Mflow>(flows, reply->getArrayField("@uuid", &element));
      flow->setXMLData(reply, element, 1);
      // Must follow setXMLData, since the type is worked out from the label: InterbrokerForQMgrQM1
      // gives 1, Orders gives 2.
      flow->msgFlowType = ZBN_Broker_Collector::getMsgFlowType(flow->label, flow->uuid);
      flows->insert(flow);
      // One command per flow. Its reply is matched by both uuids, so the flow has to be in the set
      // already.
      if (collectNodeData_ != 0) issueNodeDataCommand(group->uuid, flow->uuid);
    }
  }
  // Runs after the last response, because the flows of one group may be spread over several.
  flows->cleanNotDefined();
}

void ZBN_MFlow_Definitions::parseMFlowStatusData(ZBN_XML_ReplyMessage* reply) {
  ZBN_Defined_Egroup* group = replyGroup(reply);
  if (group == nullptr) return handleParseMismatch(reply);
  ZBN_Defined_Object_Set* flows = setOf(group);
  statusReplyParsed_ = 1;
  static const char kPath[] = "ExecutionGroup.StatusResponse.MessageFlow";
  const int count = countAt(reply, nullptr, kPath);
  for (int i = 0; i < count; ++i) {
    CZBXNode* element = elementAt(reply, nullptr, kPath, i);
    if (element == nullptr) continue;
    const char* uuid = reply->getArrayField("@uuid", &element);
    auto* flow = static_cast<ZBN_Defined_Mflow*>(flows->findUUID(uuid));
    if (flow == nullptr) {
      // The status may arrive before the flow list. The flow is then created with just its uuid
      // and status, and parseMsgFlowData later takes it by uuid and fills in the rest, or sweeps
      // it out if the list does not name it.
      flow = new ZBN_Defined_Mflow;
      flow->uuid = ZBN_ReproField(uuid, 0);
      flows->insert(flow);
    }
    ZBN_CopyField(flow->status, reply->getArrayField("@status", &element), sizeof flow->status);
  }
}

void ZBN_MFlow_Definitions::parseMFlowNodeData(ZBN_XML_ReplyMessage* reply) {
  ZBN_Defined_Egroup* group = replyGroup(reply);
  if (group == nullptr) return handleParseMismatch(reply);
  // Only the first flow is read, as the command asks for a single one.
  CZBXNode* element = elementAt(reply, nullptr, "ExecutionGroup.ReportResponse.MessageFlow", 0);
  if (element == nullptr) return;
  auto* flow = static_cast<ZBN_Defined_Mflow*>(group->findChildUUID(reply->getArrayField("@uuid", &element)));
  if (flow == nullptr) return handleParseMismatch(reply);
  ZBN_Defined_Object_Set* nodes = setOf(flow);
  // Nodes are rebuilt rather than matched by uuid, so a repeated reply adds no duplicates. This
  // comes after the mismatch checks, which therefore leave the earlier nodes in place.
  nodes->clearAndDestroy();
  char name[kFieldNameLength];
  for (int index = 0; reply->getInfoFieldName(&element, index, name, sizeof name) != 0; ++index) {
    // Field names starting with '@' are the flow's own attributes. Of the elements,
    // ComOrvComputeNode is read and ComOrvAggregateControl is skipped.
    if (name[0] == '@' || ZBN_EndsWith(name, "Node") == 0) continue;
    const int count = countAt(reply, element, name);
    for (int i = 0; i < count; ++i) {
      CZBXNode* nodeElement = elementAt(reply, element, name, i);
      if (nodeElement != nullptr) readNode(reply, nodeElement, name, nodes);
    }
  }
}

void ZBN_MFlow_Definitions::readNode(ZBN_XML_ReplyMessage* reply, CZBXNode* element, const char* nodeType,
                                     ZBN_Defined_Object_Set* nodes) {
  auto* node = new ZBN_Defined_Node;
  node->nodeName = ZBN_ReproField(nodeType, 0);
  node->children = new ZBN_Defined_Object_Set;
  char name[kFieldNameLength];
  for (int index = 0; reply->getInfoFieldName(&element, index, name, sizeof name) != 0; ++index) {
    if (name[0] != '@') continue;
    const char* value = reply->getArrayField(name, &element);
    if (std::strcmp(name, "@uuid") == 0) {
      // Frees an earlier copy in case the attribute is listed twice; deleting null does nothing.
      delete[] node->uuid;
      node->uuid = ZBN_ReproField(value, 0);
    } else if (std::strcmp(name, "@label") == 0) {
      delete[] node->label;
      node->label = ZBN_ReproField(value, 0);
    } else {
      // Any other attribute becomes a child object with its name as label and its value as uuid:
      // queueName="IN.Q" is stored as label queueName, without the '@', and uuid IN.Q.
      auto* attribute = new ZBN_Defined_Attribute;
      attribute->label = ZBN_ReproField(name + 1, 0);
      attribute->uuid = ZBN_ReproField(value, kAttributeValueLength);
      node->children->insert(attribute);
    }
  }
  nodes->insert(node);
}

// A refresh only updates groups already in the tree; it neither adds nor removes any. An unknown
// uuid is noted and the remaining groups are still updated.
void ZBN_MFlow_Definitions::parseRefreshExecGroupData(ZBN_XML_ReplyMessage* reply) {
  ZBN_Defined_Object_Set* groups = definedBroker_->children;
  if (groups == nullptr) return handleParseMismatch(reply);
  bool mismatch = false;
  const int responses = countAt(reply, nullptr, "ReportResponse");
  for (int i = 0; i < responses; ++i) {
    CZBXNode* response = elementAt(reply, nullptr, "ReportResponse", i);
    CZBXNode* element = response != nullptr ? elementAt(reply, response, "ExecutionGroup", 0) : nullptr;
    if (element == nullptr) continue;
    auto* group = static_cast<ZBN_Defined_Egroup*>(groups->findUUID(reply->getArrayField("@uuid", &element)));
    if (group == nullptr) {
      mismatch = true;
      continue;
    }
    group->setXMLData1(reply, element, 0);
  }
  // Reported once after the loop, however many groups were unknown, since one full load covers
  // them all.
  if (mismatch) handleParseMismatch(reply);
}

void ZBN_MFlow_Definitions::parseRefreshData(ZBN_XML_ReplyMessage* reply) {
  ZBN_Defined_Egroup* group = replyGroup(reply);
  if (group == nullptr) return handleParseMismatch(reply);
  // The group's own settings are applied first and so are kept even when it has no flow set and
  // the reply ends as a mismatch.
  group->setXMLData2(reply);
  if (group->children == nullptr) return handleParseMismatch(reply);
  bool mismatch = false;
  const int responses = countAt(reply, nullptr, "ExecutionGroup.ReportResponse");
  for (int i = 0; i < responses; ++i) {
    CZBXNode* response = elementAt(reply, nullptr, "ExecutionGroup.ReportResponse", i);
    const int count = response != nullptr ? countAt(reply, response, "MessageFlow") : 0;
    for (int j = 0; j < count; ++j) {
      CZBXNode* element = elementAt(reply, response, "MessageFlow", j);
      if (element == nullptr) continue;
      auto* flow = static_cast<ZBN_Defined_Mflow*>(group->children->findUUID(reply->getArrayField("@uuid", &element)));
      if (flow == nullptr) {
        mismatch = true;
        continue;
      }
      // Updates the flow in place, without the removal and insertion of a full load.
      flow->setXMLData(reply, element, 0);
    }
  }
  if (mismatch) handleParseMismatch(reply);
}

}  // namespace zbn
