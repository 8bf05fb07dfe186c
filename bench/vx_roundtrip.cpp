// Put/get round trips per second through a binding, against the bare socket round
// trip of the same transport (one small request frame and its reply, no queue work);
// and messages per second moved over a link between two queue managers under two
// roots (put on the local one, got on the remote one), against the put/get round trip.
// The queue managers run under private AGF_HOST_ROOTs, started with crtvxm/strvxm.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bounded_wait.h"
#include "ratio_reporter.h"
#include "vx/installation.h"
#include "vx/names.h"
#include "vx/unix_socket.h"
#include "vx/vxc.h"
#include "vx/wire.h"
#include "vx_bench_qmgr.h"

namespace {

const char* kQM = "BENCHQM";
const char* kQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";

vx::bench::QueueManagerProcess& process() {
  static vx::bench::QueueManagerProcess p(kQM);
  return p;
}

void PutGetRoundTrip(benchmark::State& state) {
  process();
  char name[48];
  vx::setField(name, kQM);
  VXHCONN hconn = 0;
  VXLONG cc, rc;
  VXCONN(name, &hconn, &cc, &rc);
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, kQueue);
  VXHOBJ hobj = 0;
  VXOPEN(hconn, &od, VXOO_OUTPUT | VXOO_INPUT_SHARED, &hobj, &cc, &rc);
  if (cc != VXCC_OK) {
    VXDISC(&hconn, &cc, &rc);
    return state.SkipWithError("cannot open the queue");
  }
  std::string payload(static_cast<size_t>(state.range(0)), 'x');
  std::vector<char> buffer(payload.size() + 16);
  for (auto _ : state) {
    VXMD md = VXMD_DEFAULT;
    VXPMO pmo = VXPMO_DEFAULT;
    VXPUT(hconn, hobj, &md, &pmo, static_cast<VXLONG>(payload.size()), payload.data(), &cc, &rc);
    VXGMO gmo = VXGMO_DEFAULT;
    VXLONG length = 0;
    md = VXMD_DEFAULT;
    VXGET(hconn, hobj, &md, &gmo, static_cast<VXLONG>(buffer.size()), buffer.data(), &length, &cc, &rc);
    if (cc != VXCC_OK) {
      state.SkipWithError("get failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  VXDISC(&hconn, &cc, &rc);
}
BENCHMARK(PutGetRoundTrip)->Arg(16)->Arg(4096)->UseRealTime();

// Baseline: an administrative ping over the server-bindings socket, one frame each way.
void BareSocketRoundTrip(benchmark::State& state) {
  process();
  int fd = vx::connectUnixSocket(vx::filesFor(*vx::lookupQMgr(kQM)).socket);
  if (fd < 0) return state.SkipWithError("cannot connect");
  int32_t body[2] = {vx::wire::kAdminPing, 0};
  for (auto _ : state) {
    vx::wire::Frame reply;
    if (!vx::wire::writeFrame(fd, vx::wire::kAdmin, body, sizeof body) || !vx::wire::readFrame(fd, reply)) {
      state.SkipWithError("socket failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  close(fd);
}
BENCHMARK(BareSocketRoundTrip)->UseRealTime();

// A local queue manager linked to a remote one under its own root by a sender channel
// to the remote's listener. Made after the round trip's queue manager, so that
// AGF_HOST_ROOT is the local root from then on.
class LinkedPair {
 public:
  static constexpr const char* kRemote = "BENCHRQM";
  static constexpr const char* kLocal = "BENCHLQM";
  LinkedPair() {
    const vx::QMgrFiles target = vx::filesFor({kRemote, vx::kDefaultPrefix, vx::toDirectoryForm(kRemote)}, remote_.root());
    std::string port;
    std::ifstream(target.portFile) >> port;
    const std::string script = local_.root() + "/link.tst";
    std::ofstream(script) << "DEFINE QLOCAL(" << kRemote << ") USAGE(XMITQ)\n"
                          << "DEFINE CHANNEL(BENCH.LINK) CHLTYPE(SDR) CONNAME('127.0.0.1(" << port << ")') XMITQ("
                          << kRemote << ")\n";
    std::ofstream(local_.root() + "/start.tst") << "START CHANNEL(BENCH.LINK)\n";
    ready_ = vx::bench::runProgram("runvxsc", {kLocal}, script) == 0 &&
             vx::bench::runProgram("vxtestsw", {"-m", kLocal, "channel", "BENCH.LINK", "keyfile", target.keyFile}) == 0 &&
             vx::bench::runProgram("runvxsc", {kLocal}, local_.root() + "/start.tst") == 0;
    VXLONG cc, rc;
    VXCONN(kLocal, &local_.hconn, &cc, &rc);
    ready_ = ready_ && cc == VXCC_OK;
    // The remote queue manager is found under its own root, for the connect only.
    setenv("AGF_HOST_ROOT", remote_.root().c_str(), 1);
    VXCONN(kRemote, &remote_.hconn, &cc, &rc);
    setenv("AGF_HOST_ROOT", local_.root().c_str(), 1);
    ready_ = ready_ && cc == VXCC_OK && open(local_.hconn, kRemote, VXOO_OUTPUT, put_) &&
             open(remote_.hconn, "", VXOO_INPUT_SHARED, get_);
    // The first message waits for the link to run: a set-up's bound, which grows with the load.
    ready_ = ready_ && move("ready", static_cast<VXLONG>(bench::setUpBound(std::chrono::seconds(60)).count()));
  }
  bool ready() const { return ready_; }
  // Puts one message through the link and gets it on the remote side.
  bool move(const std::string& payload, VXLONG waitMs = 30000) {
    VXMD md = VXMD_DEFAULT;
    VXPMO pmo = VXPMO_DEFAULT;
    pmo.Options = VXPMO_NO_SYNCPOINT;
    VXLONG cc, rc;
    VXPUT(local_.hconn, put_, &md, &pmo, static_cast<VXLONG>(payload.size()), payload.data(), &cc, &rc);
    if (cc != VXCC_OK) return false;
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = VXGMO_WAIT | VXGMO_NO_SYNCPOINT;
    gmo.WaitInterval = waitMs;
    md = VXMD_DEFAULT;
    VXLONG length = 0;
    buffer_.resize(payload.size() + 16);
    VXGET(remote_.hconn, get_, &md, &gmo, static_cast<VXLONG>(buffer_.size()), buffer_.data(), &length, &cc, &rc);
    return cc == VXCC_OK;
  }

 private:
  struct Side : vx::bench::QueueManagerProcess {
    using QueueManagerProcess::QueueManagerProcess;
    VXHCONN hconn = 0;
  };
  // The remote queue's handle: on the local side its name at the remote queue manager.
  static bool open(VXHCONN hconn, const char* qmgr, VXLONG options, VXHOBJ& hobj) {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, kQueue);
    vx::setField(od.ObjectQMgrName, qmgr);
    VXLONG cc, rc;
    VXOPEN(hconn, &od, options, &hobj, &cc, &rc);
    return cc == VXCC_OK;
  }
  Side remote_{kRemote};
  Side local_{kLocal};
  VXHOBJ put_ = 0, get_ = 0;
  std::vector<char> buffer_;
  bool ready_ = false;
};

void LinkMove(benchmark::State& state) {
  process();
  static LinkedPair pair;
  if (!pair.ready()) return state.SkipWithError("the link did not start");
  std::string payload(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    if (!pair.move(payload)) {
      state.SkipWithError("a message did not arrive");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LinkMove)->Arg(16)->Arg(4096)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {
    {"PutGetRoundTrip/16/real_time", "BareSocketRoundTrip"},
    {"LinkMove/16/real_time", "PutGetRoundTrip/16/real_time"},
    {"LinkMove/4096/real_time", "PutGetRoundTrip/4096/real_time"},
  });
}
