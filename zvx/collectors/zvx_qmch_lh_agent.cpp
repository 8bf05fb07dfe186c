/*
 * Serves channel history from one of two sources. Construction finds the origin node and parses
 * the request into the history flag, the three key buffers and the time range; TakeSample depends
 * on all of these and does nothing without a node. A flag of 0 sends it through a walk of the
 * statistics, and any other value through the stored files. Both paths share the key buffers.
 */
#include "zvx_qmch_lh_agent.h"

#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/collectors/statistics_columns.h"
#include "zvx/collectors/statistics_walk.h"
#include "zvx/runtime/log.h"
#include "zvx/streams/history_readers.h"

namespace {

// Every channel instance's (or the named channel's) statistics of kind 2, with modes 1, 2 and 3.
struct ChannelHistoryReader {
  // These pointers are borrowed, so the buffers behind them must outlive the walk that holds this
  // reader.
  char* channelName;
  char* connectionName;
  char* managerName;
  void operator()(zvx::ZVX_GetChannelStatistics_Data** record, void** cursor, int mode) const {
    zvx::ZVX_GetChannelStatistics(channelName, connectionName, managerName, record, zvx::StatHistory, cursor, mode,
                                  nullptr);
  }
};

}  // namespace

zvx_qmch_lh_agent::zvx_qmch_lh_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmch_lh_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmch_lh_agent::~zvx_qmch_lh_agent() { TakeSampleDestructor(); }

void zvx_qmch_lh_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmch_lh_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  historyFlag = zvx::HistoryCollectionFlag(*this);
  // sizeof gives the buffer capacity only because the members are arrays; turning one into a
  // pointer would pass the pointer's size. The count in the call below must match the number of
  // keys.
  zvx::HistoryKey keys[] = {{"CHNAME", channelName, sizeof channelName},
                            {"CHCONNAM", connectionName, sizeof connectionName},
                            {"MCAJOBNM", mcaJobName, sizeof mcaJobName}};
  zvx::ReadHistoryRequest(*this, keys, 3, &range);
}

void zvx_qmch_lh_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmch_lh_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  // The member starts at 1, so the walk runs only when the request reading has set it to 0.
  if (historyFlag == 0) {
    collectHistory();
  } else {
    readHistoryFile();
  }
}

void zvx_qmch_lh_agent::collectHistory() {
  // Must be declared before the walk and stay in scope through delivery, because the reader keeps
  // a pointer to its text.
  zvx::ManagerName manager(originNode->qmname);
  zvx::StatisticsWalk<zvx::ZVX_GetChannelStatistics_Data, zvx::ZVX_ChanStats, ChannelHistoryReader> walk(
      ChannelHistoryReader{channelName, connectionName, manager.text});
  // Each row combines two sources: the instance's record and one of its interval entries.
  auto fill = [](zvx_qmch_lh_data_t& r, const zvx::ZVX_GetChannelStatistics_Data& record,
                 const zvx::ZVX_ChanStats& entry) {
    zvx::FillChannelHistoryColumns(r, record);
    zvx::FillChannelHistoryInterval(r, entry);
  };
  zvx::DeliverEntriesUnderLock<zvx_qmch_lh_data_t>(*this, walk, fill);
}

void zvx_qmch_lh_agent::readHistoryFile() {
  // Reading the files needs a channel name. Without one the request ends with a logged message and
  // no rows, while the walk above has no such check.
  if (channelName[0] == '\0') {
    if (zvx::Logger != nullptr) zvx::Logger->LogError(61, "zvx_qmch_lh_agent");
    return;
  }
  auto* reader = new zvx::ChannelHistoryFiles(originNode->originnode, channelName, connectionName, mcaJobName,
                                              range.earliest, range.latest);
  if (reader == nullptr) {
    zvx::LogNoStorage("ChannelHistoryFiles");
    return;
  }
  // An empty reader adds nothing. The reader belongs to this method and is deleted only after the
  // last row has been handed over.
  for (size_t i = 0; i < reader->entries(); ++i) AddData(reader->at(i), 1);
  delete reader;
}

void zvx_qmch_lh_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmch_lh_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
