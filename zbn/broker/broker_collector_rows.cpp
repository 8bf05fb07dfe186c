// The broker collector's rows of the broker and of its definitions: one
// broker row, and walks over the execution groups, message flows, flow nodes
// and one node's attributes of the defined-object tree.
#include <cctype>
#include <cstring>

#include "zbn/discovery/discovered_broker_copy.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/link/dispatcher.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/column_utilities.h"

namespace zbn {
namespace {

using Iterator = ZBN_Defined_Object_Set_Iterator;

// The 36 characters are 32 hexadecimal digits and 4 dashes.
constexpr int kUuidWidth = 36;
constexpr char kNotAvailable[] = "n/a";

// Only a null label becomes "n/a"; an empty one passes unchanged, unlike in textOrNA.
const char* labelOrNA(const ZBN_Defined_Object* object) {
  return object->label != nullptr ? object->label : kNotAvailable;
}
const char* textOrNA(const char* text) { return text != nullptr && *text != '\0' ? text : kNotAvailable; }

// A value and its UTF-8 twin get the same bytes.
template <size_t A, size_t B>
void setPair(char (&local)[A], char (&utf8)[B], const char* value) {
  // Each call gets the width of its own array, so the two columns may differ in length and cut the
  // same value at different points.
  ZBN_SetCharColumnFromUTF8(local, value, static_cast<int>(A));
  ZBN_SetUTF8CharColumn(utf8, value, static_cast<int>(B));
}

template <size_t N>
void setColumn(char (&column)[N], const char* value) {
  ZBN_SetCharColumn(column, value, static_cast<int>(N));
}

// Works for each row type that has broker and ubroker columns. The copies take the full column
// width, so the collector's padded names must be at least that long.
template <class Row>
void setBrokerNames(ZBN_Broker_Collector* collector, Row* row) {
  std::memcpy(row->broker, collector->getBrokerNameNativePadded(), sizeof row->broker);
  std::memcpy(row->ubroker, collector->getBrokerNamePadded(), sizeof row->ubroker);
}

// A name selects every object when null or empty, else the exact label.
bool selected(const char* name, const ZBN_Defined_Object* object) {
  if (name == nullptr || *name == '\0') return true;
  // An object without a label can be reached only when no name is asked for. The comparison is
  // case sensitive and covers the whole label.
  return object->label != nullptr && std::strcmp(object->label, name) == 0;
}

// The zero defaults are the result for a group without flows and the starting point of the
// broker-wide sum.
struct FlowCounts {
  int32_t total = 0;
  int32_t started = 0;
};

// Flows whose status is exactly "Started", unless the group counts as stopped.
FlowCounts countFlows(const ZBN_Defined_Egroup* group) {
  FlowCounts counts;
  if (group->children == nullptr) return counts;
  counts.total = static_cast<int32_t>(group->children->entries());
  // The total is already set, so a stopped group with 3 flows reports 3 in total and 0 started,
  // which callers turn into 3 inactive.
  if (group->stoppedOverride != 0) return counts;
  for (size_t i = 0; i < group->children->entries(); ++i) {
    auto* flow = static_cast<const ZBN_Defined_Mflow*>(group->children->member(i));
    if (std::strcmp(flow->status, "Started") == 0) ++counts.started;
  }
  return counts;
}

// The caller owns the new iterator and frees it through closeIterator. Null comes back for a null
// set, and a null cursor word also means "not open", so the walks must handle that case
// themselves.
Iterator* openIterator(ZBN_Defined_Object_Set* set) { return set != nullptr ? new Iterator(*set) : nullptr; }

// The cursor words are untyped, so the cast is needed for delete to destroy an Iterator. Pass only
// words that hold one: in getMsgFlowInfo the inner word is a borrowed group and must not come
// here. Nulling the caller's word marks the level as closed.
void closeIterator(void*& word) {
  delete static_cast<Iterator*>(word);
  word = nullptr;
}

// One row of the top-two attribute table: node type, then the code and name
// of each column's attribute (code 0: none); `queueManagerDefault` fills the
// second column with the dispatcher's queue manager first.
struct NodeTypeAttributes {
  const char* nodeType;
  int32_t code1;
  const char* attribute1;
  // A zero here goes with a null attribute2, so the code has to be tested before the name is used.
  int32_t code2;
  const char* attribute2;
  // The default stands only if the node has no non-empty second attribute of its own.
  bool queueManagerDefault;
};

// The row carries an attribute's code and value but not its name, so a code must mean the same
// attribute in every entry: 7 is dataSource wherever it occurs, 11 is targetFormat. Node types are
// matched exactly, and one that is not listed gets no attributes.
constexpr NodeTypeAttributes kNodeTypes[] = {
    {"ComOrvVXInputNode", 1, "queueName", 2, "queueManagerName", true},
    {"ComOrvVXOutputNode", 1, "queueName", 2, "queueManagerName", false},
    {"ComOrvCheckNode", 5, "type", 19, "set", false},
    {"ComPellamMonitorNode", 5, "type", 6, "eventMessage", false},
    {"ComOrvComputeNode", 8, "computeExpression", 7, "dataSource", false},
    {"ComOrvDatabaseNode", 9, "statement", 7, "dataSource", false},
    {"ComOrvFilterNode", 10, "filterExpression", 7, "dataSource", false},
    {"ComOrvVarnFormatterNode", 11, "targetFormat", 0, nullptr, false},
    {"ComOrvPSServiceNode", 13, "implicitStreamNaming", 12, "subscriptionPoint", false},
    {"ComOrvResetContentDescriptorNode", 3, "messageType", 4, "messageSet", false},
    {"ComOrvThrowNode", 14, "messageNumber", 15, "messageText", false},
    {"ComOrvTraceNode", 16, "destination", 17, "filePath", false},
    {"ComOrvLabelNode", 20, "labelName", 0, nullptr, false},
    {"ComOrvVXeInputNode", 21, "genQueueName", 22, "genQMName", false},
    {"ComOrvVXeOutputNode", 1, "queueName", 2, "queueManagerName", false},
    {"ComOrvRouteToLabelNode", 23, "mode", 0, nullptr, false},
    {"ComOrvSCADAInputNode", 24, "VXIpdpEnable", 25, "VXIpdpPort", false},
    {"ComOrvDebugNode", 26, "DebugNodeID", 27, "OriginalFlowUuid", false},
    {"VARNMapNode", 11, "targetFormat", 28, "mapName", false},
    {"VARNRulesEvaluationNode", 29, "traceFile", 30, "trace", false},
    {"VARNTransformNode", 11, "targetFormat", 28, "mapName", false},
    {"ComOrvAggregateControl", 32, "aggregateName", 39, "timeoutInterval", false},
    {"ComOrvAggregateReply", 32, "aggregateName", 40, "unsolicitedTimeout", false},
    {"ComOrvAggregateRequest", 33, "folderName", 0, nullptr, false},
    {"ComOrvWSInput", 34, "URLSpecifier", 41, "timeoutForClient", false},
    {"ComOrvWSRequest", 34, "URLSpecifier", 42, "timeoutForServer", false},
    {"ComOrvWSReply", 35, "ignoreTransportFailures", 43, "generateDefaultHttpHeaders", false},
    {"ComOrvJMSIPInput", 36, "port", 44, "authentication", false},
    {"ComOrvJMSIPOptimizedFlow", 36, "port", 44, "authentication", false},
    {"ComOrvMapping", 37, "mappingExpression", 7, "dataSource", false},
    {"ComOrvXslVxsi", 38, "stylesheetName", 45, "stylesheetPath", false},
    {"ComOrvVXGetNode", 1, "queueName", 2, "queueManagerName", true},
    {"ComOrvVXOptimizedFlowNode", 1, "queueName", 2, "queueManagerName", true},
    {"ComOrvJavaComputeNode", 46, "javaClass", 0, nullptr, false},
    {"ComOrvValidateNode", 5, "type", 19, "set", false},
    {"ComOrvTimeoutControlNode", 47, "uniqueIdentifier", 48, "requestPersistence", false},
    {"ComOrvTimeoutNotificationNode", 47, "uniqueIdentifier", 49, "operationMode", false},
    {"ComOrvJMSClientInputNode", 50, "initialContextFactory", 51, "locationJndiBindings", false},
    {"ComOrvJMSClientOutputNode", 50, "initialContextFactory", 51, "locationJndiBindings", false},
};
// Adding or removing an entry needs this count changed too, which catches one dropped by accident.
static_assert(sizeof kNodeTypes / sizeof kNodeTypes[0] == 39);

// The monitor node's second attribute falls back to these, in order.
constexpr struct {
  int32_t code;
  const char* attribute;
} kEventMessageFallbacks[] = {{31, "subFlowName"}, {18, "collectQueueTime"}};
// Must equal the second code of the monitor node's entry in kNodeTypes. No other entry has it as
// its second code, so testing the code is enough to single out that node type.
constexpr int32_t kEventMessageCode = 6;

// The attribute's value when the node has it and it is not empty.
const char* attributeValue(ZBN_Defined_Node* node, const char* name) {
  // An attribute keeps its name in label and its value in uuid. The children are dereferenced
  // unchecked, so the caller must have ruled out a null set. The returned pointer leads into the
  // tree and is not the caller's to free.
  ZBN_Defined_Object* attribute = node->children->findLabel(name);
  return attribute != nullptr && attribute->uuid != nullptr && *attribute->uuid != '\0' ? attribute->uuid : nullptr;
}

}  // namespace

void ZBN_Broker_Collector::copyDiscoveredBroker(DiscoveredBrokerCopy& copy) {
  ZBN_SelfDiscovery* discovery = pZBNAgent != nullptr ? pZBNAgent->getSelfDiscovery() : nullptr;
  // Without an agent or its discovery data the copy stays as the caller made it.
  if (discovery == nullptr) return;
  // The lock covers the list walk and the copying of the record. Anything added before the release
  // must leave by break and not by return, or the lock stays held.
  discovery->getDataLock();
  // These three describe the system and not one broker, so they are filled even when no discovered
  // broker matches and found is not set.
  copy.systemName = discovery->getSystemName();
  copy.platform = discovery->getPlatform();
  copy.platformVersion = discovery->getPlatformVersion();
  for (BrokerDiscoveredData* broker = discovery->getDiscoveredBrokers(); broker != nullptr; broker = broker->next) {
    // The name and the component type must both match; the null test comes first because strcmp
    // needs a text.
    if (broker->brokerNameUTF8 != nullptr && std::strcmp(broker->brokerNameUTF8, brokerName_) == 0 &&
        broker->componentType == getComponentType()) {
      copy.record = *broker;
      // The link and the two name pointers were copied along with the record. Clearing them keeps
      // the copy from referring to the shared list once the lock is released.
      copy.record.next = nullptr;
      copy.record.brokerNameUTF8 = nullptr;
      copy.record.brokerNameNative = nullptr;
      copy.found = true;
      break;
    }
  }
  discovery->releaseDataLock();
}

// Without a dispatcher the name is empty and not null, so callers can pass it straight on.
const char* ZBN_Broker_Collector::dispatcherQmgrName() {
  return qmgrDispatcher_ != nullptr ? qmgrDispatcher_->getQmgrName() : "";
}

int ZBN_Broker_Collector::dispatcherConnected() {
  return qmgrDispatcher_ != nullptr ? qmgrDispatcher_->isConnected() : 0;
}

// Fills a single row, without a cursor, from three sources: the dispatcher for the queue manager,
// a copy of the discovered record for run-time facts, and the definition tree for levels and
// counts.
void ZBN_Broker_Collector::getBrokerInfo(zbn_zbntbrkr_data_t* row) {
  setBrokerNames(this, row);
  setColumn(row->brkr_qmgr, dispatcherQmgrName());
  // 1 is connected and 2 is not; having no dispatcher also gives 2.
  row->brkr_qmsta = dispatcherConnected() != 0 ? 1 : 2;

  // Copied once at the start, so the rest of the row is built without holding the discovery lock.
  DiscoveredBrokerCopy discovered;
  copyDiscoveredBroker(discovered);
  setColumn(row->brkr_host, discovered.systemName.c_str());
  setColumn(row->brkr_plat, discovered.platform.c_str());
  setColumn(row->brkr_pver, discovered.platformVersion.c_str());

  const ZBN_Defined_Broker* root = definedBroker_.get();
  // Counted from the tree whether or not the broker was discovered, unlike the flow counts at the
  // end of the row.
  row->brkr_egcnt = root->children != nullptr ? static_cast<int32_t>(root->children->entries()) : 0;
  setColumn(row->brkr_tlevl, root->traceLevel);
  setColumn(row->brkr_cfgqm, root->configMgrQmgrName);

  const BrokerDiscoveredData& record = discovered.record;
  const bool found = discovered.found;
  // Three states: 1 running, 2 discovered but not running, 0 not discovered.
  row->brkr_bstat = found ? (record.running != 0 ? 1 : 2) : 0;
  // Without a discovered record these two columns say "n/a", the other text columns below get a
  // null value, and the numbers get 0.
  setColumn(row->brkr_trust, found ? record.trustedQM : kNotAvailable);
  setColumn(row->brkr_migr, found ? record.migrationNeeded : kNotAvailable);
  row->brkr_pid = found ? record.adminAgentPID : 0;
  setColumn(row->brkr_unsqm, found ? record.userNameServerQmgr : nullptr);
  ZBN_SetCharColumnFromUTF8(row->brkr_dsrc, found ? record.dataSourceNameNative : nullptr,
                            static_cast<int>(sizeof row->brkr_dsrc));
  ZBN_SetUTF8CharColumn(row->ubrkr_dsrc, found ? record.dataSourceNameUTF8 : nullptr,
                        static_cast<int>(sizeof row->ubrkr_dsrc));
  setColumn(row->brkr_uuid, found ? record.uuidNative : nullptr);
  setColumn(row->brkr_jobn, found ? record.jobName : nullptr);
  if (found) {
    // Copied by column width and not as terminated text, so startTime must hold at least that many
    // bytes. The substitute is the character '0', not a zero byte.
    std::memcpy(row->brkr_jbsdt, record.startTime, sizeof row->brkr_jbsdt);
  } else {
    std::memset(row->brkr_jbsdt, '0', sizeof row->brkr_jbsdt);
  }
  setColumn(row->brkr_asid, found ? record.asid : nullptr);
  row->brkr_type = found ? record.componentType : 0;
  row->brkr_stint = found ? record.statisticsMajorInterval : 0;
  row->brkr_cfgt = found ? record.configurationTimeout : 0;
  row->brkr_cfgdt = found ? record.configurationDelayTimeout : 0;
  setColumn(row->brkr_psacc, found ? record.pubSubAccessControl : nullptr);
  ZBN_SetUTF8CharColumn(row->ubrkr_lpth, found ? record.lilPathUTF8 : nullptr, static_cast<int>(sizeof row->ubrkr_lpth));
  row->brkr_hport = found ? record.httpListenerPort : 0;
  setColumn(row->brkr_trclv, found ? record.httpListenerTraceLevel : nullptr);
  row->brkr_trcsz = found ? record.httpListenerTraceSize : 0;
  row->brkr_fadl = found ? record.fadLevel : 0;
  ZBN_SetUTF8CharColumn(row->ubrkr_conv, found ? record.convertersUTF8 : nullptr,
                        static_cast<int>(sizeof row->ubrkr_conv));
  setColumn(row->brkr_ver, found ? record.release : nullptr);

  FlowCounts all;
  // Flows are summed only for a discovered broker. With a group of 3 flows, 2 of them started, and
  // a stopped group of 2, the row shows 5 in total, 2 active and 3 inactive; undiscovered, all
  // three are 0 although the tree has flows.
  if (found && root->children != nullptr) {
    for (size_t i = 0; i < root->children->entries(); ++i) {
      FlowCounts group = countFlows(static_cast<const ZBN_Defined_Egroup*>(root->children->member(i)));
      all.total += group.total;
      all.started += group.started;
    }
  }
  row->brkr_mfcnt = all.total;
  row->brkr_mfact = all.started;
  row->brkr_mfina = all.total - all.started;
}

// A walk of one level: the outer word holds the iterator over the execution groups, and each call
// returns 1 with the next group or 0 at the end. The broker names are written on the first call
// only, so the same row must be passed throughout.
int ZBN_Broker_Collector::getExecGroupInfo(zbn_zbntdfeg_data_t* row, brokerDataHandle* cursor) {
  if (cursor->outer == nullptr) {
    setBrokerNames(this, row);
    cursor->outer = openIterator(definedBroker_->children);
    if (cursor->outer == nullptr) return 0;
  }
  auto* group = static_cast<ZBN_Defined_Egroup*>(static_cast<Iterator*>(cursor->outer)->getNext());
  if (group == nullptr) {
    // Leaves the outer word null, so a call after the end would start over with the first group.
    closeIterator(cursor->outer);
    return 0;
  }
  setPair(row->exec_group, row->uexec_grop, labelOrNA(group));
  setColumn(row->dfeg_uuid, group->uuid);
  setColumn(row->dfeg_tlevl, group->traceLevel);
  setColumn(row->dfeg_tfilt, group->traceFilter);
  setColumn(row->dfeg_ulevl, group->userTraceLevel);
  setColumn(row->dfeg_ufilt, group->userTraceFilter);
  row->dfeg_tlsiz = static_cast<int32_t>(group->traceLogFileSize);
  setColumn(row->dfeg_tlmod, group->traceLogFileMode);
  row->dfeg_ulsiz = static_cast<int32_t>(group->userTraceLogFileSize);
  setColumn(row->dfeg_ulmod, group->userTraceLogFileMode);
  row->dfeg_elsiz = static_cast<int32_t>(group->eventLogFileSize);
  setColumn(row->dfeg_elmod, group->eventLogFileMode);
  // The same count feeds the broker row, so a stopped group shows all its flows as inactive in
  // both places.
  FlowCounts counts = countFlows(group);
  row->dfeg_mfcnt = counts.total;
  row->dfeg_mfact = counts.started;
  row->dfeg_mfina = counts.total - counts.started;
  return 1;
}

// The outer word iterates over the groups and the middle word over the flows of the current group,
// while the inner word merely remembers that group. A null or empty execGroupName takes in every
// group.
int ZBN_Broker_Collector::getMsgFlowInfo(zbn_zbntdfmf_data_t* row, brokerDataHandle* cursor, char* execGroupName) {
  if (cursor->outer == nullptr) {
    setBrokerNames(this, row);
    cursor->outer = openIterator(definedBroker_->children);
    if (cursor->outer == nullptr) return 0;
  }
  for (;;) {
    while (cursor->middle == nullptr) {
      auto* group = static_cast<ZBN_Defined_Egroup*>(static_cast<Iterator*>(cursor->outer)->getNext());
      if (group == nullptr) {
        closeIterator(cursor->outer);
        return 0;
      }
      // Groups without a flow set are skipped here, so openIterator below gets a set and the loop
      // ends with the middle word filled.
      if (!selected(execGroupName, group) || group->children == nullptr) continue;
      // Later calls resume inside the middle iterator and still need the group's stoppedOverride.
      // The pointer is borrowed from the tree, so it is cleared at the end of the group and never
      // deleted.
      cursor->inner = group;
      setPair(row->exec_group, row->uexec_grop, labelOrNA(group));
      cursor->middle = openIterator(group->children);
    }
    auto* flow = static_cast<ZBN_Defined_Mflow*>(static_cast<Iterator*>(cursor->middle)->getNext());
    if (flow == nullptr) {
      closeIterator(cursor->middle);
      cursor->inner = nullptr;
      continue;
    }
    const auto* group = static_cast<const ZBN_Defined_Egroup*>(cursor->inner);
    setPair(row->msg_flow, row->umsg_flow, labelOrNA(flow));
    setColumn(row->dfmf_uuid, flow->uuid);
    row->dfmf_mftyp = flow->msgFlowType;
    // The group's override wins over the flow's own status: a flow marked "Started" in such a
    // group is shown as "Stopped", in step with countFlows, which counts none started there.
    setColumn(row->dfmf_stat, group->stoppedOverride != 0 ? "Stopped" : textOrNA(flow->status));
    row->dfmf_addin = static_cast<int32_t>(flow->additionalInstances);
    row->dfmf_cmcnt = static_cast<int32_t>(flow->commitCount);
    row->dfmf_cmint = static_cast<int32_t>(flow->commitInterval);
    setColumn(row->dfmf_ctran, flow->coordinatedTransaction);
    setColumn(row->dfmf_tlevl, flow->traceLevel);
    setColumn(row->dfmf_tfilt, flow->traceFilter);
    setColumn(row->dfmf_ulevl, flow->userTraceLevel);
    setColumn(row->dfmf_ufilt, flow->userTraceFilter);
    // An unset statistics setting reads "n/a", while the trace settings above are written as they
    // stand.
    setColumn(row->dfmf_saon, textOrNA(flow->StatsArchivalOn));
    setColumn(row->dfmf_satl, textOrNA(flow->StatsArchiveThreadDataLevel));
    setColumn(row->dfmf_sanl, textOrNA(flow->StatsArchiveNodeDataLevel));
    setColumn(row->dfmf_sson, textOrNA(flow->StatsSnapPublicationOn));
    setColumn(row->dfmf_sstl, textOrNA(flow->StatsSnapThreadDataLevel));
    setColumn(row->dfmf_ssnl, textOrNA(flow->StatsSnapNodeDataLevel));
    setColumn(row->dfmf_saof, textOrNA(flow->StatsArchiveOutputFormat));
    setColumn(row->dfmf_ssof, textOrNA(flow->StatsSnapOutputFormat));
    setColumn(row->dfmf_sars, textOrNA(flow->StatsArchiveReset));
    setColumn(row->dfmf_saao, textOrNA(flow->StatsArchiveAccountingOrigin));
    setColumn(row->dfmf_ssao, textOrNA(flow->StatsSnapAccountingOrigin));
    // A flow without nodes still gets its row here, with a count of 0, whereas getMsgProcNodeInfo
    // passes it over.
    row->dfmf_pncnt = flow->children != nullptr ? static_cast<int32_t>(flow->children->entries()) : 0;
    return 1;
  }
}

// A walk of three levels with an iterator in each word: groups, flows, nodes. The inner word is
// owned here, unlike in getMsgFlowInfo, so a cursor in the middle of one walk must not be handed
// to the other.
int ZBN_Broker_Collector::getMsgProcNodeInfo(zbn_zbntdffn_data_t* row, brokerDataHandle* cursor,
                                             char* execGroupName, char* msgFlowName) {
  if (cursor->outer == nullptr) {
    setBrokerNames(this, row);
    cursor->outer = openIterator(definedBroker_->children);
    if (cursor->outer == nullptr) return 0;
  }
  for (;;) {
    if (cursor->middle == nullptr) {
      auto* group = static_cast<ZBN_Defined_Object*>(static_cast<Iterator*>(cursor->outer)->getNext());
      if (group == nullptr) {
        closeIterator(cursor->outer);
        return 0;
      }
      // The middle word is still null after this continue, so the next pass takes the following
      // group.
      if (!selected(execGroupName, group) || group->children == nullptr) continue;
      setPair(row->exec_group, row->uexec_grop, labelOrNA(group));
      cursor->middle = openIterator(group->children);
    }
    if (cursor->inner == nullptr) {
      auto* flow = static_cast<ZBN_Defined_Mflow*>(static_cast<Iterator*>(cursor->middle)->getNext());
      if (flow == nullptr) {
        closeIterator(cursor->middle);
        // Every continue restarts at the top, where the deepest null word decides what to fetch:
        // with middle closed, the next group is opened before any flow is read.
        continue;
      }
      if (!selected(msgFlowName, flow) || flow->children == nullptr) continue;
      // The group and flow columns are written once, on entering each of them, and stay in the row
      // for all the nodes below.
      setPair(row->msg_flow, row->umsg_flow, labelOrNA(flow));
      row->dffn_mftyp = flow->msgFlowType;
      cursor->inner = openIterator(flow->children);
    }
    auto* node = static_cast<ZBN_Defined_Node*>(static_cast<Iterator*>(cursor->inner)->getNext());
    if (node == nullptr) {
      closeIterator(cursor->inner);
      continue;
    }
    setPair(row->node_label, row->unode_labl, labelOrNA(node));
    setColumn(row->dffn_uuid, node->uuid);
    setPair(row->node_name, row->unode_name, node->nodeName);
    setTop2NodeAttributes(row, node);
    return 1;
  }
}

// Picks two attributes by node type in a fixed order: clear the columns, set the codes, write the
// queue manager default, overwrite with the node's own values, then drop the codes of columns that
// stayed blank.
void ZBN_Broker_Collector::setTop2NodeAttributes(zbn_zbntdffn_data_t* row, ZBN_Defined_Node* node) {
  // The row is reused from node to node, so without this clearing a node of unknown type or
  // without attributes would show the values of the one before.
  row->dffn_desc1 = 0;
  row->dffn_desc2 = 0;
  setPair(row->dffn_attr1, row->udffn_atr1, nullptr);
  setPair(row->dffn_attr2, row->udffn_atr2, nullptr);
  if (node->nodeName == nullptr || node->children == nullptr) return;
  const NodeTypeAttributes* type = nullptr;
  for (const NodeTypeAttributes& candidate : kNodeTypes) {
    if (std::strcmp(candidate.nodeType, node->nodeName) == 0) {
      type = &candidate;
      break;
    }
  }
  // An unlisted node type keeps codes of 0 and no values.
  if (type == nullptr) return;
  row->dffn_desc1 = type->code1;
  row->dffn_desc2 = type->code2;
  // Written before the node's own value, which replaces it further down. A node without
  // queueManagerName thus shows the dispatcher's queue manager under code 2.
  if (type->queueManagerDefault) setPair(row->dffn_attr2, row->udffn_atr2, dispatcherQmgrName());
  if (const char* value = attributeValue(node, type->attribute1)) setPair(row->dffn_attr1, row->udffn_atr1, value);
  if (type->code2 != 0) {
    const char* value = attributeValue(node, type->attribute2);
    if (value == nullptr && type->code2 == kEventMessageCode) {
      for (const auto& fallback : kEventMessageFallbacks) {
        // The code moves along with the name being tried. A monitor node that has only
        // collectQueueTime goes from 6 to 31 and ends at 18 with that value; if neither fallback
        // has a value, the 18 is cleared at the end.
        row->dffn_desc2 = fallback.code;
        value = attributeValue(node, fallback.attribute);
        if (value != nullptr) break;
      }
    }
    if (value != nullptr) setPair(row->dffn_attr2, row->udffn_atr2, value);
  }
  // A code must not stand beside an empty value. The test reads the finished UTF-8 column, so it
  // also sees a queue manager default: the code stays if either source wrote a name.
  if (row->udffn_atr1[0] == ' ') row->dffn_desc1 = 0;
  if (row->udffn_atr2[0] == ' ') row->dffn_desc2 = 0;
}

// Lists the attributes of one node found by its path of group, flow and node label. The names are
// looked up and do not filter, so each leads to at most one object. The path is resolved on the
// first call only; afterwards the outer word alone carries the walk.
int ZBN_Broker_Collector::getNodeAttributeInfo(zbn_zbntdfna_data_t* row, brokerDataHandle* cursor,
                                               char* execGroupName, char* msgFlowName, char* nodeLabel) {
  if (cursor->outer == nullptr) {
    setBrokerNames(this, row);
    ZBN_Defined_Object* group = definedBroker_->findChildLabel(execGroupName);
    // Each failed step returns 0 with the outer word still null, leaving in the row the columns of
    // the steps that succeeded.
    if (group == nullptr) return 0;
    setPair(row->exec_group, row->uexec_grop, execGroupName);
    ZBN_Defined_Object* flow = group->findChildLabel(msgFlowName);
    if (flow == nullptr) return 0;
    setPair(row->msg_flow, row->umsg_flow, msgFlowName);
    auto* node = static_cast<ZBN_Defined_Node*>(flow->findChildLabel(nodeLabel));
    if (node == nullptr) return 0;
    setPair(row->node_label, row->unode_labl, nodeLabel);
    setPair(row->node_name, row->unode_name, node->nodeName);
    cursor->outer = openIterator(node->children);
    // A node without an attribute set ends here, since getNext below needs an iterator.
    if (cursor->outer == nullptr) return 0;
  }
  ZBN_Defined_Object* attribute = static_cast<Iterator*>(cursor->outer)->getNext();
  if (attribute == nullptr) {
    closeIterator(cursor->outer);
    return 0;
  }
  setPair(row->dfna_name, row->udfna_name, attribute->label);
  // The uuid field of an attribute holds its value, as attributeValue also assumes.
  setPair(row->dfna_val, row->udfna_val, attribute->uuid);
  return 1;
}

// Classifies a flow by its label, then by the form of its uuid, and returns 0, 1 or 2. The label
// is tested first, so a null label or one with the interbroker prefix gives 1 whatever the uuid
// is.
int ZBN_Broker_Collector::getMsgFlowType(const char* label, const char* uuid) {
  static constexpr char kInterbroker[] = "InterbrokerForQMgr";
  constexpr size_t kInterbrokerLength = sizeof kInterbroker - 1;
  // The label must be longer than the 18-character prefix: "InterbrokerForQMgrQM1" gives 1 at
  // once, while the bare prefix goes on to the uuid tests.
  if (label == nullptr || (std::strlen(label) > kInterbrokerLength &&
                           std::strncmp(label, kInterbroker, kInterbrokerLength) == 0))
    return 1;
  // A missing uuid gives 0, but one that is present with the wrong length, even an empty one,
  // gives 1.
  if (uuid == nullptr) return 0;
  if (std::strlen(uuid) != static_cast<size_t>(kUuidWidth)) return 1;
  for (int i = 0; i < kUuidWidth; ++i) {
    // The dashes split the text into groups of 8, 4, 4, 4 and 12 digits: 8 digits put the first at
    // index 8, and 4 more put the next at 13.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // A dash place accepts only '-', and any other place only a hexadecimal digit of either case.
    // The cast is needed because isxdigit is undefined for negative char values.
    if (dash ? uuid[i] != '-' : std::isxdigit(static_cast<unsigned char>(uuid[i])) == 0) return 1;
  }
  // Reached only with an ordinary label and a well-formed uuid.
  return 2;
}

}  // namespace zbn
