// The broker root's per-message path as the plug-in node runs it, against its
// bare cost, printed as ratios after the usual table: ZBN_Broker::updateStatistics
// (record lock, read, count, write back, unlock) on one thread, on eight
// threads with a record each and with one shared record, and with a second
// process counting into the same record, against a bare lock-file write lock
// and unlock. (The agent's reader of the area is bench/zbnbroker_read.cpp, in
// the agent's build of the data model.) Trees are written in one pass under the
// area lock, as many monitoring nodes would place themselves one by one;
// segments and lock files live under a private root, removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "set_up_failed.h"
#include "zbn/model/testing/model_root.h"
#include "zbn/model/testing/plugin_writer.h"

namespace {

using namespace zbn;
using zbn::testing::ModelRoot;
using zbn::testing::resourceId;

constexpr int kNodesPerFlow = 25;
constexpr int kFlowsPerGroup = 10;

// A broker whose area holds the given number of nodes, each with one counted message.
struct Tree {
  explicit Tree(int nodes) : uuid("bench-tree-" + std::to_string(nodes)), writer(uuid, "BRK") {
    if (!writer.OK()) bench::setUpFailed("the writer of " + uuid + " has no area");
    ZBN_Broker& broker = writer.broker();
    broker.getStatsArea()->lock();
    if (broker.readStatsArea(1).getCode() != 0) bench::setUpFailed("the area of " + uuid + " could not be read");
    ZBN_Execution_Group* group = nullptr;
    ZBN_Message_Flow* flow = nullptr;
    for (int n = 0; n < nodes; ++n) {
      if (n % (kNodesPerFlow * kFlowsPerGroup) == 0) {
        ZBN_Resource_ID id = resourceId("g" + std::to_string(n), "EG" + std::to_string(n));
        group = broker.insertExecutionGroup(&id);
      }
      if (n % kNodesPerFlow == 0) {
        ZBN_Resource_ID id = resourceId("f" + std::to_string(n), "F" + std::to_string(n));
        flow = group->insertMessageFlow(&id);
      }
      ZBN_Resource_ID id = resourceId("n" + std::to_string(n), "N" + std::to_string(n));
      ZBN_Node* node = flow->insertNode(&id);
      node->setNodeType(static_cast<ZBN_NodeType>(n % 3 == 0 ? ZBN_NT_INPUT : n % 3 == 1 ? ZBN_NT_OUTPUT : ZBN_NT_OTHER));
      placed.push_back(node);
    }
    broker.resetStatistics(0);
    broker.getStatsArea()->unlock();
    for (ZBN_Node* node : placed) {
      if (writer.count(node, 100).getCode() != 0) bench::setUpFailed("a node of " + uuid + " could not count");
    }
  }
  std::string uuid;
  testing::PluginWriter writer;
  std::vector<ZBN_Node*> placed;
};

ModelRoot& root() {
  static ModelRoot& one = [] () -> ModelRoot& {
    ModelRoot& r = ModelRoot::get();
    r.setConfiguration("ZBNMemorySize 16777216\n");
    return r;
  }();
  return one;
}

// Made on first use; threads of one benchmark ask for it together.
Tree& tree(int nodes) {
  root();
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<Tree>> trees;
  std::lock_guard<std::mutex> guard(mutex);
  auto& slot = trees[nodes];
  if (!slot) slot = std::make_unique<Tree>(nodes);
  return *slot;
}

// --- per-message update ---

void countLoop(benchmark::State& state, ZBN_Node* node) {
  Tree& t = tree(8);
  for (auto _ : state) {
    if (t.writer.count(node, 2048, 12, 3).getCode() != 0) {
      state.SkipWithError("updateStatistics failed");
      break;
    }
  }
}

void BM_UpdateStatistics(benchmark::State& state) {
  countLoop(state, tree(8).placed[0]);
}
BENCHMARK(BM_UpdateStatistics);

void BM_UpdateStatisticsOwnRecords(benchmark::State& state) {
  countLoop(state, tree(8).placed[static_cast<size_t>(state.thread_index())]);
}
BENCHMARK(BM_UpdateStatisticsOwnRecords)->Threads(8)->UseRealTime();

void BM_UpdateStatisticsOneRecord(benchmark::State& state) {
  countLoop(state, tree(8).placed[0]);
}
BENCHMARK(BM_UpdateStatisticsOneRecord)->Threads(8)->UseRealTime();

// A second process counts into the same record while this one is measured.
void BM_UpdateStatisticsTwoProcesses(benchmark::State& state) {
  Tree& t = tree(8);
  pid_t child = fork();
  if (child < 0) return state.SkipWithError("fork failed");
  if (child == 0) {
    testing::PluginWriter other(t.uuid, "BRK");
    ZBN_Broker& broker = other.broker();
    broker.readStatsArea(0);
    ZBN_Resource_ID g = resourceId("g0", "EG0"), f = resourceId("f0", "F0"), n = resourceId("n0", "N0");
    ZBN_Execution_Group* group = broker.findExecutionGroup(&g);
    auto* flow = group != nullptr ? static_cast<ZBN_Message_Flow*>(group->findMessageFlow(&f)) : nullptr;
    auto* node = flow != nullptr ? static_cast<ZBN_Node*>(flow->findNode(&n)) : nullptr;
    if (node == nullptr) _exit(1);
    for (;;) other.count(node, 2048, 12, 3);
  }
  countLoop(state, t.placed[0]);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}
BENCHMARK(BM_UpdateStatisticsTwoProcesses)->UseRealTime();

// Baseline: the bare write lock and unlock of one lock file.
void BM_LockFileLockUnlock(benchmark::State& state) {
  std::string path = root().tempDirectory() + "bench.lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return state.SkipWithError("cannot open the lock file");
  struct flock lock {};
  lock.l_whence = SEEK_SET;
  for (auto _ : state) {
    lock.l_type = F_WRLCK;
    fcntl(fd, F_SETLKW, &lock);
    lock.l_type = F_UNLCK;
    fcntl(fd, F_SETLK, &lock);
  }
  close(fd);
  unlink(path.c_str());
}
BENCHMARK(BM_LockFileLockUnlock);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {
                                  {"BM_UpdateStatistics", "BM_LockFileLockUnlock"},
                                  {"BM_UpdateStatisticsOwnRecords/real_time/threads:8", "BM_LockFileLockUnlock"},
                                  {"BM_UpdateStatisticsOneRecord/real_time/threads:8", "BM_LockFileLockUnlock"},
                                  {"BM_UpdateStatisticsTwoProcesses/real_time", "BM_LockFileLockUnlock"},
                              });
}
