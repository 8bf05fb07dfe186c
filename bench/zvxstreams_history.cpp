// History files, measured against plain file access of the same bytes:
// - BM_QueueHistoryNarrowSpan reads a 100 MB QMQ_LH history file through
//   QueueHistoryFiles with a span that selects 10 rows; its counter
//   "ratio_to_plain_read" is its throughput divided by that of
//   BM_PlainSequentialRead, which reads the same file in 64 KiB blocks.
// - BM_EventLogPutRow appends one event-log record per iteration through
//   HistoryFiles::PutRow; its counter "ratio_to_plain_write" is its time per
//   record divided by that of BM_PlainWriteAndFlush, which writes and flushes
//   the same 2516 bytes with stdio.
// The files live in a private temporary directory, removed at the end; both
// sides read through the page cache after a first warm-up read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/log.h"
#include "zvx/streams/history_readers.h"

namespace {

constexpr size_t kQueueRecord = sizeof(zvx_qmq_lh_data_t) + 28;
constexpr size_t kHistoryBytes = 100u << 20;
constexpr int kWrites = 20000;

std::string directory;
std::string originNode(128, ' ');
double plainReadBytesPerSecond = 0;
double plainWriteSecondsPerRecord = 0;

std::string queueHistoryPath() { return directory + "/QMQ_LH"; }

// 100 MB of queue history, one row per queue and interval, times increasing.
void writeQueueHistory() {
  std::ofstream(queueHistoryPath() + ".hdr", std::ios::binary)
      << "TMZDIFF(int,0,4)\tWRITETIME(char,4,16)\tQMQ_LH.originnode(char,20,128)\tSAMPLES(int,632,4)\t"
         "INTERVAL(int,636,4)\r\n";
  std::ofstream out(queueHistoryPath(), std::ios::binary);
  std::string record(kQueueRecord, ' ');
  zvx_qmq_lh_data_t row;
  std::memset(&row, ' ', sizeof row);
  std::memcpy(row.originnode, originNode.data(), 128);
  for (size_t i = 0; i < kHistoryBytes / kQueueRecord; ++i) {
    char name[49];
    std::snprintf(name, sizeof name, "QUEUE.%03zu", i % 100);
    std::memcpy(row.qname, name, std::strlen(name));
    char time[17];
    std::snprintf(time, sizeof time, "1261213%09zu", i);
    std::memcpy(row.sdate_time, time, 16);
    std::memcpy(record.data() + 20, &row, sizeof row);
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
  }
}

size_t plainRead() {
  FILE* file = std::fopen(queueHistoryPath().c_str(), "rb");
  static char block[64 * 1024];
  size_t total = 0;
  for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) total += n;
  std::fclose(file);
  return total;
}

void BM_PlainSequentialRead(benchmark::State& state) {
  size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) bytes += plainRead();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  plainReadBytesPerSecond = static_cast<double>(bytes) / took.count();
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PlainSequentialRead)->Unit(benchmark::kMillisecond);

void BM_QueueHistoryNarrowSpan(benchmark::State& state) {
  const size_t fileBytes = std::filesystem::file_size(queueHistoryPath());
  size_t rows = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    zvx::QueueHistoryFiles reader(originNode.c_str(), "QUEUE.042", "1261213000050000", "1261213000051000");
    rows = reader.entries();
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const double bytesPerSecond = static_cast<double>(fileBytes) * static_cast<double>(state.iterations()) / took.count();
  state.SetBytesProcessed(static_cast<int64_t>(fileBytes) * state.iterations());
  state.counters["rows"] = static_cast<double>(rows);
  if (plainReadBytesPerSecond > 0) state.counters["ratio_to_plain_read"] = bytesPerSecond / plainReadBytesPerSecond;
}
BENCHMARK(BM_QueueHistoryNarrowSpan)->Unit(benchmark::kMillisecond);

void BM_PlainWriteAndFlush(benchmark::State& state) {
  const std::string path = directory + "/plain";
  FILE* file = std::fopen(path.c_str(), "ab");
  const std::string record(2516, 'e');
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::fwrite(record.data(), 1, record.size(), file);
    std::fflush(file);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  plainWriteSecondsPerRecord = took.count() / static_cast<double>(state.iterations());
  std::fclose(file);
  std::filesystem::remove(path);
}
BENCHMARK(BM_PlainWriteAndFlush)->Iterations(kWrites)->Unit(benchmark::kMicrosecond);

void BM_EventLogPutRow(benchmark::State& state) {
  zvx::AGFBaseContainer config;
  config.EventLogDir = directory + "/events";
  config.EventLogSize = 4096;  // no roll-over within the run
  std::filesystem::create_directory(*config.EventLogDir);
  zvx::pAGFBaseContainer = &config;
  zvx_qmeventh_data_t row;
  std::memset(&row, ' ', sizeof row);
  {
    zvx::HistoryFiles writer("QMEVENTH", int32_t{sizeof row});
    writer.PutRow(&row);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) writer.PutRow(&row);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (plainWriteSecondsPerRecord > 0) {
      state.counters["ratio_to_plain_write"] =
          took.count() / static_cast<double>(state.iterations()) / plainWriteSecondsPerRecord;
    }
  }
  zvx::pAGFBaseContainer = nullptr;
  std::filesystem::remove_all(*config.EventLogDir);
}
BENCHMARK(BM_EventLogPutRow)->Iterations(kWrites)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  directory = (std::filesystem::temp_directory_path() / "zvx-history-bench-XXXXXX").string();
  if (mkdtemp(directory.data()) == nullptr) return 1;
  std::memcpy(originNode.data(), "QM1::VX", 7);
  setenv("QNAGF_HIST_DIR", directory.c_str(), 1);
  unsetenv("CLOSE_HIST_FILE");
  zvx::Log log;
  zvx::Logger = &log;
  writeQueueHistory();
  plainRead();  // warm the page cache for both readers
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(directory);
  return 0;
}
