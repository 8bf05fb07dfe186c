// The samples of the publish/subscribe statistics publications of one
// execution group: publish/subscribe statistics, multicast summary, and
// multicast groups and topics with one entry per group or topic. Each sample
// reads its publication once, computes its interval and rates against the
// previous sample of its kind, carries the marks trimming relies on, and
// writes its columns into the rows of ZBNTPSST, ZBNTPSMS, ZBNTPSMG and ZBNTPSMT.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace zbn {

class ZBN_XML_ReplyMessage;
class ZBN_Broker_Collector;
struct pubsubstatDataHandle;

// Width of a broker time stamp's field ("@timeStamp", "@timestamp"): 19
// characters "YYYY-MM-DD HH:MM:SS" and the end; a longer text is cut to it.
constexpr int kTimeStampField = 20;

// Row kinds of the publish/subscribe statistics tables.
enum : int { kPubSubStatRow = 0, kPubSubSummaryRow = 1, kPubSubGroupRow = 2, kPubSubTopicRow = 3 };

// The rate of a counter from p to c over t milliseconds, in hundredths per
// second; 0 when it did not rise (a fall means a restart) or t is 0.
uint32_t ZBN_PubSubRate(uint32_t c, uint32_t p, uint32_t t);

// What every sample kind shares: its time stamps, interval and marks.
class PubSubStatSample {
 public:
  virtual ~PubSubStatSample() = default;
  virtual int isA() const = 0;
  virtual void setDataInRow(void* row) const = 0;
  // The next entry row of a group or topic sample; other kinds have none.
  virtual int getPubSubStatData(void*, pubsubstatDataHandle*, const char*, const char*) const { return 0; }

  void setHistoryDone() { historyDone_.store(1, std::memory_order_relaxed); }
  int isHistoryDone() const { return historyDone_.load(std::memory_order_relaxed) != 0 ? 1 : 0; }
  int holdForHistoryQuery() const { return isHistoryDone() == 0 ? 1 : 0; }
  int holdForCurrentQuery(int holdTime, unsigned now) const;
  void setLastQueryTime(unsigned t) { lastQueryTime_.store(t, std::memory_order_relaxed); }

  const char* timestamp() const { return timestamp_; }
  uint32_t interval() const { return interval_; }

 protected:
  // Reads "@timestamp" of the multicast statistics element into timestamp_.
  void readMulticastTimestamp(ZBN_XML_ReplyMessage* xml);
  // The time columns and the interval against the previous sample (none: 0).
  void setInterval(const PubSubStatSample* previous);
  // Writes the time column into a 16-character row column.
  void setTimeColumn(char* column) const;

  char lasttimestamp_[kTimeStampField] = {};
  char timestamp_[kTimeStampField] = {};
  char lastTimeColumn_[16] = {};
  char timeColumn_[16] = {};
  uint32_t interval_ = 0;

 private:
  std::atomic<uint32_t> lastQueryTime_{0};
  std::atomic<int32_t> historyDone_{0};
};

class PubSubSample : public PubSubStatSample {
 public:
  static constexpr int kClassId = 32737;
  int isA() const override { return kClassId; }
  void postSample(ZBN_XML_ReplyMessage* xml, ZBN_Broker_Collector* collector, const PubSubSample* previous);
  void setDataInRow(void* row) const override;

  struct Counts {
    uint32_t clientCount, neighbourCount, subscriptionCount;
    char timeStamp[kTimeStampField];
  };
  // Bytes queued, messages sent, bytes sent, bytes cut through, messages
  // received, bytes received, messages dropped, bytes dropped, disconnect
  // messages dropped, disconnect bytes dropped.
  struct Block {
    uint32_t counter[10];
  };
  Counts counts{};
  Block client{}, neighbour{};
  uint32_t clientRate[9] = {}, neighbourRate[9] = {};
};

// Messages sent, bytes sent, queue depth, bytes resent, with the rates of
// all but the queue depth.
struct MulticastCounters {
  uint32_t msgsSent, bytesSent, queueDepth, bytesResent;
  uint32_t msgsSentRate, bytesSentRate, bytesResentRate;
  void rate(const MulticastCounters* previous, uint32_t interval);
};

class SummarySample : public PubSubStatSample {
 public:
  static constexpr int kClassId = 32736;
  int isA() const override { return kClassId; }
  void postSample(ZBN_XML_ReplyMessage* xml, ZBN_Broker_Collector* collector, const SummarySample* previous);
  void setDataInRow(void* row) const override;
  MulticastCounters counters{};
};

class GROUPSample;
class TOPICSample;

class GroupSample {
 public:
  static constexpr int kClassId = 32735;
  int isA() const { return kClassId; }
  // False when the occurrence is missing.
  bool postSample(ZBN_XML_ReplyMessage* xml, int index, ZBN_Broker_Collector* collector, unsigned long interval,
                  const GROUPSample* previous);
  void setDataInRow(void* row) const;
  struct Values {
    char name[256];
    char address[64];
    MulticastCounters counters;
  } values{};
};

class TopicSample {
 public:
  static constexpr int kClassId = 32734;
  int isA() const { return kClassId; }
  bool postSample(ZBN_XML_ReplyMessage* xml, int index, ZBN_Broker_Collector* collector, unsigned long interval,
                  const TOPICSample* previous);
  void setDataInRow(void* row) const;
  struct Values {
    char groupAddress[256];
    char topicName[512];
    MulticastCounters counters;
  } values{};
};

class GROUPSample : public PubSubStatSample {
 public:
  static constexpr int kClassId = 32733;
  int isA() const override { return kClassId; }
  void postSample(ZBN_XML_ReplyMessage* xml, ZBN_Broker_Collector* collector, const GROUPSample* previous);
  void setDataInRow(void* row) const override;
  int getPubSubStatData(void* row, pubsubstatDataHandle* cursor, const char* mcGroupFilter,
                        const char* topicFilter) const override;
  const std::vector<std::unique_ptr<GroupSample>>& entries() const { return entries_; }

 private:
  std::vector<std::unique_ptr<GroupSample>> entries_;
};

class TOPICSample : public PubSubStatSample {
 public:
  static constexpr int kClassId = 32732;
  int isA() const override { return kClassId; }
  void postSample(ZBN_XML_ReplyMessage* xml, ZBN_Broker_Collector* collector, const TOPICSample* previous);
  void setDataInRow(void* row) const override;
  int getPubSubStatData(void* row, pubsubstatDataHandle* cursor, const char* mcGroupFilter,
                        const char* topicFilter) const override;
  const std::vector<std::unique_ptr<TopicSample>>& entries() const { return entries_; }

 private:
  std::vector<std::unique_ptr<TopicSample>> entries_;
};

}  // namespace zbn
