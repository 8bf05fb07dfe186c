// One broker command at a time: issued to the dispatcher, answered by a
// responder thread on the administration queue, matched by the receiver and
// handed to the handler; in process and through zbnaqmux. The baseline is the
// bare round trip on the same queues: the request put on the administration
// queue, the responder's reply got from the reply queue.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ratio_reporter.h"
#include "vx/ivx.h"
#include "vx_bench_qmgr.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/broker_command.h"
#include "zbn/link/dispatcher.h"
#include "zbn/link/receiver.h"

namespace {

const char* kQM = "ZBNDSPBENCH";
const char* kAdmin = "SYSTEM.BROKER.ADMIN.QUEUE";
const char* kReply = "ZBN.BENCH.REPLY.QUEUE";
const char* kModel = "SYSTEM.DEFAULT.MODEL.QUEUE";
const std::string kCommand = "<Broker uuid=\"b1\"><ReportResponse/></Broker>";
constexpr int kReplyTimeout = 100000;  // clock seconds: never reached
const std::string kAnswer = "<Broker><OverallCompletionCode result=\"success\"/></Broker>";

vx::bench::QueueManagerProcess& process() {
  static vx::bench::QueueManagerProcess p(kQM);
  return p;
}

void defineQueues() {
  static const bool defined = [] {
    const std::string script = process().root() + "/definitions.txt";
    std::ofstream(script) << "DEFINE QLOCAL(" << kAdmin << ")\nDEFINE QLOCAL(SYSTEM.BROKER.CONTROL.QUEUE)\nDEFINE QLOCAL("
                          << kReply << ")\n";
    return vx::bench::runProgram("runvxsc", {kQM}, script) == 0;
  }();
  if (!defined) std::abort();
}

// The broker's side: answers every command on the administration queue.
class Responder {
 public:
  Responder() : thread_([this] { serve(); }) {}
  ~Responder() {
    stop_ = true;
    thread_.join();
  }

 private:
  void serve() {
    IvxMgr manager(kQM);
    if (!manager.connect()) return;
    IvxQue admin(kAdmin), reply(kReply);
    for (IvxQue* q : {&admin, &reply}) q->setConnectionReference(manager);
    admin.setOpenOptions(VXOO_INPUT_SHARED);
    reply.setOpenOptions(VXOO_OUTPUT);
    if (!admin.open() || !reply.open()) return;
    IvxGmo3 gmo;
    gmo.setOptions(VXGMO_WAIT | VXGMO_NO_SYNCPOINT);
    gmo.setWaitInterval(200);
    while (!stop_) {
      IvxMsg request;
      if (!admin.get(request, gmo)) continue;
      IvxMsg answer;
      answer.setFormat("xml     ");
      answer.setCharacterSet(1208);
      answer.setCorrelationId(request.messageId());
      answer.write(kAnswer.size(), kAnswer.data());
      reply.put(answer);
    }
  }
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_BarePutGetRoundTrip(benchmark::State& state) {
  defineQueues();
  Responder responder;
  IvxMgr manager(kQM);
  if (!manager.connect()) state.SkipWithError("no connection");
  IvxQue admin(kAdmin), reply(kReply);
  for (IvxQue* q : {&admin, &reply}) q->setConnectionReference(manager);
  admin.setOpenOptions(VXOO_OUTPUT);
  reply.setOpenOptions(VXOO_INPUT_EXCLUSIVE);
  if (!admin.open() || !reply.open()) state.SkipWithError("cannot open the queues");
  IvxGmo3 gmo;
  gmo.setOptions(VXGMO_WAIT | VXGMO_NO_SYNCPOINT);
  gmo.setWaitInterval(VXWI_UNLIMITED);
  for (auto _ : state) {
    IvxMsg request;
    request.setFormat("xml     ");
    request.setCharacterSet(1208);
    request.setReplyToQueueName(kReply);
    request.write(kCommand.size(), kCommand.data());
    admin.put(request);
    IvxMsg answer;
    if (!reply.get(answer, gmo)) state.SkipWithError("no reply");
  }
}
BENCHMARK(BM_BarePutGetRoundTrip)->UseRealTime();

// Wakes the benchmark's thread when its command has been answered.
class Waker : public zbn::ZBN_Qmgr_ReplyHandler {
 public:
  void processReply(zbn::ZBN_Qmgr_Request*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    answered_ = true;
    changed_.notify_one();
  }
  int processTimeout(zbn::ZBN_Qmgr_Request*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    timedOut_ = answered_ = true;
    changed_.notify_one();
    return 0;
  }
  // False when the command timed out.
  bool wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return answered_; });
    answered_ = false;
    return !timedOut_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool answered_ = false;
  bool timedOut_ = false;
};

void commandRoundTrips(benchmark::State& state, bool inProcess) {
  defineQueues();
  signal(SIGPIPE, SIG_IGN);
  setenv("PATH", (std::string(ZBNAQMUX_DIR) + ":" + std::getenv("PATH")).c_str(), 1);
  zbn::testing::AgentDouble agent;
  agent.install();
  agent.qmProcessAvailable = inProcess ? 1 : 0;
  Responder responder;
  zbn::ZBN_Qmgr_Dispatcher dispatcher(kQM, kReply, kModel);
  dispatcher.start();
  while (dispatcher.isConnected() == 0 || dispatcher.getReceiver()->isReceiving() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Waker waker;
  std::string text = kCommand;
  for (auto _ : state) {
    std::unique_ptr<zbn::ZBN_Qmgr_VXSICommand> command(
        zbn::ZBN_Qmgr_VXSICommand::buildCommand(text.data(), &dispatcher, &waker, kReplyTimeout, 0));
    if (command->issueRequest() != 1 || !waker.wait()) state.SkipWithError("no reply");
  }
  dispatcher.termDispatcher(1);
  dispatcher.waitForThreadToFinish();
  agent.uninstall();
}

void BM_InProcessCommandRoundTrip(benchmark::State& state) { commandRoundTrips(state, true); }
BENCHMARK(BM_InProcessCommandRoundTrip)->UseRealTime();

void BM_ChildCommandRoundTrip(benchmark::State& state) { commandRoundTrips(state, false); }
BENCHMARK(BM_ChildCommandRoundTrip)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A fast clock for the threads' own waits (the receiver's get wait bounds how
  // long stopping a dispatcher takes); the command time-out stays far away.
  setenv("AGF_TIME_SCALE", "0.01", 1);
  return bench::runWithRatios(argc, argv, {
    {"BM_InProcessCommandRoundTrip", "BM_BarePutGetRoundTrip"},
    {"BM_ChildCommandRoundTrip", "BM_BarePutGetRoundTrip"},
  });
}
