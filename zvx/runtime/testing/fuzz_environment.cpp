#include "zvx/runtime/testing/fuzz_environment.h"

#include <string>

#include "agf/ras1.h"
#include "fuzz/testing/private_root.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/system_facts.h"
#include "zvx/runtime/trace.h"

namespace zvx::testing {
namespace {
agf::TraceCapture* capture = nullptr;

// The harnesses start no process: a monitored queue manager made for an input
// finds its start in this listing, where none runs, instead of running "ps".
int NoQueueManagerRunning(std::string& listing) {
  listing.clear();
  return 0;
}
}  // namespace

const std::string& FuzzSetUp() {
  const std::string& root = fuzz::PrivateRoot();
  if (capture == nullptr) {
    capture = new agf::TraceCapture;
    RAS1_Configure(("*:0,zvxlog:" + std::to_string(kTraceFlow)).c_str());
    if (Logger == nullptr) Logger = new Log;
    SetProcessListingSource(&NoQueueManagerRunning);
  }
  return root;
}

void FuzzInputDone() {
  while (!MAGFExceptionHandler::Get()->IsOK()) MAGFExceptionHandler::Get()->Remove();
  if (capture != nullptr) capture->clear();
}

}  // namespace zvx::testing
