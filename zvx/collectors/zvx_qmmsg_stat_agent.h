// Collector of QMMSG_STAT: message statistics of queues, whole or per group
// of messages, computed by the agent's message-statistics engine and handed
// back sample by sample. A request is a history request (the framework's
// historical collection, situation names beginning "UADVISOR_"), a situation
// (kept in the history while history is on) or a report.
#pragma once

#include <cstdint>
#include <string>

#include "rw/collect.h"
#include "rw/slistcol.h"
#include "zvx/requests/message_statistics_receiver.h"
#include "zvx_qmmsg_stat.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmmsg_stat_agent : public zvx_qmmsg_stat_base, public zvx::MessageStatisticsReceiver {
 public:
  // One AND group of the request's filter terms.
  class ZVX_IndexFilters : public RWCollectable {
   public:
    static constexpr RWClassID kClassId = 32745;
    RWClassID isA() const override { return kClassId; }

    char queueName[49] = {};
    // A QNAME term longer than a queue name (DescribeTerm): the group collects nothing.
    std::string refusedTerm;
    int32_t groupMech = 0;
    int32_t latency = 0;
    int32_t msgOld = 0;
    int32_t reqType = 0;

    // The request's latency when given, else the oldest-message threshold, else 12000.
    int32_t effectiveLatency() const;
  };

  zvx_qmmsg_stat_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmmsg_stat_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();
  void returnSample(const zvx::ZVX_MessageStatisticsSample* sample) override;

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  int32_t historySwitch = 0;
  int32_t interval = 0;
  int32_t situationSwitch = 0;
  char situationName[36] = {};
  char userField[16];
  int32_t userLength = 0;
  RWSlistCollectables* filterGroups = nullptr;

 private:
  // The queue-manager name without trailing blanks (49 bytes).
  void queueManagerName(char* out) const;
};
