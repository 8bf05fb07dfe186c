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
#include <utility>

#include "bounded_wait.h"
#include "ratio_reporter.h"
#include "set_up_failed.h"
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
const std::string kAnswer = "<Broker><OverallCompletionCode result=\"success\"/></Broker>";
// Every thread here, the queue manager's included, runs on this clock scale
// (set in main before anything starts).
constexpr double kClockScale = 0.01;
// The command time-out, in clock seconds: half the wait bound, so that a reply
// that does not come shows as the agent's own time-out (with the put's result)
// before the benchmark's bound ends the wait. The bare get waits the bound.
constexpr int kReplyTimeout = static_cast<int>(bench::kWaitBound.count() / 2 / kClockScale);
constexpr VXLONG kBareGetWait = static_cast<VXLONG>(bench::kWaitBound.count() * 1000 / kClockScale);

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
  if (!defined) bench::setUpFailed("runvxsc did not define the queues");
}

// The broker's side: answers every command on the administration queue.
class Responder {
 public:
  Responder() : thread_([this] { serve(); }) {}
  ~Responder() {
    stop_ = true;
    thread_.join();
  }
  // Waits (a set-up's bound) until the responder serves; false when it could
  // not connect or open its queues.
  bool serving() {
    bench::waitUntil([&] { return state_.load() != kStarting; }, std::chrono::milliseconds(1), bench::setUpBound());
    return state_.load() == kServing;
  }
  // What it did, for an error message.
  std::string account() const {
    return "responder: " + std::to_string(answered_.load()) + " answered, " + std::to_string(putFailures_.load()) +
           " answers not put";
  }

 private:
  enum State { kStarting, kServing, kFailed };
  void serve() {
    IvxMgr manager(kQM);
    IvxQue admin(kAdmin), reply(kReply);
    for (IvxQue* q : {&admin, &reply}) q->setConnectionReference(manager);
    admin.setOpenOptions(VXOO_INPUT_SHARED);
    reply.setOpenOptions(VXOO_OUTPUT);
    if (!manager.connect() || !admin.open() || !reply.open()) {
      state_ = kFailed;
      return;
    }
    state_ = kServing;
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
      if (reply.put(answer)) ++answered_;
      else ++putFailures_;
    }
  }
  std::atomic<bool> stop_{false};
  std::atomic<int> state_{kStarting};
  std::atomic<int> answered_{0}, putFailures_{0};
  std::thread thread_;
};

void BM_BarePutGetRoundTrip(benchmark::State& state) {
  defineQueues();
  Responder responder;
  if (!responder.serving()) return state.SkipWithError("the responder could not open its queues");
  IvxMgr manager(kQM);
  if (!manager.connect()) return state.SkipWithError("no connection");
  IvxQue admin(kAdmin), reply(kReply);
  for (IvxQue* q : {&admin, &reply}) q->setConnectionReference(manager);
  admin.setOpenOptions(VXOO_OUTPUT);
  reply.setOpenOptions(VXOO_INPUT_EXCLUSIVE);
  if (!admin.open() || !reply.open()) return state.SkipWithError("cannot open the queues");
  IvxGmo3 gmo;
  gmo.setOptions(VXGMO_WAIT | VXGMO_NO_SYNCPOINT);
  gmo.setWaitInterval(kBareGetWait);
  for (auto _ : state) {
    IvxMsg request;
    request.setFormat("xml     ");
    request.setCharacterSet(1208);
    request.setReplyToQueueName(kReply);
    request.write(kCommand.size(), kCommand.data());
    if (!admin.put(request)) {
      state.SkipWithError("the request was not put");
      break;
    }
    IvxMsg answer;
    if (!reply.get(answer, gmo)) {
      state.SkipWithError(("no reply within the bound; " + responder.account()).c_str());
      break;
    }
  }
}
BENCHMARK(BM_BarePutGetRoundTrip)->UseRealTime();

// Wakes the benchmark's thread when its command has been answered.
class Waker : public zbn::ZBN_Qmgr_ReplyHandler {
 public:
  void processReply(zbn::ZBN_Qmgr_Request*) override { settle(kAnswered); }
  int processTimeout(zbn::ZBN_Qmgr_Request*) override {
    settle(kTimedOut);
    return 0;
  }
  enum Outcome { kNone, kAnswered, kTimedOut, kNoOutcome };
  // The command's outcome, or kNoOutcome when the receiver gave none within the bound.
  Outcome wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, bench::kWaitBound, [&] { return outcome_ != kNone; })) return kNoOutcome;
    return std::exchange(outcome_, kNone);
  }

 private:
  void settle(Outcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    outcome_ = outcome;
    changed_.notify_one();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  Outcome outcome_ = kNone;
};

void commandRoundTrips(benchmark::State& state, bool inProcess) {
  defineQueues();
  zbn::testing::AgentDouble agent;
  agent.install();
  agent.qmProcessAvailable = inProcess ? 1 : 0;
  Responder responder;
  Waker waker;
  // The command outlives the dispatcher's end: a command still outstanding is
  // given up (to the waker) by the receiver as it ends.
  std::unique_ptr<zbn::ZBN_Qmgr_VXSICommand> command;
  zbn::ZBN_Qmgr_Dispatcher dispatcher(kQM, kReply, kModel);
  dispatcher.start();
  if (!responder.serving()) {
    state.SkipWithError("the responder could not open its queues");
  } else if (!bench::waitUntil(
                 [&] { return dispatcher.isConnected() != 0 && dispatcher.getReceiver()->isReceiving() != 0; },
                 std::chrono::milliseconds(1), bench::setUpBound())) {
    state.SkipWithError("the dispatcher did not connect and receive within the bound");
  }
  std::string text = kCommand;
  for (auto _ : state) {
    command.reset(zbn::ZBN_Qmgr_VXSICommand::buildCommand(text.data(), &dispatcher, &waker, kReplyTimeout, 0));
    if (command == nullptr || command->issueRequest() != 1) {
      state.SkipWithError("the command was not taken");
      break;
    }
    const Waker::Outcome outcome = waker.wait();
    if (outcome != Waker::kAnswered) {
      const std::string what = outcome == Waker::kTimedOut ? "the command timed out" : "no outcome within the bound";
      state.SkipWithError((what + "; last put " + std::to_string(command->getLastPutRC()) + "; " +
                           responder.account()).c_str());
      break;
    }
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
  // long stopping a dispatcher takes).
  setenv("AGF_TIME_SCALE", std::to_string(kClockScale).c_str(), 1);
  signal(SIGPIPE, SIG_IGN);
  setenv("PATH", (std::string(ZBNAQMUX_DIR) + ":" + std::getenv("PATH")).c_str(), 1);
  return bench::runWithRatios(argc, argv, {
    {"BM_InProcessCommandRoundTrip", "BM_BarePutGetRoundTrip"},
    {"BM_ChildCommandRoundTrip", "BM_BarePutGetRoundTrip"},
  });
}
