#include "zbn/runtime/exceptions.h"

#include <cstdio>

#include "zbn/runtime/logger.h"

namespace zbn {

void ZBN_Exception::logError(char* tag) {
  int32_t expected = 0;
  if (!logged_.compare_exchange_strong(expected, 1)) return;
  if (pLogger != nullptr) {
    pLogger->logMessage(const_cast<char*>("zbnaexcp.001"), 0, 0, getMsgID(), const_cast<char*>("s"), tag);
  } else {
    std::printf("Exception occurred and logger unavailable.  Exception = %d, Parm = %s.\n", getMsgID(),
                tag != nullptr ? tag : "");
    std::fflush(stdout);
  }
}

}  // namespace zbn
