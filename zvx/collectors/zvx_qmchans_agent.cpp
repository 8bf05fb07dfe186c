/*
 * Reports the current state of channel instances. TakeSample prepares a row with the origin
 * columns and gives SampleList an adapter over a statistics walk; each step yields a record and
 * possibly an interval entry. FillChannelStatusRow writes the identity columns from the record,
 * then either the entry's figures or a fixed set of not-running values. Limits and the allocation
 * default are settled during construction, before any sampling.
 */
#include "zvx_qmchans_agent.h"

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
constexpr int32_t kNotRunning = 101;
constexpr int32_t kNoInDoubtStatus = 255;

// The current statistics of every channel instance, one row per entry, under the resource lock.
class ChannelStatistics {
 public:
  explicit ChannelStatistics(const ZVX_Originnode_Data& origin)
      : origin_(origin), manager_(origin.qmname), walk_(Reader{manager_.text}) {}
  bool lock() { return LockResources(); }
  void unlock() { UnlockResources(); }
  bool first() { return walk_.first(); }
  bool next() { return walk_.next(); }
  void end() { walk_.end(); }
  size_t count() const { return ChannelStatisticsEntries(); }
  // Passes the entry on as a pointer because it may be null; the fill function turns that case
  // into a not-running row.
  void fill(zvx_qmchans_data_t& row) { FillChannelStatusRow(row, walk_.record(), walk_.entry(), origin_); }

 private:
  struct Reader {
    char* managerName;
    void operator()(ZVX_GetChannelStatistics_Data** record, void** cursor, int mode) const {
      // A local array gives the call a writable pointer, which a string literal would not.
      char none[1] = "";
      ZVX_GetChannelStatistics(none, none, managerName, record, StatCurrent, cursor, mode, nullptr);
    }
  };
  const ZVX_Originnode_Data& origin_;
  ManagerName manager_;
  StatisticsWalk<ZVX_GetChannelStatistics_Data, ZVX_ChanStats, Reader> walk_;
};

// Sets every figure explicitly instead of relying on a cleared row, so values of a running
// instance written earlier to the same row do not remain. The identity columns must already be
// filled by the caller.
void FillNotRunning(zvx_qmchans_data_t& row, const ZVX_GetChannelStatistics_Data& record) {
  row.chstatus = kNotRunning;
  row.chindoubt = kNoInDoubtStatus;
  row.chmsgs = row.chrate = row.chabysnt = row.chabyrcv = row.chabusnt = row.chaburcv = row.chbatcmp = 0;
  row.chcurmsgs = row.chcurseqno = row.chlstseqno = row.int_time = 0;
  row.shtretry = row.lngretry = row.timretry = 0;
  // These timestamps are filled with the character '0', not with zero bytes, and the text columns
  // below with blanks.
  std::memset(row.chsdat_tim, '0', sizeof row.chsdat_tim);
  std::memset(row.chlm_dttm, '0', sizeof row.chlm_dttm);
  std::memset(row.ssl_d_t, '0', sizeof row.ssl_d_t);
  std::memset(row.chcurluwid, ' ', sizeof row.chcurluwid);
  std::memset(row.chlstluwid, ' ', sizeof row.chlstluwid);
  std::memset(row.locladdr, ' ', sizeof row.locladdr);
  std::memset(row.rqmname, ' ', sizeof row.rqmname);
  std::memset(row.rappltag, ' ', sizeof row.rappltag);
  std::memset(row.mcajobnm, ' ', sizeof row.mcajobnm);
  // The queue depth comes from the record, so it is reported even when the channel is not running.
  row.chxmitqd = record.xmitQueueDepth;
  // These columns get -1, which keeps them apart from the counters set to 0 above.
  row.stcomprate = row.ltcomprate = row.stcomptime = row.ltcomptime = row.stexittime = row.ltexittime = -1;
  row.stnettime = row.ltnettime = row.stxqtime = row.ltxqtime = row.substate = row.stbachz = row.ltbachz = -1;
  row.xqmsgsa = row.sslrkeys = row.dftcomphdr = row.lstcomhdr = row.dftcommsg = row.lstcommsg = -1;
  row.mcastat = row.stopreq = -1;
}

}  // namespace

void FillChannelStatusRow(zvx_qmchans_data_t& row, const ZVX_GetChannelStatistics_Data& record,
                          const ZVX_ChanStats* entry, const ZVX_Originnode_Data& origin) {
  if (origin.platform == kMainframePlatform) {
    std::memcpy(row.qsgname, record.sharingGroupName, sizeof row.qsgname);
    row.qsgdisp = record.sharingDisposition;
  } else {
    std::memset(row.qsgname, ' ', sizeof row.qsgname);
    row.qsgdisp = 0;
  }
  std::memcpy(row.chname, record.channelName, sizeof row.chname);
  std::memcpy(row.chconnam, record.connectionName, sizeof row.chconnam);
  // Provisional: a running instance has this name replaced by the one in its entry, while a
  // not-running row keeps it.
  std::memcpy(row.chxmitqn, record.xmitQueueName, sizeof row.chxmitqn);
  row.chdefstate = record.definitionState;
  row.chtype = record.channelType;
  row.chtrtype = record.transportType;
  // An entry alone is not enough. With an entry present but an instanceState of 0, the row still
  // gets the not-running values.
  if (entry == nullptr || record.instanceState != 1) {
    FillNotRunning(row, record);
    return;
  }
  FillChannelInterval(row, *entry);
  std::memcpy(row.chxmitqn, entry->xmitQueueName, sizeof row.chxmitqn);
  // The retry figures need both the record and the entry, and are written after the interval
  // columns so that these values are the ones that stand.
  const RetryFigures retries = ChannelRetries(record, *entry);
  row.shtretry = retries.shortRetries;
  row.lngretry = retries.longRetries;
  row.timretry = retries.retryTime;
}

}  // namespace zvx

zvx_qmchans_agent::zvx_qmchans_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmchans_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmchans_agent::~zvx_qmchans_agent() { TakeSampleDestructor(); }

void zvx_qmchans_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmchans_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  channelName[0] = '\0';
  connectionName[0] = '\0';
  zvx::ReadRowLimits(*this, limits, zvx::SetFirstnLastn);
  // The limits are read first because this step takes them as input. The counting function is
  // passed, not its result, and CountUnderLock wraps it when the callable runs.
  zvx::ApplyAllocationDefault(
      *this, limits, [] { return zvx::CountUnderLock(zvx::ChannelStatisticsEntries); }, trace);
}

void zvx_qmchans_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmchans_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  zvx_qmchans_data_t row;
  // Clearing comes before the origin columns, which are filled once because FillChannelStatusRow
  // does not touch them.
  std::memset(&row, 0, sizeof row);
  zvx::FillOriginColumns(*originNode, row.originnode, row.qmname, row.host_name);
  // The adapter holds a reference to the origin node and must not outlive it.
  zvx::ChannelStatistics channels(*originNode);
  zvx::SampleList(*this, row, channels, limits);
}

void zvx_qmchans_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmchans_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

int zvx_qmchans_agent::ColumnIsException(char* row, char* column, _IntfOper op, char* value) {
  const auto& fields = *reinterpret_cast<const zvx_qmchans_data_t*>(row);
  // A result of zero or more settles the generic name test; a negative one leaves the term to the
  // base class.
  const int generic = zvx::GenericNameTerm(column, "CHNAME", op, value, fields.chname, sizeof fields.chname);
  return generic >= 0 ? generic : zvx_qmchans_base::ColumnIsException(row, column, op, value);
}
