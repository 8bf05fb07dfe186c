// What the message-statistics engine hands its samples to: the QMMSG_STAT
// collector, which lies above the engine and turns each sample into a row.
#pragma once

namespace zvx {

class ZVX_MessageStatisticsSample;

class MessageStatisticsReceiver {
 public:
  // Called once per sample, from inside the engine's call; the sample is only
  // read during the call.
  virtual void returnSample(const ZVX_MessageStatisticsSample* sample) = 0;

 protected:
  ~MessageStatisticsReceiver() = default;
};

}  // namespace zvx
