/*
 * Keeps one trace capture for the whole process: set-up creates it on the first call only, and
 * each finished input empties it.
 */
#include "zgt/framework/testing/fuzz_environment.h"

#include <string>

#include "agf/ras1.h"
#include "fuzz/testing/private_root.h"

namespace zgt::testing {
namespace {
agf::TraceCapture* capture = nullptr;
}  // namespace

const std::string& FuzzSetUp() {
  const std::string& root = fuzz::PrivateRoot();
  if (capture == nullptr) capture = new agf::TraceCapture;
  return root;
}

void FuzzInputDone() {
  if (capture != nullptr) capture->clear();
}

}  // namespace zgt::testing
