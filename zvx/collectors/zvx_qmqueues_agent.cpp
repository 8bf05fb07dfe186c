/*
 * Builds queue rows from the current statistics. Construction finds the origin node and settles
 * the row limits; TakeSample hands SampleList a QueueStatistics walker, whose Reader fetches
 * records and passes over aliases that do not lead to a queue. For a record, FillQueueStatusRow
 * writes the queue's attributes, then FillQueueStatusInterval adds the interval figures or the
 * defaults for a queue without any. The walk needs the resource lock throughout.
 */
#include "zvx_qmqueues_agent.h"

#include <cstring>

#include "zvx/access/field_format.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_columns.h"
#include "zvx/collectors/statistics_columns.h"
#include "zvx/collectors/statistics_walk.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/collectors/demand_collector.h"

namespace zvx {

namespace {

constexpr int32_t kMainframePlatform = 1;
// The statistics code's mark for an alias whose base object is not a queue.
constexpr int32_t kBaseNotAQueue = 999;

// The current statistics of every queue, one row per entry, under the resource lock.
class QueueStatistics {
 public:
  // walk_ is built from manager_.text, so manager_ must stay declared before walk_: members are
  // initialised in declaration order, not in the order of this list.
  QueueStatistics(const ZVX_Originnode_Data& origin, const CollectorTrace& trace)
      : origin_(origin), trace_(trace), manager_(origin.qmname), walk_(Reader{manager_.text}) {}
  bool lock() { return LockResources(); }
  void unlock() { UnlockResources(); }
  bool first() { return walk_.first(); }
  bool next() { return walk_.next(); }
  void end() { walk_.end(); }
  size_t count() const { return QueueStatisticsEntries(); }
  void fill(zvx_qmqueues_data_t& row) {
    FillQueueStatusRow(row, walk_.record(), origin_, trace_);
    // Runs second, so that for a queue without an entry its qusage of -1 replaces the value copied
    // by the first call.
    FillQueueStatusInterval(row, walk_.record(), walk_.entry());
  }

 private:
  struct Reader {
    char* managerName;
    // Reads in the mode the walk asks for, then goes on in mode 2 while the record is an alias
    // marked 999, until a usable record or null comes back. Mode 3 skips the loop, since an ended
    // walk must not be advanced again.
    void operator()(ZVX_GetQueueStatistics_Data** record, void** cursor, int mode) const {
      char none[1] = "";
      ZVX_GetQueueStatistics(none, managerName, record, StatCurrent, cursor, mode, nullptr);
      while (mode != 3 && *record != nullptr && (*record)->definitionType == kBaseNotAQueue) {
        ZVX_GetQueueStatistics(none, managerName, record, StatCurrent, cursor, 2, nullptr);
      }
    }
  };
  const ZVX_Originnode_Data& origin_;
  const CollectorTrace& trace_;
  ManagerName manager_;
  StatisticsWalk<ZVX_GetQueueStatistics_Data, ZVX_QueueStats, Reader> walk_;
};

}  // namespace

void FillQueueStatusRow(zvx_qmqueues_data_t& row, const ZVX_GetQueueStatistics_Data& record,
                        const ZVX_Originnode_Data& origin, const CollectorTrace& trace) {
  std::memcpy(row.qname, record.queueName, sizeof row.qname);
  row.qtype = record.queueType;
  row.qusage = record.usage;
  row.qdeftype = record.definitionType == 0 ? -1 : record.definitionType;
  row.qdefstate = record.definitionState;
  row.qdepthresh = record.depthHighLimit;
  // Widened to 64 bits before multiplying so the product cannot overflow: 80 gives 800, while
  // 300000000 gives 3000000000, more than an int32_t holds, which Saturate32 has to bring into
  // range.
  row.qdepthrpct = Saturate32(int64_t{record.depthHighLimit} * 10);
  row.qmaxdep = record.maxDepth;
  std::memcpy(row.process, record.processName, sizeof row.process);
  std::memcpy(row.initq, record.initiationQueueName, sizeof row.initq);
  FillUtf8Column(row.uqdesc, sizeof row.uqdesc, record.description, sizeof record.description, origin.ccsid,
                 trace);
  if (origin.platform == kMainframePlatform) {
    std::memcpy(row.stg_class, record.storageClass, sizeof row.stg_class);
    FillPoolId(row.pageset_id, record.pageSetId);
    FillPoolId(row.pool_id, record.bufferPoolId);
    std::memcpy(row.qsgname, record.sharingGroupName, sizeof row.qsgname);
    std::memcpy(row.strname, record.structureName, sizeof row.strname);
    row.qsgdisp = record.sharingDisposition;
  } else {
    std::memset(row.stg_class, ' ', sizeof row.stg_class);
    std::memset(row.pageset_id, ' ', sizeof row.pageset_id);
    std::memset(row.pool_id, ' ', sizeof row.pool_id);
    std::memset(row.qsgname, ' ', sizeof row.qsgname);
    std::memset(row.strname, ' ', sizeof row.strname);
    // FillQueueRow stores 0 for these platforms, so the two tables differ in this column.
    row.qsgdisp = -2;
  }
}

void FillQueueStatusInterval(zvx_qmqueues_data_t& row, const ZVX_GetQueueStatistics_Data& record,
                             const ZVX_QueueStats* entry) {
  // A null entry is a normal case, a queue with no interval to show, and falls through to the
  // defaults.
  if (entry != nullptr) {
    FillQueueInterval(row, record, *entry);
    return;
  }
  // The zeroing in TakeSample happens once, before the first queue, so without these defaults a
  // reused row could show the previous queue's figures.
  std::memset(row.qcrdat_tim, '0', sizeof row.qcrdat_tim);
  std::memset(row.qlastput, '0', sizeof row.qlastput);
  std::memset(row.qlastread, '0', sizeof row.qlastread);
  // -1 keeps an attribute without a value apart from a real 0.
  row.qusage = row.qretintex = row.qput_inh = row.qget_inh = row.qtrigg = row.qttype = -1;
  // -4 sets these two apart from both the -1 of the attributes and the 0 of the counters.
  row.qtimezero = row.qtimefull = -4;
  row.qopopens = row.qipopens = row.qtopens = row.qcurdep = row.qhighdep = row.qpctfull = 0;
  row.qtdepth = row.qtmsgpri = row.int_time = row.cnttranpgm = row.msgsput = row.msgsread = 0;
  row.msgsbrowsd = row.insizeavg = row.outsizeavg = row.avgvxtime = row.avgapptime = row.curropexcl = 0;
  row.qputrate = row.qreadrate = 0;
}

}  // namespace zvx

zvx_qmqueues_agent::zvx_qmqueues_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmqueues_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmqueues_agent::~zvx_qmqueues_agent() { TakeSampleDestructor(); }

void zvx_qmqueues_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmqueues_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  queueName[0] = '\0';
  zvx::ReadRowLimits(*this, limits, zvx::SetFirstnLastn);
  // The count takes the lock for itself and gives it back; the walk in TakeSample locks anew.
  zvx::ApplyAllocationDefault(
      *this, limits,
      [] { return zvx::CountUnderLock(zvx::QueueStatisticsEntries); }, trace);
}

void zvx_qmqueues_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmqueues_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  zvx_qmqueues_data_t row;
  std::memset(&row, 0, sizeof row);
  zvx::FillOriginColumns(*originNode, row.originnode, row.qmname, row.host_name);
  zvx::QueueStatistics queues(*originNode, trace);
  zvx::SampleList(*this, row, queues, limits);
}

void zvx_qmqueues_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmqueues_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

int zvx_qmqueues_agent::ColumnIsException(char* row, char* column, _IntfOper op, char* value) {
  const auto& fields = *reinterpret_cast<const zvx_qmqueues_data_t*>(row);
  // The cast above requires a QMQUEUES row; a negative result passes the term to the base class.
  const int generic = zvx::GenericNameTerm(column, "QNAME", op, value, fields.qname, sizeof fields.qname);
  return generic >= 0 ? generic : zvx_qmqueues_base::ColumnIsException(row, column, op, value);
}
