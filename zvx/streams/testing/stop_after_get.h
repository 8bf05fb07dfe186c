// A reader whose gets register a stop signal (the quiesce error, as the
// signal thread does) right after the first get, whatever that get took: the
// stop that comes while a message is being got.
#pragma once

#include <csignal>

#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/exceptions.h"

namespace zvx::testing {

template <class Reader>
class StopAfterFirstGet : public Reader {
 public:
  using Reader::Reader;
  bool Get(VXGetMessageOptions& options, VXMessage& message) override {
    const bool handedOut = Reader::Get(options, message);
    if (!stopped_) {
      stopped_ = true;
      MAGFQuiescing stop(SIGINT, 0);
      MAGFExceptionHandler::Get()->Create(stop);
    }
    return handedOut;
  }

 private:
  bool stopped_ = false;
};

}  // namespace zvx::testing
