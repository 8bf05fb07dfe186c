/*
 * Carries failure reports of the data model to the agent's logger, or to the trace while no logger
 * exists.
 */
#include "zbn/runtime/model_failures.h"

#include "zbn/runtime/exception_handler.h"
#include "zbn/runtime/logger.h"
#include "zbn/model/zbncglbl.h"
#include "zbn/model/zbncrept.h"

namespace zbn {

namespace {

class AgentModelLog : public ZBN_AgentLog {
 public:
  void allocationFailure() override {
    // Only a pending exception of the allocation type is consumed; one of another type stays for
    // its own handler.
    if (pExcHndlr != nullptr && pExcHndlr->getExcType() == kNewExceptionType) {
      pExcHndlr->handleAndRemove("ZBNCommon_Object");
    }
    if (pLogger != nullptr) {
      pLogger->logMessage("zbncglbl.001", 1, 1, 104, "si", "", 9517);
    } else {
      ZBN_POINT("zbncglbl", "ZBNCommon_Object");
      ZBN_TraceLine(&RAS1__EPB_, __LINE__, "Allocation Error");
    }
  }

  void callFailure(const char* operation, const char* errorText) override {
    if (pLogger != nullptr) {
      pLogger->logMessage("zbncglbl.002", 0, 0, 71, "ss", operation, errorText);
    } else {
      ZBN_POINT("zbncglbl", "ZBNCommon_Object");
      ZBN_String line = ZBN_Format_Message("Function %s failed. %s.", operation, errorText);
      ZBN_TraceLine(&RAS1__EPB_, __LINE__, line);
    }
  }
};

}  // namespace

void ZBN_InstallModelLog() {
  // Static because the data model is handed a pointer to it, which must stay valid after this
  // function returns.
  static AgentModelLog log;
  ZBN_SetAgentLog(&log);
}

}  // namespace zbn
