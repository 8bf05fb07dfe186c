// The statistics rows of the flow-statistics sub-collector: one broker row,
// and walks over the execution groups, message flows, sub-flows and nodes of
// the current snapshot. Each row compares an object with its counterpart (same
// identity) in the earlier snapshot of the pair; historical rows also add the
// figures counted before a reset inside the historical interval.
#include <cstring>
#include <string>

#include "zbn/discovery/discovered_broker_copy.h"
#include "zbn/broker/flow_statistics.h"
#include "zbn/broker/flow_statistics_figures.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn/model/zbncexgr.h"
#include "zbn/model/zbncflow.h"
#include "zbn/model/zbncnode.h"
#include "zbn/model/zbncsubf.h"

namespace zbn {
namespace {

using ResourceIterator = ZBN_VXSI_Resource_Set_Iterator;

// The flow status shown when no matching defined flow is found.
constexpr char kNotAvailable[] = "n/a";
// Compared byte for byte with the defined status, so a different spelling or case is not counted
// as started.
constexpr char kStarted[] = "Started";

// The six working records of one row.
struct Working {
  // Each row needs a fresh set, because the current object and its part from before a reset are
  // both queried into these three records.
  ZBN_STIR input{0}, output{0}, other{0};
  // These are filled only when a counterpart exists in the earlier snapshot; otherwise they stay
  // empty and must not be compared.
  ZBN_STIR previousInput{0}, previousOutput{0}, previousOther{0};
};

// The snapshot pair of a request.
struct Pair {
  // Both pointers are borrowed. The sub-collector owns the snapshots, so nothing in the row code
  // deletes them.
  ZBN_Broker* current = nullptr;
  ZBN_Broker* previous = nullptr;
  unsigned interval = 0;
  unsigned sampleTime = 0;
};

// Taking the column as an array reference lets the compiler supply its size; a plain pointer does
// not match this template.
template <size_t N>
void setColumn(char (&column)[N], const char* value) {
  ZBN_SetCharColumn(column, value, static_cast<int>(N));
}

// A label into its native column and its UTF-8 twin.
template <size_t A, size_t B>
void setLabel(char (&local)[A], char (&utf8)[B], ZBN_String label) {
  // The label is taken by value, so the object the text comes from lives until both columns are
  // written.
  const char* text = label.getcValue_U();
  ZBN_SetCharColumnFromUTF8(local, text, static_cast<int>(A));
  ZBN_SetUTF8CharColumn(utf8, text, static_cast<int>(B));
}

// The filter must not be null, since strcmp reads it directly. A value without text compares as
// the empty string.
bool sameText(const char* filter, ZBN_String value) {
  const char* text = value.getcValue_U();
  return std::strcmp(filter, text != nullptr ? text : "") == 0;
}

// The columns of the first call of a walk: broker names, sample time and
// interval. 0 without a current snapshot (nothing written).
template <class Row>
int startRow(ZBN_MFlow_Statistics* statistics, Row* row, int history, const char* userId, Pair& pair) {
  if (statistics->determineStatObjects(history, userId, &pair.current, &pair.previous, &pair.interval,
                                       &pair.sampleTime) == 0 ||
      pair.current == nullptr) {
    // The row is still untouched here, because its first column is written only after both checks.
    return 0;
  }
  // Compared with itself, an object would show no change. With 500 messages the interval count
  // would be 0, while without an earlier snapshot it is 500, the overall count.
  if (pair.previous == pair.current) pair.previous = nullptr;
  ZBN_Broker_Collector* collector = statistics->getCollector();
  // The full column width is copied, so the padded names must be at least as long as their
  // columns.
  std::memcpy(row->broker, collector->getBrokerNameNativePadded(), sizeof row->broker);
  std::memcpy(row->ubroker, collector->getBrokerNamePadded(), sizeof row->ubroker);
  ZBN_SetTimeColumn(row->sdate_time, pair.sampleTime, static_cast<int>(sizeof row->sdate_time));
  // Later calls of a walk read the interval back from this column and do not write it again. The
  // caller therefore has to pass the row with its contents kept from call to call.
  row->int_time = static_cast<int32_t>(pair.interval);
  return 1;
}

ZBN_Execution_Group* groupIn(ZBN_Broker* snapshot, ZBN_VXSI_Resource* group) {
  // A null snapshot is an ordinary case, a row without an earlier sample, and passes through the
  // lookups below as a null object.
  if (snapshot == nullptr) return nullptr;
  // Groups, flows and nodes are matched by resource identity, not by label; the identity is held
  // in a local because the lookup takes its address.
  ZBN_Resource_ID id = group->getResourceId();
  return snapshot->findExecutionGroup(&id);
}

ZBN_Message_Flow* flowIn(ZBN_Broker* snapshot, ZBN_VXSI_Resource* group, ZBN_VXSI_Resource* flow) {
  // The search goes down from the group, so a flow is matched only inside the counterpart of its
  // own group.
  ZBN_Execution_Group* counterpart = groupIn(snapshot, group);
  if (counterpart == nullptr) return nullptr;
  ZBN_Resource_ID id = flow->getResourceId();
  return static_cast<ZBN_Message_Flow*>(counterpart->findMessageFlow(&id));
}

ZBN_VXSI_Resource* nodeIn(ZBN_Broker* snapshot, ZBN_VXSI_Resource* group, ZBN_VXSI_Resource* flow,
                          ZBN_VXSI_Resource* node) {
  // Adds one more level to the flow lookup; a missing group, flow or node each ends in null.
  ZBN_Message_Flow* counterpart = flowIn(snapshot, group, flow);
  if (counterpart == nullptr) return nullptr;
  ZBN_Resource_ID id = node->getResourceId();
  return counterpart->findNode(&id);
}

ZBN_Sub_Flow* subFlowIn(ZBN_Broker* snapshot, ZBN_VXSI_Resource* group, ZBN_VXSI_Resource* flow,
                        ZBN_Sub_Flow* subFlow) {
  ZBN_Message_Flow* counterpart = flowIn(snapshot, group, flow);
  // Sub-flows are matched by name, unlike the other objects, within the counterpart of the same
  // flow.
  return counterpart != nullptr ? counterpart->findSubFlow(subFlow->getName()) : nullptr;
}

// Queries the current, reset-history and previous objects of one row under
// statLock: the first query of a snapshot object sums its children into it.
template <class Object>
bool queryFigures(ZBN_Mutex& statLock, Object* current, Object* resetHistory, Object* previous, Working& w) {
  // The three queries share one hold of the lock, so the figures of one row are read together.
  statLock.get();
  current->getStatistics(&w.input, &w.output, &w.other);
  // Goes into the same records as the current object. If the baseline has 90 messages, 100 were
  // counted before the reset and 40 since, the row compares 140 with 90 and shows 50. Without this
  // step, 40 would be below 90 and the row would fall back to 40.
  if (resetHistory != nullptr) resetHistory->getStatistics(&w.input, &w.output, &w.other);
  if (previous != nullptr) previous->getStatistics(&w.previousInput, &w.previousOutput, &w.previousOther);
  statLock.release();
  // The answer tells the caller whether the earlier records may be compared.
  return previous != nullptr;
}

// Queries one object of a row with its counterparts, which find looks up in
// a snapshot: the one in the previous snapshot and, when a reset snapshot is
// given and there is a previous one, the one in the reset snapshot.
template <class Object, class Find>
bool queryRow(ZBN_Mutex& statLock, Object* current, ZBN_Broker* previousSnapshot, ZBN_Broker* resetSnapshot,
              Find find, Working& w) {
  // The earlier snapshot may be null, so each lookup passed in has to accept null and answer null.
  Object* previous = find(previousSnapshot);
  // The condition is on the earlier snapshot, not on the object found in it. A flow that is
  // missing from the baseline but has 30 messages from before the reset and 10 since still reports
  // 40.
  Object* resetHistory = resetSnapshot != nullptr && previousSnapshot != nullptr ? find(resetSnapshot) : nullptr;
  return queryFigures(statLock, current, resetHistory, previous, w);
}

ZBN_FlowFigures flowFigures(const Working& w, bool hasPrevious, int32_t interval) {
  // Null, not an empty record, has to stand for a missing sample. An empty record has count 0 and
  // would pass as comparable, and the rates would then be taken over the interval instead of the
  // record's own span.
  return ZBN_ComputeFlowFigures(w.input, w.output, hasPrevious ? &w.previousInput : nullptr,
                                hasPrevious ? &w.previousOutput : nullptr, static_cast<uint32_t>(interval));
}

// The statistics columns shared by the broker, group, flow and sub-flow rows;
// `p` is the table's column prefix.
#define ZBN_SET_FLOW_FIGURES(row, p, f)                                                    \
  do {                                                                                     \
    (row)->p##omsgi = (f).omsgi;                                                           \
    (row)->p##omsgo = (f).omsgo;                                                           \
    (row)->p##oirat = (f).oirat;                                                           \
    (row)->p##oorat = (f).oorat;                                                           \
    (row)->p##oasec = (f).oasec;                                                           \
    (row)->p##oasiz = (f).oasiz;                                                           \
    (row)->p##oaque = (f).oaque;                                                           \
    (row)->p##oatot = (f).oatot;                                                           \
    (row)->p##omque = (f).omque;                                                           \
    (row)->p##oxque = (f).oxque;                                                           \
    (row)->p##omsec = (f).omsec;                                                           \
    (row)->p##oxsec = (f).oxsec;                                                           \
    (row)->p##omsiz = (f).omsiz;                                                           \
    (row)->p##oxsiz = (f).oxsiz;                                                           \
    ZBN_SetTimeColumn((row)->p##dttmf, (f).first, static_cast<int>(sizeof (row)->p##dttmf)); \
    ZBN_SetTimeColumn((row)->p##dttml, (f).last, static_cast<int>(sizeof (row)->p##dttml));  \
    (row)->o_binrate = static_cast<int32_t>((f).o_binrate);                                \
    (row)->o_boutrate = static_cast<int32_t>((f).o_boutrate);                              \
    (row)->p##cmsgi = (f).cmsgi;                                                           \
    (row)->p##cmsgo = (f).cmsgo;                                                           \
    (row)->p##cirat = (f).cirat;                                                           \
    (row)->p##corat = (f).corat;                                                           \
    (row)->p##casec = (f).casec;                                                           \
    (row)->p##casiz = (f).casiz;                                                           \
    (row)->p##caque = (f).caque;                                                           \
    (row)->p##catot = (f).catot;                                                           \
    (row)->c_binrate = static_cast<int32_t>((f).c_binrate);                                \
    (row)->c_boutrate = static_cast<int32_t>((f).c_boutrate);                              \
  } while (0)

// Flows whose defined status is "Started" in one defined group.
int32_t startedFlows(const ZBN_Defined_Object* group) {
  // A missing group or one without children counts as no started flows, so callers can pass a
  // failed lookup straight in.
  int32_t started = 0;
  if (group == nullptr || group->children == nullptr) return started;
  for (size_t i = 0; i < group->children->entries(); ++i) {
    // The cast relies on the children of a defined group being flows.
    auto* flow = static_cast<const ZBN_Defined_Mflow*>(group->children->member(i));
    if (std::strcmp(flow->status, kStarted) == 0) ++started;
  }
  return started;
}

bool definedGroups(const ZBN_Defined_Broker* root) {
  // Callers test this before they read root->children or search below the root; without
  // definitions the columns keep their defaults.
  return root != nullptr && root->children != nullptr && root->children->entries() > 0;
}

// Iterators sit in the cursors as untyped pointers, so Iterator must be the type that was stored,
// or the wrong destructor runs. The null left behind is what the walks test to decide whether a
// level must be opened again.
template <class Iterator>
void closeIterator(void*& word) {
  delete static_cast<Iterator*>(word);
  word = nullptr;
}

// The second level of the flow-based walks: the next group that yields a
// flow iterator; false when the groups are exhausted (the group iterator is
// then deleted). Writes the group's label columns.
template <class Row>
bool enterNextGroup(ZBN_MFlow_Statistics* statistics, Row* row, brokerDataHandle* iterators,
                    brokerDataHandle* position, const char* groupFilter) {
  auto* groups = static_cast<ResourceIterator*>(iterators->outer);
  while (ZBN_VXSI_Resource* group = groups->getNext()) {
    ResourceIterator* flows = statistics->getMsgFlowIterator(static_cast<ZBN_Execution_Group*>(group), groupFilter);
    // A group for which no flow iterator is made is passed over, and its label never reaches the
    // row.
    if (flows == nullptr) continue;
    // Kept for the following calls, which need the group to find counterparts while its flows are
    // being walked.
    position->outer = group;
    iterators->middle = flows;
    // Written once on entering the group; the rows of its other flows rely on the caller leaving
    // these columns in place.
    setLabel(row->exec_group, row->uexec_grop, group->getLabel());
    return true;
  }
  // A null outer iterator also marks the first call, so calling again with the same cursors after
  // the end starts a new walk. The caller has to stop at the first 0.
  closeIterator<ResourceIterator>(iterators->outer);
  return false;
}

// The third level of the sub-flow and node walks: the next flow of the group
// for which inner makes an iterator; false when there is none now (the flow
// iterator is deleted when its flows are exhausted). Writes the flow's label
// columns.
template <class Row, class MakeInner>
bool enterNextFlow(Row* row, brokerDataHandle* iterators, brokerDataHandle* position, MakeInner inner) {
  auto* flow = static_cast<ZBN_Message_Flow*>(static_cast<ResourceIterator*>(iterators->middle)->getNext());
  if (flow == nullptr) {
    // With the flow iterator gone, the caller's next pass moves on to the next group.
    closeIterator<ResourceIterator>(iterators->middle);
    return false;
  }
  iterators->inner = inner(flow);
  // The flow iterator stays open here, so the caller's next pass tries the following flow of the
  // same group. Both false results can therefore be handled by the same continue.
  if (iterators->inner == nullptr) return false;
  // Set only for a flow that is really entered, so position and label columns always name the flow
  // whose children are being walked.
  position->middle = flow;
  setLabel(row->msg_flow, row->umsg_flow, flow->getLabel());
  return true;
}

// The first call of a flow-based walk: the pair, the columns of the broker
// and the group iterator; 0 when there is no row to make.
template <class Row>
int startFlowWalk(ZBN_MFlow_Statistics* statistics, Row* row, brokerDataHandle* iterators,
                  brokerDataHandle* position, int history, const char* userId) {
  Pair pair;
  if (startRow(statistics, row, history, userId, pair) == 0) return 0;
  // The earlier snapshot is remembered for the whole walk and must stay alive until it ends. The
  // current one needs no slot, because the walk reaches its objects through the group iterator.
  position->inner = pair.previous;
  iterators->outer = statistics->getExecGroupIterator(pair.current);
  // The broker columns may already be written when this answers 0, so a row is complete only when
  // the call that produced it returned 1.
  return iterators->outer != nullptr ? 1 : 0;
}

}  // namespace

// Makes its row in one call and keeps no cursor. The snapshot itself is the object queried, so the
// steps of the walks shrink to a single query of the pair.
int ZBN_MFlow_Statistics::getBrokerStats(zbn_zbntstbr_data_t* row, int history, const char* userId) {
  Pair pair;
  ZBN_Broker* current = nullptr;
  ZBN_Broker* previous = nullptr;
  if (determineStatObjects(history, userId, &current, &previous, &pair.interval, &pair.sampleTime) == 0 ||
      current == nullptr) {
    return 0;
  }
  if (previous == current) previous = nullptr;
  Working w;
  // The lookup returns the snapshot it is given, since a broker's counterpart in another snapshot
  // is that snapshot. The reset snapshot takes part in historical requests only.
  const bool hasPrevious = queryRow(statLock, current, previous, history != 0 ? getResetHistorySnapshot() : nullptr,
                                    [](ZBN_Broker* snapshot) { return snapshot; }, w);

  std::memcpy(row->broker, getCollector()->getBrokerNameNativePadded(), sizeof row->broker);
  std::memcpy(row->ubroker, getCollector()->getBrokerNamePadded(), sizeof row->ubroker);
  ZBN_SetTimeColumn(row->sdate_time, pair.sampleTime, static_cast<int>(sizeof row->sdate_time));
  row->int_time = static_cast<int32_t>(pair.interval);

  DiscoveredBrokerCopy discovered;
  // One copy serves all the host and process columns, so they describe the same state of the
  // discovered broker.
  getCollector()->copyDiscoveredBroker(discovered);
  setColumn(row->stbr_host, discovered.systemName.c_str());
  setColumn(row->stbr_plat, discovered.platform.c_str());
  setColumn(row->stbr_pver, discovered.platformVersion.c_str());
  const BrokerDiscoveredData& record = discovered.record;
  // 0 means the broker was not discovered, 1 that it is running and 2 that it was found but is not
  // running.
  row->stbr_stat = discovered.found ? (record.running != 0 ? 1 : 2) : 0;
  row->stbr_pid = discovered.found ? record.adminAgentPID : 0;
  setColumn(row->stbr_jobn, discovered.found ? record.jobName : nullptr);
  // Copied over the full column width without a terminator; a broker that was not found gets a
  // text of zeros.
  std::memcpy(row->stbr_jbsdt, discovered.found ? record.startTime : "0000000000000000", sizeof row->stbr_jbsdt);
  setColumn(row->stbr_asid, discovered.found ? record.asid : nullptr);

  row->stbr_egcnt = static_cast<int32_t>(current->getExecutionGroups()->entries());
  row->stbr_mfmon = 0;
  ResourceIterator groups(*current->getExecutionGroups());
  // The monitored flows are those in the statistics snapshot: groups with 3 and 4 flows give 7.
  while (ZBN_VXSI_Resource* group = groups.getNext()) {
    row->stbr_mfmon += static_cast<ZBN_Execution_Group*>(group)->messageFlows();
  }
  // Active flows come from the broker's definitions instead of the snapshot, so this count need
  // not match the monitored one. It stays 0 while no groups are defined.
  row->stbr_mfact = 0;
  const ZBN_Defined_Broker* root = getCollector()->getDefinedBroker();
  if (definedGroups(root)) {
    for (size_t i = 0; i < root->children->entries(); ++i) row->stbr_mfact += startedFlows(root->children->member(i));
  }

  const ZBN_FlowFigures f = flowFigures(w, hasPrevious, row->int_time);
  // The prefix is pasted onto the shared column names; the byte-rate columns carry none. Those are
  // cast to signed with their bits kept, so a saturated rate of 0xFFFFFFFF is stored as -1.
  ZBN_SET_FLOW_FIGURES(row, stbr_, f);
  return 1;
}

int ZBN_MFlow_Statistics::getExecGroupStats(zbn_zbntsteg_data_t* row, brokerDataHandle* cursor, int history,
                                            const char* userId) {
  // A null outer slot marks the first call, which is why the cursor must be zeroed at the start.
  // This walk has one level: outer holds the group iterator and inner the earlier snapshot.
  if (cursor->outer == nullptr) {
    Pair pair;
    if (startRow(this, row, history, userId, pair) == 0) return 0;
    cursor->inner = pair.previous;
    cursor->outer = getExecGroupIterator(pair.current);
    if (cursor->outer == nullptr) return 0;
  }
  auto* group = static_cast<ZBN_Execution_Group*>(static_cast<ResourceIterator*>(cursor->outer)->getNext());
  // Deleting the iterator here means a walk that is run to its end leaves nothing to free.
  if (group == nullptr) {
    closeIterator<ResourceIterator>(cursor->outer);
    return 0;
  }
  // Fresh records for every group; reused ones would carry the counts of the group before into
  // this row.
  Working w;
  const bool hasPrevious =
      queryRow(statLock, group, static_cast<ZBN_Broker*>(cursor->inner),
               history != 0 ? getResetHistorySnapshot() : nullptr,
               [group](ZBN_Broker* snapshot) { return groupIn(snapshot, group); }, w);

  // Kept in a variable because the definitions are searched by label further down, while the
  // snapshots are searched by identity.
  ZBN_String label = group->getLabel();
  setLabel(row->exec_group, row->uexec_grop, label);
  row->steg_pid = group->getProcessId();
  // 1 for an active job and 2 for an inactive one, the same codes as the broker row; there is no 0
  // here, since the group itself is at hand.
  row->steg_pstat = group->jobActive != 0 ? 1 : 2;
  setColumn(row->steg_jobn, group->jobName);
  std::memcpy(row->steg_jbsdt, group->jobStartTime, sizeof row->steg_jbsdt);
  setColumn(row->steg_asid, group->asid);

  DiscoveredBrokerCopy discovered;
  getCollector()->copyDiscoveredBroker(discovered);
  setColumn(row->steg_host, discovered.systemName.c_str());
  setColumn(row->steg_plat, discovered.platform.c_str());
  setColumn(row->steg_pver, discovered.platformVersion.c_str());

  row->steg_mfmon = group->messageFlows();
  row->steg_mfact = 0;
  const ZBN_Defined_Broker* root = getCollector()->getDefinedBroker();
  // A group unknown to the definitions gives a null lookup result, which counts as 0 started
  // flows.
  if (definedGroups(root)) row->steg_mfact = startedFlows(root->findChildLabel(label.getcValue_U()));

  // On every call after the first, the interval read here is the one the first call left in the
  // row.
  const ZBN_FlowFigures f = flowFigures(w, hasPrevious, row->int_time);
  ZBN_SET_FLOW_FIGURES(row, steg_, f);
  return 1;
}

int ZBN_MFlow_Statistics::getMsgFlowStats(zbn_zbntstmf_data_t* row, brokerDataHandle* iterators,
                                          brokerDataHandle* position, int history, const char* userId,
                                          const char* groupFilter) {
  // The start runs only while the outer slot is null; later calls go straight on from the stored
  // iterators.
  if (iterators->outer == nullptr && startFlowWalk(this, row, iterators, position, history, userId) == 0) return 0;
  // Each pass either returns a row, ends the walk or moves one level on. Groups without further
  // flows are skipped inside one call, so 0 means the end and never just an empty group.
  for (;;) {
    // The middle slot is null at the start and after a group is used up, and both cases need the
    // next group.
    if (iterators->middle == nullptr && !enterNextGroup(this, row, iterators, position, groupFilter)) return 0;
    ZBN_VXSI_Resource* flow = static_cast<ResourceIterator*>(iterators->middle)->getNext();
    if (flow == nullptr) {
      // Clearing the slot before the continue is what makes the next pass enter a new group.
      closeIterator<ResourceIterator>(iterators->middle);
      continue;
    }
    auto* group = static_cast<ZBN_VXSI_Resource*>(position->outer);
    Working w;
    const bool hasPrevious =
        queryRow(statLock, flow, static_cast<ZBN_Broker*>(position->inner),
                 history != 0 ? getResetHistorySnapshot() : nullptr,
                 [group, flow](ZBN_Broker* snapshot) { return flowIn(snapshot, group, flow); }, w);

    // Held for the search in the definitions below, which goes by label.
    ZBN_String flowLabel = flow->getLabel();
    setLabel(row->msg_flow, row->umsg_flow, flowLabel);
    row->stmf_nodes = static_cast<ZBN_Message_Flow*>(flow)->nodes();
    const ZBN_FlowFigures f = flowFigures(w, hasPrevious, row->int_time);
    ZBN_SET_FLOW_FIGURES(row, stmf_, f);

    // The default goes in first and is replaced only when the group and then the flow are both
    // found in the definitions, so a failed step needs no handling of its own.
    setColumn(row->stmf_stat, kNotAvailable);
    const ZBN_Defined_Broker* root = getCollector()->getDefinedBroker();
    if (definedGroups(root)) {
      ZBN_String groupLabel = group->getLabel();
      const ZBN_Defined_Object* definedGroup = root->findChildLabel(groupLabel.getcValue_U());
      const ZBN_Defined_Object* definedFlow =
          definedGroup != nullptr ? definedGroup->findChildLabel(flowLabel.getcValue_U()) : nullptr;
      if (definedFlow != nullptr) {
        setColumn(row->stmf_stat, static_cast<const ZBN_Defined_Mflow*>(definedFlow)->status);
      }
    }
    return 1;
  }
}

// Walks three levels: groups, flows and sub-flows. Each exhausted level is closed and the loop
// goes round again, so one call may pass several groups and flows before it finds a sub-flow.
int ZBN_MFlow_Statistics::getSubFlowStats(zbn_zbntstsf_data_t* row, brokerDataHandle* iterators,
                                          brokerDataHandle* position, int history, const char* userId,
                                          const char* groupFilter, const char* flowFilter) {
  if (iterators->outer == nullptr && startFlowWalk(this, row, iterators, position, history, userId) == 0) return 0;
  for (;;) {
    if (iterators->middle == nullptr && !enterNextGroup(this, row, iterators, position, groupFilter)) return 0;
    // Reached after the middle level is known to be open. A false result means either a flow
    // without an iterator or no flows left, and the next pass sorts this out by testing the middle
    // slot again.
    if (iterators->inner == nullptr &&
        !enterNextFlow(row, iterators, position,
                       [this, flowFilter](ZBN_Message_Flow* flow) { return getSubFlowIterator(flow, flowFilter); }))
      continue;
    ZBN_Sub_Flow* subFlow = static_cast<ZBN_Sub_Flow_Set_Iterator*>(iterators->inner)->getNext();
    if (subFlow == nullptr) {
      // The inner slot holds a sub-flow iterator in this walk and must be closed as that type,
      // unlike the node walk, which stores a resource iterator there.
      closeIterator<ZBN_Sub_Flow_Set_Iterator>(iterators->inner);
      continue;
    }
    auto* group = static_cast<ZBN_VXSI_Resource*>(position->outer);
    auto* flow = static_cast<ZBN_VXSI_Resource*>(position->middle);
    Working w;
    const bool hasPrevious =
        queryRow(statLock, subFlow, static_cast<ZBN_Broker*>(position->inner),
                 history != 0 ? getResetHistorySnapshot() : nullptr,
                 [group, flow, subFlow](ZBN_Broker* snapshot) { return subFlowIn(snapshot, group, flow, subFlow); }, w);

    setLabel(row->sub_flow, row->usub_flow, subFlow->getName());
    row->stsf_nodes = subFlow->getNodeCount();
    // The sub-flow variant gives the time spent inside the sub-flow; the plain flow figures would
    // include the time on its output side. Both earlier records are passed together or not at all.
    const ZBN_FlowFigures f =
        ZBN_ComputeSubFlowFigures(w.input, w.output, hasPrevious ? &w.previousInput : nullptr,
                                  hasPrevious ? &w.previousOutput : nullptr, static_cast<uint32_t>(row->int_time));
    ZBN_SET_FLOW_FIGURES(row, stsf_, f);
    return 1;
  }
}

// The same three-level walk as for sub-flows, with nodes innermost and one further filter on the
// sub-flow a node belongs to. Its figures come from a single record per node, so it fills its
// columns without the shared macro.
int ZBN_MFlow_Statistics::getFlowNodeStats(zbn_zbntstfn_data_t* row, brokerDataHandle* iterators,
                                           brokerDataHandle* position, int history, const char* userId,
                                           const char* groupFilter, const char* flowFilter,
                                           const char* subFlowFilter) {
  if (iterators->outer == nullptr && startFlowWalk(this, row, iterators, position, history, userId) == 0) return 0;
  // A null or empty filter selects every node, including those without a sub-flow name.
  const bool bySubFlow = subFlowFilter != nullptr && *subFlowFilter != '\0';
  for (;;) {
    if (iterators->middle == nullptr && !enterNextGroup(this, row, iterators, position, groupFilter)) return 0;
    if (iterators->inner == nullptr &&
        !enterNextFlow(row, iterators, position,
                       [this, flowFilter](ZBN_Message_Flow* flow) { return getFlowNodeIterator(flow, flowFilter); }))
      continue;
    auto* node = static_cast<ZBN_Node*>(static_cast<ResourceIterator*>(iterators->inner)->getNext());
    if (node == nullptr) {
      closeIterator<ResourceIterator>(iterators->inner);
      continue;
    }
    // Filtering before the query spares skipped nodes the lock and the lookups. The inner iterator
    // stays open, so the next pass takes the next node of the same flow.
    if (bySubFlow && !sameText(subFlowFilter, node->getSubFlowName())) continue;

    auto* group = static_cast<ZBN_VXSI_Resource*>(position->outer);
    auto* flow = static_cast<ZBN_VXSI_Resource*>(position->middle);
    Working w;
    const bool hasPrevious =
        queryRow(statLock, static_cast<ZBN_VXSI_Resource*>(node), static_cast<ZBN_Broker*>(position->inner),
                 history != 0 ? getResetHistorySnapshot() : nullptr,
                 [group, flow, node](ZBN_Broker* snapshot) { return nodeIn(snapshot, group, flow, node); }, w);

    setLabel(row->node_label, row->unode_labl, node->getLabel());
    setLabel(row->sub_flow, row->usub_flow, node->getSubFlowName());
    const int type = node->getNodeType();
    row->node_type = type;
    const ZBN_STIR* record = nullptr;
    const ZBN_STIR* earlier = nullptr;
    // A node's counts are read from just one of the three working records, picked by its roll-up
    // kind. Any other kind leaves both pointers null, and the row then shows zeros in its
    // statistics columns.
    switch (ZBN_RollUpKind(type)) {
      case 1: record = &w.input; earlier = &w.previousInput; break;
      case 2: record = &w.output; earlier = &w.previousOutput; break;
      case 3: record = &w.other; earlier = &w.previousOther; break;
      default: break;
    }
    const ZBN_NodeFigures f =
        ZBN_ComputeNodeFigures(record, hasPrevious ? earlier : nullptr, type == 1, static_cast<uint32_t>(row->int_time));
    row->stfn_omsg = f.omsg;
    row->stfn_orat = f.orat;
    row->stfn_oasec = f.oasec;
    row->stfn_oasiz = f.oasiz;
    row->stfn_oaque = f.oaque;
    row->stfn_oatot = f.oatot;
    row->stfn_omque = f.omque;
    row->stfn_oxque = f.oxque;
    row->stfn_omsec = f.omsec;
    row->stfn_oxsec = f.oxsec;
    row->stfn_omsiz = f.omsiz;
    row->stfn_oxsiz = f.oxsiz;
    ZBN_SetTimeColumn(row->stfn_dttmf, f.first, static_cast<int>(sizeof row->stfn_dttmf));
    ZBN_SetTimeColumn(row->stfn_dttml, f.last, static_cast<int>(sizeof row->stfn_dttml));
    // Stored in a signed column with the bits unchanged, so a rate of 3000000000 reads as
    // -1294967296 unless the reader treats it as unsigned.
    row->o_brate = static_cast<int32_t>(f.o_brate);
    row->stfn_cmsg = f.cmsg;
    row->stfn_crat = f.crat;
    row->stfn_casec = f.casec;
    row->stfn_casiz = f.casiz;
    row->stfn_caque = f.caque;
    row->stfn_catot = f.catot;
    row->c_brate = static_cast<int32_t>(f.c_brate);
    // The iterators stay open for the next call; a caller that stops before the walk answers 0
    // leaves them in its cursor slots.
    return 1;
  }
}

}  // namespace zbn
