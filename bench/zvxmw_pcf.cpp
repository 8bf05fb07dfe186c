// PCF codec throughput, in bytes of PCF message per second: building a reply-sized
// message (integers, strings, integer lists) and walking it with the cursor; walking
// and indexing a reply of the stand-in's shape; each against a plain copy of the
// same bytes as the baseline.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "standin_replies.h"
#include "zvx/model/sample.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"

namespace {

using zvx::PCFMessage;
using zvx::PCFMessageIterator;

constexpr int kGroups = 64;  // about 9 KiB of parameters

void build(PCFMessage& m) {
  static const long values[] = {1, 2, 3, 4, 5, 6, 7, 8};
  m.Reset();
  for (int i = 0; i < kGroups; ++i) {
    m.NewParameter(2016, "SYSTEM.DEFAULT.LOCAL.QUEUE");
    m.NewParameter(3, static_cast<long>(i));
    m.NewParameter(2013, "A queue description of some length");
    m.NewParameterList(1002, 8, values);
    m.NewParameter(15, 5000L);
  }
}

void BM_PCFBuild(benchmark::State& state) {
  PCFMessage m(1024, zvx::kPCFSizeLimit);
  for (auto _ : state) {
    build(m);
    benchmark::DoNotOptimize(m.Address());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m.DataLength());
}
BENCHMARK(BM_PCFBuild);

void BM_PCFParse(benchmark::State& state) {
  PCFMessage m(1024, zvx::kPCFSizeLimit);
  build(m);
  for (auto _ : state) {
    PCFMessageIterator it(&m);
    long sum = 0;
    for (int i = m.NumberParameters(); i > 0; --i, ++it) {
      switch (it.Type()) {
        case zvx::kPCFInteger:
          sum += it.Value();
          break;
        case zvx::kPCFString:
          sum += it.StringLength() + it.Strings()[0];
          break;
        case zvx::kPCFIntegerList: {
          const int32_t* values = it.IntValues();
          for (int k = 0, n = it.Count(); k < n; ++k) sum += values[k];
          break;
        }
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m.DataLength());
}
BENCHMARK(BM_PCFParse);

// Walking an inquire-queue reply of the stand-in's shape (every attribute it
// answers for a local queue), and indexing it as a sample does when it arrives.
void BM_PCFParseStandInReply(benchmark::State& state) {
  const std::unique_ptr<PCFMessage> reply = bench::StandInQueueReply("APP.QUEUE.00001");
  for (auto _ : state) {
    PCFMessageIterator it(reply.get());
    long sum = 0;
    for (int i = reply->NumberParameters(); i > 0; --i, ++it)
      sum += it.Type() == zvx::kPCFInteger ? it.Value() : it.StringLength();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * reply->DataLength());
  state.counters["parameters"] = reply->NumberParameters();
}
BENCHMARK(BM_PCFParseStandInReply);

void BM_SampleIndexStandInReply(benchmark::State& state) {
  const std::unique_ptr<PCFMessage> reply = bench::StandInQueueReply("APP.QUEUE.00001");
  for (auto _ : state) {
    zvx::Sample sample(new PCFMessage(*reply));
    long depth = 0;
    benchmark::DoNotOptimize(sample.Find(3, &depth));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * reply->DataLength());
}
BENCHMARK(BM_SampleIndexStandInReply);

void BM_PlainCopyStandInReply(benchmark::State& state) {
  const std::unique_ptr<PCFMessage> reply = bench::StandInQueueReply("APP.QUEUE.00001");
  std::vector<unsigned char> target(static_cast<size_t>(reply->DataLength()));
  for (auto _ : state) {
    std::memcpy(target.data(), reply->Address(), target.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * reply->DataLength());
}
BENCHMARK(BM_PlainCopyStandInReply);

// Baseline: copying the same bytes.
void BM_PlainCopy(benchmark::State& state) {
  PCFMessage m(1024, zvx::kPCFSizeLimit);
  build(m);
  std::vector<unsigned char> target(static_cast<size_t>(m.DataLength()));
  for (auto _ : state) {
    std::memcpy(target.data(), m.Address(), target.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m.DataLength());
}
BENCHMARK(BM_PlainCopy);

}  // namespace

BENCHMARK_MAIN();
