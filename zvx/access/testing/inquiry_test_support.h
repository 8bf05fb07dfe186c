// The fixture of the inquiry parser tests: replies of one inquiry built with
// the PCF builders, a request holding them as a completed inquiry leaves it,
// and the model's environment.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "zvx/model/testing/model_test_support.h"
#include "zvx/requests/demand_request.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx::testing {

// Command: the inquiry whose replies the tests build.
template <int Command>
class InquiryTest : public ::testing::Test {
 protected:
  // A column's bytes, all of its width.
  static std::string text(const char* column, size_t width) { return std::string(column, width); }

  // A reply of the inquiry with the parameters the builder adds.
  template <class Build>
  static std::unique_ptr<PCFMessage> reply(Build build, int sequence = 1, int last = 1) {
    auto message = NewReply({Command, sequence, last, 0, 0});
    build(*message);
    return message;
  }

  // A request holding the replies, as a completed inquiry leaves it.
  static DemandRequest* answered(std::vector<std::unique_ptr<PCFMessage>> replies) {
    auto* request = new DemandRequest(nullptr);
    for (auto& r : replies) request->NewResponse(r.release());
    return request;
  }

  ModelTestEnvironment environment_;
  char name_[49] = "*";
  char qmgr_[49] = "QM1";
};

}  // namespace zvx::testing
