/*
 * Delivers queue history rows from one of two sources, chosen by historyFlag: with 0 the
 * statistics held for the manager are walked, otherwise the rows come from the history files of a
 * single queue. Construction sets the origin node, the flag, the queue name and the time range,
 * and TakeSample only picks the branch.
 */
#include "zvx_qmq_lh_agent.h"

#include <cstring>

#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/collectors/statistics_columns.h"
#include "zvx/collectors/statistics_walk.h"
#include "zvx/runtime/log.h"
#include "zvx/streams/history_readers.h"

namespace {

// Every queue's (or the named queue's) statistics of kind 2, with modes 1, 2 and 3.
struct QueueHistoryReader {
  // Both pointers are borrowed: the buffers must live as long as the walk that uses the reader.
  char* queueName;
  char* managerName;
  void operator()(zvx::ZVX_GetQueueStatistics_Data** record, void** cursor, int mode) const {
    zvx::ZVX_GetQueueStatistics(queueName, managerName, record, zvx::StatHistory, cursor, mode, nullptr);
  }
};

}  // namespace

zvx_qmq_lh_agent::zvx_qmq_lh_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmq_lh_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmq_lh_agent::~zvx_qmq_lh_agent() { TakeSampleDestructor(); }

void zvx_qmq_lh_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_lh_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  historyFlag = zvx::HistoryCollectionFlag(*this);
  zvx::HistoryKey keys[] = {{"QNAME", queueName, sizeof queueName}};
  zvx::ReadHistoryRequest(*this, keys, 1, &range);
}

void zvx_qmq_lh_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_lh_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  // Both branches use originNode without a further check, so this one must stay ahead of them.
  if (originNode == nullptr) return;
  if (historyFlag == 0) {
    collectHistory();
  } else {
    readHistoryFile();
  }
}

void zvx_qmq_lh_agent::collectHistory() {
  // Declared before the walk because the reader keeps a pointer to its text.
  zvx::ManagerName manager(originNode->qmname);
  zvx::StatisticsWalk<zvx::ZVX_GetQueueStatistics_Data, zvx::ZVX_QueueStats, QueueHistoryReader> walk(
      QueueHistoryReader{queueName, manager.text});
  // A row joins two levels: columns of the queue's record, then those of one interval entry within
  // it.
  auto fill = [](zvx_qmq_lh_data_t& r, const zvx::ZVX_GetQueueStatistics_Data& record,
                 const zvx::ZVX_QueueStats& entry) {
    zvx::FillQueueHistoryColumns(r, record);
    zvx::FillQueueHistoryInterval(r, record, entry);
  };
  zvx::DeliverEntriesUnderLock<zvx_qmq_lh_data_t>(*this, walk, fill);
}

void zvx_qmq_lh_agent::readHistoryFile() {
  // The files are read for one named queue, so a request without QNAME is logged and gives no
  // rows.
  if (queueName[0] == '\0') {
    if (zvx::Logger != nullptr) zvx::Logger->LogError(61, "zvx_qmq_lh_agent");
    return;
  }
  const zvx::QueueLookup queue = zvx::ResolveQueueAlias(queueName);
  if (!queue.proceed) return;
  auto* reader = new zvx::QueueHistoryFiles(originNode->originnode, queue.name, range.earliest, range.latest);
  if (reader == nullptr) {
    zvx::LogNoStorage("QueueHistoryFiles");
    return;
  }
  for (size_t i = 0; i < reader->entries(); ++i) {
    zvx::QLHRow* row = reader->at(i);
    // The files were read under queue.name, so for an alias each row gets the alias name back
    // before it is delivered.
    if (queue.alias) std::memcpy(row->qname, queue.aliasName, sizeof row->qname);
    AddData(row, 1);
  }
  // The rows are reached through pointers obtained from the reader, so it is released only after
  // the last one is delivered.
  delete reader;
}

void zvx_qmq_lh_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_lh_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
