// Where the error-log monitor's samples go, without the monitor knowing the
// QMERRLOG collector above it: new samples are pushed to a receiver that main
// installs, and a sample request is answered through ErrorLogRequest.
#pragma once

namespace zvx {

class ErrorLogSample;

// A QMERRLOG sample request: one row per reported sample.
class ErrorLogRequest {
 public:
  virtual void reportEvent(const ErrorLogSample* sample) = 0;

 protected:
  ~ErrorLogRequest() = default;
};

// The push of one new sample to every open request of the table.
using ErrorLogReceiver = void (*)(const ErrorLogSample* sample);

// Installs the receiver (null: new samples are pushed nowhere).
void setErrorLogReceiver(ErrorLogReceiver receiver);
// Pushes a sample to the installed receiver, if any.
void pushErrorLogSample(const ErrorLogSample* sample);

}  // namespace zvx
