// Put/get round trips through the configuration agent's middleware proxy
// zgtcvxu1 against the same calls made directly through the server bindings,
// for 1 KiB, 64 KiB and 512 KiB messages. The proxy benchmark reports its time
// per round trip as a ratio to the direct calls (counter "ratio_to_direct"),
// which are timed over 200 round trips (the smoke test's 5).
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "smoke_size.h"
#include "vx/names.h"
#include "vx/vxc.h"
#include "vx_bench_qmgr.h"
#include "zgt/agent/vx_unix_connection.h"

namespace {

const char* kQM = "BENCHQM";
const char* kQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";

vx::bench::QueueManagerProcess& process() {
  static vx::bench::QueueManagerProcess p(kQM);
  return p;
}

// Seconds per put/get round trip made directly through the server bindings.
double directRoundTrip(size_t size, int rounds) {
  char name[48];
  vx::setField(name, kQM);
  VXHCONN hconn = 0;
  VXLONG cc, rc;
  VXCONN(name, &hconn, &cc, &rc);
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, kQueue);
  VXHOBJ hobj = 0;
  VXOPEN(hconn, &od, VXOO_OUTPUT | VXOO_INPUT_SHARED, &hobj, &cc, &rc);
  std::vector<char> payload(size, 'x'), buffer(size);
  auto roundTrip = [&] {
    VXMD md = VXMD_DEFAULT;
    VXPMO pmo = VXPMO_DEFAULT;
    VXPUT(hconn, hobj, &md, &pmo, static_cast<VXLONG>(size), payload.data(), &cc, &rc);
    VXGMO gmo = VXGMO_DEFAULT;
    VXLONG length = 0;
    md = VXMD_DEFAULT;
    VXGET(hconn, hobj, &md, &gmo, static_cast<VXLONG>(size), buffer.data(), &length, &cc, &rc);
  };
  // Not measured: as many round trips first, as the proxy's timed loop follows
  // the framework's runs that find its iteration count.
  for (int i = 0; i < rounds; ++i) roundTrip();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) roundTrip();
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  VXDISC(&hconn, &cc, &rc);
  return elapsed.count() / rounds;
}

void ProxyPutGet(benchmark::State& state) {
  process();
  signal(SIGPIPE, SIG_IGN);
  setenv("PATH", (std::string(ZGTCVXU1_DIR) + ":" + std::getenv("PATH")).c_str(), 1);
  size_t size = static_cast<size_t>(state.range(0));
  zgt::CMVXUnixConnection connection;
  char name[48];
  vx::setField(name, kQM);
  VXHCONN hconn = 0;
  VXLONG cc = 0, rc = 0;
  connection.VX_VXCONN(name, &hconn, &cc, &rc);
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, kQueue);
  VXHOBJ hobj = 0;
  connection.VX_VXOPEN(hconn, &od, VXOO_OUTPUT | VXOO_INPUT_SHARED, &hobj, &cc, &rc);
  if (cc != VXCC_OK) {
    connection.VX_VXDISC(&hconn, &cc, &rc);
    return state.SkipWithError("cannot open the queue through the proxy");
  }
  std::vector<char> payload(size, 'x'), buffer(size);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    VXMD md = VXMD_DEFAULT;
    VXPMO pmo = VXPMO_DEFAULT;
    connection.VX_VXPUT(hconn, hobj, &md, &pmo, static_cast<VXLONG>(size), payload.data(), &cc, &rc);
    VXGMO gmo = VXGMO_DEFAULT;
    VXLONG length = 0;
    md = VXMD_DEFAULT;
    connection.VX_VXGET(hconn, hobj, &md, &gmo, static_cast<VXLONG>(size), buffer.data(), &length, &cc, &rc);
    if (cc != VXCC_OK) {
      state.SkipWithError("get through the proxy failed");
      break;
    }
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  double proxy = elapsed.count() / static_cast<double>(state.iterations());
  state.counters["ratio_to_direct"] = proxy / directRoundTrip(size, bench::smokeSize(200, 5));
  connection.VX_VXDISC(&hconn, &cc, &rc);
}
BENCHMARK(ProxyPutGet)->Arg(1024)->Arg(64 * 1024)->Arg(512 * 1024)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
