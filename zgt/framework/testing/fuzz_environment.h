// The process set-up of the configuration agent's fuzzing harnesses: a private
// root (AGF_HOST_ROOT), the trace kept in
// memory instead of written, and between inputs the kept trace dropped, so
// that memory stays flat from one input to the next.
#pragma once

#include <string>

namespace zgt::testing {

// Once, from LLVMFuzzerInitialize; returns the private root.
const std::string& FuzzSetUp();
// At the end of every input.
void FuzzInputDone();

}  // namespace zgt::testing
