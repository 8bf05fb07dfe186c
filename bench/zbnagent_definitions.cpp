// Time per row of a ZBNTDFFN sample over one broker's tree of 1,000 flows
// of 20 nodes (four attributes each), through the definition collector's
// sample (subnode walk, shared data lock, the node row filler with its
// top-two attributes, AddData with the row filter and InsertRow), against a
// plain copy of the same 20,000 rows into a buffer of the same size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agf/framework_internal.h"
#include "definition_samples.h"
#include "ratio_reporter.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/broker/subnode.h"
#include "zbn_zbntdffn.h"

namespace {

constexpr int kFlows = 1000;
constexpr int kNodes = 20;
constexpr int kRows = kFlows * kNodes;

char* copyOf(const std::string& text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// One broker collector with its tree, and the agent's subnode list of it.
class BenchBroker {
 public:
  BenchBroker() {
    collector_ = std::make_unique<zbn::ZBN_Broker_Collector>(name_, name_, 1, nullptr, 60, 60, 10, 10);
    zbn::ZBN_Defined_Broker* root = collector_->getDefinedBroker();
    root->children = new zbn::ZBN_Defined_Object_Set;
    auto* group = new zbn::ZBN_Defined_Egroup;
    group->label = copyOf("EG1");
    group->uuid = copyOf("g-1");
    group->children = new zbn::ZBN_Defined_Object_Set;
    root->children->insert(group);
    const char* types[] = {"ComOrvVXInputNode", "ComOrvComputeNode", "ComOrvThrowNode", "ComPellamMonitorNode"};
    for (int f = 0; f < kFlows; ++f) {
      char flowName[32];
      std::snprintf(flowName, sizeof flowName, "FLOW.%04d", f);
      auto* flow = new zbn::ZBN_Defined_Mflow;
      flow->label = copyOf(flowName);
      flow->uuid = copyOf(std::string("f-") + flowName);
      flow->children = new zbn::ZBN_Defined_Object_Set;
      for (int n = 0; n < kNodes; ++n) {
        auto* node = new zbn::ZBN_Defined_Node;
        node->label = copyOf("NODE." + std::to_string(n));
        node->uuid = copyOf("n-" + std::to_string(n));
        node->nodeName = copyOf(types[n % 4]);
        node->children = new zbn::ZBN_Defined_Object_Set;
        for (const char* attribute : {"queueName", "computeExpression", "messageText", "type"}) {
          auto* a = new zbn::ZBN_Defined_Attribute;
          a->label = copyOf(attribute);
          a->uuid = copyOf(std::string(attribute) + ".value");
          node->children->insert(a);
        }
        flow->children->insert(node);
      }
      group->children->insert(flow);
    }
    subnode_ = std::make_unique<zbn::ZBN_Subnode>("BRK1", "", collector_.get());
  }
  int getSubnodeLock() { return 0; }
  void releaseSubnodeLock() {}
  zbn::ZBN_Subnode* getSubnodeList() const { return subnode_.get(); }

 private:
  char name_[8] = "BRK1";
  std::unique_ptr<zbn::ZBN_Broker_Collector> collector_;
  std::unique_ptr<zbn::ZBN_Subnode> subnode_;
};

class BenchRequest : public zbn_zbntdffn_base {
 public:
  explicit BenchRequest(RequestDetail* detail) : zbn_zbntdffn_base(detail, nullptr, nullptr) {}
  void TakeSample() override {}
};

void BM_SampleNodes(benchmark::State& state) {
  static BenchBroker broker;
  RequestDetail detail;
  detail.table = "ZBNTDFFN";
  detail.nodes.push_back(broker.getSubnodeList()->getNodeChars());
  BenchRequest request(&detail);
  request.SetAllocationDefault(kRows);
  const zbn::ProbeKeys keys("zbn10agt");
  auto sample = [&] {
    agf::UseFrame use(request.State());
    zbn::sampleDefinitionRows<BenchBroker, zbn::ZBN_Broker_Collector, BenchRequest, zbn_zbntdffn_data_t>(
        &broker, &request, keys, zbn::sampleRules(0), zbn::DefinitionRefresh::none,
        [](zbn::ZBN_Broker_Collector* collector, zbn_zbntdffn_data_t* row, zbn::brokerDataHandle* cursor) {
          return collector->getMsgProcNodeInfo(row, cursor, nullptr, nullptr);
        });
    benchmark::DoNotOptimize(use.rows.storage.data());
    return use.rows.count;
  };
  // Warm-up, not measured: the first sample builds the broker's definitions
  // and grows the row storage, which every later sample finds done.
  size_t rows = sample();
  for (auto _ : state) rows = sample();
  if (rows != static_cast<size_t>(kRows)) state.SkipWithError("the sample did not give every row");
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Baseline: the same rows copied one by one into a buffer of the same size.
void BM_PlainCopy(benchmark::State& state) {
  std::vector<zbn_zbntdffn_data_t> source(kRows);
  for (zbn_zbntdffn_data_t& row : source) std::memset(&row, ' ', sizeof row);
  std::vector<char> out(sizeof(zbn_zbntdffn_data_t) * kRows);
  for (auto _ : state) {
    char* at = out.data();
    for (const zbn_zbntdffn_data_t& row : source) {
      std::memcpy(at, &row, sizeof row);
      at += sizeof row;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleNodes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, {{"BM_SampleNodes", "BM_PlainCopy"}}); }
