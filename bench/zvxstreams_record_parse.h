// The two sides of the accounting and statistics parse benchmarks: a record of
// one kind parsing a message, and the bare walk of the same message with the
// PCF iterator that it is measured against.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "accounting_test_support.h"

namespace zvx {

template <class Record>
void ParseMessage(benchmark::State& state, const std::unique_ptr<PCFMessage>& message) {
  for (auto _ : state) {
    Record record;
    record.parsePCF(message.get());
    benchmark::DoNotOptimize(record.secElapsed);
  }
  state.SetItemsProcessed(state.iterations());
}

inline void WalkMessage(benchmark::State& state, const std::unique_ptr<PCFMessage>& message) {
  for (auto _ : state) benchmark::DoNotOptimize(testing::WalkPCF(message.get()));
  state.SetItemsProcessed(state.iterations());
}

}  // namespace zvx
