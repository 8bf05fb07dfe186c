/*
 * Reads statistics publications into samples, works out rates against the sample before, and
 * writes both into table rows. Tables map XML attributes to struct offsets, and readElement
 * applies them. Each postSample must read its timestamp first, then call setInterval, and only
 * then compute rates, because the rates divide by that interval. Summary and plain statistics
 * samples fill one row each, while group and topic samples own a vector of entries that the
 * cursor's entryIndex steps through, the parent writing the time columns and the entry the rest.
 */
#include "zbn/broker/pubsub_statistics_samples.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "agf/ras1.h"
#include "zbn/broker/accounting_rate.h"
#include "zbn/broker/pubsub_statistics.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn/runtime/xml_reply.h"
#include "zbn/runtime/xml_reply_tables.h"
#include "zbn_zbntpsmg_data.h"
#include "zbn_zbntpsms_data.h"
#include "zbn_zbntpsmt_data.h"
#include "zbn_zbntpsst_data.h"

namespace zbn {
namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnapsst", "PubSubSample");

constexpr int kTimeWidth = 16;
// Ends in a dot so that an element name can be appended directly; kMulticast names an element
// itself, and its users add the dot.
constexpr char kReport[] = "ExecutionGroup.DynamicSubscriptionEngine.ReportResponse.";
constexpr char kMulticast[] = "ExecutionGroup.DynamicSubscriptionEngine.ReportResponse.MulticastStatistics";
// Most entries one group or topic sample makes: a cursor addresses at most
// 32,767 positions.
constexpr int kMaxEntries = 10000;

// Element index of an array of unsigned 32-bit counters.
#define U32AT(Struct, path, field, index) \
  { path, XMLFieldULong, 4, static_cast<int>(offsetof(Struct, field) + 4 * (index)) }

// Offsets count from the start of Counts, so this table may only be applied to such a struct. The
// same holds for the tables below and their own structs.
_XML_Table_Type kCountsTable[] = {
    ZBN_XML_U32(PubSubSample::Counts, "@clientCount", clientCount),
    ZBN_XML_U32(PubSubSample::Counts, "@neighbourCount", neighbourCount),
    ZBN_XML_U32(PubSubSample::Counts, "@subscriptionCount", subscriptionCount),
    ZBN_XML_TEXT(PubSubSample::Counts, "@timeStamp", timeStamp),
    ZBN_XML_END};

using B = PubSubSample::Block;
// The index order is a contract with PubSubSample: postSample rates counters 1 to 9 and leaves out
// 0, the queued bytes, and setDataInRow pairs the same indexes with columns.
_XML_Table_Type kBlockTable[] = {
    U32AT(B, "@bytesQueued", counter, 0),
    U32AT(B, "@msgsSent", counter, 1),
    U32AT(B, "@bytesSent", counter, 2),
    U32AT(B, "@bytesCutThru", counter, 3),
    U32AT(B, "@msgsReceived", counter, 4),
    U32AT(B, "@bytesReceived", counter, 5),
    U32AT(B, "@msgsDropped", counter, 6),
    U32AT(B, "@bytesDropped", counter, 7),
    U32AT(B, "@disconnectMsgsDropped", counter, 8),
    U32AT(B, "@disconnectBytesDropped", counter, 9),
    ZBN_XML_END};

// A landing place for the timestamp alone, so that readMulticastTimestamp can leave the sample's
// own field as it is when the element is missing.
struct Stamp {
  char timestamp[kTimeStampField];
};
_XML_Table_Type kStampTable[] = {ZBN_XML_TEXT(Stamp, "@timestamp", timestamp), ZBN_XML_END};

_XML_Table_Type kCountersTable[] = {
    ZBN_XML_U32(MulticastCounters, "@msgsSent", msgsSent),
    ZBN_XML_U32(MulticastCounters, "@bytesSent", bytesSent),
    ZBN_XML_U32(MulticastCounters, "@queueDepth", queueDepth),
    ZBN_XML_U32(MulticastCounters, "@bytesResent", bytesResent),
    ZBN_XML_END};

using GV = GroupSample::Values;
_XML_Table_Type kGroupTable[] = {
    ZBN_XML_TEXT(GV, "@name", name),
    ZBN_XML_TEXT(GV, "@address", address),
    ZBN_XML_U32(GV, "@msgsSent", counters.msgsSent),
    ZBN_XML_U32(GV, "@bytesSent", counters.bytesSent),
    ZBN_XML_U32(GV, "@queueDepth", counters.queueDepth),
    ZBN_XML_U32(GV, "@bytesResent", counters.bytesResent),
    ZBN_XML_END};

using TV = TopicSample::Values;
// Paths are relative to one Topic element. The group address comes from its Group child, and it
// serves as the group of the topic in both the row and the filter.
_XML_Table_Type kTopicTable[] = {
    ZBN_XML_TEXT(TV, "@name", topicName),
    ZBN_XML_U32(TV, "@msgsSent", counters.msgsSent),
    ZBN_XML_U32(TV, "@bytesSent", counters.bytesSent),
    ZBN_XML_U32(TV, "@queueDepth", counters.queueDepth),
    ZBN_XML_U32(TV, "@bytesResent", counters.bytesResent),
    ZBN_XML_TEXT(TV, "Group.@address", groupAddress),
    ZBN_XML_END};

#undef U32AT

// Applies a table to the first element at path; a missing one is logged.
bool readElement(ZBN_XML_ReplyMessage* xml, const std::string& path, const char* logged, _XML_Table_Type* table,
                 void* into) {
  return ZBN_ReadTableElement(xml, nullptr, path.c_str(), 0, logged, table, into) != nullptr;
}

// A time column from a stamp YYYY-MM-DD HH:MM:SS (date from character 1,
// time from character 12).
void stampColumn(char* column, const char* stamp) {
  // A stamp shorter than ten characters copies only what it has, and the zeroed buffer ends it.
  // "2026-12-14 10:00:00" splits into "2026-12-14" and "10:00:00"; with 11 characters or fewer the
  // time part is empty.
  char date[11] = {};
  std::memcpy(date, stamp, strnlen(stamp, 10));
  const char* time = std::strlen(stamp) > 11 ? stamp + 11 : "";
  ZBN_SetAccountingTimeColumn(column, date, time, kTimeWidth);
}

// The row columns are signed 32-bit, so a count above 2,147,483,647 keeps its bits and shows as
// negative: 4,294,967,295 becomes -1.
int32_t column(uint32_t value) { return static_cast<int32_t>(value); }

// Works for the summary, group and topic records because they name these columns alike. The queue
// depth is a level, not a running total, and so has no rate column.
template <typename Row>
void setCountersInRow(Row* row, const MulticastCounters& c) {
  row->msent = column(c.msgsSent);
  row->bsent = column(c.bytesSent);
  row->bqueued = column(c.queueDepth);
  row->bresent = column(c.bytesResent);
  row->msentr = column(c.msgsSentRate);
  row->bsentr = column(c.bytesSentRate);
  row->bresentr = column(c.bytesResentRate);
}

// The entry walk shared by group and topic samples.
template <typename Entry, typename Passes>
int nextEntry(const std::vector<std::unique_ptr<Entry>>& entries, void* row, pubsubstatDataHandle* cursor,
              Passes passes) {
  while (cursor->entryIndex >= 0 && static_cast<size_t>(cursor->entryIndex) < entries.size()) {
    const Entry& entry = *entries[static_cast<size_t>(cursor->entryIndex)];
    // Moves on before the filter is asked, so a rejected entry is not tried again and the next
    // call resumes after the entry returned here.
    ++cursor->entryIndex;
    if (!passes(entry)) continue;
    entry.setDataInRow(row);
    return 1;
  }
  // Back to zero at the end, as the same cursor goes on to the next sample and must begin at its
  // first entry.
  cursor->entryIndex = 0;
  return 0;
}

// A null or empty filter lets any value pass; otherwise the match is exact, byte by byte.
bool differs(const char* filter, const char* value) {
  return filter != nullptr && *filter != '\0' && std::strcmp(filter, value) != 0;
}

// Makes entries for occurrence 0, 1, ... until one is missing.
template <typename Entry, typename Parent>
void readEntries(std::vector<std::unique_ptr<Entry>>& entries, ZBN_XML_ReplyMessage* xml,
                 ZBN_Broker_Collector* collector, uint32_t interval, const Parent* previous) {
  for (int index = 0;; ++index) {
    if (index == kMaxEntries) {
      RAS1_Printf(&kTrace, __LINE__, "More than %d multicast entries; the rest are not read\n", kMaxEntries);
      return;
    }
    auto entry = std::make_unique<Entry>();
    // The first missing occurrence ends the reading, and the entry made for it is discarded, so
    // only entries backed by an element are kept.
    if (!entry->postSample(xml, index, collector, interval, previous)) return;
    entries.push_back(std::move(entry));
  }
}

}  // namespace

uint32_t ZBN_PubSubRate(uint32_t c, uint32_t p, uint32_t t) {
  // A counter that fell, for instance after a restart or a wrap, gives 0 instead of a huge
  // unsigned difference: 40 after 100 gives 0, while 150 after 100 passes on 50. A zero interval
  // also gives 0 and never reaches the division.
  if (c <= p || t == 0) return 0;
  return ZBN_RatePerSecond100(c - p, t);
}

void MulticastCounters::rate(const MulticastCounters* previous, uint32_t interval) {
  // Without an earlier reading the totals since the start would look like a burst, so the rates
  // are 0.
  if (previous == nullptr) {
    msgsSentRate = bytesSentRate = bytesResentRate = 0;
    return;
  }
  msgsSentRate = ZBN_PubSubRate(msgsSent, previous->msgsSent, interval);
  bytesSentRate = ZBN_PubSubRate(bytesSent, previous->bytesSent, interval);
  bytesResentRate = ZBN_PubSubRate(bytesResent, previous->bytesResent, interval);
}

// ---- PubSubStatSample ----

int PubSubStatSample::holdForCurrentQuery(int holdTime, unsigned now) const {
  // Zero means that no on-demand query has read this sample, which leaves it free. Relaxed order
  // is enough because this word guards no other data.
  const uint32_t last = lastQueryTime_.load(std::memory_order_relaxed);
  if (last == 0) return 0;
  // The limit is inclusive: with a hold time of 60, a sample last read at 940 is held at 1000 and
  // free at 1001. The unsigned difference turns a query time later than now into a very large age,
  // which ends the hold.
  return static_cast<uint32_t>(now) - last <= static_cast<uint32_t>(holdTime) ? 1 : 0;
}

void PubSubStatSample::readMulticastTimestamp(ZBN_XML_ReplyMessage* xml) {
  Stamp stamp{};
  if (readElement(xml, kMulticast, "MulticastStatistics", kStampTable, &stamp))
    std::memcpy(timestamp_, stamp.timestamp, sizeof timestamp_);
}

// Needs timestamp_ already read. A first sample gets interval 0, which ZBN_PubSubRate in turn
// answers with rates of 0.
void PubSubStatSample::setInterval(const PubSubStatSample* previous) {
  if (previous == nullptr) {
    interval_ = 0;
    return;
  }
  std::memcpy(lasttimestamp_, previous->timestamp_, sizeof lasttimestamp_);
  stampColumn(timeColumn_, timestamp_);
  stampColumn(lastTimeColumn_, lasttimestamp_);
  // The columns are 16 characters without a terminator, so they are copied into zeroed buffers one
  // byte longer before they are used as strings.
  char last[kTimeWidth + 1] = {}, now[kTimeWidth + 1] = {};
  std::memcpy(last, lastTimeColumn_, kTimeWidth);
  std::memcpy(now, timeColumn_, kTimeWidth);
  interval_ = ZBN_GetTimeDifference(last, now);
}

// Built from the stamp each time instead of from timeColumn_, which setInterval leaves unfilled in
// a sample without a predecessor.
void PubSubStatSample::setTimeColumn(char* out) const { stampColumn(out, timestamp_); }

// ---- PubSubSample ----

void PubSubSample::postSample(ZBN_XML_ReplyMessage* xml, ZBN_Broker_Collector*, const PubSubSample* previous) {
  const std::string report = kReport;
  // The execution group element supplies the timestamp of the whole sample, so it is read before
  // setInterval.
  if (readElement(xml, report + "ExecutionGroupWideStatistics", "ExecutionGroupWideStatistics", kCountsTable,
                  &counts))
    std::memcpy(timestamp_, counts.timeStamp, sizeof timestamp_);
  readElement(xml, report + "ClientStatistics", "ClientStatistics", kBlockTable, &client);
  readElement(xml, report + "NeighbourStatistics", "NeighbourStatistics", kBlockTable, &neighbour);
  setInterval(previous);
  // Rate i belongs to counter i + 1, since counter 0 is a level: clientRate[0] compares counter 1,
  // the messages sent.
  for (int i = 0; i < 9; ++i) {
    clientRate[i] = previous != nullptr
                        ? ZBN_PubSubRate(client.counter[i + 1], previous->client.counter[i + 1], interval_)
                        : 0;
    neighbourRate[i] = previous != nullptr
                           ? ZBN_PubSubRate(neighbour.counter[i + 1], previous->neighbour.counter[i + 1], interval_)
                           : 0;
  }
}

void PubSubSample::setDataInRow(void* out) const {
  using R = zbn_zbntpsst_data_t;
  // Member pointers let one loop fill both column sets. Their order has to follow kBlockTable, so
  // index 1 is "@msgsSent" there and cmsent here.
  static constexpr int32_t R::*kClient[10] = {&R::cbqueued, &R::cmsent, &R::cbsent,  &R::cbthru,    &R::cmrecvd,
                                              &R::cbrecvd,  &R::cmdrop, &R::cbdrop,  &R::cmdiscdrp, &R::cbdiscdrp};
  static constexpr int32_t R::*kNeighbour[10] = {&R::nbqueued, &R::nmsent, &R::nbsent, &R::nbthru,    &R::nmrecvd,
                                                 &R::nbrecvd,  &R::nmdrop, &R::nbdrop, &R::nmdiscdrp, &R::nbdiscdrp};
  // The rate columns start one counter later, with messages sent first, to match the shift made in
  // postSample.
  static constexpr int32_t R::*kClientRate[9] = {&R::cmsentr, &R::cbsentr,    &R::cbthrur,
                                                 &R::cmrecvdr, &R::cbrecvdr,  &R::cmdropr,
                                                 &R::cbdropr,  &R::cmdiscdrpr, &R::cbdiscdrpr};
  static constexpr int32_t R::*kNeighbourRate[9] = {&R::nmsentr, &R::nbsentr,    &R::nbthrur,
                                                    &R::nmrecvdr, &R::nbrecvdr,  &R::nmdropr,
                                                    &R::nbdropr,  &R::nmdiscdrpr, &R::nbdiscdrpr};
  auto* row = static_cast<R*>(out);
  setTimeColumn(row->timestamp);
  row->clientcnt = column(counts.clientCount);
  row->neighcnt = column(counts.neighbourCount);
  row->subsccnt = column(counts.subscriptionCount);
  for (int i = 0; i < 10; ++i) {
    row->*kClient[i] = column(client.counter[i]);
    row->*kNeighbour[i] = column(neighbour.counter[i]);
  }
  row->int_time = column(interval_);
  for (int i = 0; i < 9; ++i) {
    row->*kClientRate[i] = column(clientRate[i]);
    row->*kNeighbourRate[i] = column(neighbourRate[i]);
  }
}

// ---- SummarySample ----

void SummarySample::postSample(ZBN_XML_ReplyMessage* xml, ZBN_Broker_Collector*, const SummarySample* previous) {
  readMulticastTimestamp(xml);
  // The summary counters are those of the first Topic element in the publication.
  readElement(xml, std::string(kMulticast) + ".Topic", "Topic", kCountersTable, &counters);
  setInterval(previous);
  counters.rate(previous != nullptr ? &previous->counters : nullptr, interval_);
}

void SummarySample::setDataInRow(void* out) const {
  auto* row = static_cast<zbn_zbntpsms_data_t*>(out);
  setTimeColumn(row->timestamp);
  setCountersInRow(row, counters);
  row->int_time = column(interval_);
}

// ---- GroupSample and GROUPSample ----

bool GroupSample::postSample(ZBN_XML_ReplyMessage* xml, int index, ZBN_Broker_Collector*, unsigned long interval,
                             const GROUPSample* previous) {
  CZBXNode* element = nullptr;
  xml->getArrayHandle(nullptr, (std::string(kMulticast) + ".Group").c_str(), index, &element);
  // Returning false tells readEntries that the occurrences have run out.
  if (element == nullptr) return false;
  xml->getTableValues(&element, kGroupTable, &values);
  const GroupSample* match = nullptr;
  // Entries are paired by name and not by position, because a publication may list groups in
  // another order. The first entry of that name wins, and a group not seen before gets rates of 0.
  if (previous != nullptr) {
    for (const auto& entry : previous->entries()) {
      if (std::strcmp(entry->values.name, values.name) == 0) {
        match = entry.get();
        break;
      }
    }
  }
  values.counters.rate(match != nullptr ? &match->values.counters : nullptr, static_cast<uint32_t>(interval));
  return true;
}

// Leaves the timestamp and interval columns alone: GROUPSample::setDataInRow has written them into
// the same row beforehand.
void GroupSample::setDataInRow(void* out) const {
  auto* row = static_cast<zbn_zbntpsmg_data_t*>(out);
  ZBN_SetUTF8CharColumn(row->mc_group, values.name, sizeof row->mc_group);
  ZBN_SetCharColumn(row->mc_addr, values.address, sizeof row->mc_addr);
  setCountersInRow(row, values.counters);
}

void GROUPSample::postSample(ZBN_XML_ReplyMessage* xml, ZBN_Broker_Collector* collector, const GROUPSample* previous) {
  readMulticastTimestamp(xml);
  // Must come before readEntries, which hands interval_ to each entry for its rates.
  setInterval(previous);
  readEntries(entries_, xml, collector, interval_, previous);
}

void GROUPSample::setDataInRow(void* out) const {
  auto* row = static_cast<zbn_zbntpsmg_data_t*>(out);
  setTimeColumn(row->timestamp);
  row->int_time = column(interval_);
}

// The topic filter goes unused here, since group rows carry no topic.
int GROUPSample::getPubSubStatData(void* row, pubsubstatDataHandle* cursor, const char* mcGroupFilter,
                                   const char*) const {
  return nextEntry(entries_, row, cursor,
                   [mcGroupFilter](const GroupSample& g) { return !differs(mcGroupFilter, g.values.name); });
}

// ---- TopicSample and TOPICSample ----

bool TopicSample::postSample(ZBN_XML_ReplyMessage* xml, int index, ZBN_Broker_Collector*, unsigned long interval,
                             const TOPICSample* previous) {
  CZBXNode* element = nullptr;
  xml->getArrayHandle(nullptr, (std::string(kMulticast) + ".Topic").c_str(), index, &element);
  if (element == nullptr) return false;
  xml->getTableValues(&element, kTopicTable, &values);
  const TopicSample* match = nullptr;
  // Pairing goes by topic name alone, so a topic whose group address has changed is still rated
  // against its earlier counters.
  if (previous != nullptr) {
    for (const auto& entry : previous->entries()) {
      if (std::strcmp(entry->values.topicName, values.topicName) == 0) {
        match = entry.get();
        break;
      }
    }
  }
  values.counters.rate(match != nullptr ? &match->values.counters : nullptr, static_cast<uint32_t>(interval));
  return true;
}

void TopicSample::setDataInRow(void* out) const {
  auto* row = static_cast<zbn_zbntpsmt_data_t*>(out);
  // The group column of a topic row holds the group's address, the same value that the group
  // filter is compared with below.
  ZBN_SetUTF8CharColumn(row->mc_group, values.groupAddress, sizeof row->mc_group);
  ZBN_SetUTF8CharColumn(row->mc_topic, values.topicName, sizeof row->mc_topic);
  setCountersInRow(row, values.counters);
}

void TOPICSample::postSample(ZBN_XML_ReplyMessage* xml, ZBN_Broker_Collector* collector, const TOPICSample* previous) {
  readMulticastTimestamp(xml);
  setInterval(previous);
  readEntries(entries_, xml, collector, interval_, previous);
}

void TOPICSample::setDataInRow(void* out) const {
  auto* row = static_cast<zbn_zbntpsmt_data_t*>(out);
  setTimeColumn(row->timestamp);
  row->int_time = column(interval_);
}

int TOPICSample::getPubSubStatData(void* row, pubsubstatDataHandle* cursor, const char* mcGroupFilter,
                                   const char* topicFilter) const {
  // An entry has to pass both filters; a filter left null or empty does not restrict the walk.
  return nextEntry(entries_, row, cursor, [mcGroupFilter, topicFilter](const TopicSample& t) {
    return !differs(mcGroupFilter, t.values.groupAddress) && !differs(topicFilter, t.values.topicName);
  });
}

}  // namespace zbn
