/*
 * Files publish/subscribe and multicast statistics publications as samples per execution group and
 * walks those samples into table rows. A publication enters through processEvent, which checks its
 * type and, under the lock, hands it to the group with its label; the group makes the sample and
 * pushes it to the front of the list for that kind. Readers use the broker collector's forwarder
 * with a cursor that carries group, sample and entry position from one call to the next. Columns
 * shared by several rows are written once, so the caller must keep the same row buffer throughout
 * a walk.
 */
#include "zbn/broker/pubsub_statistics.h"

#include <algorithm>
#include <cstring>

#include "agf/ras1.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/parameters.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn/runtime/xml_reply.h"
#include "zbn_zbntpsmg_data.h"
#include "zbn_zbntpsms_data.h"
#include "zbn_zbntpsmt_data.h"
#include "zbn_zbntpsst_data.h"

namespace zbn {
namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnapsst", "ZBN_PubSub_Statistics");

// Longest label kept, in bytes without the terminator. It has to agree with the 257-byte label_ of
// PubSubStatExecutionGroup.
constexpr int kLabelLength = 256;
constexpr int kTypeWidth = 20;

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The list a publication type files into, or -1 for a type not taken.
int kindOfType(const char* type) {
  // "StatisticsAccounting" also begins with "Statistics", so it is sorted out here before the
  // shorter prefix can claim it. Its 20 characters fill the whole type column, while shorter types
  // match by prefix whatever padding follows them.
  if (startsWith(type, "Statistics")) return std::strncmp(type, "StatisticsAccounting", 20) == 0 ? -1 : 0;
  if (startsWith(type, "Multicast/Summary")) return 1;
  if (startsWith(type, "Multicast/Groups")) return 2;
  if (startsWith(type, "Multicast/Topics")) return 3;
  return -1;
}

template <typename Row>
void setGroupColumn(Row* row, const char* label) {
  ZBN_SetUTF8CharColumn(row->exec_group, label, sizeof row->exec_group);
}

template <typename Row>
void setBrokerColumn(Row* row, ZBN_Broker_Collector* collector) {
  std::memcpy(row->broker, collector->getBrokerNamePadded(), sizeof row->broker);
}

// Calls f with the row as the publish/subscribe statistics record of its kind.
template <typename F>
void byRowKind(void* row, int rowKind, F f) {
  // The record types stand in the order of the kinds from kindOfType: 0 statistics, 1 summary, 2
  // groups, 3 topics. A changed order would write columns through the wrong record layout.
  castByRowKind<zbn_zbntpsst_data_t, zbn_zbntpsms_data_t, zbn_zbntpsmg_data_t, zbn_zbntpsmt_data_t>(row, rowKind, f);
}

// Makes the sample of the list's kind and lets it read the publication
// against the newest sample before it.
template <typename Sample>
void fileSample(std::deque<std::unique_ptr<PubSubStatSample>>& list, ZBN_XML_ReplyMessage* xml,
                ZBN_Broker_Collector* collector) {
  // The newest sample must be picked up before push_front, or the new sample would be compared
  // with itself. The static_cast holds because postSample of the group puts one sample type in
  // each list. The pointer stays good since the list owns samples through unique_ptr.
  const auto* previous = list.empty() ? nullptr : static_cast<const Sample*>(list.front().get());
  auto sample = std::make_unique<Sample>();
  Sample* made = sample.get();
  list.push_front(std::move(sample));
  made->postSample(xml, collector, previous);
}

}  // namespace

// ---- PubSubStatExecutionGroup ----

PubSubStatExecutionGroup::PubSubStatExecutionGroup(const char* label) {
  ZBN_CopyField(label_, label != nullptr ? label : "", kLabelLength + 1);
}

// Orders by the sign of the result, with a null other counted as an empty label: "" against "EG1"
// gives -1, "EG1" against null gives 1, and two empty labels give 0.
int PubSubStatExecutionGroup::compareTo(const PubSubStatExecutionGroup* other) const {
  const bool otherEmpty = other == nullptr || other->label_[0] == '\0';
  if (label_[0] != '\0') return otherEmpty ? 1 : std::strcmp(label_, other->label_);
  return otherEmpty ? 0 : -1;
}

// Types that kindOfType refuses leave the lists untouched. The kind is both the index of the list
// and the choice of sample class, and the two must stay paired for the cast in fileSample.
void PubSubStatExecutionGroup::postSample(ZBN_XML_ReplyMessage* xml, ZBN_Broker_Collector* collector,
                                          const char* type) {
  const int kind = kindOfType(type);
  if (kind < 0) return;
  auto& list = lists_[kind];
  switch (kind) {
    case kPubSubStatRow:
      fileSample<PubSubSample>(list, xml, collector);
      break;
    case kPubSubSummaryRow:
      fileSample<SummarySample>(list, xml, collector);
      break;
    case kPubSubGroupRow:
      fileSample<GROUPSample>(list, xml, collector);
      break;
    default:
      fileSample<TOPICSample>(list, xml, collector);
      break;
  }
  // This cap overrides the holds that cleanUpSamples respects, so readers that never finish cannot
  // make a list grow on. It also keeps list positions within the 16-bit sampleIndex of the cursor.
  while (list.size() > kMaxPubSubStatSamples) {
    RAS1_Printf(&kTrace, __LINE__, "Statistics samples of group %s exceed %zu; the oldest is dropped although held\n",
                label_, kMaxPubSubStatSamples);
    list.pop_back();
  }
}

// Trims from the back, the oldest end, and stops at the first sample that is still held, even if
// newer ones behind it are free. With retain 2 and five unheld samples, three go; if the oldest is
// held, none do.
void PubSubStatExecutionGroup::cleanUpSamples(unsigned retain, int holdTime, int historyOff, unsigned now) {
  for (auto& list : lists_) {
    while (list.size() > retain) {
      const PubSubStatSample& oldest = *list.back();
      // A hold for history counts only while history recording is on; otherwise samples that no
      // history reader will fetch would stay up to the cap.
      if (historyOff == 0 && oldest.holdForHistoryQuery()) break;
      if (oldest.holdForCurrentQuery(holdTime, now)) break;
      list.pop_back();
    }
  }
}

void PubSubStatExecutionGroup::setDataInRow(void* row, int rowKind) const {
  byRowKind(row, rowKind, [this](auto* r) { setGroupColumn(r, label_); });
}

// Returns 1 with the next row of this group or 0 when its samples are used up. The outer loop
// takes a sample, then draws rows from it; the inner loop finds the next sample the query type
// wants.
int PubSubStatExecutionGroup::getPubSubStatData(void* row, int rowKind, pubsubstatDataHandle* cursor, int queryType,
                                                int onDemand, const char* mcGroupFilter, const char* topicFilter,
                                                unsigned now) {
  if (rowKind < 0 || rowKind > 3) return 0;
  if (cursor->sampleWalkStarted == 0) {
    cursor->sampleWalkStarted = 1;
    cursor->sampleIndex = 0;
    cursor->samplesVisited = 0;
  }
  const auto& list = lists_[rowKind];
  const bool history = queryType == 2;
  for (;;) {
    if (cursor->currentSample == nullptr) {
      const PubSubStatSample* found = nullptr;
      for (;;) {
        int index = cursor->sampleIndex;
        // History runs from oldest to newest, the other queries from newest to oldest. With three
        // samples, history visits 2, 1, 0 and ends at -1; query type 0 visits index 0 and ends at
        // 1. An empty list ends at once either way.
        if (cursor->samplesVisited == 0) {
          index = history ? static_cast<int>(list.size()) - 1 : 0;
        } else {
          index += history ? -1 : 1;
        }
        cursor->sampleIndex = static_cast<int16_t>(index);
        const bool ended = history ? index < 0
                                   : (queryType == 0 && index > 0) || index >= static_cast<int>(list.size());
        if (ended) break;
        const PubSubStatSample* sample = list[static_cast<size_t>(index)].get();
        ++cursor->samplesVisited;
        // Samples already given to a history query are passed over, so a later history walk
        // returns just what has been filed since.
        if (history && sample->isHistoryDone()) continue;
        found = sample;
        break;
      }
      if (found == nullptr) {
        // The walk state goes back to zero because the same cursor is used next for another group,
        // which must start at its own first sample.
        cursor->sampleWalkStarted = cursor->sampleIndex = cursor->samplesVisited = 0;
        cursor->currentSample = nullptr;
        return 0;
      }
      // Writes the columns common to the rows of this sample. Group and topic entries add their
      // own columns on later passes without writing these again.
      found->setDataInRow(row);
      // The marks are atomic words that readers under the shared lock may store.
      if (history) const_cast<PubSubStatSample*>(found)->setHistoryDone();
      cursor->currentSample = found;
    }
    auto* sample = const_cast<PubSubStatSample*>(cursor->currentSample);
    // These kinds give one row per sample, so the sample is dropped from the cursor and the next
    // call moves on. Group and topic samples stay current until their entries run out, and one
    // without a matching entry is skipped.
    if (rowKind == kPubSubStatRow || rowKind == kPubSubSummaryRow) {
      cursor->currentSample = nullptr;
    } else if (sample->getPubSubStatData(row, cursor, mcGroupFilter, topicFilter) == 0) {
      cursor->currentSample = nullptr;
      continue;
    }
    // Renews the hold that cleanUpSamples tests through holdForCurrentQuery, and does so only for
    // a sample that has given a row.
    if (onDemand != 0) sample->setLastQueryTime(now);
    return 1;
  }
}

// ---- ZBN_PubSub_Statistics ----

ZBN_PubSub_Statistics::ZBN_PubSub_Statistics(ZBN_Broker_Collector* collector)
    : StatisticsSubCollector(collector, "ZBN_PubSub_Statistics", "zbnapsst",
                             {&ZBN_Broker_Collector::getPubSubStatDataCollectionLock,
                              &ZBN_Broker_Collector::releasePubSubStatDataCollectionLock,
                              &ZBN_Broker_Collector::setPubSubStatHistoryFlag,
                              &ZBN_Broker_Collector::isPubSubStatHistoryOn}) {}

ZBN_PubSub_Statistics::~ZBN_PubSub_Statistics() = default;

// Nothing here keeps the new object, so the caller of the factory has to own it.
ZBN_Broker_Sub_Collector* ZBN_PubSub_Statistics::create(ZBN_Broker_Collector* collector) {
  return new ZBN_PubSub_Statistics(collector);
}

void ZBN_PubSub_Statistics::takeBrokerParms(const BrokerParmData& broker) {
  retainRecentPubSubs_ = static_cast<int32_t>(broker.retainRecentPubSubSamples);
}

// The type is copied into a zeroed buffer one byte longer than the column, since a type of full
// width has no terminator. Unwanted types are turned away before the lock is taken.
void ZBN_PubSub_Statistics::processEvent(zbn_zbntbrev_data_t* row, ZBN_XML_ReplyMessage* xml, ZBN_VX_Message*, int) {
  if (row == nullptr || xml == nullptr) return;
  char type[kTypeWidth + 1] = {};
  std::memcpy(type, row->brev_type, kTypeWidth);
  if (kindOfType(type) < 0) return;
  underLock("002", [&] { postSample(xml, type); });
}

void ZBN_PubSub_Statistics::postSample(ZBN_XML_ReplyMessage* xml, const char* type) {
  char label[kLabelLength + 1];
  // A longer label is cut before the look-up, so it finds its group again.
  ZBN_CopyField(label, xml->getXMLField("ExecutionGroup.@label"), sizeof label);
  PubSubStatExecutionGroup* group = findEgroup(label);
  if (group == nullptr) {
    auto made = std::make_unique<PubSubStatExecutionGroup>(label);
    // Keeps the groups in compareTo order, which is the order in which rows come out. The look-up
    // has just failed, so no equal label is present.
    auto at = std::upper_bound(egroups_.begin(), egroups_.end(), made,
                               [](const auto& a, const auto& b) { return a->compareTo(b.get()) < 0; });
    group = egroups_.insert(at, std::move(made))->get();
  }
  group->postSample(xml, getCollector(), type);
}

// Cuts the key to the stored length, so a label of 300 bytes finds the group filed under its first
// 256. A null label looks for the group with the empty label.
PubSubStatExecutionGroup* ZBN_PubSub_Statistics::findEgroup(const char* label) const {
  char key[kLabelLength + 1];
  ZBN_CopyField(key, label != nullptr ? label : "", sizeof key);
  for (const auto& group : egroups_) {
    if (std::strncmp(group->getLabel(), key, kLabelLength + 1) == 0) return group.get();
  }
  return nullptr;
}

void ZBN_PubSub_Statistics::cleanUpSamples(unsigned now) {
  const int historyOff = isHistoryOn() ? 0 : 1;
  for (auto& group : egroups_)
    group->cleanUpSamples(static_cast<unsigned>(retainRecentPubSubs_), holdTimeForQuery_, historyOff, now);
}

void ZBN_PubSub_Statistics::setDataInRow(void* row, int rowKind) const {
  ZBN_Broker_Collector* collector = getCollector();
  byRowKind(row, rowKind, [collector](auto* r) { setBrokerColumn(r, collector); });
}

int ZBN_PubSub_Statistics::getPubSubStatData(void* row, int rowKind, pubsubstatDataHandle* cursor, int queryType,
                                             int onDemand, char* egroupFilter, char* mcGroupFilter,
                                             char* topicFilter) {
  // Returns 1 for a row and 0 at the end. The time is read once per call, so the samples touched
  // in it get the same query time.
  if (row == nullptr || cursor == nullptr) return 0;
  const unsigned now = currentSeconds();
  // A zero iterator marks the first call, when the broker column is written. Setting it to 1
  // points at the first group, as the iterator holds the position plus one.
  if (cursor->egroupIterator == 0) {
    setDataInRow(row, rowKind);
    cursor->egroupIterator = 1;
  }
  for (;;) {
    if (cursor->egroup == nullptr) {
      cursor->egroup = nextMember(egroups_, &cursor->egroupIterator, [egroupFilter](const auto& group) {
        return egroupFilter == nullptr || *egroupFilter == '\0' || std::strcmp(group.getLabel(), egroupFilter) == 0;
      });
      if (cursor->egroup == nullptr) return 0;
      cursor->egroup->setDataInRow(row, rowKind);
    }
    if (cursor->egroup->getPubSubStatData(row, rowKind, cursor, queryType, onDemand, mcGroupFilter, topicFilter,
                                          now) != 0)
      return 1;
    // This group has no more rows, perhaps none at all, so the loop goes on to the next one
    // instead of ending the walk.
    cursor->egroup = nullptr;
  }
}

}  // namespace zbn

// ---- the broker collector's publish/subscribe statistics forwarders ----
namespace zbn {

int ZBN_Broker_Collector::getPubSubStatData(void* row, int rowKind, pubsubstatDataHandle* cursor, int queryType,
                                            int onDemand, char* egroupFilter, char* mcGroupFilter,
                                            char* topicFilter) {
  // The cast gives null if slot 7 is empty or holds another kind of sub-collector, and the caller
  // then sees a walk without rows.
  auto* statistics = dynamic_cast<ZBN_PubSub_Statistics*>(getSlot(7));
  if (statistics == nullptr) return 0;
  return statistics->getPubSubStatData(row, rowKind, cursor, queryType, onDemand, egroupFilter, mcGroupFilter,
                                       topicFilter);
}

void ZBN_Broker_Collector::setPubSubStatHistoryRecording(int on, int seconds) {
  auto* statistics = dynamic_cast<ZBN_PubSub_Statistics*>(getSlot(7));
  if (statistics != nullptr) statistics->setHistoryRecording(on, seconds);
}

}  // namespace zbn
