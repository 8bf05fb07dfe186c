// An attribute set of 100 attributes with 1 to 5 values each (some holding ';'
// and '>', which the text form doubles):
//   - BM_AttributeSetWriteParse: the set written into a buffer of its
//     computed size and a new set parsed from that text (extended format),
//     microseconds per set in the counter "us_per_set";
//   - BM_PlainCopy: a copy of the same text into a buffer of the same size.
// After the table: write-and-parse time / plain-copy time, and the text's
// throughput through both.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "zgt/framework/attribute_set.h"
#include "ratio_reporter.h"

namespace {

using namespace zgt;

const CMAttributeSet& sampleSet() {
  static CMAttributeSet* set = [] {
    auto* made = new CMAttributeSet;
    for (int key = 1; key <= 100; ++key) {
      auto* attribute = new CMAttribute(static_cast<short>(key), static_cast<short>(key % 2));
      const int count = 1 + key % 5;
      for (int i = 0; i < count; ++i) {
        std::string value = "value " + std::to_string(key) + "." + std::to_string(i);
        if (key % 3 == 0) value += ";with;separators";
        if (key % 4 == 0) value += " a>b";
        attribute->setValue(value.c_str());
      }
      made->insert(attribute);
    }
    return made;
  }();
  return *set;
}

std::string sampleText() {
  const CMAttributeSet& set = sampleSet();
  std::vector<char> text(static_cast<size_t>(set.getCharAttributeSize()));
  set.getCharAttribute(text.data(), static_cast<int>(text.size()));
  return text.data();
}

void BM_AttributeSetWriteParse(benchmark::State& state) {
  const CMAttributeSet& set = sampleSet();
  const size_t textLength = sampleText().size();
  std::vector<char> buffer(static_cast<size_t>(set.getCharAttributeSize()));
  for (auto _ : state) {
    set.getCharAttribute(buffer.data(), static_cast<int>(buffer.size()));
    CMAttributeSet parsed(buffer.data(), 1);
    benchmark::DoNotOptimize(parsed.entries());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * textLength));
  state.counters["us_per_set"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AttributeSetWriteParse);

void BM_PlainCopy(benchmark::State& state) {
  const std::string text = sampleText();
  std::vector<char> buffer(text.size() + 1);
  for (auto _ : state) {
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainCopy);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {
    {"BM_AttributeSetWriteParse", "BM_PlainCopy"},
  });
}
