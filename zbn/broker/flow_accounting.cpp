/*
 * Files accounting documents as samples in a tree of execution groups, message flows and two
 * sample lists per flow, and reads them back as table rows. processEvent hands a matching document
 * down the tree, where a group or flow is created when its name first appears. getAccountingData
 * makes one row per call: each level fills its own columns when the walk enters it, so the caller
 * passes the same row and cursor until it gets 0. cleanUpSamples trims the lists from their oldest
 * end. initialize comes before the first document, since new groups take their first handle from
 * it.
 */
#include "zbn/broker/flow_accounting.h"

#include <algorithm>
#include <cstring>

#include "agf/ras1.h"
#include "clock/clock.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/parameters.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn/runtime/xml_reply.h"
#include "zbn_zbntasmf_data.h"
#include "zbn_zbntasnd_data.h"
#include "zbn_zbntastr_data.h"
#include "zbn_zbntasth_data.h"

namespace zbn {
namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnamfac", "ZBN_MFlow_Accounting");

constexpr char kAccountingType[] = "StatisticsAccounting";
// The length of kAccountingType without its terminator, so the memcmp in processEvent does not
// look for one in the event's column.
constexpr int kEventTypeWidth = 20;
constexpr int kNameLength = 256;
constexpr int kUuidLength = 36;
constexpr int kHistoryNone = 4;

// Names as a group or flow keeps them: at most 256 characters, so that a
// longer published name finds its group or flow again.
void copyName(char* to, const char* name) { ZBN_CopyField(to, name != nullptr ? name : "", kNameLength + 1); }

// Kept names have at most 256 characters plus the terminator, so this compares them whole.
int compareNames(const char* a, const char* b) { return std::strncmp(a, b, kNameLength + 1); }

bool passes(const char* name, const char* filter) {
  return filter == nullptr || *filter == '\0' || std::strcmp(name, filter) == 0;
}

// Inserts after the members that do not sort after it, so the order holds.
template <typename T>
T* insertOrdered(std::vector<std::unique_ptr<T>>& members, std::unique_ptr<T> member) {
  // Needs members already sorted by compareTo: adding B to A, C gives A, B, C. The returned
  // pointer stays valid when the vector grows, because only the unique_ptrs move.
  auto at = std::upper_bound(members.begin(), members.end(), member,
                             [](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
                               return a->compareTo(*b) < 0;
                             });
  return members.insert(at, std::move(member))->get();
}

// Cuts the wanted name just as the stored ones were cut, then scans in turn. A null name looks for
// the member with the empty name.
template <typename T>
T* findByName(const std::vector<std::unique_ptr<T>>& members, const char* name) {
  char key[kNameLength + 1];
  copyName(key, name);
  for (const auto& member : members) {
    if (compareNames(member->getName(), key) == 0) return member.get();
  }
  return nullptr;
}

// Keeps a list below its hard cap: the oldest samples go, held or not.
void enforceCap(std::deque<std::unique_ptr<MessageFlowSample>>& list, const char* flow) {
  // Samples enter at the front, so the back is the oldest; the 10,001st sample pushes out the
  // first.
  while (list.size() > kMaxAccountingSamples) {
    RAS1_Printf(&kTrace, __LINE__, "Accounting samples of flow %s exceed %zu; sample %u dropped although held\n", flow,
                kMaxAccountingSamples, list.back()->sampleHandle());
    list.pop_back();
  }
}

// Removes samples from the oldest end until retain are left, a negative retain counting as 0. The
// first held sample ends the trimming, so newer ones above the limit stay too: with retain 5 and 8
// samples, a held oldest one keeps all 8.
void trimList(std::deque<std::unique_ptr<MessageFlowSample>>& list, int retain, bool historyCovers,
              int historyReaders, int holdTime, unsigned now) {
  const size_t keep = retain < 0 ? 0 : static_cast<size_t>(retain);
  while (list.size() > keep) {
    const MessageFlowSample& oldest = *list.back();
    if (historyCovers && oldest.holdForHistoryQuery(historyReaders, now)) break;
    if (oldest.holdForCurrentQuery(holdTime, now)) break;
    list.pop_back();
  }
}

bool coversSnapshots(int historyType) { return historyType == 1 || historyType == 2; }
bool coversArchives(int historyType) { return historyType == 1 || historyType == 3; }

template <typename Row>
void setFlowColumns(Row* row, const char* name) {
  ZBN_SetUTF8CharColumn(row->umsg_flow, name, sizeof row->umsg_flow);
  ZBN_SetCharColumnFromUTF8(row->msg_flow, name, sizeof row->msg_flow);
}

template <typename Row>
void setGroupColumns(Row* row, const char* name) {
  ZBN_SetUTF8CharColumn(row->uexec_grop, name, sizeof row->uexec_grop);
  ZBN_SetCharColumnFromUTF8(row->exec_group, name, sizeof row->exec_group);
}

// Copies whole column widths, so the collector's padded names must be at least as long as ubroker
// and broker.
template <typename Row>
void setBrokerColumns(Row* row, ZBN_Broker_Collector* collector) {
  std::memcpy(row->ubroker, collector->getBrokerNamePadded(), sizeof row->ubroker);
  std::memcpy(row->broker, collector->getBrokerNameNativePadded(), sizeof row->broker);
}

// Calls f with the row as the accounting record of its kind.
template <typename F>
void byRowKind(void* row, int rowKind, F f) {
  castByRowKind<zbn_zbntasmf_data_t, zbn_zbntasth_data_t, zbn_zbntasnd_data_t, zbn_zbntastr_data_t>(row, rowKind, f);
}

}  // namespace

// ---- AccountingMessageFlow ----

AccountingMessageFlow::AccountingMessageFlow(const char* name) { copyName(name_, name); }

int AccountingMessageFlow::compareTo(const AccountingMessageFlow& other) const {
  return compareNames(name_, other.name_);
}

void AccountingMessageFlow::postSample(ZBN_XML_ReplyMessage* document, unsigned handle,
                                       ZBN_Broker_Collector* collector) {
  auto sample = std::make_unique<MessageFlowSample>(handle, document->getXMLField("@RecordType"));
  auto& list = sample->recordType() == kAccountingSnapshot ? snapshots_ : archives_;
  list.push_front(std::move(sample));
  // The cap is applied after the sample has gone in at the front, so it drops from the other end
  // and not the sample just posted.
  list.front()->postSample(document, collector);
  enforceCap(list, name_);
}

void AccountingMessageFlow::cleanUpSamples(int retainSnapshots, int retainArchives, int holdTime, int historyType,
                                           int historyReaders, unsigned now) {
  trimList(snapshots_, retainSnapshots, coversSnapshots(historyType), historyReaders, holdTime, now);
  trimList(archives_, retainArchives, coversArchives(historyType), historyReaders, holdTime, now);
}

void AccountingMessageFlow::setDataInRow(void* row, int rowKind) const {
  byRowKind(row, rowKind, [this](auto* r) { setFlowColumns(r, name_); });
}

// Moves the cursor to the next wanted sample, or returns null when the lists are used up. A
// history query goes from oldest to newest, other queries from newest to oldest. The place is kept
// as an index, so a sample added at the front between two calls of a pass would shift every
// position.
const MessageFlowSample* AccountingMessageFlow::nextSample(accountingDataHandle* cursor,
                                                           const AccountingQuery& query) const {
  const bool history = query.queryType == 2;
  for (;;) {
    const auto& list = cursor->sampleList == 1 ? snapshots_ : archives_;
    const int size = static_cast<int>(list.size());
    int index = cursor->sampleIndex;
    // samplesVisited is 0 on entering a list, which makes the start index be chosen afresh; after
    // that the walk takes one step at a time.
    if (cursor->samplesVisited > 0) {
      index += history ? -1 : 1;
    } else if (!history) {
      index = 0;
    } else {
      // A list the history type does not cover starts at -1 and so counts as done at once, as does
      // an empty covered list, where size - 1 is also -1.
      const bool covered =
          cursor->sampleList == 1 ? coversSnapshots(query.historyType) : coversArchives(query.historyType);
      index = covered ? size - 1 : -1;
    }
    cursor->sampleIndex = static_cast<int16_t>(index);
    // Query type 0 ends after index 0, so it gives at most the newest sample of a list. In an
    // empty list index 0 already equals size.
    const bool listDone = history ? index < 0 : (query.queryType == 0 && index > 0) || index >= size;
    if (listDone) {
      // A history walk goes on with the archives whatever the record type.
      if (cursor->sampleList == 1 && (history || query.recordType == 0)) {
        cursor->sampleList = 2;
        cursor->samplesVisited = 0;
        continue;
      }
      return nullptr;
    }
    const MessageFlowSample* sample = list[static_cast<size_t>(index)].get();
    // Counted before the filters, so that a rejected sample still moves the walk on; otherwise the
    // same start index would be chosen again without end.
    ++cursor->samplesVisited;
    // A requested handle takes the place of the history mark, so a sample already marked done can
    // be read again through its handle.
    if (query.sampleHandle != 0) {
      if (sample->sampleHandle() != query.sampleHandle) continue;
    } else if (history && sample->isHistoryDone(query.rowKind)) {
      continue;
    }
    return sample;
  }
}

// Returns 1 with a row, or 0 when this flow has no more. A flow row uses up its sample in one
// call; for the other kinds the sample stays in the cursor and is asked for rows until it returns
// 0, and then the loop takes the next sample.
int AccountingMessageFlow::getAccountingData(void* row, accountingDataHandle* cursor, const AccountingQuery& query) {
  const bool history = query.queryType == 2;
  if (cursor->sampleList == 0) {
    cursor->sampleIndex = 0;
    cursor->sampleList = query.recordType == 0 || query.recordType == 1 ? 1 : 2;
    cursor->samplesVisited = 0;
  }
  for (;;) {
    if (cursor->flowSample == nullptr) {
      const MessageFlowSample* sample = nextSample(cursor, query);
      if (sample == nullptr) {
        // A sampleList of 0 means not started, so the next flow opens its own list instead of
        // resuming at this position.
        cursor->sampleIndex = 0;
        cursor->sampleList = 0;
        cursor->samplesVisited = 0;
        cursor->flowSample = nullptr;
        return 0;
      }
      // A history query marks the sample done on entry, before its detail rows are read. The
      // remaining rows still come out because the cursor holds the sample, but a pass given up
      // halfway has already marked it.
      cursor->flowSample = sample;
      sample->setDataInRow(row, query.rowKind);
      // The marks are atomic words that readers under the shared lock may store.
      if (history) const_cast<MessageFlowSample*>(sample)->setHistoryDone(query.rowKind);
    }
    auto* sample = const_cast<MessageFlowSample*>(cursor->flowSample);
    int made = 1;
    if (query.rowKind == kAccountingFlowRow) {
      cursor->flowSample = nullptr;
    } else {
      made = sample->getAccountingData(row, query.rowKind, cursor, query.nodeFilter, query.terminalFilter,
                                       query.threadFilter);
      if (made == 0) cursor->flowSample = nullptr;
    }
    if (made != 0) {
      // Only a sample that gave a row gets a time. On-demand wins over history when both apply,
      // and a query that is neither sets no time.
      if (query.onDemand != 0) {
        sample->setLastQueryTime(query.now);
      } else if (history) {
        sample->setLastHistoryQuery(query.now);
      }
      return 1;
    }
  }
}

// ---- AccountingExecutionGroup ----

AccountingExecutionGroup::AccountingExecutionGroup(const char* name, unsigned handleStart)
    : sampleHandleStart_(handleStart), nextSampleHandle_(handleStart) {
  copyName(name_, name);
}

int AccountingExecutionGroup::compareTo(const AccountingExecutionGroup& other) const {
  return compareNames(name_, other.name_);
}

AccountingMessageFlow* AccountingExecutionGroup::findMflow(const char* name) const {
  return findByName(mflows_, name);
}

void AccountingExecutionGroup::postSample(ZBN_XML_ReplyMessage* document, ZBN_Broker_Collector* collector) {
  // Taken from the first document that carries it and kept from then on; until then each document
  // is tried.
  if (uuid_[0] == '\0') ZBN_CopyField(uuid_, document->getXMLField("MessageFlow.@ExecutionGroupUUID"), kUuidLength + 1);
  const char* name = document->getXMLField("MessageFlow.@MessageFlowName");
  AccountingMessageFlow* flow = findMflow(name);
  if (flow == nullptr) flow = insertOrdered(mflows_, std::make_unique<AccountingMessageFlow>(name));
  // All flows of a group draw from one counter. Each group starts from the same value, so with a
  // start of 1000 the first sample of two groups is 1000 in both, and a handle identifies a sample
  // only together with its group.
  flow->postSample(document, getNextSampleHandle(), collector);
}

void AccountingExecutionGroup::cleanUpSamples(int retainSnapshots, int retainArchives, int holdTime, int historyType,
                                              int historyReaders, unsigned now) {
  for (auto& flow : mflows_)
    flow->cleanUpSamples(retainSnapshots, retainArchives, holdTime, historyType, historyReaders, now);
}

void AccountingExecutionGroup::setDataInRow(void* row, int rowKind) const {
  byRowKind(row, rowKind, [this](auto* r) { setGroupColumns(r, name_); });
  if (rowKind == kAccountingFlowRow)
    ZBN_SetCharColumnFromUTF8(static_cast<zbn_zbntasmf_data_t*>(row)->euuid, uuid_, kUuidLength);
}

int AccountingExecutionGroup::getAccountingData(void* row, accountingDataHandle* cursor, const AccountingQuery& query,
                                                const char* mflowFilter) {
  // Starting over for each group relies on nextMember leaving the iterator at 0 after the last
  // flow.
  if (cursor->mflowIterator == 0) cursor->mflowIterator = 1;
  for (;;) {
    if (cursor->mflow == nullptr) {
      cursor->mflow = nextMember(mflows_, &cursor->mflowIterator,
                                 [mflowFilter](const auto& flow) { return passes(flow.getName(), mflowFilter); });
      if (cursor->mflow == nullptr) return 0;
      cursor->mflow->setDataInRow(row, query.rowKind);
    }
    if (cursor->mflow->getAccountingData(row, cursor, query) != 0) return 1;
    cursor->mflow = nullptr;
  }
}

// ---- ZBN_MFlow_Accounting ----

ZBN_MFlow_Accounting::ZBN_MFlow_Accounting(ZBN_Broker_Collector* collector)
    : StatisticsSubCollector(collector, "ZBN_MFlow_Accounting", "zbnamfac",
                             {&ZBN_Broker_Collector::getAccountingDataCollectionLock,
                              &ZBN_Broker_Collector::releaseAccountingDataCollectionLock,
                              &ZBN_Broker_Collector::setAccountingHistoryFlag,
                              &ZBN_Broker_Collector::isAccountingHistoryOn}) {}

ZBN_MFlow_Accounting::~ZBN_MFlow_Accounting() = default;

ZBN_Broker_Sub_Collector* ZBN_MFlow_Accounting::create(ZBN_Broker_Collector* collector) {
  return new ZBN_MFlow_Accounting(collector);
}

int ZBN_MFlow_Accounting::initialize() {
  StatisticsSubCollector::initialize();
  sampleHandleStart_ = static_cast<uint32_t>(agf::nowSeconds());
  return 0;
}

// Until this runs the defaults hold: type 3, 15 snapshots and 5 archives. Kept samples are not
// trimmed here but at the next clean-up.
void ZBN_MFlow_Accounting::takeBrokerParms(const BrokerParmData& broker) {
  histAccountingType_ = static_cast<int32_t>(broker.historicalAccountingType);
  retainRecentSnapshots_ = static_cast<int32_t>(broker.retainRecentSnapshotSamples);
  retainRecentArchives_ = static_cast<int32_t>(broker.retainRecentArchiveSamples);
}

void ZBN_MFlow_Accounting::processEvent(zbn_zbntbrev_data_t* event, ZBN_XML_ReplyMessage* document, ZBN_VX_Message*,
                                        int) {
  if (event == nullptr || document == nullptr) return;
  if (std::memcmp(event->brev_type, kAccountingType, kEventTypeWidth) != 0) return;
  underLock("002", [&] { postSample(document); });
}

void ZBN_MFlow_Accounting::postSample(ZBN_XML_ReplyMessage* document) {
  if (brokerUUID_[0] == '\0') ZBN_CopyField(brokerUUID_, document->getXMLField("MessageFlow.@BrokerUUID"), kUuidLength + 1);
  const char* name = document->getXMLField("MessageFlow.@ExecutionGroupName");
  AccountingExecutionGroup* group = findEgroup(name);
  if (group == nullptr)
    group = insertOrdered(egroups_, std::make_unique<AccountingExecutionGroup>(name, sampleHandleStart_));
  group->postSample(document, getCollector());
}

AccountingExecutionGroup* ZBN_MFlow_Accounting::findEgroup(const char* name) const {
  return findByName(egroups_, name);
}

// Forgets the peak, so that when history comes back on, cleanUpSamples assumes four readers again
// until a request is counted.
void ZBN_MFlow_Accounting::historyTurnedOff() { maxRecordingHistoryCounter_ = 0; }

void ZBN_MFlow_Accounting::cleanUpSamples(unsigned now) {
  int historyType = histAccountingType_;
  int historyReaders = maxRecordingHistoryCounter_;
  // With history off, type 4 covers neither list, and only holdForCurrentQuery can keep a sample
  // past its limit.
  if (!isHistoryOn()) {
    historyType = kHistoryNone;
  } else if (historyReaders == 0) {
    historyReaders = 4;
  }
  for (auto& group : egroups_)
    group->cleanUpSamples(retainRecentSnapshots_, retainRecentArchives_, holdTimeForQuery_, historyType,
                          historyReaders, now);
}

void ZBN_MFlow_Accounting::historyRequestCounted() {
  // Keeps the peak and not the latest count: counts of 2, 4 and 3 leave 4, which cleanUpSamples
  // passes on as the number of readers.
  maxRecordingHistoryCounter_ = std::max(maxRecordingHistoryCounter_, recordingHistoryCounter_);
  if (RAS1_Sync(&kTrace) & RAS1_DETAIL)
    RAS1_Printf(&kTrace, __LINE__, "Accounting history requests for %s: %d\n", getCollector()->getBrokerNameNative(),
                recordingHistoryCounter_);
}

void ZBN_MFlow_Accounting::setDataInRow(void* row, int rowKind) const {
  ZBN_Broker_Collector* collector = getCollector();
  byRowKind(row, rowKind, [collector](auto* r) { setBrokerColumns(r, collector); });
  if (rowKind == kAccountingFlowRow)
    ZBN_SetCharColumnFromUTF8(static_cast<zbn_zbntasmf_data_t*>(row)->buuid, brokerUUID_, kUuidLength);
}

int ZBN_MFlow_Accounting::getAccountingData(void* row, int rowKind, accountingDataHandle* cursor, int recordType,
                                            int queryType, int onDemand, char* egroupFilter, char* mflowFilter,
                                            char* nodeFilter, char* terminalFilter, int threadFilter,
                                            unsigned long sampleHandle) {
  if (row == nullptr || cursor == nullptr) return 0;
  // The values go in by position and must follow the field order of AccountingQuery; the first
  // five are all int, so a swap would still compile.
  const AccountingQuery query{rowKind,    recordType,     queryType,    onDemand,     histAccountingType_,
                              nodeFilter, terminalFilter, threadFilter, sampleHandle, currentSeconds()};
  // An iterator of 0 marks the first call of a pass, the one that writes the broker columns; a
  // cursor not zeroed beforehand would leave them unset.
  if (cursor->egroupIterator == 0) {
    setDataInRow(row, rowKind);
    cursor->egroupIterator = 1;
  }
  for (;;) {
    if (cursor->egroup == nullptr) {
      cursor->egroup = nextMember(egroups_, &cursor->egroupIterator,
                                  [egroupFilter](const auto& group) { return passes(group.getName(), egroupFilter); });
      if (cursor->egroup == nullptr) return 0;
      cursor->egroup->setDataInRow(row, rowKind);
    }
    if (cursor->egroup->getAccountingData(row, cursor, query, mflowFilter) != 0) return 1;
    cursor->egroup = nullptr;
  }
}

}  // namespace zbn

// ---- the broker collector's accounting forwarders ----
namespace zbn {

int ZBN_Broker_Collector::getAccountingData(void* row, int rowKind, accountingDataHandle* cursor, int recordType,
                                            int queryType, int onDemand, char* egroupFilter, char* mflowFilter,
                                            char* nodeFilter, char* terminalFilter, int threadFilter,
                                            unsigned long sampleHandle) {
  // A slot that is empty or holds another type gives null from the cast, and the caller then sees
  // a pass that ends without rows.
  auto* accounting = dynamic_cast<ZBN_MFlow_Accounting*>(getSlot(6));
  if (accounting == nullptr) return 0;
  return accounting->getAccountingData(row, rowKind, cursor, recordType, queryType, onDemand, egroupFilter,
                                       mflowFilter, nodeFilter, terminalFilter, threadFilter, sampleHandle);
}

void ZBN_Broker_Collector::setAccountingHistoryRecording(int on, int seconds) {
  auto* accounting = dynamic_cast<ZBN_MFlow_Accounting*>(getSlot(6));
  if (accounting != nullptr) accounting->setHistoryRecording(on, seconds);
}

}  // namespace zbn
