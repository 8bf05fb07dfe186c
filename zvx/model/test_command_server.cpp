/*
 * Records a time-out of the probe as 1 in the shared flag; replies are accepted without being
 * read.
 */
#include "zvx/model/test_command_server.h"

#include <utility>

namespace zvx {

TestCommandServer::TestCommandServer(std::shared_ptr<int32_t> noAnswerFlag, int timeout)
    : DisplayVXManagerCommand(nullptr, timeout), noAnswer_(std::move(noAnswerFlag)) {}

int TestCommandServer::ProcessSample(Sample&) { return 0; }

void TestCommandServer::TimeoutProcessing() {
  if (noAnswer_) *noAnswer_ = 1;
}

}  // namespace zvx
