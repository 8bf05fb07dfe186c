// Put/get round trips per second through a binding, against the bare socket round
// trip of the same transport (one small request frame and its reply, no queue work).
// The queue manager runs under a private AGF_HOST_ROOT, started with crtvxm/strvxm.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "vx/installation.h"
#include "vx/names.h"
#include "vx/unix_socket.h"
#include "vx/vxc.h"
#include "vx/wire.h"

namespace {

const char* kQM = "BENCHQM";
const char* kQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";

int runProgram(const std::string& program, const std::string& arg) {
  pid_t pid = fork();
  if (pid == 0) {
    std::string path = std::string(VX_BIN_DIR) + "/" + program;
    execl(path.c_str(), program.c_str(), arg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int removeEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

// One queue manager for the whole run.
struct QueueManagerProcess {
  std::string root;
  QueueManagerProcess() {
    char pattern[] = "/tmp/vxbench.XXXXXX";
    root = mkdtemp(pattern);
    setenv("AGF_HOST_ROOT", root.c_str(), 1);
    mkdir((root + "/var").c_str(), 0755);
    mkdir((root + "/var/vxm").c_str(), 0755);
    if (runProgram("crtvxm", kQM) != 0 || runProgram("strvxm", kQM) != 0) std::abort();
  }
  ~QueueManagerProcess() {
    std::ifstream in(vx::filesFor(*vx::lookupQMgr(kQM)).pidFile);
    long pid = 0;
    if (in >> pid && pid > 1) kill(static_cast<pid_t>(-pid), SIGKILL);
    nftw(root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
};

QueueManagerProcess& process() {
  static QueueManagerProcess p;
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
