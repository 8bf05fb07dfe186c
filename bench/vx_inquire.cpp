// Inquire-queue replies per second from the command server of a queue manager with
// 10,000 queues (100 in the smoke test): one inquiry for "BENCH.Q*" answered by
// one reply per queue defined here (none for the reply model queue), read through
// the server bindings. Baseline: the same number of messages of the same size put to and
// got from a queue by the same program (the queue traffic alone, without the command
// server's work).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "set_up_failed.h"
#include "smoke_size.h"
#include "vx/names.h"
#include "vx/qm/pcf.h"
#include "vx/vxc.h"
#include "vx_bench_qmgr.h"
#include "vx_requester.h"

namespace {

const char* kQM = "INQBENCH";
const char* kReplyModel = "BENCH.REPLY.MODEL";
// The queues defined, one reply each (100 in the smoke test).
int Queues() {
  static const int count = bench::smokeSize(10000, 100);
  return count;
}

using vx::bench::command;

// The program's own connection to this benchmark's queue manager.
struct Requester : vx::bench::Requester {
  explicit Requester(const char* model = "SYSTEM.DEFAULT.MODEL.QUEUE") : vx::bench::Requester(kQM, model) {}
};

// One queue manager with Queues() local queues and its command server for the whole run.
struct QueueManagerProcess {
  vx::bench::QueueManagerProcess process{kQM};
  size_t replySize = 0;
  QueueManagerProcess() {
    if (vx::bench::runProgram("strvxcsv", {kQM}) != 0) bench::setUpFailed("strvxcsv " + std::string(kQM) + " failed");
    Requester r;
    // The reply queue must hold all the replies of one inquiry.
    r.send(command(VXCMD_CREATE_Q)
               .add(vx::pcf::Parameter::string(2016, kReplyModel))
               .add(vx::pcf::Parameter::integer(20, VXQT_MODEL))
               .add(vx::pcf::Parameter::integer(15, 2 * Queues())));
    size_t ignored = 0;
    r.drain(ignored);
    for (int i = 0; i < Queues(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "BENCH.Q%05d", i);
      r.send(command(VXCMD_CREATE_Q).add(vx::pcf::Parameter::string(2016, name)).add(vx::pcf::Parameter::integer(20, 1)));
      size_t bytes = 0;
      r.drain(bytes);
    }
    // The replies' size for the baseline, from one inquiry made here: the
    // baseline measures messages of that size whichever benchmarks run.
    Requester replies(kReplyModel);
    replies.send(inquiry());
    size_t bytes = 0;
    if (const int got = replies.drain(bytes); got != Queues()) {
      std::fprintf(stderr, "vx_inquire_bench: the inquiry got %d replies, not one for each of the %d queues\n", got,
                   Queues());
      std::exit(1);
    }
    replySize = bytes / Queues();
  }
  static vx::pcf::Message inquiry() {
    return command(VXCMD_INQUIRE_Q)
        .add(vx::pcf::Parameter::string(2016, "BENCH.Q*"))
        .add(vx::pcf::Parameter::integer(20, VXQT_ALL))
        .add(vx::pcf::Parameter::integerList(1002, {1009}));
  }
};

QueueManagerProcess& process() {
  static QueueManagerProcess p;
  return p;
}

void InquireQueueReplies(benchmark::State& state) {
  QueueManagerProcess& p = process();
  (void)p;
  Requester r(kReplyModel);
  const vx::pcf::Message inquiry = QueueManagerProcess::inquiry();
  int64_t replies = 0;
  for (auto _ : state) {
    size_t bytes = 0;
    r.send(inquiry);
    replies += r.drain(bytes);
  }
  state.SetItemsProcessed(replies);
}
BENCHMARK(InquireQueueReplies)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same number of messages of the reply size through a queue.
void PutGetOfReplySizedMessages(benchmark::State& state) {
  QueueManagerProcess& p = process();
  Requester r;
  std::vector<uint8_t> payload(p.replySize, 0x20);
  int64_t messages = 0;
  for (auto _ : state) {
    for (int i = 0; i < Queues(); ++i) {
      VXMD md = VXMD_DEFAULT;
      VXPMO pmo = VXPMO_DEFAULT;
      pmo.Options = VXPMO_NO_SYNCPOINT;
      VXLONG cc, rc, length;
      VXPUT(r.hconn, r.reply, &md, &pmo, static_cast<VXLONG>(payload.size()), payload.data(), &cc, &rc);
      VXMD got = VXMD_DEFAULT;
      VXGMO gmo = VXGMO_DEFAULT;
      gmo.Options = VXGMO_NO_SYNCPOINT;
      VXGET(r.hconn, r.reply, &got, &gmo, static_cast<VXLONG>(r.buffer.size()), r.buffer.data(), &length, &cc, &rc);
    }
    messages += Queues();
  }
  state.SetItemsProcessed(messages);
}
BENCHMARK(PutGetOfReplySizedMessages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
