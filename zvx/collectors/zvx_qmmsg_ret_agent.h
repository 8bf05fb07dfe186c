// Collector of QMMSG_RET: a request on it orders one message retried (put to
// the destination of its dead-letter header) or forwarded to a named queue;
// the one row returned carries the result.
#pragma once

#include "zvx/collectors/message_actions.h"
#include "zvx_qmmsg_ret.h"

class zvx_qmmsg_ret_agent : public zvx_qmmsg_ret_base {
 public:
  zvx_qmmsg_ret_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmmsg_ret_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  zvx::MessageActionTerms terms;
};
