// Parse rate of accounting messages against a bare walk of the same messages
// with the PCF iterator, and the records' retention check against a plain pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "accounting_test_support.h"
#include "ratio_reporter.h"
#include "zvxstreams_record_parse.h"
#include "zvx/streams/queue_accounting.h"
#include "zvx/streams/vxi_accounting.h"

namespace zvx {
namespace {

using testing::PCFWriter;

// Both message builders start from a copy of this writer and append to it, so a change here alters
// the parse and walk runs of both message kinds. The interval it sets spans thirty minutes,
// 01.02.03 to 01.32.03.
PCFWriter header() {
  PCFWriter p;
  p.string(2015, "QM1").integer(31, 600).interval("2026-12-14", "01.02.03", "2026-12-14", "01.32.03");
  p.bytes(7006, std::vector<uint8_t>(24, 7)).string(3024, "PROGRAM").integer(1024, 42).string(3025, "USER");
  return p;
}

// The message mixes the shapes a parser has to store: eight integer lists of 13 values, four of
// two values, three 64-bit lists, then single integers and strings.
std::unique_ptr<PCFMessage> vxiMessage() {
  PCFWriter p = header();
  for (int id : {733, 751, 709, 757, 727, 752, 744, 753}) p.integers(id, std::vector<int32_t>(13, 5));
  for (int id : {735, 734, 722, 705}) p.integers(id, {3, 4});
  for (int id : {748, 747, 745}) p.integers64(id, {3000, 4000});
  for (int id : {754, 755, 725, 708, 710, 711, 704, 716}) p.integer(id, 1);
  p.string(2703, "2026-12-14").string(2704, "01.00.00").string(3506, "127.0.0.1").string(3501, "CHANNEL");
  return testing::NewMessage(167, p);
}

// Parameter 732 carries the same number as there are 8010 groups appended below, so keep the two
// in step. With groups = 100 the message holds QUEUE.0 to QUEUE.99.
std::unique_ptr<PCFMessage> queueMessage(int groups) {
  PCFWriter p = header();
  p.integer(732, groups);
  for (int g = 0; g < groups; ++g) {
    // A fresh writer for each group keeps one queue's parameters from running into the next.
    PCFWriter q;
    q.string(2016, "QUEUE." + std::to_string(g)).integer(20, 1).integer(7, 1).integer(733, 1).integer(709, 1);
    for (int id : {735, 734, 737, 736, 722, 724, 723, 705, 707, 706, 743, 741, 742}) q.integers(id, {1, 2});
    for (int id : {748, 747, 745}) q.integers64(id, {100, 200});
    for (int id : {754, 755, 725, 708, 721}) q.integer(id, 0);
    q.string(2709, "2026-12-14").string(2710, "01.02.03").string(2701, "2026-12-14").string(2702, "01.03.03");
    p.group(8010, q);
  }
  return testing::NewMessage(168, p);
}

// The message is built as an argument, before the benchmark loop can start, so building it is not
// timed.
void BM_ParseVXI(benchmark::State& state) { ParseMessage<AGFVXIAccounting>(state, vxiMessage()); }
BENCHMARK(BM_ParseVXI);

void BM_WalkVXI(benchmark::State& state) { WalkMessage(state, vxiMessage()); }
BENCHMARK(BM_WalkVXI);

void BM_ParseQueue100(benchmark::State& state) { ParseMessage<AGFQueueAccounting>(state, queueMessage(100)); }
BENCHMARK(BM_ParseQueue100);

// Must use the same group count as the parse run, or their ratio compares different messages.
void BM_WalkQueue100(benchmark::State& state) { WalkMessage(state, queueMessage(100)); }
BENCHMARK(BM_WalkQueue100);

constexpr int kRecords = 100000;

// 100,000 records all still needed by a table history read: the check keeps every one.
void BM_Check100k(benchmark::State& state) {
  AGFASBaseList list;
  for (int i = 0; i < kRecords; ++i) list.append(new AGFAccountStatisticsBase());
  // The time comes from the last record instead of the clock, so the records' ages stay the same
  // however long the benchmark runs and each iteration checks the same full list. The list must
  // not be empty here.
  const time_t now = list.records().back()->created;
  for (auto _ : state) list.check(5, 1, 0, 0, now);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Check100k)->Unit(benchmark::kMillisecond);

void BM_PlainPass100k(benchmark::State& state) {
  AGFASBaseList list;
  for (int i = 0; i < kRecords; ++i) list.append(new AGFAccountStatisticsBase());
  for (auto _ : state) {
    // Reading two fields of each record makes the pass touch the record itself as well as the
    // list, and DoNotOptimize keeps the otherwise unused sum from being dropped.
    int64_t sum = 0;
    for (AGFAccountStatisticsBase* r : list.records()) sum += r->hisAccess + r->created;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PlainPass100k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zvx

int main(int argc, char** argv) {
  // In each pair the measured run comes first and its baseline second. The strings repeat the
  // registered function names, so renaming a benchmark means changing them here too.
  return bench::runWithRatios(argc, argv,
                              {{"BM_ParseVXI", "BM_WalkVXI"},
                               {"BM_ParseQueue100", "BM_WalkQueue100"},
                               {"BM_Check100k", "BM_PlainPass100k"}});
}
