/*
 * Gives the records made from one message their shared header and decides how long a list keeps
 * such records. parsePCF copies in one header parameter per call; once both ends of the interval
 * are there, MakeSecElapsed turns the four date and time strings into the length that rates divide
 * by. The list owns its records, and its check uses their history flags and creation time to
 * choose what to delete.
 */
#include <iterator>

#include "clock/clock.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/trace.h"
#include "zvx/streams/as_records.h"

namespace zvx {

namespace {
TracePoint kPrint = RAS1_POINT("zvxacct", "AGFAccountStatisticsBase::Print");
}  // namespace

AGFAccountStatisticsBase::AGFAccountStatisticsBase() : created(agf::nowSeconds()) { init(); }

// Touches neither the history flags, secElapsed nor created, so calling it again on a record keeps
// those as they are.
void AGFAccountStatisticsBase::init() {
  initWithNull(qmgrName, sizeof qmgrName);
  initWithNull(startDate, sizeof startDate);
  initWithNull(startTime, sizeof startTime);
  initWithNull(endDate, sizeof endDate);
  initWithNull(endTime, sizeof endTime);
  commandLevel = -1;
}

void AGFAccountStatisticsBase::Print() {
  TracePrintf(kPrint, RAS1_DETAIL, "QMgr <%s> CommandLevel %d\n", qmgrName, commandLevel);
  TracePrintf(kPrint, RAS1_DETAIL, "Interval %s %s to %s %s, %d seconds\n", startDate, startTime, endDate, endTime,
              secElapsed);
  TracePrintf(kPrint, RAS1_DETAIL, "History read: table %d message %d call %d\n", hisAccess, messageHis, callHis);
}

// Returns 1 for an unknown parameter too, so the result does not say whether anything was stored.
int AGFAccountStatisticsBase::parsePCF(PCFMessageIterator& parameter) {
  switch (parameter.Parameter()) {
    case 31:
      commandLevel = parameter.Value();
      break;
    case 2015:
      PCFCopyString(qmgrName, sizeof qmgrName, parameter);
      break;
    case 2711:
      PCFCopyString(startDate, sizeof startDate, parameter);
      break;
    case 2712:
      PCFCopyString(startTime, sizeof startTime, parameter);
      break;
    case 2707:
      PCFCopyString(endDate, sizeof endDate, parameter);
      break;
    case 2708:
      PCFCopyString(endTime, sizeof endTime, parameter);
      break;
  }
  return 1;
}

int AGFAccountStatisticsBase::MakeSecElapsed() {
  time_t start = 0;
  time_t end = 0;
  if (!ConvertDateTime(start, startDate, startTime) || !ConvertDateTime(end, endDate, endTime)) return 0;
  const int64_t seconds = static_cast<int64_t>(end) - static_cast<int64_t>(start);
  // Equal or reversed times give 1, which keeps the value usable as a divisor.
  secElapsed = seconds <= 0 ? 1 : (seconds > INT32_MAX ? INT32_MAX : static_cast<int32_t>(seconds));
  return 1;
}

int AGFAccountStatisticsBase::canDelete(int tableHistory, int messageHistory, int callHistory) const {
  if ((tableHistory && !hisAccess) || (messageHistory && !messageHis) || (callHistory && !callHis)) return 0;
  return 1;
}

AGFASBaseList::~AGFASBaseList() {
  for (AGFAccountStatisticsBase* record : records_) delete record;
}

void AGFASBaseList::check(unsigned keep, int tableHistory, int messageHistory, int callHistory) {
  check(keep, tableHistory, messageHistory, callHistory, agf::nowSeconds());
}

void AGFASBaseList::check(unsigned keep, int tableHistory, int messageHistory, int callHistory, time_t now) {
  std::list<AGFAccountStatisticsBase*> kept;
  // Taking from the tail and putting at the front preserves the order: of 1 to 7 with keep 5, kept
  // becomes 3 to 7 and records_ is left with 1 and 2.
  for (unsigned n = 0; n < keep && !records_.empty(); ++n) kept.splice(kept.begin(), records_, std::prev(records_.end()));
  while (!records_.empty()) {
    const auto last = std::prev(records_.end());
    AGFAccountStatisticsBase* record = *last;
    if (record->canDelete(tableHistory, messageHistory, callHistory) || record->isOverdue(now)) {
      delete record;
      records_.erase(last);
    } else {
      kept.splice(kept.begin(), records_, last);
    }
  }
  records_.splice(records_.end(), kept);
}

}  // namespace zvx
