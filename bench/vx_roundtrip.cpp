// Put/get round trips per second through a binding, against the bare socket round
// trip of the same transport (one small request frame and its reply, no queue work).
// The queue manager runs under a private AGF_HOST_ROOT, started with crtvxm/strvxm.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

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
  if (cc != VXCC_OK) state.SkipWithError("cannot open the queue");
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
    if (cc != VXCC_OK) state.SkipWithError("get failed");
  }
  state.SetItemsProcessed(state.iterations());
  VXDISC(&hconn, &cc, &rc);
}
BENCHMARK(PutGetRoundTrip)->Arg(16)->Arg(4096)->UseRealTime();

// Baseline: an administrative ping over the server-bindings socket, one frame each way.
void BareSocketRoundTrip(benchmark::State& state) {
  process();
  int fd = vx::connectUnixSocket(vx::filesFor(*vx::lookupQMgr(kQM)).socket);
  if (fd < 0) state.SkipWithError("cannot connect");
  int32_t body[2] = {vx::wire::kAdminPing, 0};
  for (auto _ : state) {
    vx::wire::Frame reply;
    if (!vx::wire::writeFrame(fd, vx::wire::kAdmin, body, sizeof body) || !vx::wire::readFrame(fd, reply))
      state.SkipWithError("socket failed");
  }
  state.SetItemsProcessed(state.iterations());
  close(fd);
}
BENCHMARK(BareSocketRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
