/*
 * Connects one deployed node to the broker on one side and to its monitoring node on the other.
 * Construction makes the terminals, reads the names of the broker, group and flow, and builds the
 * monitoring node from them. Properties that arrive afterwards are kept in a list for reading back
 * and are also handed to the monitoring node, which starts counting once it has what it needs.
 * Each message is then passed on, timed and reported as far as the node's activation asks. A
 * failed construction leaves status 301 and no monitoring node, so the owner has to test OK().
 */
#include "zbn/plugin/zbnpcont.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "zbn/model/zbncreg.h"

namespace zbn {

namespace {

constexpr const char* kUnit = "zbnpcont";

// Properties in the order reported to the broker (index 0 to 4) and their
// defaults; "label" comes last and is not reported.
const char* const kNames[] = {"type", "eventMessage", "collectQueueTime", "subFlowName", "activateNode", "label"};
// Matches kNames by position; "label" has no entry because only reported names are looked up here.
const char* const kDefaults[] = {"other", "", "yes", "", "yes"};
constexpr int kReported = 5;

// Gives -1 for "label" as well as for an unknown name, so both count as not reported.
int reportedIndex(const ZBN_String& name) {
  for (int i = 0; i < kReported; ++i) {
    if (name == kNames[i]) return i;
  }
  return -1;
}

// The result owns its bytes, so its c_str() lasts through the whole trace call it is written in.
std::string narrow(ZBN_String text) {
  const char* bytes = text.getcValue();
  return bytes != nullptr ? bytes : "";
}

}  // namespace

ZBN_String ZBN_FromCci(const CciChar* text) { return ZBN_String(reinterpret_cast<const unsigned short*>(text)); }

// Each step runs only while status is 0, because the monitoring node needs the names and the names
// need a working broker handle.
ZBN_Node_Context::ZBN_Node_Context(CciNode* nodeHandle) : node(nodeHandle) {
  const char* function = "ZBN_Node_Context::ZBN_Node_Context";
  ZBN_PluginTrace(kUnit, __LINE__, function, "Entry");
  // Copied first, so that a setting for this broker, read in getResourceNames, can replace it.
  activationOverride = overrideActivateNodeForAll;
  for (int i = 0; i < 6; ++i) propertyNames[i] = kNames[i];
  int32_t rc = 0;
  inputTerminal = cniCreateInputTerminal(&rc, node, u"in");
  if (inputTerminal == nullptr) {
    std::string error = "Error " + std::to_string(rc) + ".";
    ZBN_PluginCallError(kUnit, __LINE__, function, "cniCreateInputTerminal", error.c_str());
    status = 301;
  }
  if (status == 0) {
    outputTerminal = cniCreateOutputTerminal(&rc, node, u"out");
    if (outputTerminal == nullptr) {
      std::string error = "Error " + std::to_string(rc) + ".";
      ZBN_PluginCallError(kUnit, __LINE__, function, "cniCreateOutputTerminal", error.c_str());
      status = 301;
    }
  }
  if (status == 0) getResourceNames();
  if (status == 0) {
    // The node id is still empty here: the label comes later as a property. The monitoring node
    // copies the four ids.
    monitoringNode = new (std::nothrow) ZBN_Monitoring_Node(&brokerId, &groupId, &flowId, &nodeId, activationOverride);
    if (monitoringNode == nullptr) {
      ZBN_PluginAllocationError(kUnit, __LINE__, function);
      status = 301;
    } else if (!monitoringNode->OK()) {
      // A segment lock that was merely missed does not lead here: init leaves the status at 0 and
      // the segment is attached later.
      delete monitoringNode;
      monitoringNode = nullptr;
      status = 301;
    }
  }
  if (status != 0) cleanup();
  ZBN_PluginTrace(kUnit, __LINE__, function, "Exit");
}

// Asks the broker twice: the first call, with no buffers, gives the lengths, and the second fills
// buffers of that size.
void ZBN_Node_Context::getResourceNames() {
  const char* function = "ZBN_Node_Context::getResourceNames";
  ZBN_PluginTrace(kUnit, __LINE__, function, "Entry");
  int32_t rc = 0;
  CNI_BROKER_INFO_ST info{};
  cniGetBrokerInfo(&rc, node, &info);
  // One unit more than the reported length, zeroed: every name ends in a zero.
  CciChar* buffers[4] = {};
  bool allocated = true;
  for (int k = 0; k < 4 && allocated; ++k) {
    int32_t length = std::max<int32_t>(info.names[k].nameLength, 0);
    buffers[k] = new (std::nothrow) CciChar[static_cast<size_t>(length) + 1]();
    if (buffers[k] == nullptr) {
      allocated = false;
      break;
    }
    info.names[k].buffer = buffers[k];
    // The extra unit is not mentioned to the broker: for a length of 4, five units are allocated
    // and 4 are offered, so the fifth stays zero.
    info.names[k].bufferLength = length;
  }
  if (!allocated) {
    ZBN_PluginAllocationError(kUnit, __LINE__, function);
    status = 301;
  } else {
    cniGetBrokerInfo(&rc, node, &info);
    ZBN_String brokerName = ZBN_FromCci(buffers[0]);
    ZBN_String groupName = ZBN_FromCci(buffers[1]);
    ZBN_String flowName = ZBN_FromCci(buffers[2]);
    const char* registry = std::getenv("VXSI_REGISTRY");
    // With VXSI_REGISTRY set to /data and a broker named B1 this gives /data/registry/B1; an unset
    // variable gives /registry/B1.
    std::string directory = std::string(registry != nullptr ? registry : "") + "/registry/" + narrow(brokerName);
    ZBN_String uuid = ZBN_GetRegistryValue(directory.c_str(), "BrokerUUID");
    // The uuid is looked for in the broker's own directory first, and under CurrentVersion only
    // when that gives nothing.
    if (uuid.size() == 0) uuid = ZBN_GetRegistryValue((directory + "/CurrentVersion").c_str(), "BrokerUUID");
    brokerId = ZBN_Resource_ID(&uuid, &brokerName);
    groupId.setLabel(&groupName);
    flowId.setLabel(&flowName);
    ZBN_PluginTrace(kUnit, __LINE__, function, "Broker Label = %s", narrow(brokerName).c_str());
    ZBN_PluginTrace(kUnit, __LINE__, function, "Broker Uuid = %s", narrow(uuid).c_str());
    ZBN_PluginTrace(kUnit, __LINE__, function, "Execution Group Label = %s", narrow(groupName).c_str());
    ZBN_PluginTrace(kUnit, __LINE__, function, "Message Flow Label = %s", narrow(flowName).c_str());
    // The key ends in the broker's name, such as ZBNActivateNodeForB1. An absent value or a
    // negative mode leaves the general override in force.
    std::string key = "ZBNActivateNodeFor" + narrow(brokerName);
    ZBN_String value = ZBN_FindRegistryValue(ZBN_Environment_Registry(nullptr), "", key.c_str());
    if (value.size() != 0) {
      int mode = ZBN_ConfigurationActivation(value);
      if (mode >= 0) activationOverride = static_cast<ZBN_ActivateNode>(mode);
    }
  }
  // Also reached after a failed allocation: the entries not filled are null, which delete[]
  // accepts.
  for (CciChar* buffer : buffers) delete[] buffer;
  ZBN_PluginTrace(kUnit, __LINE__, function, "Exit");
}

// Runs a second time in the destructor after a failed construction, so the pointer is cleared once
// deleted.
void ZBN_Node_Context::cleanup() {
  delete monitoringNode;
  monitoringNode = nullptr;
  properties.cleanup();
}

// The list owns the pair once inserted and deletes it in its cleanup. A pair that cannot be made
// is dropped without telling the caller.
void ZBN_Node_Context::insertAttribute(const ZBN_String& name, const ZBN_String& value) {
  auto* pair = new (std::nothrow) ZBN_Attribute(&name, &value);
  if (pair == nullptr) {
    ZBN_PluginAllocationError(kUnit, __LINE__, "ZBN_Node_Context::insertAttribute");
    return;
  }
  if (!pair->OK()) {
    delete pair;
    return;
  }
  properties.insert(pair);
}

// Every name is put in the list, known or not. The result is 0 only for the five reported names;
// "label" gives 1 although its value is used.
int32_t ZBN_Node_Context::setAttributeValue(const CciChar* nameText, const CciChar* valueText) {
  const char* function = "ZBN_Node_Context::setAttributeValue";
  ZBN_String name = ZBN_FromCci(nameText);
  ZBN_String value = ZBN_FromCci(valueText);
  ZBN_PluginTrace(kUnit, __LINE__, function, "Attribute Name = <%s>  Attribute Value = <%s>", narrow(name).c_str(),
                  narrow(value).c_str());
  insertAttribute(name, value);
  int index = reportedIndex(name);
  // The case numbers are positions in kNames, so a change of order there has to be made here and
  // in kDefaults too.
  switch (index) {
    case 0:
      setNodeType(value);
      break;
    case 1:
      setEventMessage(value);
      break;
    case 2:
      setQueueTimeCollection(value);
      break;
    case 3:
      setSubFlowName(value);
      break;
    case 4:
      setActivateNode(value);
      break;
    default:
      if (name == "label") setNodeLabel(value);
  }
  int32_t result = index >= 0 ? 0 : 1;
  ZBN_PluginTrace(kUnit, __LINE__, function, "Exit: 0x%X", result);
  return result;
}

int32_t ZBN_Node_Context::getAttributeName(int32_t index, CciChar* buffer, int32_t size) {
  const char* function = "ZBN_Node_Context::getAttributeName";
  ZBN_PluginTrace(kUnit, __LINE__, function, "Index = <%i> Buffer size = <%i>", index, size);
  if (ZBN_Monitoring_Node* monitoring = usableNode()) {
    // Starts a node that has its label but never got all the other properties, which
    // initializeWhenComplete would wait for. It comes before the index check, so a refused index
    // starts the node too.
    if (!monitoring->isInitialized() && monitoring->isNodeLabelSet()) monitoring->initializeNode();
  }
  if (buffer == nullptr || index < 0 || index >= kReported) return 1;
  // A negative size becomes 0; cast as it is, it would turn into a huge unsigned count.
  propertyNames[index].copyTo(reinterpret_cast<unsigned short*>(buffer), static_cast<unsigned>(std::max(size, 0)));
  ZBN_PluginTrace(kUnit, __LINE__, function, "Attribute Name = <%s>", kNames[index]);
  return 0;
}

int32_t ZBN_Node_Context::getAttributeValue(const CciChar* nameText, CciChar* buffer, int32_t size) {
  const char* function = "ZBN_Node_Context::getAttributeValue";
  ZBN_String name = ZBN_FromCci(nameText);
  ZBN_PluginTrace(kUnit, __LINE__, function, "Attribute Name = <%s>  Buffer size = <%i>", narrow(name).c_str(), size);
  int index = reportedIndex(name);
  if (index < 0) return 1;
  // A known name with no buffer counts as success, and nothing is written.
  if (buffer == nullptr) return 0;
  auto* units = reinterpret_cast<unsigned short*>(buffer);
  unsigned count = static_cast<unsigned>(std::max(size, 0));
  if (ZBN_Attribute* pair = properties.find(&name)) {
    ZBN_PluginTrace(kUnit, __LINE__, function, "Attribute Value = <%s>", narrow(*pair->getValue()).c_str());
    pair->getValue()->copyTo(units, count);
  } else {
    ZBN_PluginTrace(kUnit, __LINE__, function, "Attribute Value (Default) = <%s>", kDefaults[index]);
    ZBN_String(kDefaults[index]).copyTo(units, count);
  }
  return 0;
}

// This and the setters below take a copy, since the monitoring node wants a pointer to a text it
// may change. Without a usable node the value stays in the list only. Setting the last property
// still missing initialises the node within the call.
void ZBN_Node_Context::setNodeLabel(ZBN_String value) {
  if (ZBN_Monitoring_Node* monitoring = usableNode()) monitoring->setNodeLabel(&value);
}
void ZBN_Node_Context::setNodeType(ZBN_String value) {
  if (ZBN_Monitoring_Node* monitoring = usableNode()) monitoring->setNodeType(&value);
}
void ZBN_Node_Context::setEventMessage(ZBN_String value) {
  if (ZBN_Monitoring_Node* monitoring = usableNode()) monitoring->setEventMessage(&value);
}
// Not among the properties that initializeWhenComplete waits for, so it never starts the node.
void ZBN_Node_Context::setQueueTimeCollection(ZBN_String value) {
  if (ZBN_Monitoring_Node* monitoring = usableNode()) monitoring->setQueueTimeCollection(&value);
}
void ZBN_Node_Context::setSubFlowName(ZBN_String value) {
  if (ZBN_Monitoring_Node* monitoring = usableNode()) monitoring->setSubFlowName(&value);
}
void ZBN_Node_Context::setActivateNode(ZBN_String value) {
  if (ZBN_Monitoring_Node* monitoring = usableNode()) monitoring->setActivateNode(&value);
}

// Both texts need eight readable bytes and no closing zero. A time of 12304550 is read as 12:30:45
// and 50 hundredths, which the stamp holds as 500 thousandths.
_TimeStamp ZBN_Node_Context::getQueuedTime(const char* putDate, const char* putTime) {
  if (putDate == nullptr || putTime == nullptr || putDate[0] == 0 || putTime[0] == 0) return {0, 0};
  char date[9] = {};
  char time[9] = {};
  std::memcpy(date, putDate, 8);
  std::memcpy(time, putTime, 8);
  int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0, hundredths = 0;
  if (std::sscanf(date, "%4d%2d%2d", &year, &month, &day) != 3) return {0, 0};
  if (std::sscanf(time, "%2d%2d%2d%2d", &hours, &minutes, &seconds, &hundredths) != 4) return {0, 0};
  std::tm fields{};
  // The tm fields count years from 1900 and months from 0.
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hours;
  fields.tm_min = minutes;
  fields.tm_sec = seconds;
  // Taken as UTC. A moment the stamp's 32 bits cannot hold, or a negative
  // fraction, would wrap into a made-up time: no queued time instead.
  const time_t put = timegm(&fields);
  if (put < 0 || put > static_cast<time_t>(UINT32_MAX) || hundredths < 0) return {0, 0};
  _TimeStamp stamp{static_cast<uint32_t>(put), static_cast<uint32_t>(hundredths * 10)};
  return ZBN_Timer::elapsedTime(stamp);
}

int32_t ZBN_Node_Context::propagate(CciDestinationList* destinations, CciExceptionList* exceptions,
                                    CciMessage* message) {
  // A refused output terminal: the message goes no further.
  if (outputTerminal == nullptr) return 0;
  int32_t rc = 0;
  // The returned result, not rc, tells processMessage whether an exception has to be thrown again.
  const int32_t result = cniPropagate(&rc, outputTerminal, destinations, exceptions, message);
  ZBN_PluginTrace(kUnit, __LINE__, "ZBN_Node_Context::processMessage", "cniPropagate rc=%i", result);
  return result;
}

// Writes no field of this object: the timer, the descriptor and the sizes are locals of the one
// message.
void ZBN_Node_Context::processMessage(CciDestinationList* destinations, CciExceptionList* exceptions,
                                      CciMessage* message) {
  const char* function = "ZBN_Node_Context::processMessage";
  ZBN_PluginTrace(kUnit, __LINE__, function, "Entry");
  int32_t rc = 0;
  ZBN_Monitoring_Node* monitoring = monitoringNode;
  // The activation is read once per message; a node active for neither
  // statistics nor events (or without a monitoring node) only passes it on.
  const bool forStats = monitoring != nullptr && monitoring->isActiveForStats();
  const bool forEvents = monitoring != nullptr && monitoring->isActiveForEvents();
  if (!forStats && !forEvents) {
    if (propagate(destinations, exceptions, message) == CCI_EXCEPTION) cciRethrowLastException(&rc);
    ZBN_PluginTrace(kUnit, __LINE__, function, "Exit");
    return;
  }
  // Counted and posted into the broker's current segment.
  monitoring->followSegment();
  _TimeStamp queued{0, 0};
  int32_t size = 0;
  VXMD descriptor{};
  descriptor.Version = 2;
  ZBN_Timer timer;
  bool haveDescriptor = false;
  // A short bit stream fills the descriptor as far as it goes; the rest stays zero.
  auto copyDescriptor = [&] {
    const CciByte* bytes = cniBufferPointer(&rc, message);
    if (bytes == nullptr) return;
    int32_t available = cniBufferSize(&rc, message);
    size_t n = std::min<size_t>(sizeof descriptor, static_cast<size_t>(std::max(available, 0)));
    std::memcpy(&descriptor, bytes, n);
    // Only a complete descriptor counts, so a put time is not taken from a partly filled one.
    haveDescriptor = n == sizeof descriptor;
  };
  if (forStats) {
    // Started before the bit stream is fetched, so the elapsed time includes that work as well as
    // the rest of the flow.
    timer.start();
    if (message != nullptr) {
      size = cniBufferSize(&rc, message);
      // A size of 0 has the message written to its buffer and measured again.
      if (size == 0) {
        cniWriteBuffer(&rc, message);
        size = cniBufferSize(&rc, message);
      }
      copyDescriptor();
      // Other node types keep a queued time of zero.
      if (haveDescriptor && monitoring->getNodeType() == ZBN_NT_INPUT) {
        queued = getQueuedTime(descriptor.PutDate, descriptor.PutTime);
      }
    }
  }
  if (forEvents) {
    // With statistics on, the descriptor was copied above. For events alone no buffer is written
    // first, so an empty one leaves the descriptor zero but for its version.
    if (!forStats && message != nullptr) copyDescriptor();
    // A null template selects the node's own. The event goes out before the message does, ahead of
    // those from nodes further on.
    monitoring->postEvent(&descriptor, nullptr);
  }
  const int32_t result = propagate(destinations, exceptions, message);
  if (forStats) {
    timer.stop();
    // Reached after an exception too, so failed messages are counted with the time they took.
    monitoring->updateStatistics(queued, timer.elapsedTime(), size);
  }
  if (result == CCI_EXCEPTION) {
    // Comes before the rethrow because postException reads the broker's last exception data.
    if (forEvents) monitoring->postException(&descriptor);
    cciRethrowLastException(&rc);
  }
  ZBN_PluginTrace(kUnit, __LINE__, function, "Exit");
}

}  // namespace zbn
