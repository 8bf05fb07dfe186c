// The accounting sub-collector of the broker agent:
//   - BM_AccountingExtraction: one accounting publication of a flow with 10
//     threads and 20 nodes of 3 terminals, parsed and extracted into a flow
//     sample with its thread, node and terminal samples;
//     baseline BM_AccountingParse: the same bytes parsed only.
//   - BM_TerminalWalk: a ZBNTASTR pass (query type 1) over 1,000 flows of 20
//     samples, each with one node of 3 terminals (60,000 rows);
//     baseline BM_PlainRowCopy: 60,000 copies of one such row. The smoke
//     test walks 50 flows.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "smoke_size.h"
#include "zbn/broker/flow_accounting.h"
#include "zbn/runtime/requests.h"
#include "zbn/runtime/xml_reply.h"
#include "zbn_zbntastr_data.h"

namespace {

using namespace zbn;

// Labels run from t0, so a count of 3 gives t0, t1 and t2, and a count of 0 gives an empty string.
std::string terminals(int count) {
  std::string text;
  for (int t = 0; t < count; ++t)
    text += "<TerminalStatistics Label=\"t" + std::to_string(t) + "\" Type=\"Output\" CountOfInvocations=\"90\"/>";
  return text;
}

// The Number attributes are taken from the same arguments as the loops, so they agree with the
// elements that follow. The flow's totals are fixed text: 90 messages fit 10 threads of 9 each,
// and stay 90 when the terminal walk asks for no threads.
std::string publication(const std::string& flow, int threads, int nodes) {
  std::string text =
      "<FlowAccounting RecordType=\"Archive\" RecordCode=\"MajorInterval\"><MessageFlow BrokerUUID=\"b\" "
      "ExecutionGroupName=\"EG\" ExecutionGroupUUID=\"g\" MessageFlowName=\"" +
      flow +
      "\" StartDate=\"2026-12-14\" StartTime=\"10:00:00.000\" EndDate=\"2026-12-14\" EndTime=\"10:01:00.000\" "
      "TotalElapsedTime=\"123456\" TotalCPUTime=\"65432\" TotalInputMessages=\"90\" "
      "TotalSizeOfInputMessages=\"90000\"/><Threads Number=\"" +
      std::to_string(threads) + "\">";
  for (int t = 0; t < threads; ++t)
    text += "<ThreadStatistics Number=\"" + std::to_string(t + 1) +
            "\" TotalNumberOfInputMessages=\"9\" TotalElapsedTime=\"12345\" TotalCPUTime=\"6543\"/>";
  text += "</Threads><Nodes Number=\"" + std::to_string(nodes) + "\">";
  for (int n = 0; n < nodes; ++n)
    text += "<NodeStatistics Label=\"node" + std::to_string(n) +
            "\" Type=\"Compute\" TotalElapsedTime=\"1000\" CountOfInvocations=\"90\">" + terminals(3) +
            "</NodeStatistics>";
  return text + "</Nodes></FlowAccounting>";
}

class Message {
 public:
  explicit Message(const std::string& bytes) {
    message_.write(bytes.size(), bytes.data());
    // Without this the documents would not be sure to start at the first byte written.
    message_.setDataOffset(0);
  }
  // The wrapper keeps ownership; the pointer is good only as long as this object lives.
  ZBN_VX_Message* get() { return &message_; }

 private:
  ZBN_VX_Message message_;
};

class BenchCollector : public ZBN_Broker_Collector {
 public:
  BenchCollector() : ZBN_Broker_Collector(name_, name_, 1, nullptr, 15, 60, 10, 10) {}

 private:
  // Static, because the base class constructor receives the array before any ordinary member of
  // this class would be initialized.
  static inline char name_[] = "BRK1";
};

void BM_AccountingExtraction(benchmark::State& state) {
  ZBN_XML_ReplyMessage::initXMLParser();
  Message message(publication("MF", 10, 20));
  for (auto _ : state) {
    ZBN_XML_ReplyMessage document(message.get(), XMLWholeBuffer);
    // A new sample for each iteration, so nothing accumulates between them; building and
    // destroying it are part of the measured time.
    MessageFlowSample sample(1, "Archive");
    sample.postSample(&document, nullptr);
    benchmark::DoNotOptimize(sample.nodes().size());
  }
  ZBN_XML_ReplyMessage::termXMLParser();
}
BENCHMARK(BM_AccountingExtraction)->Unit(benchmark::kMicrosecond);

void BM_AccountingParse(benchmark::State& state) {
  ZBN_XML_ReplyMessage::initXMLParser();
  // Must stay the same publication as in BM_AccountingExtraction, or the ratio would compare
  // different documents.
  Message message(publication("MF", 10, 20));
  for (auto _ : state) {
    ZBN_XML_ReplyMessage document(message.get(), XMLWholeBuffer);
    benchmark::DoNotOptimize(document.getXMLHandle());
  }
  ZBN_XML_ReplyMessage::termXMLParser();
}
BENCHMARK(BM_AccountingParse)->Unit(benchmark::kMicrosecond);

const int kFlows = bench::smokeSize(1000, 50);
constexpr int kSamplesPerFlow = 20;

void BM_TerminalWalk(benchmark::State& state) {
  ZBN_XML_ReplyMessage::initXMLParser();
  BenchCollector collector;
  ZBN_MFlow_Accounting accounting(&collector);
  for (int f = 0; f < kFlows; ++f) {
    // No threads and one node with the three terminals of publication(), under a flow name of its
    // own (MF0, MF1 and so on), so that the flows stay distinct.
    Message message(publication("MF" + std::to_string(f), 0, 1));
    ZBN_XML_ReplyMessage document(message.get(), XMLWholeBuffer);
    // The one parsed document is posted 20 times, which saves parsing it again for each sample.
    // This is set-up and is not timed.
    for (int s = 0; s < kSamplesPerFlow; ++s) accounting.postSample(&document);
  }
  zbn_zbntastr_data_t row;
  int64_t walked = 0;
  for (auto _ : state) {
    // The cursor carries the position from one call to the next; a zeroed one starts each pass at
    // the first row again.
    accountingDataHandle cursor{};
    int64_t rows = 0;
    // Held over the whole pass, not per row, since the cursor has to stay valid between calls.
    // Taking and releasing it is timed too.
    collector.getAccountingDataAccessLock();
    // Each call that returns 1 has filled the row; any other result ends the pass.
    while (accounting.getAccountingData(&row, 3, &cursor, 0, 1, 1, nullptr, nullptr, nullptr, nullptr, -1, 0) == 1)
      ++rows;
    collector.releaseAccountingDataAccessLock();
    benchmark::DoNotOptimize(rows);
    walked = rows;
  }
  // The rows of the last pass, to be compared with flows times 20 times 3: 60,000 in full size,
  // 3,000 with 50 flows.
  state.counters["rows"] = static_cast<double>(walked);
  ZBN_XML_ReplyMessage::termXMLParser();
}
BENCHMARK(BM_TerminalWalk)->Unit(benchmark::kMillisecond);

void BM_PlainRowCopy(benchmark::State& state) {
  std::vector<zbn_zbntastr_data_t> rows(3);
  std::memset(rows.data(), 'x', rows.size() * sizeof rows[0]);
  zbn_zbntastr_data_t row;
  for (auto _ : state) {
    // The same product as the walk's row count, so both sides handle equally many rows; a change
    // to the samples or terminals there has to be made here.
    for (int i = 0; i < kFlows * kSamplesPerFlow * 3; ++i) {
      std::memcpy(&row, &rows[static_cast<size_t>(i % 3)], sizeof row);
      // Each copy overwrites the one before, so without this the compiler could drop all but the
      // last.
      benchmark::DoNotOptimize(row);
    }
  }
}
BENCHMARK(BM_PlainRowCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"BM_AccountingExtraction", "BM_AccountingParse"}, {"BM_TerminalWalk", "BM_PlainRowCopy"}});
}
