// The configuration agent's reply matching: the cost of finding the waiting
// request of one reply among 10, 100 and 1,000 pending requests (the
// application's processVXReplyNew, under its lock, walking the pending sets
// and handing the reply to a request that takes nothing from it), stated as a
// ratio to a plain scan of the same 24-byte ids in an array.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ratio_reporter.h"
#include "zgt/agent/vx_application.h"
#include "zgt/agent/vx_records.h"
#include "zgt/agent/vx_resource_request.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/pending_requests.h"

namespace {

using zgt::CMAgentVXResourceRequest;

constexpr int kIdLength = CMAgentVXResourceRequest::kMessageIdLength;
constexpr int kRequestsPerSet = 10;

// The id of request i: distinct in its last bytes, as the put's ids are.
std::vector<unsigned char> idOf(int i) {
  std::vector<unsigned char> id(kIdLength, 'A');
  std::memcpy(id.data() + kIdLength - sizeof i, &i, sizeof i);
  return id;
}

// The request looked for in round k: every position in turn.
int target(int64_t round, int count) { return static_cast<int>((round * 7919) % count); }

void BM_MatchReply(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  zgt::CMAgentVXApplication application;
  application.defineNewConnection(*new zgt::CMDirectConnectedCfgSys("QM1", 0));
  for (int first = 0; first < count; first += kRequestsPerSet) {
    auto* set = new zgt::CMAgentResourceRequestSet(first + 1, zgt::CMAgentRequest::GetResourceRequestSet, "QM1",
                                                   &application);
    application.definePendingRequest(*set);
    for (int i = first; i < first + kRequestsPerSet && i < count; ++i) {
      auto* request = new CMAgentVXResourceRequest("Q", zgt::CMResourceType(1, 5), i, "",
                                                   CMAgentVXResourceRequest::GetResource, set, &application,
                                                   zgt::CMAttributeSet(), nullptr);
      set->processResourceRequest(*request);
      request->setMessageId(idOf(i).data());
    }
  }
  const zgt::CMConnectedCfgSys& from = *application.findConnection("QM1");
  std::vector<zgt::VXMessage> replies;
  for (int i = 0; i < count; ++i) {
    replies.emplace_back(16);
    replies.back().SetCorrelId(idOf(i).data());
  }
  int64_t round = 0;
  for (auto _ : state) {
    const bool found = application.processVXReplyNew(replies[target(round++, count)], from, 0, 0);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatchReply)->Arg(10)->Arg(100)->Arg(1000);

// Baseline: the same ids in one array, scanned with memcmp.
void BM_PlainScan(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<unsigned char> ids;
  for (int i = 0; i < count; ++i) {
    const std::vector<unsigned char> id = idOf(i);
    ids.insert(ids.end(), id.begin(), id.end());
  }
  // The ids looked for, made before the loop as the measured side's replies are.
  std::vector<std::vector<unsigned char>> wantedIds;
  for (int i = 0; i < count; ++i) wantedIds.push_back(idOf(i));
  int64_t round = 0;
  for (auto _ : state) {
    const std::vector<unsigned char>& wanted = wantedIds[static_cast<size_t>(target(round++, count))];
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i)
      if (std::memcmp(ids.data() + static_cast<size_t>(i) * kIdLength, wanted.data(), kIdLength) == 0) found = i;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainScan)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

int main(int argc, char** argv) {
  setenv("ZGT_VX_LOG_NAME", "/dev/null", 1);  // the application's audit file: nothing is audited here
  return bench::runWithRatios(argc, argv,
                              {{"BM_MatchReply/10", "BM_PlainScan/10"},
                               {"BM_MatchReply/100", "BM_PlainScan/100"},
                               {"BM_MatchReply/1000", "BM_PlainScan/1000"}});
}
