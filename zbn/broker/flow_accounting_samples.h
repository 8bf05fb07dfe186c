// The samples of one message-flow accounting publication: a flow sample with
// one thread sample per thread, one node sample per node and one terminal
// sample per terminal of a node. A sample fills itself from the parsed
// publication once, keeps the marks the clean-up and the history reads rely
// on, and writes its columns into the rows of the four accounting tables.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace zbn {

class CZBXNode;
class ZBN_XML_ReplyMessage;
class ZBN_Broker_Collector;
struct accountingDataHandle;

// Row kinds of the accounting tables.
enum : int { kAccountingFlowRow = 0, kAccountingThreadRow = 1, kAccountingNodeRow = 2, kAccountingTerminalRow = 3 };
// Record types of a flow sample.
enum : int { kAccountingSnapshot = 1, kAccountingArchive = 2 };

// Most thread or node samples made for one publication, and most terminal
// samples of one node: an absurd count in a publication cannot exhaust memory.
inline constexpr uint32_t kMaxAccountingChildren = 10000;

class ThreadSample {
 public:
  static constexpr int kClassId = 32741;
  int isA() const { return kClassId; }
  // False when the element is missing (logged; the sample stays zero).
  bool postSample(ZBN_XML_ReplyMessage* document, int index, ZBN_Broker_Collector* collector);
  // Writes the thread columns; the row's sdttm and edttm give the interval.
  void setDataInRow(void* row) const;

  struct Values {
    uint32_t Number;
    uint32_t TotalNumberOfInputMessages;
    uint32_t TotalElapsedTime, TotalCPUTime, CPUTimeWaitingForInputMessage, ElapsedTimeWaitingForInputMessage;
    uint32_t TotalSizeOfInputMessages, MaximumSizeOfInputMessages, MinimumSizeOfInputMessages;
    char TotalElapsedTimeText[18], TotalCPUTimeText[18], CPUTimeWaitingForInputMessageText[18],
        ElapsedTimeWaitingForInputMessageText[18], TotalSizeOfInputMessagesText[18],
        MaximumSizeOfInputMessagesText[18], MinimumSizeOfInputMessagesText[18];
    uint64_t TotalElapsedTime64, TotalCPUTime64, TotalSizeOfInputMessages64;
  } values{};
};

class TerminalSample {
 public:
  static constexpr int kClassId = 32739;
  int isA() const { return kClassId; }
  void postSample(ZBN_XML_ReplyMessage* document, CZBXNode** node, int index, ZBN_Broker_Collector* collector);
  void setDataInRow(void* row) const;

  struct Values {
    char Label[257];
    char Type[9];
    uint32_t CountOfInvocations;
  } values{};
};

class NodeSample {
 public:
  static constexpr int kClassId = 32740;
  int isA() const { return kClassId; }
  bool postSample(ZBN_XML_ReplyMessage* document, int index, ZBN_Broker_Collector* collector);
  // Row kind 2: every node column; row kind 3: the two label columns.
  void setDataInRow(void* row, int rowKind) const;
  // The next terminal row passing the filter (1), or 0 at the end.
  int getAccountingData(void* row, int rowKind, accountingDataHandle* cursor, const char* terminalFilter) const;
  const char* label() const { return values.Label; }
  uint32_t terminalCount() const { return terminalCount_; }

  struct Values {
    char Label[257];
    char Type[257];
    uint32_t TotalElapsedTime, MaximumElapsedTime, MinimumElapsedTime;
    uint32_t TotalCPUTime, MaximumCPUTime, MinimumCPUTime;
    uint32_t CountOfInvocations, NumberOfInputTerminals, NumberOfOutputTerminals;
    char TotalElapsedTimeText[18], MaximumElapsedTimeText[18], MinimumElapsedTimeText[18], TotalCPUTimeText[18],
        MaximumCPUTimeText[18], MinimumCPUTimeText[18];
    uint64_t TotalElapsedTime64, TotalCPUTime64;
  } values{};

 private:
  uint32_t terminalCount_ = 0;
  std::vector<std::unique_ptr<TerminalSample>> terminals_;
};

class MessageFlowSample {
 public:
  static constexpr int kClassId = 32742;
  MessageFlowSample(unsigned handle, const char* recordTypeText);
  int isA() const { return kClassId; }

  void postSample(ZBN_XML_ReplyMessage* document, ZBN_Broker_Collector* collector);
  void setDataInRow(void* row, int rowKind) const;
  // The next thread, node or terminal row of the sample (row kinds 1 to 3).
  int getAccountingData(void* row, int rowKind, accountingDataHandle* cursor, const char* nodeFilter,
                        const char* terminalFilter, int threadFilter) const;

  // Marks, written also by readers under the shared lock: atomic words.
  void setHistoryDone(int rowKind);
  int isHistoryDone(int rowKind) const;
  int holdForHistoryQuery(int historyReaders, unsigned now) const;
  int holdForCurrentQuery(int holdTime, unsigned now) const;
  void setLastQueryTime(unsigned t) { lastQueryTime_.store(t, std::memory_order_relaxed); }
  void setLastHistoryQuery(unsigned t) { lastHistoryQuery_.store(t, std::memory_order_relaxed); }

  unsigned sampleHandle() const { return sampleHandle_; }
  int recordType() const { return recordType_; }
  uint32_t threadCount() const { return threadCount_; }
  uint32_t nodeCount() const { return nodeCount_; }
  const std::vector<std::unique_ptr<ThreadSample>>& threads() const { return threads_; }
  const std::vector<std::unique_ptr<NodeSample>>& nodes() const { return nodes_; }

  struct Values {
    char StartDate[11], StartTime[16], EndDate[11], EndTime[16];
    uint32_t TotalElapsedTime, MaximumElapsedTime, MinimumElapsedTime;
    uint32_t TotalCPUTime, MaximumCPUTime, MinimumCPUTime;
    uint32_t CPUTimeWaitingForInputMessage, ElapsedTimeWaitingForInputMessage;
    uint32_t TotalInputMessages;
    uint32_t TotalSizeOfInputMessages, MaximumSizeOfInputMessages, MinimumSizeOfInputMessages;
    uint32_t NumberOfThreadsInPool, TimesMaximumNumberOfThreadsReached, TotalNumberOfVXErrors,
        TotalNumberOfMessagesWithErrors, TotalNumberOfErrorsProcessingMessages,
        TotalNumberOfTimeOutsWaitingForRepliesToAggregateMessages, TotalNumberOfCommits, TotalNumberOfBackouts;
    char TotalElapsedTimeText[18], MaximumElapsedTimeText[18], MinimumElapsedTimeText[18], TotalCPUTimeText[18],
        MaximumCPUTimeText[18], MinimumCPUTimeText[18], CPUTimeWaitingForInputMessageText[18],
        ElapsedTimeWaitingForInputMessageText[18], TotalSizeOfInputMessagesText[18],
        MaximumSizeOfInputMessagesText[18], MinimumSizeOfInputMessagesText[18];
    uint64_t TotalElapsedTime64, TotalCPUTime64, TotalSizeOfInputMessages64;
    char accountingOrigin[257];
  } values{};

 private:
  // The count named by a "Number" attribute, or the elements present when it
  // cannot be read; never above kMaxAccountingChildren.
  static uint32_t boundedCount(ZBN_XML_ReplyMessage* document, const char* numberPath, const char* elementsPath,
                               uint32_t read);

  unsigned sampleHandle_;
  int recordType_;
  uint32_t threadCount_ = 0;
  uint32_t nodeCount_ = 0;
  char recordCode_[257] = {};
  std::vector<std::unique_ptr<ThreadSample>> threads_;
  std::vector<std::unique_ptr<NodeSample>> nodes_;
  std::atomic<uint32_t> lastQueryTime_{0};
  std::atomic<int32_t> historyDone_[4] = {};
  std::atomic<uint32_t> lastHistoryQuery_{0};
};

}  // namespace zbn
