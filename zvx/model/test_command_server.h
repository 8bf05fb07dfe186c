// The probe that tells whether the queue manager's command server answers PCF
// commands at all: an inquire-queue-manager command for no resource whose
// time-out sets a flag instead of registering an error.
#pragma once

#include <cstdint>
#include <memory>

#include "zvx/model/display_commands.h"

namespace zvx {

class TestCommandServer : public DisplayVXManagerCommand {
 public:
  // The flag is shared with the creator, so it stays valid however long the
  // probe stays registered. The probe only ever writes 1 into it.
  TestCommandServer(std::shared_ptr<int32_t> noAnswerFlag, int timeout);

  // A reply only proves that the command server answers.
  int ProcessSample(Sample& sample) override;
  void TimeoutProcessing() override;

 private:
  std::shared_ptr<int32_t> noAnswer_;
};

}  // namespace zvx
