/*
 * Lists channel definitions as rows. Construction reads the row limits and reduces the CHTYPE
 * terms to a selector; TakeSample prepares a row with the origin columns and gives SampleList an
 * adapter that supplies locking, stepping, counting and filling. The selector narrows the walk
 * itself, while generic names are tested row by row in ColumnIsException. The limits must be read
 * before the allocation default is applied to them.
 */
#include "zvx_qmchannel_agent.h"

#include <cstring>

#include "zvx/access/field_format.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_columns.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/collectors/demand_collector.h"

namespace zvx {

namespace {

// The one CHTYPE value that can narrow the walk; a term on another value leaves the selector at
// all entries.
constexpr int32_t kClusterQmgrEntry = 254;
constexpr int32_t kMainframePlatform = 1;

// The channel definitions of the model in the selector's subset, walked with
// modes 1, 2 and 3.
class ChannelDefinitions {
 public:
  // Origin and trace are kept as references, so both must outlive this object.
  ChannelDefinitions(ChannelDefType selector, const ZVX_Originnode_Data& origin, const CollectorTrace& trace)
      : selector_(selector), origin_(origin), trace_(trace) {}
  bool lock() { return LockResources(); }
  void unlock() { UnlockResources(); }
  bool first() { return step(1); }
  bool next() { return step(2); }
  void end() { step(3); }
  // Counts the whole container whatever the selector, so it can exceed the number of entries the
  // walk visits.
  size_t count() const { return pAGFVXManagerResource->Channels.entries(); }
  // Dereferences the current record, so it may be called only after first() or next() has returned
  // true.
  void fill(zvx_qmchannel_data_t& row) { FillChannelRow(row, *record_, origin_, trace_); }

 private:
  bool step(int mode) {
    // The iterator is a member so that mode 2 resumes where the previous call stopped; mode 3
    // closes the walk and its result is ignored. A null record means there are no more entries.
    ZVX_GetChannelDefinitions("", origin_.qmname, 0, selector_, "", "", &record_, 0, &iterator_, mode, nullptr);
    return record_ != nullptr;
  }
  ChannelDefType selector_;
  const ZVX_Originnode_Data& origin_;
  const CollectorTrace& trace_;
  ZVX_GetChannelDefinitions_Data* record_ = nullptr;
  void* iterator_ = nullptr;
};

}  // namespace

void FillChannelRow(zvx_qmchannel_data_t& row, const ZVX_GetChannelDefinitions_Data& record,
                    const ZVX_Originnode_Data& origin, const CollectorTrace& trace) {
  // The copy length is the column's width, so the record's field must be at least as wide. The
  // same holds for the other copies here.
  std::memcpy(row.chname, record.chname, sizeof row.chname);
  FillString(row.chconnam, record.chconnam, sizeof row.chconnam, sizeof record.chconnam);
  std::memcpy(row.chdesc, record.chdesc, sizeof row.chdesc);
  // The description goes out twice: as raw bytes above, and here converted from the origin's
  // character set.
  FillUtf8Column(row.uchdesc, sizeof row.uchdesc, record.chdesc, sizeof record.chdesc, origin.ccsid, trace);
  row.chtype = record.chtype;
  row.chtrtype = record.chtrtype;
  row.chbatsize = record.chbatsize;
  row.chmaxml = record.chmaxml;
  row.chdefstate = record.current;
  std::memcpy(row.cluster, record.cluster, sizeof row.cluster);
  std::memcpy(row.clusnl, record.clusnl, sizeof row.clusnl);
  std::memcpy(row.clusqmgr, record.clusqmgr, sizeof row.clusqmgr);
  row.clqmtype = record.clqmtype;
  row.cldeftype = record.cldeftype;
  row.suspend = record.suspend;
  ZVX_FormatDateTime(row.altdat_tim, 0, record.altdate, record.alttime, nullptr);
  ZVX_FormatDateTime(row.cldat_tim, 0, record.cldate, record.cltime, nullptr);
  // Both branches write both columns, so a row that is filled repeatedly keeps nothing from the
  // record before.
  if (origin.platform == kMainframePlatform) {
    std::memcpy(row.qsgname, record.qsgname, sizeof row.qsgname);
    row.qsgdisp = record.qsgdisp;
  } else {
    std::memset(row.qsgname, ' ', sizeof row.qsgname);
    row.qsgdisp = 0;
  }
}

ChannelDefType ReadChannelSelector(qnagf& request) {
  ChannelDefType selector = ChannelDefAll;
  int terms = 0;
  // Rewinds the filter so that the scan begins at the first term, even if the terms were read
  // before.
  request.ResetFilterInfo();
  FLT1_FILTERINFO* term = nullptr;
  while (request.GetFilterInfo(&term) == 0) {
    if (std::strcmp(term->column, "CHTYPE") != 0) continue;
    // Counted before the type and value checks, so a CHTYPE term that cannot set the selector
    // still counts towards the limit of one.
    ++terms;
    int32_t value = 0;
    if (term->valueType != FLT1_VALUE_INTEGER || term->valueLength != sizeof value) continue;
    // The term's value is raw bytes with no promised alignment, hence a copy after the length
    // check.
    std::memcpy(&value, term->value, sizeof value);
    if (value != kClusterQmgrEntry) continue;
    if (term->compare == INTF_EQ) selector = ChannelDefClusterQmgr;
    if (term->compare == INTF_NE) selector = ChannelDefDefined;
  }
  // One term "equal to 254" gives the cluster entries. Add a second CHTYPE term on any value and
  // terms is 2, so the walk widens to all entries instead of trusting the last term seen.
  return terms > 1 ? ChannelDefAll : selector;
}

}  // namespace zvx

zvx_qmchannel_agent::zvx_qmchannel_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmchannel_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmchannel_agent::~zvx_qmchannel_agent() { TakeSampleDestructor(); }

void zvx_qmchannel_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmchannel_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  channelName[0] = '\0';
  zvx::ReadRowLimits(*this, limits, zvx::SetFirstnLastn);
  selector = zvx::ReadChannelSelector(*this);
  // The count is passed as a callable that takes the lock itself, so it must not run while this
  // code already holds that lock unless the lock is recursive.
  zvx::ApplyAllocationDefault(
      *this, limits,
      [] { return zvx::EntriesUnderLock(zvx::pAGFVXManagerResource->Channels); }, trace);
}

void zvx_qmchannel_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmchannel_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  zvx_qmchannel_data_t row;
  // FillChannelRow leaves the origin columns alone, so they are set once here, after the clearing
  // that would otherwise erase them.
  std::memset(&row, 0, sizeof row);
  zvx::FillOriginColumns(*originNode, row.originnode, row.qmname, row.host_name);
  zvx::ChannelDefinitions channels(selector, *originNode, trace);
  zvx::SampleList(*this, row, channels, limits);
}

void zvx_qmchannel_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmchannel_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

int zvx_qmchannel_agent::ColumnIsException(char* row, char* column, _IntfOper op, char* value) {
  const auto& fields = *reinterpret_cast<const zvx_qmchannel_data_t*>(row);
  // A negative result means the helper did not decide the term, and the base class compares it.
  // Zero or more is the final answer.
  const int generic = zvx::GenericNameTerm(column, "CHNAME", op, value, fields.chname, sizeof fields.chname);
  return generic >= 0 ? generic : zvx_qmchannel_base::ColumnIsException(row, column, op, value);
}
