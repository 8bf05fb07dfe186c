// On-demand inquiries against a stand-in queue manager whose command queue is
// answered by the model's in-process test double, with the agent's collection
// thread running in this process:
//   BM_QueueInfoRows     rows per second of ZVX_GetQueueInfo over 10,000
//                        queues (hand-over, submission, the replies' take-over
//                        and parsing, one row each);
//   BM_BareReplies       baseline: the same inquiry put and its 10,000 replies
//                        read with bare gets from a reply queue;
//   BM_InquiryRoundTrip  one inquiry answered by one reply through a
//                        DemandRequest (hand-over, submission, reply, completion);
//   BM_BarePutGet        baseline: the same command put and its one reply got
//                        through the same binding.
// The ratios to state are BM_QueueInfoRows / BM_BareReplies (items per second)
// and BM_InquiryRoundTrip / BM_BarePutGet (time per iteration). The smoke test
// has 100 queues.
//
// The baselines build their inquiry with the queue manager's own PCF builder,
// not with the agent's command classes: those give up on a message while the
// agent's process-wide error state holds an error, which the collection thread
// sets and clears (a reply get that finds nothing, a command that timed out)
// while this thread builds; the agent builds its commands on that thread alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bounded_wait.h"
#include "clock/clock.h"
#include "smoke_size.h"
#include "vx/qm/pcf.h"
#include "vx/testing/vx_test_fixture.h"
#include "vx/vxc.h"
#include "zvx/access/origin_node.h"
#include "zvx/access/queue_inquiries.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/testing/fake_command_server.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/requests/demand_commands.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {
namespace {

constexpr char kQMgr[] = "QMR";

// The agent in this process keeps real time (its 60-second reply deadline must
// not cut a 10,000-reply answer short); fixed at the clock's first use, before
// the test bed gives the stand-in's programs their fast clock.
const double kAgentScale = [] {
  setenv("AGF_TIME_SCALE", "1", 1);
  return agf::timeScale();
}();
const int kQueues = bench::smokeSize(10000, 100);
constexpr char kBareReplyQueue[] = "BENCH.REPLY";

// The queue manager, the test double, and the agent's collection thread.
class InquiryBed {
 public:
  InquiryBed() {
    setUp("crtvxm", {kQMgr});
    setUp("strvxm", {kQMgr});
    setUp("runvxsc", {kQMgr}, std::string("DEFINE QLOCAL(") + kBareReplyQueue + ") MAXDEPTH(20000)\n");
    server_ = std::make_unique<testing::FakeCommandServer>(kQMgr);
    testing::FakeObjects objects;
    for (int i = 0; i < kQueues; ++i) objects.queues.push_back({"APP.QUEUE." + std::to_string(i), 1, 1, "", ""});
    server_->SetObjects(objects);
    pAGFBaseContainer = &config_;
    config_.SampInt = 100000;  // one sample at start, then requests only
    resource_ = new AGFVXManagerResource(kQMgr, "SYSTEM.DEFAULT.LOCAL.QUEUE");
    pAGFVXManagerResource = resource_;
    thread_ = std::thread([this] {
      StatDaemon(nullptr);
      ended_ = true;
    });
    resource_->WaitInitiation();
    // Until the first sample has brought every queue into the model, so that
    // no sampling command shares the reply loop with the measured inquiries.
    if (!bench::waitUntil([&] { return queuesInModel() >= static_cast<size_t>(kQueues); },
                          std::chrono::milliseconds(50), bench::setUpBound())) {
      std::fprintf(stderr, "the first sample did not bring every queue into the model within the bound\n");
      std::abort();
    }
  }
  ~InquiryBed() {
    MAGFExceptionHandler::Get()->SetShutdown();
    resource_->WakeUp.post();
    if (!bench::waitUntil([&] { return ended_.load(); }, std::chrono::milliseconds(5))) {
      std::fprintf(stderr, "the collection thread did not end within the bound\n");
      std::abort();
    }
    thread_.join();
    pAGFVXManagerResource = nullptr;
    delete resource_;
    ZVX_ReleaseOriginNode();
    pAGFBaseContainer = nullptr;
  }

 private:
  // One program of the set-up; one that fails ends the benchmark with its output.
  void setUp(const std::string& program, const std::vector<std::string>& args, const std::string& input = "") {
    const vx::test::RunResult result = installation_.run(program, args, input);
    if (result.exitCode != 0) {
      std::fprintf(stderr, "%s failed (exit code %d):\n%s\n", program.c_str(), result.exitCode, result.output.c_str());
      std::abort();
    }
  }
  size_t queuesInModel() {
    resource_->ResourceLock.get(LockExclusive, WaitForLock);
    const size_t queues = resource_->Queues.entries();
    resource_->ResourceLock.release(LockExclusive);
    return queues;
  }

  testing::ModelTestEnvironment environment_;
  vx::test::Installation installation_;
  std::unique_ptr<testing::FakeCommandServer> server_;
  AGFBaseContainer config_;
  AGFVXManagerResource* resource_ = nullptr;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

// Made by the first benchmark, ended by main once every benchmark has run:
// the collection thread ends before any static object is destroyed (a static
// bed would be destroyed after the objects made after it, which the thread
// still used).
InquiryBed* bed = nullptr;

InquiryBed& Bed() {
  if (bed == nullptr) bed = new InquiryBed;
  return *bed;
}

void EndBed() {
  delete bed;
  bed = nullptr;
}

// A connection of its own with the command queue and the bare reply queue open.
class BareClient {
 public:
  BareClient() {
    VXLONG cc = 0, reason = 0;
    VXCONN(kQMgr, &hconn_, &cc, &reason);
    ready_ = cc != VXCC_FAILED && open("SYSTEM.ADMIN.COMMAND.QUEUE", VXOO_OUTPUT, command_) &&
             open(kBareReplyQueue, VXOO_INPUT_EXCLUSIVE, reply_);
  }
  // False when the connection or a queue could not be opened.
  bool ready() const { return ready_; }
  ~BareClient() {
    VXLONG cc = 0, reason = 0;
    VXCLOSE(hconn_, &command_, 0, &cc, &reason);
    VXCLOSE(hconn_, &reply_, 0, &cc, &reason);
    VXDISC(&hconn_, &cc, &reason);
  }
  // Puts the inquiry for the name, as the agent's DISPLAY QUEUE command has
  // it; then gets replies until the one marked last. Their count; -1 when the
  // inquiry was not put or a reply did not come within the bound.
  long inquire(const char* pattern) {
    drain();
    vx::pcf::Message inquiry{vx::pcf::header(VXCFT_COMMAND, VXCMD_INQUIRE_Q), {}};
    inquiry.add(vx::pcf::Parameter::string(2016, pattern, 48))
        .add(vx::pcf::Parameter::integer(20, 1001))
        .add(vx::pcf::Parameter::integer(1083, 0))
        .add(vx::pcf::Parameter::integerList(1002, {1009}));
    std::vector<uint8_t> message = vx::pcf::build(inquiry, false);
    VXMD md = VXMD_DEFAULT;
    md.MsgType = VXMT_REQUEST;
    std::memcpy(md.Format, "VXADMIN ", 8);
    std::memset(md.ReplyToQ, ' ', sizeof md.ReplyToQ);
    std::memcpy(md.ReplyToQ, kBareReplyQueue, std::strlen(kBareReplyQueue));
    VXPMO pmo = VXPMO_DEFAULT;
    pmo.Options = VXPMO_NO_SYNCPOINT | VXPMO_NEW_MSG_ID;
    VXLONG cc = 0, reason = 0;
    VXPUT(hconn_, command_, &md, &pmo, static_cast<VXLONG>(message.size()), message.data(), &cc, &reason);
    if (cc == VXCC_FAILED) return -1;
    long replies = 0;
    for (;;) {
      // The reply queue is this client's alone: every message on it answers this inquiry.
      VXLONG length = 0;
      if (!getReply(&length)) return -1;
      ++replies;
      // The header is read by copy: the buffer has no alignment of its own.
      VXCFH header;
      if (length >= static_cast<VXLONG>(sizeof header)) std::memcpy(&header, buffer_, sizeof header);
      if (length >= static_cast<VXLONG>(sizeof header) && header.Control == 1) return replies;
    }
  }

 private:
  // One reply, waiting up to the bound in real time: the queue manager runs a
  // fast clock, so its get is repeated until the bound has passed.
  bool getReply(VXLONG* length) {
    VXLONG cc = VXCC_FAILED, reason = 0;
    bench::waitUntil(
        [&] {
          VXMD reply = VXMD_DEFAULT;
          VXGMO gmo = VXGMO_DEFAULT;
          gmo.Options = VXGMO_WAIT | VXGMO_NO_SYNCPOINT;
          gmo.WaitInterval = 1000;
          VXGET(hconn_, reply_, &reply, &gmo, sizeof buffer_, buffer_, length, &cc, &reason);
          return cc != VXCC_FAILED || reason != VXRC_NO_MSG_AVAILABLE;
        },
        std::chrono::microseconds(0));
    return cc != VXCC_FAILED;
  }
  // Replies of an earlier inquiry still on the queue are not this one's.
  void drain() {
    VXLONG cc = 0, reason = 0;
    while (cc != VXCC_FAILED) {
      VXMD md = VXMD_DEFAULT;
      VXGMO gmo = VXGMO_DEFAULT;
      gmo.Options = VXGMO_NO_SYNCPOINT | VXGMO_ACCEPT_TRUNCATED_MSG;  // no wait
      VXLONG length = 0;
      VXGET(hconn_, reply_, &md, &gmo, sizeof buffer_, buffer_, &length, &cc, &reason);
    }
  }
  bool open(const char* name, VXLONG options, VXHOBJ& hobj) {
    VXOD od = VXOD_DEFAULT;
    std::memset(od.ObjectName, ' ', sizeof od.ObjectName);
    std::memcpy(od.ObjectName, name, std::strlen(name));
    VXLONG cc = 0, reason = 0;
    VXOPEN(hconn_, &od, options | VXOO_FAIL_IF_QUIESCING, &hobj, &cc, &reason);
    return cc != VXCC_FAILED;
  }
  VXHCONN hconn_ = 0;
  VXHOBJ command_ = 0, reply_ = 0;
  bool ready_ = false;
  unsigned char buffer_[65536];
};

void BM_QueueInfoRows(benchmark::State& state) {
  Bed();
  state.counters["agent_clock_scale"] = kAgentScale;
  char name[49] = "*";
  char qmgr[49] = "QMR";
  long rows = 0;
  for (auto _ : state) {
    qinfoDataHandle handle;
    zvx_qmq_data_data_t row{};
    long taken = 0;
    while (ZVX_GetQueueInfo(&row, &handle, name, qmgr, 0, 0) != 0) ++taken;
    rows += taken;
    if (taken != kQueues) {
      state.SkipWithError("the inquiry did not give a row per queue");
      break;
    }
  }
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_QueueInfoRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_BareReplies(benchmark::State& state) {
  Bed();
  BareClient client;
  if (!client.ready()) return state.SkipWithError("the bare client could not open its queues");
  long replies = 0;
  for (auto _ : state) {
    const long answered = client.inquire("*");
    if (answered != kQueues) {
      state.SkipWithError("the inquiry was not answered whole within the bound");
      break;
    }
    replies += answered;
  }
  state.SetItemsProcessed(replies);
}
BENCHMARK(BM_BareReplies)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_InquiryRoundTrip(benchmark::State& state) {
  Bed();
  char name[49] = "APP.QUEUE.1";
  for (auto _ : state) {
    DemandRequest request(new DisplayQueueDemandCmd(name, 1, 60));
    const int done = request.Execute();
    while (PCFMessage* reply = request.NextResponseMessage()) delete reply;
    if (done == 0) {
      state.SkipWithError("the inquiry was not answered");
      break;
    }
  }
}
BENCHMARK(BM_InquiryRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BarePutGet(benchmark::State& state) {
  Bed();
  BareClient client;
  if (!client.ready()) return state.SkipWithError("the bare client could not open its queues");
  for (auto _ : state) {
    if (client.inquire("APP.QUEUE.1") != 1) {
      state.SkipWithError("the inquiry was not answered within the bound");
      break;
    }
  }
}
BENCHMARK(BM_BarePutGet)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace zvx

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zvx::EndBed();
  return 0;
}
