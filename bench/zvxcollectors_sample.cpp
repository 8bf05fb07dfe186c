// Time per row of a QMQUEUE sample over 10,000 queues, against a plain copy
// of the same rows into a buffer of the same size:
//   BM_Collector*  the whole collector (zvx_qmqueue_agent made by the table's
//                  manager) over a model built in-process from inquire-queue
//                  replies of the stand-in's shape: the data access's walk and record per queue, the
//                  row filling, the filter and the framework's InsertRow;
//   BM_Frame*      the collector frame alone, over finished element columns
//                  (the walk under the lock, the filter, InsertRow, and for
//                  last-n the circular buffer).
// The rows, the model and the row storage are made before the timed loops
// (main builds the fixtures; each benchmark runs one untimed sample first), so
// a loop measures samples only, as an agent's later samples are. The smoke
// test's sample has 500 queues.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "agf/framework_internal.h"
#include "ratio_reporter.h"
#include "smoke_size.h"
#include "standin_replies.h"
#include "testing/collector_requests.h"
#include "zvx/access/origin_node.h"
#include "zvx/access/testing/access_test_model.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx_qmqueue.h"

namespace {

const int kQueues = bench::smokeSize(10000, 500);

std::vector<zvx_qmqueue_data_t> MakeRows() {
  std::vector<zvx_qmqueue_data_t> rows(kQueues);
  for (int i = 0; i < kQueues; ++i) {
    zvx_qmqueue_data_t& row = rows[i];
    std::memset(&row, ' ', sizeof row);
    char name[49];
    std::snprintf(name, sizeof name, "APP.QUEUE.%05d", i);
    std::memcpy(row.qname, name, std::strlen(name));
    row.qtype = 1;
    row.qdefstate = 1;
  }
  return rows;
}

const std::vector<zvx_qmqueue_data_t>& Rows() {
  static const std::vector<zvx_qmqueue_data_t> rows = MakeRows();
  return rows;
}

class BenchAgent : public zvx_qmqueue_base {
 public:
  explicit BenchAgent(RequestDetail* detail) : zvx_qmqueue_base(detail, nullptr, nullptr) {}
  void TakeSample() override {}
};

// The model's list as the frame sees it: a mutex for the resource lock and
// element columns copied from prepared rows.
class PreparedQueues {
 public:
  bool lock() {
    mutex_.lock();
    return true;
  }
  void unlock() { mutex_.unlock(); }
  bool first() {
    position_ = 0;
    return true;
  }
  bool next() { return ++position_ < kQueues; }
  void end() {}
  void fill(zvx_qmqueue_data_t& row) {
    const zvx_qmqueue_data_t& source = Rows()[position_];
    std::memcpy(row.qname, source.qname, sizeof row - offsetof(zvx_qmqueue_data_t, qname));
  }

 private:
  std::mutex mutex_;
  int position_ = 0;
};

void SampleThroughFrame(benchmark::State& state, zvx::RowLimits limits) {
  RequestDetail detail;
  detail.table = "QMQUEUE";
  BenchAgent agent(&detail);
  agent.SetAllocationDefault(kQueues);
  PreparedQueues queues;
  agf::UseFrame use(agent.State());
  auto sample = [&] {
    use.rows.count = 0;
    zvx_qmqueue_data_t row;
    std::memset(&row, ' ', sizeof row);
    zvx::SampleList(agent, row, queues, limits);
    benchmark::DoNotOptimize(use.rows.storage.data());
  };
  sample();  // not measured: the row storage grows once
  for (auto _ : state) sample();
  state.SetItemsProcessed(state.iterations() * kQueues);
}

void BM_FrameEveryRow(benchmark::State& state) { SampleThroughFrame(state, zvx::RowLimits{0, 0, 3}); }
void BM_FrameLast200(benchmark::State& state) { SampleThroughFrame(state, zvx::RowLimits{0, 200, 3}); }

// Baseline: the same rows copied one by one into a buffer of the same size.
void BM_PlainCopy(benchmark::State& state) {
  std::vector<char> out(sizeof(zvx_qmqueue_data_t) * kQueues);
  Rows();
  for (auto _ : state) {
    char* at = out.data();
    for (const zvx_qmqueue_data_t& row : Rows()) {
      std::memcpy(at, &row, sizeof row);
      at += sizeof row;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kQueues);
}

// The monitored queue manager with kQueues local queues, each with the
// last sample of an inquire-queue reply of the stand-in's shape (every
// attribute it answers), and its origin node.
class QueueModel {
 public:
  QueueModel() {
    for (int i = 0; i < kQueues; ++i) {
      char name[49];
      std::snprintf(name, sizeof name, "APP.QUEUE.%05d", i);
      model_.AddQueue(name, 1, bench::StandInQueueReply(name), model_.manager().CycleCounter);
    }
    zvx::ZVX_SetOriginNode(new zvx::ZVX_Originnode_Data("QM1", "HOST1", 1004, 1, 819));
    zvx::testing::RegisterTables();
  }

 private:
  zvx::testing::AccessTestModel model_;
};

void SampleThroughCollector(benchmark::State& state, const std::vector<zvx::testing::Term>& terms) {
  zvx::testing::SampledRequest request("QMQUEUE", zvx::kSnapshotSampleType, terms);
  size_t rows = 0;
  auto sample = [&] {
    agf::UseFrame use(request.request()->State());
    request.request()->ResetFilterInfo();
    request.request()->TakeSample();
    rows = use.rows.count;
    benchmark::DoNotOptimize(use.rows.storage.data());
  };
  sample();  // not measured: the first sample's row storage comes from the heap
  for (auto _ : state) sample();
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(state.iterations() * kQueues);
}

void BM_CollectorEveryRow(benchmark::State& state) { SampleThroughCollector(state, {}); }
void BM_CollectorLast200(benchmark::State& state) {
  SampleThroughCollector(state, {zvx::testing::TextTerm("PARMA", "LAST;ROWS;200")});
}

BENCHMARK(BM_PlainCopy);
BENCHMARK(BM_CollectorEveryRow);
BENCHMARK(BM_CollectorLast200);
BENCHMARK(BM_FrameEveryRow);
BENCHMARK(BM_FrameLast200);

}  // namespace

int main(int argc, char** argv) {
  Rows();
  const QueueModel model;
  return bench::runWithRatios(argc, argv,
                              {{"BM_CollectorEveryRow", "BM_PlainCopy"},
                               {"BM_CollectorLast200", "BM_PlainCopy"},
                               {"BM_FrameEveryRow", "BM_PlainCopy"},
                               {"BM_FrameLast200", "BM_PlainCopy"}});
}
