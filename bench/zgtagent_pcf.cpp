// The configuration agent's PCF codec, in bytes of PCF message per second:
// building a command of 100 parameters (integers, strings, integer lists and
// string lists, as the translators append them) and walking a response of 100
// parameters reading every value, each stated as a ratio to a plain copy of
// the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ratio_reporter.h"
#include "vx/vxpcf.h"
#include "zgt/agent/pcf_message.h"

namespace {

using zgt::PCFMessage;
using zgt::PCFMessageIterator;

constexpr int kParameters = 100;

void build(PCFMessage& m) {
  static const VXLONG values[] = {1, 2, 3, 4, 5, 6, 7, 8};
  static const unsigned char names[] = "QUEUE.ONE       QUEUE.TWO       QUEUE.THREE     ";
  m.Reset();
  m.SetCommand(VXCMD_CHANGE_Q);
  for (int i = 0; i < kParameters; ++i) {
    switch (i % 4) {
      case 0:
        m.NewParameter(2016 + i, "SYSTEM.DEFAULT.LOCAL.QUEUE");
        break;
      case 1:
        m.NewParameter(i, static_cast<VXLONG>(i * 7));
        break;
      case 2:
        m.NewParameterList(1002 + i, 8, values);
        break;
      default:
        m.NewParameterList(3000 + i, 3, 16, names, 0);
        break;
    }
  }
}

void BM_BuildCommand(benchmark::State& state) {
  PCFMessage m(1024, zgt::kPCFMaximumSize);
  for (auto _ : state) {
    build(m);
    benchmark::DoNotOptimize(m.Address());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m.DataLength());
}
BENCHMARK(BM_BuildCommand);

void BM_WalkResponse(benchmark::State& state) {
  PCFMessage m(1024, zgt::kPCFMaximumSize);
  build(m);
  m.SetType(VXCFT_RESPONSE);
  for (auto _ : state) {
    long sum = 0;
    for (PCFMessageIterator it(&m); !it.IsNull(); ++it) {
      switch (it.Type()) {
        case VXCFT_INTEGER:
          sum += it.Value();
          break;
        case VXCFT_STRING:
          sum += it.StringLength() + it.Strings()[0];
          break;
        case VXCFT_INTEGER_LIST: {
          const VXLONG* values = it.IntValues();
          for (VXLONG k = 0, n = it.Count(); k < n; ++k) sum += values[k];
          break;
        }
        case VXCFT_STRING_LIST:
          sum += it.Count() * it.StringLength() + it.Strings()[0];
          break;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m.DataLength());
  state.counters["parameters"] = m.NumberParameters();
}
BENCHMARK(BM_WalkResponse);

// Baseline: copying the same bytes.
void BM_PlainCopy(benchmark::State& state) {
  PCFMessage m(1024, zgt::kPCFMaximumSize);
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

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"BM_BuildCommand", "BM_PlainCopy"}, {"BM_WalkResponse", "BM_PlainCopy"}});
}
