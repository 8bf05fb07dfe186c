/*
 * Turns each selected queue definition into a series of rows, one per parameter that applies to
 * its type. The request's terms are read once into a filter at construction; TakeSample walks the
 * queues of the inquiry, drops those that SelectQueueDetails refuses, and lets
 * ForEachQueueParameterRow build the rows from a constant parameter table. ColumnIsException
 * consults the same filter, so that the row filter follows the beginning-of-name rule by which the
 * queues were selected.
 */
#include "zvx_qmq_def_agent.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "agf/qnagf.h"
#include "zvx/access/enumerate.h"
#include "zvx/access/origin_node.h"
#include "zvx/access/queue_inquiries.h"
#include "zvx/collectors/collector_columns.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx/collectors/demand_collector.h"

namespace zvx {

namespace {

// A queue type as the details carry it, not to be confused with the mask bit kCluster, which is
// 16.
constexpr long kClusterQueue = 7;

// Queue-type bits of the descriptors.
enum : int { kLocal = 1, kModel = 2, kAlias = 4, kRemote = 8, kCluster = 16, kAll = 31 };

// One parameter row: its number, the details field (offset and length; 4 for
// an integer), the enumeration kind (0 text, 1 named integer, 2 integer) and
// the queue types it applies to.
struct QueueParameter {
  int32_t parameter;
  size_t offset;
  int32_t length;
  int32_t kind;
  // A mask of the queue-type bits, not a queue type: kLocal | kAlias | kRemote is 1 + 4 + 8 = 13.
  uint32_t types;
};

// The text length is taken from the field itself, so it follows a resized field; the two integer
// macros below state 4, and their fields must be that wide.
#define TEXT(n, field, types) \
  QueueParameter { n, offsetof(ZVX_QueueDetails, field), sizeof(ZVX_QueueDetails::field), kEnumText, types }
#define NAMED(n, field, types) QueueParameter{n, offsetof(ZVX_QueueDetails, field), 4, kEnumCoded, types}
#define NUMBER(n, field, types) QueueParameter{n, offsetof(ZVX_QueueDetails, field), 4, kEnumInteger, types}

constexpr uint32_t kLM = kLocal | kModel;
// The order here is the order of the rows, not that of the numbers: 36 and 37 follow 14, and 16
// comes before 15. One field may stand under several numbers, as typeName1 does under 31, 32, 35
// and 43; their masks share no bit, so a queue reports the field once, under the number for its
// type.
const QueueParameter kParameters[] = {
    TEXT(1, queueName, kAll),
    TEXT(2, description, kAll),
    NAMED(3, queueType, kAll),
    NAMED(4, usage, kLM),
    NAMED(5, definitionType, kLM),
    NAMED(6, defaultPersistence, kAll),
    NUMBER(7, defaultPriority, kAll),
    NAMED(8, putInhibited, kAll),
    NAMED(9, getInhibited, kLM | kAlias),
    NUMBER(10, maxMsgLength, kLM),
    NUMBER(11, maxDepth, kLM),
    NUMBER(12, depthHighLimit, kLM),
    NUMBER(13, depthLowLimit, kLM),
    NAMED(14, depthMaxEvent, kLM),
    NAMED(36, depthHighEvent, kLM),
    NAMED(37, depthLowEvent, kLM),
    NUMBER(16, serviceInterval, kLM),
    NAMED(15, serviceIntervalEvent, kLM),
    NAMED(17, triggerControl, kLM),
    NAMED(18, triggerType, kLM),
    NUMBER(19, triggerDepth, kLM),
    NUMBER(20, triggerMsgPriority, kLM),
    TEXT(21, triggerData, kLM),
    TEXT(22, typeName2, kLM),
    TEXT(23, typeName3, kLM),
    NAMED(24, defaultInputOpenOption, kLM),
    NAMED(25, msgDeliverySequence, kLM),
    NAMED(26, shareability, kLM),
    NUMBER(27, retentionInterval, kLM),
    NAMED(29, hardenGetBackout, kLM),
    NUMBER(30, typeValue, kLM),
    TEXT(31, typeName1, kLM),
    TEXT(32, typeName1, kRemote),
    TEXT(33, typeName2, kRemote),
    TEXT(34, typeName3, kRemote),
    TEXT(35, typeName1, kAlias),
    NAMED(38, scope, kLocal | kAlias | kRemote),
    NAMED(39, distributionLists, kLM),
    TEXT(41, clusterName, kLocal | kAlias | kRemote | kCluster),
    TEXT(42, clusterNamelist, kLocal | kAlias | kRemote),
    TEXT(43, typeName1, kCluster),
    NAMED(44, typeValue, kCluster),
    NAMED(45, defaultBind, kLocal | kAlias | kRemote | kCluster),
    TEXT(46, typeName2, kCluster),
    NAMED(49, npmClass, kLM),
    NAMED(50, accountingQ, kLM),
    NAMED(51, monitoringQ, kLM),
    NAMED(52, statisticsQ, kLM),
    NUMBER(53, clwlQueuePriority, kLocal | kAlias | kRemote | kCluster),
    NUMBER(54, clwlQueueRank, kLocal | kAlias | kRemote | kCluster),
    NAMED(55, clwlUseQ, kLocal),
};
// An entry added or dropped stops the build until this count is changed with it.
static_assert(std::size(kParameters) == 51);

#undef TEXT
#undef NAMED
#undef NUMBER

// The leading text of a blank-padded field equals the given text over its length.
bool beginsWith(const char* field, size_t width, const char* text) {
  // An empty text has length 0 and matches every field, which is how a missing CLUSTER term
  // selects all clusters. "QM1" matches both "QM1" and "QM1.EAST".
  const size_t length = std::strlen(text);
  return length <= width && std::memcmp(field, text, length) == 0;
}

// The value of each equality text term on the column into field (a "not
// equal" term is left to the row filter); a column given by more than one
// term is cleared.
void ReadQueueFilter(qnagf& request, QueueDefinitionFilter& filter) {
  struct Column {
    const char* name;
    char* field;
    int terms;
  } columns[] = {{"QNAME", filter.queueName, 0},
                 {"CLUSTER", filter.clusterName, 0},
                 {"CLUSQMGR", filter.clusterQmgrName, 0}};
  request.ResetFilterInfo();
  FLT1_FILTERINFO* term = nullptr;
  while (request.GetFilterInfo(&term) == 0) {
    for (Column& column : columns) {
      if (std::strcmp(term->column, column.name) != 0) continue;
      if (term->valueType == FLT1_VALUE_TEXT && term->compare == INTF_EQ) {
        CopyFilterText(column.field, sizeof filter.queueName, *term);
      }
      // Terms of other kinds count as well: QNAME = A together with QNAME <> B makes two, so the
      // name is cleared, the inquiry asks for all queues and the row filter applies both terms.
      ++column.terms;
    }
  }
  for (Column& column : columns) {
    if (column.terms > 1) column.field[0] = '\0';
  }
  // A blank name counts as no term; left in place it would make SelectQueueDetails look for
  // cluster queues only.
  if (filter.clusterQmgrName[0] == ' ') filter.clusterQmgrName[0] = '\0';
}

}  // namespace

// Queue types are not the mask bits and must be translated first: type 3 becomes bit 4, so mask 12
// (4 + 8) gives 1 and mask 3 (1 + 2) gives 0.
int ZVX_RowParmForQType(int mask, long queueType) {
  int bit = 0;
  switch (queueType) {
    case 1: bit = kLocal; break;
    case 2: bit = kModel; break;
    case 3: bit = kAlias; break;
    case 6: bit = kRemote; break;
    case 7: bit = kCluster; break;
    default: return 0;
  }
  return (mask & bit) != 0 ? 1 : 0;
}

bool SelectQueueDetails(const ZVX_QueueDetails& details, const QueueDefinitionFilter& filter) {
  // The presence of a CLUSQMGR term switches between two disjoint sets: without it every queue but
  // the cluster queues, with it cluster queues alone. A CLUSTER term without CLUSQMGR has no
  // effect here and is left to the row filter.
  if (filter.clusterQmgrName[0] == '\0') return details.queueType != kClusterQueue;
  return details.queueType == kClusterQueue &&
         beginsWith(details.clusterName, sizeof details.clusterName, filter.clusterName) &&
         beginsWith(details.typeName1, sizeof details.typeName1, filter.clusterQmgrName);
}

void ForEachQueueParameterRow(const ZVX_QueueDetails& details, const ZVX_Originnode_Data& origin,
                              const CollectorTrace& trace, const std::function<void(zvx_qmq_def_data_t&)>& add) {
  // One row is reused for all parameters of the queue, so add must take what it needs before it
  // returns; the columns set before the loop stay the same in each row.
  zvx_qmq_def_data_t row;
  std::memset(&row, 0, sizeof row);
  FillOriginColumns(origin, row.originnode, row.qmname, row.host_name);
  std::memcpy(row.qname, details.queueName, sizeof row.qname);
  std::memcpy(row.cluster, details.clusterName, sizeof row.cluster);
  // Only for a cluster queue does typeName1 hold the queue manager's name; for other types it is
  // the value of parameter 31, 32 or 35 and must not reach this column.
  if (details.queueType == kClusterQueue) {
    std::memcpy(row.clusqmgr, details.typeName1, sizeof row.clusqmgr);
  } else {
    std::memset(row.clusqmgr, ' ', sizeof row.clusqmgr);
  }
  const char* base = reinterpret_cast<const char*>(&details);
  for (const QueueParameter& p : kParameters) {
    // Entries for kAll skip the type check because ZVX_RowParmForQType gives 0 for an unknown type
    // even with mask 31. A queue of type 5 thus still reports parameters 1, 2, 3, 6, 7 and 8.
    if (p.types != kAll && ZVX_RowParmForQType(static_cast<int>(p.types), details.queueType) == 0) continue;
    row.parm_name = p.parameter;
    row.parm_desc = p.parameter;
    // The enumeration name is terminated text; cleared first so that no byte
    // of the previous row's longer name follows it.
    std::memset(row.parm_type, 0, sizeof row.parm_type);
    ZVX_Enumerate(row.parm_value, sizeof row.parm_value, base + p.offset, p.length, p.kind, kEnumQueueDefinition,
                  p.parameter, row.parm_type);
    FillUtf8Column(row.uparm_val, sizeof row.uparm_val, row.parm_value, sizeof row.parm_value, origin.ccsid, trace);
    add(row);
  }
}

}  // namespace zvx

zvx_qmq_def_agent::zvx_qmq_def_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmq_def_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmq_def_agent::~zvx_qmq_def_agent() { TakeSampleDestructor(); }

void zvx_qmq_def_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_def_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  zvx::ReadQueueFilter(*this, filter);
}

void zvx_qmq_def_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_def_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  if (filter.queueName[0] == '\0') std::strcpy(filter.queueName, "*");
  char qmgrName[49];
  std::memcpy(qmgrName, originNode->qmname, 48);
  qmgrName[48] = '\0';
  zvx::qinfoDataHandle handle;
  zvx::ZVX_QueueDetails* details = nullptr;
  // A return of 0 ends the walk; the same handle goes into each call, so it lives outside the
  // loop.
  while (zvx::ZVX_GetQueueDetails(&details, &handle, filter.queueName, qmgrName) != 0) {
    if (!zvx::SelectQueueDetails(*details, filter)) continue;
    zvx::ForEachQueueParameterRow(*details, *originNode, trace, [this](zvx_qmq_def_data_t& row) { AddData(&row, 1); });
  }
}

void zvx_qmq_def_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_def_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

int zvx_qmq_def_agent::ColumnIsException(char* row, char* column, _IntfOper op, char* value) {
  const auto& fields = *reinterpret_cast<const zvx_qmq_def_data_t*>(row);
  int decided = zvx::GenericNameTerm(column, "QNAME", op, value, fields.qname, sizeof fields.qname);
  // Under a CLUSQMGR term the queues were selected by the beginning of their names, so both
  // cluster columns are tested the same way before the base class is asked. Otherwise a queue of
  // "QM1.EAST", selected by "QM1", would be left to the base class's own comparison.
  if (decided < 0 && filter.clusterQmgrName[0] != '\0') {
    decided = zvx::BeginsWithTerm(column, "CLUSQMGR", op, value, fields.clusqmgr, sizeof fields.clusqmgr);
    if (decided < 0) decided = zvx::BeginsWithTerm(column, "CLUSTER", op, value, fields.cluster, sizeof fields.cluster);
  }
  return decided >= 0 ? decided : zvx_qmq_def_base::ColumnIsException(row, column, op, value);
}
