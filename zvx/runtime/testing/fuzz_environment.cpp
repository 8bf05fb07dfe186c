#include "zvx/runtime/testing/fuzz_environment.h"

#include <string>

#include "agf/ras1.h"
#include "fuzz/testing/private_root.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/trace.h"

namespace zvx::testing {
namespace {
agf::TraceCapture* capture = nullptr;
}  // namespace

const std::string& FuzzSetUp() {
  const std::string& root = fuzz::PrivateRoot();
  if (capture == nullptr) {
    capture = new agf::TraceCapture;
    RAS1_Configure(("*:0,zvxlog:" + std::to_string(kTraceFlow)).c_str());
    if (Logger == nullptr) Logger = new Log;
  }
  return root;
}

void FuzzInputDone() {
  while (!MAGFExceptionHandler::Get()->IsOK()) MAGFExceptionHandler::Get()->Remove();
  if (capture != nullptr) capture->clear();
}

}  // namespace zvx::testing
