/*
 * Turns a request for message statistics into calls on the statistics engine, and the engine's
 * samples into rows. Construction decides from the situation name whether the request is history,
 * situation or report, and folds the filter terms into a list of groups. TakeSample walks that
 * list and chooses the engine call for each group, passing this object as the receiver;
 * returnSample builds a row from a sample handed back. The switches, the user field and the list
 * are shared by these steps, and destruction frees the list and switches history off.
 */
#include "zvx_qmmsg_stat_agent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "agf/agf.h"
#include "agf/qnagf.h"
#include "zvx/access/field_format.h"
#include "zvx/access/hex_format.h"
#include "zvx/access/message_statistics_collector.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_columns.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/collectors/request_user.h"
#include "zvx/requests/message_statistics_sample.h"
#include "zvx/runtime/log.h"

namespace {

constexpr char kHistoryPrefix[] = "UADVISOR_";
// Counted without the terminator, so that the comparison accepts any name starting with the
// prefix.
constexpr int kHistoryPrefixLength = 9;
constexpr int32_t kDefaultLatency = 12000;
constexpr int kNameWidth = 48;
constexpr int kSituationNeedsQueueMessage = 109;

// A term that is not an integer, has no value or is shorter than four bytes reads as 0, the same
// as a term of 0. The value is copied because its address need not be aligned for an integer.
int32_t integerOf(const FLT1_FILTERINFO& term) {
  int32_t value = 0;
  if (term.valueType == FLT1_VALUE_INTEGER && term.value != nullptr && term.valueLength >= sizeof value)
    std::memcpy(&value, term.value, sizeof value);
  return value;
}

// An age in hundredths as a column: truncated, -1 above the 32-bit range.
int32_t ageColumn(double age) {
  // The negated comparison also catches NaN, which fails every ordered comparison; casting it, or
  // a value above the range, would be undefined. 2147483648.0 gives -1, 99.9 gives 99.
  if (!(age <= 2147483647.0)) return -1;
  return static_cast<int32_t>(age);
}

}  // namespace

// Zero means not given at both steps: latency 0 with msgOld 500 yields 500, and both 0 yield
// 12000.
int32_t zvx_qmmsg_stat_agent::ZVX_IndexFilters::effectiveLatency() const {
  if (latency != 0) return latency;
  if (msgOld != 0) return msgOld;
  return kDefaultLatency;
}

zvx_qmmsg_stat_agent::zvx_qmmsg_stat_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmmsg_stat_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmmsg_stat_agent::~zvx_qmmsg_stat_agent() { TakeSampleDestructor(); }

// Reads originNode without a test, so callers check it for null first.
void zvx_qmmsg_stat_agent::queueManagerName(char* out) const {
  AGF_CopyUnpad(out, originNode->qmname, kNameWidth);
}

void zvx_qmmsg_stat_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_stat_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  // The field has no terminator and is copied whole into the userid column, so the unused tail
  // must be blanks.
  std::memset(userField, ' ', sizeof userField);
  filterGroups = new (std::nothrow) RWSlistCollectables;
  // On this return filterGroups stays null, which TakeSample and the destructor step both test.
  if (filterGroups == nullptr) return zvx::LogNoStorage("RWSlistCollectables");

  const char* situation = SituationName();
  if (situation != nullptr && std::strncmp(situation, kHistoryPrefix, kHistoryPrefixLength) == 0) {
    historySwitch = 1;
    interval = static_cast<int32_t>(Interval());
    if (zvx::pZVX_MessageStatisticsCollector != nullptr) {
      char qmgr[kNameWidth + 1] = {};
      if (originNode != nullptr) queueManagerName(qmgr);
      zvx::pZVX_MessageStatisticsCollector->setHistoryOn(originNode != nullptr ? qmgr : nullptr, interval);
    }
  } else if (situation != nullptr && situation[0] != '\0' && situation[0] != ' ') {
    // A name that is missing, empty or starts with a blank sets neither switch, and the request is
    // then served as a report.
    situationSwitch = 1;
    std::strncpy(situationName, situation, sizeof situationName - 1);
  }

  // The first group exists before any term is read, so a request without filters still gets one
  // pass in TakeSample.
  auto* group = new (std::nothrow) ZVX_IndexFilters;
  if (group == nullptr) return zvx::LogNoStorage("ZVX_IndexFilters");
  filterGroups->append(group);
  int queueTerms = 0;
  bool groupEnded = false;
  auto traceGroup = [&](const ZVX_IndexFilters& g) {
    if (trace.detail())
      RAS1_Printf(&trace.point(), __LINE__, "Query filters:QNAME=%s,REQTYPE=%d,GROUPMECH=%d,LATENCY=%d",
                  g.queueName, g.reqType, g.groupMech, g.latency);
  };
  ResetFilterInfo();
  FLT1_FILTERINFO* term = nullptr;
  while (GetFilterInfo(&term) == 0) {
    // A new group is opened only when another term follows the one that ended the last group;
    // opening it at the end marker would leave an empty group after the final term.
    if (groupEnded) {
      // A queue name counts only if it came from the sole QNAME term of the group. Terms of any
      // comparison are counted, so QNAME equal to A together with QNAME not equal to B leaves the
      // name empty.
      if (queueTerms > 1) group->queueName[0] = '\0';
      traceGroup(*group);
      queueTerms = 0;
      group = new (std::nothrow) ZVX_IndexFilters;
      if (group == nullptr) return zvx::LogNoStorage("ZVX_IndexFilters");
      filterGroups->append(group);
      groupEnded = false;
    }
    if (trace.detail())
      RAS1_Printf(&trace.point(), __LINE__, "FilterInfo:Column=%s,Compare=%d,Logical=%d,Function=%d", term->column,
                  term->compare, term->logical, term->function);
    const char* column = term->column != nullptr ? term->column : "";
    const bool text = term->valueType == FLT1_VALUE_TEXT && term->value != nullptr;
    if (std::strcmp(column, "QNAME") == 0) {
      ++queueTerms;
      if (text && term->compare == INTF_EQ && term->function == 0) {
        // A name too long is recorded instead of being cut, because its first 48 characters could
        // name a different queue. The first such term of the group is the one kept.
        if (zvx::TermFits(*term, kNameWidth)) {
          AGF_CopyUnpad(group->queueName, term->value, std::min<int>(term->valueLength, kNameWidth));
        } else if (group->refusedTerm.empty()) {
          group->refusedTerm = zvx::DescribeTerm(*term);
        }
      }
    } else if (std::strcmp(column, "USERID") == 0) {
      if (text) {
        // The user belongs to the whole request, not to the group. The length is kept beside the
        // bytes because ZVX_RequestUser needs it and the field is not terminated.
        userLength = std::min<int32_t>(term->valueLength, zvx::kRequestUserWidth);
        std::memcpy(userField, term->value, static_cast<size_t>(userLength));
      }
    } else if (std::strcmp(column, "GROUPMECH") == 0) {
      group->groupMech = integerOf(*term);
    } else if (std::strcmp(column, "LATENCY") == 0) {
      group->latency = integerOf(*term);
    } else if (std::strcmp(column, "REQTYPE") == 0) {
      group->reqType = integerOf(*term);
    } else if (std::strcmp(column, "MSGOLD") == 0) {
      // Only a lower bound serves as an age threshold; other comparisons on MSGOLD leave it 0.
      if (term->compare == INTF_GE || term->compare == INTF_GT) group->msgOld = integerOf(*term);
    }
    if (term->logical == FLT1_LOGICAL_END_GROUP) groupEnded = true;
  }
  // The last group has no following term to close it, so the check made on a group change is
  // repeated here.
  if (queueTerms > 1) group->queueName[0] = '\0';
  traceGroup(*group);
  if (trace.detail())
    RAS1_Printf(&trace.point(), __LINE__, "Request detail:Situation=%s,Userid=%16.16s", situationName, userField);
}

void zvx_qmmsg_stat_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_stat_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
  // The list holds only pointers, so the groups are taken off and deleted before the list. Setting
  // the pointer to null lets a second call find nothing to free.
  if (filterGroups != nullptr) {
    while (RWCollectable* group = filterGroups->get()) delete static_cast<ZVX_IndexFilters*>(group);
    delete filterGroups;
    filterGroups = nullptr;
  }
  if (historySwitch == 1 && originNode != nullptr && zvx::pZVX_MessageStatisticsCollector != nullptr) {
    char qmgr[kNameWidth + 1] = {};
    queueManagerName(qmgr);
    zvx::pZVX_MessageStatisticsCollector->setHistoryOff(qmgr);
  }
}

void zvx_qmmsg_stat_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_stat_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (filterGroups == nullptr) return;
  zvx::ZVX_MessageStatisticsCollector* engine = zvx::pZVX_MessageStatisticsCollector;
  RWSlistCollectablesIterator next(*filterGroups);
  while (RWCollectable* element = next()) {
    auto* group = static_cast<ZVX_IndexFilters*>(element);
    // Only this group is given up; the groups after it are still served.
    if (!group->refusedTerm.empty()) {
      zvx::LogRefusedTerm("zvx_qmmsg_stat_agent", group->refusedTerm);
      continue;
    }
    // A situation has to name its queue. The name is also empty when the group held several QNAME
    // terms.
    if (situationSwitch == 1 && group->queueName[0] == '\0') {
      if (zvx::Logger != nullptr) zvx::Logger->LogError(kSituationNeedsQueueMessage, situationName);
      continue;
    }
    if (engine == nullptr || originNode == nullptr) continue;
    char qmgr[kNameWidth + 1] = {};
    queueManagerName(qmgr);
    const auto grouping = static_cast<zvx::QMMSG_STAT_Groupmech>(group->groupMech);
    // Both situations and reports act for the unscrambled request user.
    char user[zvx::kRequestUserWidth + 1];
    zvx::ZVX_RequestUser(userField, userLength, user);
    if (situationSwitch == 1) {
      if (trace.on(RAS1_FLOW)) RAS1_Printf(&trace.point(), __LINE__, "Situation Processing");
      // The 1 after the latency marks a situation; the report call below passes 0.
      engine->collectStatistics(qmgr, group->queueName, user, grouping, group->effectiveLatency(), 1, originNode,
                                this);
    } else if (historySwitch == 1) {
      if (trace.on(RAS1_FLOW)) RAS1_Printf(&trace.point(), __LINE__, "History Processing");
      // Only the queue manager is passed, so a queue name in the filter does not narrow what the
      // engine is asked for here.
      engine->returnHistory(qmgr, this);
    } else {
      if (trace.on(RAS1_FLOW)) RAS1_Printf(&trace.point(), __LINE__, "Report Processing");
      if (trace.detail())
        RAS1_Printf(&trace.point(), __LINE__, "Userid: Scrambled = %16.16s, Unscrambled=%16.16s", userField, user);
      // New statistics are collected only for a named queue with REQTYPE 0. Any other report is
      // answered from the history, possibly with an empty queue name.
      if (group->queueName[0] != '\0' && group->reqType == 0) {
        engine->collectStatistics(qmgr, group->queueName, user, grouping, group->effectiveLatency(), 0, originNode,
                                  this);
      } else {
        engine->reportHistory(qmgr, group->queueName, this);
      }
    }
  }
}

void zvx_qmmsg_stat_agent::returnSample(const zvx::ZVX_MessageStatisticsSample* sample) {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_stat_agent::returnSample");
  zvx::CollectorTrace trace(point, __LINE__);
  zvx_qmmsg_stat_data_t row;
  // Integers are filled with blanks too, so an integer column added to the table must be assigned
  // below or it would go out as four blank characters.
  std::memset(&row, ' ', sizeof row);
  if (originNode != nullptr) zvx::FillOriginColumns(*originNode, row.originnode, row.qmname, row.host_name);
  std::memcpy(row.userid, userField, sizeof row.userid);
  const auto* first = filterGroups != nullptr ? static_cast<const ZVX_IndexFilters*>(filterGroups->first()) : nullptr;
  // History rows carry 1; other rows take the REQTYPE of the first group, whichever group is being
  // served.
  row.reqtype = historySwitch == 1 ? 1 : (first != nullptr ? first->reqType : 0);
  sample->getQueueName(row.qname, sizeof row.qname);
  sample->getGroupIdentifier(row.groupid, sizeof row.groupid);
  // Converts the column just filled, so it must follow getGroupIdentifier.
  zvx::ZVX_HexToChars(row.groupidhex, reinterpret_cast<const unsigned char*>(row.groupid), sizeof row.groupidhex,
                      sizeof row.groupid, 1);
  row.groupmech = sample->getGroupingMechanism();
  row.latency = sample->getLatency();
  const int32_t total = sample->getTotalMessages();
  row.msgtotal = total;
  row.msgdelay = sample->getDelayedMessages();
  // Tenths of a percent, truncated: 3 delayed of 8 give 375. The factor 1000.0 moves the product
  // to double, where a large count cannot overflow 32 bits, and an empty queue gives 0 instead of
  // a division by zero.
  row.pctdelay = total == 0 ? 0 : static_cast<int32_t>(row.msgdelay * 1000.0 / total);
  row.msgold = ageColumn(sample->getOldestMessageSeconds());
  row.msgnew = ageColumn(sample->getNewestMessageSeconds());
  row.msghigh = ageColumn(sample->getHighPriorityMessageSeconds());
  row.msgavg = total == 0 ? 0 : ageColumn(sample->getTotalMessageSeconds() / total);
  // The ten priority columns are separate members, so their addresses are listed in priority
  // order; the index of a pointer is the priority asked for.
  int32_t* priorities[] = {&row.msgpri0, &row.msgpri1, &row.msgpri2, &row.msgpri3, &row.msgpri4,
                           &row.msgpri5, &row.msgpri6, &row.msgpri7, &row.msgpri8, &row.msgpri9};
  for (int p = 0; p < 10; ++p) *priorities[p] = sample->getPriorityMessages(p);
  row.msglarge = sample->getMaxMessageSize();
  std::memset(row.sdate_time, '0', sizeof row.sdate_time);
  zvx::convertToCTTime(&sample->getSampleDateTime(), row.sdate_time, sizeof row.sdate_time);
  AddData(&row, 1);
  if (trace.on(RAS1_DUMP))
    zvx::SnapHex(reinterpret_cast<const unsigned char*>(&row), sizeof row, "Next zvx_qmmsg_stat record emitted follows: ");
}
