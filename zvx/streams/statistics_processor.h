// The reader of the statistics queue: turns each statistics message into a
// record of the statistics container.
#pragma once

#include "zvx/streams/as_processor.h"

namespace zvx {

class AGFStatisticsContainer;

class AGFStatisticsProcessor : public AGFAccountStatisticsBaseProcessor {
 public:
  AGFStatisticsProcessor(VXInterface* connection, long openOptions, VXManagerResource* resource,
                         AGFStatisticsContainer* container);

  // Commands 164 (VXI), 165 (queue) and 166 (channel statistics); others are skipped.
  void Collect(PCFMessage* message) override;

 private:
  AGFStatisticsContainer* container;
};

}  // namespace zvx
