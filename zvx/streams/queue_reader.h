// What the readers of event, accounting and statistics queues do alike around
// their get loops: when to try a failed open again, when to get after a failed
// copy, and how a loop's last error is settled.
#pragma once

#include <cstdint>

#include "zvx/streams/copy_queue.h"

namespace zvx {

// The clock's seconds, as the readers keep their times.
int64_t ReaderNow();

// Whether the reader may get now. A queue that failed to open is opened again
// once retrySeconds have passed since the last try, as long as the open's reason
// allows retrying; after a failed copy, gets wait retrySeconds since the last get.
bool ReaderMayGet(VXCopyQueue& queue, int32_t& retryAllowed, int64_t& lastOpenTry, int64_t lastGet,
                  int64_t retrySeconds);

// After a get loop: the "no message" ending is cleared; any other queue or
// middleware error is handled and removed.
void EndReaderGets();

}  // namespace zvx
