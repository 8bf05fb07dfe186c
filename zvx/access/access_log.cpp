/*
 * Forwards a variable list of inserts to the process log, or to a Log that lives for one call.
 */
#include "zvx/access/access_log.h"

#include <cstdarg>

#include "zvx/runtime/log.h"

namespace zvx {

void AccessLogMessage(int number, ...) {
  va_list args;
  va_start(args, number);
  if (Logger != nullptr) {
    Logger->SendMessage(0, number, args);
  } else {
    Log temporary;
    temporary.SendMessage(0, number, args);
  }
  va_end(args);
}

}  // namespace zvx
