// ZBN_PubSub_Statistics: sub-collector 7 of a broker collector. It keeps the
// publish/subscribe and multicast statistics publications of every execution
// group as samples (four lists per group, newest first), trims them on full
// cycles while on-demand and historical readers still need them, and walks
// them row by row into ZBNTPSST, ZBNTPSMS, ZBNTPSMG and ZBNTPSMT.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "zbn/broker/broker_collector.h"
#include "zbn/broker/statistics_sub_collector.h"
#include "zbn/broker/pubsub_statistics_samples.h"

namespace zbn {

// The cursor of one row walk: zeroed by the caller before the first call,
// zero again after the call that returns 0. The group iterator is a
// position (next position + 1, 0 = not started).
struct pubsubstatDataHandle {
  int32_t egroupIterator;
  class PubSubStatExecutionGroup* egroup;
  const PubSubStatSample* currentSample;
  int16_t sampleWalkStarted;
  int16_t samplesVisited;
  int16_t sampleIndex;
  int16_t entryIndex;
};

// Most samples one list keeps, whatever holds them.
inline constexpr size_t kMaxPubSubStatSamples = 10000;

class PubSubStatExecutionGroup {
 public:
  static constexpr int kClassId = 32738;
  explicit PubSubStatExecutionGroup(const char* label);
  int isA() const { return kClassId; }
  const char* getLabel() const { return label_; }
  // The empty label first, the others in byte order.
  int compareTo(const PubSubStatExecutionGroup* other) const;

  void postSample(ZBN_XML_ReplyMessage* xml, ZBN_Broker_Collector* collector, const char* type);
  void cleanUpSamples(unsigned retain, int holdTime, int historyOff, unsigned now);
  int getPubSubStatData(void* row, int rowKind, pubsubstatDataHandle* cursor, int queryType, int onDemand,
                        const char* mcGroupFilter, const char* topicFilter, unsigned now);
  void setDataInRow(void* row, int rowKind) const;
  // The list of a row kind, newest first.
  const std::deque<std::unique_ptr<PubSubStatSample>>& samples(int rowKind) const { return lists_[rowKind & 3]; }

 private:
  char label_[257] = {};
  std::deque<std::unique_ptr<PubSubStatSample>> lists_[4];
};

class ZBN_PubSub_Statistics : public StatisticsSubCollector {
 public:
  explicit ZBN_PubSub_Statistics(ZBN_Broker_Collector* collector);
  ~ZBN_PubSub_Statistics() override;
  // The factory of slot 7.
  static ZBN_Broker_Sub_Collector* create(ZBN_Broker_Collector* collector);

  void processEvent(zbn_zbntbrev_data_t* row, ZBN_XML_ReplyMessage* xml, ZBN_VX_Message* message,
                    int retained) override;

  void postSample(ZBN_XML_ReplyMessage* xml, const char* type);
  PubSubStatExecutionGroup* findEgroup(const char* label) const;
  int getPubSubStatData(void* row, int rowKind, pubsubstatDataHandle* cursor, int queryType, int onDemand,
                        char* egroupFilter, char* mcGroupFilter, char* topicFilter);
  void setDataInRow(void* row, int rowKind) const;

  const std::vector<std::unique_ptr<PubSubStatExecutionGroup>>& egroups() const { return egroups_; }

 protected:
  int32_t retainRecentPubSubs_ = 15;

 private:
  void takeBrokerParms(const BrokerParmData& broker) override;
  void cleanUpSamples(unsigned now) override;

  std::vector<std::unique_ptr<PubSubStatExecutionGroup>> egroups_;
};

}  // namespace zbn
