// A put and a get of a 1 KiB message: through zbnaqmux (the agent's end of the
// pipe protocol), in process (the class interface), and, as the baseline of
// both, the same request and answer bytes bounced off a thread over a pipe pair.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ratio_reporter.h"
#include "vx/ivx.h"
#include "vx_bench_qmgr.h"
#include "zbn/link/qmgr_connection.h"
#include "zbn/runtime/requests.h"
#include "zbn/link/mux_client.h"

namespace {

const char* kQM = "ZBNBENCHQM";
const char* kQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
constexpr size_t kSize = 1024;
// What crosses the pipes for one put and one get of kSize bytes.
constexpr size_t kPutRequest = 4 + 4 + 364 + 152 + 4 + kSize, kPutAnswer = 364 + 152 + 8;
constexpr size_t kGetRequest = 4 + 4 + 364 + 100, kGetAnswer = 364 + 100 + 4 + kSize + 12;
// The four sums are 1552, 524, 472 and 1504 bytes, so this is 1552, and one buffer of this size
// serves every transfer in either direction.
constexpr size_t kLargest = std::max({kPutRequest, kPutAnswer, kGetRequest, kGetAnswer});

// The static is constructed on the first call and lives until the program exits, so both
// benchmarks that call this share one instance, however often the library reruns them.
vx::bench::QueueManagerProcess& process() {
  static vx::bench::QueueManagerProcess p(kQM);
  return p;
}

// Loops because a read or write on a pipe may move fewer bytes than asked. End of file and errors
// both give false, and the caller does not learn how many bytes had already moved.
bool moveAll(int fd, char* p, size_t n, bool reading) {
  while (n > 0) {
    ssize_t r = reading ? read(fd, p, n) : write(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

void BM_BarePipeRoundTrip(benchmark::State& state) {
  int toPeer[2], fromPeer[2];
  if (pipe(toPeer) != 0) return state.SkipWithError("no pipes");
  if (pipe(fromPeer) != 0) {
    close(toPeer[0]);
    close(toPeer[1]);
    return state.SkipWithError("no pipes");
  }
  // The peer mirrors the order and sizes of the measuring loop exactly. The pipes carry no
  // framing, so a size changed on one side only would leave both threads waiting for bytes that
  // never come.
  std::thread peer([&] {
    std::vector<char> buffer(kLargest);
    for (;;) {
      if (!moveAll(toPeer[0], buffer.data(), kPutRequest, true) ||
          !moveAll(fromPeer[1], buffer.data(), kPutAnswer, false) ||
          !moveAll(toPeer[0], buffer.data(), kGetRequest, true) ||
          !moveAll(fromPeer[1], buffer.data(), kGetAnswer, false))
        return;
    }
  });
  std::vector<char> buffer(kLargest);
  for (auto _ : state) {
    moveAll(toPeer[1], buffer.data(), kPutRequest, false);
    moveAll(fromPeer[0], buffer.data(), kPutAnswer, true);
    moveAll(toPeer[1], buffer.data(), kGetRequest, false);
    moveAll(fromPeer[0], buffer.data(), kGetAnswer, true);
  }
  // Closing this write end gives the peer's blocked read an end of file, which ends its loop. It
  // has to precede the join, which would otherwise wait forever; the ends the peer uses are closed
  // only once it has finished.
  close(toPeer[1]);
  peer.join();
  close(toPeer[0]);
  close(fromPeer[0]);
  close(fromPeer[1]);
}
// Wall time is used because part of each round trip is spent in the peer thread, which the
// measuring thread's CPU time would leave out.
BENCHMARK(BM_BarePipeRoundTrip)->UseRealTime();

void BM_InProcessPutGet(benchmark::State& state) {
  process();
  IvxMgr manager(kQM);
  if (!manager.connect()) return state.SkipWithError("no connection");
  IvxQue queue(kQueue);
  queue.setConnectionReference(manager);
  queue.setOpenOptions(VXOO_OUTPUT | VXOO_INPUT_SHARED);
  if (!queue.open()) return state.SkipWithError("cannot open the queue");
  std::string payload(kSize, 'x');
  zbn::ZBN_VX_Message message;
  for (auto _ : state) {
    message.clearMessage();
    message.write(payload.size(), payload.data());
    queue.put(message);
    // The same message object serves the put and the get, so its id is cleared in between and the
    // get does not start with one left from the put.
    message.setMessageId(nullptr);
    if (!queue.get(message)) {
      // SkipWithError does not leave the loop by itself, hence the break.
      state.SkipWithError("get failed");
      break;
    }
  }
}
BENCHMARK(BM_InProcessPutGet)->UseRealTime();

void BM_ChildPutGet(benchmark::State& state) {
  process();
  // With the signal ignored, writing to a pipe whose reader has gone fails with an error instead
  // of killing the benchmark process. The setting is process-wide and stays in force afterwards.
  signal(SIGPIPE, SIG_IGN);
  setenv("PATH", (std::string(ZBNAQMUX_DIR) + ":" + std::getenv("PATH")).c_str(), 1);
  // Without an agent object the in-process slot is never free: the child way.
  zbn::ZBN_Qmgr_Connection connection(kQM);
  // Zero means failure here, and the connection is shut down on this path too.
  if (connection.connect() == 0) {
    connection.shutdownConnection();
    return state.SkipWithError("no connection through zbnaqmux");
  }
  zbn::ZBN_Qmgr_UnixParent* parent = connection.getPrimaryUnixParent();
  int32_t hObj = 0;
  char actual[49];
  parent->open(kQueue, nullptr, VXOO_OUTPUT | VXOO_INPUT_SHARED, &hObj, actual);
  std::string payload(kSize, 'x');
  zbn::ZBN_VX_Message message;
  for (auto _ : state) {
    message.clearMessage();
    message.write(payload.size(), payload.data());
    // The options are rebuilt on every pass, so nothing a call may store in them reaches the next
    // one.
    VXPMO pmo = VXPMO_DEFAULT;
    parent->put(hObj, &pmo, &message);
    message.setMessageId(nullptr);
    VXGMO gmo = VXGMO_DEFAULT;
    if (!parent->get(hObj, &gmo, &message)) {
      state.SkipWithError("get failed");
      break;
    }
  }
  connection.shutdownConnection();
}
BENCHMARK(BM_ChildPutGet)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {
    {"BM_ChildPutGet", "BM_BarePipeRoundTrip"},
    {"BM_InProcessPutGet", "BM_BarePipeRoundTrip"},
    {"BM_ChildPutGet", "BM_InProcessPutGet"},
  });
}
