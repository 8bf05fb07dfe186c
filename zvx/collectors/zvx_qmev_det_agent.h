// Collector of QMEV_DET, the details of one event named by its id: a row for
// the event type and one per value of every parameter of the event's PCF
// message. "C" ids name open events, "H" ids (with their event time) logged ones.
#pragma once

#include "zvx_qmev_det.h"

namespace zvx {
class PCFMessage;
class ZVX_Originnode_Data;
}  // namespace zvx

class zvx_qmev_det_agent : public zvx_qmev_det_base {
 public:
  zvx_qmev_det_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmev_det_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  // One row per value of every parameter that lies whole within the message's
  // data, in message order, at most as many as its header counts.
  void ParseEventDetails(zvx_qmev_det_data_t& row, zvx::PCFMessage& message);

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  char eventId[9] = {};
  char eventTime[17] = {};

 private:
  void currentEvent();
  void loggedEvent();
  // The event-type row, then the rows of the message's length bytes.
  void eventRows(zvx_qmev_det_data_t& row, int32_t eventType, const void* message, int length);
};

// 1 for the parameters whose strings the queue manager sends in UTF-8.
int isUTF8Parm(int parameter);
