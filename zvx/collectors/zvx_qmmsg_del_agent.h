// Collector of QMMSG_DEL: a request on it orders one message (named by queue,
// message id, correlation id and tag as QMMSG_SUM shows them) deleted, or a
// whole queue purged; the one row returned carries the result.
#pragma once

#include "zvx/collectors/message_actions.h"
#include "zvx_qmmsg_del.h"

class zvx_qmmsg_del_agent : public zvx_qmmsg_del_base {
 public:
  zvx_qmmsg_del_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmmsg_del_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  zvx::MessageActionTerms terms;
};
