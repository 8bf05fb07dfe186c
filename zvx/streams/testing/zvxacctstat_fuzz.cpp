// Fuzzing harness of the accounting and statistics readers: messages as they
// come off the accounting or statistics queue, collected into a fresh
// container, then every row of every table made from what it kept.
// Input: one byte (bit 0: statistics instead of accounting), then up to eight
// messages, each a record (fuzz::InputReader).
#include <cstddef>
#include <cstdint>

#include "accounting_test_support.h"
#include "fuzz/testing/input_reader.h"
#include "zvx/runtime/testing/fuzz_environment.h"
#include "zvx/streams/accounting_container.h"
#include "zvx/streams/as_processor.h"
#include "zvx/streams/statistics_container.h"
#include "zvx/streams/statistics_processor.h"

namespace {

template <class Container, class Processor>
void collectAndRead(fuzz::InputReader& input) {
  Container container;
  container.setRecentSample(3);
  Processor reader(nullptr, zvx::kAccountingOpenRemove, nullptr, &container);
  zvx::testing::FuzzInputDone();
  for (int i = 0; i < 8 && !input.done(); ++i) {
    auto message = zvx::testing::NewMessage(input.record());
    reader.Collect(message.get());
    zvx::testing::FuzzInputDone();
  }
  zvx::testing::ReadAllRows(container);
  zvx::testing::FuzzInputDone();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zvx::testing::FuzzSetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  if (input.byte() & 1)
    collectAndRead<zvx::AGFStatisticsContainer, zvx::AGFStatisticsProcessor>(input);
  else
    collectAndRead<zvx::AGFAccountingContainer, zvx::AGFAccountingProcessor>(input);
  return 0;
}
