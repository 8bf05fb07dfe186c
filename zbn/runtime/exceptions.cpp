/*
 * Lets an exception log itself at most once, through the logger or, without one, on standard
 * output.
 */
#include "zbn/runtime/exceptions.h"

#include "agf/error_output.h"
#include "zbn/runtime/logger.h"

namespace zbn {

void ZBN_Exception::logError(char* tag) {
  int32_t expected = 0;
  // Of several threads sharing the preset exception one wins the exchange, and its tag is the one
  // logged.
  if (!logged_.compare_exchange_strong(expected, 1)) return;
  if (pLogger != nullptr) {
    pLogger->logMessage(const_cast<char*>("zbnaexcp.001"), 0, 0, getMsgID(), const_cast<char*>("s"), tag);
  } else {
    agf::printStandardOutput("Exception occurred and logger unavailable.  Exception = %d, Parm = %s.\n", getMsgID(),
                             tag != nullptr ? tag : "");
  }
}

}  // namespace zbn
