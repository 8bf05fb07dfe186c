// Costs of the broker data model's hot paths against plain copies, printed as
// ratios after the usual table:
//   - the plug-in node's per-message work on a statistics record (get from
//     its place, updateStatistics, put back) against a plain copy of the same
//     168 bytes out and back;
//   - read of a full statistics area (32768 bytes of statistics records) into
//     an ordered record set against a plain copy of the area.
// The area lives in a real segment under a private root and temporary
// directory, removed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zbn/model/zbncarea.h"
#include "zbn/model/zbncres.h"
#include "zbn/model/zbncshm.h"
#include "zbn/model/zbncstir.h"
#include "ratio_reporter.h"

namespace {

using namespace zbn;

void BM_StatisticsUpdate(benchmark::State& state) {
  std::vector<unsigned char> place(kStatisticsRecordSize);
  ZBN_STIR stored(1);
  stored.put(place.data());
  ZBN_STIR record(0);
  for (auto _ : state) {
    record.get(place.data(), place.data() + place.size());
    record.updateStatistics({0, 3}, {0, 12}, 2048);
    record.put(place.data());
    benchmark::DoNotOptimize(place.data());
  }
}
BENCHMARK(BM_StatisticsUpdate);

void BM_PlainRecordCopy(benchmark::State& state) {
  std::vector<unsigned char> place(kStatisticsRecordSize, 1);
  unsigned char local[kStatisticsRecordSize];
  for (auto _ : state) {
    std::memcpy(local, place.data(), sizeof local);
    benchmark::DoNotOptimize(local);
    local[100] ^= 1;
    std::memcpy(place.data(), local, sizeof local);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainRecordCopy);

// A segment with a full statistics area, under a private root.
struct FullArea {
  FullArea() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zbnbench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    base = pattern;
    setenv("AGF_HOST_ROOT", base.c_str(), 1);
    std::filesystem::create_directories(base + "/opt/fvxi/lil");
    std::ofstream(base + "/opt/fvxi/lil/zbnpnode.cfg") << "ZBNTempDirectory " << base << "/\n";
    ZBN_String uuid("bench-broker"), label("BRK");
    ZBN_Resource_ID id(&uuid, &label);
    broker = new ZBN_VXSI_Resource(ZBN_RT_BROKER, &id);
    segment = new ZBN_Shared_Memory(broker);
    segment->init();
    area = new ZBN_Stats_Area(uuid);
    area->init(segment);
    for (;;) {
      ZBN_STIR record(1);
      record.updateStatistics({0, 1}, {0, 2}, 3);
      if (area->put(&record).getCode() != 0) break;
    }
  }
  ~FullArea() {
    delete area;
    delete segment;  // the last process out removes the segment
    delete broker;
    std::filesystem::remove_all(base);
  }
  std::string base;
  ZBN_VXSI_Resource* broker = nullptr;
  ZBN_Shared_Memory* segment = nullptr;
  ZBN_Stats_Area* area = nullptr;
};

FullArea& fullArea() {
  static FullArea one;
  return one;
}

void BM_ReadFullArea(benchmark::State& state) {
  FullArea& full = fullArea();
  for (auto _ : state) {
    ZBN_Ordered_Record_Set records;
    full.area->read(&records);
    benchmark::DoNotOptimize(records.entries());
    records.clearAndDestroy();
  }
}
BENCHMARK(BM_ReadFullArea);

void BM_PlainAreaCopy(benchmark::State& state) {
  FullArea& full = fullArea();
  size_t bytes = static_cast<size_t>(full.area->getSize());
  std::vector<unsigned char> copy(bytes);
  for (auto _ : state) {
    std::memcpy(copy.data(), full.area->getAddress(), bytes);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainAreaCopy);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {
    {"BM_StatisticsUpdate", "BM_PlainRecordCopy"},
    {"BM_ReadFullArea", "BM_PlainAreaCopy"},
  });
}
