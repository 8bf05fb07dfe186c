// Catalogue messages of the data access: through the process's log, or a
// temporary one when the log does not exist (yet or any more).
#pragma once

namespace zvx {

void AccessLogMessage(int number, ...);

}  // namespace zvx
