// The queue inquiries on the on-demand frame: queue definitions as QMQ_DATA
// rows or as details records, queue status as QMQ_QU_ST rows and open handles
// as QMQ_HDL_ST rows, each asked of the queue manager when the walk starts.
#pragma once

#include <cstdint>

#include "zvx/access/inquiry_frame.h"
#include "zvx_qmq_data_data.h"
#include "zvx_qmq_hdl_st_data.h"
#include "zvx_qmq_qu_st_data.h"

namespace zvx {

// Every definition attribute of one queue. typeName1..3 and typeValue carry
// the attribute of the queue's type (see the parser).
struct ZVX_QueueDetails {
  ZVX_QueueDetails* next;
  char queueName[48];
  char description[64];
  int32_t defaultPersistence;
  int32_t defaultPriority;
  int32_t queueType;
  int32_t scope;
  int32_t putInhibited;
  int32_t getInhibited;
  char clusterName[48];
  char clusterNamelist[48];
  int32_t defaultBind;
  int32_t npmClass;
  int32_t accountingQ;
  int32_t monitoringQ;
  int32_t statisticsQ;
  int32_t clwlQueuePriority;
  int32_t clwlQueueRank;
  int32_t clwlUseQ;
  char typeName1[48];
  char typeName2[48];
  int32_t typeValue;
  char typeName3[48];
  char triggerData[64];
  int32_t defaultInputOpenOption;
  int32_t definitionType;
  int32_t hardenGetBackout;
  int32_t maxMsgLength;
  int32_t maxDepth;
  int32_t msgDeliverySequence;
  int32_t retentionInterval;
  int32_t shareability;
  int32_t triggerControl;
  int32_t triggerDepth;
  int32_t triggerMsgPriority;
  int32_t triggerType;
  int32_t usage;
  int32_t depthHighLimit;
  int32_t depthLowLimit;
  int32_t depthMaxEvent;
  int32_t depthHighEvent;
  int32_t depthLowEvent;
  int32_t serviceInterval;
  int32_t serviceIntervalEvent;
  int32_t distributionLists;
};

// Cursor functions: 1 when a row was filled (or a record handed out), 0 when
// the walk is over. queueName is a name or a generic name with "*"; qmgrName
// labels messages only. Call without the resource lock held.
int ZVX_GetQueueInfo(zvx_qmq_data_data_t* row, qinfoDataHandle* handle, char* queueName, char* qmgrName,
                     int nonEmpty, int unused);
// *result points to the handle's record, valid until the next call.
int ZVX_GetQueueDetails(ZVX_QueueDetails** result, qinfoDataHandle* handle, char* queueName, char* qmgrName);
int ZVX_GetQueueStatus(zvx_qmq_qu_st_data_t* row, qstatusDataHandle* handle, char* queueName, char* qmgrName,
                       int nonEmpty);
int ZVX_GetQueueHandleStatus(zvx_qmq_hdl_st_data_t* row, qstatusDataHandle* handle, char* queueName,
                             char* qmgrName);

// The executed inquire-queue request (kind 1 rows, 2 details; traced only), or NULL.
DemandRequest* MakeRequestQueue(int kind, char* queueName, char* qmgrName);
// The executed inquire-queue-status request (kind 1 queue status, 2 handle
// status), or NULL. A queue name without "*" that names an alias queue of the
// model is asked for by its base queue's name.
DemandRequest* MakeRequest(int kind, char* queueName, char* qmgrName);

// Reply parsers: the row or record set to its start values, then filled from
// the reply. *accepted: 1 when the reply filled something (details: named the queue).
void ParseQueueInfo(PCFMessage& reply, const char* queueName, zvx_qmq_data_data_t* row, int* accepted);
void ParseQueueDetails(PCFMessage& reply, const char* queueName, ZVX_QueueDetails* details, int* accepted);
void ParseQueueStatus(PCFMessage& reply, const char* queueName, zvx_qmq_qu_st_data_t* row, int* accepted);
void ParseQueueHandleStatus(PCFMessage& reply, const char* queueName, zvx_qmq_hdl_st_data_t* row);

}  // namespace zvx
