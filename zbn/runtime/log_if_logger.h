// Writes an agent message when the logger exists (it does from main's start
// to its end; tests may run without one).
#pragma once

#include "zbn/runtime/logger.h"

namespace zbn {

template <class... Inserts>
void logAgentMessage(const char* key, int productEvent, int universalLog, int number, const char* types,
                     Inserts... inserts) {
  if (pLogger != nullptr) pLogger->logMessage(key, productEvent, universalLog, number, types, inserts...);
}

}  // namespace zbn
