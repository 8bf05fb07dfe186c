// Collector of QMCOMMAND: a request on it orders one take-action command (its
// COMMAND term) to be run on the monitored queue manager for the request's
// user (its CMWUID term); the one row returned carries the result.
#pragma once

#include <cstdint>
#include <string>

#include "zvx_qmcommand.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmcommand_agent : public zvx_qmcommand_base {
 public:
  zvx_qmcommand_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmcommand_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  char userField[16];
  int32_t userLength = 0;
  char command[257] = {};
  // A COMMAND term longer than the command column (DescribeTerm): the command
  // is refused, never run cut.
  std::string refusedTerm;
};
