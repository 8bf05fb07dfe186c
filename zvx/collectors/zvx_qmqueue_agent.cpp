/*
 * Turns the queue definitions held in the model into table rows. Construction finds the origin
 * node and settles the row limits; TakeSample gives SampleList a QueueDefinitions walker, which
 * supplies locking, stepping, counting and skipping. The walker keeps its record and iterator
 * between steps, so first must come before next, skip or fill, with the resource lock held.
 */
#include "zvx_qmqueue_agent.h"

#include <cstring>

#include "zvx/access/definitions.h"
#include "zvx/access/field_format.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_columns.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/collectors/demand_collector.h"

namespace zvx {

namespace {

constexpr int32_t kLocalQueue = 1;
constexpr int32_t kModelQueue = 2;
constexpr int32_t kClusterQueue = 7;
constexpr int32_t kMainframePlatform = 1;

// The queue definitions of the model, walked with modes 1, 2 and 3.
class QueueDefinitions {
 public:
  QueueDefinitions(const ZVX_Originnode_Data& origin, const CollectorTrace& trace)
      : origin_(origin), trace_(trace) {}
  bool lock() { return LockResources(); }
  void unlock() { UnlockResources(); }
  bool first() { return step(1); }
  bool next() { return step(2); }
  void end() { step(3); }
  // Reads the shared list without locking, so the caller must hold the lock; the constructor uses
  // EntriesUnderLock instead.
  size_t count() const { return pAGFVXManagerResource->Queues.entries(); }
  // Moves forward by the given number of queues: skip(5) passes over 4 in the iterator and the
  // step reads the fifth. The number must be at least 1, since 0 - 1 wraps to the largest size_t.
  bool skip(size_t queues) {
    ZVX_SkipQueueDefinitions(iterator_, queues - 1);
    return step(2);
  }
  // Dereferences record_, so first, next or skip must have returned true before.
  void fill(zvx_qmqueue_data_t& row) { FillQueueRow(row, *record_, origin_, trace_); }

 private:
  bool step(int mode) {
    ZVX_GetQueueDefinitions("", origin_.qmname, "", "", &record_, 0, &iterator_, mode, nullptr);
    return record_ != nullptr;
  }
  const ZVX_Originnode_Data& origin_;
  const CollectorTrace& trace_;
  ZVX_GetQueueDefinitions_Data* record_ = nullptr;
  void* iterator_ = nullptr;
};

}  // namespace

// Sets the same columns on every path, with fillers where a queue type or platform has no value,
// so a row used again keeps nothing from the queue before.
void FillQueueRow(zvx_qmqueue_data_t& row, const ZVX_GetQueueDefinitions_Data& record,
                  const ZVX_Originnode_Data& origin, const CollectorTrace& trace) {
  std::memcpy(row.qname, record.qname, sizeof row.qname);
  std::memcpy(row.qdesc, record.qdesc, sizeof row.qdesc);
  FillUtf8Column(row.uqdesc, sizeof row.uqdesc, record.qdesc, sizeof record.qdesc, origin.ccsid, trace);
  row.qtype = record.qtype;
  row.qput_inh = record.qput_inh;
  row.qdefstate = record.current;
  row.qdefper = record.qdefper;
  row.qdefprio = record.qdefprio;
  std::memcpy(row.qcluster, record.qcluster, sizeof row.qcluster);
  std::memcpy(row.qclusnl, record.qclusnl, sizeof row.qclusnl);
  ZVX_FormatDateTime(row.altdat_tim, 0, record.altdate, record.alttime, nullptr);

  // Both flags can be false: types 1 and 2 get creation values, type 7 cluster values, and type 3,
  // for example, gets fillers for both.
  const bool localOrModel = record.qtype == kLocalQueue || record.qtype == kModelQueue;
  const bool cluster = record.qtype == kClusterQueue;
  // A cluster queue's record carries its cluster date, time and queue type in
  // the fields that hold creation date, time and definition type otherwise.
  if (localOrModel) {
    ZVX_FormatDateTime(row.qcrdat_tim, 0, record.crdate, record.crtime, nullptr);
  } else {
    std::memset(row.qcrdat_tim, '0', sizeof row.qcrdat_tim);
  }
  // A cluster queue's qdeftype must not reach this column: qtype 7 with record.qdeftype 1 gives
  // row.qdeftype -1 and row.clqtype 1.
  row.qdeftype = localOrModel ? record.qdeftype : -1;
  row.qusage = localOrModel ? record.qusage : -1;
  if (cluster) {
    ZVX_FormatDateTime(row.cldat_tim, 0, record.crdate, record.crtime, nullptr);
    row.clqtype = record.qdeftype;
    std::memcpy(row.qclusqmgr, record.qclusqmgr, sizeof row.qclusqmgr);
  } else {
    std::memset(row.cldat_tim, '0', sizeof row.cldat_tim);
    row.clqtype = 255;
    std::memset(row.qclusqmgr, ' ', sizeof row.qclusqmgr);
  }
  if (origin.platform == kMainframePlatform) {
    std::memcpy(row.qsgname, record.qsgname, sizeof row.qsgname);
    std::memcpy(row.strname, record.strname, sizeof row.strname);
    row.qsgdisp = record.qsgdisp;
  } else {
    std::memset(row.qsgname, ' ', sizeof row.qsgname);
    std::memset(row.strname, ' ', sizeof row.strname);
    row.qsgdisp = 0;
  }
}

}  // namespace zvx

zvx_qmqueue_agent::zvx_qmqueue_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmqueue_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmqueue_agent::~zvx_qmqueue_agent() { TakeSampleDestructor(); }

void zvx_qmqueue_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmqueue_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  queueName[0] = '\0';
  zvx::ReadRowLimits(*this, limits, zvx::SetFirstnLastn);
  // Construction runs outside the walk's lock, so the count takes its own; the number of queues
  // can differ by the time TakeSample runs.
  zvx::ApplyAllocationDefault(
      *this, limits,
      [] { return zvx::EntriesUnderLock(zvx::pAGFVXManagerResource->Queues); }, trace);
}

void zvx_qmqueue_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmqueue_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  zvx_qmqueue_data_t row;
  std::memset(&row, 0, sizeof row);
  // FillQueueRow does not touch the origin columns, so one fill before the walk is enough.
  zvx::FillOriginColumns(*originNode, row.originnode, row.qmname, row.host_name);
  zvx::QueueDefinitions queues(*originNode, trace);
  zvx::SampleList(*this, row, queues, limits);
}

void zvx_qmqueue_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmqueue_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

int zvx_qmqueue_agent::ColumnIsException(char* row, char* column, _IntfOper op, char* value) {
  const auto& fields = *reinterpret_cast<const zvx_qmqueue_data_t*>(row);
  // A negative result means the helper did not decide the term, and the base class does.
  const int generic = zvx::GenericNameTerm(column, "QNAME", op, value, fields.qname, sizeof fields.qname);
  return generic >= 0 ? generic : zvx_qmqueue_base::ColumnIsException(row, column, op, value);
}
