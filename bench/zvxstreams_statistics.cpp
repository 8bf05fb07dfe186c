// Parse rate of statistics messages against a bare walk of the same messages
// with the PCF iterator.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "accounting_test_support.h"
#include "ratio_reporter.h"
#include "zvxstreams_record_parse.h"
#include "zvx/streams/queue_statistics.h"
#include "zvx/streams/vxi_statistics.h"

namespace zvx {
namespace {

using testing::PCFWriter;

// Parameters that both kinds of message begin with. The writer is returned by value, so each
// builder appends to a copy of its own.
PCFWriter header() {
  PCFWriter p;
  p.string(2015, "QM1").integer(31, 600).interval("2026-12-14", "01.02.03", "2026-12-14", "01.32.03");
  return p;
}

std::unique_ptr<PCFMessage> vxiMessage() {
  PCFWriter p = header();
  for (int id : {712, 749, 713}) p.integer(id, 4);
  p.integers(714, {1, 2, 3});
  for (int id : {733, 751, 709, 757, 727, 752, 744, 753}) p.integers(id, std::vector<int32_t>(13, 5));
  for (int id : {735, 734, 722, 705}) p.integers(id, {3, 4});
  for (int id : {748, 747, 745}) p.integers64(id, {3000, 4000});
  for (int id : {754, 755, 725, 708, 710, 711, 704, 758, 760}) p.integer(id, 1);
  return testing::NewMessage(164, p);
}

// `groups` sets both the count written under 732 and the number of 8011 groups that follow, so the
// two agree for whatever size is asked for.
std::unique_ptr<PCFMessage> queueMessage(int groups) {
  PCFWriter p = header();
  p.integer(732, groups);
  for (int g = 0; g < groups; ++g) {
    // Each group is filled in a writer of its own and then nested in the message; with 100 groups
    // the names run from QUEUE.0 to QUEUE.99.
    PCFWriter q;
    q.string(2016, "QUEUE." + std::to_string(g)).string(2004, "2026-12-14").string(2005, "01.00.00");
    for (int id : {20, 7, 740, 739, 754, 755, 725, 708, 758, 759, 760}) q.integer(id, 1);
    for (int id : {703, 735, 734, 722, 705}) q.integers(id, {1, 2});
    for (int id : {748, 747, 745}) q.integers64(id, {100, 200});
    p.group(8011, q);
  }
  return testing::NewMessage(165, p);
}

// The message is built once, as the argument, before ParseMessage enters its timed loop, so
// building it is not measured.
void BM_ParseVXIStatistics(benchmark::State& state) { ParseMessage<AGFVXIStatistics>(state, vxiMessage()); }
BENCHMARK(BM_ParseVXIStatistics);

void BM_WalkVXIStatistics(benchmark::State& state) { WalkMessage(state, vxiMessage()); }
BENCHMARK(BM_WalkVXIStatistics);

// An item is a whole message here, so the item rate counts 100 queues as one.
void BM_ParseQueueStatistics100(benchmark::State& state) { ParseMessage<AGFQueueStatistics>(state, queueMessage(100)); }
BENCHMARK(BM_ParseQueueStatistics100);

void BM_WalkQueueStatistics100(benchmark::State& state) { WalkMessage(state, queueMessage(100)); }
BENCHMARK(BM_WalkQueueStatistics100);

}  // namespace
}  // namespace zvx

int main(int argc, char** argv) {
  // The strings repeat the names that BENCHMARK registers, so renaming a function means changing
  // its string here too.
  return bench::runWithRatios(argc, argv,
                              {{"BM_ParseVXIStatistics", "BM_WalkVXIStatistics"},
                               {"BM_ParseQueueStatistics100", "BM_WalkQueueStatistics100"}});
}
