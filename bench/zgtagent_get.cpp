// Queues read with zgtagent's get table: 2,000 local queues of one stand-in
// queue manager, from the submit of one get request for "BENCH.*" to the
// collect sample that answers 224, through agfctl (one process per sample,
// as a configuration manager's samples arrive). Counter "rows_per_second" is
// the queues read per second. Baseline: the same inquiry sent directly to the
// command server through the server bindings and its 2,000 replies read; the
// ratio is the agent's time per queue to the direct time per queue. The queues
// are defined once, through PCF; the smoke test defines 100.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "agf_rows.h"
#include "agf_test_process.h"
#include "bounded_wait.h"
#include "ratio_reporter.h"
#include "set_up_failed.h"
#include "smoke_size.h"
#include "vx_bench_qmgr.h"
#include "vx_requester.h"

namespace {

const char* kQM = "GETBENCH";
const char* kReplyModel = "GETBENCH.REPLY.MODEL";
const int kQueues = bench::smokeSize(2000, 100);

using vx::bench::command;

// The queue manager with its queues and the agent connected to it, for the whole run.
struct Setup {
  vx::bench::QueueManagerProcess process{kQM};
  agftest::AgentUnderTest agent;
  Setup() {
    if (vx::bench::runProgram("strvxcsv", {kQM}) != 0) bench::setUpFailed("strvxcsv " + std::string(kQM) + " failed");
    vx::bench::Requester r(kQM);
    size_t bytes = 0;
    r.send(command(VXCMD_CREATE_Q)
               .add(vx::pcf::Parameter::string(2016, kReplyModel))
               .add(vx::pcf::Parameter::integer(20, VXQT_MODEL))
               .add(vx::pcf::Parameter::integer(15, 2 * kQueues)));
    r.drain(bytes);
    for (int i = 0; i < kQueues; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "BENCH.Q%05d", i);
      r.send(command(VXCMD_CREATE_Q).add(vx::pcf::Parameter::string(2016, name)).add(vx::pcf::Parameter::integer(20, 1)));
      r.drain(bytes);
    }
    const char* path = std::getenv("PATH");
    setenv("PATH", (std::string(ZGTCVXU1_DIR) + ":" + VX_BIN_DIR + ":" + (path != nullptr ? path : "")).c_str(), 1);
    setenv("ZGT_VX_LOG_NAME", (process.root() + "/RZGTVXLG").c_str(), 1);
    setenv("ZGT_VX_MAXROWS", "1000", 1);
    std::string why;
    agent.setStartBound(bench::setUpBound(std::chrono::seconds(60)));
    if (!agent.start(ZGTAGENT, why)) bench::setUpFailed(why);
    const std::vector<agftest::Row> connected = sample({"ZGTSRCA", "MGSYS", kQM, "CMDTYPE", "2"});
    if (connected.empty() || connected.front().count("rc") == 0 || connected.front().at("rc") != "0") {
      bench::setUpFailed("zgtagent did not connect to " + std::string(kQM));
    }
  }
  std::vector<agftest::Row> sample(const std::vector<std::string>& words) {
    std::vector<std::string> options;
    for (size_t i = 1; i + 1 < words.size(); i += 2) options.insert(options.end(), {"--equals", words[i], words[i + 1]});
    return agftest::sampleRows(AGFCTL, agent.socket(), words[0], options);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_AgentGetOfQueues(benchmark::State& state) {
  Setup& s = setup();
  int luwid = 1000;
  int64_t rows = 0;
  for (auto _ : state) {
    const std::string unit = std::to_string(++luwid);
    s.sample({"ZGTGRCAC", "REQTYPE", "1", "LUWID", unit, "MGSYS", kQM, "ATTRBLOB", "<80;0;3;BENCH.*;4101;1;>"});
    for (;;) {
      const auto got = s.sample({"ZGTGRCAC", "REQTYPE", "3", "LUWID", unit, "MGSYS", kQM});
      if (got.empty()) break;
      for (size_t i = 0; i + 1 < got.size(); ++i) rows += got[i].at("last") == "1" ? 1 : 0;
      if (got.back().at("rc") == "224") break;
    }
  }
  state.counters["rows_per_second"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_AgentGetOfQueues)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DirectInquiryOfQueues(benchmark::State& state) {
  setup();
  vx::bench::Requester r(kQM, kReplyModel);
  const vx::pcf::Message inquiry = command(VXCMD_INQUIRE_Q)
                                       .add(vx::pcf::Parameter::string(2016, "BENCH.*"))
                                       .add(vx::pcf::Parameter::integer(20, VXQT_LOCAL))
                                       .add(vx::pcf::Parameter::integerList(1002, {1009}));
  int64_t replies = 0;
  for (auto _ : state) {
    size_t bytes = 0;
    r.send(inquiry);
    replies += r.drain(bytes);
  }
  state.counters["rows_per_second"] = benchmark::Counter(static_cast<double>(replies), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(replies);
}
BENCHMARK(BM_DirectInquiryOfQueues)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"BM_AgentGetOfQueues", "BM_DirectInquiryOfQueues"}});
}
