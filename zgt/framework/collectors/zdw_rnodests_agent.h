// The collector of the node-status table RNODESTS: the agent's heartbeat row,
// filled once when the collector is built; each sample updates SAMPLENO and
// TIMESTAMP. SetOffline sends the row once more with O4ONLINE "N".
#pragma once

#include <atomic>

#include "zdw_rnodests.h"

class zdw_rnodests_agent : public zdw_rnodests_base {
 public:
  zdw_rnodests_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                     zgt::CMAgentApplication* application);
  ~zdw_rnodests_agent() override;

  void TakeSample() override;
  // Sends the offline row through the most recently built collector: the
  // dispatch's result, or 0 when the framework no longer knows it.
  static int SetOffline();

  // The framework handle of the most recently built collector.
  static std::atomic<unsigned long> _gtHeartbeat;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zgt::CMAgentApplication* application_;
  zdw_rnodests_data_t row_{};
};
