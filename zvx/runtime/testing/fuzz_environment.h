// The process set-up of the queue-manager agent's fuzzing harnesses: a private
// root (AGF_HOST_ROOT), the agent's console log installed with its lines kept
// in memory instead of written (the trace of the log's unit alone, captured),
// a process listing in which no queue manager runs (no "ps" is started), and
// between inputs a clean error state and the kept lines dropped, so that
// each input starts as the first did and memory stays flat.
#pragma once

#include <string>

namespace zvx::testing {

// Once, from LLVMFuzzerInitialize; returns the private root.
const std::string& FuzzSetUp();
// At the end of every input.
void FuzzInputDone();

}  // namespace zvx::testing
