// Message manipulation against a stand-in queue manager, with the agent's
// collection thread running in this process:
//   BM_SummaryBrowse   the QMMSG_SUM browse of 10,000 messages: one hand-over to
//                      the collection thread per message (ZVX_MsgManipulate
//                      operation 7), its browse-next, and the row filled;
//   BM_BareBrowseNext  baseline: 10,000 bare browse-next gets through the same
//                      binding on a connection of its own, made before the
//                      timed loop as the agent's is (the queue opened in it);
//   BM_Purge           a purge (operation 10) of 300,000 messages put by one
//                      vxsput run;
//   BM_BareGets        baseline: 300,000 bare destructive gets into a zero-length
//                      buffer (accept truncated message) of the same messages;
//   BM_CheckedPurge    the checked purge (operation 9, "ZVX:PURGE-MESSAGES-BY-
//                      MAXCHECK") of 300,001 messages put by one vxsput run:
//                      refused with 8888 and nothing purged; after one message
//                      is got, the 300,000 left are purged (each checked).
// The ratios state time per message against the baselines. The smoke test
// browses 100 messages and purges 1,000; its checked purge of 1,001 messages,
// below the limit, is not refused and purges them at once.
// Each purge benchmark starts from an empty queue, whatever an earlier one
// left behind, and a benchmark that meets an error ends there.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "clock/clock.h"
#include "ratio_reporter.h"
#include "smoke_size.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/agent/testing/collection_thread_bed.h"
#include "vx/vxc.h"
#include "zvx/access/free_data.h"
#include "zvx/access/msg_manipulate.h"
#include "zvx/access/origin_node.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/requests/message_man_request.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_open_queue.h"
#include "zvx_qmmsg_sum_agent.h"

namespace zvx {
namespace {

constexpr char kQMgr[] = "QMMB";
const int kBrowsed = bench::smokeSize(10000, 100);
// The full size is the checked purge's limit: the most it takes.
const int kPurged = bench::smokeSize(static_cast<int>(kPurgeLimit), 1000);

const double kAgentScale = [] {
  setenv("AGF_TIME_SCALE", "1", 1);
  return agf::timeScale();
}();

class BareConnection;

class MessageBed {
 public:
  MessageBed() {
    installation_.createAndStart(kQMgr);
    installation_.run("strvxcsv", {kQMgr});
    installation_.run("runvxsc", {kQMgr},
                      "DEFINE QLOCAL(BENCH.BROWSE) MAXDEPTH(20000)\nDEFINE QLOCAL(BENCH.PURGE) MAXDEPTH(400000)\n");
    installation_.run("vxsput", {"-n", std::to_string(kBrowsed), "BENCH.BROWSE", kQMgr});
    agent_ = std::make_unique<zvx::testing::CollectionThreadBed>(kQMgr);
  }
  // Empties the purge queue (on the caller's connection: a second connection
  // of the same thread would be the same one, and its end would end the
  // caller's), then puts the messages on it.
  void fillPurgeQueue(const BareConnection& connection, int messages = kPurged);
  ZVX_Originnode_Data* origin() const { return agent_->origin(); }

 private:
  vx::test::Installation installation_;
  std::unique_ptr<zvx::testing::CollectionThreadBed> agent_;  // after the queue manager, ended before it
};

MessageBed& Bed() {
  static MessageBed bed;
  return bed;
}

// A connection of its own, made before a baseline's timed loop as the agent's
// connection is made before its operations.
class BareConnection {
 public:
  BareConnection() {
    VXLONG cc = 0, reason = 0;
    VXCONN(kQMgr, &hconn_, &cc, &reason);
  }
  ~BareConnection() {
    VXLONG cc = 0, reason = 0;
    VXDISC(&hconn_, &cc, &reason);
  }
  VXHCONN handle() const { return hconn_; }

 private:
  VXHCONN hconn_ = 0;
};

// One queue open on a connection, as the agent's operation opens it.
class BareQueue {
 public:
  BareQueue(const BareConnection& connection, const char* queue, VXLONG options) : hconn_(connection.handle()) {
    VXLONG cc = 0, reason = 0;
    VXOD od = VXOD_DEFAULT;
    std::memset(od.ObjectName, ' ', sizeof od.ObjectName);
    std::memcpy(od.ObjectName, queue, std::strlen(queue));
    VXOPEN(hconn_, &od, options, &hobj_, &cc, &reason);
  }
  ~BareQueue() {
    VXLONG cc = 0, reason = 0;
    VXCLOSE(hconn_, &hobj_, 0, &cc, &reason);
  }
  VXHCONN connection() const { return hconn_; }
  VXHOBJ object() const { return hobj_; }
  // Gets until the queue gives no further message; their count.
  int drain(VXLONG getOptions) {
    int count = 0;
    char buffer[1024];
    for (;;) {
      VXMD md = VXMD_DEFAULT;
      VXGMO gmo = VXGMO_DEFAULT;
      gmo.Options = getOptions;
      VXLONG length = 0, cc = 0, reason = 0;
      const VXLONG size = (getOptions & VXGMO_ACCEPT_TRUNCATED_MSG) != 0 ? 0 : sizeof buffer;
      VXGET(hconn_, hobj_, &md, &gmo, size, buffer, &length, &cc, &reason);
      if (cc == VXCC_FAILED) return count;
      ++count;
    }
  }

 private:
  VXHCONN hconn_ = 0;
  VXHOBJ hobj_ = 0;
};

void MessageBed::fillPurgeQueue(const BareConnection& connection, int messages) {
  BareQueue(connection, "BENCH.PURGE", VXOO_INPUT_SHARED).drain(VXGMO_ACCEPT_TRUNCATED_MSG | VXGMO_NO_SYNCPOINT);
  installation_.run("vxsput", {"-n", std::to_string(messages), "BENCH.PURGE", kQMgr});
}

// The depth of the purge queue, by a browse of it.
int purgeQueueDepth(const BareConnection& connection) {
  return BareQueue(connection, "BENCH.PURGE", VXOO_BROWSE).drain(VXGMO_BROWSE_NEXT | VXGMO_NO_SYNCPOINT);
}

// Gets one message off the purge queue; false when there was none.
bool takeOnePurgeMessage(const BareConnection& connection) {
  BareQueue queue(connection, "BENCH.PURGE", VXOO_INPUT_SHARED);
  VXMD md = VXMD_DEFAULT;
  VXGMO gmo = VXGMO_DEFAULT;
  gmo.Options = VXGMO_ACCEPT_TRUNCATED_MSG | VXGMO_NO_SYNCPOINT;
  VXLONG length = 0, cc = 0, reason = 0;
  char buffer[1];
  VXGET(queue.connection(), queue.object(), &md, &gmo, 0, buffer, &length, &cc, &reason);
  return cc != VXCC_FAILED;
}

void BM_SummaryBrowse(benchmark::State& state) {
  MessageBed& bed = Bed();
  zvx_qmmsg_sum_data_t row;
  std::memset(&row, ' ', sizeof row);
  for (auto _ : state) {
    char name[49] = "BENCH.BROWSE";
    MessageManRequest* request = nullptr;
    int rows = 0;
    if (ZVX_MsgManipulate(&request, 6, bed.origin(), name, nullptr, nullptr, nullptr, "", nullptr, nullptr) == 0) {
      while (ZVX_MsgManipulate(&request, 7, bed.origin(), nullptr, nullptr, nullptr, nullptr, "", nullptr, nullptr) ==
             0) {
        VXMessage* message = request->Results().get();
        if (message == nullptr) break;
        FillMessageSummaryRow(row, *message);
        delete message;
        ++rows;
      }
      ZVX_MsgManipulate(&request, 8, bed.origin(), nullptr, nullptr, nullptr, nullptr, "", nullptr, nullptr);
    }
    ZVX_FreeData(request);
    if (rows != kBrowsed) {
      state.SkipWithError("the browse did not see every message");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBrowsed);
}
BENCHMARK(BM_SummaryBrowse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_BareBrowseNext(benchmark::State& state) {
  Bed();
  const BareConnection connection;
  for (auto _ : state) {
    BareQueue queue(connection, "BENCH.BROWSE", VXOO_BROWSE);
    if (queue.drain(VXGMO_BROWSE_NEXT | VXGMO_NO_SYNCPOINT) != kBrowsed) {
      state.SkipWithError("short browse");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBrowsed);
}
BENCHMARK(BM_BareBrowseNext)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Purge(benchmark::State& state) {
  MessageBed& bed = Bed();
  const BareConnection connection;
  for (auto _ : state) {
    state.PauseTiming();
    bed.fillPurgeQueue(connection);
    state.ResumeTiming();
    char name[49] = "BENCH.PURGE";
    MessageManRequest* request = nullptr;
    const int status =
        ZVX_MsgManipulate(&request, 10, bed.origin(), name, nullptr, nullptr, nullptr, "", nullptr, nullptr);
    ZVX_FreeData(request);
    if (status != 0) {
      state.SkipWithError("the purge failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPurged);
}
BENCHMARK(BM_Purge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_BareGets(benchmark::State& state) {
  MessageBed& bed = Bed();
  const BareConnection connection;
  for (auto _ : state) {
    state.PauseTiming();
    bed.fillPurgeQueue(connection);
    state.ResumeTiming();
    BareQueue queue(connection, "BENCH.PURGE", VXOO_INPUT_SHARED);
    if (queue.drain(VXGMO_ACCEPT_TRUNCATED_MSG | VXGMO_NO_SYNCPOINT) != kPurged) {
      state.SkipWithError("short drain");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPurged);
}
BENCHMARK(BM_BareGets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_CheckedPurge(benchmark::State& state) {
  MessageBed& bed = Bed();
  auto purge = [&] {
    char name[49] = "BENCH.PURGE";
    MessageManRequest* request = nullptr;
    const int status = ZVX_MsgManipulate(&request, 9, bed.origin(), name, nullptr, nullptr, nullptr, "", nullptr, nullptr);
    ZVX_FreeData(request);
    return status;
  };
  const BareConnection connection;
  const int depth = kPurged + 1;
  // Above the limit (the full size) the first purge is refused; at or below it
  // (the smoke size) the only purge takes every message.
  const bool refused = depth > kPurgeLimit;
  for (auto _ : state) {
    state.PauseTiming();
    bed.fillPurgeQueue(connection, depth);
    state.ResumeTiming();
    if (refused) {
      if (purge() != kPurgeRefusedReason) {
        state.SkipWithError("a queue above the limit was not refused with 8888");
        break;
      }
      state.PauseTiming();
      if (purgeQueueDepth(connection) != depth) {
        state.SkipWithError("the refused purge took messages");
        break;
      }
      if (!takeOnePurgeMessage(connection)) {
        state.SkipWithError("no message to get");
        break;
      }
      state.ResumeTiming();
    }
    if (purge() != 0) {
      state.SkipWithError("the messages up to the limit were not purged");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * (refused ? 2 * kPurged + 1 : depth));
}
BENCHMARK(BM_CheckedPurge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace zvx

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {
    {"BM_SummaryBrowse", "BM_BareBrowseNext"},
    {"BM_Purge", "BM_BareGets"},
  });
}
